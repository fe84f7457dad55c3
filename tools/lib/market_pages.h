// The marketplace stand-in's pages. Goods pages carry the goods in an embedded
// window.rawData object, as the mobile marketplace does; the service's profile hands out the
// markers below, so the two must change together.
#pragma once

#include <string>

#include "text/text.h"
#include "tools/lib/category_tree.h"
#include "tools/lib/goods_catalog.h"

namespace korvane::tools {

// Profile slots 5 to 13: catID (first place), goods name, catID (second place).
inline constexpr char16_t kCatIdFirstMarker[] = u"window.rawData=";
inline constexpr char16_t kCatIdSecondMarker[] = u"\"catID\":\"";
inline constexpr char16_t kCatIdEndMarker[] = u"\"";
inline constexpr char16_t kNameFirstMarker[] = u"\"goods\":{";
inline constexpr char16_t kNameSecondMarker[] = u"\"goodsName\":\"";
inline constexpr char16_t kNameEndMarker[] = u"\"";
inline constexpr char16_t kFallbackFirstMarker[] = u"\"leafCategory\":{";
inline constexpr char16_t kFallbackSecondMarker[] = u"\"id\":\"";
inline constexpr char16_t kFallbackEndMarker[] = u"\"";

// The cookies that open the login-only and the verification-only goods pages.
inline constexpr char kLoginCookie[] = "PDDAccessToken";
inline constexpr char kVerifyCookie[] = "pdd_vds";
// Set with the login cookie, HttpOnly and kept for 30 days: page script never sees it.
inline constexpr char kSessionCookie[] = "pdd_session";

std::string GoodsPageHtml(const SampleGoods& goods, const CategoryTree& tree);
std::string MissingGoodsHtml();
// `from` is where the page goes after the cookie is set: a path on this marketplace.
std::string LoginPageHtml(const std::string& from, const std::string& scriptToken);
std::string VerifyPageHtml(const std::string& from, const std::string& scriptToken);
std::string ScriptRedirectHtml(const std::string& target);
std::string MarketIndexHtml(const GoodsCatalog& catalog);

// A "from" value is followed only when it is a path on this marketplace ("/..." but not
// "//..." or "/\..."); anything else leads to the home page, so the login page cannot be
// used to send a visitor elsewhere.
std::string SafeReturnPath(const std::string& from);

std::string HtmlEscape(const std::string& utf8);
std::string UrlEncode(const std::string& bytes);

}  // namespace korvane::tools
