// nginx in front of korvane-service, as the service's package configures it: korvane-cli
// lookups and reports through it, hostile clients stopped at it while fresh ones are served,
// and no report resent to a second service after the first one got it.
#include <fcntl.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <sstream>
#include <thread>

#include "platform/codec/iconv_codec.h"
#include "testing/hostile_requests.h"
#include "testing/raw_client.h"
#include "testing/raw_server.h"
#include "testing/run_program.h"
#include "testing/scratch_postgres.h"
#include "testing/stand_in.h"

extern char** environ;

namespace korvane::testing {
namespace {

using ::testing::HasSubstr;

constexpr char kNginx[] = "/usr/sbin/nginx";

std::string ReadText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

void Replace(std::string& text, const std::string& from, const std::string& to) {
  const std::size_t at = text.find(from);
  ASSERT_NE(at, std::string::npos) << "the site file lost \"" << from << "\"";
  text.replace(at, from.size(), to);
}

std::string Utf8OfGbk(const std::string& bytes) {
  return ToUtf8(IconvCodec("GBK").DecodeAnsi(bytes));
}

// A scratch folder that nginx's workers (nobody, when the test runs as root) can read.
class ScratchFolder {
 public:
  ScratchFolder() {
    char pattern[] = "/tmp/korvane-nginx-XXXXXX";
    if (mkdtemp(pattern) != nullptr) path_ = pattern;
    chmod(path_.c_str(), 0755);
  }
  ~ScratchFolder() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }
  ScratchFolder(const ScratchFolder&) = delete;
  ScratchFolder& operator=(const ScratchFolder&) = delete;
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

// nginx as a plain child process with its own prefix, pid file and temp paths, serving the
// shipped site file on a free loopback port in front of the given service ports.
class Nginx {
 public:
  Nginx(const std::vector<int>& upstreams, const std::string& www,
        const std::map<std::string, std::string>& edits = {}) {
    port_ = UnusedLoopbackPort();
    std::string site = ReadText(KORVANE_NGINX_SITE);
    Replace(site, "listen 80;", "listen 127.0.0.1:" + std::to_string(port_) + ";");
    Replace(site, "listen [::]:80;", "");
    Replace(site, "root /srv/korvane/data;", "root " + www + ";");
    std::string servers;
    for (const int upstream : upstreams) {
      servers += "server 127.0.0.1:" + std::to_string(upstream) + ";\n";
    }
    Replace(site, "server 127.0.0.1:8600;", servers);
    // Every test client comes from 127.0.0.1: the per-address rates would throttle the test.
    site = std::regex_replace(site, std::regex("rate=[0-9]+r/s"), "rate=100000r/s");
    for (const auto& [from, to] : edits) Replace(site, from, to);
    const std::string prefix = folder_.path();
    std::ofstream(prefix + "/site.conf") << site;
    std::ofstream(prefix + "/nginx.conf")
        << "worker_processes 1;\ndaemon off;\npid " << prefix << "/nginx.pid;\n"
        << "error_log " << prefix << "/error.log warn;\n"
        << "events { worker_connections 8192; }\n"
        << "http {\n  access_log off;\n"
        << "  client_body_temp_path " << prefix << "/body;\n"
        << "  proxy_temp_path " << prefix << "/proxy;\n"
        << "  fastcgi_temp_path " << prefix << "/fastcgi;\n"
        << "  uwsgi_temp_path " << prefix << "/uwsgi;\n"
        << "  scgi_temp_path " << prefix << "/scgi;\n"
        << "  include " << prefix << "/site.conf;\n}\n";
    std::vector<std::string> args = {
        kNginx, "-p", prefix + "/", "-c", prefix + "/nginx.conf", "-e", prefix + "/error.log"};
    std::vector<char*> argv;
    for (std::string& arg : args) argv.push_back(arg.data());
    argv.push_back(nullptr);
    if (posix_spawn(&pid_, kNginx, nullptr, nullptr, argv.data(), environ) != 0) pid_ = -1;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (pid_ > 0 && std::chrono::steady_clock::now() < deadline) {
      const int fd = ConnectTo(port_);
      if (fd >= 0) {
        close(fd);
        return;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    ADD_FAILURE() << "nginx did not start: " << ReadText(prefix + "/error.log");
  }
  ~Nginx() {
    if (pid_ <= 0) return;
    kill(pid_, SIGTERM);
    int status = 0;
    waitpid(pid_, &status, 0);
  }
  Nginx(const Nginx&) = delete;
  Nginx& operator=(const Nginx&) = delete;

  int port() const { return port_; }
  std::string base() const { return "http://127.0.0.1:" + std::to_string(port_) + "/soft/"; }

 private:
  ScratchFolder folder_;
  pid_t pid_ = -1;
  int port_ = 0;
};

bool NginxInstalled() { return access(kNginx, X_OK) == 0; }

// The static files for nginx to serve, as the operator writes them.
void ExportStaticFiles(const std::string& www, const std::string& publicBase) {
  const ProgramRun run =
      RunProgram(KORVANE_SERVICE_PATH, {"--no-market", "--data", BundledDataDir(), "--help-url",
                                        publicBase + "vexlo/help.html", "--export-static", www});
  ASSERT_EQ(run.exitStatus, 0) << run.err;
  for (const auto& entry : std::filesystem::directory_iterator(www)) {
    chmod(entry.path().c_str(), 0644);
  }
}

// The client's settings pointing both service bases at nginx and the market at the stand-in.
std::vector<std::string> ThroughNginx(const StandIn& standIn, const Nginx& nginx) {
  std::vector<std::string> args = standIn.SetArgs();
  for (std::string& arg : args) {
    if (arg.rfind("ServiceBaseA=", 0) == 0) arg = "ServiceBaseA=" + nginx.base();
    if (arg.rfind("ServiceBaseB=", 0) == 0) arg = "ServiceBaseB=" + nginx.base();
    if (arg.rfind("CompanionPageUrl=", 0) == 0) {
      arg = "CompanionPageUrl=" + nginx.base() + "vexlo/companion.html";
    }
  }
  return args;
}

class NginxTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!NginxInstalled()) GTEST_SKIP() << "nginx not installed (scripts/bootstrap installs it)";
    log_ = www_.path() + ".log";  // beside the folder nginx serves, never in it
    standIn_ = std::make_unique<StandIn>(
        std::vector<std::string>{"--report-rate", "0", "--access-log", log_});
    nginx_ =
        std::make_unique<Nginx>(std::vector<int>{PortOfUrl(standIn_->serviceBaseA())}, www_.path());
    ExportStaticFiles(www_.path(), nginx_->base());
  }
  void TearDown() override { std::filesystem::remove(log_); }

  ScratchFolder www_;
  std::string log_;
  std::unique_ptr<StandIn> standIn_;
  std::unique_ptr<Nginx> nginx_;
};

TEST_F(NginxTest, LookupsAndReportsGoThroughItAndOnlyTheDynamicPathsReachTheService) {
  setenv("TZ", "CST-8", 1);
  const SampleGoods byService = SampleGoodsCase("service_only");
  std::vector<std::string> args = ThroughNginx(*standIn_, *nginx_);
  args.insert(args.end(), {"lookup", byService.catId});
  const ProgramRun catId = RunProgram(KORVANE_CLI_PATH, args);
  EXPECT_EQ(catId.exitStatus, 0) << catId.err;
  EXPECT_THAT(catId.out, HasSubstr("商品类目：" + ToUtf8(byService.expectedCategory)));

  const SampleGoods open = SampleGoodsCase("open");
  args = ThroughNginx(*standIn_, *nginx_);
  args.insert(args.end(), {"lookup", standIn_->GoodsUrl(open)});
  const ProgramRun address = RunProgram(KORVANE_CLI_PATH, args);
  EXPECT_EQ(address.exitStatus, 0) << address.err;
  EXPECT_THAT(address.out, HasSubstr("商品名：" + ToUtf8(open.goodsName)));
  EXPECT_THAT(address.out, HasSubstr("商品类目：" + ToUtf8(open.expectedCategory)));

  args = ThroughNginx(*standIn_, *nginx_);
  args.insert(args.end(), {"report", standIn_->GoodsUrl(open), "--wrong-category"});
  const ProgramRun report = RunProgram(KORVANE_CLI_PATH, args);
  EXPECT_EQ(report.exitStatus, 0) << report.err;
  const std::vector<StoredReport> stored = standIn_->Reports();
  ASSERT_EQ(stored.size(), 1u);
  EXPECT_EQ(stored[0].goodsId, open.goodsId);

  const std::string logged = ReadText(log_);
  EXPECT_THAT(logged, HasSubstr("GET /soft/vexlo/getvexlo.asp"));
  EXPECT_THAT(logged, HasSubstr("GET /soft/vexlo/err_vexlo.asp"));
  for (const char* file : {"get_lm2.asp", "s_ver.txt", "vexlo_f1.txt", "vexlo_f2.txt"}) {
    EXPECT_THAT(logged, ::testing::Not(HasSubstr(file))) << "nginx should serve it itself";
  }
}

TEST_F(NginxTest, ServesTheTablesCompressedWithValidatorsAndAnswersNotModified) {
  const int fd = ConnectTo(nginx_->port());
  SendAll(fd, RequestHead("/soft/vexlo/vexlo_f2.txt?t=1", "Accept-Encoding: gzip\r\n"));
  const std::string answer = ReadUntilClosed(fd, 1000);
  close(fd);
  ASSERT_EQ(StatusOf(answer), 200) << answer.substr(0, 300);
  EXPECT_THAT(answer, HasSubstr("Content-Encoding: gzip"));
  EXPECT_THAT(answer, HasSubstr("charset=GBK"));
  EXPECT_THAT(answer, HasSubstr("Last-Modified: "));
  const std::size_t tagAt = answer.find("ETag: ");
  ASSERT_NE(tagAt, std::string::npos);
  const std::string tag = answer.substr(tagAt + 6, answer.find("\r\n", tagAt) - tagAt - 6);

  const int again = ConnectTo(nginx_->port());
  SendAll(again, RequestHead("/soft/vexlo/vexlo_f2.txt",
                             "Accept-Encoding: gzip\r\nIf-None-Match: " + tag + "\r\n"));
  EXPECT_EQ(StatusOf(ReadOneAnswer(again, 2000)), 304);
  close(again);
  EXPECT_EQ(GetOnFreshConnection(nginx_->port(), "/control/state", 2000).status, 404);
}

TEST_F(NginxTest, HostileClientsStopAtItWhileFreshClientsAreServed) {
  std::vector<HostileRequest> requests = AmbiguousFraming("/soft/vexlo/getvexlo.asp?id=1&m=1");
  for (HostileRequest& oversized : OversizedRequests("/soft/vexlo/err_vexlo.asp?id=1")) {
    requests.push_back(std::move(oversized));
  }
  for (const HostileRequest& request : requests) {
    const int fd = ConnectTo(nginx_->port());
    ASSERT_GE(fd, 0);
    SendAll(fd, request.bytes);
    const std::string answers = ReadUntilClosed(fd, 500);
    close(fd);
    EXPECT_GE(StatusOf(answers), 400) << request.name;
    EXPECT_LE(AnswerCount(answers), 1) << request.name << ": a hidden request was answered";
  }
  EXPECT_THAT(ReadText(log_), ::testing::Not(HasSubstr("/control/")));
  EXPECT_TRUE(standIn_->Reports().empty());

  RaiseOwnOpenFileLimit();
  std::vector<int> idle;
  for (int i = 0; i < 1000; ++i) {
    const int fd = ConnectTo(nginx_->port());
    if (fd >= 0) idle.push_back(fd);
  }
  std::vector<int> trickling;
  for (int i = 0; i < 64; ++i) {
    const int fd = ConnectTo(nginx_->port());
    ASSERT_GE(fd, 0);
    SendAll(fd, "G");
    trickling.push_back(fd);
  }
  for (int second = 0; second < 3; ++second) {
    for (const int fd : trickling) SendAll(fd, "E");
    for (const int port : {nginx_->port(), PortOfUrl(standIn_->serviceBaseA())}) {
      const FreshGet fresh = GetOnFreshConnection(port, "/soft/vexlo/getvexlo.asp?id=1&m=1", 3000);
      EXPECT_EQ(fresh.status, 200) << port;
      EXPECT_LT(fresh.took, std::chrono::milliseconds(1000)) << port;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(1000));
  }
  for (const int fd : idle) close(fd);
  for (const int fd : trickling) close(fd);
}

// Sends reports through nginx from several threads until told to stop; keeps the goods ids
// that were acknowledged.
class ReportLoad {
 public:
  ReportLoad(const std::string& base, int threads) {
    for (int t = 0; t < threads; ++t) {
      senders_.emplace_back([this, base, t] {
        for (int i = 0; !stop_; ++i) {
          const std::string goodsId = std::to_string(700000000 + t * 100000 + i);
          const HttpReply reply =
              HttpGet(base + "vexlo/err_vexlo.asp?id=" + goodsId + "&lmid=9212&ws=s&f=2", {}, 5000);
          if (Utf8OfGbk(reply.body).find("提交成功") != std::string::npos) {
            std::lock_guard<std::mutex> lock(mutex_);
            acknowledged_.push_back(goodsId);
          }
        }
      });
    }
  }
  std::size_t Acknowledged() {
    std::lock_guard<std::mutex> lock(mutex_);
    return acknowledged_.size();
  }
  std::vector<std::string> Stop() {
    stop_ = true;
    for (std::thread& sender : senders_) sender.join();
    return acknowledged_;
  }

 private:
  std::atomic<bool> stop_{false};
  std::mutex mutex_;
  std::vector<std::string> acknowledged_;
  std::vector<std::thread> senders_;
};

void WaitForAcknowledged(ReportLoad& load, std::size_t count) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (load.Acknowledged() < count && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
}

TEST(NginxSharedPostgresTest, AServiceKilledDuringAReportLoadLosesAndDoublesNothing) {
  if (!NginxInstalled()) GTEST_SKIP() << "nginx not installed (scripts/bootstrap installs it)";
  std::string whyNot;
  const std::unique_ptr<ScratchPostgres> postgres = ScratchPostgres::Start(&whyNot);
  if (!postgres) GTEST_SKIP() << "PostgreSQL store not tested: " << whyNot;
  StandInOptions options;
  options.market = false;
  options.reportsFile = postgres->NewDatabase();
  options.extraArgs = {"--report-rate", "0"};
  StandIn survivor(options);
  StandIn victim(options);
  ScratchFolder www;
  const Nginx nginx({PortOfUrl(survivor.serviceBaseA()), PortOfUrl(victim.serviceBaseA())},
                    www.path());
  ExportStaticFiles(www.path(), nginx.base());

  ReportLoad load(nginx.base(), 8);
  WaitForAcknowledged(load, 100);
  victim.Kill();
  const std::size_t atKill = load.Acknowledged();
  WaitForAcknowledged(load, atKill + 100);
  const std::vector<std::string> acknowledged = load.Stop();
  ASSERT_GE(acknowledged.size(), atKill + 100) << "the survivor took no reports after the kill";

  std::map<std::string, int> stored;
  for (const StoredReport& report : survivor.Reports()) ++stored[report.goodsId];
  for (const auto& [goodsId, times] : stored) EXPECT_EQ(times, 1) << goodsId;
  for (const std::string& goodsId : acknowledged) EXPECT_EQ(stored.count(goodsId), 1u) << goodsId;
}

// A service that took the report and never answered: nginx must not hand the report to the
// next service, or a report the first one stored would be stored twice.
TEST_F(NginxTest, AReportIsNeverResentToAnotherServiceAfterItWasSent) {
  RawServer silent;
  ScratchFolder www;
  const Nginx nginx(
      {silent.Port(), PortOfUrl(standIn_->serviceBaseA())}, www.path(),
      {{"proxy_read_timeout 10s;\n        # Never", "proxy_read_timeout 1s;\n        # Never"}});
  int acknowledged = 0;
  for (int i = 0; i < 4; ++i) {
    const HttpReply reply = HttpGet(
        nginx.base() + "vexlo/err_vexlo.asp?id=" + std::to_string(810000 + i) + "&lmid=1&ws=s&f=2",
        {}, 5000);
    if (Utf8OfGbk(reply.body).find("提交成功") != std::string::npos) ++acknowledged;
  }
  const int heldBySilent = static_cast<int>(silent.Heads().size());
  EXPECT_GE(heldBySilent, 1);
  EXPECT_EQ(acknowledged + heldBySilent, 4);
  EXPECT_EQ(standIn_->Reports().size(), static_cast<std::size_t>(acknowledged));
}

}  // namespace
}  // namespace korvane::testing
