// The goods list the batch benchmarks share, so each compares the same 200 addresses.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace korvane::bench {

// A goods.tsv of 200 goods beside the tree in dir: their catIDs near the start of the leaf
// table, in its middle, near its end, spread over it, and absent from it (unknown ids and
// unpublished leaves, which the batch reports as not found).
// Returns the goods pages' paths in that order.
std::vector<std::string> WriteBatchGoods(const std::filesystem::path& dir);

}  // namespace korvane::bench
