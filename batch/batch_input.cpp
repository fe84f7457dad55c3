#include "batch/batch_input.h"

#include <utility>

#include "text/guarded.h"

namespace korvane {
namespace {

constexpr char16_t kLimitMessage[] = u"最多导入商品网址200条，其余的不再导入";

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

std::vector<Text> ReadBatchUrlList(Runtime& rt, const Text& path) {
  std::vector<Text> list;
  bool full = false;
  Guarded([&] {
    std::vector<Text> taken;
    for (const Text& item : ReadBatchItems(rt.codec.DecodeAnsi(rt.files.ReadAll(path)))) {
      if (!IsGoodsUrl(item, rt.settings.MarketWebDomains)) continue;
      taken.push_back(item);
      if (taken.size() == kBatchUrlLimit) {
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
