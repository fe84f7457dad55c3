#include "app/cli/suggest_cli_support.h"

#include <cstdio>
#include <iostream>

#include "platform/system/system_clock.h"
#include "platform/xlsx/xlsx_spreadsheet.h"
#include "text/error.h"
#include "text/json_text.h"

namespace korvane::cli {

bool ParsePositive(const std::string& text, std::size_t& value) {
  if (text.empty() || text.size() > 9) return false;
  for (const char c : text) {
    if (c < '0' || c > '9') return false;
  }
  value = std::stoul(text);
  return value > 0;
}

bool TakeLimit(const std::vector<std::string>& args, std::size_t& i, std::size_t& limit,
               const char* usage) {
  const std::string& arg = args[i];
  const bool joined = arg != "--limit";
  if (!joined && i + 1 == args.size()) {
    std::cerr << "korvane-cli: --limit needs a number\n" << usage;
    return false;
  }
  const std::string value = joined ? arg.substr(8) : args[++i];
  if (!ParsePositive(value, limit)) {
    std::cerr << "korvane-cli: --limit takes a positive whole number, not " << value << "\n"
              << usage;
    return false;
  }
  return true;
}

std::string Field(const Text& text) {
  std::string utf8 = TerminalSafe(ToUtf8(text));
  for (char& c : utf8) {
    if (c == '\t') c = ' ';
  }
  return utf8;
}

std::string ConfidenceText(double confidence) {
  char buffer[16];
  std::snprintf(buffer, sizeof buffer, "%.3f", confidence);
  return buffer;
}

void WriteRowsToWorkbook(const std::filesystem::path& file,
                         const std::vector<std::vector<Text>>& rows) {
  SystemClock clock;
  XlsxSpreadsheet sheet(file.parent_path(), clock, nullptr);
  sheet.WriteTo(file);
  sheet.Start();
  for (std::size_t r = 0; r < rows.size(); ++r) {
    for (std::size_t c = 0; c < rows[r].size(); ++c) {
      if (!rows[r][c].empty()) {
        sheet.SetCell(static_cast<int>(r) + 1, static_cast<int>(c) + 1, rows[r][c]);
      }
    }
  }
  sheet.Release();
  if (!sheet.Written()) throw PlatformError("the workbook could not be written");
}

}  // namespace korvane::cli
