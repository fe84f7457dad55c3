#include "testing/stand_in.h"

#include <fcntl.h>
#include <httplib.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <stdexcept>
#include <thread>

#include "text/text.h"
#include "tools/lib/category_tree.h"
#include "tools/lib/market_pages.h"

extern char** environ;

namespace korvane::testing {

namespace {

struct SplitUrl {
  std::string origin;  // "http://host:port"
  std::string target;  // "/path?query"
};

SplitUrl Split(const std::string& url) {
  const std::size_t scheme = url.find("://");
  if (scheme == std::string::npos) throw std::invalid_argument("not an absolute address: " + url);
  const std::size_t slash = url.find('/', scheme + 3);
  if (slash == std::string::npos) return {url, "/"};
  return {url.substr(0, slash), url.substr(slash)};
}

// The error is set only when no response arrived; a 404 or 500 is an ordinary reply with its
// status. setCookie holds the first Set-Cookie header, while setCookies keeps all of them, since
// the header may repeat.
HttpReply ToReply(const httplib::Result& result) {
  HttpReply reply;
  if (!result) {
    reply.error = httplib::to_string(result.error());
    return reply;
  }
  reply.status = result->status;
  reply.body = result->body;
  reply.location = result->get_header_value("Location");
  reply.setCookie = result->get_header_value("Set-Cookie");
  const auto [first, last] = result->headers.equal_range("Set-Cookie");
  for (auto it = first; it != last; ++it) reply.setCookies.push_back(it->second);
  reply.contentType = result->get_header_value("Content-Type");
  return reply;
}

// The timeout applies to connecting, reading and writing separately, so a whole request may take
// longer than timeoutMs. Redirects are not followed, which lets the caller see the 3xx status and
// its Location.
httplib::Client NewClient(const std::string& origin, int timeoutMs) {
  httplib::Client client(origin);
  const auto timeout = std::chrono::milliseconds(timeoutMs);
  client.set_connection_timeout(timeout);
  client.set_read_timeout(timeout);
  client.set_write_timeout(timeout);
  client.set_follow_location(false);
  return client;
}

// Just enough JSON for the control path's report list: objects, arrays, strings, numbers.
class JsonReader {
 public:
  explicit JsonReader(const std::string& text) : text_(text) {}

  // Expects {"reports": [...]} with that key first, and stops at the end of the array without
  // checking what follows. Malformed input throws.
  std::vector<StoredReport> Reports() {
    std::vector<StoredReport> reports;
    Expect('{');
    if (ReadString() != "reports") Fail("no reports");
    Expect(':');
    Expect('[');
    if (Peek() == ']') return reports;
    for (;;) {
      reports.push_back(Report());
      if (Peek() == ',') {
        ++pos_;
        continue;
      }
      Expect(']');
      return reports;
    }
  }

 private:
  StoredReport Report() {
    StoredReport report;
    Expect('{');
    for (;;) {
      const std::string key = ReadString();
      Expect(':');
      if (key == "id") {
        report.id = ReadNumber();
      } else {
        // Each key other than "id" must have a string value; unknown keys are read and dropped, so
        // a new string field does not break the reader.
        const std::string value = ReadString();
        if (key == "goods_id") report.goodsId = value;
        if (key == "cat_id") report.catId = value;
        if (key == "kind") report.kind = value;
        if (key == "reported_at") report.reportedAt = value;
        if (key == "client_address") report.clientAddress = value;
      }
      if (Peek() == ',') {
        ++pos_;
        continue;
      }
      Expect('}');
      return report;
    }
  }

  // Skips white space and returns the next character without consuming it. The end of the text
  // reads as '\0', which matches no expected character, so truncated input ends in Fail.
  char Peek() {
    while (pos_ < text_.size() && std::isspace(static_cast<unsigned char>(text_[pos_]))) ++pos_;
    return pos_ < text_.size() ? text_[pos_] : '\0';
  }
  void Expect(char c) {
    if (Peek() != c) Fail(std::string("expected ") + c);
    ++pos_;
  }
  long long ReadNumber() {
    // Called only to move pos_ past white space.
    Peek();
    std::size_t used = 0;
    const long long value = std::stoll(text_.substr(pos_), &used);
    pos_ += used;
    return value;
  }
  std::string ReadString() {
    Expect('"');
    Text out;
    while (pos_ < text_.size() && text_[pos_] != '"') {
      if (text_[pos_] != '\\') {
        // A run of plain bytes is converted in one piece, because converting byte by byte would
        // split multi-byte UTF-8 characters. Quote and backslash bytes never occur inside such a
        // character.
        const std::size_t start = pos_;
        while (pos_ < text_.size() && text_[pos_] != '"' && text_[pos_] != '\\') ++pos_;
        out += FromUtf8(text_.substr(start, pos_ - start));
        continue;
      }
      // A backslash as the last character leaves the loop, and the Expect below reports the
      // missing quote.
      if (++pos_ >= text_.size()) break;
      const char escaped = text_[pos_++];
      switch (escaped) {
        case 'u':
          out += static_cast<char16_t>(std::stoul(text_.substr(pos_, 4), nullptr, 16));
          pos_ += 4;
          break;
        case 'n':
          out += u'\n';
          break;
        case 't':
          out += u'\t';
          break;
        case 'r':
          out += u'\r';
          break;
        case 'b':
          out += u'\b';
          break;
        case 'f':
          out += u'\f';
          break;
        default:
          // Covers the escapes that stand for themselves: quote, backslash and slash.
          out += static_cast<char16_t>(escaped);
      }
    }
    Expect('"');
    return ToUtf8(out);
  }
  [[noreturn]] void Fail(const std::string& what) {
    throw std::runtime_error("control path reply: " + what + " at " + std::to_string(pos_));
  }

  // A reference, not a copy: the text must outlive the reader, which is why StandIn::Reports keeps
  // the body in a local variable.
  const std::string& text_;
  std::size_t pos_ = 0;
};

// The child gets the parent's environment minus the credential variables, so a developer's
// own credentials cannot leak into tests that expect the published test ones.
std::vector<std::string> ChildEnvironment() {
  std::vector<std::string> environment;
  for (char** entry = environ; *entry != nullptr; ++entry) {
    const std::string text = *entry;
    if (text.rfind("KORVANE_API_CLIENT_", 0) == 0) continue;
    environment.push_back(text);
  }
  return environment;
}

// The pointers lead into the strings themselves, so the vector must stay alive and unchanged until
// the spawn call returns. The closing null marks the end of the list.
std::vector<char*> Pointers(std::vector<std::string>& strings) {
  std::vector<char*> pointers;
  pointers.reserve(strings.size() + 1);
  for (std::string& s : strings) pointers.push_back(s.data());
  pointers.push_back(nullptr);
  return pointers;
}

// An empty result means either that the prefix is absent or that nothing follows it; callers treat
// both as no value.
std::string AfterPrefix(const std::string& line, const std::string& prefix) {
  return line.rfind(prefix, 0) == 0 ? line.substr(prefix.size()) : std::string();
}

}  // namespace

HttpReply HttpGet(const std::string& url, const HttpHeaders& headers, int timeoutMs) {
  const SplitUrl split = Split(url);
  httplib::Client client = NewClient(split.origin, timeoutMs);
  httplib::Headers sent;
  // httplib::Headers is a multimap, so a name given twice is sent twice.
  for (const auto& [name, value] : headers) sent.emplace(name, value);
  return ToReply(client.Get(split.target.c_str(), sent));
}

HttpReply HttpPost(const std::string& url, int timeoutMs) {
  const SplitUrl split = Split(url);
  httplib::Client client = NewClient(split.origin, timeoutMs);
  return ToReply(client.Post(split.target.c_str()));
}

StandIn::StandIn(StandInOptions options) {
  reportsFile_ = options.reportsFile;
  if (reportsFile_.empty()) {
    char pattern[] = "/tmp/korvane-stand-in-XXXXXX";
    if (mkdtemp(pattern) == nullptr) throw std::runtime_error("cannot create a temporary folder");
    temporaryDir_ = pattern;
    reportsFile_ = temporaryDir_ + "/reports.sqlite3";
  }

  std::vector<std::string> args = {KORVANE_SERVICE_PATH, "--listen", "127.0.0.1:0", "--listen",
                                   "127.0.0.1:0"};
  if (options.market) {
    args.insert(args.end(), {"--market", "127.0.0.1:0"});
  } else {
    args.emplace_back("--no-market");
  }
  args.insert(args.end(), {"--reports", reportsFile_});
  if (options.control) args.emplace_back("--control");
  args.insert(args.end(), options.extraArgs.begin(), options.extraArgs.end());
  std::vector<std::string> environment = ChildEnvironment();

  int out[2];
  if (pipe2(out, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
  std::vector<char*> argv = Pointers(args);
  std::vector<char*> envp = Pointers(environment);
  const int spawned = posix_spawn(&pid_, argv[0], &actions, nullptr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  close(out[1]);
  if (spawned != 0) {
    close(out[0]);
    pid_ = -1;
    throw std::runtime_error(std::string("cannot start korvane-service: ") +
                             std::strerror(spawned));
  }

  std::string pending;
  bool ready = false;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (!ready && std::chrono::steady_clock::now() < deadline) {
    pollfd fd{out[0], POLLIN, 0};
    if (poll(&fd, 1, 100) <= 0) continue;
    char buffer[512];
    const ssize_t got = read(out[0], buffer, sizeof buffer);
    if (got <= 0) break;
    pending.append(buffer, static_cast<std::size_t>(got));
    std::size_t newline;
    while ((newline = pending.find('\n')) != std::string::npos) {
      const std::string line = pending.substr(0, newline);
      pending.erase(0, newline + 1);
      if (!AfterPrefix(line, "service A: ").empty()) {
        serviceBaseA_ = AfterPrefix(line, "service A: ");
      }
      if (!AfterPrefix(line, "service B: ").empty()) {
        serviceBaseB_ = AfterPrefix(line, "service B: ");
      }
      if (!AfterPrefix(line, "market: ").empty()) marketBase_ = AfterPrefix(line, "market: ");
      if (!AfterPrefix(line, "open platform: ").empty()) {
        openApiEndpoint_ = AfterPrefix(line, "open platform: ");
      }
      if (line == "ready") ready = true;
    }
  }
  close(out[0]);
  if (!ready || serviceBaseA_.empty() || serviceBaseB_.empty()) {
    Stop(SIGKILL);
    throw std::runtime_error("korvane-service did not start (see its messages above)");
  }
}

StandIn::StandIn(std::vector<std::string> extraArgs)
    : StandIn([&] {
        StandInOptions options;
        options.extraArgs = std::move(extraArgs);
        return options;
      }()) {}

StandIn::~StandIn() {
  Stop(SIGTERM);
  if (!temporaryDir_.empty()) {
    std::error_code ignored;
    std::filesystem::remove_all(temporaryDir_, ignored);
  }
}

// Ends the service without a chance to clean up. The reports file stays until destruction, so
// ReportsInFile can show what had been stored.
void StandIn::Kill() { Stop(SIGKILL); }

void StandIn::Stop(int signal) {
  // Makes a second call harmless, as when the destructor follows Kill. It also matters because
  // kill with pid -1 would signal every process the user may signal.
  if (pid_ <= 0) return;
  kill(pid_, signal);
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  for (;;) {
    int status = 0;
    const pid_t done = waitpid(pid_, &status, WNOHANG);
    // An error other than an interrupted call, such as no such child, means there is nothing left
    // to wait for.
    if (done == pid_ || (done < 0 && errno != EINTR)) break;
    if (std::chrono::steady_clock::now() > deadline) {
      // A child that ignores the signal for 10 seconds is killed, after which a blocking wait
      // reaps it.
      kill(pid_, SIGKILL);
      waitpid(pid_, &status, 0);
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  pid_ = -1;
}

std::string StandIn::marketHostPort() const {
  const std::string base = AfterPrefix(marketBase_, "http://");
  return base.empty() ? base : base.substr(0, base.find('/'));
}

std::string StandIn::GoodsUrl(const SampleGoods& goods) const { return marketBase_ + goods.path; }

std::vector<std::string> StandIn::SetArgs() const {
  // The companion path is appended directly, so serviceBaseA_ has to end with a slash.
  std::vector<std::string> args = {
      "--set", "ServiceBaseA=" + serviceBaseA_,
      "--set", "ServiceBaseB=" + serviceBaseB_,
      "--set", "CompanionPageUrl=" + serviceBaseA_ + "vexlo/companion.html"};
  if (!marketBase_.empty()) {
    const std::string hostPort = marketHostPort();
    const std::string port = hostPort.substr(hostPort.rfind(':') + 1);
    args.insert(args.end(), {"--set", "MarketMobileBase=" + marketBase_, "--set",
                             "OpenApiEndpoint=" + openApiEndpoint_, "--set",
                             "MarketWebDomains=" + hostPort + ",localhost:" + port});
  }
  return args;
}

std::string StandIn::Control(const std::string& pathAndQuery) const {
  // The market listener never hangs, so a base that does cannot hold up its own recovery.
  const std::string origin = Split(marketBase_.empty() ? serviceBaseA_ : marketBase_).origin;
  // Listing the reports is the one GET; other control paths change the service's state and go out
  // as POST.
  const bool isPost = pathAndQuery.rfind("/control/reports", 0) != 0;
  const HttpReply reply = isPost ? HttpPost(origin + pathAndQuery) : HttpGet(origin + pathAndQuery);
  if (!reply.ok() || reply.status != 200) {
    throw std::runtime_error("control " + pathAndQuery +
                             " failed: " + (reply.ok() ? reply.body : reply.error));
  }
  return reply.body;
}

void StandIn::SetFault(char base, FaultMode mode, int slowMs) {
  // The explicit one-character string is needed because adding a char to a string literal would
  // move the pointer instead of joining text.
  Control("/control/fault?base=" + std::string(1, base) + "&mode=" + tools::FaultModeName(mode) +
          "&ms=" + std::to_string(slowMs));
}

void StandIn::SetTokenTime(const std::string& localTime) {
  // Encoded because a space or plus sign in the time would otherwise alter the query.
  Control("/control/token-time?time=" + tools::UrlEncode(localTime));
}

void StandIn::SetMarketClockOffset(long long seconds) {
  Control("/control/market-clock?offset=" + std::to_string(seconds));
}

// Asks the running service, so it throws once the service has been stopped; ReportsInFile opens
// the store directly and does not need it.
std::vector<StoredReport> StandIn::Reports() const {
  const std::string body = Control("/control/reports");
  return JsonReader(body).Reports();
}

std::vector<StoredReport> StandIn::ReportsInFile() const {
  return tools::OpenReportStore(reportsFile_, 1)->All();
}

std::string BundledDataDir() { return KORVANE_BUNDLED_DATA_DIR; }

std::vector<SampleGoods> LoadSampleGoods() {
  // The tree comes first because loading the goods catalog takes it as an argument.
  const tools::CategoryTree tree = tools::CategoryTree::Load(BundledDataDir() + "/categories.tsv");
  return tools::GoodsCatalog::Load(BundledDataDir() + "/goods.tsv", tree).goods();
}

// Reloads the data files on each call and returns the first goods with that case name; an unknown
// name throws, so a misspelt case fails at once.
SampleGoods SampleGoodsCase(const std::string& caseName) {
  for (const SampleGoods& goods : LoadSampleGoods()) {
    if (goods.caseName == caseName) return goods;
  }
  throw std::out_of_range("goods.tsv has no case " + caseName);
}

}  // namespace korvane::testing
