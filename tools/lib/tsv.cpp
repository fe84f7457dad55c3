/*
 * Reads and writes whole files and splits tab-separated text into rows. TsvReader walks the
 * content once, its constructor taking the first usable line as the header and each Next()
 * replacing the current cells. ParseTsv drives that reader and copies the rows into a TsvFile that
 * no longer depends on the content.
 */
#include "tools/lib/tsv.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <system_error>
#include <utility>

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

TsvReader::TsvReader(std::string name, std::string_view content)
    : name_(std::move(name)), content_(content) {
  // A UTF-8 byte order mark would otherwise become part of the first column's name.
  if (content_.substr(0, 3) == "\xEF\xBB\xBF") position_ = 3;
  if (!NextLine()) throw DataError(name_ + ": the file has no header row");
  // The header needs its own strings because cells_ is refilled by the next row.
  header_.assign(cells_.begin(), cells_.end());
}

std::size_t TsvReader::Column(const std::string& columnName) const {
  for (std::size_t i = 0; i < header_.size(); ++i) {
    if (header_[i] == columnName) return i;
  }
  throw DataError(name_ + ": the header has no column \"" + columnName + "\"");
}

bool TsvReader::NextLine() {
  while (position_ < content_.size()) {
    std::size_t end = content_.find('\n', position_);
    if (end == std::string_view::npos) end = content_.size();
    std::string_view line = content_.substr(position_, end - position_);
    // After a last line without a newline this lands one past the end, which the loop condition
    // catches before substr is called again.
    position_ = end + 1;
    // Skipped lines are counted too, so messages give the real position in the file.
    ++line_;
    // The CR goes first, so that a line holding only CR LF counts as blank.
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (line.empty() || line[0] == '#') continue;
    cells_.clear();
    // Empty cells are kept: "a", tab, tab, "b" gives three cells, and a trailing tab adds an empty
    // last one.
    for (;;) {
      const std::size_t tab = line.find('\t');
      cells_.push_back(line.substr(0, tab));
      if (tab == std::string_view::npos) break;
      line.remove_prefix(tab + 1);
    }
    return true;
  }
  return false;
}

bool TsvReader::Next() {
  if (!NextLine()) return false;
  // This check makes an index from Column() valid in every row that Next() accepts.
  if (cells_.size() != header_.size()) {
    throw DataError(name_ + ":" + std::to_string(line_) + ": " + std::to_string(cells_.size()) +
                    " cells, the header has " + std::to_string(header_.size()));
  }
  return true;
}

TsvFile ParseTsv(const std::string& name, const std::string& content) {
  TsvReader reader(name, content);
  TsvFile file;
  file.name = name;
  file.header = reader.header();
  while (reader.Next()) {
    file.rows.push_back({reader.line(), {reader.cells().begin(), reader.cells().end()}});
  }
  return file;
}

std::string ReadWholeFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw DataError(path + ": cannot be opened");
  std::string bytes;
  std::error_code error;
  const std::uintmax_t size = std::filesystem::file_size(path, error);
  // The size is only a hint for the allocation; if it cannot be had, reading goes on without it.
  if (!error) bytes.reserve(size);
  char buffer[1 << 16];
  // The last, short read sets the fail state but still delivers bytes, so gcount() decides: 70000
  // bytes arrive as 65536 and then 4464.
  while (in.read(buffer, sizeof buffer) || in.gcount() > 0) {
    bytes.append(buffer, static_cast<std::size_t>(in.gcount()));
  }
  if (in.bad()) throw DataError(path + ": cannot be read");
  return bytes;
}

TsvFile ReadTsvFile(const std::string& path) { return ParseTsv(path, ReadWholeFile(path)); }

void WriteWholeFile(const std::string& path, const std::string& bytes) {
  // Staying beside the target keeps the rename within one directory; the target is untouched until
  // then.
  const std::string temporary = path + ".tmp";
  {
    std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
    if (!out) throw DataError(temporary + ": cannot be created");
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    // Flushing brings out errors of buffered writes before the check, and the end of the scope
    // closes the file before it is renamed.
    out.flush();
    if (!out) throw DataError(temporary + ": cannot be written");
  }
  if (std::rename(temporary.c_str(), path.c_str()) != 0) {
    std::remove(temporary.c_str());
    throw DataError(path + ": cannot be replaced");
  }
}

}  // namespace korvane::tools
