#include "engine/category_tables.h"

#include <algorithm>
#include <cstdlib>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "engine/table_search.h"
#include "engine/text_fields.h"
#include "text/error.h"
#include "text/guarded.h"

namespace korvane {
namespace {

int SignedCode(char16_t unit) { return unit >= 0x8000 ? int{unit} - 0x10000 : int{unit}; }

int LastDigit(char16_t unit) { return std::abs(SignedCode(unit)) % 10; }

char16_t ShiftedUnit(char16_t unit, int delta) {
  const int shifted = SignedCode(unit) + delta;
  if (shifted < -32768 || shifted > 32767) {
    throw RangeError("a shifted character code leaves the signed 16-bit range");
  }
  return static_cast<char16_t>(shifted & 0xFFFF);
}

bool InRanges(char16_t unit, std::span<const CodeRange> ranges) {
  for (const CodeRange& range : ranges) {
    if (unit >= range.first && unit <= range.last) return true;
  }
  return false;
}

// The characters that the table formats and the catID search give a meaning to.
bool IsTableSyntax(char16_t unit) {
  return unit == u'#' || unit == u'i' || unit == u'*' || unit == u'^' || unit == kScrambleEscape ||
         unit < 0x20;
}

// Appends the plain form of text to out, each "^" written as "==>" when showLevels is set.
// When a shifted code leaves the range, out is left as it was and RangeError is thrown.
void AppendUnscrambled(TextView text, Text& out, bool showLevels) {
  const std::size_t start = out.size();
  try {
    bool afterEscape = false;
    char16_t previous = 0;  // the plain unit written last
    for (std::size_t i = 0; i < text.size(); ++i) {
      const char16_t unit = text[i];
      if (unit == kScrambleEscape) {
        afterEscape = true;
        continue;
      }
      // Escape markers write nothing, so a unit that does not follow one has a plain unit
      // before it, unless it is the very first.
      char16_t plain = unit;
      if (i == 0) {
        plain = ShiftedUnit(unit, kScrambleBaseShift);
      } else if (afterEscape) {
        afterEscape = false;
      } else {
        plain = ShiftedUnit(unit, kScrambleBaseShift + LastDigit(previous));
      }
      previous = plain;
      if (showLevels && plain == u'^') {
        out += u"==>";
      } else {
        out += plain;
      }
    }
  } catch (...) {
    out.resize(start);
    throw;
  }
}

Text Unscramble(TextView text) {
  Text out;
  out.reserve(text.size());
  AppendUnscrambled(text, out, false);
  return out;
}

Text Scramble(const Text& text) {
  Text out;
  out.reserve(text.size() * 2);
  char16_t previous = 0;
  for (const char16_t unit : text) {
    if (InRanges(unit, kScrambleReservedRanges)) {
      out += kScrambleEscape;
      out += unit;
    } else if (InRanges(unit, kScrambleShiftedRanges)) {
      // Only the very first input position takes the base shift alone; out is empty exactly
      // when this unit will stand there.
      const int shift = out.empty() ? kScrambleBaseShift : kScrambleBaseShift + LastDigit(previous);
      const char16_t shifted = ShiftedUnit(unit, -shift);
      if (IsTableSyntax(shifted)) throw FormatError("a scrambled character would break the table");
      out += shifted;
    } else {
      throw FormatError("a character cannot be scrambled safely");
    }
    previous = unit;
  }
  return out;
}

}  // namespace

Text ShiftScramble(const Text& text, ScrambleMode mode) {
  return mode == ScrambleMode::kScramble ? Scramble(text) : Unscramble(text);
}

namespace {

// The scrambled path of parentId's record, a view into the table; nullopt when the id is
// absent or its record is not closed by a following "i".
std::optional<TextView> ParentRecord(TextView parentTable, TextView parentId) {
  Text key;
  key.reserve(parentId.size() + 2);
  key.append(u"i").append(parentId).append(u"d");
  const std::size_t at = FindTableKey(parentTable, key);
  if (at == TextView::npos) return std::nullopt;
  return ViewBefore(parentTable.substr(at + key.size()), u"i");
}

// Whether decoding may start at bytes[at] and read as within the whole, in GBK and GB18030:
// a byte below 0x30 is never inside a longer sequence, nor is a digit after a digit (a
// four-byte sequence keeps its digits apart, and GBK's trail bytes start at 0x40).
bool StartsCharacter(std::string_view bytes, std::size_t at) {
  if (at == 0) return true;
  const auto isDigit = [](char c) { return c >= '0' && c <= '9'; };
  return static_cast<unsigned char>(bytes[at]) < 0x30 ||
         (isDigit(bytes[at]) && isDigit(bytes[at - 1]));
}

// How far back a hit is checked from; a table with no safe start that near is decoded whole.
constexpr std::size_t kMaxCheckBack = 4096;

struct BytesRecord {
  enum class Kind { kFound, kAbsent, kUnsure } kind = Kind::kAbsent;
  Text scrambled;
};

// ParentRecord over a parent table in its bytes. The key's letters can be the trail byte of a
// pair, so each hit is decoded from a safe start and kept only when its "i" reads as itself;
// likewise the record ends at the first "i" that reads as itself. A key byte after the "i" is
// ASCII and so never inside a longer sequence, and each cut falls after an ASCII byte, where
// a sequence always ends.
BytesRecord ParentRecordInBytes(const EncodedText& table, TextView parentId) {
  const std::string_view bytes = *table.Bytes();
  Text textKey;
  textKey.append(u"i").append(parentId).append(u"d");
  const std::string key = ToUtf8(textKey);
  for (std::size_t at = FindTableKey(bytes, key); at != std::string_view::npos;
       at = FindTableKey(bytes, key, at + 1)) {
    std::size_t from = at;
    while (!StartsCharacter(bytes, from)) {
      if (at - from >= kMaxCheckBack) return {BytesRecord::Kind::kUnsure, {}};
      --from;
    }
    const std::size_t end = at + key.size();
    if (!table.DecodePart(bytes.substr(from, end - from)).ends_with(textKey)) continue;
    BytesRecord found{BytesRecord::Kind::kFound, {}};
    for (std::size_t pos = end;;) {
      const std::size_t i = bytes.find('i', pos);
      if (i == std::string_view::npos) return {};
      found.scrambled += table.DecodePart(bytes.substr(pos, i + 1 - pos));
      pos = i + 1;
      if (found.scrambled.back() == u'i') {
        found.scrambled.pop_back();
        return found;
      }
    }
  }
  return {};
}

// The path of the leaf record that follows a found catID (from its "*" to the next "#"),
// with the scrambled path of its parent record when there is one.
TableLookup JoinPath(TextView record, const std::optional<TextView>& parentScrambled) {
  const TextView leafScrambled = ViewAfter(record, u"d").value_or(TextView());
  TableLookup found{TableLookup::Kind::kPath, {}};
  found.path.reserve(3 * (leafScrambled.size() + (parentScrambled ? parentScrambled->size() : 0)));
  if (parentScrambled) Guarded([&] { AppendUnscrambled(*parentScrambled, found.path, true); });
  Guarded([&] { AppendUnscrambled(leafScrambled, found.path, true); });
  return found;
}

TableLookup PathOfRecord(TextView record, TextView parentTable) {
  return JoinPath(record, ParentRecord(parentTable, TextBetween(record, u"i", u"d")));
}

TableLookup PathOfEncodedRecord(TextView record, const EncodedText& parentTable) {
  if (const Text* text = parentTable.HeldText()) return PathOfRecord(record, *text);
  const Text parentId = TextBetween(record, u"i", u"d");
  const bool ascii =
      std::all_of(parentId.begin(), parentId.end(), [](char16_t c) { return c < 0x80; });
  BytesRecord parent;
  parent.kind = BytesRecord::Kind::kUnsure;
  if (ascii) parent = ParentRecordInBytes(parentTable, parentId);
  switch (parent.kind) {
    case BytesRecord::Kind::kFound:
      return JoinPath(record, TextView(parent.scrambled));
    case BytesRecord::Kind::kAbsent:
      return JoinPath(record, std::nullopt);
    case BytesRecord::Kind::kUnsure:
      break;
  }
  return PathOfRecord(record, parentTable.Decoded());
}

// The key that opens catID's record in a leaf table.
Text RecordKey(const Text& catId) {
  Text key;
  key.reserve(catId.size() + 2);
  key.append(u"#").append(catId).append(u"*");
  return key;
}

// Where the record of key ("#" catID "*") lies in a leaf table, in its text or in its bytes:
// from the "*" to the next "#".
template <typename Unit>
struct LeafRecord {
  TableLookup::Kind kind;
  std::basic_string_view<Unit> record;
};

template <typename Unit>
LeafRecord<Unit> FindLeafRecord(std::basic_string_view<Unit> leaf,
                                std::basic_string_view<Unit> key) {
  using View = std::basic_string_view<Unit>;
  const std::size_t at = FindTableKey(leaf, key);
  std::size_t p = at == View::npos ? 0 : at + 1;
  // A first record written without its "#" is found at the very start of the table only, so
  // that a catID never borrows the record of a longer id it ends (77 in 14477).
  if (p == 0 && leaf.starts_with(key.substr(1))) p = 1;
  if (p == 0) return {TableLookup::Kind::kNotFound, {}};
  const View rest = leaf.substr(p + key.size() - 2);
  const std::size_t end = rest.find(static_cast<Unit>('#'));
  if (end == View::npos) return {TableLookup::Kind::kUnterminated, {}};
  return {TableLookup::Kind::kPath, rest.substr(0, end)};
}

}  // namespace

// The tables are searched in place: only the keys and the result are written. "^" becomes
// "==>" in each part as it is unscrambled, which is the same as in the joined text, since a
// "^" is one unit that no join can form.
TableLookup LookupCategoryInTables(const Text& catId, const Text& leafTable,
                                   const Text& parentTable) {
  const LeafRecord<char16_t> found = FindLeafRecord<char16_t>(leafTable, RecordKey(catId));
  if (found.kind != TableLookup::Kind::kPath) return {found.kind, {}};
  return PathOfRecord(found.record, parentTable);
}

TableLookup LookupCategoryInTables(const Text& catId, const EncodedText& leafTable,
                                   const EncodedText& parentTable) {
  // A table held decoded is searched where it is, not copied to be searched.
  if (const Text* text = leafTable.HeldText()) {
    const LeafRecord<char16_t> found = FindLeafRecord<char16_t>(*text, RecordKey(catId));
    if (found.kind != TableLookup::Kind::kPath) return {found.kind, {}};
    return PathOfEncodedRecord(found.record, parentTable);
  }
  const std::string_view* bytes = leafTable.Bytes();
  const bool ascii = std::all_of(catId.begin(), catId.end(), [](char16_t c) { return c < 0x80; });
  if (!ascii) return LookupCategoryInTables(catId, EncodedText(leafTable.Decoded()), parentTable);
  // "#" and "*" stand alone among the bytes and ASCII is its own bytes, so the key is found
  // among them exactly where the text holds it, and the record cut there reads as in the text.
  const LeafRecord<char> found = FindLeafRecord<char>(*bytes, ToUtf8(RecordKey(catId)));
  if (found.kind != TableLookup::Kind::kPath) return {found.kind, {}};
  return PathOfEncodedRecord(leafTable.DecodePart(found.record), parentTable);
}

Text LookupParentPath(const Text& parentTable, const Text& parentId) {
  const std::optional<TextView> scrambled = ParentRecord(parentTable, parentId);
  return scrambled ? Unscramble(*scrambled) : Text();
}

}  // namespace korvane
