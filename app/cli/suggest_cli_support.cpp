#include "app/cli/suggest_cli_support.h"

#include <cstdio>
#include <fstream>
#include <iostream>
#include <system_error>

#include "platform/sqlite/sqlite_history_store.h"
#include "platform/system/mapped_file.h"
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

KeptLeaves KeptLeavesInDataFolder() {
  const std::filesystem::path folder = ProgramDataPath();
  if (folder.empty()) return {};
  const auto file = [folder](const std::string& key) {
    return folder / ("suggest-leaves-" + key + ".bin");
  };
  KeptLeaves kept;
  // Mapped, not read: a suggestion touches only the pages it scores, and the file is only
  // ever replaced by a rename, never rewritten in place under a mapping.
  kept.read = [file](const std::string& key) { return MapReadOnly(file(key), false); };
  kept.keep = [folder, file](const std::string& key, std::string_view bytes) {
    std::error_code ignored;
    std::filesystem::create_directories(folder, ignored);
    // Only the latest tables' leaves are worth keeping.
    for (const auto& entry : std::filesystem::directory_iterator(folder, ignored)) {
      const std::string name = entry.path().filename().string();
      if (name.rfind("suggest-leaves-", 0) == 0) std::filesystem::remove(entry.path(), ignored);
    }
    const std::filesystem::path target = file(key);
    std::filesystem::path scratch = target;
    scratch += ".part";
    {
      std::ofstream out(scratch, std::ios::binary | std::ios::trunc);
      out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
      if (!out) {
        std::filesystem::remove(scratch, ignored);
        return;
      }
    }
    std::filesystem::rename(scratch, target, ignored);
  };
  return kept;
}

}  // namespace korvane::cli
