#include "suggest/suggest_source.h"

#include <cstdio>
#include <cstring>

#include "batch/batch_input.h"
#include "engine/category_search.h"
#include "engine/fetch_category_tables.h"
#include "suggest/workbook_cells.h"
#include "text/error.h"
#include "text/guarded.h"

namespace korvane {
namespace {

constexpr char16_t kTitleHeader[] = u"商品名称";
constexpr char16_t kCatIdHeader[] = u"catID";

bool IsCatId(const Text& text) {
  if (text.empty() || text.size() > 18) return false;
  for (const char16_t u : text) {
    if (u < u'0' || u > u'9') return false;
  }
  return true;
}

LabelledFile FromWorkbook(const std::string& bytes) {
  const WorkbookCells cells = ReadWorkbookCells(bytes);
  int titleColumn = 0, catIdColumn = 0, lastRow = 0;
  for (const auto& [cell, value] : cells) {
    lastRow = std::max(lastRow, cell.first);
    if (cell.first != 1) continue;
    if (Trim(value) == kTitleHeader && titleColumn == 0) titleColumn = cell.second;
    if (Trim(value) == kCatIdHeader && catIdColumn == 0) catIdColumn = cell.second;
  }
  if (titleColumn == 0 || catIdColumn == 0) {
    throw FormatError("the workbook's first row has no 商品名称 and catID columns");
  }
  LabelledFile file;
  for (int row = 2; row <= lastRow; ++row) {
    const auto title = cells.find({row, titleColumn});
    const auto catId = cells.find({row, catIdColumn});
    if (title == cells.end() && catId == cells.end()) continue;  // a gap the batch left
    file.pairs.push_back({title == cells.end() ? Text() : Trim(title->second),
                          catId == cells.end() ? Text() : Trim(catId->second)});
  }
  return file;
}

// Whether the bytes are well-formed UTF-8 (no overlong forms or surrogates checked: a file in
// another code page fails on its first lead or trail byte out of place).
bool IsUtf8(std::string_view bytes) {
  for (std::size_t i = 0; i < bytes.size();) {
    const auto lead = static_cast<unsigned char>(bytes[i]);
    const std::size_t length = lead < 0x80           ? 1
                               : (lead >> 5) == 0x6  ? 2
                               : (lead >> 4) == 0xE  ? 3
                               : (lead >> 3) == 0x1E ? 4
                                                     : 0;
    if (length == 0 || i + length > bytes.size()) return false;
    for (std::size_t k = 1; k < length; ++k) {
      if ((static_cast<unsigned char>(bytes[i + k]) >> 6) != 0x2) return false;
    }
    i += length;
  }
  return true;
}

LabelledFile FromText(const std::string& bytes, Codec& codec) {
  // The pairs are UTF-8 text; a file saved in the ANSI code page (or UTF-16 with its mark) is
  // read as the batch reads its lists.
  const bool bom = bytes.rfind("\xEF\xBB\xBF", 0) == 0;
  const Text text = IsUtf8(bytes) ? FromUtf8(std::string_view(bytes).substr(bom ? 3 : 0))
                                  : DecodeBatchFile(bytes, codec);
  LabelledFile file;
  bool first = true;
  std::size_t at = 0;
  while (at <= text.size()) {
    std::size_t end = text.find_first_of(u"\r\n", at);
    if (end == Text::npos) end = text.size();
    const Text line = text.substr(at, end - at);
    at = end + (end + 1 < text.size() && text[end] == u'\r' && text[end + 1] == u'\n' ? 2 : 1);
    if (IsBlank(line)) continue;
    const std::size_t tab = line.rfind(u'\t');
    const Text catId = tab == Text::npos ? Text() : Trim(line.substr(tab + 1));
    const bool pair = tab != Text::npos && IsCatId(catId);
    if (first && !pair) {  // a header
      first = false;
      continue;
    }
    first = false;
    if (!pair) {
      ++file.malformed;
      continue;
    }
    file.pairs.push_back({Trim(line.substr(0, tab)), catId});
  }
  return file;
}

// Two 64-bit digests (FNV-1a over 8-byte words, two seeds) of the tables: a cheap key, not a
// defence; a kept file that is no sound index is read as none.
std::string TablesKey(std::string_view leafBytes, const Text& parentTable) {
  std::uint64_t a = 1469598103934665603ull, b = 0x9E3779B97F4A7C15ull;
  const auto mix = [&](std::string_view bytes) {
    std::size_t i = 0;
    for (; i + 8 <= bytes.size(); i += 8) {
      std::uint64_t word = 0;
      std::memcpy(&word, bytes.data() + i, 8);
      a = (a ^ word) * 1099511628211ull;
      b = (b ^ word) * 0xff51afd7ed558ccdull;
    }
    for (; i < bytes.size(); ++i) {
      a = (a ^ static_cast<unsigned char>(bytes[i])) * 1099511628211ull;
      b = (b ^ static_cast<unsigned char>(bytes[i])) * 0xff51afd7ed558ccdull;
    }
    a ^= bytes.size();
    b += bytes.size();
  };
  mix(leafBytes);
  mix(std::string_view(reinterpret_cast<const char*>(parentTable.data()), parentTable.size() * 2));
  char hex[40];
  std::snprintf(hex, sizeof hex, "%016llx%016llx", static_cast<unsigned long long>(a),
                static_cast<unsigned long long>(b));
  return hex;
}

}  // namespace

std::vector<LabelledTitle> HistoryExamples(Runtime& rt) {
  std::vector<LabelledTitle> examples;
  Guarded([&] {
    for (HistoryEntry& row : rt.history.Latest(0)) {
      if (IsBlank(row.goodsName) || row.catId.empty()) continue;
      examples.push_back({std::move(row.goodsName), std::move(row.catId)});
    }
  });
  return examples;
}

std::optional<Suggester> LoadSuggester(Runtime& rt, bool withHistory) {
  return LoadSuggester(rt, withHistory, {});
}

std::optional<Suggester> LoadSuggester(Runtime& rt, bool withHistory, const KeptLeaves& kept) {
  CategoryTables tables;
  Guarded([&] { tables = FetchCategoryTables(rt); });
  if (tables.leafTable.empty()) return std::nullopt;
  std::optional<Suggester> suggester;
  // The key is a digest of both tables as they came, so changed tables are read anew.
  std::string key;
  if (kept.read) {
    const std::string_view* bytes = tables.leafTable.Bytes();
    const std::string leafBytes =
        bytes != nullptr ? std::string() : ToUtf8(*tables.leafTable.HeldText());
    key = TablesKey(bytes != nullptr ? *bytes : leafBytes, tables.parentTable.Decoded());
    Guarded([&] { suggester = Suggester::LoadLeaves(kept.read(key)); });
  }
  if (!suggester) {
    suggester = Suggester::FromTables(tables.leafTable.Decoded(), tables.parentTable.Decoded());
    if (kept.keep) Guarded([&] { kept.keep(key, suggester->SaveLeaves()); });
  }
  if (withHistory) suggester->AddExamples(HistoryExamples(rt));
  return suggester;
}

LabelledFile ReadLabelledFile(const std::string& bytes, Codec& codec) {
  if (LooksLikeWorkbook(bytes)) return FromWorkbook(bytes);
  // Text has no NUL byte; a UTF-16 file has its mark, which DecodeBatchFile reads.
  const bool utf16 = bytes.size() >= 2 && ((bytes[0] == '\xFF' && bytes[1] == '\xFE') ||
                                           (bytes[0] == '\xFE' && bytes[1] == '\xFF'));
  if (!utf16 && bytes.find('\0') != std::string::npos) {
    throw FormatError("neither a workbook nor a text file");
  }
  return FromText(bytes, codec);
}

LearnCounts LearnExamples(Runtime& rt, Suggester& suggester, const LabelledFile& file) {
  LearnCounts counts;
  counts.emptyTitle = file.malformed;
  std::vector<HistoryEntry> rows;
  std::vector<LabelledTitle> kept;
  const Text time = HistoryTime(rt.clock.Now());
  for (const LabelledTitle& pair : file.pairs) {
    if (IsBlank(pair.title)) {
      ++counts.emptyTitle;
    } else if (!suggester.HasLeaf(pair.catId)) {
      ++counts.unknownCatId;
    } else {
      rows.push_back({0, time, {}, {}, pair.title, pair.catId, suggester.PathOf(pair.catId)});
      kept.push_back(pair);
    }
  }
  if (!rows.empty()) rt.history.Add(rows, rt.settings.HistoryLimit);
  suggester.AddExamples(kept);
  counts.added = rows.size();
  return counts;
}

bool LooksLikeTitle(const Text& input) {
  int han = 0;
  for (const char16_t u : input) han += (u >= 0x4E00 && u <= 0x9FFF) ? 1 : 0;
  return han >= 3 && !Contains(input, u"://");
}

}  // namespace korvane
