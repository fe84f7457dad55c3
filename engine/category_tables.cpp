#include "engine/category_tables.h"

#include <cstdlib>
#include <span>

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

Text Unscramble(TextView text) {
  Text out;
  out.reserve(text.size());
  bool afterEscape = false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char16_t unit = text[i];
    if (unit == kScrambleEscape) {
      afterEscape = true;
    } else if (i == 0) {
      out += ShiftedUnit(unit, kScrambleBaseShift);
    } else if (afterEscape) {
      out += unit;
      afterEscape = false;
    } else {
      // Escape markers write nothing, so the plain unit before this one is the last written;
      // it exists, because a unit that follows a marker takes the branch above.
      out += ShiftedUnit(unit, kScrambleBaseShift + LastDigit(out.back()));
    }
  }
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

// The parent path of parentId, searched in place.
Text ParentPath(TextView parentTable, TextView parentId) {
  Text key;
  key.reserve(parentId.size() + 2);
  key.append(u"i").append(parentId).append(u"d");
  const std::optional<TextView> rest = ViewAfter(parentTable, key);
  if (!rest) return {};
  const std::optional<TextView> pathScrambled = ViewBefore(*rest, u"i");
  if (!pathScrambled) return {};
  return Unscramble(*pathScrambled);
}

}  // namespace

// The tables are searched in place: only the record found and its parent path are copied.
TableLookup LookupCategoryInTables(const Text& catId, const Text& leafTable,
                                   const Text& parentTable) {
  const TextView leaf = leafTable;
  const Text key = u"#" + catId + u"*";
  std::size_t p = Find(leaf, key);
  // A first record written without its "#" is found at the very start of the table only, so
  // that a catID never borrows the record of a longer id it ends (77 in 14477).
  if (p == 0 && StartsWith(leaf, TextView(key).substr(1))) p = 1;
  if (p == 0) return {TableLookup::Kind::kNotFound, {}};

  const TextView rest = leaf.substr(p + catId.size() - 1 + 1);
  const std::optional<TextView> record = ViewBefore(rest, u"#");
  if (!record) return {TableLookup::Kind::kUnterminated, {}};

  const Text parentId = TextBetween(*record, u"i", u"d");
  const TextView leafScrambled = ViewAfter(*record, u"d").value_or(TextView());

  Text parentPath;
  Guarded([&] { parentPath = ParentPath(parentTable, parentId); });
  Text leafPlain;
  Guarded([&] { leafPlain = Unscramble(leafScrambled); });
  return {TableLookup::Kind::kPath, ReplaceAll(parentPath + leafPlain, u"^", u"==>")};
}

Text LookupParentPath(const Text& parentTable, const Text& parentId) {
  return ParentPath(parentTable, parentId);
}

}  // namespace korvane
