// What a batch over the sample goods must write, worked out from goods.tsv, and the input
// file that lists them.
#pragma once

#include <filesystem>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "testing/stand_in.h"
#include "text/text.h"

namespace korvane::testing {

using SheetCells = std::map<std::pair<int, int>, Text>;

// The goods WriteSampleBatchFile adds last, which the marketplace does not have.
inline constexpr char kMissingGoodsCase[] = "missing";
// A line of the list that is no goods address: it keeps its row, in the list's order.
inline constexpr char kSkippedLineCase[] = "skipped";

// Writes one line per sample goods address (short addresses included: the filter drops them),
// a line that is no address and the address of a goods that does not exist; returns the goods
// and the skipped lines (caseName kSkippedLineCase, the line in path) in the list's order.
std::vector<SampleGoods> WriteSampleBatchFile(const StandIn& standIn,
                                              const std::filesystem::path& file);

// The sheet a batch over those goods writes when only the goods in withRow have their page
// read. The others keep their address, goods id and status; a login page's status is left
// out, since whether it shows as a login depends on how far its redirect is followed.
SheetCells ExpectedSheet(const StandIn& standIn, const std::vector<SampleGoods>& taken,
                         bool (*withRow)(const SampleGoods&));

// A read-back sheet without the cells ExpectedSheet leaves out.
SheetCells Comparable(SheetCells cells, const std::vector<SampleGoods>& taken);

// Goods whose page is open to anyone: the only ones a batch without a login window can read.
bool IsOpenGoods(const SampleGoods& goods);
bool IsSkippedLine(const SampleGoods& goods);
// Rows a batch over them gives a category: the tables' and the resolution script's.
int RowsWithCategory(const std::vector<SampleGoods>& taken);
int SkippedLines(const std::vector<SampleGoods>& taken);

}  // namespace korvane::testing
