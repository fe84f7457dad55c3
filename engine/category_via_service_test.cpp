#include "engine/category_via_service.h"

#include <gtest/gtest.h>

#include "engine/open_api.h"
#include "testing/lookup_fixture.h"

namespace korvane {
namespace {

using testing::LookupFixture;

constexpr char16_t kEndpoint[] = u"http://api.market.test/api/router";

class ResolveCategoryTest : public ::testing::Test {
 protected:
  ResolveCategoryTest() {
    rules = ParseRuleSet(testing::RuleSetReply());
    // Local time is 09:05:30, so a token made for 09:07 can come only from the marketplace's
    // reply.
    x.f.clock.Set({2024, 5, 10, 9, 5, 30});
    x.f.clock.SetZoneOffsetSeconds(8LL * 3600);  // a seller at UTC+8
    x.Route(x.ServiceA(u"vexlo/getvexlo.asp"), u"服装==>男装");
  }
  void MarketAnswers(const Text& reply) { x.Route(kEndpoint, reply); }
  // The token takes catId as typed and the URL takes idInUrl as encoded, so a test states both
  // forms.
  Text ExpectedRequest(const LocalTime& minute, const Text& catId, const Text& idInUrl) {
    return x.ServiceA(u"vexlo/getvexlo.asp?id=") + idInUrl + u"&m=" +
           ResolutionToken(minute, testing::kApiClientSecret, catId);
  }

  LookupFixture x;
  RuleSet rules;
};

TEST_F(ResolveCategoryTest, StoresTheOpenPlatformValuesFromSlotOne) {
  ResolveCategoryViaService(x.rt, u"123", rules);
  EXPECT_EQ(x.rt.api.endpoint, kEndpoint);
  EXPECT_EQ(x.rt.api.dataType, u"JSON");
  EXPECT_EQ(x.rt.api.clientId, testing::kApiClientId);
  EXPECT_EQ(x.rt.api.clientSecret, testing::kApiClientSecret);
}

TEST_F(ResolveCategoryTest, UsesTheMarketplaceMinuteWhenItAnswersWithATime) {
  MarketAnswers(u"{\"time_get_response\":{\"time\":\"2024-05-10 09:07:58\",\"request_id\":\"1\"}}");
  EXPECT_EQ(ResolveCategoryViaService(x.rt, u"123", rules), u"服装==>男装");
  EXPECT_EQ(x.SentWithPrefix(x.ServiceA(u"vexlo/getvexlo")),
            std::vector<Text>{ExpectedRequest({2024, 5, 10, 9, 7, 58}, u"123", u"123")});
}

TEST_F(ResolveCategoryTest, UsesTheLocalMinuteWhenTheMarketplaceAnswersAnError) {
  // Three ways to yield no time: no "time" key, an empty reply, and a key whose value is not a
  // date.
  for (const Text& reply :
       {Text(u"{\"error_response\":{\"error_code\":20004,\"error_msg\":\"签名验证失败\"}}"),
        Text(u""), Text(u"{\"time\":\"soon\"}")}) {
    SCOPED_TRACE(ToUtf8(reply));
    // A fresh fixture for each reply keeps requests of earlier rounds out of the count below.
    LookupFixture y;
    y.f.clock.Set({2024, 5, 10, 9, 5, 30});
    y.Route(kEndpoint, reply);
    ResolveCategoryViaService(y.rt, u"123", rules);
    const auto sent = y.SentWithPrefix(y.ServiceA(u"vexlo/getvexlo"));
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0],
              y.ServiceA(u"vexlo/getvexlo.asp?id=123&m=") +
                  ResolutionToken({2024, 5, 10, 9, 5, 30}, testing::kApiClientSecret, u"123"));
    // Falling back is silent: the form shows no message.
    EXPECT_TRUE(y.f.form1.messages.empty());
  }
}

TEST_F(ResolveCategoryTest, SendsTheTrueUnixTimeSigned) {
  ResolveCategoryViaService(x.rt, u"123", rules);
  const auto sent = x.SentWithPrefix(kEndpoint);
  ASSERT_EQ(sent.size(), 1u);
  const Text unixNow = ToText(x.f.clock.UnixSeconds());
  // Built after the call, because it signs with the values the call stored in x.rt.api.
  const Text query =
      BuildSignedQuery(x.rt.api, u"client_id$data_type$timestamp$type",
                       testing::kApiClientId + u"$JSON$" + unixNow + u"$pdd.time.get");
  EXPECT_EQ(sent[0], Text(kEndpoint) + u"?" + query);
  // The parameters are spelled out here, so their order is pinned apart from BuildSignedQuery;
  // only the value of sign stays open.
  EXPECT_TRUE(StartsWith(query, u"client_id=" + testing::kApiClientId +
                                    u"&data_type=JSON&timestamp=" + unixNow +
                                    u"&type=pdd.time.get&sign="));
  // 2024-05-10 09:05:30 at UTC+8 is 01:05:30 UTC, not the wall clock read as UTC.
  EXPECT_EQ(unixNow, u"1715303130");
}

TEST_F(ResolveCategoryTest, TheCatIdGoesOutAsAQueryValueAndIntoTheTokenAsTyped) {
  // The cut needs just the key and the quotes after it, so a fragment serves as a reply.
  MarketAnswers(u"\"time\":\"2024-05-10 09:05:30\"");
  ResolveCategoryViaService(x.rt, u" 12&f=1 ", rules);
  EXPECT_EQ(x.SentWithPrefix(x.ServiceA(u"vexlo/getvexlo")),
            std::vector<Text>{
                ExpectedRequest({2024, 5, 10, 9, 5, 30}, u" 12&f=1 ", u"%2012%26f%3D1%20")});
}

TEST_F(ResolveCategoryTest, ReturnsTheAnswerUnchanged) {
  // Trimming would lose the blanks, and rewriting the answer as a path would lose the "^".
  x.Route(x.ServiceA(u"vexlo/getvexlo.asp?id=5"), u"  a^b  ");
  EXPECT_EQ(ResolveCategoryViaService(x.rt, u"5", rules), u"  a^b  ");
}

// A proxy's error page or anything else that cannot be a path comes back as no answer, which
// the lookup treats as a failed resolution.
TEST_F(ResolveCategoryTest, AnAnswerThatCannotBeACategoryIsNoAnswer) {
  const Text badGateway =
      u"<html>\r\n<head><title>502 Bad Gateway</title></head>\r\n<body>\r\n"
      u"<center><h1>502 Bad Gateway</h1></center>\r\n</body>\r\n</html>\r\n";
  const struct {
    const char* name;
    Text answer;
    bool kept;
  } cases[] = {
      {"a 502 page", badGateway, false},
      {"markup on one line", u"<b>女装</b>", false},
      {"a closing tag", u"女装</", false},
      {"a doctype", u"<!DOCTYPE html>", false},
      {"a line feed", u"女装==>上衣\n", false},
      {"a carriage return", u"女装\r==>上衣", false},
      {"a line separator", u"女装\u2028==>上衣", false},
      {"a tab", u"女装\t==>上衣", false},
      {"an escape", u"\x1b[2J女装", false},
      {"a C1 control",
       u"女装\x9b"
       u"2J",
       false},
      {"longer than a path", Text(kMaxCategoryAnswerLength + 1, u'类'), false},
      {"as long as a path may be", Text(kMaxCategoryAnswerLength, u'类'), true},
      {"a path", u"女装==>上衣==>T恤", true},
      {"a less-than before a digit or blank", u"童装==>身高<120cm==>a < b", true},
      {"a less-than at the end", u"女装<", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    LookupFixture y;
    y.Route(y.ServiceA(u"vexlo/getvexlo.asp"), c.answer);
    EXPECT_EQ(ResolveCategoryViaService(y.rt, u"5", rules), c.kept ? c.answer : Text());
  }
}

// An empty rule set still yields a token, made from an empty secret, and the request goes out with
// it.
TEST_F(ResolveCategoryTest, WithoutRuleSetTheCredentialsAreEmptyAndTheServiceIsStillAsked) {
  ResolveCategoryViaService(x.rt, u"5", RuleSet{});
  EXPECT_EQ(x.rt.api.clientId, u"");
  EXPECT_EQ(x.rt.api.clientSecret, u"");
  EXPECT_EQ(x.SentWithPrefix(x.ServiceA(u"vexlo/getvexlo")).size(), 1u);
}

TEST(FetchMarketplaceTimeTest, CutsTheQuotedTimeOrPassesTheReplyThrough) {
  struct Case {
    Text reply, expected;
  } cases[] = {
      {u"{\"time_get_response\":{\"time\":\"2022-05-10 12:00:00\"}}", u"2022-05-10 12:00:00"},
      {u"{\"time\": \"x\"}", u"x"},
      {u"{\"error_response\":{\"error_code\":20004}}",
       u"{\"error_response\":{\"error_code\":20004}}"},
      {u"", u""},
  };
  for (const Case& c : cases) {
    LookupFixture x;
    // Set by hand, since FetchMarketplaceTime reads rt.api and fills in none of it.
    x.rt.api = {kEndpoint, u"JSON", u"id", u"secret"};
    x.Route(kEndpoint, c.reply);
    EXPECT_EQ(FetchMarketplaceTime(x.rt), c.expected) << ToUtf8(c.reply);
  }
}

}  // namespace
}  // namespace korvane
