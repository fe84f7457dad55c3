// The two category tables that the service publishes, and the character-shift scrambler
// their texts are written with.
//
// Leaf table:   "#" catID "*" "i" parentId "d" leafText ... "#"
// Parent table: "i" parentId "d" pathText ... "i"
// Plain texts separate levels with "^"; a path is shown with "==>" instead.
//
// ShiftScramble's fixed values (the service must write the tables with the same ones):
//   - Base shift 1. A plain unit is written as its code minus (1 + last decimal digit of the
//     previous plain unit's signed 16-bit code), or minus 1 alone for the first unit of the
//     text. Codes count as signed 16-bit numbers, so U+9F99 (-24679) has the digit 9.
//   - Escape marker "~": the unit after it is a plain unit written as it is.
//   - Shifted ranges (kScrambleShiftedRanges): plain units whose every possible shifted form
//     (shift 1 to 10) is a GBK character and none of "#", "i", "*", "^", "~" or a control:
//     CJK ideographs except the ten at the foot of the block and the ten from U+8000 on
//     (below them lie Extension A and the signed 16-bit boundary), the upper-case letters,
//     "5"-"9" and the punctuation around them, "i" and "t"-"~", full-width forms from U+FF0B.
//   - Reserved ranges (kScrambleReservedRanges): plain units that are escaped instead; each
//     is itself a GBK character and none of the five characters above: space and the ASCII
//     punctuation between, "0"-"4", "a"-"h", "j"-"s", the ideographs cut from the shifted
//     ranges, the full-width punctuation up to U+FF0A, and the common symbol blocks of GBK.
//   - Any other unit ("#", "*", controls, Extension A, surrogates, ...) makes the scramble
//     fail with FormatError: it could not stand in a table text or could not survive GBK.
// So a scrambled text never holds "#" (which ends a leaf record), "i" (which ends a parent
// record), "*" (which the catID search could match) or "^", and survives GBK unchanged.
#pragma once

#include "platform/codec.h"
#include "text/text.h"

namespace korvane {

struct CodeRange {
  char16_t first, last;  // inclusive
};

inline constexpr int kScrambleBaseShift = 1;
inline constexpr char16_t kScrambleEscape = u'~';

inline constexpr CodeRange kScrambleShiftedRanges[] = {
    {0x0035, 0x005E}, {0x0069, 0x0069}, {0x0074, 0x007E},
    {0x4E0A, 0x7FFF}, {0x800A, 0x9FA5}, {0xFF0B, 0xFF5E},
};

inline constexpr CodeRange kScrambleReservedRanges[] = {
    // ASCII that a shift could turn into a control, "#", "*", "^", "i" or "~".
    {0x0020, 0x0022},
    {0x0024, 0x0029},
    {0x002B, 0x0034},
    {0x005F, 0x0068},
    {0x006A, 0x0073},
    // Ideographs whose shifted form would leave the block or cross the signed boundary.
    {0x4E00, 0x4E09},
    {0x8000, 0x8009},
    // Full-width punctuation whose shifted form would fall below the block.
    {0xFF01, 0xFF0A},
    // Symbols that GBK holds: Latin-1 signs, Greek, punctuation, letterlike, Roman numerals,
    // arrows, enclosed numbers, shapes, CJK punctuation, kana, parenthesised ideographs.
    {0x00B0, 0x00B1},
    {0x00B7, 0x00B7},
    {0x00D7, 0x00D7},
    {0x00F7, 0x00F7},
    {0x0391, 0x03A1},
    {0x03A3, 0x03A9},
    {0x03B1, 0x03C1},
    {0x03C3, 0x03C9},
    {0x2013, 0x2016},
    {0x2018, 0x2019},
    {0x201C, 0x201D},
    {0x2025, 0x2026},
    {0x2030, 0x2030},
    {0x2032, 0x2033},
    {0x203B, 0x203B},
    {0x2103, 0x2103},
    {0x2116, 0x2116},
    {0x2160, 0x216B},
    {0x2170, 0x2179},
    {0x2190, 0x2193},
    {0x2460, 0x2469},
    {0x2474, 0x249B},
    {0x25A0, 0x25A1},
    {0x25B2, 0x25B3},
    {0x25C6, 0x25C7},
    {0x25CB, 0x25CB},
    {0x25CE, 0x25CF},
    {0x2605, 0x2606},
    {0x3000, 0x3003},
    {0x3005, 0x3017},
    {0x301D, 0x301E},
    {0x3041, 0x3093},
    {0x30A1, 0x30F6},
    {0x30FC, 0x30FC},
    {0x3220, 0x3229},
    {0xFFE0, 0xFFE5},
};

enum class ScrambleMode { kUnscramble, kScramble };

// Unscramble accepts any text and fails with RangeError only when a shifted code leaves the
// signed 16-bit range. Scramble is its exact inverse; it fails with FormatError on a unit it
// cannot write safely (see above) and with RangeError as unscramble does.
Text ShiftScramble(const Text& text, ScrambleMode mode);

struct TableLookup {
  enum class Kind { kPath, kUnterminated, kNotFound } kind = Kind::kNotFound;
  Text path;
  friend bool operator==(const TableLookup&, const TableLookup&) = default;
};

// catID is searched exactly as given (no trimming). A part whose unscramble fails is left
// empty and the path is made of the other part; both empty gives kPath with an empty path.
TableLookup LookupCategoryInTables(const Text& catId, const Text& leafTable,
                                   const Text& parentTable);

// The same lookup in tables as fetched. A table kept in its bytes is searched among them for
// a key of ASCII, and only the records found are decoded; any other key reads the whole
// table. The result is the same as for the decoded tables.
TableLookup LookupCategoryInTables(const Text& catId, const EncodedText& leafTable,
                                   const EncodedText& parentTable);

// The unscrambled parent path, empty when the id is absent or its record is not closed by
// a following "i". Fails as ShiftScramble does.
Text LookupParentPath(const Text& parentTable, const Text& parentId);

}  // namespace korvane
