// One whole "查询类目" over fakes, with the input and every reply (profile, tables, goods page,
// browser page, open platform, resolution script, report) drawn from the fuzzer: the lookup
// always ends, and the error report's address always has exactly its four parameters.
#include <string>

#include "app/single_lookup.h"
#include "fuzz/fuzz_support.h"
#include "testing/lookup_fixture.h"

using namespace korvane;

namespace {

// A reply that is either well formed around fuzzed values or wholly fuzzed, so that runs
// reach past the first check as often as they probe it.
Text Reply(FuzzedDataProvider& in, const Text& wellFormed) {
  return in.ConsumeBool() ? wellFormed : fuzz::ConsumeText(in, 192);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzedDataProvider in(data, size);
  testing::LookupFixture x;
  x.f.clock.Advance(in.ConsumeIntegralInRange<std::int64_t>(0, 3600));

  const Text catId = fuzz::ConsumeText(in, 12);
  const Text goodsName = fuzz::ConsumeText(in, 32);
  const Text goodsId = fuzz::ConsumeText(in, 16);
  const Text address = u"https://m.market.test/goods.html?goods_id=" + goodsId;
  const Text input = in.ConsumeBool()   ? address
                     : in.ConsumeBool() ? catId
                                        : fuzz::ConsumeText(in, 64);

  x.Route(u"", fuzz::ConsumeText(in, 64));  // anything else
  x.Route(x.ServiceA(u"vexlo/get_lm2.asp"), Reply(in, testing::RuleSetReply()));
  x.Route(x.ServiceB(u"vexlo/get_lm2.asp"), Reply(in, testing::RuleSetReply()));
  if (in.ConsumeBool()) {
    try {
      x.ServeTables(catId, fuzz::ConsumeText(in, 24), fuzz::ConsumeText(in, 12));
    } catch (const Error&) {  // a name the scrambler cannot write: no tables
    }
  } else {
    x.Route(x.ServiceA(u"vexlo/vexlo_f1.txt"), fuzz::ConsumeText(in, 128));
    x.Route(x.ServiceA(u"vexlo/vexlo_f2.txt"), fuzz::ConsumeText(in, 128));
  }
  x.pages[address] = Reply(in, testing::GoodsPage(catId, goodsName));
  x.f.http.browserResponses[address] = Reply(in, testing::GoodsPage(catId, goodsName));
  x.loginCapture = Reply(in, testing::GoodsPage(catId, goodsName));
  x.Route(x.rt.settings.OpenApiEndpoint, fuzz::ConsumeText(in, 96));
  x.Route(x.ServiceA(u"vexlo/getvexlo.asp"), fuzz::ConsumeText(in, 64));
  x.Route(x.ServiceA(u"vexlo/err_vexlo.asp"), fuzz::RemainingText(in));

  (void)RunSingleLookupWithResult(x.rt, input);

  const Text report = x.ServiceA(u"vexlo/err_vexlo.asp");
  for (const Text& url : x.f.http.SentUrls()) {
    if (!StartsWith(url, report)) continue;
    KORVANE_FUZZ_CHECK(url[report.size()] == u'?', url);
    const auto query = fuzz::QueryOf(url);
    KORVANE_FUZZ_CHECK(query.size() == 4, url);
    const Text names[] = {u"id", u"lmid", u"ws", u"f"};
    for (std::size_t i = 0; i < 4; ++i) {
      KORVANE_FUZZ_CHECK(query[i].first == names[i], url);
      KORVANE_FUZZ_CHECK(query[i].second.find(u'=') == Text::npos, url);
      KORVANE_FUZZ_CHECK(fuzz::PercentDecoded(query[i].second).has_value(), url);
    }
    KORVANE_FUZZ_CHECK(query[2].second == u"s", url);
    KORVANE_FUZZ_CHECK(query[3].second == u"1" || query[3].second == u"2", url);
  }
  return 0;
}
