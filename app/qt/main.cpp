// Korvane, the desktop program: the main window, its login window and the adapters behind
// them. Its options are in program_options.h; the demo uses "--lookup" to show the window doing
// the main job.
#include <QApplication>
#include <QPushButton>
#include <QStandardPaths>
#include <QTimer>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/qt/form1.h"
#include "app/qt/program_icon.h"
#include "app/qt/program_options.h"
#include "app/settings_loader.h"
#include "app/startup.h"
#include "login/qt/form4.h"
#include "platform/bug_log.h"
#include "platform/cache/caching_http_client.h"
#include "platform/codec/make_codec.h"
#include "platform/curl/curl_http_client.h"
#include "platform/qt/browser_profile.h"
#include "platform/qt/qt_event_pump.h"
#include "platform/qt/qt_registry.h"
#include "platform/qt/qt_setup.h"
#include "platform/qt/qt_shell.h"
#include "platform/qt/qt_system_info.h"
#include "platform/sqlite/sqlite_history_store.h"
#include "platform/system/environment.h"
#include "platform/system/file_bug_log.h"
#include "platform/system/std_file_reader.h"
#include "platform/system/std_random.h"
#include "platform/system/system_clock.h"
#include "platform/xlsx/xlsx_spreadsheet.h"

namespace {

// The batch's workbooks go to the user's documents folder.
std::filesystem::path WorkbookFolder() {
  QString folder = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
  if (folder.isEmpty()) folder = QStandardPaths::writableLocation(QStandardPaths::HomeLocation);
  return {folder.toStdU16String()};
}

void RunScriptedLookups(korvane::Form1& form1, const korvane::ProgramOptions& options) {
  for (const std::string& input : options.lookups) {
    form1.SetText("Text2", korvane::FromUtf8(input));
    if (auto* button = qobject_cast<QPushButton*>(&form1.Control("Command7"))) button->click();
    std::printf("%s\n%s\n%s\n", input.c_str(), korvane::ToUtf8(form1.GetCaption("Label2")).c_str(),
                korvane::ToUtf8(form1.GetCaption("Label3")).c_str());
    std::fflush(stdout);
  }
  if (options.exitAfterLookups) QApplication::closeAllWindows();
}

}  // namespace

int main(int argc, char** argv) {
  korvane::FollowProgramLanguage(argv);
  // Read before Qt starts, so that --help and --version need no display.
  const korvane::ParsedCommandLine commandLine = korvane::ParseProgramCommandLine(
      std::vector<std::string>(argv, argv + argc), korvane::CurrentEnvironment());
  using Action = korvane::ParsedCommandLine::Action;
  if (commandLine.action == Action::kRefuse) {
    std::fputs(commandLine.text.c_str(), stderr);
    return korvane::kCommandLineRefused;
  }
  if (commandLine.action != Action::kRun) {
    std::fputs(commandLine.text.c_str(), stdout);
    return 0;
  }
  for (const std::string& warning : commandLine.warnings) {
    std::fprintf(stderr, "Korvane: warning: %s\n", warning.c_str());
  }
  const korvane::ProgramOptions& options = commandLine.options;
  const korvane::Settings& settings = options.settings;

  korvane::PrepareQtProcess();
  QApplication app(argc, argv);
  // The released program keeps its bugs in the data folder; tests and debug builds crash on them.
  std::optional<korvane::FileBugLog> bugLog;
  if (!korvane::BugsFailLoudly(std::getenv("KORVANE_FAIL_ON_BUG"))) {
    bugLog.emplace(std::filesystem::path(korvane::ProgramDataFolder().toStdU16String()) /
                   korvane::kBugLogName);
    korvane::InstallBugLog(&*bugLog);
  }
  QApplication::setWindowIcon(korvane::ProgramIcon());
  QGuiApplication::setDesktopFileName("org.korvane.Korvane");
  korvane::ApplyProgramLook(app);
  // Before the windows, so that it goes after them and their pages.
  korvane::BrowserProfile::Keeper browserProfile;

  // The pump watches the requests' sockets, so a fetch in the window is seen as it lands.
  korvane::QtEventPump pump;
  korvane::CurlHttpClient http({}, &pump);
  const std::unique_ptr<korvane::Codec> codec = korvane::MakeCodec(settings.AnsiCodePage);
  http.SetCodecs(korvane::MakeCodec);
  korvane::CachingHttpClient cache(http, {settings.ServiceBaseA, settings.ServiceBaseB},
                                   korvane::CacheFolder(), settings.CacheMaxBytes);
  korvane::SystemClock clock;
  korvane::StdRandom random;
  korvane::QtShell shell;
  korvane::QtRegistry registry;
  korvane::QtSystemInfo system;
  korvane::StdFileReader files;
  korvane::XlsxSpreadsheet spreadsheet(WorkbookFolder(), clock, &shell);
  korvane::SqliteHistoryStore history(korvane::ProgramDataPath() / "history.sqlite3");

  korvane::WindowMemory memory;
  korvane::Form1 form1(settings.AppTitle);
  form1.SetMemory(&memory);
  korvane::Form4 form4;
  form4.KeepClearOf(&form1.Control("Command6"));
  // Every port in the order of Ports; each has its own type, so a misplaced one cannot compile.
  korvane::Runtime rt(settings, {&form1, &form4, &form1.WebBrowser1(), &cache, &pump, &clock,
                                 &random, &shell, &registry, &spreadsheet, &form1.CommonDialog1(),
                                 codec.get(), &system, &files, &history});
  form1.Attach(rt);
  form4.Attach(rt);
  http.SetCancellation(&rt.cancel);
  http.SetBodyLimit(rt.settings.MaxBodyBytes);

  // No window is shown while the start runs; a message box closing then must not count as the
  // last window going.
  app.setQuitOnLastWindowClosed(false);
  bool restart = false;
  if (!korvane::RunCommandAtEntry("startup", [&] {
        restart = korvane::RunStartup(rt) == korvane::StartupOutcome::kRestart;
      })) {
    // The window still opens: a lookup needs nothing that the start had not set by default.
    form1.ShowMessage(korvane::kBugMessage, korvane::MessageButtons::kOk);
  }
  if (restart) return 0;
  form1.show();
  app.setQuitOnLastWindowClosed(true);
  if (!options.lookups.empty() || options.exitAfterLookups) {
    QTimer::singleShot(0, &form1, [&form1, &options] { RunScriptedLookups(form1, options); });
  }
  int status = 0;
  if (!korvane::RunCommandAtEntry("Korvane", [&] { status = app.exec(); })) {
    form1.ShowMessage(korvane::kBugMessage, korvane::MessageButtons::kOk);
    return korvane::kEndedOnBug;
  }
  return status;
}
