// korvane-service as the open internet would meet it, over raw sockets: bounded requests,
// strict framing, slow and idle clients that cannot shut out fresh ones, and control paths
// only when asked for.
#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "testing/hostile_requests.h"
#include "testing/raw_client.h"
#include "testing/stand_in.h"

namespace korvane::testing {
namespace {

constexpr char kVersionPath[] = "/soft/vexlo/s_ver.txt";

class HttpLimitsTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { standIn_ = std::make_unique<StandIn>(); }
  static void TearDownTestSuite() { standIn_.reset(); }
  static int Port() { return PortOfUrl(standIn_->serviceBaseA()); }
  static std::unique_ptr<StandIn> standIn_;
};
std::unique_ptr<StandIn> HttpLimitsTest::standIn_;

TEST_F(HttpLimitsTest, AmbiguousFramingIsRefusedAndItsConnectionClosed) {
  for (const HostileRequest& request : AmbiguousFraming(kVersionPath)) {
    const int fd = ConnectTo(Port());
    ASSERT_GE(fd, 0);
    SendAll(fd, request.bytes);
    bool closed = false;
    const std::string answers = ReadUntilClosed(fd, 3000, &closed);
    close(fd);
    EXPECT_EQ(StatusOf(answers), request.status) << request.name;
    EXPECT_EQ(AnswerCount(answers), 1) << request.name << ": a hidden request was answered";
    EXPECT_TRUE(closed) << request.name;
  }
}

TEST_F(HttpLimitsTest, OversizedHeadsAndBodiesAreRefusedAtTheBound) {
  for (const HostileRequest& request : OversizedRequests(kVersionPath)) {
    const int fd = ConnectTo(Port());
    ASSERT_GE(fd, 0);
    SendAll(fd, request.bytes);
    const std::string answer = ReadOneAnswer(fd, 3000);
    close(fd);
    EXPECT_EQ(StatusOf(answer), request.status) << request.name;
  }
}

// What the bounds still let through, and a GET's declared body that holds a second request:
// it is read as a body, never answered as a request of its own.
TEST_F(HttpLimitsTest, RequestsWithinTheBoundsAreAnsweredOnce) {
  std::string hundredHeaders;
  for (int i = 0; i < 99; ++i) hundredHeaders += "X-Filler-" + std::to_string(i) + ": 1\r\n";
  const std::string hidden = "GET /soft/vexlo/help.html HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n";
  const struct {
    const char* name;
    std::string bytes;
  } cases[] = {
      {"100 headers", RequestHead(kVersionPath, hundredHeaders)},
      {"header line of 8 KiB",
       RequestHead(kVersionPath, "X-Long: " + std::string(8 * 1024 - 8, 'a') + "\r\n")},
      {"small body", RequestHead(kVersionPath, "Content-Length: 5\r\n") + "hello"},
      {"chunked small body",
       RequestHead(kVersionPath, "Transfer-Encoding: chunked\r\n") + "5\r\nhello\r\n0\r\n\r\n"},
      {"request in a GET's body",
       RequestHead(kVersionPath, "Content-Length: " + std::to_string(hidden.size()) + "\r\n") +
           hidden},
  };
  for (const auto& request : cases) {
    const int fd = ConnectTo(Port());
    ASSERT_GE(fd, 0);
    SendAll(fd, request.bytes + RequestHead(kVersionPath, "Connection: close\r\n"));
    const std::string answers = ReadUntilClosed(fd, 3000);
    close(fd);
    EXPECT_EQ(StatusOf(answers), 200) << request.name;
    EXPECT_EQ(AnswerCount(answers), 2) << request.name;
    EXPECT_EQ(answers.find("Korvane"), std::string::npos) << request.name << ": help page served";
  }
}

// Thousands of idle connections and a few dozen that trickle a byte a second hold no thread:
// fresh clients are answered at once, and a head still unfinished after 10 s is cut off.
TEST_F(HttpLimitsTest, IdleAndTricklingConnectionsDoNotShutOutFreshClients) {
  const std::size_t limit = RaiseOwnOpenFileLimit();
  const std::size_t idleCount = std::min<std::size_t>(10000, limit > 400 ? limit - 300 : 0);
  std::vector<int> idle;
  for (std::size_t i = 0; i < idleCount; ++i) {
    const int fd = ConnectTo(Port());
    if (fd < 0) break;
    idle.push_back(fd);
  }
  EXPECT_EQ(idle.size(), idleCount);
  std::vector<int> trickling;
  for (int i = 0; i < 64; ++i) {
    const int fd = ConnectTo(Port());
    ASSERT_GE(fd, 0);
    SendAll(fd, "G");
    trickling.push_back(fd);
  }
  const auto start = std::chrono::steady_clock::now();
  for (int second = 0; second < 4; ++second) {
    for (const int fd : trickling) SendAll(fd, "E");
    const FreshGet fresh = GetOnFreshConnection(Port(), kVersionPath, 5000);
    EXPECT_EQ(fresh.status, 200) << "second " << second;
    EXPECT_LT(fresh.took, std::chrono::milliseconds(1000)) << "second " << second;
    std::this_thread::sleep_for(std::chrono::milliseconds(1000));
  }
  for (const int fd : idle) close(fd);
  // Still trickling past the deadline: the service answers 408 and closes.
  while (std::chrono::steady_clock::now() - start < std::chrono::milliseconds(10500)) {
    for (const int fd : trickling) SendAll(fd, "T");
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
  }
  int cutOff = 0;
  for (const int fd : trickling) {
    bool closed = false;
    const std::string answer = ReadUntilClosed(fd, 2000, &closed);
    if (closed && StatusOf(answer) == 408) ++cutOff;
    close(fd);
  }
  EXPECT_EQ(cutOff, 64);
}

TEST(ControlPathsTest, AreServedOnlyWhenAskedFor) {
  for (const bool control : {false, true}) {
    StandInOptions options;
    options.control = control;
    const StandIn standIn(options);
    for (const std::string& base : {standIn.serviceBaseA(), standIn.marketBase()}) {
      const FreshGet state = GetOnFreshConnection(PortOfUrl(base), "/control/state", 3000);
      EXPECT_EQ(state.status, control ? 200 : 404) << base << (control ? " with" : " without");
    }
  }
}

}  // namespace
}  // namespace korvane::testing
