#include "app/cli/console_runtime.h"

#include <filesystem>
#include <ostream>

#include "app/cli/interrupt.h"
#include "app/client_id.h"
#include "platform/codec/make_codec.h"
#include "platform/curl/curl_http_client.h"
#include "platform/sqlite/sqlite_history_store.h"
#include "platform/system/process_info.h"
#include "platform/system/std_file_reader.h"
#include "platform/system/std_random.h"
#include "platform/system/system_clock.h"
#include "text/error.h"
#include "text/guarded.h"
#include "text/json_text.h"

namespace korvane {

void ConsoleBrowser::GoBack() { throw PlatformError("no history"); }
void ConsoleBrowser::GoForward() { throw PlatformError("no history"); }

void ConsoleSpreadsheet::Start() { throw PlatformError("no spreadsheet here"); }
void ConsoleSpreadsheet::SetCell(int row, int column, const Text& value) {
  (void)row;
  (void)column;
  (void)value;
  throw PlatformError("no spreadsheet here");
}
void ConsoleSpreadsheet::Show() { throw PlatformError("no spreadsheet here"); }
// Does not throw like its siblings, so cleaning up after a failed Start raises no second error.
void ConsoleSpreadsheet::Release() {}

void ConsoleShell::OpenUrl(const Text& address) {
  messages_ << "open: " << TerminalSafe(ToUtf8(address)) << std::endl;
}
void ConsoleShell::OpenFile(const Text& path) {
  messages_ << "open: " << TerminalSafe(ToUtf8(path)) << std::endl;
}
Text ConsoleShell::ProgramFolder() {
  const std::filesystem::path folder = ExecutableFolder();
  if (folder.empty()) return u"./";
  // Joining an empty path adds a trailing separator, /opt/app becoming /opt/app/, so a file name
  // can be appended directly; the "./" fallback ends the same way.
  return (folder / "").u16string();
}

// Finds only what RegWriteDword stored in this object: nothing is kept between runs, and a value
// read before it is written throws.
Text ConsoleRegistry::RegRead(const Text& valuePath) {
  auto it = values_.find(valuePath);
  if (it == values_.end()) throw PlatformError("no such registry value");
  return it->second;
}
void ConsoleRegistry::RegWriteDword(const Text& valuePath, std::uint32_t value) {
  values_[valuePath] = ToText(value);
}

std::string ConsoleSystemInfo::MachineUniqueId() { return MachineId(); }

ConsoleRuntime::ConsoleRuntime(Settings settings, std::ostream& messages, const Ports& overrides)
    : form1_(messages),
      http_(std::make_unique<CurlHttpClient>()),
      cache_(std::make_unique<CachingHttpClient>(
          *http_, std::vector<Text>{settings.ServiceBaseA, settings.ServiceBaseB}, CacheFolder(),
          settings.CacheMaxBytes)),
      clock_(std::make_unique<SystemClock>()),
      random_(std::make_unique<StdRandom>()),
      shell_(messages),
      codec_(MakeCodec(settings.AnsiCodePage)),
      files_(std::make_unique<StdFileReader>()),
      history_(std::make_unique<SqliteHistoryStore>(ProgramDataPath() / "history.sqlite3")) {
  const Ports console{.form1 = &form1_,
                      .form4 = &form4_,
                      .webBrowser1 = &webBrowser1_,
                      .http = cache_.get(),
                      .pump = &pump_,
                      .clock = clock_.get(),
                      .random = random_.get(),
                      .shell = &shell_,
                      .registry = &registry_,
                      .spreadsheet = &spreadsheet_,
                      .fileDialog = &fileDialog_,
                      .codec = codec_.get(),
                      .system = &system_,
                      .files = files_.get(),
                      .history = history_.get()};
  rt_ = std::make_unique<Runtime>(std::move(settings), overrides.Or(console));
  Guarded([&] { rt_->session.clientId = ClientId(system_); });
  http_->SetCancellation(&rt_->cancel);
  http_->SetBodyLimit(rt_->settings.MaxBodyBytes);
  http_->SetCodecs(MakeCodec);
  cli::ForwardInterruptsTo(&rt_->cancel);
}

// Runs before the members are destroyed, so a late Ctrl-C cannot reach a cancellation that is
// gone. There is one forwarding slot for the whole process, so two of these objects must not
// overlap.
ConsoleRuntime::~ConsoleRuntime() { cli::ForwardInterruptsTo(nullptr); }

}  // namespace korvane
