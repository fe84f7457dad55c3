#include "batch/batch_input.h"

namespace korvane {
namespace {

bool IsSeparator(char16_t unit) { return unit == u',' || unit == u'\r' || unit == u'\n'; }

}  // namespace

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
      const bool crLf = fileText[pos] == u'\r' && pos + 1 < n && fileText[pos + 1] == u'\n';
      pos += crLf ? 2 : 1;
    }
    items.push_back(item);
  }
  return items;
}

}  // namespace korvane
