/*
 * Runs the service bases, the marketplace pages and the control paths as httplib servers inside
 * one process. Construction loads and checks all data; Start binds the listeners, derives the base
 * addresses from the real ports, prepares the profile replies, adds the routes and only then
 * starts one thread per listener. Requests pass a hook that applies a base's fault mode before its
 * route answers. The control routes change the faults and clocks that the other routes read, under
 * one mutex with a condition variable, which Stop also uses to release waiting requests before it
 * joins the threads.
 */
#include "tools/lib/stand_in_server.h"

#include <arpa/inet.h>
#include <dirent.h>
#include <httplib.h>
#include <netinet/in.h>
#include <sys/socket.h>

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
#include "tools/lib/json_text.h"
#include "tools/lib/market_pages.h"
#include "tools/lib/open_platform.h"
#include "tools/lib/profile.h"
#include "tools/lib/report_intake.h"
#include "tools/lib/report_store.h"
#include "tools/lib/resolution.h"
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
constexpr char kGbkHtml[] = "text/html; charset=GBK";
constexpr char kUtf8Text[] = "text/plain; charset=utf-8";
constexpr char kUtf8Html[] = "text/html; charset=utf-8";
constexpr char kJson[] = "application/json; charset=utf-8";
// Enough workers that hanging requests cannot starve the control paths.
constexpr std::size_t kWorkersPerListener = 64;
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

}  // namespace

// Holds everything the handlers share. Configuration, tree, catalog, tables and profile replies
// are complete before the listener threads start and are read without a lock. What changes
// afterwards has a mutex beside it: codecMutex for the codec, randomMutex for the generator,
// stateMutex for the faults, both clocks and the stop flag. No function here holds two of them at
// once.
struct StandInServer::Impl {
  explicit Impl(StandInConfig configIn)
      : config(std::move(configIn)),
        codec(config.codePage),
        tree(CategoryTree::Load(config.dataDir + "/categories.tsv")),
        catalog(LoadCatalog(config.dataDir + "/goods.tsv", tree)),
        store(OpenReportStore(config.reportsPath, config.reportConnections)),
        rateLimit(config.reportsPerMinute),
        random(std::random_device{}()) {
    // Runs before CredentialSlot uses the same credentials.
    CheckCredentials(config.credentials);
    if (!config.accessLogPath.empty())
      accessLog = std::make_unique<AccessLog>(config.accessLogPath);
    credentialSlot = CredentialSlot(config.credentials);
    tables = LoadOrBuildTables();
    for (const auto& [index, fault] : config.faults) {
      // The option parser accepts a fault for any letter, so the comparison with the real list
      // happens here. With two listeners, indexes 0 and 1 are valid and index 2 is reported as
      // base C.
      if (index >= config.services.size()) {
        throw std::invalid_argument("a fault is set for service base " +
                                    std::string(1, static_cast<char>('A' + index)) +
                                    ", which has no --listen");
      }
    }
    // Gives each service base a default fault first and then lays the configured ones over it. The
    // size stays fixed from here on, which lets handlers read faults.size() without the lock.
    faults.resize(config.services.size());
    for (const auto& [index, fault] : config.faults) faults[index] = fault;
    tokenTime = config.tokenTime;
    marketOffset = config.marketClockOffsetSeconds;
    // The result is dropped; the call is made so that a help address the profile cannot carry
    // fails in the constructor, before Start binds a port.
    if (!config.helpUrl.empty()) BuildProfileReply(credentialSlot, FromUtf8(config.helpUrl));
  }

  // Prebuilt files in the data folder are served as they are; otherwise the tables are built
  // from the tree. Either way they must pass the same check as korvane-tables verify.
  TableFiles LoadOrBuildTables() {
    const std::string parentPath = config.dataDir + "/" + kParentTableFile;
    const std::string leafPath = config.dataDir + "/" + kLeafTableFile;
    BuiltTables built;
    // Both files must be readable. If only one is there, it is ignored and both tables are built,
    // so that a pair never mixes two origins.
    if (std::ifstream(parentPath).good() && std::ifstream(leafPath).good()) {
      built.files = {ReadWholeFile(parentPath), ReadWholeFile(leafPath)};
      // The codec is used without its mutex here and below, which works because no listener thread
      // exists during construction.
      built.texts = DecodeTables(built.files, codec);
    } else {
      built = BuildTables(tree, codec);
    }
    const std::vector<std::string> problems =
        CheckTablesRecordByRecord(tree, built.texts, catalog.UnknownCatIds(tree));
    if (!problems.empty()) {
      // Only the first problem goes into the message, although the check may have found more.
      throw DataError("the category tables do not match categories.tsv: " + problems.front());
    }
    // built.files is a member of a local and not a local itself, so without std::move the return
    // would copy both tables.
    return std::move(built.files);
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

  // Holds a request of a hanging base until the mode changes or the server stops, and
  // delays one of a slow base.
  void WaitOutFault(std::size_t base) {
    // A unique_lock is needed because waiting releases the mutex; with the mutex held throughout,
    // the control route could never change the mode that the request waits for.
    std::unique_lock<std::mutex> lock(stateMutex);
    if (faults[base].mode == FaultMode::kHang) {
      // After a change of mode the request goes on at once and its route answers by the new mode.
      // A change from hang to slow adds no delay to requests that were already held.
      stateChanged.wait(lock, [&] { return stopping || faults[base].mode != FaultMode::kHang; });
    } else if (faults[base].mode == FaultMode::kSlow) {
      const auto delay = std::chrono::milliseconds(faults[base].slowMs);
      // Only a stop cuts the delay short. A request that is already waiting keeps the delay it
      // started with, even if the mode changes meanwhile.
      stateChanged.wait_for(lock, delay, [&] { return stopping; });
    }
  }

  void SendGbk(httplib::Response& res, const Text& text, const char* type = kGbkText) {
    res.set_content(Ansi(text), type);
  }

  // Reads bases, so it may be called only after Start has bound the service listeners and filled
  // that list.
  std::string HelpUrlFor(std::size_t base) const {
    return config.helpUrl.empty() ? bases[base] + "vexlo/help.html" : config.helpUrl;
  }

  // The access log's clock, and the fault modes of a service base (none for the market).
  void AddHooks(httplib::Server& server, std::optional<std::size_t> base) {
    server.set_pre_routing_handler([this, base](const httplib::Request& req, httplib::Response&) {
      // Taken before the fault wait, so the access log's duration includes the time a request was
      // held or slowed.
      requestStart = std::chrono::steady_clock::now();
      // Limited to /soft/, so the control paths on a hanging base's own listener still answer and
      // can end the fault.
      if (base && req.path.rfind("/soft/", 0) == 0) WaitOutFault(*base);
      // Unhandled tells httplib to go on with its normal routing; the hook never answers by
      // itself.
      return httplib::Server::HandlerResponse::Unhandled;
    });
    if (accessLog) {
      server.set_logger([this](const httplib::Request& req, const httplib::Response& res) {
        // httplib calls the logger on the thread that served the request, so the thread_local
        // start time belongs to this very request.
        const auto took = std::chrono::duration_cast<std::chrono::microseconds>(
            std::chrono::steady_clock::now() - requestStart);
        accessLog->Write(req.method, req.target, res.status, took);
      });
    }
  }

  void AddServiceRoutes(httplib::Server& server, std::size_t base) {
    server.Get(R"(/soft/vexlo/get_lm2\.asp)",
               [this, base](const httplib::Request&, httplib::Response& res) {
                 // This mode changes the profile alone; the other paths of the base answer as
                 // usual. The text goes out without an error status, so a client has to notice the
                 // missing marker itself.
                 if (FaultOf(base).mode == FaultMode::kNoMarker) {
                   SendGbk(res, kMaintenanceText);
                   return;
                 }
                 res.set_content(profileReplies[base], kGbkText);
               });

    server.Get(R"(/soft/vexlo/s_ver\.txt)",
               [this](const httplib::Request&, httplib::Response& res) {
                 res.set_content(config.version, kGbkText);
               });

    server.Get(R"(/soft/vexlo/vexlo_f1\.txt)",
               [this](const httplib::Request&, httplib::Response& res) {
                 res.set_content(tables.parentTable, kGbkText);
               });
    server.Get(R"(/soft/vexlo/vexlo_f2\.txt)",
               [this](const httplib::Request&, httplib::Response& res) {
                 res.set_content(tables.leafTable, kGbkText);
               });

    server.Get(R"(/soft/vexlo/getvexlo\.asp)",
               [this](const httplib::Request& req, httplib::Response& res) {
                 // `id` is the category and `m` the token. The token is checked against
                 // TokenClock, which a test can pin to a fixed reading.
                 const Text answer = ResolutionAnswer(
                     tree, FromUtf8(req.get_param_value("id")), FromUtf8(req.get_param_value("m")),
                     FromUtf8(config.credentials.clientSecret), TokenClock());
                 // Sent as UTF-8, unlike the other texts under /soft/, and labelled to match.
                 res.set_content(ToUtf8(answer), kUtf8Text);
               });

    server.Get(R"(/soft/vexlo/err_vexlo\.asp)",
               [this](const httplib::Request& req, httplib::Response& res) {
                 const std::string goodsId = req.get_param_value("id");
                 const std::string catId = req.get_param_value("lmid");
                 const std::string kind = req.get_param_value("f");
                 // The fields are checked before the rate limit, so a malformed report does not
                 // use up the sender's allowance. These refusals set no error status; the text
                 // alone carries the failure.
                 switch (CheckReportFields(goodsId, catId, kind)) {
                   case ReportFields::kBadGoodsId:
                     SendGbk(res, u"提交失败：商品ID错误");
                     return;
                   case ReportFields::kTooLong:
                     SendGbk(res, u"提交失败：参数过长");
                     return;
                   case ReportFields::kUnreadable:
                     SendGbk(res, u"提交失败：参数无效");
                     return;
                   case ReportFields::kAcceptable:
                     break;
                 }
                 if (!rateLimit.Allow(req.remote_addr, std::chrono::steady_clock::now())) {
                   res.status = 429;
                   SendGbk(res, u"提交失败：提交过于频繁，请稍后再试");
                   return;
                 }
                 try {
                   // The id 0 is a placeholder, since the store assigns the real one. Add returns
                   // only when the report is durable, so the success text below must stay after
                   // it.
                   store->Add({0, goodsId, catId, kind, UtcNow(), req.remote_addr});
                 } catch (const std::runtime_error& e) {
                   // The client sends the report again when the answer lacks "提交成功".
                   std::fprintf(stderr, "korvane-service: %s\n", e.what());
                   res.status = 503;
                   SendGbk(res, u"提交失败：服务繁忙，请稍后再试");
                   return;
                 }
                 SendGbk(res, u"提交成功，感谢您的反馈");
               });

    server.Get(R"(/soft/vexlo/help\.html)",
               [this](const httplib::Request&, httplib::Response& res) {
                 SendGbk(res, kHelpPage, kGbkHtml);
               });
    server.Get(R"(/soft/vexlo/companion\.html)",
               [this](const httplib::Request&, httplib::Response& res) {
                 SendGbk(res, kCompanionPage, kGbkHtml);
               });
    // The optional slash lets the download page answer with and without it.
    server.Get(R"(/soft/vexlo/?)", [this](const httplib::Request&, httplib::Response& res) {
      SendGbk(res, kDownloadPageHead + FromUtf8(config.version) + kDownloadPageTail, kGbkHtml);
    });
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

  void AddControlRoutes(httplib::Server& server) {
    // Without control the routes are not registered at all, so these paths are answered like
    // unknown ones.
    if (!config.control) return;
    // Every control path answers loopback peers only.
    const auto guarded = [](auto handler) {
      return [handler](const httplib::Request& req, httplib::Response& res) {
        // Checked before the handler runs, so a refused peer changes nothing.
        if (!IsLoopbackPeer(req.remote_addr)) {
          res.status = 403;
          res.set_content("forbidden\n", kUtf8Text);
          return;
        }
        // Lets the handlers refuse input by throwing: the message of a std::invalid_argument
        // becomes the body of a 400 answer. Other exceptions are not caught here and go on to
        // httplib.
        try {
          handler(req, res);
        } catch (const std::invalid_argument& e) {
          res.status = 400;
          res.set_content(std::string(e.what()) + "\n", kUtf8Text);
        }
      };
    };

    server.Get("/control/reports", guarded([this](const httplib::Request&, httplib::Response& res) {
                 res.set_content(ReportsToJson(store->All()), kJson);
               }));

    server.Post("/control/fault",
                guarded([this](const httplib::Request& req, httplib::Response& res) {
                  const std::string base = req.get_param_value("base");
                  const std::optional<FaultMode> mode = ParseFaultMode(req.get_param_value("mode"));
                  // The length is tested before base[0] is used. With two listeners "B" gives
                  // index 1 and passes, while "C" gives 2, which is not below the size, and is
                  // refused.
                  if (base.size() != 1 || base[0] < 'A' ||
                      static_cast<std::size_t>(base[0] - 'A') >= faults.size()) {
                    throw std::invalid_argument("base must name a service listener: A, B, ...");
                  }
                  if (!mode) {
                    throw std::invalid_argument("mode must be none, no-marker, hang or slow");
                  }
                  // Starts from the default delay each time, so leaving out `ms` resets an earlier
                  // value and does not keep it.
                  Fault fault{*mode, kDefaultSlowMs};
                  if (req.has_param("ms")) {
                    const std::string ms = req.get_param_value("ms");
                    if (!IsDigitsUpTo(ms, 7)) throw std::invalid_argument("ms must be a number");
                    fault.slowMs = std::stoi(ms);
                  }
                  {
                    // The block ends the lock before the notification, so the requests that wake
                    // up do not run straight into a mutex that is still held.
                    std::lock_guard<std::mutex> lock(stateMutex);
                    faults[static_cast<std::size_t>(base[0] - 'A')] = fault;
                  }
                  // All waiters are woken, because they share one condition variable and each has
                  // to test its own base.
                  stateChanged.notify_all();
                  res.set_content("ok\n", kUtf8Text);
                }));

    server.Post("/control/token-time",
                guarded([this](const httplib::Request& req, httplib::Response& res) {
                  const std::string value = req.get_param_value("time");
                  std::optional<LocalTime> parsed;
                  // An empty or absent `time` leaves `parsed` without a value, and storing that
                  // returns the token check to the real clock.
                  if (!value.empty()) {
                    parsed = ParseLocalTime(value);
                    if (!parsed) throw std::invalid_argument("time must read YYYY-MM-DD HH:MM:SS");
                  }
                  std::lock_guard<std::mutex> lock(stateMutex);
                  tokenTime = parsed;
                  res.set_content("ok\n", kUtf8Text);
                }));

    server.Post("/control/market-clock",
                guarded([this](const httplib::Request& req, httplib::Response& res) {
                  std::string value = req.get_param_value("offset");
                  // The sign is taken off before the digit check: "-90" is checked as "90" and
                  // stored as -90.
                  const bool negative = !value.empty() && value[0] == '-';
                  if (negative) value.erase(0, 1);
                  if (!IsDigitsUpTo(value, 9)) {
                    throw std::invalid_argument("offset must be a whole number of seconds");
                  }
                  std::lock_guard<std::mutex> lock(stateMutex);
                  // Replaces the former offset and does not add to it, so 0 brings back the real
                  // time.
                  marketOffset = (negative ? -1 : 1) * std::stoll(value);
                  res.set_content("ok\n", kUtf8Text);
                }));

    server.Get("/control/state", guarded([this](const httplib::Request&, httplib::Response& res) {
                 // The lock covers the whole document, so the faults and both clocks in it belong
                 // to the same moment. FaultModeName and FormatLocalTime take no lock, which
                 // matters because this mutex cannot be taken twice.
                 std::lock_guard<std::mutex> lock(stateMutex);
                 std::string json = "{\"faults\":{";
                 for (std::size_t i = 0; i < faults.size(); ++i) {
                   if (i > 0) json += ",";
                   json += "\"" + std::string(1, static_cast<char>('A' + i)) + R"(":{"mode":)" +
                           JsonString(FaultModeName(faults[i].mode)) + R"(,"ms":)" +
                           std::to_string(faults[i].slowMs) + "}";
                 }
                 json += "},\"token_time\":" +
                         (tokenTime ? JsonString(FormatLocalTime(*tokenTime)) : "null") +
                         ",\"market_clock_offset\":" + std::to_string(marketOffset) + "}";
                 res.set_content(json, kJson);
               }));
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

  // The order of steps is fixed: the profile replies need the addresses of all service bases,
  // which are known only after binding when port 0 was asked for, and the routes must be in place
  // before a thread starts to accept.
  void Start() {
    bases.clear();
    for (const ListenAddress& service : config.services) {
      auto server = NewServer();
      const int port = Bind(*server, service);
      bases.push_back(BaseUrl(service.host, port, "/soft/"));
      servers.push_back(std::move(server));
    }
    // Every client gets the same profile from a base, so it is encoded once.
    profileReplies.clear();
    for (std::size_t i = 0; i < bases.size(); ++i) {
      profileReplies.push_back(Ansi(BuildProfileReply(credentialSlot, FromUtf8(HelpUrlFor(i)))));
    }
    // The first config.services.size() entries of servers are the service bases in order, so one
    // index fits servers, bases, faults and profileReplies. The market is appended behind them for
    // that reason.
    for (std::size_t i = 0; i < config.services.size(); ++i) {
      AddHooks(*servers[i], i);
      AddServiceRoutes(*servers[i], i);
      AddControlRoutes(*servers[i]);
    }
    if (config.market) {
      auto server = NewServer();
      const int port = Bind(*server, *config.market);
      market = BaseUrl(config.market->host, port, "/");
      AddHooks(*server, std::nullopt);
      AddMarketRoutes(*server);
      AddControlRoutes(*server);
      servers.push_back(std::move(server));
    }
    for (auto& server : servers) {
      // The thread gets the plain pointer, as the servers stay owned by the vector.
      // listen_after_bind returns only once the server ends.
      httplib::Server* raw = server.get();
      threads.emplace_back([raw] { raw->listen_after_bind(); });
    }
    // Start returns only when every listener accepts connections, so the caller may announce the
    // addresses right away.
    for (auto& server : servers) {
      while (!server->is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  }

  void Stop() {
    {
      // The flag is set under the mutex so that a request between its test and its wait cannot
      // miss the notification.
      std::lock_guard<std::mutex> lock(stateMutex);
      stopping = true;
    }
    // Must come before the joins: a listener's thread waits for its workers to finish, and a
    // worker held by a hanging base would not finish without being woken.
    stateChanged.notify_all();
    for (auto& server : servers) server->stop();
    for (auto& thread : threads) thread.join();
    // An empty list tells the destructor that nothing is left to stop.
    threads.clear();
  }

  static const char16_t kHelpPage[];
  static const char16_t kCompanionPage[];
  static const char16_t kDownloadPageHead[];
  static const char16_t kDownloadPageTail[];

  // The order of these members matters, since they are initialized as declared: the codec, tree
  // and catalog read the configuration, and the catalog also needs the tree.
  StandInConfig config;
  IconvCodec codec;
  std::mutex codecMutex;
  CategoryTree tree;
  GoodsCatalog catalog;
  std::unique_ptr<ReportStore> store;
  ReportRateLimit rateLimit;
  std::unique_ptr<AccessLog> accessLog;  // none: no access log
  TableFiles tables;
  Text credentialSlot;
  std::vector<std::string> profileReplies;  // GBK, by service index

  std::mutex randomMutex;
  std::mt19937_64 random;

  // Guards the faults, token time, market offset and stop flag below. Notify stateChanged after
  // changing a fault or the flag, because requests may be waiting on them.
  std::mutex stateMutex;
  std::condition_variable stateChanged;
  std::vector<Fault> faults;
  std::optional<LocalTime> tokenTime;
  std::int64_t marketOffset = 0;
  bool stopping = false;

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
  // Covers an owner that never called Stop: destroying a std::thread that can still be joined
  // would end the process.
  if (!impl_->threads.empty()) impl_->Stop();
}

void StandInServer::Start() { impl_->Start(); }
void StandInServer::Stop() { impl_->Stop(); }
// Filled by Start; before that the list is empty. The reference is valid only as long as the
// server object lives.
const std::vector<std::string>& StandInServer::serviceBases() const { return impl_->bases; }
const std::string& StandInServer::marketBase() const { return impl_->market; }

}  // namespace korvane::tools
