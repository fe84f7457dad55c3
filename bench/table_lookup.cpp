// One catID lookup over published tables of 1,000 to 200,000 leaves, for a catID near the
// start, in the middle, at the end and absent, beside the floor of that work: one memmem
// pass over the same leaf text for the same record key. Every lookup searches the downloaded
// texts afresh, so both grow with the table; the lookup should stay within a small factor
// of the pass. Beside them, the record key's scan alone over the whole leaf table, as UTF-16
// text and as the bytes it is downloaded in: memory-bound, both should pass about the same
// bytes per second.
//
//   korvane_bench_table_lookup --benchmark_repetitions=5 --benchmark_enable_random_interleaving
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>
#include <map>
#include <string>

#include "engine/category_tables.h"
#include "engine/table_search.h"
#include "text/text.h"

namespace korvane {
namespace {

struct Tables {
  Text parent, leaf;
  std::string leafBytes;
  int leaves = 0;
};

// GBK keeps ASCII in single bytes and writes every other character as two bytes, the first of
// them 0x81 or above; only that shape matters to the scan, so this stands in for the encoding.
std::string GbkShaped(TextView text) {
  std::string bytes;
  bytes.reserve(text.size() * 2);
  for (const char16_t unit : text) {
    if (unit < 0x80) {
      bytes += static_cast<char>(unit);
    } else {
      bytes += static_cast<char>(0x81 + (unit >> 8) % 0x7E);
      bytes += static_cast<char>(0x80 + unit % 0x7F);
    }
  }
  return bytes;
}

// leaves leaves under leaves / 20 parents, each parent path three levels deep.
Tables MakeTables(int leaves) {
  Tables t;
  t.leaves = leaves;
  const int parents = leaves / 20 + 1;
  for (int p = 0; p < parents; ++p) {
    const Text path = u"服装鞋包^女装" + ToText(p) + u"^上衣^";
    t.parent += u"i" + ToText(100000 + p) + u"d" + ShiftScramble(path, ScrambleMode::kScramble);
  }
  t.parent += u"i";
  for (int l = 0; l < leaves; ++l) {
    t.leaf += u"#" + ToText(2000000 + l) + u"*i" + ToText(100000 + l % parents) + u"d" +
              ShiftScramble(u"短袖T恤" + ToText(l), ScrambleMode::kScramble);
  }
  t.leaf += u"#";
  t.leafBytes = GbkShaped(t.leaf);
  return t;
}

const Tables& TablesOf(int leaves) {
  static std::map<int, Tables> made;
  auto found = made.find(leaves);
  if (found == made.end()) found = made.emplace(leaves, MakeTables(leaves)).first;
  return found->second;
}

enum Position { kStart, kMiddle, kEnd, kAbsent };

Text CatIdAt(const Tables& t, int position) {
  switch (position) {
    case kStart:
      return ToText(2000000 + 10);
    case kMiddle:
      return ToText(2000000 + t.leaves / 2);
    case kEnd:
      return ToText(2000000 + t.leaves - 1);
    default:
      return u"999999999";
  }
}

void Args(benchmark::internal::Benchmark* b) {
  for (const int leaves : {1000, 10000, 50000, 200000}) {
    for (const int position : {kStart, kMiddle, kEnd, kAbsent}) b->Args({leaves, position});
  }
  b->ArgNames({"leaves", "at"})->Unit(benchmark::kMicrosecond);
}

void BM_Lookup(benchmark::State& state) {
  const Tables& t = TablesOf(static_cast<int>(state.range(0)));
  const Text catId = CatIdAt(t, static_cast<int>(state.range(1)));
  for (auto _ : state) {
    benchmark::DoNotOptimize(LookupCategoryInTables(catId, t.leaf, t.parent));
  }
  state.counters["leafTableKiB"] = static_cast<double>(t.leaf.size() * 2) / 1024;
}
BENCHMARK(BM_Lookup)->Apply(Args);

// The floor: memmem over the leaf text's bytes for the catID's record key.
void BM_MemmemPass(benchmark::State& state) {
  const Tables& t = TablesOf(static_cast<int>(state.range(0)));
  const Text key = u"#" + CatIdAt(t, static_cast<int>(state.range(1))) + u"*";
  for (auto _ : state) {
    benchmark::DoNotOptimize(memmem(t.leaf.data(), t.leaf.size() * 2, key.data(), key.size() * 2));
  }
}
BENCHMARK(BM_MemmemPass)->Apply(Args);

// The scan for an absent record key through the whole leaf table: as UTF-16 (unit 2) or as
// bytes (unit 1), with its bytes per second and its time per record.
void BM_KeyScan(benchmark::State& state) {
  const Tables& t = TablesOf(static_cast<int>(state.range(0)));
  const bool asBytes = state.range(1) == 1;
  const Text key = u"#" + CatIdAt(t, kAbsent) + u"*";
  const std::string keyBytes = ToUtf8(key);
  for (auto _ : state) {
    benchmark::DoNotOptimize(asBytes ? FindTableKey(t.leafBytes, keyBytes)
                                     : FindTableKey(t.leaf, key));
  }
  const std::size_t size = asBytes ? t.leafBytes.size() : t.leaf.size() * 2;
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(size));
  state.counters["perRecord"] = benchmark::Counter(
      t.leaves, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_KeyScan)
    ->ArgsProduct({{50000, 200000}, {2, 1}})
    ->ArgNames({"leaves", "unit"})
    ->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace korvane
