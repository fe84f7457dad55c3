/*
 * Turns the bytes of a spreadsheet package into a map from (row, column) to cell text.
 * ReadWorkbookCells reads the zip directory, picks the worksheet with the lowest number, loads the
 * shared strings if there are any, and then walks the sheet's cells in one forward pass. The XML
 * is searched as plain text for the few tags that matter, not parsed into a tree, so the helpers
 * pass positions and views into the unpacked string. That string has to outlive the views.
 */
#include "suggest/workbook_cells.h"

#include <cstdint>
#include <string>
#include <vector>

#include "text/error.h"
#include "zip/zip_package.h"

namespace korvane {
namespace {

// No part of a sheet of goods comes near this; a part claiming more is a zip bomb or broken.
constexpr std::uint32_t kPartLimit = 256u << 20;

// Gives package errors and workbook errors the same opening words. As it never returns, a catch
// block that ends in it needs no return value.
[[noreturn]] void Broken(const std::string& why) {
  throw FormatError("not a readable workbook: " + why);
}

// A part of the package, unpacked; a reason of the zip reader becomes the workbook's.
std::string Unpack(std::string_view bytes, const ZipPart& part, const std::string& name) {
  try {
    return UnpackZipPart(bytes, part, name, kPartLimit);
  } catch (const FormatError& e) {
    Broken(e.what());
  }
}

// Appends one code point as one to four bytes. Zero, surrogates and values past 0x10FFFF become
// U+FFFD, so what is appended is well-formed UTF-8. For example 0x4E00 takes the three-byte branch
// and gives E4 B8 80.
void AppendUtf8(std::string& out, std::uint32_t code) {
  if (code == 0 || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) code = 0xFFFD;
  if (code < 0x80) {
    out += static_cast<char>(code);
  } else if (code < 0x800) {
    out += static_cast<char>(0xC0 | (code >> 6));
    out += static_cast<char>(0x80 | (code & 0x3F));
  } else if (code < 0x10000) {
    out += static_cast<char>(0xE0 | (code >> 12));
    out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (code & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (code >> 18));
    out += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (code & 0x3F));
  }
}

bool IsHex(char c) {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

// XML character data: the five entities, numeric references, and the "_xHHHH_" escapes that
// spreadsheet programs use for characters XML cannot carry.
Text DecodeXmlText(std::string_view xml) {
  std::string plain;
  for (std::size_t i = 0; i < xml.size();) {
    if (xml[i] == '&') {
      const std::size_t semi = xml.find(';', i);
      if (semi == std::string_view::npos) break;
      const std::string_view entity = xml.substr(i + 1, semi - i - 1);
      if (entity == "amp") {
        plain += '&';
      } else if (entity == "lt") {
        plain += '<';
      } else if (entity == "gt") {
        plain += '>';
      } else if (entity == "quot") {
        plain += '"';
      } else if (entity == "apos") {
        plain += '\'';
      } else if (entity.size() > 1 && entity[0] == '#') {
        const bool hex = entity[1] == 'x' || entity[1] == 'X';
        const std::string digits(entity.substr(hex ? 2 : 1));
        AppendUtf8(plain,
                   static_cast<std::uint32_t>(digits.empty() || digits.size() > 8
                                                  ? 0xFFFD
                                                  : std::stoul(digits, nullptr, hex ? 16 : 10)));
      }
      // An entity matched by none of the branches adds nothing and is skipped whole.
      i = semi + 1;
    } else if (xml[i] == '_' && i + 6 < xml.size() && xml[i + 1] == 'x' && xml[i + 6] == '_' &&
               IsHex(xml[i + 2]) && IsHex(xml[i + 3]) && IsHex(xml[i + 4]) && IsHex(xml[i + 5])) {
      // The four hex digits are the code, so "_x0041_" becomes "A". The whole escape is seven
      // characters, hence the step below.
      AppendUtf8(plain, static_cast<std::uint32_t>(
                            std::stoul(std::string(xml.substr(i + 2, 4)), nullptr, 16)));
      i += 7;
    } else {
      plain += xml[i++];
    }
  }
  // Other bytes were copied one by one, so multi-byte characters are complete again only here;
  // converting any earlier could split one.
  return FromUtf8(plain);
}

// The text of every <t> inside [at, end), phonetic runs left out.
Text TextRuns(std::string_view xml, std::size_t at, std::size_t end) {
  Text out;
  while (at < end) {
    const std::size_t open = xml.find("<t", at);
    if (open == std::string_view::npos || open >= end) break;
    const std::size_t phonetic = xml.find("<rPh", at);
    // A phonetic run holds a <t> of its own, so it must be jumped over before the next <t> is
    // taken. One that is never closed ends the search.
    if (phonetic != std::string_view::npos && phonetic < open) {
      const std::size_t close = xml.find("</rPh>", phonetic);
      at = close == std::string_view::npos ? end : close + 6;
      continue;
    }
    const char after = open + 2 < xml.size() ? xml[open + 2] : '\0';
    const std::size_t tagEnd = xml.find('>', open);
    if (tagEnd == std::string_view::npos) break;
    if (after != '>' && after != ' ') {  // <tx...>, not a text run
      at = tagEnd + 1;
      continue;
    }
    // A plain <t/> has already been passed over by the check above; this catches an empty element
    // with a space or attributes, whose missing </t> would otherwise be looked for in a later run.
    if (xml[tagEnd - 1] == '/') {  // <t/>
      at = tagEnd + 1;
      continue;
    }
    const std::size_t close = xml.find("</t>", tagEnd);
    if (close == std::string_view::npos || close > end) break;
    out += DecodeXmlText(xml.substr(tagEnd + 1, close - tagEnd - 1));
    at = close + 4;
  }
  return out;
}

std::vector<Text> SharedStrings(std::string_view xml) {
  std::vector<Text> strings;
  for (std::size_t at = xml.find("<si"); at != std::string_view::npos; at = xml.find("<si", at)) {
    const std::size_t end = xml.find("</si>", at);
    if (end == std::string_view::npos) {
      // <si/>: an empty string
      strings.emplace_back();
      at += 3;
      continue;
    }
    // A string with mixed formatting is split over several <t> runs; they are joined into one
    // entry, because cells refer to strings by position in this list.
    strings.push_back(TextRuns(xml, at, end));
    at = end + 5;
  }
  return strings;
}

// The space in front of the name keeps "r" from matching the end of a longer attribute name. The
// result is a raw view into the tag, empty when the attribute is absent.
std::string_view Attribute(std::string_view tag, std::string_view name) {
  const std::string key = " " + std::string(name) + "=\"";
  const std::size_t at = tag.find(key);
  if (at == std::string_view::npos) return {};
  const std::size_t from = at + key.size();
  const std::size_t to = tag.find('"', from);
  return to == std::string_view::npos ? std::string_view() : tag.substr(from, to - from);
}

// "BC12" -> (12, 55); (0, 0) when it is no cell reference.
std::pair<int, int> CellReference(std::string_view ref) {
  int column = 0, row = 0;
  std::size_t i = 0;
  // Letters are base-26 digits from A = 1 to Z = 26: B gives 2, then C gives 2 * 26 + 3 = 55. The
  // bounds here and on the row stop the loops before an int can overflow; characters left over
  // then make the reference invalid.
  for (; i < ref.size() && ref[i] >= 'A' && ref[i] <= 'Z' && column < 100000; ++i) {
    column = column * 26 + (ref[i] - 'A' + 1);
  }
  for (; i < ref.size() && ref[i] >= '0' && ref[i] <= '9' && row < 10000000; ++i) {
    row = row * 10 + (ref[i] - '0');
  }
  if (i != ref.size() || row == 0 || column == 0) return {0, 0};
  return {row, column};
}

}  // namespace

// Tests only the signature that opens a zip file, so any such archive passes; whether it holds a
// worksheet is found out in ReadWorkbookCells.
bool LooksLikeWorkbook(std::string_view bytes) { return bytes.substr(0, 4) == "PK\x03\x04"; }

WorkbookCells ReadWorkbookCells(std::string_view bytes) {
  std::map<std::string, ZipPart> parts;
  try {
    parts = ReadZipDirectory(bytes);
  } catch (const FormatError& e) {
    Broken(e.what());
  }
  // The first worksheet by its number: sheet1.xml before sheet2.xml (and sheet10.xml).
  std::string sheetName;
  int sheetNumber = 0;
  for (const auto& [name, part] : parts) {
    constexpr std::string_view kPrefix = "xl/worksheets/sheet";
    if (name.rfind(kPrefix, 0) != 0 || name.size() < kPrefix.size() + 5 ||
        name.substr(name.size() - 4) != ".xml") {
      continue;
    }
    const std::string digits = name.substr(kPrefix.size(), name.size() - kPrefix.size() - 4);
    if (digits.empty() || digits.size() > 6 ||
        digits.find_first_not_of("0123456789") != std::string::npos) {
      continue;
    }
    // The map orders names as text, with "sheet10.xml" ahead of "sheet2.xml", so the numbers are
    // compared instead. At most six digits get this far, which an int can hold.
    const int number = std::stoi(digits);
    if (sheetName.empty() || number < sheetNumber) {
      sheetName = name;
      sheetNumber = number;
    }
  }
  if (sheetName.empty()) Broken("no worksheet");
  std::vector<Text> shared;
  // The shared strings are optional: without them the list stays empty and cells pointing into it
  // read as empty text.
  if (const auto it = parts.find("xl/sharedStrings.xml"); it != parts.end()) {
    shared = SharedStrings(Unpack(bytes, it->second, it->first));
  }
  const std::string sheet = Unpack(bytes, parts.at(sheetName), sheetName);
  const std::string_view xml = sheet;

  WorkbookCells cells;
  // The space in "<c " keeps <col> and <cols> from being taken for cells.
  for (std::size_t at = xml.find("<c "); at != std::string_view::npos; at = xml.find("<c ", at)) {
    const std::size_t tagEnd = xml.find('>', at);
    if (tagEnd == std::string_view::npos) break;
    const std::string_view tag = xml.substr(at, tagEnd - at + 1);
    const auto [row, column] = CellReference(Attribute(tag, "r"));
    at = tagEnd + 1;
    if (tag[tag.size() - 2] == '/' || row == 0) continue;  // an empty cell
    const std::size_t end = xml.find("</c>", at);
    if (end == std::string_view::npos) break;
    const std::string_view type = Attribute(tag, "t");
    Text value;
    if (type == "inlineStr") {
      value = TextRuns(xml, at, end);
    } else {
      const std::size_t v = xml.find("<v>", at);
      // The search may run on into a later cell, so a <v> counts only if it lies before this
      // cell's end.
      if (v != std::string_view::npos && v < end) {
        const std::size_t vEnd = xml.find("</v>", v);
        const Text raw = DecodeXmlText(xml.substr(v + 3, std::min(vEnd, end) - v - 3));
        if (type == "s") {
          const std::string index = ToUtf8(raw);
          const bool digits = !index.empty() && index.size() < 10 &&
                              index.find_first_not_of("0123456789") == std::string::npos;
          // Anything but a short run of digits becomes an index one past the list, which the next
          // check turns into empty text.
          const std::size_t k = digits ? std::stoul(index) : shared.size();
          if (k < shared.size()) value = shared[k];
        } else {
          value = raw;
        }
      }
    }
    // A cell without a usable value is still entered, with empty text; if a reference occurs
    // twice, the later cell wins.
    cells[{row, column}] = std::move(value);
    at = end + 4;
  }
  return cells;
}

}  // namespace korvane
