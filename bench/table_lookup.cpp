// How long one catID lookup takes over published tables of realistic and of large size. Every
// lookup searches the downloaded texts afresh, so the cost grows with the table.
#include <benchmark/benchmark.h>

#include <string>

#include "engine/category_tables.h"
#include "text/text.h"

namespace korvane {
namespace {

struct Tables {
  Text parent, leaf;
  Text lastCatId;
};

// leaves leaves under leaves / 20 parents, each parent path three levels deep.
Tables MakeTables(int leaves) {
  Tables t;
  const int parents = leaves / 20 + 1;
  for (int p = 0; p < parents; ++p) {
    const Text path = u"服装鞋包^女装" + ToText(p) + u"^上衣^";
    t.parent += u"i" + ToText(100000 + p) + u"d" + ShiftScramble(path, ScrambleMode::kScramble);
  }
  t.parent += u"i";
  for (int l = 0; l < leaves; ++l) {
    const Text catId = ToText(200000 + l);
    t.leaf += u"#" + catId + u"*i" + ToText(100000 + l % parents) + u"d" +
              ShiftScramble(u"短袖T恤" + ToText(l), ScrambleMode::kScramble);
    t.lastCatId = catId;
  }
  t.leaf += u"#";
  return t;
}

void BM_LookupLastCatId(benchmark::State& state) {
  const Tables t = MakeTables(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    benchmark::DoNotOptimize(LookupCategoryInTables(t.lastCatId, t.leaf, t.parent));
  }
  state.counters["leafTableKiB"] = static_cast<double>(t.leaf.size() * 2) / 1024;
}
BENCHMARK(BM_LookupLastCatId)->Arg(300)->Arg(5000)->Arg(50000)->Unit(benchmark::kMicrosecond);

void BM_LookupUnknownCatId(benchmark::State& state) {
  const Tables t = MakeTables(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    benchmark::DoNotOptimize(LookupCategoryInTables(u"999999999", t.leaf, t.parent));
  }
}
BENCHMARK(BM_LookupUnknownCatId)->Arg(50000)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace korvane
