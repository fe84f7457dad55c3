// The search by category name over published tables of 50,000 leaves: building the list of
// leaves once (goal: at most 100 ms) and one query (goal: at most 10 ms), beside the floor of
// a query, one memmem pass over the downloaded tables for the query's text.
//
//   korvane_bench_category_search --benchmark_repetitions=5
#include "engine/category_search.h"

#include <benchmark/benchmark.h>

#include <cstring>

#include "engine/category_tables.h"
#include "text/text.h"

namespace korvane {
namespace {

constexpr int kLeaves = 50000;

struct Tables {
  Text parent, leaf;
};

// Four levels as the synthetic trees have them: leaves under kLeaves / 20 parents, names
// varied by number so that a query matches a few hundred leaves.
const Tables& BigTables() {
  static const Tables tables = [] {
    Tables t;
    const int parents = kLeaves / 20;
    const Text tops[] = {u"服装鞋包", u"家用电器", u"手机数码", u"食品保健", u"母婴用品"};
    for (int p = 0; p < parents; ++p) {
      const Text path = tops[p % 5] + u"^女装" + ToText(p % 97) + u"^上衣" + ToText(p) + u"^";
      t.parent += u"i" + ToText(100000 + p) + u"d" + ShiftScramble(path, ScrambleMode::kScramble);
    }
    t.parent += u"i";
    const Text names[] = {u"短袖T恤", u"长袖衬衫", u"POLO衫", u"保温杯", u"冰箱"};
    for (int l = 0; l < kLeaves; ++l) {
      t.leaf += u"#" + ToText(2000000 + l) + u"*i" + ToText(100000 + l % parents) + u"d" +
                ShiftScramble(names[l % 5] + ToText(l % 1000), ScrambleMode::kScramble);
    }
    t.leaf += u"#";
    return t;
  }();
  return tables;
}

void BuildList(benchmark::State& state) {
  const Tables& t = BigTables();
  for (auto _ : state) {
    CategoryFinder finder(t.leaf, t.parent);
    benchmark::DoNotOptimize(finder.LeafCount());
  }
  state.counters["leaves"] = kLeaves;
}
BENCHMARK(BuildList)->Unit(benchmark::kMillisecond);

void Query(benchmark::State& state) {
  static const CategoryFinder finder(BigTables().leaf, BigTables().parent);
  const Text query = state.range(0) == 0 ? u"t恤 女装1" : u"洗衣机";
  for (auto _ : state) benchmark::DoNotOptimize(finder.Find(query, 100));
}
BENCHMARK(Query)->Arg(0)->Arg(1)->ArgNames({"absent"})->Unit(benchmark::kMillisecond);

// One memmem pass over both tables for the query's first word's bytes.
void MemmemPass(benchmark::State& state) {
  const Tables& t = BigTables();
  const Text word = u"短袖";
  for (auto _ : state) {
    for (const Text* table : {&t.leaf, &t.parent}) {
      benchmark::DoNotOptimize(
          memmem(table->data(), table->size() * 2, word.data(), word.size() * 2));
    }
  }
}
BENCHMARK(MemmemPass)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace korvane
