// What lives for the run of the program: the settings, the ports to the outside world and the
// program's own state. Commands and fetchers take it by reference; pure helpers never do.
#pragma once

#include <utility>

#include "platform/browser.h"
#include "platform/clock.h"
#include "platform/codec.h"
#include "platform/event_pump.h"
#include "platform/file_dialog.h"
#include "platform/http_request.h"
#include "platform/login_window.h"
#include "platform/main_window.h"
#include "platform/open_api_values.h"
#include "platform/random_source.h"
#include "platform/registry.h"
#include "platform/settings.h"
#include "platform/shell.h"
#include "platform/spreadsheet.h"
#include "platform/system_info.h"
#include "text/text.h"

namespace korvane {

struct Runtime {
  Runtime(Settings settingsIn, MainWindow& form1In, LoginWindow& form4In, Browser& webBrowser1In,
          HttpClient& httpIn, EventPump& pumpIn, Clock& clockIn, RandomSource& randomIn,
          Shell& shellIn, Registry& registryIn, Spreadsheet& spreadsheetIn,
          FileDialog& fileDialogIn, Codec& codecIn, SystemInfo& systemIn)
      : settings(std::move(settingsIn)),
        form1(form1In),
        form4(form4In),
        webBrowser1(webBrowser1In),
        http(httpIn),
        pump(pumpIn),
        clock(clockIn),
        random(randomIn),
        shell(shellIn),
        registry(registryIn),
        spreadsheet(spreadsheetIn),
        fileDialog(fileDialogIn),
        codec(codecIn),
        system(systemIn),
        PrimaryBase(settings.ServiceBaseA),
        SecondaryBase(settings.ServiceBaseB) {}
  Runtime(const Runtime&) = delete;
  Runtime& operator=(const Runtime&) = delete;

  Settings settings;

  MainWindow& form1;
  LoginWindow& form4;
  Browser& webBrowser1;  // the main window's small hidden browser
  HttpClient& http;
  EventPump& pump;
  Clock& clock;
  RandomSource& random;
  Shell& shell;
  Registry& registry;
  Spreadsheet& spreadsheet;
  FileDialog& fileDialog;
  Codec& codec;
  SystemInfo& system;

  // The order in which rule-set requests try the two service bases (settled at start).
  Text PrimaryBase;
  Text SecondaryBase;
  // The page text captured when the login window last closed; never cleared.
  Text CapturedPageHtml;
  OpenApiValues api;
};

}  // namespace korvane
