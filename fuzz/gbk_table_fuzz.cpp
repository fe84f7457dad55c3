// libFuzzer harness: the table decoder must read any byte string exactly as iconv does, whole
// and in pieces. The first byte picks the code page and the size of the pieces; the rest is
// decoded each way.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "platform/codec/gbk_table_decoder.h"
#include "platform/codec/iconv_decode.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const char* const kCodePages[] = {"GBK", "CP936", "GB18030"};
  if (size == 0) return 0;
  const char* codePage = kCodePages[data[0] % 3];
  static korvane::IconvHandle converters[] = {
      {"UTF-16LE", "GBK"}, {"UTF-16LE", "CP936"}, {"UTF-16LE", "GB18030"}};
  const std::string_view bytes(reinterpret_cast<const char*>(data) + 1, size - 1);
  const korvane::Text fast = korvane::GbkTableDecoder::For(codePage)->Decode(bytes);
  const korvane::Text slow = korvane::DecodeWithIconv(converters[data[0] % 3].get(), bytes);
  if (fast != slow) std::abort();
  // The same bytes as the network may deliver them: pieces cut where the first byte says.
  korvane::GbkTableDecoder::Stream stream(*korvane::GbkTableDecoder::For(codePage));
  const std::size_t piece = data[0] / 3 % 7 + 1;
  for (std::size_t at = 0; at < bytes.size(); at += piece) stream.Feed(bytes.substr(at, piece));
  if (stream.Finish() != slow) std::abort();
  return 0;
}
