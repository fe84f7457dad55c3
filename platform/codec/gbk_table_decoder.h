// GBK and GB18030 read through tables instead of iconv's two-step conversion. The tables are
// iconv's own, written at build time (gbk_tables.h), so the result is exactly iconv's
// (undecodable bytes included: one U+FFFD per byte that starts no readable sequence), and a
// process opens iconv only for the rare sequence the tables leave to it.
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

#include "platform/codec.h"
#include "platform/codec/gbk_tables.h"
#include "text/text.h"

namespace korvane {

class IconvHandle;

class GbkTableDecoder {
 public:
  // The shared decoder of an iconv code page of the GBK family ("GBK", "CP936", "GB18030",
  // any case); nullptr for every other code page.
  static const GbkTableDecoder* For(const std::string& codePage);

  GbkTableDecoder(std::string iconvName, const gbk_tables::Tables& tables);
  Text Decode(std::string_view bytes) const;

  // Reads the bytes as they arrive, into one text: the same result as Decode of them joined,
  // with no copy of the bytes and no second pass over the text.
  class Stream final : public TextDecoder {
   public:
    explicit Stream(const GbkTableDecoder& tables);
    ~Stream() override;
    Stream(const Stream&) = delete;
    Stream& operator=(const Stream&) = delete;

    void Reserve(std::size_t bytes) override;
    void Feed(std::string_view bytes) override;
    Text Finish() override;

   private:
    void DecodeWindows(const unsigned char* p, std::size_t n, bool final, std::size_t& used);

    const GbkTableDecoder& tables_;
    Text out_;
    std::unique_ptr<IconvHandle> rare_;  // opened at the first sequence the tables leave to iconv
    unsigned char held_[8] = {};         // a sequence cut off by the last piece's end
    std::size_t heldCount_ = 0;
  };

 private:
  // Reads sequences starting before stop (n bytes are there, stop <= n) into o; the count of
  // bytes read, which may pass stop by the rest of the last sequence. Unless final, it stops
  // in front of a sequence that may go on past n.
  std::size_t DecodeRun(const unsigned char* p, std::size_t stop, std::size_t n, bool final,
                        char16_t*& o, std::unique_ptr<IconvHandle>& rare) const;

  std::string iconvName_;
  const gbk_tables::Tables& tables_;
};

}  // namespace korvane
