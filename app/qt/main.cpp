// Korvane, the desktop program: the main window, its login window and the adapters behind
// them. "--set Name=Value" options and KORVANE_* variables override the settings.
// "--lookup TEXT" (repeatable) types TEXT into the input box once the window shows, clicks
// "查询类目" and prints the two result labels; "--exit-after-lookups" then closes the program.
// The demo uses them to show the window doing the main job.
#include <QApplication>
#include <QPushButton>
#include <QStandardPaths>
#include <QTimer>
#include <cstdio>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "app/qt/form1.h"
#include "app/settings_loader.h"
#include "app/startup.h"
#include "login/qt/form4.h"
#include "platform/codec/iconv_codec.h"
#include "platform/curl/curl_http_client.h"
#include "platform/qt/qt_event_pump.h"
#include "platform/qt/qt_registry.h"
#include "platform/qt/qt_setup.h"
#include "platform/qt/qt_shell.h"
#include "platform/qt/qt_system_info.h"
#include "platform/system/std_file_reader.h"
#include "platform/system/std_random.h"
#include "platform/system/system_clock.h"
#include "platform/xlsx/xlsx_spreadsheet.h"
#include "text/error.h"

namespace {

// The batch's workbooks go to the user's documents folder.
std::filesystem::path WorkbookFolder() {
  QString folder = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
  if (folder.isEmpty()) folder = QStandardPaths::writableLocation(QStandardPaths::HomeLocation);
  return {folder.toStdString()};
}

struct ScriptedLookups {
  std::vector<std::string> inputs;
  bool exitAfter = false;
};

// Takes the scripted-lookup options out of args; returns false on a "--lookup" without a value.
bool TakeScriptedLookups(std::vector<std::string>& args, ScriptedLookups& lookups) {
  std::vector<std::string> rest;
  for (std::size_t i = 0; i < args.size(); ++i) {
    if (args[i] == "--lookup") {
      if (i + 1 >= args.size()) return false;
      lookups.inputs.push_back(args[++i]);
    } else if (args[i] == "--exit-after-lookups") {
      lookups.exitAfter = true;
    } else {
      rest.push_back(args[i]);
    }
  }
  args = std::move(rest);
  return true;
}

void RunScriptedLookups(korvane::Form1& form1, const ScriptedLookups& lookups) {
  for (const std::string& input : lookups.inputs) {
    form1.SetText("Text2", korvane::FromUtf8(input));
    if (auto* button = qobject_cast<QPushButton*>(&form1.Control("Command7"))) button->click();
    std::printf("%s\n%s\n%s\n", input.c_str(), korvane::ToUtf8(form1.GetCaption("Label2")).c_str(),
                korvane::ToUtf8(form1.GetCaption("Label3")).c_str());
    std::fflush(stdout);
  }
  if (lookups.exitAfter) QApplication::closeAllWindows();
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> args(argv, argv + argc);
  korvane::Settings settings;
  try {
    settings = korvane::LoadSettings(args, korvane::CurrentEnvironment());
  } catch (const korvane::Error& error) {
    std::fprintf(stderr, "Korvane: %s\n", error.what());
    return 2;
  }
  ScriptedLookups lookups;
  if (!TakeScriptedLookups(args, lookups)) {
    std::fprintf(stderr, "Korvane: --lookup needs a goods address or catID\n");
    return 2;
  }

  korvane::PrepareQtProcess();
  QApplication app(argc, argv);
  korvane::ApplyProgramLook(app);

  // The pump watches the requests' sockets, so a fetch in the window is seen as it lands.
  korvane::QtEventPump pump;
  korvane::CurlHttpClient http({}, &pump);
  korvane::IconvCodec codec(settings.AnsiCodePage);
  korvane::SystemClock clock;
  korvane::StdRandom random;
  korvane::QtShell shell;
  korvane::QtRegistry registry;
  korvane::QtSystemInfo system;
  korvane::StdFileReader files;
  korvane::XlsxSpreadsheet spreadsheet(WorkbookFolder(), clock, &shell);

  korvane::Form1 form1(settings.AppTitle);
  korvane::Form4 form4;
  korvane::Runtime rt(settings, {.form1 = &form1,
                                 .form4 = &form4,
                                 .webBrowser1 = &form1.WebBrowser1(),
                                 .http = &http,
                                 .pump = &pump,
                                 .clock = &clock,
                                 .random = &random,
                                 .shell = &shell,
                                 .registry = &registry,
                                 .spreadsheet = &spreadsheet,
                                 .fileDialog = &form1.CommonDialog1(),
                                 .codec = &codec,
                                 .system = &system,
                                 .files = &files});
  form1.Attach(rt);
  form4.Attach(rt);
  http.SetCancellation(&rt.cancel);

  // No window is shown while the start runs; a message box closing then must not count as the
  // last window going.
  app.setQuitOnLastWindowClosed(false);
  if (korvane::RunStartup(rt) == korvane::StartupOutcome::kRestart) return 0;
  form1.show();
  app.setQuitOnLastWindowClosed(true);
  if (!lookups.inputs.empty() || lookups.exitAfter) {
    QTimer::singleShot(0, &form1, [&form1, &lookups] { RunScriptedLookups(form1, lookups); });
  }
  return app.exec();
}
