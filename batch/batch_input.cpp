#include "batch/batch_input.h"

#include <string_view>
#include <utility>

#include "text/guarded.h"

namespace korvane {
namespace {

constexpr char16_t kLimitMessage[] = u"最多导入商品网址200条，其余的不再导入";
constexpr char16_t kUnreadableMessage[] = u"无法读取文件：";
constexpr char16_t kTooLargeMessage[] = u"文件太大（超过4MB），不是商品网址列表：";

bool IsSeparator(char16_t unit) { return unit == u',' || unit == u'\r' || unit == u'\n'; }

}  // namespace

Text DecodeBatchFile(const std::string& bytes, Codec& codec) {
  const auto starts = [&](std::string_view mark) {
    return bytes.compare(0, mark.size(), mark) == 0;
  };
  if (starts("\xEF\xBB\xBF")) return codec.DecodeUtf8(bytes.substr(3));
  const bool little = starts("\xFF\xFE");
  if (!little && !starts("\xFE\xFF")) return codec.DecodeAnsi(bytes);
  Text text;
  text.reserve(bytes.size() / 2);
  for (std::size_t i = 2; i + 1 < bytes.size(); i += 2) {
    // Goes through unsigned char, since a signed char would carry its sign into the upper bits.
    // Bytes 41 00 after FF FE give 0x41 | (0x00 << 8), the letter A.
    const auto first = static_cast<unsigned char>(bytes[i]);
    const auto second = static_cast<unsigned char>(bytes[i + 1]);
    text += static_cast<char16_t>(little ? first | (second << 8) : (first << 8) | second);
  }
  if (bytes.size() % 2 != 0) text += u'\uFFFD';
  return text;
}

bool IsBatchListPath(const Text& path) {
  Text lower = path;
  for (char16_t& c : lower) {
    if (c >= u'A' && c <= u'Z') c = static_cast<char16_t>(c - u'A' + u'a');
  }
  return Contains(lower, u".txt");
}

bool IsGoodsUrl(const Text& item, const std::array<Text, 2>& marketWebDomains) {
  const Text scheme = Left(item, 4);
  if (scheme != u"http" && scheme != u"Http") return false;
  bool onMarket = false;
  for (const Text& domain : marketWebDomains) {
    if (!IsBlank(domain) && Contains(item, domain)) onMarket = true;
  }
  return onMarket && Contains(item, u"id=");
}

std::vector<Text> ReadBatchItems(const Text& fileText) {
  std::vector<Text> items;
  const std::size_t n = fileText.size();
  std::size_t pos = 0;
  while (pos < n) {
    while (pos < n && fileText[pos] == u' ') ++pos;
    Text item;
    if (pos < n && fileText[pos] == u'"') {
      // FindFrom counts from 1: pos + 2 is the unit after the opening quote.
      const std::size_t close = FindFrom(fileText, u"\"", pos + 2);
      // The position found counts from 1 too, with 0 for no quote, so close - 1 is the quote's
      // index. For "\"a\",b" the search from 2 finds 3, end is 2, and the item is the one unit at
      // index 1.
      const std::size_t end = close == 0 ? n : close - 1;
      item = fileText.substr(pos + 1, end - pos - 1);
      pos = end;
      while (pos < n && !IsSeparator(fileText[pos])) ++pos;
    } else {
      const std::size_t start = pos;
      while (pos < n && !IsSeparator(fileText[pos])) ++pos;
      item = Trim(fileText.substr(start, pos - start));
    }
    if (pos < n) {
      // CR LF must go as one separator: taken singly, "a\r\nb" would gain an empty item in the
      // middle.
      const bool crLf = fileText[pos] == u'\r' && pos + 1 < n && fileText[pos + 1] == u'\n';
      pos += crLf ? 2 : 1;
    }
    items.push_back(item);
  }
  return items;
}

namespace {

std::vector<Text> GoodsOnly(const std::vector<BatchLine>& lines) {
  std::vector<Text> urls;
  for (const BatchLine& line : lines) {
    if (line.goods) urls.push_back(line.text);
  }
  return urls;
}

}  // namespace

std::optional<std::vector<Text>> ReadBatchUrlList(Runtime& rt, const Text& path) {
  const std::optional<std::vector<BatchLine>> lines = ReadBatchLines(rt, path);
  if (!lines) return std::nullopt;
  return GoodsOnly(*lines);
}

std::vector<Text> TakeBatchUrls(Runtime& rt, const Text& listText) {
  return GoodsOnly(TakeBatchLines(rt, listText));
}

std::optional<std::vector<BatchLine>> ReadBatchLines(Runtime& rt, const Text& path) {
  std::optional<std::string> bytes;
  Guarded([&] { bytes = rt.files.ReadAll(path, kBatchFileByteLimit); });
  if (!bytes || bytes->size() > kBatchFileByteLimit) {
    const Text message = bytes ? kTooLargeMessage : kUnreadableMessage;
    Guarded([&] { rt.form1.ShowMessage(message + path, MessageButtons::kOk); });
    return std::nullopt;
  }
  Text fileText;
  Guarded([&] { fileText = DecodeBatchFile(*bytes, rt.codec); });
  return TakeBatchLines(rt, fileText);
}

std::vector<BatchLine> TakeBatchLines(Runtime& rt, const Text& listText) {
  std::vector<BatchLine> list;
  bool full = false;
  Guarded([&] {
    std::vector<BatchLine> taken;
    std::size_t goods = 0;
    for (const Text& item : ReadBatchItems(listText)) {
      if (IsBlank(item)) continue;
      const bool isGoods = IsGoodsUrl(item, rt.settings.MarketWebDomains);
      taken.push_back({item, isGoods});
      if (isGoods && ++goods == kBatchUrlLimit) {
        full = true;
        break;
      }
    }
    list = std::move(taken);
  });
  if (full) Guarded([&] { rt.form1.ShowMessage(kLimitMessage, MessageButtons::kOk); });
  return list;
}

}  // namespace korvane
