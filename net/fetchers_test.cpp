#include "net/fetchers.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/fakes/fakes.h"
#include "text/error.h"

namespace korvane {
namespace {

using fakes::FakeResponse;
using fakes::FakeRuntime;

// The -1 keeps the request from ever completing, so an attempt runs into its time-out; the 4 and 2
// used further down still complete within the five-second probe wait.
const FakeResponse kNeverAnswers{"", -1};

using Fetcher = std::function<Text(Runtime&, const Text&, WaitMode)>;

const std::vector<std::pair<const char*, Fetcher>> kPlainFetchers = {
    {"HttpGetText", HttpGetText},
    {"HttpGetUtf8", HttpGetUtf8},
};

std::vector<std::string> LoggedKinds(const fakes::FakeHttpClient& http) {
  std::vector<std::string> kinds;
  for (const auto& [kind, url] : http.log) kinds.push_back(kind);
  return kinds;
}

struct TimeOutCase {
  WaitMode mode;
  LocalTime start;
  LocalTime secondStart;  // the fresh start of the second attempt
  int totalEventRounds;   // both waits together, the clock moving a second per round
};

TEST(PlainFetcherTest, TimesOutAtClockBoundariesAndTriesExactlyOnceMore) {
  // An attempt counts boundaries, not elapsed seconds. A probe takes five rounds twice, 10. The
  // normal wait ends when the minute turns: from 12:00:59 that is 1 round, then a full 60 from
  // 12:01:00, 61 in all; from 12:00:30 it is 30 + 60 = 90.
  const TimeOutCase cases[] = {
      {WaitMode::kProbe, {2024, 5, 10, 12, 0, 0}, {2024, 5, 10, 12, 0, 5}, 10},
      // Second boundaries count across the minute, the day and the year alike.
      {WaitMode::kProbe, {2024, 12, 31, 23, 59, 58}, {2025, 1, 1, 0, 0, 3}, 10},
      // A request sent at 12:00:59 times out when the clock turns to 12:01.
      {WaitMode::kNormal, {2024, 5, 10, 12, 0, 59}, {2024, 5, 10, 12, 1, 0}, 61},
      {WaitMode::kNormal, {2024, 5, 10, 12, 0, 0}, {2024, 5, 10, 12, 1, 0}, 120},
      {WaitMode::kNormal, {2024, 5, 10, 12, 0, 30}, {2024, 5, 10, 12, 1, 0}, 90},
  };
  for (const auto& [name, fetch] : kPlainFetchers) {
    for (const TimeOutCase& c : cases) {
      SCOPED_TRACE(std::string(name) + " mode " + std::to_string(static_cast<int>(c.mode)) +
                   " from second " + std::to_string(c.start.second));
      FakeRuntime f;
      f.clock.Set(c.start);
      // The time-out is judged by the clock alone, so if the clock stood still the unanswered
      // fetch would wait for ever.
      f.pump.advanceSecondsPerCall = 1;
      std::vector<LocalTime> openedAt;
      f.http.route = [&](const Text&) {
        openedAt.push_back(f.clock.Now());
        return kNeverAnswers;
      };

      EXPECT_EQ(fetch(f.rt, u"http://a.test/x", c.mode), u"");

      EXPECT_EQ(LoggedKinds(f.http),
                (std::vector<std::string>{"open", "send", "abort", "open", "send", "abort"}));
      ASSERT_EQ(openedAt.size(), 2u);
      EXPECT_EQ(openedAt[0], c.start);
      EXPECT_EQ(openedAt[1], c.secondStart);
      EXPECT_EQ(f.pump.calls, c.totalEventRounds);
      // One creation for two attempts: the aborted request object is opened again, and a time-out
      // does not lead to the fallback object.
      EXPECT_EQ(f.http.createdProgIds, std::vector<Text>{u"MSXML2.XMLHTTP"});
    }
  }
}

TEST(PlainFetcherTest, AnswerWithinTheWaitOrOnTheSecondAttemptIsUsed) {
  for (const auto& [name, fetch] : kPlainFetchers) {
    SCOPED_TRACE(name);
    FakeRuntime f;
    f.pump.advanceSecondsPerCall = 1;
    f.http.Serve(u"http://a.test/late", FakeResponse{"late", 4});
    f.http.ServeInTurn(u"http://a.test/retry", {kNeverAnswers, FakeResponse{"retried", 2}});

    EXPECT_EQ(fetch(f.rt, u"http://a.test/late", WaitMode::kProbe), u"late");
    EXPECT_EQ(LoggedKinds(f.http), (std::vector<std::string>{"open", "send"}));

    f.http.log.clear();
    EXPECT_EQ(fetch(f.rt, u"http://a.test/retry", WaitMode::kProbe), u"retried");
    // No abort follows the second send, because a completed attempt returns its body at once.
    EXPECT_EQ(LoggedKinds(f.http),
              (std::vector<std::string>{"open", "send", "abort", "open", "send"}));
  }
}

TEST(PlainFetcherTest, FallsBackToTheOlderRequestObjectAndGivesUpWithoutEither) {
  for (const auto& [name, fetch] : kPlainFetchers) {
    SCOPED_TRACE(name);
    FakeRuntime f;
    f.http.Serve(u"http://a.test/x", "body");
    f.http.unavailableProgIds = {u"MSXML2.XMLHTTP"};
    EXPECT_EQ(fetch(f.rt, u"http://a.test/x", WaitMode::kNormal), u"body");
    EXPECT_EQ(f.http.createdProgIds, (std::vector<Text>{u"MSXML2.XMLHTTP", u"Microsoft.XMLHTTP"}));

    f.http.unavailableProgIds.insert(u"Microsoft.XMLHTTP");
    f.http.log.clear();
    EXPECT_EQ(fetch(f.rt, u"http://a.test/x", WaitMode::kNormal), u"");
    EXPECT_TRUE(f.http.log.empty());
  }
}

struct GuardCase {
  Text url;
  std::optional<Text> sentByText;  // nullopt: refused without a request
  std::optional<Text> sentByUtf8;
};

TEST(PlainFetcherTest, GuardRefusesAddressesWithoutLowerCaseHttpAndSendsOthersUntrimmed) {
  // The guard looks for lower-case http anywhere in the address, so the ftp address passes through
  // its query. HttpGetText turns a leading // into https before the guard runs; HttpGetUtf8 does
  // not, so //a.test/x is refused there while //a.test/http passes and is sent as it stands.
  const GuardCase cases[] = {
      {u"HTTP://A.TEST/X", std::nullopt, std::nullopt},
      {u"   ", std::nullopt, std::nullopt},
      {u"", std::nullopt, std::nullopt},
      {u"//a.test/x", u"https://a.test/x", std::nullopt},
      {u"//a.test/http", u"https://a.test/http", u"//a.test/http"},
      {u"ftp://a.test/?back=http", u"ftp://a.test/?back=http", u"ftp://a.test/?back=http"},
      {u" http://a.test/p ", u" http://a.test/p ", u" http://a.test/p "},
  };
  for (const GuardCase& c : cases) {
    SCOPED_TRACE(ToUtf8(c.url));
    FakeRuntime f;
    f.http.fallback.body = "page";

    Text url = c.url;
    EXPECT_EQ(HttpGetText(f.rt, url, WaitMode::kNormal), c.sentByText ? u"page" : u"");
    EXPECT_EQ(f.http.SentUrls(),
              c.sentByText ? std::vector<Text>{*c.sentByText} : std::vector<Text>{});

    f.http.log.clear();
    EXPECT_EQ(HttpGetUtf8(f.rt, c.url, WaitMode::kNormal), c.sentByUtf8 ? u"page" : u"");
    EXPECT_EQ(f.http.SentUrls(),
              c.sentByUtf8 ? std::vector<Text>{*c.sentByUtf8} : std::vector<Text>{});
  }
}

// The caller's address stays as it was given; the login window is handed the https form that
// was fetched.
TEST(PlainFetcherTest, ABlockPageOfASchemelessAddressHandsOverItsHttpsForm) {
  FakeRuntime f;
  f.http.Serve(u"https://www.block.test/i", "访问受限了");
  f.pump.onProcessEvents = [&] {
    f.rt.session.loginDone = true;
    f.form4.Close();
  };
  const Text url = u"//www.block.test/i";
  HttpGetText(f.rt, url, WaitMode::kNormal);
  EXPECT_EQ(f.form4.shows, 1);
  EXPECT_EQ(f.rt.session.loginAddress, u"https://www.block.test/i");
}

// Reads every byte as the character of that number, so an ANSI reading is told apart from a
// UTF-8 one.
class ByteValueCodec : public Codec {
 public:
  Text DecodeAnsi(const std::string& bytes) override {
    ++decodes;
    Text text;
    // The bytes must be unsigned: where plain char is signed, 0xE4 would turn negative and become
    // U+FFE4 instead of U+00E4.
    for (unsigned char b : bytes) text.push_back(b);
    return text;
  }
  std::string EncodeAnsi(const Text&) override { return {}; }
  Text DecodeUtf8(const std::string& bytes) override { return FromUtf8(bytes); }
  int decodes = 0;
};

TEST(PlainFetcherTest, TextIsReadInTheAnsiCodePageAndUtf8AsUtf8) {
  ByteValueCodec codec;
  FakeRuntime f({.codec = &codec});
  Runtime& rt = f.rt;
  f.http.Serve(u"http://a.test/zh", "\xE4\xB8\xAD");
  f.http.Serve(u"http://a.test/empty", "");

  Text url = u"http://a.test/zh";
  EXPECT_EQ(HttpGetText(rt, url, WaitMode::kNormal), u"\u00E4\u00B8\u00AD");
  EXPECT_EQ(HttpGetUtf8(rt, u"http://a.test/zh", WaitMode::kNormal), u"中");

  Text empty = u"http://a.test/empty";
  // Reset because the fetch above has already decoded; the count must then stay 0, as an empty
  // body needs no decoding.
  codec.decodes = 0;
  EXPECT_EQ(HttpGetText(rt, empty, WaitMode::kNormal), u"");
  EXPECT_EQ(codec.decodes, 0);
  EXPECT_EQ(HttpGetUtf8(rt, u"http://a.test/empty", WaitMode::kNormal), u"");
}

TEST(PlainFetcherTest, ErrorOfTheRequestObjectPassesUp) {
  for (const auto& [name, fetch] : kPlainFetchers) {
    SCOPED_TRACE(name);
    FakeRuntime f;
    FakeResponse refused;
    refused.failOnOpen = true;
    f.http.Serve(u"http://a.test/bad", refused);
    EXPECT_THROW(fetch(f.rt, u"http://a.test/bad", WaitMode::kNormal), NetworkError);
    // Only a time-out is tried again. An error thrown by Open leaves the fetcher at once, with no
    // send, abort or second attempt.
    EXPECT_EQ(LoggedKinds(f.http), std::vector<std::string>{"open"});
  }
}

struct BlockCase {
  const char* what;
  Text url;
  std::string body;
  bool handedOver;
};

TEST(PlainFetcherTest, BlockPagesOfTheBlockCheckDomainsGoToTheLoginWindow) {
  // Test settings: exempt host detail.block.test, security host sec.block.test, domains
  // block.test and block2.test.
  const BlockCase cases[] = {
      {"phrase, other site", u"http://shop.other.test/i", "<p>请提交验证码后继续</p>", false},
      {"phrase, first domain", u"http://www.block.test/i", "<p>请提交验证码后继续</p>", true},
      {"restricted, second domain", u"http://www.block2.test/i", "访问受限了", true},
      {"security host", u"http://www.block.test/i", "go to https://sec.block.test/q", true},
      {"exempt host", u"http://detail.block.test/i?id=1", "请提交验证码后继续", false},
      {"ordinary page", u"http://www.block.test/i", "<p>goods</p>", false},
      {"phrase at the very end", u"http://www.block.test/i", "<p>goods</p>访问受限了", true},
      {"phrase cut short", u"http://www.block.test/i", "<p>请提交验证码后继</p>访问受限", false},
  };
  for (const BlockCase& c : cases) {
    SCOPED_TRACE(c.what);
    FakeRuntime f;
    f.http.Serve(c.url, c.body);
    // Whatever the hand-over waits for, the user passes the check at the first event round.
    f.pump.advanceSecondsPerCall = 60;
    f.pump.onProcessEvents = [&] {
      f.rt.session.capturedPageHtml = u"captured after the check";
      f.rt.session.loginDone = true;
      f.form4.Close();
    };

    for (const bool encoded : {false, true}) {
      SCOPED_TRACE(encoded ? "HttpGetEncodedText" : "HttpGetText");
      Text url = c.url;
      const Text result = encoded ? HttpGetEncodedText(f.rt, url, WaitMode::kNormal).Decoded()
                                  : HttpGetText(f.rt, url, WaitMode::kNormal);
      if (c.handedOver) {
        EXPECT_NE(result, FromUtf8(c.body));
        EXPECT_EQ(result, f.rt.session.capturedPageHtml);
      } else {
        EXPECT_EQ(result, FromUtf8(c.body));
        EXPECT_EQ(f.form4.shows, 0);
        EXPECT_EQ(f.pump.calls, 0);
      }
    }
  }
}

// The bytes are kept only where the codec lets ASCII be found among them; an error page is
// no text either way.
TEST(PlainFetcherTest, EncodedTextKeepsTheBytesOnlyWhereTheCodePageAllows) {
  const std::string body = "#1*\xE4\xB8\xAD";
  FakeRuntime utf8;  // its codec reads UTF-8, in which ASCII stands alone
  // With this codec HttpGetEncodedText falls back to HttpGetText, as the null Bytes below shows:
  // its result is text already decoded.
  ByteValueCodec byteValues;
  FakeRuntime other({.codec = &byteValues});
  for (FakeRuntime* f : {&utf8, &other}) {
    f->http.Serve(u"http://a.test/t", body);
    f->http.Serve(u"http://a.test/error", FakeResponse{body, 0, false, 500});
  }

  Text url = u"http://a.test/t";
  const EncodedText kept = HttpGetEncodedText(utf8.rt, url, WaitMode::kNormal);
  ASSERT_NE(kept.Bytes(), nullptr);
  EXPECT_EQ(*kept.Bytes(), body);
  EXPECT_EQ(kept.Decoded(), u"#1*中");

  const EncodedText decoded = HttpGetEncodedText(other.rt, url, WaitMode::kNormal);
  EXPECT_EQ(decoded.Bytes(), nullptr);
  EXPECT_EQ(decoded.Decoded(), u"#1*\u00E4\u00B8\u00AD");

  for (FakeRuntime* f : {&utf8, &other}) {
    Text error = u"http://a.test/error";
    EXPECT_TRUE(HttpGetEncodedText(f->rt, error, WaitMode::kNormal).empty());
  }
}

TEST(PlainFetcherTest, Utf8FetcherReturnsBlockPagesUnchanged) {
  FakeRuntime f;
  f.http.Serve(u"http://www.block.test/i", "请提交验证码后继续");
  EXPECT_EQ(HttpGetUtf8(f.rt, u"http://www.block.test/i", WaitMode::kNormal),
            u"请提交验证码后继续");
  EXPECT_EQ(f.form4.shows, 0);
  EXPECT_EQ(f.pump.calls, 0);
}

TEST(BytesToTextTest, DecodesUtf8AndDropsOnlyALeadingByteOrderMark) {
  // One mark at most is removed: of two in a row the second stays as U+FEFF. A byte that is not
  // valid UTF-8 becomes U+FFFD instead of failing the call, and the character set name is matched
  // in any letter case.
  const struct {
    std::string bytes;
    Text charset;
    Text expected;
  } cases[] = {
      {"类目==>女装", u"utf-8", u"类目==>女装"},
      {"\xEF\xBB\xBF{\"a\":1}", u"utf-8", u"{\"a\":1}"},
      {"a\xEF\xBB\xBF", u"utf-8", u"a\uFEFF"},
      {"\xEF\xBB\xBF\xEF\xBB\xBF", u"utf-8", u"\uFEFF"},
      {"ok", u"UTF-8", u"ok"},
      {"a\xFF", u"utf-8", u"a\uFFFD"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(BytesToText(c.bytes, c.charset), c.expected);
  }
}

TEST(BytesToTextTest, UnknownCharacterSetIsAnError) {
  EXPECT_THROW(BytesToText("abc", u"gbk"), FormatError);
  EXPECT_THROW(BytesToText("abc", u""), FormatError);
}

TEST(BrowserFetcherTest, SendsTheBrowserHeadersInOrderWithTheCookieOnlyWhenNotBlank) {
  const std::vector<std::pair<Text, Text>> fixed = {
      {u"User-Agent",
       u"Mozilla/5.0 (Windows; U; Windows NT 5.1; zh-CN; rv:1.9.2.25) Gecko/20111212 "
       u"Firefox/3.6.25"},
      {u"Accept", u"text/html,application/xhtml+xml,application/xml;q=0.9,*/*;q=0.8"},
      {u"Connection", u"Keep-Alive"},
  };
  const struct {
    Text cookie;
    bool sent;
  } cases[] = {{u"", false}, {u"    ", false}, {u" pdd_id=7; t=1 ", true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(ToUtf8(c.cookie));
    FakeRuntime f;
    f.rt.session.loginCookie = c.cookie;
    f.http.browserResponses[u"http://m.market.test/g?id=1"] = u"<html>商品</html>";

    EXPECT_EQ(HttpGetAsBrowserReply(f.rt, u"http://m.market.test/g?id=1", u"http://ref.test/").text,
              u"<html>商品</html>");

    ASSERT_EQ(f.http.browserRequests.size(), 1u);
    const fakes::BrowserRequestRecord& sent = f.http.browserRequests[0];
    EXPECT_EQ(sent.url, u"http://m.market.test/g?id=1");
    EXPECT_TRUE(sent.followRedirects);
    std::vector<std::pair<Text, Text>> expected = fixed;
    if (c.sent) expected.emplace_back(u"Cookie", c.cookie);
    expected.emplace_back(u"Referer", u"http://ref.test/");
    EXPECT_EQ(sent.headers, expected);
  }
}

TEST(BrowserFetcherTest, TheCookieGoesOnlyToTheMarketplacesHosts) {
  const struct {
    const char16_t* url;
    bool sent;
  } cases[] = {
      {u"http://m.market.test/g", true},        // the host of MarketMobileBase
      {u"https://market.test/g", true},         // a domain of MarketWebDomains
      {u"https://WWW.Shop.Test:8443/g", true},  // a subdomain, any case, any port
      {u"http://shop.test./g", true},
      {u"http://evil.test/g", false},
      {u"http://evilmarket.test/g", false},        // not a subdomain: no dot before
      {u"http://market.test.evil.test/g", false},  // the domain inside another host
      {u"http://evil.test/?next=http://market.test", false},
      {u"http://market.test@evil.test/g", false},    // a user part names no host
      {u"http://market.test\\@evil.test/g", false},  // read differently by clients
      {u"http://[::1]/g", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(ToUtf8(c.url));
    FakeRuntime f;
    f.rt.session.loginCookie = u"pdd_id=7";
    HttpGetAsBrowserReply(f.rt, c.url, c.url);
    ASSERT_EQ(f.http.browserRequests.size(), 1u);
    const auto& headers = f.http.browserRequests[0].headers;
    const bool sent = std::any_of(headers.begin(), headers.end(),
                                  [](const auto& h) { return h.first == u"Cookie"; });
    EXPECT_EQ(sent, c.sent);
  }
}

TEST(BrowserFetcherTest, ClientErrorPassesUpWithoutASecondAttempt) {
  FakeRuntime f;
  f.http.browserFailures.insert(u"http://m.market.test/g");
  EXPECT_THROW(HttpGetAsBrowserReply(f.rt, u"http://m.market.test/g", u"http://m.market.test/g"),
               NetworkError);
  EXPECT_EQ(f.http.browserRequests.size(), 1u);
  EXPECT_EQ(f.pump.calls, 0);
}

}  // namespace
}  // namespace korvane
