#include "app/settings_loader.h"

#include <gtest/gtest.h>

#include "text/error.h"

namespace korvane {
namespace {

using Args = std::vector<std::string>;
using Env = std::map<std::string, std::string>;

TEST(SettingsLoaderTest, TheCommandLineWinsOverTheEnvironmentOverTheDefault) {
  Args args = {"Korvane",
               "--set",
               "ServiceBaseA=http://127.0.0.1:9000/soft/",
               "-platform",
               "offscreen",
               "--set=AppTitle=拼多多类目",
               "--set",
               "ServiceBaseA=http://127.0.0.1:9001/soft/"};
  const Env env = {{"KORVANE_SERVICE_BASE_A", "http://127.0.0.1:8000/soft/"},
                   {"KORVANE_SERVICE_BASE_B", "http://127.0.0.1:8001/soft/"},
                   {"KORVANE_MARKET_WEB_DOMAINS", "one.test, two.test"},
                   {"KORVANE_ANSI_CODE_PAGE", "GB18030"},
                   {"KORVANE_BUILD_DIR", "build"},
                   {"SERVICE_BASE_A", "http://elsewhere/"}};
  const Settings s = LoadSettings(args, env);
  EXPECT_EQ(s.ServiceBaseA, u"http://127.0.0.1:9001/soft/");  // last --set
  EXPECT_EQ(s.ServiceBaseB, u"http://127.0.0.1:8001/soft/");  // environment
  EXPECT_EQ(s.AppTitle, u"拼多多类目");
  EXPECT_EQ(s.MarketWebDomains, (std::array<Text, 2>{u"one.test", u"two.test"}));
  EXPECT_EQ(s.AnsiCodePage, "GB18030");
  EXPECT_EQ(s.OpenApiEndpoint, Settings{}.OpenApiEndpoint);  // default
  EXPECT_EQ(args, (Args{"Korvane", "-platform", "offscreen"}));

  Args quoted = {"--set", "AppTitle=A", "lookup", "--", "--set", "AppTitle=B", "--set=AppTitle=C"};
  EXPECT_EQ(LoadSettings(quoted, {}).AppTitle, u"A");
  EXPECT_EQ(quoted, (Args{"lookup", "--", "--set", "AppTitle=B", "--set=AppTitle=C"}));
}

TEST(SettingsLoaderTest, EverySettingHasItsOptionAndVariable) {
  struct Case {
    std::string name, variable, value;
  };
  const Case cases[] = {
      {"ServiceBaseA", "KORVANE_SERVICE_BASE_A", "http://a/soft/"},
      {"ServiceBaseB", "KORVANE_SERVICE_BASE_B", "http://b/soft/"},
      {"MarketMobileBase", "KORVANE_MARKET_MOBILE_BASE", "http://m/"},
      {"MarketWebDomains", "KORVANE_MARKET_WEB_DOMAINS", "m1,m2"},
      {"OpenApiEndpoint", "KORVANE_OPEN_API_ENDPOINT", "http://api/api/router"},
      {"CompanionPageUrl", "KORVANE_COMPANION_PAGE_URL", "http://c/?a=b"},
      {"AppTitle", "KORVANE_APP_TITLE", "T"},
      {"BlockCheckExemptHost", "KORVANE_BLOCK_CHECK_EXEMPT_HOST", "e.test"},
      {"SecurityCheckHost", "KORVANE_SECURITY_CHECK_HOST", "s.test"},
      {"BlockCheckDomains", "KORVANE_BLOCK_CHECK_DOMAINS", "b1,b2"},
      {"AnsiCodePage", "KORVANE_ANSI_CODE_PAGE", "CP936"},
      {"BatchParallelFetches", "KORVANE_BATCH_PARALLEL_FETCHES", "1"},
      {"MaxBodyBytes", "KORVANE_MAX_BODY_BYTES", "1000"},
      {"MaxGoodsPageBytes", "KORVANE_MAX_GOODS_PAGE_BYTES", "1000"},
      {"KeepHistory", "KORVANE_KEEP_HISTORY", "0"},
      {"HistoryLimit", "KORVANE_HISTORY_LIMIT", "20"},
      {"BatchResolutions", "KORVANE_BATCH_RESOLUTIONS", "0"},
  };
  const Settings defaults;
  for (const Case& c : cases) {
    EXPECT_EQ(SettingEnvironmentName(c.name), c.variable);
    Args none;
    Args option = {"--set", c.name + "=" + c.value};
    const Settings fromEnv = LoadSettings(none, {{c.variable, c.value}});
    const Settings fromOption = LoadSettings(option, {});
    EXPECT_TRUE(option.empty());
    // Every setting lands in its own field and nowhere else.
    for (const Settings* s : {&fromEnv, &fromOption}) {
      int changed =
          (s->ServiceBaseA != defaults.ServiceBaseA) + (s->ServiceBaseB != defaults.ServiceBaseB) +
          (s->MarketMobileBase != defaults.MarketMobileBase) +
          (s->MarketWebDomains != defaults.MarketWebDomains) +
          (s->OpenApiEndpoint != defaults.OpenApiEndpoint) +
          (s->CompanionPageUrl != defaults.CompanionPageUrl) + (s->AppTitle != defaults.AppTitle) +
          (s->BlockCheckExemptHost != defaults.BlockCheckExemptHost) +
          (s->SecurityCheckHost != defaults.SecurityCheckHost) +
          (s->BlockCheckDomains != defaults.BlockCheckDomains) +
          (s->AnsiCodePage != defaults.AnsiCodePage) +
          (s->BatchParallelFetches != defaults.BatchParallelFetches) +
          (s->MaxBodyBytes != defaults.MaxBodyBytes) +
          (s->MaxGoodsPageBytes != defaults.MaxGoodsPageBytes) +
          (s->KeepHistory != defaults.KeepHistory) + (s->HistoryLimit != defaults.HistoryLimit) +
          (s->BatchResolutions != defaults.BatchResolutions);
      EXPECT_EQ(changed, 1) << c.name;
    }
  }
  Args none;
  const Settings s = LoadSettings(none, {{"KORVANE_COMPANION_PAGE_URL", "http://c/?a=b"},
                                         {"KORVANE_BLOCK_CHECK_DOMAINS", "b1,b2"}});
  EXPECT_EQ(s.CompanionPageUrl, u"http://c/?a=b");
  EXPECT_EQ(s.BlockCheckDomains, (std::array<Text, 2>{u"b1", u"b2"}));
}

TEST(SettingsLoaderTest, RejectsWhatItCannotRead) {
  const std::vector<Args> badArgs = {
      {"--set"},
      {"Korvane", "--set", "ServiceBaseA"},
      {"--set", "=http://x/"},
      {"--set", "NoSuchSetting=1"},
      {"--set", "serviceBaseA=http://x/"},
      {"--set=MarketWebDomains=one.test"},
      {"--set", "MarketWebDomains=a,b,c"},
      {"--set", "BlockCheckDomains=a,"},
      {"--set", "AnsiCodePage="},
      {"--set", "BatchParallelFetches=0"},
      {"--set", "BatchParallelFetches=17"},
      {"--set", "BatchParallelFetches=4x"},
      {"--set", "BatchParallelFetches="},
      {"--set", "MaxGoodsPageBytes=0"},
      {"--set", "MaxGoodsPageBytes=16MiB"},
      {"--set", "MaxGoodsPageBytes=-1"},
      {"--set", "KeepHistory=no"},
      {"--set", "HistoryLimit=0"},
      {"--set", "HistoryLimit=-5"},
      {"--set", "HistoryLimit=10k"},
      {"--set", "BatchResolutions=-1"},
      {"--set", "BatchResolutions=10000"},
      {"--set", "BatchResolutions="},
  };
  for (Args args : badArgs) {
    EXPECT_THROW(LoadSettings(args, {}), FormatError) << args.back();
  }
  Args none;
  EXPECT_THROW(LoadSettings(none, {{"KORVANE_BLOCK_CHECK_DOMAINS", "only.test"}}), FormatError);
  try {
    Args args = {"--set", "ServiceBase=http://x/"};
    LoadSettings(args, {});
    FAIL();
  } catch (const FormatError& e) {
    EXPECT_NE(std::string(e.what()).find("ServiceBase"), std::string::npos) << e.what();
  }
}

TEST(SettingsLoaderTest, TellsOfEveryKorvaneVariableThatNothingReads) {
  struct Case {
    std::string variable;
    std::string warning;  // empty: read by some Korvane program, no warning
  };
  const Case cases[] = {
      {"KORVANE_SERVICE_BASE_A", ""},
      {"KORVANE_REGISTRY_FILE", ""},
      {"KORVANE_WINDOW_FILE", ""},
      {"KORVANE_DATA_DIR", ""},
      {"KORVANE_FAIL_ON_BUG", ""},
      {"KORVANE_DATA_FOLDER", "unknown variable KORVANE_DATA_FOLDER ignored"},
      {"KORVANE_API_CLIENT_SECRET", ""},
      {"KORVANE_BUILD_DIR", ""},
      {"SERVICE_BASE_A", ""},
      {"korvane_service_base_a", ""},
      {"KORVANE_SERVICE_BASEA",
       "unknown variable KORVANE_SERVICE_BASEA ignored (did you mean KORVANE_SERVICE_BASE_A?)"},
      {"KORVANE_SERVICE_BASE_C",
       "unknown variable KORVANE_SERVICE_BASE_C ignored (did you mean KORVANE_SERVICE_BASE_A?)"},
      {"KORVANE_ANSI_CODEPAGE",
       "unknown variable KORVANE_ANSI_CODEPAGE ignored (did you mean KORVANE_ANSI_CODE_PAGE?)"},
      {"KORVANE_REGISTRY", "unknown variable KORVANE_REGISTRY ignored"},
      {"KORVANE_", "unknown variable KORVANE_ ignored"},
  };
  for (const Case& c : cases) {
    const std::vector<std::string> warnings = UnknownVariableWarnings({{c.variable, "x"}});
    if (c.warning.empty()) {
      EXPECT_TRUE(warnings.empty()) << c.variable;
    } else {
      EXPECT_EQ(warnings, std::vector<std::string>{c.warning}) << c.variable;
    }
  }
  // A variable that warns is still ignored, the others still apply.
  Args none;
  const Settings s =
      LoadSettings(none, {{"KORVANE_SERVICE_BASEA", "http://x/soft/"}, {"KORVANE_APP_TITLE", "T"}});
  EXPECT_EQ(s.ServiceBaseA, Settings{}.ServiceBaseA);
  EXPECT_EQ(s.AppTitle, u"T");
}

}  // namespace
}  // namespace korvane
