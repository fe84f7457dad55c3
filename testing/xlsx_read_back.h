// Test helper: reads the cells of a written .xlsx back the way a spreadsheet program would,
// by unzipping its parts (the unzip program) and parsing the shared strings and the first
// worksheet. Only what libxlsxwriter writes for string cells is understood.
#pragma once

#include <cstdio>
#include <filesystem>
#include <map>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "text/text.h"

namespace korvane::xlsx_read_back {

using Cells = std::map<std::pair<int, int>, Text>;

inline std::string ShellQuoted(const std::string& s) {
  std::string out = "'";
  for (char c : s) {
    if (c == '\'') {
      out += "'\\''";
    } else {
      out += c;
    }
  }
  return out + "'";
}

// The bytes of one part of the package; throws when the file is no zip or lacks the part.
inline std::string ReadPart(const std::filesystem::path& file, const std::string& part) {
  const std::string command =
      "unzip -p " + ShellQuoted(file.string()) + " " + ShellQuoted(part) + " 2>/dev/null";
  std::FILE* pipe = ::popen(command.c_str(), "r");
  if (pipe == nullptr) throw std::runtime_error("cannot run unzip");
  std::string out;
  char buffer[4096];
  for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) out.append(buffer, n);
  const int status = ::pclose(pipe);
  if (status != 0 || out.empty()) {
    throw std::runtime_error("no part " + part + " in " + file.string());
  }
  return out;
}

inline int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// XML character data to text: the five entities, numeric references, and the "_xHHHH_"
// escapes that spreadsheet programs decode inside shared strings.
inline Text DecodeCellXml(const std::string& xml) {
  std::string plain;
  for (std::size_t i = 0; i < xml.size();) {
    if (xml[i] != '&') {
      plain += xml[i++];
      continue;
    }
    const std::size_t end = xml.find(';', i);
    if (end == std::string::npos) throw std::runtime_error("broken entity in " + xml);
    const std::string name = xml.substr(i + 1, end - i - 1);
    if (name == "amp") {
      plain += '&';
    } else if (name == "lt") {
      plain += '<';
    } else if (name == "gt") {
      plain += '>';
    } else if (name == "quot") {
      plain += '"';
    } else if (name == "apos") {
      plain += '\'';
    } else if (!name.empty() && name[0] == '#') {
      const bool hex = name.size() > 1 && name[1] == 'x';
      const long code = std::stol(name.substr(hex ? 2 : 1), nullptr, hex ? 16 : 10);
      plain += ToUtf8(Text(1, static_cast<char16_t>(code)));
    } else {
      throw std::runtime_error("unknown entity &" + name + ";");
    }
    i = end + 1;
  }
  const Text text = FromUtf8(plain);
  Text out;
  for (std::size_t i = 0; i < text.size();) {
    if (i + 7 <= text.size() && text[i] == u'_' && text[i + 1] == u'x' && text[i + 6] == u'_') {
      int code = 0;
      bool hex = true;
      for (std::size_t k = i + 2; k < i + 6; ++k) {
        const int v = text[k] < 0x80 ? HexValue(static_cast<char>(text[k])) : -1;
        hex = hex && v >= 0;
        code = code * 16 + (v < 0 ? 0 : v);
      }
      if (hex) {
        out += static_cast<char16_t>(code);
        i += 7;
        continue;
      }
    }
    out += text[i++];
  }
  return out;
}

// The character data of every <t> element in xml, joined (rich-text runs included).
inline Text JoinedT(const std::string& xml) {
  std::string joined;
  for (std::size_t at = 0; (at = xml.find("<t", at)) != std::string::npos;) {
    const char next = at + 2 < xml.size() ? xml[at + 2] : '\0';
    if (next != '>' && next != ' ') {
      at += 2;
      continue;
    }
    const std::size_t open = xml.find('>', at);
    if (xml[open - 1] == '/') {  // <t/>
      at = open;
      continue;
    }
    const std::size_t close = xml.find("</t>", open);
    joined += xml.substr(open + 1, close - open - 1);
    at = close;
  }
  return DecodeCellXml(joined);
}

inline std::string Attribute(const std::string& tag, const std::string& name) {
  const std::string key = " " + name + "=\"";
  const std::size_t at = tag.find(key);
  if (at == std::string::npos) return {};
  const std::size_t start = at + key.size();
  return tag.substr(start, tag.find('"', start) - start);
}

// "B12" to (12, 2).
inline std::pair<int, int> CellPosition(const std::string& ref) {
  int column = 0;
  std::size_t i = 0;
  for (; i < ref.size() && ref[i] >= 'A' && ref[i] <= 'Z'; ++i)
    column = column * 26 + ref[i] - 'A' + 1;
  return {std::stoi(ref.substr(i)), column};
}

inline Cells ReadCells(const std::filesystem::path& file) {
  std::vector<Text> shared;
  std::string strings;
  try {
    strings = ReadPart(file, "xl/sharedStrings.xml");
  } catch (const std::runtime_error&) {  // a sheet without any text has no shared strings
  }
  for (std::size_t at = 0; (at = strings.find("<si>", at)) != std::string::npos;) {
    const std::size_t end = strings.find("</si>", at);
    shared.push_back(JoinedT(strings.substr(at, end - at)));
    at = end;
  }

  const std::string sheet = ReadPart(file, "xl/worksheets/sheet1.xml");
  Cells cells;
  for (std::size_t at = 0; (at = sheet.find("<c ", at)) != std::string::npos;) {
    const std::size_t tagEnd = sheet.find('>', at);
    const std::string tag = sheet.substr(at, tagEnd - at + 1);
    const std::pair<int, int> position = CellPosition(Attribute(tag, "r"));
    if (tag[tag.size() - 2] == '/') {  // an empty, formatted cell
      at = tagEnd;
      continue;
    }
    const std::size_t end = sheet.find("</c>", tagEnd);
    const std::string body = sheet.substr(tagEnd + 1, end - tagEnd - 1);
    const std::string type = Attribute(tag, "t");
    auto value = [&] {
      const std::size_t v = body.find("<v>");
      return v == std::string::npos ? std::string() : body.substr(v + 3, body.find("</v>") - v - 3);
    };
    if (type == "s") {
      cells[position] = shared.at(std::stoul(value()));
    } else if (type == "inlineStr") {
      cells[position] = JoinedT(body);
    } else {
      cells[position] = DecodeCellXml(value());
    }
    at = end;
  }
  return cells;
}

}  // namespace korvane::xlsx_read_back
