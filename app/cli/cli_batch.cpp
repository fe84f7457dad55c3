// korvane-cli batch <file.txt> [-o out.xlsx]

#include "app/cli/cli_batch.h"

#include <filesystem>
#include <iostream>
#include <optional>
#include <string>
#include <vector>

#include "app/cli/console_runtime.h"
#include "app/cli/subcommands.h"
#include "batch/batch_run.h"
#include "platform/system/system_clock.h"
#include "platform/xlsx/xlsx_spreadsheet.h"

namespace korvane::cli {

namespace {

// Exit status by how the batch ended.
constexpr int kWritten = 0;
constexpr int kNothingWritten = 1;
constexpr int kRejected = 2;

constexpr char kUsage[] = "usage: korvane-cli batch <file.txt> [-o out.xlsx]\n";

}  // namespace

int RunBatchCommand(const std::vector<std::string>& args, const Settings& settings) {
  std::optional<std::string> input, output;
  for (std::size_t i = 0; i < args.size(); ++i) {
    if (args[i] == "-o" && i + 1 < args.size() && !output) {
      output = args[++i];
    } else if (!input && args[i] != "-o") {
      input = args[i];
    } else {
      std::cerr << kUsage;
      return kUsageError;
    }
  }
  if (!input) {
    std::cerr << kUsage;
    return kUsageError;
  }

  SystemClock clock;
  // A console has no desktop program to hand the workbook to; its path is printed instead.
  XlsxSpreadsheet sheet(std::filesystem::current_path(), clock, nullptr);
  if (output) sheet.WriteTo(std::filesystem::absolute(*output));
  GivenPathDialog dialog(FromUtf8(*input));
  ConsoleRuntime console(settings, std::cerr, {.spreadsheet = &sheet, .fileDialog = &dialog});

  const BatchOutcome outcome = RunBatchLookupWithOutcome(console.rt());
  if (!outcome.started) {
    std::cerr << "korvane-cli: not a .txt file: " << *input << "\n";
    return kRejected;
  }
  if (outcome.accepted == 0) {
    std::cerr << "korvane-cli: no goods address in " << *input << "\n";
    return kNothingWritten;
  }
  if (!sheet.Written()) {
    std::cerr << "korvane-cli: the workbook could not be written"
              << (sheet.Path().empty() ? std::string() : ": " + sheet.Path().string()) << "\n";
    return kNothingWritten;
  }
  std::cout << sheet.Path().string() << "\n"
            << "rows written: " << outcome.rows
            << ", addresses without a row: " << outcome.accepted - outcome.rows;
  if (outcome.processed < outcome.accepted) {
    std::cout << " (" << outcome.accepted - outcome.processed << " not looked up)";
  }
  std::cout << std::endl;
  return kWritten;
}

}  // namespace korvane::cli
