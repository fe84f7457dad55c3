#include "tools/lib/open_platform.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "engine/open_api.h"

namespace korvane::tools {
namespace {

using ::testing::HasSubstr;
using Parameters = std::vector<std::pair<std::string, std::string>>;

constexpr std::int64_t kNow = 1715342400;  // 2024-05-10 12:00:00 UTC

// The client's own signing, with the query split back into parameters.
Parameters SignedByClient(const std::string& clientId, const std::string& secret,
                          std::int64_t timestamp, const std::string& type = "pdd.time.get") {
  OpenApiValues api;
  api.clientSecret = FromUtf8(secret);
  const std::string query = ToUtf8(
      BuildSignedQuery(api, u"client_id$data_type$timestamp$type",
                       FromUtf8(clientId + "$JSON$" + std::to_string(timestamp) + "$" + type)));
  Parameters parameters;
  std::size_t start = 0;
  while (start <= query.size()) {
    std::size_t end = query.find('&', start);
    if (end == std::string::npos) end = query.size();
    const std::string pair = query.substr(start, end - start);
    parameters.emplace_back(pair.substr(0, pair.find('=')), pair.substr(pair.find('=') + 1));
    start = end + 1;
  }
  return parameters;
}

TEST(OpenPlatformTest, AnswersASignedTimeRequestWithItsOwnClock) {
  const ApiCredentials credentials;
  RouterError error = RouterError::kBadParameters;
  const std::string reply =
      AnswerRouterCall(SignedByClient(credentials.clientId, credentials.clientSecret, kNow - 30),
                       credentials, kNow, "r1", &error);
  EXPECT_EQ(error, RouterError::kNone);
  EXPECT_THAT(reply, HasSubstr("{\"time_get_response\":{\"time\":\""));
  EXPECT_THAT(reply, HasSubstr("\"request_id\":\"r1\""));
}

TEST(OpenPlatformTest, RefusesWhatTheRealPlatformRefuses) {
  const ApiCredentials credentials;
  const std::string& id = credentials.clientId;
  const std::string& secret = credentials.clientSecret;
  Parameters tampered = SignedByClient(id, secret, kNow);
  tampered[2].second = std::to_string(kNow + 1);  // timestamp changed after signing
  Parameters missingSign = SignedByClient(id, secret, kNow);
  missingSign.pop_back();
  Parameters twice = SignedByClient(id, secret, kNow);
  twice.push_back(twice[0]);

  const struct {
    const char* name;
    Parameters parameters;
    RouterError expected;
    const char* message;
  } cases[] = {
      {"wrong secret", SignedByClient(id, std::string(40, 'x'), kNow), RouterError::kBadSignature,
       "签名验证失败"},
      {"tampered", tampered, RouterError::kBadSignature, "\"error_code\":20004"},
      {"unknown client", SignedByClient(std::string(32, 'a'), secret, kNow),
       RouterError::kUnknownClient, "client_id"},
      {"stale", SignedByClient(id, secret, kNow - 601), RouterError::kBadTimestamp, "timestamp"},
      {"early", SignedByClient(id, secret, kNow + 601), RouterError::kBadTimestamp, "timestamp"},
      {"unknown type", SignedByClient(id, secret, kNow, "pdd.goods.get"), RouterError::kUnknownType,
       "error_response"},
      {"no sign", missingSign, RouterError::kMissingParameter, "sign"},
      {"a name twice", twice, RouterError::kBadParameters, "error_response"},
  };
  for (const auto& c : cases) {
    RouterError error = RouterError::kNone;
    const std::string reply = AnswerRouterCall(c.parameters, credentials, kNow, "r", &error);
    EXPECT_EQ(error, c.expected) << c.name;
    EXPECT_THAT(reply, HasSubstr(c.message)) << c.name;
    EXPECT_THAT(reply, ::testing::Not(HasSubstr("time_get_response"))) << c.name;
  }
  // Ten minutes either way is still inside the window.
  RouterError edge = RouterError::kBadTimestamp;
  AnswerRouterCall(SignedByClient(id, secret, kNow + 600), credentials, kNow, "r", &edge);
  EXPECT_EQ(edge, RouterError::kNone);
}

}  // namespace
}  // namespace korvane::tools
