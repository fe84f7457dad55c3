#include "engine/goods_page.h"

#include "engine/resolve_url_via_browser.h"
#include "net/fetch_via_login_window.h"
#include "net/fetchers.h"
#include "text/guarded.h"

namespace korvane {

Text RetrieveGoodsPage(Runtime& rt, const Text& address, const RuleSet& rules) {
  const Text& validityMarker = rules[5];
  Text page;
  const auto valid = [&] { return Contains(page, validityMarker); };

  Guarded([&] { page = HttpGetUtf8(rt, address, 1); });
  if (!valid()) {
    Guarded([&] {
      // Only a truly empty field means "nothing captured"; blanks go to the browser fetch.
      if (rt.form1.GetText("Text12").empty()) {
        page = FetchViaLoginWindow(rt, address);
      } else {
        page = HttpGetAsBrowser(rt, address, address);
      }
    });
  }
  if (!valid()) Guarded([&] { page = FetchViaLoginWindow(rt, address); });
  if (!valid()) Guarded([&] { page = HttpGetUtf8(rt, address, 1); });
  if (!valid()) Guarded([&] { page = HttpGetUtf8(rt, ResolveUrlViaBrowser(rt, address), 1); });
  return page;
}

}  // namespace korvane
