// Tab-separated data files with a header row: the category tree and the sample goods.
#pragma once

#include <map>
#include <stdexcept>
#include <string>
#include <vector>

namespace korvane::tools {

// A data file that cannot be used; the message names the file, line and what is wrong.
class DataError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

struct TsvRow {
  int line = 0;  // 1-based line number in the file (the header is line 1)
  std::vector<std::string> cells;
};

struct TsvFile {
  std::string name;  // as given, for messages
  std::vector<std::string> header;
  std::vector<TsvRow> rows;

  // Index of the named column; throws DataError when the header lacks it.
  std::size_t Column(const std::string& columnName) const;
  // "file:line: " for messages about one row.
  std::string Where(const TsvRow& row) const;
};

// Reads UTF-8 text with LF or CR LF line ends; blank lines and lines starting with "#" are
// skipped. Every row must have as many cells as the header.
TsvFile ParseTsv(const std::string& name, const std::string& content);
TsvFile ReadTsvFile(const std::string& path);

std::string ReadWholeFile(const std::string& path);
// Writes through a temporary file and a rename, so a reader never sees half a file.
void WriteWholeFile(const std::string& path, const std::string& bytes);

}  // namespace korvane::tools
