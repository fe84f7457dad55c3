/*
 * Builds the marketplace's HTML pages as complete strings, along with the escaping helpers they
 * use. Goods names pass through HtmlEscape where they stand in markup and through AsciiJsonString
 * where they stand in script data. The login and verification pages share one form builder and
 * differ in texts, fields, address and cookie. Nothing is kept between calls, so the same
 * arguments give the same page.
 */
#include "tools/lib/market_pages.h"

#include <cstdio>

#include "tools/lib/json_text.h"

namespace korvane::tools {

// Works byte by byte. The bytes of a multi-byte UTF-8 character are all 0x80 or above, so they
// pass unchanged. Both kinds of quote are replaced, so the result fits an attribute quoted either
// way.
std::string HtmlEscape(const std::string& utf8) {
  std::string out;
  for (char c : utf8) {
    switch (c) {
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      case '"':
        out += "&quot;";
        break;
      case '\'':
        out += "&#39;";
        break;
      default:
        out += c;
    }
  }
  return out;
}

std::string UrlEncode(const std::string& bytes) {
  std::string out;
  for (char c : bytes) {
    // Without the cast a negative char would be widened to a large number and print more than two
    // hex digits. The bytes C3 A9 become "%C3%A9", which uses the buffer's four places, terminator
    // included, three at a time.
    const auto byte = static_cast<unsigned char>(c);
    const bool plain = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
                       c == '-' || c == '_' || c == '.' || c == '~';
    if (plain) {
      out += c;
    } else {
      char buffer[4];
      std::snprintf(buffer, sizeof buffer, "%%%02X", byte);
      out += buffer;
    }
  }
  return out;
}

// Keeps a return address on the same host, answering "/" for whatever it refuses. "//x/y" would
// name another host, and browsers read a backslash as a slash. Control characters are refused too,
// among them the line breaks that end an HTTP header. "/goods.html?goods_id=5" comes back
// unchanged.
std::string SafeReturnPath(const std::string& from) {
  if (from.empty() || from[0] != '/') return "/";
  if (from.size() >= 2 && (from[1] == '/' || from[1] == '\\')) return "/";
  for (char c : from) {
    if (static_cast<unsigned char>(c) < 0x20 || c == '\\') return "/";
  }
  return from;
}

namespace {

const char kHead[] =
    "<!DOCTYPE html>\n<html lang=\"zh-CN\">\n<head>\n<meta charset=\"utf-8\">\n"
    "<meta name=\"viewport\" content=\"width=device-width,initial-scale=1,user-scalable=no\">\n";

const char kStyle[] =
    "<style>body{margin:0;font-family:sans-serif;background:#f4f4f4}"
    ".bar{background:#e02e24;color:#fff;padding:12px;font-size:18px}"
    ".card{background:#fff;margin:8px;padding:12px;border-radius:6px}"
    ".price{color:#e02e24;font-size:22px}.tip{color:#999;font-size:13px}"
    "button{background:#e02e24;color:#fff;border:0;border-radius:4px;padding:10px 24px}"
    "input{display:block;margin:8px 0;padding:8px;width:80%}</style>\n";

// Walks from the category up to the top, inserting each id in front so that cat1ID is the top
// level. Leaf 30 under 20 under 10 gives ,"cat1ID":"10","cat2ID":"20","cat3ID":"30". The leading
// comma lets it follow another field, and an id the tree lacks adds nothing.
std::string CatLevels(const SampleGoods& goods, const CategoryTree& tree) {
  std::vector<std::string> ids;
  const CategoryNode* node = tree.Find(goods.catId);
  while (node != nullptr) {
    ids.insert(ids.begin(), node->catId);
    node = node->parentId == "0" ? nullptr : tree.Find(node->parentId);
  }
  std::string json;
  for (std::size_t i = 0; i < ids.size(); ++i) {
    json += ",\"cat" + std::to_string(i + 1) + "ID\":\"" + ids[i] + "\"";
  }
  return json;
}

// Deterministic, plausible figures so that pages stay the same between runs.
std::string PriceOf(const std::string& goodsId) {
  // Unsigned arithmetic wraps for long ids, which is well defined. The price lies between 3.90 and
  // 199.89: for goods "5" the sum is 53 (the code of '5'), cents is 390 + 53 = 443, and the text
  // is "4.43".
  unsigned long long sum = 0;
  for (char c : goodsId) sum = sum * 31 + static_cast<unsigned char>(c);
  const unsigned long long cents = 390 + sum % 19600;
  char buffer[32];
  std::snprintf(buffer, sizeof buffer, "%llu.%02llu", cents / 100, cents % 100);
  return buffer;
}

std::string SalesOf(const std::string& goodsId) {
  // Runs from 100 to 98099. For goods "5" the sum is 7 * 131 + 53 = 970, which gives 1070.
  unsigned long long sum = 7;
  for (char c : goodsId) sum = sum * 131 + static_cast<unsigned char>(c);
  return std::to_string(100 + sum % 98000);
}

}  // namespace

std::string GoodsPageHtml(const SampleGoods& goods, const CategoryTree& tree) {
  const std::string name = ToUtf8(goods.goodsName);
  const std::string price = PriceOf(goods.goodsId);
  const std::string sales = SalesOf(goods.goodsId);

  // The JSON is put together in pieces that each begin with a comma, so their order and braces
  // depend on one another. The goods object stays open until the piece that ends in "isOnSale".
  std::string raw = R"({"store":{"initDataObj":{"goods":{"goodsID":")" + goods.goodsId +
                    R"(","goodsName":)" + AsciiJsonString(goods.goodsName);
  // A kFirst page carries the catID here and again in leafCategory below; a kSecond page has it
  // only in leafCategory, and a kNone page in neither.
  if (goods.catIdPlace == CatIdPlace::kFirst) {
    raw += R"(,"catID":")" + goods.catId + "\"" + CatLevels(goods, tree);
  }
  raw += R"(,"minOnSaleGroupPrice":")" + price + R"(","sideSalesTip":)" +
         AsciiJsonString(u"已拼" + FromUtf8(sales) + u"件") +
         R"(,"isOnSale":true},"mall":{"mallName":)" + AsciiJsonString(u"品质优选旗舰店") + "}}";
  // The piece above has closed initDataObj, so leafCategory becomes its neighbour inside "store".
  if (goods.catIdPlace != CatIdPlace::kNone) {
    raw += R"(,"leafCategory":{"id":")" + goods.catId + "\"}";
  }
  // The three closing braces end env, store and the whole object.
  raw += R"(,"env":{"pageName":"goods_detail"}}})";

  return std::string(kHead) + "<title>" + HtmlEscape(name) + " - 拼多多商城</title>\n" + kStyle +
         "</head>\n<body>\n<div class=\"bar\">商品详情</div>\n<div class=\"card\">\n"
         "<div class=\"price\">¥" +
         price + "</div>\n<h1 class=\"goods-name\">" + HtmlEscape(name) +
         "</h1>\n<div class=\"tip\">已拼" + sales +
         "件 · 全场包邮 · 7天无理由退货</div>\n</div>\n"
         "<div class=\"card\"><button type=\"button\">发起拼单</button></div>\n"
         "<script>\nwindow.rawData=" +
         raw + ";\n</script>\n</body>\n</html>\n";
}

std::string MissingGoodsHtml() {
  return std::string(kHead) + "<title>商品不存在 - 拼多多商城</title>\n" + kStyle +
         "</head>\n<body>\n<div class=\"bar\">商品详情</div>\n"
         "<div class=\"card\">该商品已下架或不存在，去看看其他商品吧</div>\n</body>\n</html>\n";
}

namespace {

// Both forms set the cookie in script (so document.cookie shows it) before submitting; the
// submission then sets it once more with Set-Cookie and goes back to `from`.
std::string CookieFormPage(const std::string& title, const std::string& body,
                           const std::string& action, const std::string& cookie,
                           const std::string& from, const std::string& scriptToken,
                           const std::string& fields, const std::string& button) {
  // Only `from` is escaped here. Title, body, fields and button go in as markup, and the cookie
  // name and token stand inside a single-quoted script string, so callers must pass text that fits
  // those places. With method "get" the fields travel in the query, next to `from` and submit=1.
  return std::string(kHead) + "<title>" + title + "</title>\n" + kStyle +
         "</head>\n<body>\n<div class=\"bar\">" + title + "</div>\n<div class=\"card\">\n" + body +
         R"(<form id="standin-form" action=")" + action + "\" method=\"get\">\n" +
         R"(<input type="hidden" name="from" value=")" + HtmlEscape(from) + "\">\n" +
         "<input type=\"hidden\" name=\"submit\" value=\"1\">\n" + fields +
         R"(<button id="standin-submit" type="submit">)" + button + "</button>\n</form>\n</div>\n" +
         "<script>\ndocument.getElementById('standin-form').addEventListener('submit', "
         "function () {\n  document.cookie = '" +
         cookie + "=" + scriptToken + "; path=/';\n});\n</script>\n</body>\n</html>\n";
}

}  // namespace

// Only `from` and the token vary; the remaining arguments are fixed markup, as the form builder
// requires.
std::string LoginPageHtml(const std::string& from, const std::string& scriptToken) {
  return CookieFormPage("登录", "<p>手机号登录后查看商品详情</p>\n", "/login.html", kLoginCookie,
                        from, scriptToken,
                        "<input id=\"phone\" name=\"phone\" type=\"tel\" "
                        "placeholder=\"请输入手机号\">\n<input id=\"code\" name=\"code\" "
                        "placeholder=\"请输入验证码\">\n",
                        "登录");
}

std::string VerifyPageHtml(const std::string& from, const std::string& scriptToken) {
  return CookieFormPage(
      "安全验证",
      "<p>访问受限了，请提交验证码后继续</p>\n<p class=\"tip\">为保障您的账户安全，"
      "请完成验证</p>\n",
      "/verify.html", kVerifyCookie, from, scriptToken,
      "<input id=\"captcha\" name=\"captcha\" placeholder=\"请输入图中字符\">\n", "验证");
}

// JsonString supplies the quotes and escapes that make the target a script string.
// location.replace leaves no history entry, so going back does not land on this page again.
std::string ScriptRedirectHtml(const std::string& target) {
  return std::string(kHead) +
         "<title>正在跳转</title>\n</head>\n<body>\n<p>正在跳转，请稍候……</p>\n" +
         "<script>\nwindow.location.replace(" + JsonString(target) +
         ");\n</script>\n</body>\n</html>\n";
}

std::string MarketIndexHtml(const GoodsCatalog& catalog) {
  std::string list;
  for (const SampleGoods& g : catalog.goods()) {
    // Catalog paths have no leading slash, so one is added: "s/CODE" links to "/s/CODE".
    list += "<li><a href=\"/" + HtmlEscape(g.path) + "\">" + HtmlEscape(ToUtf8(g.goodsName)) +
            "</a> <span class=\"tip\">" + HtmlEscape(g.caseName) + "</span></li>\n";
  }
  return std::string(kHead) + "<title>拼多多商城</title>\n" + kStyle +
         "</head>\n<body>\n<div class=\"bar\">拼多多商城</div>\n<div class=\"card\">\n<ul>\n" +
         list + "</ul>\n</div>\n</body>\n</html>\n";
}

}  // namespace korvane::tools
