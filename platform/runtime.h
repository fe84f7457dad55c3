// What lives for the run of the program: the settings, the ports to the outside world and the
// program's own state. Commands and fetchers take it by reference; pure helpers never do.
#pragma once

#include <stdexcept>
#include <utility>

#include "platform/cancellation.h"
#include "platform/open_api_values.h"
#include "platform/ports.h"
#include "platform/session.h"
#include "platform/settings.h"
#include "text/text.h"

namespace korvane {

struct Runtime {
  // The one place ports become a Runtime; every port must be set.
  Runtime(Settings settingsIn, const Ports& ports)
      : settings(std::move(settingsIn)),
        form1(Need(ports.form1)),
        form4(Need(ports.form4)),
        webBrowser1(Need(ports.webBrowser1)),
        http(Need(ports.http)),
        pump(Need(ports.pump)),
        clock(Need(ports.clock)),
        random(Need(ports.random)),
        shell(Need(ports.shell)),
        registry(Need(ports.registry)),
        spreadsheet(Need(ports.spreadsheet)),
        fileDialog(Need(ports.fileDialog)),
        codec(Need(ports.codec)),
        system(Need(ports.system)),
        files(Need(ports.files)),
        history(Need(ports.history)) {
    session.primaryBase = settings.ServiceBaseA;
    session.secondaryBase = settings.ServiceBaseB;
  }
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
  FileReader& files;
  HistoryStore& history;

  Session session;
  OpenApiValues api;
  // Set to end the running command's waits (Esc, "取消", Ctrl-C); see Cancellation.
  Cancellation cancel;

 private:
  template <typename Port>
  static Port& Need(Port* port) {
    if (port == nullptr) throw std::invalid_argument("Runtime: a port is missing");
    return *port;
  }
};

}  // namespace korvane
