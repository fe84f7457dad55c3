// The ports of korvane-cli: the console main window, real HTTP, code page and clock, and
// stand-ins for what needs a window (no login window can open; the hidden browser's
// navigation ends where it started).
#pragma once

#include <functional>
#include <iosfwd>
#include <map>
#include <memory>
#include <string>

#include "app/cli/console_main_window.h"
#include "platform/cache/caching_http_client.h"
#include "platform/curl/curl_http_client.h"
#include "platform/runtime.h"
#include "text/text.h"

namespace korvane {

// Loads nothing: a navigation is complete at once and stays at the address it was given.
class ConsoleBrowser : public Browser {
 public:
  void SetSilent(bool silent) override { (void)silent; }
  void Navigate(const Text& address) override { location_ = address; }
  int ReadyState() override { return kReadyStateComplete; }
  void Stop() override {}
  void Refresh() override {}
  void GoBack() override;
  void GoForward() override;
  Text LocationUrl() override { return location_; }
  Text DocumentCookie() override { return {}; }
  Text StoredCookies(const std::function<bool(const Text& address)>& wanted) override {
    (void)wanted;
    return {};
  }
  Text HtmlElementInnerHtml() override { return {}; }
  void SetDownloadCompleteHandler(std::function<void()> handler) override { (void)handler; }

 private:
  Text location_;
};

class ConsoleLoginWindow : public LoginWindow {
 public:
  void Show() override {}
  bool IsOpen() override { return false; }
  bool CanOpen() override { return false; }
  void Close() override {}
  Text AddressText() override { return address_; }
  void SetAddressText(const Text& text) override { address_ = text; }
  void FocusAddress() override {}
  void SetSaveEnabled(bool enabled) override { (void)enabled; }
  Browser& WebBrowser1() override { return browser_; }

 private:
  Text address_;
  ConsoleBrowser browser_;
};

// Every wait of the logic polls an HTTP request, whose ReadyState already blocks on its
// sockets; there are no window events to hand over.
class ConsolePump : public EventPump {
 public:
  void ProcessEvents() override {}
};

class ConsoleSpreadsheet : public Spreadsheet {
 public:
  void Start() override;
  void SetCell(int row, int column, const Text& value) override;
  void Show() override;
  void Release() override;
};

class ConsoleShell : public Shell {
 public:
  explicit ConsoleShell(std::ostream& messages) : messages_(messages) {}
  // Nothing is opened from a console; the address is told instead.
  void OpenUrl(const Text& address) override;
  void OpenFile(const Text& path) override;
  void StartProgram(const Text& path) override { (void)path; }
  Text ProgramFolder() override;

 private:
  std::ostream& messages_;
};

class ConsoleRegistry : public Registry {
 public:
  Text RegRead(const Text& valuePath) override;
  void RegWriteDword(const Text& valuePath, std::uint32_t value) override;

 private:
  std::map<Text, Text> values_;
};

class ConsoleFileDialog : public FileDialog {
 public:
  Text ShowOpen(const Text& filter) override {
    (void)filter;
    return {};
  }
};

// The machine id as the desktop reads it (systemd's machine id), so the console and the
// window program send the same client id.
class ConsoleSystemInfo : public SystemInfo {
 public:
  bool IsWow64() override { return false; }
  std::string MachineUniqueId() override;
};

// Everything a subcommand runs the logic over; overrides are the ports a subcommand brings
// itself (the batch brings its spreadsheet and its input file). The session holds the client
// id, as after startup.
class ConsoleRuntime {
 public:
  ConsoleRuntime(Settings settings, std::ostream& messages, const Ports& overrides = {});
  ~ConsoleRuntime();
  ConsoleRuntime(const ConsoleRuntime&) = delete;
  ConsoleRuntime& operator=(const ConsoleRuntime&) = delete;

  Runtime& rt() { return *rt_; }
  ConsoleMainWindow& view() { return form1_; }

 private:
  ConsoleMainWindow form1_;
  ConsoleLoginWindow form4_;
  ConsoleBrowser webBrowser1_;
  std::unique_ptr<CurlHttpClient> http_;
  std::unique_ptr<CachingHttpClient> cache_;  // over http_
  ConsolePump pump_;
  std::unique_ptr<Clock> clock_;
  std::unique_ptr<RandomSource> random_;
  ConsoleShell shell_;
  ConsoleRegistry registry_;
  ConsoleSpreadsheet spreadsheet_;
  ConsoleFileDialog fileDialog_;
  std::unique_ptr<Codec> codec_;
  ConsoleSystemInfo system_;
  std::unique_ptr<FileReader> files_;
  std::unique_ptr<HistoryStore> history_;
  std::unique_ptr<Runtime> rt_;
};

}  // namespace korvane
