#include "tools/lib/service_options.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <stdexcept>

#include "tools/lib/credentials.h"

namespace korvane::tools {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;

std::string ParseError(const std::vector<std::string>& args,
                       const std::map<std::string, std::string>& environment = {}) {
  try {
    ParseServiceOptions(args, environment);
  } catch (const std::invalid_argument& e) {
    return e.what();
  }
  return "";
}

TEST(ServiceOptionsTest, DefaultsServeLoopbackWithTheTestCredentials) {
  const StandInConfig config = ParseServiceOptions({}, {}).config;
  ASSERT_EQ(config.services.size(), 2u);
  EXPECT_EQ(config.services[0].host, "127.0.0.1");
  EXPECT_EQ(config.services[0].port, 8600);
  EXPECT_EQ(config.services[1].port, 8601);
  ASSERT_TRUE(config.market.has_value());
  EXPECT_EQ(config.market->port, 8602);
  EXPECT_EQ(config.version, "2.5");
  EXPECT_TRUE(config.credentials.IsTestDefault());
  EXPECT_NO_THROW(CheckCredentials(config.credentials));
}

TEST(ServiceOptionsTest, ReadsEveryFlagAndFlagsBeatTheEnvironment) {
  const std::string id(32, 'k');
  const std::string secret(40, 's');
  const StandInConfig config =
      ParseServiceOptions(
          {"--listen", "127.0.0.1:0", "--listen", "[::1]:9000", "--no-market", "--fault",
           "B=slow:1500", "--fault", "A=no-marker", "--token-time", "2024-05-10 09:59:30",
           "--market-clock-offset", "-90", "--api-client-secret", secret, "--service-version",
           "2.6", "--page-delay", "50"},
          {{kClientIdVariable, id}, {kClientSecretVariable, "from-env"}})
          .config;
  EXPECT_EQ(config.services[1].host, "::1");
  EXPECT_EQ(config.services[1].port, 9000);
  EXPECT_FALSE(config.market.has_value());
  EXPECT_EQ(config.faults.at(1).mode, FaultMode::kSlow);
  EXPECT_EQ(config.faults.at(1).slowMs, 1500);
  EXPECT_EQ(config.faults.at(0).mode, FaultMode::kNoMarker);
  EXPECT_EQ(config.tokenTime, (LocalTime{2024, 5, 10, 9, 59, 30}));
  EXPECT_EQ(config.marketClockOffsetSeconds, -90);
  EXPECT_EQ(config.pageDelayMs, 50);
  EXPECT_EQ(config.credentials.clientId, id);
  EXPECT_EQ(config.credentials.clientSecret, secret);
  EXPECT_EQ(config.version, "2.6");
}

TEST(ServiceOptionsTest, NamesMisspeltCredentialVariables) {
  const ServiceOptions options = ParseServiceOptions({}, {{"KORVANE_API_CLIENT_SECRT", "s"},
                                                          {"KORVANE_API_CLIENT_ID", "i"},
                                                          {"KORVANE_API_CLIENT_SECRET", "s"},
                                                          {"KORVANE_SERVICE_BASE_A", "a"},
                                                          {"KORVANE_API_KEY", "k"}});
  EXPECT_EQ(options.unknownVariables,
            (std::vector<std::string>{"KORVANE_API_CLIENT_SECRT", "KORVANE_API_KEY"}));
}

TEST(ServiceOptionsTest, RefusesMalformedFlags) {
  const struct {
    std::vector<std::string> args;
    const char* message;
  } cases[] = {
      {{"--listen", "127.0.0.1"}, "HOST:PORT"},  {{"--listen", "127.0.0.1:70000"}, "HOST:PORT"},
      {{"--fault", "A=sleepy"}, "unknown mode"}, {{"--fault", "AB=hang"}, "BASE=MODE"},
      {{"--token-time", "10:00"}, "YYYY-MM-DD"}, {{"--market-clock-offset", "1.5"}, "whole number"},
      {{"--reports"}, "needs a value"},          {{"--verbose"}, "unknown argument"},
      {{"--page-delay", "-5"}, "milliseconds"},
  };
  for (const auto& c : cases) EXPECT_THAT(ParseError(c.args), HasSubstr(c.message)) << c.message;
}

TEST(ServiceOptionsTest, ReadsWhereAndHowReportsAreTaken) {
  const StandInConfig defaults = ParseServiceOptions({}, {}).config;
  EXPECT_EQ(defaults.reportsPath, "korvane-reports.sqlite3");
  EXPECT_EQ(defaults.reportConnections, kDefaultReportConnections);
  EXPECT_EQ(defaults.reportsPerMinute, kDefaultReportsPerMinute);
  EXPECT_EQ(defaults.accessLogPath, "");

  const StandInConfig config =
      ParseServiceOptions(
          {"--reports", "postgresql://korvane@db.localhost/reports", "--report-connections", "32",
           "--report-rate", "0", "--access-log", "/var/log/korvane/access.log"},
          {})
          .config;
  EXPECT_EQ(config.reportsPath, "postgresql://korvane@db.localhost/reports");
  EXPECT_EQ(config.reportConnections, 32u);
  EXPECT_EQ(config.reportsPerMinute, 0u);
  EXPECT_EQ(config.accessLogPath, "/var/log/korvane/access.log");

  for (const char* count : {"0", "-1", "two", "1001", ""}) {
    EXPECT_THAT(ParseError({"--report-connections", count}), HasSubstr("whole number")) << count;
  }
  for (const char* rate : {"-1", "1.5", "1000001"}) {
    EXPECT_THAT(ParseError({"--report-rate", rate}), HasSubstr("whole number")) << rate;
  }
}

TEST(CredentialsTest, RefusesCredentialsThatCannotTravelAndNeverNamesThem) {
  const struct {
    std::string id, secret;
    const char* message;
  } cases[] = {
      {std::string(31, 'a'), std::string(40, 'b'), "exactly 32"},
      {std::string(32, 'a'), std::string(41, 'b'), "exactly 40"},
      {std::string(31, 'a') + "\xC3", std::string(40, 'b'), "printable ASCII"},
      // 'K' ^ 0x0B is '@', which the slot can only carry as '#'.
      {"K" + std::string(31, 'a'), std::string(40, 'b'), "cannot be scrambled"},
  };
  for (const auto& c : cases) {
    try {
      CheckCredentials({c.id, c.secret});
      ADD_FAILURE() << c.message;
    } catch (const std::invalid_argument& e) {
      EXPECT_THAT(e.what(), HasSubstr(c.message));
      EXPECT_THAT(e.what(), Not(HasSubstr(c.id.substr(0, 8))));
      EXPECT_THAT(e.what(), Not(HasSubstr(c.secret.substr(0, 8))));
    }
  }
}

}  // namespace
}  // namespace korvane::tools
