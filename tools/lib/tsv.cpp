#include "tools/lib/tsv.h"

#include <cstdio>
#include <fstream>
#include <sstream>

namespace korvane::tools {

std::size_t TsvFile::Column(const std::string& columnName) const {
  for (std::size_t i = 0; i < header.size(); ++i) {
    if (header[i] == columnName) return i;
  }
  throw DataError(name + ": the header has no column \"" + columnName + "\"");
}

std::string TsvFile::Where(const TsvRow& row) const {
  return name + ":" + std::to_string(row.line) + ": ";
}

namespace {

std::vector<std::string> SplitTabs(const std::string& line) {
  std::vector<std::string> cells;
  std::size_t start = 0;
  for (;;) {
    const std::size_t tab = line.find('\t', start);
    if (tab == std::string::npos) {
      cells.push_back(line.substr(start));
      return cells;
    }
    cells.push_back(line.substr(start, tab - start));
    start = tab + 1;
  }
}

}  // namespace

TsvFile ParseTsv(const std::string& name, const std::string& content) {
  TsvFile file;
  file.name = name;
  std::size_t start = 0;
  int lineNumber = 0;
  if (content.compare(0, 3, "\xEF\xBB\xBF") == 0) start = 3;
  while (start < content.size()) {
    std::size_t end = content.find('\n', start);
    if (end == std::string::npos) end = content.size();
    std::string line = content.substr(start, end - start);
    start = end + 1;
    ++lineNumber;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.empty() || line[0] == '#') continue;
    std::vector<std::string> cells = SplitTabs(line);
    if (file.header.empty()) {
      file.header = std::move(cells);
      continue;
    }
    if (cells.size() != file.header.size()) {
      throw DataError(name + ":" + std::to_string(lineNumber) + ": " +
                      std::to_string(cells.size()) + " cells, the header has " +
                      std::to_string(file.header.size()));
    }
    file.rows.push_back({lineNumber, std::move(cells)});
  }
  if (file.header.empty()) throw DataError(name + ": the file has no header row");
  return file;
}

std::string ReadWholeFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw DataError(path + ": cannot be opened");
  std::ostringstream bytes;
  bytes << in.rdbuf();
  if (in.bad()) throw DataError(path + ": cannot be read");
  return bytes.str();
}

TsvFile ReadTsvFile(const std::string& path) { return ParseTsv(path, ReadWholeFile(path)); }

void WriteWholeFile(const std::string& path, const std::string& bytes) {
  const std::string temporary = path + ".tmp";
  {
    std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
    if (!out) throw DataError(temporary + ": cannot be created");
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    out.flush();
    if (!out) throw DataError(temporary + ": cannot be written");
  }
  if (std::rename(temporary.c_str(), path.c_str()) != 0) {
    std::remove(temporary.c_str());
    throw DataError(path + ": cannot be replaced");
  }
}

}  // namespace korvane::tools
