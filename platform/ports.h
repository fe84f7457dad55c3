// Every port a Runtime is built over, as one aggregate of pointers. Front ends and rigs fill it
// with designated initialisers; Or() lets a rig name only the ports it replaces.
#pragma once

#include "platform/browser.h"
#include "platform/clock.h"
#include "platform/codec.h"
#include "platform/event_pump.h"
#include "platform/file_dialog.h"
#include "platform/file_reader.h"
#include "platform/history_store.h"
#include "platform/http_request.h"
#include "platform/login_window.h"
#include "platform/main_window.h"
#include "platform/random_source.h"
#include "platform/registry.h"
#include "platform/shell.h"
#include "platform/spreadsheet.h"
#include "platform/system_info.h"

namespace korvane {

struct Ports {
  MainWindow* form1 = nullptr;
  LoginWindow* form4 = nullptr;
  Browser* webBrowser1 = nullptr;  // the main window's small hidden browser
  HttpClient* http = nullptr;
  EventPump* pump = nullptr;
  Clock* clock = nullptr;
  RandomSource* random = nullptr;
  Shell* shell = nullptr;
  Registry* registry = nullptr;
  Spreadsheet* spreadsheet = nullptr;
  FileDialog* fileDialog = nullptr;
  Codec* codec = nullptr;
  SystemInfo* system = nullptr;
  FileReader* files = nullptr;
  HistoryStore* history = nullptr;

  // These ports, each one left unset taken from fallback.
  [[nodiscard]] Ports Or(const Ports& fallback) const {
    Ports p = *this;
    Fill(p.form1, fallback.form1);
    Fill(p.form4, fallback.form4);
    Fill(p.webBrowser1, fallback.webBrowser1);
    Fill(p.http, fallback.http);
    Fill(p.pump, fallback.pump);
    Fill(p.clock, fallback.clock);
    Fill(p.random, fallback.random);
    Fill(p.shell, fallback.shell);
    Fill(p.registry, fallback.registry);
    Fill(p.spreadsheet, fallback.spreadsheet);
    Fill(p.fileDialog, fallback.fileDialog);
    Fill(p.codec, fallback.codec);
    Fill(p.system, fallback.system);
    Fill(p.files, fallback.files);
    Fill(p.history, fallback.history);
    return p;
  }

 private:
  template <typename Port>
  static void Fill(Port*& port, Port* fallback) {
    if (port == nullptr) port = fallback;
  }
};

}  // namespace korvane
