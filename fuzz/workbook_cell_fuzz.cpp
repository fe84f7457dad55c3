// A workbook cell's text as libxlsxwriter gets it: a spreadsheet program, decoding "_xHHHH_"
// as it does, reads back the value (cut at the cell limit, never inside a surrogate pair).
#include <string>

#include "fuzz/fuzz_support.h"
#include "platform/xlsx/xlsx_spreadsheet.h"

using namespace korvane;

namespace {

int Hex(char16_t c) {
  if (c >= u'0' && c <= u'9') return c - u'0';
  if (c >= u'a' && c <= u'f') return c - u'a' + 10;
  if (c >= u'A' && c <= u'F') return c - u'A' + 10;
  return -1;
}

// What a spreadsheet program shows for a shared string.
Text AsRead(const Text& stored) {
  Text out;
  for (std::size_t i = 0; i < stored.size(); ++i) {
    if (stored[i] == u'_' && i + 6 < stored.size() && stored[i + 1] == u'x' &&
        stored[i + 6] == u'_' && Hex(stored[i + 2]) >= 0 && Hex(stored[i + 3]) >= 0 &&
        Hex(stored[i + 4]) >= 0 && Hex(stored[i + 5]) >= 0) {
      out += static_cast<char16_t>(Hex(stored[i + 2]) << 12 | Hex(stored[i + 3]) << 8 |
                                   Hex(stored[i + 4]) << 4 | Hex(stored[i + 5]));
      i += 6;
    } else {
      out += stored[i];
    }
  }
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzedDataProvider in(data, size);
  // Now and then a value beyond the limit, built from a repeated piece.
  const bool beyond = in.ConsumeIntegral<std::uint16_t>() == 0x4B56;
  const Text piece = fuzz::RemainingText(in);
  Text value = piece;
  while (beyond && !piece.empty() && value.size() <= kXlsxCellLimit) value += piece;

  const std::string cell = XlsxCellText(value);
  KORVANE_FUZZ_CHECK(cell.find('\0') == std::string::npos, value);
  const Text stored = FromUtf8(cell);
  KORVANE_FUZZ_CHECK(stored.size() <= kXlsxCellLimit, value);
  const Text read = AsRead(stored);
  // Lone surrogates and U+0000 cannot stand in the file, and a hidden change of direction must
  // not: each shows as U+FFFD.
  Text expected = FromUtf8(ToUtf8(value));
  for (char16_t& c : expected) c = c == 0 || IsBidiControl(c) ? u'\uFFFD' : c;
  KORVANE_FUZZ_CHECK(expected.substr(0, read.size()) == read, value);
  KORVANE_FUZZ_CHECK(read.empty() || read.back() < 0xD800 || read.back() > 0xDBFF, value);
  if (value.size() <= kXlsxCellLimit / 7) KORVANE_FUZZ_CHECK(read == expected, value);
  return 0;
}
