#pragma once

#include <memory>
#include <string>

#include "platform/codec.h"
#include "platform/codec/gbk_table_decoder.h"
#include "text/text.h"

namespace korvane {

// The ANSI code page through iconv, by the code page's iconv name ("GBK", "CP936",
// "GB18030"). Bytes the code page cannot read become U+FFFD one by one and decoding goes on
// with the next byte, so a stray lead byte never swallows the ASCII byte after it. The GBK
// family is decoded through GbkTableDecoder's tables, with the same result, several times
// faster.
class IconvCodec : public Codec {
 public:
  // Throws PlatformError when iconv does not know the code page; for the GBK family, whose
  // tables are built in, at the first encode instead.
  explicit IconvCodec(std::string codePage = "GBK");
  ~IconvCodec() override;
  IconvCodec(const IconvCodec&) = delete;
  IconvCodec& operator=(const IconvCodec&) = delete;

  Text DecodeAnsi(const std::string& bytes) override;
  // Throws PlatformError for a character the code page cannot hold (a lone surrogate
  // included); nothing is replaced silently.
  std::string EncodeAnsi(const Text& text) override;
  Text DecodeUtf8(const std::string& bytes) override;
  // The GBK family is read as the bytes arrive; other code pages are held and read at the end.
  std::unique_ptr<TextDecoder> NewAnsiDecoder() override;
  // True of the GBK family, whose tables prove it; other code pages are not vouched for.
  bool AsciiStandsAlone() const override;

  const std::string& CodePage() const { return codePage_; }

 private:
  std::string codePage_;
  // iconv_t handles, kept opaque so that iconv's header stays inside this adapter.
  void* decoder_;
  void* encoder_;
  const GbkTableDecoder* table_;  // the GBK family's, else nullptr
};

}  // namespace korvane
