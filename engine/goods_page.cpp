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

// Goods pages keep their body whatever the status; the status tells a missing goods.
HttpReply Fetch(Runtime& rt, FetchStep::Fetcher fetcher, const Text& address) {
  switch (fetcher) {
    case FetchStep::Fetcher::kUtf8:
      return HttpGetUtf8Reply(rt, address, WaitMode::kNormal);
    case FetchStep::Fetcher::kAnsi: {
      Text url = address;
      return {HttpGetText(rt, url, WaitMode::kNormal)};
    }
    case FetchStep::Fetcher::kBrowserWithCookieElseLoginWindow:
      // Only a truly empty field means "nothing captured"; blanks go to the browser fetch.
      if (rt.session.loginCookie.empty()) return {FetchViaLoginWindow(rt, address)};
      return HttpGetAsBrowserReply(rt, address, address);
    case FetchStep::Fetcher::kLoginWindow:
      return {FetchViaLoginWindow(rt, address)};
  }
  return {};
}

void Take(HttpReply reply, RetrievedPage& page) {
  page.goodsMissing = reply.GoodsMissing();
  page.text = page.goodsMissing ? Text() : std::move(reply.text);
}

void RunStep(Runtime& rt, const FetchStep& step, const Text& address, RetrievedPage& page) {
  switch (step.target) {
    case FetchStep::Target::kGiven:
      Guarded([&] { Take(Fetch(rt, step.fetcher, address), page); });
      break;
    case FetchStep::Target::kResolved:
      Guarded([&] { Take(Fetch(rt, step.fetcher, ResolveUrlViaBrowser(rt, address)), page); });
      break;
    case FetchStep::Target::kResolvedElseGiven: {
      Text target = address;
      Guarded([&] { target = ResolveUrlViaBrowser(rt, address); });
      Guarded([&] { Take(Fetch(rt, step.fetcher, target), page); });
      break;
    }
  }
}

Text Cut(const Text& page, const RuleSet& rules, MarkerSlots slots) {
  return CutField(page, rules[slots.first], rules[slots.second], rules[slots.end]);
}

}  // namespace

RetrievedPage FetchGoodsPage(Runtime& rt, const Text& address, std::span<const FetchStep> steps,
                             const Text& pageMarker) {
  RetrievedPage page;
  for (std::size_t i = 0; i < steps.size(); ++i) {
    if (i > 0 && (page.goodsMissing || Contains(page.text, pageMarker))) break;
    RunStep(rt, steps[i], address, page);
  }
  return page;
}

RetrievedPage RetrieveGoodsPage(Runtime& rt, const Text& address, const RuleSet& rules) {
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
