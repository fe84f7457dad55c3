// The batch list as it arrives from disk, read as UTF-8, as GBK and as UTF-16: items keep
// the separators' rules, and the goods-address filter never lets a blank domain match.
#include <array>
#include <string>

#include "batch/batch_input.h"
#include "fuzz/fuzz_support.h"
#include "platform/codec/iconv_codec.h"

using namespace korvane;

namespace {

void CheckItems(const Text& fileText, const std::array<Text, 2>& domains) {
  const std::vector<Text> items = ReadBatchItems(fileText);
  std::size_t separators = 0;
  for (const char16_t c : fileText) separators += (c == u',' || c == u'\n' || c == u'\r') ? 1 : 0;
  KORVANE_FUZZ_CHECK(items.size() <= separators + 1, fileText);
  if (fileText.empty()) KORVANE_FUZZ_CHECK(items.empty(), fileText);
  if (fileText.find(u'"') == Text::npos) {
    for (const Text& item : items) {
      KORVANE_FUZZ_CHECK(item.find_first_of(u",\r\n") == Text::npos, item);
      KORVANE_FUZZ_CHECK(item.empty() || (item.front() != u' ' && item.back() != u' '), item);
      KORVANE_FUZZ_CHECK(Contains(fileText, item), item);
    }
  }
  for (const Text& item : items) {
    if (!IsGoodsUrl(item, domains)) continue;
    KORVANE_FUZZ_CHECK(StartsWith(item, u"http") || StartsWith(item, u"Http"), item);
    KORVANE_FUZZ_CHECK(Contains(item, u"id="), item);
    KORVANE_FUZZ_CHECK((!IsBlank(domains[0]) && Contains(item, domains[0])) ||
                           (!IsBlank(domains[1]) && Contains(item, domains[1])),
                       item);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static IconvCodec gbk("GBK");
  FuzzedDataProvider in(data, size);
  const std::array<Text, 2> domains = {fuzz::ConsumeText(in, 12), fuzz::ConsumeText(in, 12)};
  const std::string bytes = in.ConsumeRemainingBytesAsString();

  CheckItems(FromUtf8(bytes), domains);
  CheckItems(gbk.DecodeAnsi(bytes), domains);
  Text utf16;
  for (std::size_t i = 0; i + 1 < bytes.size(); i += 2) {
    utf16 += static_cast<char16_t>(static_cast<unsigned char>(bytes[i]) |
                                   static_cast<unsigned char>(bytes[i + 1]) << 8);
  }
  CheckItems(utf16, domains);
  return 0;
}
