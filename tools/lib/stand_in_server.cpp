#include "tools/lib/stand_in_server.h"

#include <arpa/inet.h>
#include <dirent.h>
#include <httplib.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <mutex>
#include <random>
#include <stdexcept>
#include <thread>

#include "platform/codec/iconv_codec.h"
#include "text/error.h"
#include "tools/lib/access_log.h"
#include "tools/lib/category_tables_builder.h"
#include "tools/lib/category_tree.h"
#include "tools/lib/goods_catalog.h"
#include "tools/lib/http_server.h"
#include "tools/lib/json_text.h"
#include "tools/lib/market_pages.h"
#include "tools/lib/open_platform.h"
#include "tools/lib/profile.h"
#include "tools/lib/report_committer.h"
#include "tools/lib/report_intake.h"
#include "tools/lib/report_store.h"
#include "tools/lib/resolution.h"
#include "tools/lib/static_file.h"
#include "tools/lib/tsv.h"

namespace korvane::tools {

// Accepts "HOST:PORT" and the bracket form for IPv6. "[::1]:8600" has its closing bracket at index
// 4, so the host is "::1" and the port text starts at index 6.
ListenAddress ParseListenAddress(const std::string& text) {
  std::string host;
  std::string port;
  if (!text.empty() && text[0] == '[') {
    const std::size_t close = text.find(']');
    if (close == std::string::npos || close + 1 >= text.size() || text[close + 1] != ':') {
      throw std::invalid_argument("\"" + text + "\" is not [HOST]:PORT");
    }
    host = text.substr(1, close - 1);
    port = text.substr(close + 2);
  } else {
    const std::size_t colon = text.rfind(':');
    // A second colon without brackets is refused, because in a bare IPv6 address it would be
    // unclear where the host ends and the port begins.
    if (colon == std::string::npos || text.find(':') != colon) {
      throw std::invalid_argument("\"" + text + "\" is not HOST:PORT");
    }
    host = text.substr(0, colon);
    port = text.substr(colon + 1);
  }
  // The length is tested before std::stoi, so the conversion cannot overflow; "99999" passes the
  // length test and fails the range test. Port 0 is let through, and Bind turns it into a free
  // port.
  if (host.empty() || !IsDigits(port) || port.size() > 5 || std::stoi(port) > 65535) {
    throw std::invalid_argument("\"" + text + "\" is not HOST:PORT with a port from 0 to 65535");
  }
  return {host, std::stoi(port)};
}

std::optional<FaultMode> ParseFaultMode(const std::string& name) {
  if (name == "none") return FaultMode::kNone;
  if (name == "no-marker") return FaultMode::kNoMarker;
  if (name == "hang") return FaultMode::kHang;
  if (name == "slow") return FaultMode::kSlow;
  return std::nullopt;
}

// The names must stay the ones ParseFaultMode accepts, so that a mode shown by /control/state can
// be sent back to /control/fault.
std::string FaultModeName(FaultMode mode) {
  switch (mode) {
    case FaultMode::kNone:
      return "none";
    case FaultMode::kNoMarker:
      return "no-marker";
    case FaultMode::kHang:
      return "hang";
    case FaultMode::kSlow:
      return "slow";
  }
  // Reached only by a value outside the enumerators; the switch has no default, so a compiler can
  // warn when a new mode is not handled.
  return "none";
}

namespace {

constexpr char kGbkText[] = "text/plain; charset=GBK";
constexpr char kProfileFile[] = "get_lm2.asp";
constexpr char kGbkHtml[] = "text/html; charset=GBK";
constexpr char kUtf8Text[] = "text/plain; charset=utf-8";
constexpr char kUtf8Html[] = "text/html; charset=utf-8";
constexpr char kJson[] = "application/json; charset=utf-8";
// The market's workers; enough that its slow pages cannot starve the control paths.
constexpr std::size_t kWorkersPerListener = 64;
// The service bases never block a thread (held and slow answers wait on timers, reports on
// the committer), so a few serve any number of connections.
constexpr std::size_t kServiceThreads = 4;
constexpr std::size_t kRequestsPerConnection = 10000;

bool IsLoopbackPeer(const std::string& address) {
  return address.rfind("127.", 0) == 0 || address == "::1" || address.rfind("::ffff:127.", 0) == 0;
}

// Produces the form that StoredReport::reportedAt calls for. gmtime_r writes into a local tm, so
// worker threads do not share a buffer.
std::string UtcNow() {
  const std::time_t now = std::time(nullptr);
  std::tm tm{};
  gmtime_r(&now, &tm);
  char buffer[32];
  std::strftime(buffer, sizeof buffer, "%Y-%m-%dT%H:%M:%SZ", &tm);
  return buffer;
}

std::string BaseUrl(const std::string& host, int port, const std::string& path) {
  const std::string shownHost = host.find(':') != std::string::npos ? "[" + host + "]" : host;
  return "http://" + shownHost + ":" + std::to_string(port) + path;
}

// The value of one cookie of the request, empty when it is absent.
std::string CookieValue(const httplib::Request& req, const std::string& name) {
  // A request may carry several Cookie headers, so all of them are searched until the first match.
  const std::size_t count = req.get_header_value_count("Cookie");
  for (std::size_t i = 0; i < count; ++i) {
    const std::string header = req.get_header_value("Cookie", i);
    std::size_t start = 0;
    while (start < header.size()) {
      std::size_t end = header.find(';', start);
      if (end == std::string::npos) end = header.size();
      std::string pair = header.substr(start, end - start);
      // Pairs are separated by "; ", so each pair after the first starts with a space. In "a=1;
      // b=2" the second piece is " b=2", which is trimmed before its name is compared. A piece
      // without '=' is skipped.
      const std::size_t first = pair.find_first_not_of(' ');
      pair = first == std::string::npos ? std::string() : pair.substr(first);
      const std::size_t equals = pair.find('=');
      if (equals != std::string::npos && pair.substr(0, equals) == name) {
        return pair.substr(equals + 1);
      }
      start = end + 1;
    }
  }
  return "";
}

// An operator's data folder may hold no sample goods; the market then has no goods pages.
GoodsCatalog LoadCatalog(const std::string& path, const CategoryTree& tree) {
  // Only a missing or unreadable file gives an empty catalog; a file that opens is loaded, and an
  // error in it is not hidden.
  if (!std::ifstream(path).good()) return {};
  return GoodsCatalog::Load(path, tree);
}

// httplib listens with a backlog of 5, so a burst of new connections from many clients
// overflows the queue and their SYNs wait for a retransmission, a second or more. Calling
// listen() again on the bound socket raises it; httplib keeps no other handle to find it by.
void RaiseBacklog(int port) {
  DIR* fds = opendir("/proc/self/fd");
  if (fds == nullptr) return;
  while (const dirent* entry = readdir(fds)) {
    // The entries "." and ".." become 0 and are dropped by the fd <= 2 test below, together with
    // the standard streams.
    const int fd = std::atoi(entry->d_name);
    int listening = 0;
    socklen_t size = sizeof listening;
    sockaddr_storage local{};
    socklen_t localSize = sizeof local;
    // The tests run from left to right: getsockopt fails for descriptors that are not sockets, and
    // getsockname is asked only about sockets that are listening.
    if (fd <= 2 || getsockopt(fd, SOL_SOCKET, SO_ACCEPTCONN, &listening, &size) != 0 ||
        listening == 0 || getsockname(fd, reinterpret_cast<sockaddr*>(&local), &localSize) != 0) {
      continue;
    }
    int localPort = -1;
    if (local.ss_family == AF_INET) {
      localPort = ntohs(reinterpret_cast<const sockaddr_in*>(&local)->sin_port);
    } else if (local.ss_family == AF_INET6) {
      localPort = ntohs(reinterpret_cast<const sockaddr_in6*>(&local)->sin6_port);
    }
    // Compares the port alone, so another listener of this process on the same port but a
    // different host gets the larger queue as well.
    if (localPort == port) listen(fd, SOMAXCONN);
  }
  closedir(fds);
}

// When the request this worker thread is answering arrived.
thread_local std::chrono::steady_clock::time_point requestStart;

// The length limit protects the conversions that follow: callers use 7 digits before std::stoi and
// 9 before std::stoll.
bool IsDigitsUpTo(const std::string& text, std::size_t length) {
  return IsDigits(text) && text.size() <= length;
}

struct TableFilesServed {
  StaticFile parent;
  StaticFile leaf;
};

struct FileStamp {
  std::int64_t modifiedNs = 0;
  std::int64_t size = -1;
  std::uint64_t inode = 0;
  bool operator==(const FileStamp&) const = default;
};

std::optional<FileStamp> StampOf(const std::string& path) {
  struct stat info {};
  if (stat(path.c_str(), &info) != 0) return std::nullopt;
  return FileStamp{
      static_cast<std::int64_t>(info.st_mtim.tv_sec) * 1000000000 + info.st_mtim.tv_nsec,
      static_cast<std::int64_t>(info.st_size), static_cast<std::uint64_t>(info.st_ino)};
}

}  // namespace

struct StandInServer::Impl {
  explicit Impl(StandInConfig configIn)
      : config(std::move(configIn)),
        codec(config.codePage),
        tree(CategoryTree::Load(config.dataDir + "/categories.tsv")),
        catalog(LoadCatalog(config.dataDir + "/goods.tsv", tree)),
        store(OpenReportStore(config.reportsPath, config.reportConnections)),
        rateLimit(config.reportsPerMinute),
        random(std::random_device{}()) {
    CheckCredentials(config.credentials);
    if (!config.accessLogPath.empty())
      accessLog = std::make_unique<AccessLog>(config.accessLogPath);
    credentialSlot = CredentialSlot(config.credentials);
    servedTables = LoadOrBuildTables();
    maintenanceFile = StaticFile::Of(Ansi(kMaintenanceText), startTime, kGbkText);
    versionFile = StaticFile::Of(config.version, startTime, kGbkText);
    storedReply = Gbk(u"提交成功，感谢您的反馈");
    busyReply = Gbk(u"提交失败：服务繁忙，请稍后再试", kGbkText, 503);
    // SQLite takes one writer at a time; PostgreSQL one per pooled connection.
    committer = std::make_unique<ReportCommitter>(
        *store, IsPostgresLocation(config.reportsPath) ? config.reportConnections : 1);
    for (const auto& [index, fault] : config.faults) {
      if (index >= config.services.size()) {
        throw std::invalid_argument("a fault is set for service base " +
                                    std::string(1, static_cast<char>('A' + index)) +
                                    ", which has no --listen");
      }
    }
    faults.resize(config.services.size());
    for (const auto& [index, fault] : config.faults) faults[index] = fault;
    tokenTime = config.tokenTime;
    marketOffset = config.marketClockOffsetSeconds;
    if (!config.helpUrl.empty()) BuildProfileReply(credentialSlot, FromUtf8(config.helpUrl));
  }

  // Prebuilt files in the data folder are served as they are (and read again when they
  // change); otherwise the tables are built from the tree. Either way they must pass the same
  // check as korvane-tables verify.
  std::shared_ptr<const TableFilesServed> LoadOrBuildTables() {
    const std::string parentPath = config.dataDir + "/" + kParentTableFile;
    const std::string leafPath = config.dataDir + "/" + kLeafTableFile;
    BuiltTables built;
    std::time_t modified = startTime;
    const std::optional<FileStamp> parentStamp = StampOf(parentPath);
    const std::optional<FileStamp> leafStamp = StampOf(leafPath);
    if (parentStamp && leafStamp && std::ifstream(parentPath).good() &&
        std::ifstream(leafPath).good()) {
      tablesFromDisk = true;
      tableStamps = {*parentStamp, *leafStamp};
      built.files = {ReadWholeFile(parentPath), ReadWholeFile(leafPath)};
      built.texts = DecodeTables(built.files, codec);
    } else {
      built = BuildTables(tree, codec);
      if (const auto treeStamp = StampOf(config.dataDir + "/categories.tsv")) {
        modified = treeStamp->modifiedNs / 1000000000;
      }
    }
    const std::vector<std::string> problems =
        CheckTablesRecordByRecord(tree, built.texts, catalog.UnknownCatIds(tree));
    if (!problems.empty()) {
      throw DataError("the category tables do not match categories.tsv: " + problems.front());
    }
    return std::make_shared<const TableFilesServed>(TableFilesServed{
        StaticFile::Of(std::move(built.files.parentTable),
                       tablesFromDisk ? parentStamp->modifiedNs / 1000000000 : modified, kGbkText),
        StaticFile::Of(std::move(built.files.leafTable),
                       tablesFromDisk ? leafStamp->modifiedNs / 1000000000 : modified, kGbkText)});
  }

  // An iconv converter keeps state between calls, so the workers of all listeners take turns on
  // the single codec.
  std::string Ansi(const Text& text) {
    std::lock_guard<std::mutex> lock(codecMutex);
    return codec.EncodeAnsi(text);
  }

  // One generator serves all worker threads, and drawing a number changes its state, hence the
  // lock. Taking the remainder by 16 favours no digit, as the generator yields full 64-bit values.
  std::string RandomHex(std::size_t digits) {
    std::lock_guard<std::mutex> lock(randomMutex);
    static constexpr char kHex[] = "0123456789abcdef";
    std::string out;
    for (std::size_t i = 0; i < digits; ++i) out += kHex[random() % 16];
    return out;
  }

  // Reads the override on each call, so a change through /control/token-time applies from the next
  // lookup on.
  LocalTime TokenClock() {
    std::lock_guard<std::mutex> lock(stateMutex);
    return tokenTime ? *tokenTime : LocalTimeOf(std::time(nullptr));
  }

  // The offset is added to the running clock, so the shifted time keeps moving, unlike the fixed
  // reading of TokenClock.
  std::int64_t MarketUnixNow() {
    std::lock_guard<std::mutex> lock(stateMutex);
    return static_cast<std::int64_t>(std::time(nullptr)) + marketOffset;
  }

  // Returns a copy, so the caller can look at it after the lock is gone.
  Fault FaultOf(std::size_t base) {
    std::lock_guard<std::mutex> lock(stateMutex);
    return faults[base];
  }

  // Reads bases, so it may be called only after Start has bound the service listeners and filled
  // that list.
  std::string HelpUrlFor(std::size_t base) const {
    return config.helpUrl.empty() ? bases[base] + "vexlo/help.html" : config.helpUrl;
  }

  // The market's access log.
  void AddHooks(httplib::Server& server) {
    server.set_pre_routing_handler([](const httplib::Request&, httplib::Response&) {
      requestStart = std::chrono::steady_clock::now();
      return httplib::Server::HandlerResponse::Unhandled;
    });
    if (accessLog) {
      server.set_logger([this](const httplib::Request& req, const httplib::Response& res) {
        const auto took = std::chrono::duration_cast<std::chrono::microseconds>(
            std::chrono::steady_clock::now() - requestStart);
        accessLog->Write(req.method, req.target, res.status, took);
      });
    }
  }

  HttpResponse Gbk(const Text& text, const char* type = kGbkText, int status = 200) {
    return HttpResponse::Text(Ansi(text), type, status);
  }

  // A request to a service base: held while the base hangs, delayed while it is slow.
  void HandleService(std::size_t base, const HttpRequest& req, HttpReply reply) {
    if (req.path.rfind("/control/", 0) == 0) {
      reply(config.control ? Control(req) : NotFound());
      return;
    }
    if (req.path.rfind("/soft/", 0) != 0) {
      reply(NotFound());
      return;
    }
    const Fault fault = FaultOf(base);
    if (fault.mode == FaultMode::kHang) {
      std::lock_guard<std::mutex> lock(stateMutex);
      if (!stopping) parked.push_back({base, req, std::move(reply)});
      return;
    }
    if (fault.mode == FaultMode::kSlow) {
      http->RunAfter(std::chrono::milliseconds(fault.slowMs),
                     [this, base, req, reply = std::move(reply)]() mutable {
                       AnswerService(base, req, std::move(reply));
                     });
      return;
    }
    AnswerService(base, req, std::move(reply));
  }

  // Requests held by a hanging base go on once its mode changes.
  void ReleaseParked() {
    std::vector<Parked> released;
    {
      std::lock_guard<std::mutex> lock(stateMutex);
      for (auto it = parked.begin(); it != parked.end();) {
        if (faults[it->base].mode != FaultMode::kHang) {
          released.push_back(std::move(*it));
          it = parked.erase(it);
        } else {
          ++it;
        }
      }
    }
    for (Parked& held : released) HandleService(held.base, held.request, std::move(held.reply));
  }

  static HttpResponse NotFound() { return HttpResponse::Text("", "", 404); }

  void AnswerService(std::size_t base, const HttpRequest& req, HttpReply reply) {
    const std::string& path = req.path;
    if (req.method != "GET" && req.method != "HEAD") {
      reply(NotFound());
      return;
    }
    if (path == "/soft/vexlo/get_lm2.asp") {
      reply(ServeStatic(
          req, FaultOf(base).mode == FaultMode::kNoMarker ? maintenanceFile : profileFiles[base]));
    } else if (path == "/soft/vexlo/s_ver.txt") {
      reply(ServeStatic(req, versionFile));
    } else if (path == "/soft/vexlo/vexlo_f1.txt") {
      reply(ServeStatic(req, CurrentTables()->parent));
    } else if (path == "/soft/vexlo/vexlo_f2.txt") {
      reply(ServeStatic(req, CurrentTables()->leaf));
    } else if (path == "/soft/vexlo/getvexlo.asp") {
      const Text answer =
          ResolutionAnswer(tree, FromUtf8(req.Param("id")), FromUtf8(req.Param("m")),
                           FromUtf8(config.credentials.clientSecret), TokenClock());
      reply(HttpResponse::Text(ToUtf8(answer), kUtf8Text));
    } else if (path == "/soft/vexlo/err_vexlo.asp") {
      TakeReport(req, std::move(reply));
    } else if (path == "/soft/vexlo/help.html") {
      reply(Gbk(kHelpPage, kGbkHtml));
    } else if (path == "/soft/vexlo/companion.html") {
      reply(Gbk(kCompanionPage, kGbkHtml));
    } else if (path == "/soft/vexlo" || path == "/soft/vexlo/") {
      reply(Gbk(kDownloadPageHead + FromUtf8(config.version) + kDownloadPageTail, kGbkHtml));
    } else {
      reply(NotFound());
    }
  }

  void TakeReport(const HttpRequest& req, HttpReply reply) {
    const std::string goodsId = req.Param("id");
    const std::string catId = req.Param("lmid");
    const std::string kind = req.Param("f");
    switch (CheckReportFields(goodsId, catId, kind)) {
      case ReportFields::kBadGoodsId:
        reply(Gbk(u"提交失败：商品ID错误"));
        return;
      case ReportFields::kTooLong:
        reply(Gbk(u"提交失败：参数过长"));
        return;
      case ReportFields::kUnreadable:
        reply(Gbk(u"提交失败：参数无效"));
        return;
      case ReportFields::kAcceptable:
        break;
    }
    if (!rateLimit.Allow(req.remoteAddress, std::chrono::steady_clock::now())) {
      reply(Gbk(u"提交失败：提交过于频繁，请稍后再试", kGbkText, 429));
      return;
    }
    committer->Submit({0, goodsId, catId, kind, UtcNow(), req.remoteAddress},
                      [this, reply = std::move(reply)](bool stored) {
                        // The client sends the report again when the answer lacks "提交成功".
                        reply(stored ? storedReply : busyReply);
                      });
  }

  // Prebuilt tables are read again when either file changed on disk, and served once they
  // pass the start check; until then (a file half copied in) the last good pair stays.
  std::shared_ptr<const TableFilesServed> CurrentTables() {
    std::lock_guard<std::mutex> lock(tablesMutex);
    if (!tablesFromDisk) return servedTables;
    const std::string parentPath = config.dataDir + "/" + kParentTableFile;
    const std::string leafPath = config.dataDir + "/" + kLeafTableFile;
    const std::optional<FileStamp> parentStamp = StampOf(parentPath);
    const std::optional<FileStamp> leafStamp = StampOf(leafPath);
    if (!parentStamp || !leafStamp ||
        (*parentStamp == tableStamps.first && *leafStamp == tableStamps.second)) {
      return servedTables;
    }
    tableStamps = {*parentStamp, *leafStamp};
    try {
      TableFiles files{ReadWholeFile(parentPath), ReadWholeFile(leafPath)};
      TableTexts texts;
      {
        std::lock_guard<std::mutex> codecLock(codecMutex);
        texts = DecodeTables(files, codec);
      }
      const std::vector<std::string> problems =
          CheckTablesRecordByRecord(tree, texts, catalog.UnknownCatIds(tree));
      if (!problems.empty()) {
        std::fprintf(stderr, "korvane-service: the changed tables are not served: %s\n",
                     problems.front().c_str());
        return servedTables;
      }
      servedTables = std::make_shared<const TableFilesServed>(
          TableFilesServed{StaticFile::Of(std::move(files.parentTable),
                                          parentStamp->modifiedNs / 1000000000, kGbkText),
                           StaticFile::Of(std::move(files.leafTable),
                                          leafStamp->modifiedNs / 1000000000, kGbkText)});
    } catch (const std::exception& e) {
      std::fprintf(stderr, "korvane-service: the changed tables are not served: %s\n", e.what());
    }
    return servedTables;
  }

  void AddMarketRoutes(httplib::Server& server) {
    server.Get("/", [this](const httplib::Request&, httplib::Response& res) {
      res.set_content(MarketIndexHtml(catalog), kUtf8Html);
    });

    server.Get(R"(/goods\.html)", [this](const httplib::Request& req, httplib::Response& res) {
      // A marketplace a long way off, for measuring how a batch copes with slow pages.
      if (config.pageDelayMs > 0) {
        // Sleeps on the worker thread, so each delayed page occupies one of this listener's 64
        // workers for the whole time.
        std::this_thread::sleep_for(std::chrono::milliseconds(config.pageDelayMs));
      }
      const SampleGoods* goods = catalog.PageOf(req.get_param_value("goods_id"));
      if (goods == nullptr) {
        res.status = 404;
        res.set_content(MissingGoodsHtml(), kUtf8Html);
        return;
      }
      // The page's own address, handed to the login or verification page so that the visitor comes
      // back to the same goods afterwards.
      const std::string self = "/goods.html?goods_id=" + goods->goodsId;
      // Any non-empty cookie value counts as logged in, since the values are random and no record
      // of them is kept.
      if (goods->delivery == Delivery::kLogin && CookieValue(req, kLoginCookie).empty()) {
        // The address is encoded because its own '?' and '=' sit inside the value of `from`.
        res.set_redirect("/login.html?from=" + UrlEncode(self), 302);
        return;
      }
      // Unlike the login case there is no redirect: the verification page is sent under the goods
      // address itself, and the goods appear there once the cookie is set.
      if (goods->delivery == Delivery::kVerify && CookieValue(req, kVerifyCookie).empty()) {
        res.set_content(VerifyPageHtml(self, RandomHex(32)), kUtf8Html);
        return;
      }
      res.set_content(GoodsPageHtml(*goods, tree), kUtf8Html);
    });

    // Builds the handler for a page that hands out a cookie. The first visit shows the page; the
    // same path with submit=1 sets the cookie and redirects to `from`. The arguments are captured
    // by value because the returned handler outlives this call.
    const auto cookiePage = [this](const char* cookie, auto page, bool session) {
      return [this, cookie, page, session](const httplib::Request& req, httplib::Response& res) {
        const std::string from = SafeReturnPath(req.get_param_value("from"));
        if (req.get_param_value("submit") == "1") {
          res.set_header("Set-Cookie", std::string(cookie) + "=" + RandomHex(32) + "; Path=/");
          if (session) {
            // httplib's set_header adds a header and does not replace one of the same name, so
            // both cookies reach the client. This one lasts 2592000 seconds, which is 30 days,
            // while the first has no age and ends with the browser session.
            res.set_header("Set-Cookie", std::string(kSessionCookie) + "=" + RandomHex(32) +
                                             "; Path=/; Max-Age=2592000; HttpOnly");
          }
          res.set_redirect(from, 302);
          return;
        }
        res.set_content(page(from, RandomHex(32)), kUtf8Html);
      };
    };
    server.Get(R"(/login\.html)", cookiePage(kLoginCookie, LoginPageHtml, true));
    server.Get(R"(/verify\.html)", cookiePage(kVerifyCookie, VerifyPageHtml, false));

    server.Get(R"(/[sj]/[A-Za-z0-9]+)",
               [this](const httplib::Request& req, httplib::Response& res) {
                 // Drops only the leading slash, so "/s/Ab12" is looked up as "s/Ab12" and the
                 // letter remains part of the key.
                 const SampleGoods* entry = catalog.ShortAddress(req.path.substr(1));
                 if (entry == nullptr) {
                   res.status = 404;
                   res.set_content(MissingGoodsHtml(), kUtf8Html);
                   return;
                 }
                 const std::string target = "/goods.html?goods_id=" + entry->goodsId;
                 // Entries marked kRedirect are forwarded by HTTP; the others get a page whose
                 // script does it, which a client that only follows redirects will not pass.
                 if (entry->delivery == Delivery::kRedirect) {
                   res.set_redirect(target, 302);
                 } else {
                   res.set_content(ScriptRedirectHtml(target), kUtf8Html);
                 }
               });

    const auto router = [this](const httplib::Request& req, httplib::Response& res) {
      // httplib keeps parameters in a multimap, so repeated names survive the copy. GET and POST
      // share this handler because httplib puts the fields of a URL-encoded form into the same
      // map.
      std::vector<std::pair<std::string, std::string>> parameters(req.params.begin(),
                                                                  req.params.end());
      res.set_content(
          AnswerRouterCall(parameters, config.credentials, MarketUnixNow(), RandomHex(20)), kJson);
    };
    server.Get(R"(/api/router)", router);
    server.Post(R"(/api/router)", router);
  }

  // The control paths, for tests and the demo: asked for with --control, and even then
  // answered to loopback peers only.
  HttpResponse Control(const HttpRequest& req) {
    if (!IsLoopbackPeer(req.remoteAddress)) {
      return HttpResponse::Text("forbidden\n", kUtf8Text, 403);
    }
    try {
      const bool get = req.method == "GET" || req.method == "HEAD";
      const bool post = req.method == "POST";
      if (get && req.path == "/control/reports") {
        return HttpResponse::Text(ReportsToJson(store->All()), kJson);
      }
      if (get && req.path == "/control/state") return HttpResponse::Text(StateJson(), kJson);
      if (post && req.path == "/control/fault") return SetFaultOf(req);
      if (post && req.path == "/control/token-time") {
        const std::string value = req.Param("time");
        std::optional<LocalTime> parsed;
        if (!value.empty()) {
          parsed = ParseLocalTime(value);
          if (!parsed) throw std::invalid_argument("time must read YYYY-MM-DD HH:MM:SS");
        }
        std::lock_guard<std::mutex> lock(stateMutex);
        tokenTime = parsed;
        return HttpResponse::Text("ok\n", kUtf8Text);
      }
      if (post && req.path == "/control/market-clock") {
        std::string value = req.Param("offset");
        const bool negative = !value.empty() && value[0] == '-';
        if (negative) value.erase(0, 1);
        if (!IsDigitsUpTo(value, 9)) {
          throw std::invalid_argument("offset must be a whole number of seconds");
        }
        std::lock_guard<std::mutex> lock(stateMutex);
        marketOffset = (negative ? -1 : 1) * std::stoll(value);
        return HttpResponse::Text("ok\n", kUtf8Text);
      }
    } catch (const std::invalid_argument& e) {
      return HttpResponse::Text(std::string(e.what()) + "\n", kUtf8Text, 400);
    }
    return NotFound();
  }

  HttpResponse SetFaultOf(const HttpRequest& req) {
    const std::string base = req.Param("base");
    const std::optional<FaultMode> mode = ParseFaultMode(req.Param("mode"));
    if (base.size() != 1 || base[0] < 'A' ||
        static_cast<std::size_t>(base[0] - 'A') >= faults.size()) {
      throw std::invalid_argument("base must name a service listener: A, B, ...");
    }
    if (!mode) throw std::invalid_argument("mode must be none, no-marker, hang or slow");
    Fault fault{*mode, kDefaultSlowMs};
    if (req.HasParam("ms")) {
      const std::string ms = req.Param("ms");
      if (!IsDigitsUpTo(ms, 7)) throw std::invalid_argument("ms must be a number");
      fault.slowMs = std::stoi(ms);
    }
    {
      std::lock_guard<std::mutex> lock(stateMutex);
      faults[static_cast<std::size_t>(base[0] - 'A')] = fault;
    }
    ReleaseParked();
    return HttpResponse::Text("ok\n", kUtf8Text);
  }

  std::string StateJson() {
    std::lock_guard<std::mutex> lock(stateMutex);
    std::string json = "{\"faults\":{";
    for (std::size_t i = 0; i < faults.size(); ++i) {
      if (i > 0) json += ",";
      json += "\"" + std::string(1, static_cast<char>('A' + i)) + R"(":{"mode":)" +
              JsonString(FaultModeName(faults[i].mode)) + R"(,"ms":)" +
              std::to_string(faults[i].slowMs) + "}";
    }
    json += "},\"token_time\":" + (tokenTime ? JsonString(FormatLocalTime(*tokenTime)) : "null") +
            ",\"market_clock_offset\":" + std::to_string(marketOffset) + "}";
    return json;
  }

  // The market listener stays on httplib; its control paths go through the same code.
  void AddControlRoutes(httplib::Server& server) {
    if (!config.control) return;
    const auto adapter = [this](const httplib::Request& req, httplib::Response& res) {
      HttpRequest request;
      request.method = req.method;
      request.path = req.path;
      request.params.insert(req.params.begin(), req.params.end());
      request.remoteAddress = req.remote_addr;
      const HttpResponse answer = Control(request);
      res.status = answer.status;
      res.set_content(answer.body ? *answer.body : std::string(), answer.contentType.c_str());
    };
    server.Get(R"(/control/.*)", adapter);
    server.Post(R"(/control/.*)", adapter);
  }

  std::unique_ptr<httplib::Server> NewServer() {
    auto server = std::make_unique<httplib::Server>();
    // Each listener gets its own pool, so requests held on one base leave the workers of the other
    // listeners free. httplib takes ownership of the pool.
    server->new_task_queue = [] { return new httplib::ThreadPool(kWorkersPerListener); };
    // SO_REUSEADDR only: httplib's default SO_REUSEPORT would let a second instance bind a
    // fixed port that is already taken.
    server->set_socket_options([](socket_t sock) {
      int yes = 1;
      setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    });
    // Without it a kept-alive connection waits about 40 ms per answer: Nagle's algorithm
    // holds the reply's last segment until the client's delayed acknowledgement arrives.
    // Accepted sockets inherit it from the listener.
    server->set_tcp_nodelay(true);
    // A kept-alive connection holds its worker while idle, so the wait for a next request is kept
    // to 2 seconds.
    server->set_keep_alive_timeout(2);
    // httplib closes a kept-alive connection after 5 requests by default.
    server->set_keep_alive_max_count(kRequestsPerConnection);
    return server;
  }

  // Brings httplib's two calls to one result: bind_to_any_port returns the chosen port or a
  // negative number, while bind_to_port returns only success, which becomes the requested port or
  // -1.
  int Bind(httplib::Server& server, const ListenAddress& address) {
    const int port = address.port == 0
                         ? server.bind_to_any_port(address.host)
                         : (server.bind_to_port(address.host, address.port) ? address.port : -1);
    if (port <= 0) {
      throw std::runtime_error("cannot listen on " + address.host + ":" +
                               std::to_string(address.port));
    }
    // Has to come after binding, when httplib has already made the socket listen, because the
    // search looks for listening sockets.
    RaiseBacklog(port);
    return port;
  }

  void ExportStaticFiles(const std::string& folder) {
    const ListenAddress& first = config.services.at(0);
    const std::string helpUrl = config.helpUrl.empty()
                                    ? BaseUrl(first.host, first.port, "/soft/") + "vexlo/help.html"
                                    : config.helpUrl;
    const std::shared_ptr<const TableFilesServed> tables = CurrentTables();
    const std::pair<std::string, std::string> files[] = {
        {kProfileFile, Ansi(BuildProfileReply(credentialSlot, FromUtf8(helpUrl)))},
        {"s_ver.txt", config.version},
        {kParentTableFile, *tables->parent.bytes},
        {kLeafTableFile, *tables->leaf.bytes},
        {"help.html", Ansi(kHelpPage)},
        {"companion.html", Ansi(kCompanionPage)},
        {"index.html", Ansi(kDownloadPageHead + FromUtf8(config.version) + kDownloadPageTail)},
    };
    for (const auto& [name, bytes] : files) {
      const std::string path = folder + "/" + name;
      const std::string aside = path + ".new";
      {
        std::ofstream out(aside, std::ios::binary | std::ios::trunc);
        out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        if (!out.flush()) throw std::runtime_error("cannot write " + aside);
      }
      if (std::rename(aside.c_str(), path.c_str()) != 0) {
        throw std::runtime_error("cannot rename " + aside + " to " + path);
      }
    }
  }

  void Start() {
    bases.clear();
    RaiseOpenFileLimit();
    http = std::make_unique<HttpServer>();
    std::vector<int> ports;
    for (std::size_t i = 0; i < config.services.size(); ++i) {
      const ListenAddress& service = config.services[i];
      HttpLogger logger;
      if (accessLog) {
        logger = [this](const HttpRequest& req, int status) {
          accessLog->Write(req.method, req.target, status,
                           std::chrono::duration_cast<std::chrono::microseconds>(
                               std::chrono::steady_clock::now() - req.arrived));
        };
      }
      const int port = http->Listen(
          service.host, service.port,
          [this, i](const HttpRequest& req, HttpReply reply) {
            HandleService(i, req, std::move(reply));
          },
          logger);
      bases.push_back(BaseUrl(service.host, port, "/soft/"));
    }
    // Every client gets the same profile from a base, so it is encoded once.
    profileFiles.clear();
    for (std::size_t i = 0; i < bases.size(); ++i) {
      profileFiles.push_back(StaticFile::Of(
          Ansi(BuildProfileReply(credentialSlot, FromUtf8(HelpUrlFor(i)))), startTime, kGbkText));
    }
    if (config.market) {
      auto server = NewServer();
      const int port = Bind(*server, *config.market);
      market = BaseUrl(config.market->host, port, "/");
      AddHooks(*server);
      AddMarketRoutes(*server);
      AddControlRoutes(*server);
      servers.push_back(std::move(server));
    }
    http->Start(kServiceThreads);
    for (auto& server : servers) {
      httplib::Server* raw = server.get();
      threads.emplace_back([raw] { raw->listen_after_bind(); });
    }
    for (auto& server : servers) {
      while (!server->is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    started = true;
  }

  void Stop() {
    {
      std::lock_guard<std::mutex> lock(stateMutex);
      stopping = true;
    }
    stateChanged.notify_all();
    for (auto& server : servers) server->stop();
    for (auto& thread : threads) thread.join();
    threads.clear();
    if (http) http->Stop();
    // Reports still queued are committed; their answers go nowhere now, which is safe
    // since the server's loop outlives the committer.
    committer.reset();
    std::vector<Parked> dropped;
    {
      std::lock_guard<std::mutex> lock(stateMutex);
      dropped.swap(parked);
    }
    started = false;
  }

  static const char16_t kHelpPage[];
  static const char16_t kCompanionPage[];
  static const char16_t kDownloadPageHead[];
  static const char16_t kDownloadPageTail[];

  StandInConfig config;
  IconvCodec codec;
  std::mutex codecMutex;
  CategoryTree tree;
  GoodsCatalog catalog;
  std::unique_ptr<ReportStore> store;
  ReportRateLimit rateLimit;
  std::unique_ptr<AccessLog> accessLog;  // none: no access log
  Text credentialSlot;
  std::time_t startTime = std::time(nullptr);
  std::vector<StaticFile> profileFiles;  // GBK, by service index
  StaticFile maintenanceFile;
  StaticFile versionFile;
  HttpResponse storedReply;
  HttpResponse busyReply;
  std::unique_ptr<ReportCommitter> committer;

  std::mutex tablesMutex;
  bool tablesFromDisk = false;
  std::pair<FileStamp, FileStamp> tableStamps;  // REQUIRES: tablesMutex is held
  std::shared_ptr<const TableFilesServed> servedTables;

  std::mutex randomMutex;
  std::mt19937_64 random;

  std::mutex stateMutex;
  std::condition_variable stateChanged;
  std::vector<Fault> faults;
  std::optional<LocalTime> tokenTime;
  std::int64_t marketOffset = 0;
  bool stopping = false;
  struct Parked {
    std::size_t base;
    HttpRequest request;
    HttpReply reply;
  };
  std::vector<Parked> parked;  // REQUIRES: stateMutex is held
  bool started = false;

  std::unique_ptr<HttpServer> http;
  std::vector<std::unique_ptr<httplib::Server>> servers;
  std::vector<std::thread> threads;
  std::vector<std::string> bases;
  // Stays empty when no market is served.
  std::string market;
};

// The page texts are held as UTF-16 and encoded by SendGbk on each request, so their characters
// must exist in the service's code page.
const char16_t StandInServer::Impl::kHelpPage[] =
    u"<!DOCTYPE html>\n<html><head><meta charset=\"gbk\"><title>Korvane 使用帮助</title></head>\n"
    u"<body>\n<h1>Korvane 使用帮助</h1>\n"
    u"<h2>怎样找catID</h2>\n"
    u"<p>打开拼多多商品页面，复制浏览器地址栏中的网址（含 goods_id=），粘贴到查询框后点“查询类目”。"
    u"已知类目编号（catID）时，直接输入数字即可。</p>\n"
    u"<h2>不能登录解决方法</h2>\n"
    u"<ol><li>在登录窗口中用手机号和验证码登录，等网页完全打开后点“保存并退出”。</li>\n"
    u"<li>出现安全验证时，先完成验证再保存退出。</li>\n"
    u"<li>仍然不行时，重新拨号或更换网络后再试。</li></ol>\n"
    u"</body></html>\n";

const char16_t StandInServer::Impl::kCompanionPage[] =
    u"<!DOCTYPE html>\n<html><head><meta charset=\"gbk\"><title>Korvane 配套工具</title></head>\n"
    u"<body>\n<h1>Korvane 配套工具</h1>\n"
    u"<p>批量整理商品标题、导出类目报表，与 Korvane 查询结果配合使用。</p>\n"
    u"</body></html>\n";

// Ends inside an open paragraph; the route appends the version, and the tail closes the paragraph
// and the page.
const char16_t StandInServer::Impl::kDownloadPageHead[] =
    u"<!DOCTYPE html>\n<html><head><meta charset=\"gbk\"><title>Korvane 下载</title></head>\n"
    u"<body>\n<h1>Korvane 下载</h1>\n<p>最新版本：";

const char16_t StandInServer::Impl::kDownloadPageTail[] = u"</p>\n</body></html>\n";

StandInServer::StandInServer(StandInConfig config)
    : impl_(std::make_unique<Impl>(std::move(config))) {}

StandInServer::~StandInServer() {
  if (impl_->started) impl_->Stop();
}

void StandInServer::Start() { impl_->Start(); }
void StandInServer::ExportStaticFiles(const std::string& folder) {
  impl_->ExportStaticFiles(folder);
}
void StandInServer::Stop() { impl_->Stop(); }
const std::vector<std::string>& StandInServer::serviceBases() const { return impl_->bases; }
const std::string& StandInServer::marketBase() const { return impl_->market; }

}  // namespace korvane::tools
