// Texts are UTF-16 code units, as the marketplace pages and the service replies are read.
// Every search in the program goes through these helpers so that the position, empty-marker
// and trimming rules are the same everywhere:
//   - positions are 1-based, 0 means absent;
//   - the empty marker is found at 1 in every non-empty text and nowhere in the empty text;
//   - trimming removes leading and trailing U+0020 only.
#pragma once

#include <cstddef>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace korvane {

using Text = std::u16string;
// A part of a text searched in place, so that a long text is never copied to be searched.
using TextView = std::u16string_view;

// 1-based position of the first occurrence of marker in text, 0 when absent.
std::size_t Find(TextView text, TextView marker);
// Same as Find, but the search starts at the 1-based position `from` (1 = whole text).
std::size_t FindFrom(TextView text, TextView marker, std::size_t from);
inline bool Contains(TextView text, TextView marker) { return Find(text, marker) > 0; }
// Whether text contains at least one of markers, found in a single pass over text.
bool ContainsAny(TextView text, std::initializer_list<TextView> markers);

// The part of text after the first occurrence of marker; nullopt when marker is absent.
std::optional<Text> After(const Text& text, const Text& marker);
// The part of text before the first occurrence of marker; nullopt when marker is absent.
std::optional<Text> Before(const Text& text, const Text& marker);
// The same two as views into text, which must outlive them.
std::optional<TextView> ViewAfter(TextView text, TextView marker);
std::optional<TextView> ViewBefore(TextView text, TextView marker);

bool StartsWith(TextView text, TextView prefix);
// Code units from the 1-based position pos1, at most len of them (clamped to the text).
Text Mid(const Text& text, std::size_t pos1, std::size_t len = Text::npos);
Text Left(const Text& text, std::size_t count);
Text Right(const Text& text, std::size_t count);

// Every occurrence of from (non-empty) replaced by to, scanning left to right; a
// replacement is never searched again.
Text ReplaceAll(const Text& text, const Text& from, const Text& to);
// Split at every separator; n separators give n + 1 elements (an empty text gives one).
std::vector<Text> Split(const Text& text, char16_t separator);

// A-Z become a-z; every other code unit stays.
Text AsciiLower(TextView text);

Text Trim(const Text& text);  // U+0020 only
inline bool IsBlank(const Text& text) { return Trim(text).empty(); }

// The numeric test used for catIDs and version numbers. Accepted, in order:
//   spaces or tabs; an optional sign "+" or "-"; digits, which may be grouped by single ","
//   between digits; optionally "." and more digits (at least one digit before or after the
//   point); optionally "e" or "E", an optional sign and at least one digit; spaces or tabs.
// The empty text and blank texts are not numeric. Nothing else (no hex, no currency, no
// full-width digits) is accepted.
bool IsNumeric(const Text& text);
// The value of a numeric text (grouping commas ignored); nullopt when not numeric or not finite.
std::optional<double> ParseNumber(const Text& text);
// ASCII digits, at least one, with nothing around them but spaces or tabs: what a typed catID
// is. A sign, a point or an exponent would send a number no category has.
bool IsDigitString(const Text& text);

// A typed text as a catID typed in full-width mode reads: full-width digits become ASCII
// digits, and ideographic spaces (U+3000) around it go; ASCII blanks stay where they are.
Text TypedCatIdForm(const Text& text);
// A numeric text rounded to the nearest whole number, halves to the even neighbour;
// nullopt when not numeric or outside the range of long long.
std::optional<long long> RoundToWhole(const Text& text);

// Decimal digits of a whole number, with "-" for negatives.
Text ToText(long long number);

// A value from typed input or a foreign page, made safe to stand after "=" in a query: its
// UTF-8 bytes with everything but A-Z a-z 0-9 - . _ ~ (and the characters of alsoKept)
// written as %XX in upper-case hex. A digit string comes out unchanged, so ordinary requests
// read the same as unencoded ones.
Text EncodeQueryValue(const Text& value, const Text& alsoKept = {});

// UTF-8 to UTF-16 and back. Malformed bytes, and lone surrogates on the way back, become
// U+FFFD one by one; nothing is dropped.
// The invisible controls that turn the direction of the text after them: the embeddings,
// overrides and isolates, and the left-to-right, right-to-left and Arabic letter marks.
bool IsBidiControl(char16_t c);

Text FromUtf8(std::string_view bytes);
std::string ToUtf8(const Text& text);
// FromUtf8 appending to out. Unless last, a sequence cut off by the end of bytes is left for
// the next piece; returns how many bytes were used, so that pieces read as the whole would.
std::size_t AppendUtf8(std::string_view bytes, Text& out, bool last);

}  // namespace korvane
