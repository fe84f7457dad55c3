// Large made-up category trees in the categories.tsv format, for benchmarks.
#pragma once

#include <cstdint>
#include <string>

namespace korvane::tools {

struct SynthOptions {
  int leaves = 50000;
  std::uint32_t seed = 1;
  int unpublishedEvery = 500;  // every n-th leaf is left out of the tables; 0 for none
};

// Four levels; every name is built from characters the table scrambler accepts. Leaf ids
// all have the same number of digits, so no id is the tail of another.
std::string SynthesizeCategoriesTsv(const SynthOptions& options);

}  // namespace korvane::tools
