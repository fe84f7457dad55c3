// Tab-separated data files with a header row: the category tree and the sample goods.
#pragma once

#include <map>
#include <stdexcept>
#include <string>
#include <string_view>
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

// The same reading row by row, each row's cells as views into content, so that a large file
// is not copied cell by cell. content must outlive the reader.
class TsvReader {
 public:
  // Reads up to the header row; throws DataError when the content has none.
  TsvReader(std::string name, std::string_view content);

  const std::string& name() const { return name_; }
  const std::vector<std::string>& header() const { return header_; }
  // Index of the named column; throws DataError when the header lacks it.
  std::size_t Column(const std::string& columnName) const;
  // Moves to the next row; false at the end. Throws DataError for a row whose number of
  // cells is not the header's.
  bool Next();
  // The current row: its 1-based line number and its cells, valid until the next Next().
  int line() const { return line_; }
  const std::vector<std::string_view>& cells() const { return cells_; }

 private:
  // The next line that is neither blank nor a comment, split into cells_; false at the end.
  bool NextLine();

  std::string name_;
  std::string_view content_;
  std::size_t position_ = 0;
  int line_ = 0;
  std::vector<std::string> header_;
  std::vector<std::string_view> cells_;
};
TsvFile ReadTsvFile(const std::string& path);

std::string ReadWholeFile(const std::string& path);
// Writes through a temporary file and a rename, so a reader never sees half a file.
void WriteWholeFile(const std::string& path, const std::string& bytes);

}  // namespace korvane::tools
