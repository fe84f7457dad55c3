// korvane-cli when the network misbehaves: redirects, error statuses, a service that cannot be
// reached, missing goods, huge or malformed bodies and control characters in a page. Each
// case gives its own exit status and JSON "outcome".
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "testing/hostile_server.h"
#include "testing/raw_server.h"
#include "testing/run_program.h"
#include "testing/stand_in.h"
#include "text/text.h"

namespace korvane::testing {
namespace {

const std::string kReplacement = "\xEF\xBF\xBD";

std::string Origin(const std::string& base) {
  return base.substr(0, base.find('/', std::string("http://").size()));
}

// What a case arranges: the input, and --set options after the stand-in's own.
struct Arranged {
  std::string input;
  std::vector<std::string> settings;
};

struct HostileCase {
  const char* name;
  // Runs once both servers are up, because their addresses are part of the input and settings.
  std::function<Arranged(StandIn&, HostileServer&)> arrange;
  int exitStatus;
  std::string outcome;
  std::string nameLine, categoryLine;  // empty: not checked
  // False would skip the check for reports, not demand one.
  bool reportsNothing = true;
};

const SampleGoods kOpen = SampleGoodsCase("open");
const std::string kOpenPath = "商品类目：" + ToUtf8(kOpen.expectedCategory);
const std::string kGuidance = "商品类目：请软件右上角先登录拼多多，如果不能登录可以直接输入catID";
const std::string kUnreachable = "商品类目：无法连接服务器，请检查网络后重试";
const std::string kMissing = "商品类目：该商品不存在或已下架";
const std::string kMarketUnreachable = "商品类目：无法连接拼多多，请检查网络后重试";

// Points A and B at the same place, so that the other base cannot rescue the lookup.
std::vector<std::string> BothBases(const std::string& base) {
  return {"--set", "ServiceBaseA=" + base, "--set", "ServiceBaseB=" + base};
}

const HostileCase kCases[] = {
    {"a short goods link redirects to the goods page",
     [](StandIn& s, HostileServer&) {
       return Arranged{s.GoodsUrl(SampleGoodsCase("short_redirect")), {}};
     },
     0, "category", "", "商品类目：" + ToUtf8(SampleGoodsCase("short_redirect").expectedCategory),
     true},
    {"a service base behind a 301",
     [](StandIn& s, HostileServer& h) {
       // Only the origin is passed, since the bases given to the program already carry "/soft/".
       h.RedirectEverythingTo(Origin(s.serviceBaseA()));
       return Arranged{kOpen.catId, BothBases(h.Url("/soft/"))};
     },
     0, "category", "商品名：", kOpenPath, true},
    {"a service answering 500 with its error page",
     [](StandIn&, HostileServer& h) {
       // A service that answers with an error counts as a failed lookup (exit 1), unlike one that
       // cannot be reached (exit 5).
       h.AnswerEverything(Reply(500, "<html>Internal Server Error</html>"));
       return Arranged{kOpen.catId, BothBases(h.Url("/soft/"))};
     },
     5, "service_unreachable", "商品名：", kUnreachable, true},
    {"both bases answering 200 with an HTML error page, goods address",
     [](StandIn& s, HostileServer& h) {
       h.AnswerEverything(Reply(200, "<html><h1>502 Bad Gateway</h1></html>"));
       return Arranged{s.GoodsUrl(kOpen), BothBases(h.Url("/soft/"))};
     },
     5, "service_unreachable", "商品名：", kUnreachable, true},
    {"a service that cannot be reached, typed catID",
     [](StandIn&, HostileServer&) {
       return Arranged{
           kOpen.catId,
           BothBases("http://127.0.0.1:" + std::to_string(UnusedLoopbackPort()) + "/soft/")};
     },
     5, "service_unreachable", "商品名：", kUnreachable, true},
    {"a service that cannot be reached, goods address",
     [](StandIn& s, HostileServer&) {
       return Arranged{
           s.GoodsUrl(kOpen),
           BothBases("http://127.0.0.1:" + std::to_string(UnusedLoopbackPort()) + "/soft/")};
     },
     5, "service_unreachable", "", kUnreachable, true},
    {"a goods the marketplace does not know (404)",
     [](StandIn& s, HostileServer&) {
       return Arranged{s.marketBase() + "goods.html?goods_id=1", {}};
     },
     6, "goods_missing", "商品名：", kMissing, true},
    {"a goods taken down (410)",
     [](StandIn&, HostileServer& h) {
       h.Answer("/goods.html", Reply(410, "<html>Gone</html>"));
       return Arranged{h.Url("/goods.html?goods_id=5"), {}};
     },
     6, "goods_missing", "商品名：", kMissing, true},
    {"a goods behind the login",
     [](StandIn& s, HostileServer&) {
       return Arranged{s.GoodsUrl(SampleGoodsCase("login")), {}};
     },
     3, "needs_login", "商品名：", kGuidance, true},
    {"a goods page without catID",
     [](StandIn& s, HostileServer&) {
       return Arranged{s.GoodsUrl(SampleGoodsCase("no_catid")), {}};
     },
     4, "no_catid", "", kGuidance, true},
    {"a goods page above the body ceiling",
     [](StandIn&, HostileServer& h) {
       HostileReply huge;
       huge.hugeBytes = std::uint64_t{8} << 20;
       h.Answer("/goods.html", huge);
       return Arranged{h.Url("/goods.html?goods_id=5"), {"--set", "MaxBodyBytes=1000000"}};
     },
     7, "market_unreachable", "商品名：", kMarketUnreachable, true},
    {"a goods page above its own bound, below the body ceiling",
     [](StandIn&, HostileServer& h) {
       HostileReply huge;
       huge.hugeBytes = std::uint64_t{4} << 20;
       h.Answer("/goods.html", huge);
       return Arranged{h.Url("/goods.html?goods_id=5"), {"--set", "MaxGoodsPageBytes=1000000"}};
     },
     7, "market_unreachable", "商品名：", kMarketUnreachable, true},
    {"a marketplace that refuses the connection",
     [](StandIn&, HostileServer&) {
       return Arranged{LoopbackUrl(UnusedLoopbackPort(), "/goods.html?goods_id=5"), {}};
     },
     7, "market_unreachable", "商品名：", kMarketUnreachable, true},
    {"a redirect loop",
     [](StandIn&, HostileServer& h) {
       HostileReply loop = Reply(302, "");
       loop.headers = {{"Location", "/goods.html?goods_id=5"}};
       h.Answer("/goods.html", loop);
       return Arranged{h.Url("/goods.html?goods_id=5"), {}};
     },
     7, "market_unreachable", "商品名：", kMarketUnreachable, true},
    {"a redirect to file://",
     [](StandIn&, HostileServer& h) {
       HostileReply away = Reply(302, "");
       away.headers = {{"Location", "file:///etc/passwd"}};
       h.Answer("/goods.html", away);
       return Arranged{h.Url("/goods.html?goods_id=5"), {}};
     },
     7, "market_unreachable", "商品名：", kMarketUnreachable, true},
    {"a connection closed mid-body",
     [](StandIn&, HostileServer&) {
       static RawServer cut(
           "HTTP/1.1 200 OK\r\nContent-Type: text/html\r\nContent-Length: 100000\r\n\r\n"
           "<html>\"catID\":");
       return Arranged{ToUtf8(cut.Url("/goods.html?goods_id=5")), {}};
     },
     7, "market_unreachable", "商品名：", kMarketUnreachable, true},
    {"a 2 GB Content-Length",
     [](StandIn&, HostileServer&) {
       static RawServer claims(
           "HTTP/1.1 200 OK\r\nContent-Type: text/html\r\nContent-Length: 2147483648\r\n\r\n"
           "<html>");
       return Arranged{ToUtf8(claims.Url("/goods.html?goods_id=5")), {}};
     },
     7, "market_unreachable", "商品名：", kMarketUnreachable, true},
    {"a goods page of malformed bytes",
     [](StandIn&, HostileServer& h) {
       h.Answer("/goods.html", Reply(200, "\xFF\xFE\x80\xC3 \xE4\xB8"));
       return Arranged{h.Url("/goods.html?goods_id=5"), {}};
     },
     3, "needs_login", "商品名：", kGuidance, true},
    {"control characters in the goods name",
     [](StandIn& s, HostileServer& h) {
       std::string page = HttpGet(s.GoodsUrl(kOpen)).body;
       const std::string key = "\"goodsName\":\"";
       const std::size_t from = page.find(key) + key.size();
       page.replace(from, page.find('"', from) - from,
                    "\\u001b]0;owned\\u0007ab\\u007f\\u0009c\\u000d\\u000a");
       h.Answer("/goods.html", Reply(200, page));
       return Arranged{h.Url("/goods.html?goods_id=" + kOpen.goodsId), {}};
     },
     0, "category",
     "商品名：" + kReplacement + "]0;owned" + kReplacement + "ab" + kReplacement + "\tc" +
         kReplacement + kReplacement,
     kOpenPath, true},
};

// Text after the last line feed is dropped: "a\nb" gives only "a". A last line without its line
// feed therefore fails the count of two.
std::vector<std::string> Lines(const std::string& out) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  for (std::size_t end; (end = out.find('\n', start)) != std::string::npos; start = end + 1) {
    lines.push_back(out.substr(start, end - start));
  }
  return lines;
}

TEST(CliHostileNetworkTest, EveryOutcomeHasItsOwnExitStatusAndJsonValue) {
  for (const HostileCase& c : kCases) {
    SCOPED_TRACE(c.name);
    StandIn standIn;
    HostileServer hostile;
    const Arranged arranged = c.arrange(standIn, hostile);
    std::vector<std::string> args = standIn.SetArgs();
    args.insert(args.end(), arranged.settings.begin(), arranged.settings.end());
    args.insert(args.end(), {"lookup", arranged.input});

    const ProgramRun plain = RunProgram(KORVANE_CLI_PATH, args);
    EXPECT_EQ(plain.exitStatus, c.exitStatus) << plain.err;
    const std::vector<std::string> lines = Lines(plain.out);
    // Must be an ASSERT, because lines[0] and lines[1] are read next. A failure here also ends the
    // test for the cases that follow.
    ASSERT_EQ(lines.size(), 2u) << plain.out;
    if (!c.nameLine.empty()) {
      EXPECT_EQ(lines[0], c.nameLine);
    }
    // Compared in every case, unlike the name line.
    EXPECT_EQ(lines[1], c.categoryLine);

    args.push_back("--json");
    const ProgramRun json = RunProgram(KORVANE_CLI_PATH, args);
    EXPECT_EQ(json.exitStatus, c.exitStatus);
    // The closing brace in the pattern requires "ok" and "outcome" to be the last two fields, in
    // that order; "ok" is true only with exit status 0.
    EXPECT_NE(json.out.find(",\"ok\":" + std::string(c.exitStatus == 0 ? "true" : "false") +
                            ",\"outcome\":\"" + c.outcome + "\"}"),
              std::string::npos)
        << json.out;
    if (c.reportsNothing) {
      // Read after both runs, so neither of them may have sent a report.
      EXPECT_TRUE(standIn.Reports().empty());
    }
  }
}

}  // namespace
}  // namespace korvane::testing
