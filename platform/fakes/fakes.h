// In-memory fakes of every port, for the logic tests. Each records what the logic asked of it
// so tests can check order and content; none touches a network, a file or a window.
#pragma once

#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "platform/form_texts.h"
#include "platform/runtime.h"
#include "text/error.h"
#include "text/text.h"

namespace korvane::fakes {

// Local time kept as seconds of a proleptic calendar (calendar arithmetic, no zone), so tests can
// step over minute and day boundaries exactly. UnixSeconds is the local reading minus the
// zone offset.
class FakeClock : public Clock {
 public:
  explicit FakeClock(LocalTime start = {2024, 5, 10, 12, 0, 0}) { Set(start); }
  void Set(const LocalTime& t) { seconds_ = WholeSeconds(t); }
  void Advance(std::int64_t seconds) { seconds_ += seconds; }
  void SetZoneOffsetSeconds(std::int64_t offset) { zoneOffset_ = offset; }
  LocalTime Now() override {
    using namespace std::chrono;
    const sys_seconds at{seconds{seconds_}};
    const sys_days day = floor<days>(at);
    const year_month_day date{day};
    const hh_mm_ss clock{at - day};
    ++nowCalls;
    return {static_cast<int>(date.year()),
            static_cast<int>(unsigned(date.month())),
            static_cast<int>(unsigned(date.day())),
            static_cast<int>(clock.hours().count()),
            static_cast<int>(clock.minutes().count()),
            static_cast<int>(clock.seconds().count())};
  }
  std::int64_t UnixSeconds() override { return seconds_ - zoneOffset_; }
  int nowCalls = 0;

 private:
  std::int64_t seconds_ = 0;
  std::int64_t zoneOffset_ = 0;
};

// Each ProcessEvents call runs the hook (a test completes a request, closes a window...) and
// can advance the clock, so waits end without real time passing.
class FakePump : public EventPump {
 public:
  void ProcessEvents() override {
    ++calls;
    if (clock != nullptr && advanceSecondsPerCall != 0) clock->Advance(advanceSecondsPerCall);
    if (onProcessEvents) onProcessEvents();
  }
  int calls = 0;
  FakeClock* clock = nullptr;
  std::int64_t advanceSecondsPerCall = 0;
  std::function<void()> onProcessEvents;
};

// What a fake server answers for one address.
struct FakeResponse {
  std::string body;
  // ReadyState polls before the request completes; -1 means it never completes.
  int pollsUntilDone = 0;
  // Open throws NetworkError (an address the client cannot parse, a refused connection).
  bool failOnOpen = false;
  // The HTTP status; 0 stands for a transport failure (no HTTP answer).
  int status = 200;
  // Answer headers by name as the server spells it ("ETag").
  std::map<std::string, std::string> headers = {};
  // The transfer breaks with an error once its body has begun to arrive.
  bool failAfterBody = false;
};

class FakeHttpClient;

class FakeHttpRequest : public HttpRequest {
 public:
  explicit FakeHttpRequest(FakeHttpClient& client) : client_(client) {}
  void Open(const std::string& method, const Text& url, bool async) override;
  void Send() override;
  int ReadyState() override;
  void Abort() override;
  std::string ResponseBody() override { return response_.body; }
  // As a real transfer does, the body goes through the decoder at the first poll after the
  // request went out, before the request is complete.
  void DecodeAsItArrives(TextDecoderFactory newDecoder) override {
    newDecoder_ = std::move(newDecoder);
  }
  Text ResponseDecodedText(const TextDecoderFactory& newDecoder) override {
    if (!decoder_) return HttpRequest::ResponseDecodedText(newDecoder);
    return std::exchange(decoder_, nullptr)->Finish();
  }
  int Status() override { return response_.status; }
  void SetRequestHeader(const std::string& name, const std::string& value) override;
  std::string ResponseHeader(const std::string& name) override {
    for (const auto& [known, value] : response_.headers) {
      if (AsciiLower(FromUtf8(known)) == AsciiLower(FromUtf8(name))) return value;
    }
    return {};
  }

 private:
  FakeHttpClient& client_;
  Text url_;
  std::vector<std::pair<std::string, std::string>> headers_;  // since the last Open
  FakeResponse response_;
  int polls_ = 0;
  bool sent_ = false;
  TextDecoderFactory newDecoder_;
  std::unique_ptr<TextDecoder> decoder_;
};

class FakeBrowserRequest : public BrowserHttpRequest {
 public:
  explicit FakeBrowserRequest(FakeHttpClient& client) : client_(client) {}
  void SetFollowRedirects(bool follow) override { followRedirects_ = follow; }
  void Open(const std::string& method, const Text& url, bool async) override;
  void SetRequestHeader(const Text& name, const Text& value) override {
    headers_.emplace_back(name, value);
  }
  void Send() override;
  void WaitForResponse() override;
  Text ResponseText() override { return responseText_; }
  int Status() override { return status_; }

 private:
  FakeHttpClient& client_;
  Text url_;
  bool followRedirects_ = false;
  std::vector<std::pair<Text, Text>> headers_;
  Text responseText_;
  int status_ = 0;
};

// One browser-identity request as the fake saw it.
struct BrowserRequestRecord {
  Text url;
  bool followRedirects = false;
  std::vector<std::pair<Text, Text>> headers;
};

class FakeHttpClient : public HttpClient {
 public:
  std::unique_ptr<HttpRequest> CreateRequest(const Text& progId) override {
    createdProgIds.push_back(progId);
    if (unavailableProgIds.count(progId) > 0) return nullptr;
    return std::make_unique<FakeHttpRequest>(*this);
  }
  std::unique_ptr<BrowserHttpRequest> CreateBrowserRequest() override {
    return std::make_unique<FakeBrowserRequest>(*this);
  }
  std::optional<KeptCopy> Kept(const Text& url) override {
    const auto it = kept.find(url);
    return it == kept.end() ? std::nullopt : std::optional<KeptCopy>(it->second);
  }

  // Answers for an exact address; a list is served in turn (the last one repeats).
  void Serve(const Text& url, FakeResponse response) { responses[url] = {std::move(response)}; }
  void Serve(const Text& url, const std::string& body) { Serve(url, FakeResponse{body}); }
  void ServeInTurn(const Text& url, std::vector<FakeResponse> answers) {
    responses[url] = std::deque<FakeResponse>(answers.begin(), answers.end());
  }
  FakeResponse Answer(const Text& url) {
    if (route) return route(url);
    auto it = responses.find(url);
    if (it == responses.end() || it->second.empty()) return fallback;
    FakeResponse r = it->second.front();
    if (it->second.size() > 1) it->second.pop_front();
    return r;
  }
  // Addresses in the order they were sent (plain and browser-identity requests alike).
  std::vector<Text> SentUrls() const {
    std::vector<Text> urls;
    for (const auto& [kind, url] : log) {
      if (kind == "send" || kind == "browser-send") urls.push_back(url);
    }
    return urls;
  }

  std::map<Text, std::deque<FakeResponse>> responses;
  FakeResponse fallback;  // unknown addresses: completed at once with an empty body
  std::function<FakeResponse(const Text&)> route;  // when set, answers every address
  std::map<Text, Text> browserResponses;           // HttpGetAsBrowser answers by address
  std::map<Text, int> browserStatuses;             // their statuses, 200 unless named here
  std::set<Text> browserFailures;                  // addresses whose browser request throws
  std::set<Text> unavailableProgIds;
  std::vector<Text> createdProgIds;
  // ("open"|"send"|"abort"|"browser-send", url) in order.
  std::vector<std::pair<std::string, Text>> log;
  std::vector<BrowserRequestRecord> browserRequests;
  std::map<Text, KeptCopy> kept;  // what a client that keeps copies would hold, by address
  // The headers of each plain Send, by its address, in order.
  std::vector<std::pair<Text, std::vector<std::pair<std::string, std::string>>>> plainHeaders;
};

inline void FakeHttpRequest::Open(const std::string& method, const Text& url, bool async) {
  (void)method;
  (void)async;
  url_ = url;
  client_.log.emplace_back("open", url);
  headers_.clear();
  response_ = client_.Answer(url);
  if (response_.failOnOpen) throw NetworkError("fake: cannot open " + ToUtf8(url));
  polls_ = 0;
  sent_ = false;
  decoder_.reset();
}
inline void FakeHttpRequest::SetRequestHeader(const std::string& name, const std::string& value) {
  headers_.emplace_back(name, value);
}
inline void FakeHttpRequest::Send() {
  client_.log.emplace_back("send", url_);
  client_.plainHeaders.emplace_back(url_, headers_);
  sent_ = true;
  polls_ = 0;
}
inline int FakeHttpRequest::ReadyState() {
  if (!sent_) return 1;
  if (newDecoder_ && !decoder_ && !response_.body.empty()) {
    decoder_ = newDecoder_();
    decoder_->Feed(response_.body);
    if (response_.failAfterBody) throw NetworkError("fake: transfer broke off");
  }
  if (response_.pollsUntilDone < 0) return 1;
  if (polls_ >= response_.pollsUntilDone) return kReadyStateComplete;
  ++polls_;
  return polls_ > response_.pollsUntilDone ? kReadyStateComplete : 1;
}
inline void FakeHttpRequest::Abort() {
  client_.log.emplace_back("abort", url_);
  sent_ = false;
}

inline void FakeBrowserRequest::Open(const std::string& method, const Text& url, bool async) {
  (void)method;
  (void)async;
  url_ = url;
}
inline void FakeBrowserRequest::Send() {
  client_.log.emplace_back("browser-send", url_);
  client_.browserRequests.push_back({url_, followRedirects_, headers_});
}
inline void FakeBrowserRequest::WaitForResponse() {
  if (client_.browserFailures.count(url_) > 0) {
    throw NetworkError("fake: browser request failed for " + ToUtf8(url_));
  }
  auto it = client_.browserResponses.find(url_);
  responseText_ = it == client_.browserResponses.end() ? Text() : it->second;
  auto status = client_.browserStatuses.find(url_);
  status_ = status == client_.browserStatuses.end() ? 200 : status->second;
}

// The main window as plain fields, starting as the window opens. Focus moves are logged as
// "input" and "report".
class FakeMainWindow : public MainWindow {
 public:
  Text InputText() override { return input; }
  void SetInputText(const Text& text) override { input = text; }
  void FocusInput() override { focusLog.emplace_back("input"); }
  void ShowResult(const ShownResult& result) override {
    results.push_back(result);
    lines = LinesOf(result);
  }
  Text ReportAddress() override { return reportAddress; }
  void SetReportAddress(const Text& text) override { reportAddress = text; }
  void FocusReportAddress() override { focusLog.emplace_back("report"); }
  bool ReportsMissingCategory() override { return missingCategory; }
  void SetBusy(bool value) override { busy = value; }
  bool IsBusy() override { return busy; }
  void SetBusyCaption(const Text& caption) override {
    busyCaption = caption;
    busyCaptions.push_back(caption);
  }
  void SetWaitStep(const Text& step) override {
    waitStep = step;
    waitSteps.push_back(step);
  }
  void SetProgress(int value, int maximum) override { progressLog.emplace_back(value, maximum); }
  void SetServiceNotice(const Text& notice) override {
    serviceNotice = notice;
    serviceNotices.push_back(notice);
  }
  void SetWindowCaption(const Text& caption) override { windowCaption = caption; }
  MessageAnswer ShowMessage(const Text& text, MessageButtons buttons) override {
    messages.push_back(text);
    messageButtons.push_back(buttons);
    if (onMessage) onMessage(text);
    if (answers.empty()) return MessageAnswer::kOk;
    const MessageAnswer a = answers.front();
    answers.pop_front();
    return a;
  }
  void Close() override { closed = true; }

  bool Busy() const { return busy; }
  // No result line, busy caption, wait step or notice was shown since the last ClearShown.
  bool ShowedNothing() const {
    return results.empty() && busyCaptions.empty() && waitSteps.empty() && serviceNotices.empty();
  }
  void ClearShown() {
    results.clear();
    busyCaptions.clear();
    waitSteps.clear();
    serviceNotices.clear();
  }

  Text input = u"";
  Text reportAddress = u"";
  bool missingCategory = false;
  ResultLines lines{form1_texts::kLabel2Start, form1_texts::kLabel3Start,
                    form1_texts::kLabel6Start};
  std::vector<ShownResult> results;
  bool busy = false;
  Text busyCaption = form1_texts::kLabel4Start;
  Text waitStep, serviceNotice, windowCaption;
  std::vector<Text> busyCaptions, waitSteps, serviceNotices;
  std::vector<std::string> focusLog;
  std::vector<Text> messages;
  std::vector<MessageButtons> messageButtons;
  std::deque<MessageAnswer> answers;  // answers to the next boxes; OK when empty
  std::function<void(const Text&)> onMessage;
  std::vector<std::pair<int, int>> progressLog;
  bool closed = false;
};

class FakeBrowser : public Browser {
 public:
  void SetSilent(bool value) override { silent = value; }
  void Navigate(const Text& address) override {
    navigations.push_back(address);
    if (failNavigate) throw PlatformError("fake: the browser cannot navigate");
    location = redirects.count(address) > 0 ? redirects[address] : address;
    readyState = completeOnNavigate ? kReadyStateComplete : 1;
  }
  int ReadyState() override { return readyState; }
  void Stop() override { ++stops; }
  void Refresh() override { ++refreshes; }
  void GoBack() override {
    if (!hasHistory) throw PlatformError("fake: no history");
    ++backs;
  }
  void GoForward() override {
    if (!hasHistory) throw PlatformError("fake: no history");
    ++forwards;
  }
  Text LocationUrl() override { return location; }
  Text DocumentCookie() override { return cookie; }
  // storedCookies: the cookie store as {address, "name=value"}.
  Text StoredCookies(const std::function<bool(const Text& address)>& wanted) override {
    Text pairs;
    for (const auto& [address, pair] : storedCookies) {
      if (!wanted(address)) continue;
      if (!pairs.empty()) pairs += u"; ";
      pairs += pair;
    }
    return pairs;
  }
  Text HtmlElementInnerHtml() override { return html; }
  void SetDownloadCompleteHandler(std::function<void()> handler) override {
    downloadComplete = std::move(handler);
  }

  bool silent = false;
  bool completeOnNavigate = true;
  bool failNavigate = false;
  bool hasHistory = false;
  int readyState = 0;
  int stops = 0, refreshes = 0, backs = 0, forwards = 0;
  Text location, cookie, html;
  std::vector<std::pair<Text, Text>> storedCookies;
  std::map<Text, Text> redirects;  // where a navigation to an address ends
  std::vector<Text> navigations;
  std::function<void()> downloadComplete;
};

class FakeLoginWindow : public LoginWindow {
 public:
  // Where no window can open, showing one does nothing, as on a console.
  void Show() override {
    ++shows;
    if (open || !canOpen) return;
    open = true;
    ++openings;
    if (onOpen) onOpen();
  }
  bool IsOpen() override { return open; }
  bool CanOpen() override { return canOpen; }
  void Close() override {
    if (!open) return;
    if (onClose) onClose();
    open = false;
  }
  Text AddressText() override { return addressText; }
  void SetAddressText(const Text& text) override { addressText = text; }
  void FocusAddress() override { ++addressFocused; }
  void SetSaveEnabled(bool value) override { saveEnabled = value; }
  Browser& WebBrowser1() override { return browser; }

  bool open = false;
  bool canOpen = true;
  int shows = 0, openings = 0;
  std::function<void()> onOpen, onClose;
  Text addressText = form4_texts::kText3Start;
  bool saveEnabled = false;
  int addressFocused = 0;
  FakeBrowser browser;
};

class FakeShell : public Shell {
 public:
  void OpenUrl(const Text& address) override { opened.push_back(address); }
  void OpenFile(const Text& path) override {
    openedFiles.push_back(path);
    if (!failOpenFile.empty()) throw PlatformError(failOpenFile);
  }
  void StartProgram(const Text& path) override { started.push_back(path); }
  Text ProgramFolder() override { return folder; }
  std::vector<Text> opened, openedFiles, started;
  Text folder = u"/opt/korvane/";
  std::string failOpenFile;  // OpenFile throws this: no program for the file
};

class FakeRegistry : public Registry {
 public:
  Text RegRead(const Text& valuePath) override {
    reads.push_back(valuePath);
    auto it = values.find(valuePath);
    if (failRead || it == values.end()) throw PlatformError("fake: no such value");
    return it->second;
  }
  void RegWriteDword(const Text& valuePath, std::uint32_t value) override {
    writes.emplace_back(valuePath, value);
    if (failWrite) throw PlatformError("fake: write refused");
    if (!dropWrites) values[valuePath] = ToText(value);
  }
  std::map<Text, Text> values;
  std::vector<Text> reads;
  std::vector<std::pair<Text, std::uint32_t>> writes;
  bool failRead = false, failWrite = false;
  bool dropWrites = false;  // a write that reports success but does not stick
};

class FakeRandom : public RandomSource {
 public:
  int NextBelow(int bound) override {
    draws.push_back(bound);
    const int v = next;
    next = (next + 1) % bound;
    return v;
  }
  int next = 4711;
  std::vector<int> draws;
};

// Refuses what the workbook adapter refuses: cells before Start or outside the sheet, and
// showing a workbook that was never started.
class FakeSpreadsheet : public Spreadsheet {
 public:
  void Start() override {
    Op("start");
    started_ = open_ = true;
  }
  void SetCell(int row, int column, const Text& value) override {
    Op("set");
    if (!open_) throw PlatformError("fake: no workbook is open");
    if (row < 1 || column < 1) throw PlatformError("fake: no such cell");
    cells[{row, column}] = value;
  }
  void SetLink(int row, int column, const Text& address) override {
    SetCell(row, column, address);
    links.insert({row, column});
  }
  void Show() override {
    Op("show");
    if (!started_) throw PlatformError("fake: no workbook has been started");
    open_ = false;
    if (!failShow.empty()) throw PlatformError(failShow);
  }
  void Release() override {
    Op("release");
    open_ = false;
  }
  Text Location() override { return location; }
  bool ShownUnopened() override { return unopened; }
  std::map<std::pair<int, int>, Text> cells;
  std::set<std::pair<int, int>> links;
  std::vector<std::string> ops;
  bool fail = false;
  std::string failShow;  // Show alone fails with this message: the disk filled up meanwhile
  Text location;
  bool unopened = false;  // Show kept the file but no program opened it

 private:
  void Op(const std::string& name) {
    ops.push_back(name);
    if (fail) throw PlatformError("fake: no spreadsheet");
  }
  bool started_ = false, open_ = false;
};

class FakeFileDialog : public FileDialog {
 public:
  Text ShowOpen(const Text& filter) override {
    filters.push_back(filter);
    return answer;
  }
  Text answer;
  std::vector<Text> filters;
};

// Reads "ANSI" bytes as UTF-8, which is all the logic tests need of the code page.
class Utf8AnsiCodec : public Codec {
 public:
  Text DecodeAnsi(const std::string& bytes) override { return FromUtf8(bytes); }
  std::string EncodeAnsi(const Text& text) override { return ToUtf8(text); }
  Text DecodeUtf8(const std::string& bytes) override { return FromUtf8(bytes); }
  // UTF-8's lead and trail bytes are all 0x80 or above.
  bool AsciiStandsAlone() const override { return true; }
};

class FakeSystemInfo : public SystemInfo {
 public:
  bool IsWow64() override { return wow64; }
  std::string MachineUniqueId() override { return machineId; }
  bool wow64 = false;
  std::string machineId = "0123456789abcdef0123456789abcdef";
};

// Files by path; a path it does not hold cannot be read.
class FakeFileReader : public FileReader {
 public:
  std::string ReadAll(const Text& path, std::size_t limit) override {
    reads.push_back(path);
    auto it = files.find(path);
    if (it == files.end()) throw PlatformError("fake: cannot read " + ToUtf8(path));
    return it->second.substr(0, limit + 1);
  }
  std::map<Text, std::string> files;
  std::vector<Text> reads;
};

// The history in memory, bounded as the real store is; failing makes every call throw.
class FakeHistoryStore : public HistoryStore {
 public:
  void Add(const std::vector<HistoryEntry>& added, std::size_t limit) override {
    if (failing) throw PlatformError("fake: history cannot be written");
    for (HistoryEntry entry : added) {
      entry.id = ++lastId_;
      entries.push_back(std::move(entry));
    }
    while (entries.size() > limit) entries.erase(entries.begin());
  }
  std::vector<HistoryEntry> Latest(std::size_t limit) override {
    if (failing) throw PlatformError("fake: history cannot be read");
    std::vector<HistoryEntry> newest(entries.rbegin(), entries.rend());
    if (limit != 0 && newest.size() > limit) newest.resize(limit);
    return newest;
  }
  void Clear() override { entries.clear(); }
  std::vector<HistoryEntry> entries;  // oldest first
  bool failing = false;

 private:
  std::int64_t lastId_ = 0;
};

inline Settings TestSettings() {
  Settings s;
  s.ServiceBaseA = u"http://a.test/soft/";
  s.ServiceBaseB = u"http://b.test/soft/";
  s.MarketMobileBase = u"http://m.market.test/";
  s.MarketWebDomains = {u"market.test", u"shop.test"};
  s.OpenApiEndpoint = u"http://api.market.test/api/router";
  s.CompanionPageUrl = u"http://companion.test/";
  s.AppTitle = u"Korvane";
  s.BlockCheckExemptHost = u"detail.block.test";
  s.SecurityCheckHost = u"sec.block.test";
  s.BlockCheckDomains = {u"block.test", u"block2.test"};
  return s;
}

// Every fake wired into one Runtime, except the ports a rig brings itself: a rig states only
// what it replaces, e.g. FakeRuntime({.form1 = &form1, .http = &curl}). The pump advances the
// fake clock when asked to.
struct FakeRuntime {
  explicit FakeRuntime(const Ports& overrides = {}, Settings settings = TestSettings())
      : rt(std::move(settings), overrides.Or(FakePorts())) {
    pump.clock = &clock;
  }
  FakeRuntime(const FakeRuntime&) = delete;
  FakeRuntime& operator=(const FakeRuntime&) = delete;

  // The fakes alone, whatever the rig replaced, in the order of Ports (each port has its own
  // type, so a misplaced one cannot compile).
  Ports FakePorts() {
    return {&form1,    &form4,       &webBrowser1, &http,  &pump,   &clock, &random, &shell,
            &registry, &spreadsheet, &fileDialog,  &codec, &system, &files, &history};
  }

  FakeMainWindow form1;
  FakeLoginWindow form4;
  FakeBrowser webBrowser1;
  FakeHttpClient http;
  FakePump pump;
  FakeClock clock;
  FakeRandom random;
  FakeShell shell;
  FakeRegistry registry;
  FakeSpreadsheet spreadsheet;
  FakeFileDialog fileDialog;
  Utf8AnsiCodec codec;
  FakeSystemInfo system;
  FakeFileReader files;
  FakeHistoryStore history;
  Runtime rt;
};

}  // namespace korvane::fakes
