// korvane-cli batch <file.txt> [-o out.xlsx] [--quiet]

#include <filesystem>
#include <iostream>
#include <optional>
#include <string>
#include <vector>

#include "app/cli/arguments.h"
#include "app/cli/console_runtime.h"
#include "app/cli/interrupt.h"
#include "app/cli/subcommands.h"
#include "batch/batch_run.h"
#include "platform/system/console.h"
#include "platform/system/path_text.h"
#include "platform/system/system_clock.h"
#include "platform/xlsx/xlsx_spreadsheet.h"
#include "text/json_text.h"

namespace korvane::cli {

namespace {

// Exit status by how the batch ended.
constexpr int kWritten = 0;
constexpr int kNothingWritten = 1;
constexpr int kRejected = 2;
// The same statuses as a lookup's that met no service or no marketplace.
constexpr int kServiceUnreachable = 5;
constexpr int kMarketUnreachable = 7;

// Progress on standard error: a bar redrawn in place on a terminal, a line per address
// otherwise (a log file or a pipe).
class ProgressPrinter {
 public:
  ProgressPrinter() : terminal_(StandardErrorIsTerminal()) {}
  ~ProgressPrinter() {
    if (drawn_) std::cerr << "\n";
  }
  ProgressPrinter(const ProgressPrinter&) = delete;
  ProgressPrinter& operator=(const ProgressPrinter&) = delete;

  void Show(const BatchProgress& p) {
    const std::string count = std::to_string(p.done) + "/" + std::to_string(p.total);
    // A list line is outside text: an escape in it would retitle or clear the terminal.
    const std::string address = TerminalSafe(ToUtf8(p.address));
    if (!terminal_) {
      std::cerr << count << " " << ToUtf8(RowStatusText(p.status)) << " " << address << std::endl;
      return;
    }
    constexpr int kBarWidth = 24;
    const int filled = p.total > 0 ? p.done * kBarWidth / p.total : kBarWidth;
    std::string line =
        "[" + std::string(filled, '#') + std::string(kBarWidth - filled, '-') + "] " + count + " ";
    const std::size_t width = TerminalColumns();
    // The address is cut to the line, on a character boundary, so the bar stays on one line.
    std::size_t room = width > line.size() + 1 ? width - line.size() - 1 : 0;
    std::size_t cut = 0;
    for (std::size_t used = 0; cut < address.size() && used < room; ++used) {
      ++cut;
      while (cut < address.size() && (static_cast<unsigned char>(address[cut]) & 0xC0) == 0x80) {
        ++cut;
      }
    }
    std::cerr << "\r\033[K" << line << address.substr(0, cut) << std::flush;
    drawn_ = true;
  }

 private:
  bool terminal_;
  bool drawn_ = false;
};

}  // namespace

int RunBatchCommand(const std::vector<std::string>& args, const Settings& settings) {
  const Arguments parsed = ParseArguments(args, {{"-o", "a file name"}, {"--quiet"}});
  if (parsed.Refused()) return RefuseCommandLine(parsed.refusal, "batch");
  if (parsed.operands.size() != 1 || parsed.Count("-o") > 1 || parsed.Count("--quiet") > 1) {
    return RefuseCommandLine("", "batch");
  }
  const std::optional<std::string> input = parsed.operands.front();
  const std::optional<std::string> output = parsed.Value("-o");
  const bool quiet = parsed.Has("--quiet");

  SystemClock clock;
  // A console has no desktop program to hand the workbook to; its path is printed instead.
  XlsxSpreadsheet sheet(std::filesystem::current_path(), clock, nullptr);
  if (output) sheet.WriteTo(std::filesystem::absolute(PathFromUtf8(*output)));
  ConsoleRuntime console(settings, std::cerr, {.spreadsheet = &sheet});

  BatchOutcome outcome;
  StopOnTerminate();
  {
    std::optional<ProgressPrinter> printer;
    if (!quiet) printer.emplace();
    BatchHooks hooks;
    if (printer) hooks.progress = [&](const BatchProgress& p) { printer->Show(p); };
    hooks.showSummary = false;
    outcome = RunBatchLookupOnFile(console.rt(), FromUtf8(*input), hooks);
  }
  if (!outcome.started) {
    std::cerr << "korvane-cli: not a .txt file: " << *input << "\n";
    return kRejected;
  }
  // Why nothing was written has been told on standard error, as the window's message.
  if (outcome.serviceUnreachable) return kServiceUnreachable;
  if (outcome.accepted == 0 || !outcome.written) return kNothingWritten;
  std::cout << ToUtf8(BatchSummaryText(outcome)) << std::endl;
  if (outcome.interrupted) return kInterrupted;
  return outcome.marketUnreachable ? kMarketUnreachable : kWritten;
}

}  // namespace korvane::cli
