// ParseRuleSet over profiles and UnescapeUnicode over goods names of 100 KB to 10 MB. Both read
// their text in one pass, so the time per byte should stay flat as the text grows (the
// complexity fit Google Benchmark prints should read O(N)); a step-by-step reading that keeps
// copying the rest of the text would grow with the square of the size.
//
//   korvane_bench_text_parsers --benchmark_repetitions=3
#include <benchmark/benchmark.h>

#include <cstdint>

#include "engine/rule_set.h"
#include "engine/text_fields.h"
#include "text/text.h"

namespace korvane {
namespace {

// A profile of pairs "value#index#", about units UTF-16 code units long.
Text Profile(std::int64_t units) {
  Text reply = u"vexlo#0#";
  for (int i = 0; static_cast<std::int64_t>(reply.size()) < units; ++i) {
    reply += u"\"catID\":\"" + ToText(i) + u"\"#" + ToText(i % 100) + u"#";
  }
  return reply;
}

// A goods name of escapes and plain text, about units code units.
Text EscapedName(std::int64_t units) {
  Text name;
  while (static_cast<std::int64_t>(name.size()) < units) name += u"\\u6625\\u5b63 dress ";
  return name;
}

void BM_ParseRuleSet(benchmark::State& state) {
  const Text reply = Profile(state.range(0));
  for (auto _ : state) benchmark::DoNotOptimize(ParseRuleSet(reply));
  state.SetComplexityN(state.range(0));
  state.SetBytesProcessed(state.iterations() * state.range(0) * 2);
}

void BM_UnescapeUnicode(benchmark::State& state) {
  const Text name = EscapedName(state.range(0));
  for (auto _ : state) benchmark::DoNotOptimize(UnescapeUnicode(name));
  state.SetComplexityN(state.range(0));
  state.SetBytesProcessed(state.iterations() * state.range(0) * 2);
}

// 100 KB, 1 MB, 10 MB of text (UTF-16 code units of two bytes).
constexpr std::int64_t kSizes[] = {50'000, 500'000, 5'000'000};

void Sizes(benchmark::internal::Benchmark* b) {
  for (const std::int64_t units : kSizes) b->Arg(units);
}

BENCHMARK(BM_ParseRuleSet)->Apply(Sizes)->Unit(benchmark::kMillisecond)->Complexity();
BENCHMARK(BM_UnescapeUnicode)->Apply(Sizes)->Unit(benchmark::kMillisecond)->Complexity();

}  // namespace
}  // namespace korvane
