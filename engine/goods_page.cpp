#include "engine/goods_page.h"

#include "engine/resolve_url_via_browser.h"
#include "engine/text_fields.h"
#include "net/fetch_via_login_window.h"
#include "net/fetchers.h"
#include "text/guarded.h"

namespace korvane {
namespace {

constexpr FetchStep kLookupSteps[] = {
    {FetchStep::Fetcher::kUtf8},
    {FetchStep::Fetcher::kBrowserWithCookieElseLoginWindow},
    {FetchStep::Fetcher::kLoginWindow},
    {FetchStep::Fetcher::kUtf8},
    {FetchStep::Fetcher::kUtf8, FetchStep::Target::kResolved},
};

Text Fetch(Runtime& rt, FetchStep::Fetcher fetcher, const Text& address) {
  switch (fetcher) {
    case FetchStep::Fetcher::kUtf8:
      return HttpGetUtf8(rt, address, WaitMode::kNormal);
    case FetchStep::Fetcher::kAnsi: {
      Text url = address;
      return HttpGetText(rt, url, WaitMode::kNormal);
    }
    case FetchStep::Fetcher::kBrowserWithCookieElseLoginWindow:
      // Only a truly empty field means "nothing captured"; blanks go to the browser fetch.
      if (rt.form1.GetText("Text12").empty()) return FetchViaLoginWindow(rt, address);
      return HttpGetAsBrowser(rt, address, address);
    case FetchStep::Fetcher::kLoginWindow:
      return FetchViaLoginWindow(rt, address);
  }
  return {};
}

void RunStep(Runtime& rt, const FetchStep& step, const Text& address, Text& page) {
  switch (step.target) {
    case FetchStep::Target::kGiven:
      Guarded([&] { page = Fetch(rt, step.fetcher, address); });
      break;
    case FetchStep::Target::kResolved:
      Guarded([&] { page = Fetch(rt, step.fetcher, ResolveUrlViaBrowser(rt, address)); });
      break;
    case FetchStep::Target::kResolvedElseGiven: {
      Text target = address;
      Guarded([&] { target = ResolveUrlViaBrowser(rt, address); });
      Guarded([&] { page = Fetch(rt, step.fetcher, target); });
      break;
    }
  }
}

Text Cut(const Text& page, const RuleSet& rules, MarkerSlots slots) {
  return CutField(page, rules[slots.first], rules[slots.second], rules[slots.end]);
}

}  // namespace

Text FetchGoodsPage(Runtime& rt, const Text& address, std::span<const FetchStep> steps,
                    const Text& pageMarker) {
  Text page;
  for (std::size_t i = 0; i < steps.size(); ++i) {
    if (i > 0 && Contains(page, pageMarker)) break;
    RunStep(rt, steps[i], address, page);
  }
  return page;
}

Text RetrieveGoodsPage(Runtime& rt, const Text& address, const RuleSet& rules) {
  return FetchGoodsPage(rt, address, kLookupSteps, rules[kPageMarkerSlot]);
}

Text CutCatId(const Text& page, const RuleSet& rules,
              const std::function<bool(const Text&)>& isBlank) {
  Text catId;
  Guarded([&] { catId = Cut(page, rules, kCatIdMarkers); });
  Guarded([&] {
    if (isBlank(catId)) catId = Cut(page, rules, kCatIdFallbackMarkers);
  });
  return catId;
}

Text CutGoodsName(const Text& page, const RuleSet& rules) {
  Text name;
  Guarded([&] { name = Cut(page, rules, kNameMarkers); });
  Guarded([&] { name = UnescapeUnicode(name); });
  return name;
}

}  // namespace korvane
