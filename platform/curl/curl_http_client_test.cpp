#include "platform/curl/curl_http_client.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <httplib.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "net/fetchers.h"
#include "net/utf8_decoder.h"
#include "platform/codec/iconv_codec.h"
#include "platform/fakes/fakes.h"
#include "platform/system/system_clock.h"
#include "testing/raw_server.h"
#include "testing/validating_server.h"
#include "text/error.h"

namespace korvane {
namespace {

using testing::LoopbackUrl;
using testing::RawServer;
using testing::UnusedLoopbackPort;

// "中文类目" in GBK.
const std::string kGbkWords = "\xD6\xD0\xCE\xC4\xC0\xE0\xC4\xBF";

// cpp-httplib on a free loopback port, serving on its own thread.
class WebServer {
 public:
  // Routes are set before the serving thread exists, and binding comes first so that the port is
  // known when the constructor returns. The wait for is_running matters to the destructor: a
  // stop() that comes before the server runs may have no effect, and the join would then never
  // end.
  explicit WebServer(const std::function<void(httplib::Server&)>& routes) {
    routes(server_);
    port_ = server_.bind_to_any_port("127.0.0.1");
    thread_ = std::thread([this] { server_.listen_after_bind(); });
    while (!server_.is_running()) std::this_thread::yield();
  }
  // stop() makes listen_after_bind return, which lets the join finish. The join must come before
  // the members go, since destroying a joinable std::thread ends the program.
  ~WebServer() {
    server_.stop();
    thread_.join();
  }
  Text Url(const std::string& path) const { return FromUtf8(LoopbackUrl(port_, path)); }
  int Port() const { return port_; }

 private:
  httplib::Server server_;
  int port_ = 0;
  std::thread thread_;
};

// The fetch logic over the real client and the GBK code page; window ports stay fakes. The
// clock is the system's, or the fake one that the pump moves a second per event round.
struct RealNet {
  // A null clock leaves the fake runtime on its own clock, the one its pump advances.
  explicit RealNet(bool fakeClock = false, CurlBrowserTimeouts timeouts = {})
      : http(timeouts),
        f({.http = &http, .clock = fakeClock ? nullptr : &systemClock, .codec = &codec}) {
    // Waits counted in seconds then pass in a few pump calls instead of real time.
    if (fakeClock) f.pump.advanceSecondsPerCall = 1;
  }
  // Order matters here: f is built with pointers to the three members above it, so they must be
  // constructed before it and destroyed after it; rt refers into f and comes last.
  CurlHttpClient http;
  IconvCodec codec{"GBK"};
  SystemClock systemClock;
  fakes::FakeRuntime f;
  Runtime& rt = f.rt;
};

// The fetch works on a local copy, so callers can pass temporaries and their own address stays as
// it was.
Text GetText(Runtime& rt, const Text& url, WaitMode mode = WaitMode::kNormal) {
  Text copy = url;
  return HttpGetText(rt, copy, mode);
}

TEST(CurlPlainRequestTest, ServiceTextsDecodeFromGbkAndErrorPagesAreNoTexts) {
  WebServer server([](httplib::Server& s) {
    s.Get("/soft/profile", [](const httplib::Request&, httplib::Response& r) {
      r.set_content("1#" + kGbkWords + "#", "text/plain");
    });
    s.Get("/soft/missing", [](const httplib::Request&, httplib::Response& r) {
      r.status = 404;
      r.set_content("404 " + kGbkWords, "text/html");
    });
    s.Get("/soft/broken", [](const httplib::Request&, httplib::Response& r) {
      r.status = 500;
      r.set_content("500 " + kGbkWords, "text/html");
    });
  });
  RealNet net;
  EXPECT_EQ(GetText(net.rt, server.Url("/soft/profile")), u"1#中文类目#");
  // An error page is no service text: it counts as a failed download.
  EXPECT_EQ(GetText(net.rt, server.Url("/soft/missing")), u"");
  EXPECT_EQ(GetText(net.rt, server.Url("/soft/broken"), WaitMode::kProbe), u"");
  EXPECT_EQ(HttpGetUtf8(net.rt, server.Url("/soft/missing"), WaitMode::kNormal), u"");
  // Goods pages keep the body and tell the status.
  const HttpReply missing =
      HttpGetUtf8Reply(net.rt, server.Url("/soft/missing"), WaitMode::kNormal);
  EXPECT_EQ(missing.status, 404);
  EXPECT_TRUE(missing.GoodsMissing());
  EXPECT_EQ(HttpGetUtf8Reply(net.rt, server.Url("/soft/broken"), WaitMode::kNormal).status, 500);
}

TEST(CurlPlainRequestTest, PagesDecodeAsUtf8AndRedirectsAreFollowedWithinBounds) {
  WebServer server([](httplib::Server& s) {
    s.Get("/goods", [](const httplib::Request&, httplib::Response& r) {
      r.set_content("<title>商品名称</title>", "text/html");
    });
    s.Get("/moved", [](const httplib::Request&, httplib::Response& r) {
      r.status = 302;
      r.set_header("Location", "/goods");
      r.set_content("moved", "text/plain");
    });
    s.Get("/empty", [](const httplib::Request&, httplib::Response&) {});
    s.Get(R"(/hop/(\d+))", [](const httplib::Request& q, httplib::Response& r) {
      const int n = std::stoi(q.matches[1]);
      r.status = 301;
      r.set_header("Location", n == 0 ? "/goods" : "/hop/" + std::to_string(n - 1));
    });
    s.Get("/to-file", [](const httplib::Request&, httplib::Response& r) {
      r.status = 302;
      r.set_header("Location", "file:///etc/passwd");
    });
  });
  RealNet net;
  EXPECT_EQ(HttpGetUtf8(net.rt, server.Url("/goods"), WaitMode::kNormal),
            u"<title>商品名称</title>");
  EXPECT_EQ(HttpGetUtf8(net.rt, server.Url("/moved"), WaitMode::kNormal),
            u"<title>商品名称</title>");
  // Ten hops are followed, the eleventh is not; nor is a hop off the web.
  EXPECT_EQ(HttpGetUtf8(net.rt, server.Url("/hop/9"), WaitMode::kNormal),
            u"<title>商品名称</title>");
  EXPECT_EQ(HttpGetUtf8Reply(net.rt, server.Url("/hop/10"), WaitMode::kNormal).status, 0);
  EXPECT_EQ(HttpGetUtf8Reply(net.rt, server.Url("/to-file"), WaitMode::kNormal).status, 0);
  EXPECT_EQ(HttpGetUtf8(net.rt, server.Url("/empty"), WaitMode::kNormal), u"");
}

TEST(CurlHttpClientTest, ABodyAboveTheCeilingFailsLikeABrokenTransfer) {
  const std::string big(5000, 'x');
  WebServer server([&](httplib::Server& s) {
    s.Get("/declared",
          [&](const httplib::Request&, httplib::Response& r) { r.set_content(big, "text/plain"); });
    // Without a length the ceiling can only be found while the body arrives.
    s.Get("/chunked", [&](const httplib::Request&, httplib::Response& r) {
      r.set_chunked_content_provider("text/plain", [&](size_t offset, httplib::DataSink& sink) {
        if (offset < big.size()) {
          sink.write(big.data() + offset, 1000);
        } else {
          sink.done();
        }
        return true;
      });
    });
  });
  for (const std::uint64_t limit : {std::uint64_t{4999}, std::uint64_t{5000}}) {
    SCOPED_TRACE(limit);
    RealNet net;
    net.http.SetBodyLimit(limit);
    const bool fits = limit >= big.size();
    for (const char* path : {"/declared", "/chunked"}) {
      SCOPED_TRACE(path);
      const HttpReply reply = HttpGetUtf8Reply(net.rt, server.Url(path), WaitMode::kNormal);
      EXPECT_EQ(reply.status, fits ? 200 : 0);
      EXPECT_EQ(reply.text.size(), fits ? big.size() : 0u);
      EXPECT_EQ(GetText(net.rt, server.Url(path)).size(), fits ? big.size() : 0u);
      if (fits) {
        EXPECT_EQ(HttpGetAsBrowserReply(net.rt, server.Url(path), server.Url(path)).text.size(),
                  big.size());
      } else {
        EXPECT_THROW(HttpGetAsBrowserReply(net.rt, server.Url(path), server.Url(path)),
                     NetworkError);
      }
    }
  }
}

// A goods page's own bound holds for its request alone: the next request on the same kept
// handles has the client's ceiling again.
TEST(CurlHttpClientTest, ARequestsOwnBoundFailsOnlyThatRequest) {
  const std::string big(5000, 'x');
  WebServer server([&](httplib::Server& s) {
    s.Get("/declared",
          [&](const httplib::Request&, httplib::Response& r) { r.set_content(big, "text/plain"); });
    s.Get("/chunked", [&](const httplib::Request&, httplib::Response& r) {
      r.set_chunked_content_provider("text/plain", [&](size_t offset, httplib::DataSink& sink) {
        if (offset < big.size()) {
          sink.write(big.data() + offset, 1000);
        } else {
          sink.done();
        }
        return true;
      });
    });
  });
  CurlHttpClient http;
  for (const char* path : {"/declared", "/chunked"}) {
    SCOPED_TRACE(path);
    for (const bool bounded : {true, false}) {
      const std::unique_ptr<HttpRequest> request = http.CreateRequest(u"MSXML2.XMLHTTP");
      if (bounded) request->LimitBody(big.size() - 1);
      request->Open("GET", server.Url(path), true);
      request->Send();
      while (request->ReadyState() != kReadyStateComplete) {
      }
      EXPECT_EQ(request->Status(), bounded ? 0 : 200);
      EXPECT_EQ(request->ResponseBody().size(), bounded ? 0u : big.size());
    }
    // Within its bound, decoded as it arrives (with or without a length), the page is whole.
    const std::unique_ptr<HttpRequest> request = http.CreateRequest(u"MSXML2.XMLHTTP");
    request->DecodeAsItArrives(NewUtf8Decoder);
    request->LimitBody(big.size());
    request->Open("GET", server.Url(path), true);
    request->Send();
    while (request->ReadyState() != kReadyStateComplete) {
    }
    EXPECT_EQ(request->Status(), 200);
    EXPECT_EQ(request->ResponseDecodedText(NewUtf8Decoder), FromUtf8(big));
  }
}

struct AnsiReply {
  Text text;
  int status = 0;
};

// One plain request that decodes its body as it arrives, polled to its end.
AnsiReply FetchAnsi(const Text& url, Codec& codec) {
  CurlHttpClient http;
  const std::unique_ptr<HttpRequest> request = http.CreateRequest(u"MSXML2.XMLHTTP");
  // The decoder is chosen before Open and Send, so it is in place when the first bytes come in.
  request->DecodeAnsiAsItArrives(codec);
  request->Open("GET", url, true);
  request->Send();
  // This loop has no deadline. It suits only servers that finish their reply or close the
  // connection; against a silent one it would spin on.
  while (request->ReadyState() != kReadyStateComplete) {
  }
  return {request->ResponseAnsiText(codec), request->Status()};
}

TEST(CurlPlainRequestTest, SendsTheHeadersSetSinceOpenAndReadsTheAnswersHeaders) {
  testing::ValidatingServer server;
  server.Serve("/soft/vexlo/vexlo_f2.txt", "#9212*i1d#");
  const Text url = FromUtf8(server.Base()) + u"vexlo/vexlo_f2.txt?t=1";
  CurlHttpClient client;
  std::unique_ptr<HttpRequest> request = client.CreateRequest(u"MSXML2.XMLHTTP");
  const auto get = [&](const std::vector<std::pair<std::string, std::string>>& headers) {
    request->Open("GET", url, true);
    for (const auto& [name, value] : headers) request->SetRequestHeader(name, value);
    request->Send();
    while (request->ReadyState() != kReadyStateComplete) {
    }
    return request->Status();
  };
  ASSERT_EQ(get({}), 200);
  EXPECT_EQ(request->ResponseBody(), "#9212*i1d#");
  const std::string tag = request->ResponseHeader("etag");  // names in any case
  EXPECT_EQ(tag, "\"1-10\"");
  EXPECT_NE(request->ResponseHeader("Last-Modified"), "");
  EXPECT_EQ(request->ResponseHeader("X-Absent"), "");
  EXPECT_EQ(get({{"If-None-Match", tag}}), 304);
  EXPECT_EQ(request->ResponseBody(), "");
  EXPECT_EQ(get({}), 200);  // Open forgot the header
  EXPECT_EQ(server.Answered(304), 1);

  request->Open("GET", url, true);
  EXPECT_THROW(request->SetRequestHeader("If-None-Match", "\"1\"\r\nX-Smuggled: 1"), NetworkError);
  EXPECT_THROW(request->SetRequestHeader("Bad:Name", "1"), NetworkError);
}

TEST(CurlPlainRequestTest, ABodyDecodedAsItArrivesIsTheWholeTextOrNone) {
  const std::string ok = "HTTP/1.1 200 OK\r\n";
  const struct {
    const char* what;
    const char* codePage;
    std::string reply;
    Text text;
    int status;
  } cases[] = {
      {"declared length", "GBK", ok + "Content-Length: 12\r\n\r\nid=" + kGbkWords + "#",
       u"id=中文类目#", 200},
      // Each chunk reaches the decoder on its own: they cut a pair and a four-byte form.
      {"chunks cut inside characters", "GB18030",
       ok + "Transfer-Encoding: chunked\r\n\r\n2\r\na\xD6\r\n3\r\n\xD0\x81\x30\r\n"
            "3\r\n\x81\x30"
            "b\r\n0\r\n\r\n",
       u"a中\u0080b", 200},
      {"no length, ended by the close", "GBK", ok + "\r\n" + kGbkWords + "\xD6", u"中文类目\uFFFD",
       200},
      {"an error page is read too", "GBK",
       "HTTP/1.1 404 Not Found\r\nContent-Length: 8\r\n\r\n" + kGbkWords, u"中文类目", 404},
      // What arrived before the break is dropped, not handed over as if it were all.
      {"cut off before its declared length", "GBK", ok + "Content-Length: 100\r\n\r\n" + kGbkWords,
       u"", 0},
  };
  for (const auto& c : cases) {
    RawServer server(c.reply);
    IconvCodec codec(c.codePage);
    const AnsiReply reply = FetchAnsi(server.Url("/soft/vexlo/vexlo_f1.txt"), codec);
    EXPECT_EQ(reply.text, c.text) << c.what;
    EXPECT_EQ(reply.status, c.status) << c.what;
  }
}

// A codec whose decoder fails on the first bytes, as one that runs out of memory would.
class FailingCodec : public IconvCodec {
 public:
  // Only the piecewise decoder is replaced. Reserve accepts the size hint quietly, so the failure
  // comes from Feed, while body bytes are being handed over.
  std::unique_ptr<TextDecoder> NewAnsiDecoder() override {
    struct Failing : TextDecoder {
      void Reserve(std::size_t) override {}
      void Feed(std::string_view) override { throw PlatformError("cannot decode"); }
      Text Finish() override { return {}; }
    };
    return std::make_unique<Failing>();
  }
};

TEST(CurlPlainRequestTest, ADecoderThatFailsEndsTheTransferAndItsErrorReachesTheCaller) {
  // Thrown inside curl's callback, the error would unwind through C; it must come out of the
  // caller's own call instead, with no text left behind.
  RawServer server("HTTP/1.1 200 OK\r\nContent-Length: 8\r\n\r\n" + kGbkWords);
  CurlHttpClient http;
  const std::unique_ptr<HttpRequest> request = http.CreateRequest(u"MSXML2.XMLHTTP");
  FailingCodec failing;
  request->DecodeAnsiAsItArrives(failing);
  request->Open("GET", server.Url("/soft/vexlo/vexlo_f1.txt"), true);
  request->Send();
  // Used for both rounds: the first time a ReadyState call inside it throws, the second time it
  // runs to the end.
  const auto complete = [&] {
    while (request->ReadyState() != kReadyStateComplete) {
    }
  };
  EXPECT_THROW(complete(), PlatformError);
  EXPECT_EQ(request->ResponseAnsiText(failing), u"");
  // The request is whole afterwards: sent again, it reads the same body.
  IconvCodec gbk("GBK");
  // The same request object is used again, but with a working decoder, so a pass shows that
  // neither the stored error nor the failed decoder lingers.
  request->DecodeAnsiAsItArrives(gbk);
  request->Open("GET", server.Url("/soft/vexlo/vexlo_f1.txt"), true);
  request->Send();
  complete();
  EXPECT_EQ(request->ResponseAnsiText(gbk), u"中文类目");
  EXPECT_EQ(request->Status(), 200);
}

// The fake clock moves one second per pump call, so the ten calls stand for ten seconds spread
// over two attempts. The server must see two connections, both closed by the client: giving up has
// to drop the connection, not just stop looking at it.
TEST(CurlPlainRequestTest, SilentServerIsAbortedAfterEachOfTheTwoWaits) {
  RawServer silent;
  RealNet net(/*fakeClock=*/true);
  EXPECT_EQ(GetText(net.rt, silent.Url("/soft/vexlo/get_lm2.asp?"), WaitMode::kProbe), u"");
  EXPECT_EQ(net.f.pump.calls, 10);
  // The server notices a close on its own thread, perhaps after the fetch has returned, so the
  // counts are waited for and not read once.
  EXPECT_TRUE(silent.WaitUntil(
      [](const RawServer& s) { return s.accepted == 2 && s.closedByClient == 2; }));
}

TEST(CurlPlainRequestTest, RefusedConnectionCompletesWithoutBody) {
  RealNet net;
  const Text url = FromUtf8(LoopbackUrl(UnusedLoopbackPort(), "/soft/"));
  const auto started = std::chrono::steady_clock::now();
  EXPECT_EQ(GetText(net.rt, url), u"");
  EXPECT_EQ(HttpGetUtf8(net.rt, url, WaitMode::kNormal), u"");
  // Completed, not waited out: a wait would last until the minute turns.
  EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(5));
}

TEST(CurlHttpClientTest, OnlyHttpAndHttpsAreSpoken) {
  RawServer silent;
  const std::string ftp = "ftp://127.0.0.1:" + std::to_string(silent.Port()) + "/?http";
  WebServer server([&](httplib::Server& s) {
    s.Get("/to-ftp", [&](const httplib::Request&, httplib::Response& r) { r.set_redirect(ftp); });
    s.Get("/to-file", [](const httplib::Request&, httplib::Response& r) {
      r.set_redirect("file:///etc/passwd");
    });
  });
  RealNet net(false, {5, 2});
  for (const Text& url : {Text(u"file:///etc/passwd?http"), FromUtf8(ftp), Text(u"http://")}) {
    SCOPED_TRACE(ToUtf8(url));
    EXPECT_THROW(GetText(net.rt, url), NetworkError);
    EXPECT_THROW(HttpGetUtf8(net.rt, url, WaitMode::kNormal), NetworkError);
    EXPECT_THROW(HttpGetAsBrowserReply(net.rt, url, url), NetworkError);
  }
  for (const char* path : {"/to-ftp", "/to-file"}) {
    SCOPED_TRACE(path);
    EXPECT_THROW(HttpGetAsBrowserReply(net.rt, server.Url(path), server.Url(path)), NetworkError);
  }
  EXPECT_TRUE(silent.WaitUntil([](const RawServer& s) { return s.accepted == 0; }));
}

TEST(CurlBrowserRequestTest, FollowsRedirectsAndDecodesByTheDeclaredCharset) {
  const struct {
    const char* path;
    const char* contentType;
    std::string body;
  } cases[] = {
      {"/gbk", "text/html; charset=GBK", kGbkWords},
      {"/gb2312", "text/html;charset=\"gb2312\"", kGbkWords},
      {"/utf8", "text/html; charset=UTF-8", "\xEF\xBB\xBF中文类目"},
      {"/undeclared", "text/html", "中文类目"},
  };
  WebServer server([&](httplib::Server& s) {
    for (const auto& c : cases) {
      s.Get(c.path, [&c](const httplib::Request&, httplib::Response& r) {
        r.set_content(c.body, c.contentType);
      });
    }
    s.Get("/hop", [](const httplib::Request&, httplib::Response& r) { r.set_redirect("/gbk"); });
    s.Get("/missing", [](const httplib::Request&, httplib::Response& r) {
      r.status = 404;
      r.set_content("没有这个商品", "text/html; charset=utf-8");
    });
  });
  RealNet net;
  for (const auto& c : cases) {
    EXPECT_EQ(HttpGetAsBrowserReply(net.rt, server.Url(c.path), server.Url("/")).text, u"中文类目")
        << c.path;
  }
  EXPECT_EQ(HttpGetAsBrowserReply(net.rt, server.Url("/hop"), server.Url("/hop")).text,
            u"中文类目");
  EXPECT_EQ(HttpGetAsBrowserReply(net.rt, server.Url("/missing"), server.Url("/")).text,
            u"没有这个商品");
}

// Cuts a request head into its header lines, without the line breaks. "GET / HTTP/1.1\r\nA:
// 1\r\nB: 2\r\n" gives "A: 1" and "B: 2"; anything after the last line break is dropped. A head
// with no line break gives an empty list, because npos + 2 wraps round to 1 and nothing is found
// from there.
std::vector<std::string> HeaderLines(const std::string& head) {
  std::vector<std::string> lines;
  std::size_t start = head.find("\r\n") + 2;  // past the request line
  for (std::size_t end; (end = head.find("\r\n", start)) != std::string::npos; start = end + 2) {
    lines.push_back(head.substr(start, end - start));
  }
  return lines;
}

TEST(CurlBrowserRequestTest, HeadersArriveInOrderAndABlankCookieIsNotSent) {
  RawServer server("HTTP/1.1 200 OK\r\nContent-Length: 2\r\nConnection: close\r\n\r\nok");
  const std::string agent =
      "User-Agent: Mozilla/5.0 (Windows; U; Windows NT 5.1; zh-CN; rv:1.9.2.25) "
      "Gecko/20111212 Firefox/3.6.25";
  const std::string accept =
      "Accept: text/html,application/xhtml+xml,application/xml;q=0.9,*/*;q=0.8";
  const std::string referer = "Referer: " + LoopbackUrl(server.Port(), "/g?id=1");
  const struct {
    Text cookie;
    std::vector<std::string> expected;
  } cases[] = {
      {u" pdd_user_id=7; api_uid=abc ",
       {agent, accept, "Connection: Keep-Alive", "Cookie:  pdd_user_id=7; api_uid=abc ", referer}},
      {u"   ", {agent, accept, "Connection: Keep-Alive", referer}},
  };
  RealNet net;
  net.rt.settings.MarketMobileBase = u"http://127.0.0.1/";
  for (const auto& c : cases) {
    SCOPED_TRACE(ToUtf8(c.cookie));
    net.f.rt.session.loginCookie = c.cookie;
    const Text url = server.Url("/g?id=1");
    ASSERT_EQ(HttpGetAsBrowserReply(net.rt, url, url).text, u"ok");
    const std::string head = server.Heads().back();
    std::vector<std::string> lines = HeaderLines(head);
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.front(), "Host: 127.0.0.1:" + std::to_string(server.Port()));
    lines.erase(lines.begin());
    EXPECT_EQ(lines, c.expected) << head;
  }
}

// The captured login cookie goes to the marketplace's hosts (the mobile base's host, a host of
// MarketWebDomains, their subdomains) and to no other: not to a look-alike name, and not to
// another host a marketplace page redirects to. Every name is on this machine (*.localhost).
TEST(CurlBrowserRequestTest, TheLoginCookieGoesOnlyToMarketplaceHosts) {
  struct Seen {
    std::string host, cookie;
  };
  std::mutex mutex;
  std::vector<Seen> seen;
  WebServer server([&](httplib::Server& s) {
    s.Get("/page", [&](const httplib::Request& req, httplib::Response& r) {
      const std::lock_guard lock(mutex);
      seen.push_back({req.get_header_value("Host"), req.get_header_value("Cookie")});
      r.set_content("ok", "text/html; charset=utf-8");
    });
    s.Get("/away", [&](const httplib::Request& req, httplib::Response& r) {
      const std::lock_guard lock(mutex);
      seen.push_back({req.get_header_value("Host"), req.get_header_value("Cookie")});
      const std::string host = req.get_header_value("Host");
      r.set_redirect("http://other.localhost" + host.substr(host.find(':')) + "/page");
    });
  });
  const std::string p = ":" + std::to_string(server.Port());
  const std::string cookie = "pdd_session=s3cret; PDDAccessToken=t0ken";
  const struct {
    std::string host, path;
    std::vector<Seen> expected;
  } cases[] = {
      {"127.0.0.1", "/page", {{"127.0.0.1" + p, cookie}}},
      {"shop.localhost", "/page", {{"shop.localhost" + p, cookie}}},
      {"m.shop.localhost", "/page", {{"m.shop.localhost" + p, cookie}}},
      {"other.localhost", "/page", {{"other.localhost" + p, ""}}},
      {"evilshop.localhost", "/page", {{"evilshop.localhost" + p, ""}}},
      {"127.0.0.1", "/away", {{"127.0.0.1" + p, cookie}, {"other.localhost" + p, ""}}},
  };
  RealNet net;
  net.rt.settings.MarketMobileBase = FromUtf8("http://127.0.0.1" + p + "/");
  net.rt.settings.MarketWebDomains = {u"shop.localhost", u"pinduoduo.com"};
  net.f.rt.session.loginCookie = FromUtf8(cookie);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.host + c.path);
    {
      const std::lock_guard lock(mutex);
      seen.clear();
    }
    const Text url = FromUtf8("http://" + c.host + p + c.path);
    ASSERT_EQ(HttpGetAsBrowserReply(net.rt, url, url).text, u"ok");
    const std::lock_guard lock(mutex);
    ASSERT_EQ(seen.size(), c.expected.size());
    for (std::size_t i = 0; i < seen.size(); ++i) {
      EXPECT_EQ(seen[i].host, c.expected[i].host);
      EXPECT_EQ(seen[i].cookie, c.expected[i].cookie) << seen[i].host;
    }
  }
}

TEST(CurlBrowserRequestTest, TransportFailuresAndSilenceAreErrors) {
  RawServer silent;
  RealNet net(false, {5, 1});
  const Text refused = FromUtf8(LoopbackUrl(UnusedLoopbackPort(), "/g"));
  EXPECT_THROW(HttpGetAsBrowserReply(net.rt, refused, refused), NetworkError);

  const auto started = std::chrono::steady_clock::now();
  EXPECT_THROW(HttpGetAsBrowserReply(net.rt, silent.Url("/g"), silent.Url("/g")), NetworkError);
  EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(10));
}

TEST(CurlBrowserRequestTest, ACancelAbortsTheTransferItHolds) {
  RawServer silent;
  RealNet net;  // the client's own limits would end the wait only after 30 s of silence
  net.http.SetCancellation(&net.rt.cancel);
  std::thread cancelling([&] {
    silent.WaitUntil([](const RawServer& s) { return s.accepted > 0; });
    net.rt.cancel.Request();  // from another thread, as a signal handler would
  });
  EXPECT_THROW(HttpGetAsBrowserReply(net.rt, silent.Url("/g"), silent.Url("/g")), NetworkError);
  cancelling.join();
}

// Records every socket list the client told it, in order.
class RecordingWatch : public SocketWatch {
 public:
  // The owner is ignored, so the lists of several requests run together; only the empty list that
  // closes each one separates them.
  void WatchSockets(const void* /*owner*/, const std::vector<Socket>& sockets) override {
    told.push_back(sockets);
  }
  std::vector<std::vector<Socket>> told;
};

// Polls a plain request of http to its end and gives its body.
std::string Fetch(CurlHttpClient& http, const Text& url) {
  const std::unique_ptr<HttpRequest> request = http.CreateRequest(u"MSXML2.XMLHTTP");
  request->Open("GET", url, true);
  request->Send();
  while (request->ReadyState() != kReadyStateComplete) {
  }
  return request->ResponseBody();
}

// The client ports the server saw: one per connection.
class PortLog {
 public:
  // A connection keeps its client port for life, so further requests over it add nothing to the
  // set.
  void Add(int port) {
    std::lock_guard lock(mutex_);
    ports_.insert(port);
  }
  std::size_t Connections() {
    std::lock_guard lock(mutex_);
    return ports_.size();
  }

 private:
  std::mutex mutex_;
  std::set<int> ports_;
};

TEST(CurlHttpClientTest, RequestsOfOneClientKeepOneConnectionAndItsSocketIsWatched) {
  PortLog log;
  WebServer server([&](httplib::Server& s) {
    s.Get(R"(/page/(\d+))", [&](const httplib::Request& q, httplib::Response& r) {
      log.Add(q.remote_port);
      // Long enough that the request waits on its socket at least once.
      std::this_thread::sleep_for(std::chrono::milliseconds(30));
      r.set_content("page " + q.matches[1].str(), "text/plain");
    });
  });
  RecordingWatch watch;
  CurlHttpClient http({}, &watch);
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(Fetch(http, server.Url("/page/" + std::to_string(i))), "page " + std::to_string(i));
  }
  RealNet net;
  EXPECT_EQ(HttpGetUtf8(net.rt, server.Url("/page/4"), WaitMode::kNormal), u"page 4");
  EXPECT_EQ(HttpGetAsBrowserReply(net.rt, server.Url("/page/5"), server.Url("/page/5")).text,
            u"page 5");
  EXPECT_EQ(log.Connections(), 2u);  // one per client, the browser-identity request's too

  // Each request, on the kept connection too, told the one socket it waited on, and nothing
  // once it was over (one request after the other: an empty list ends each).
  int ended = 0;
  bool waited = false;
  std::set<int> fds;
  for (const std::vector<SocketWatch::Socket>& sockets : watch.told) {
    if (sockets.empty()) {
      EXPECT_TRUE(waited) << "request " << ended << " told no socket";
      ++ended;
      waited = false;
      continue;
    }
    ASSERT_EQ(sockets.size(), 1u);
    EXPECT_TRUE(sockets[0].read || sockets[0].write);
    fds.insert(sockets[0].fd);
    waited = true;
  }
  EXPECT_EQ(ended, 4);
  EXPECT_FALSE(waited);
  EXPECT_EQ(fds.size(), 1u);
}

TEST(CurlHttpClientTest, ATransferThatEndsEarlyLeavesNoConnectionForTheNext) {
  PortLog log;
  std::mutex mutex;
  std::condition_variable changed;
  bool released = false;
  WebServer server([&](httplib::Server& s) {
    s.Get("/small", [&](const httplib::Request& q, httplib::Response& r) {
      log.Add(q.remote_port);
      r.set_content("small", "text/plain");
    });
    // Sends a first piece, then holds the rest until the test releases it.
    s.Get("/held", [&](const httplib::Request& q, httplib::Response& r) {
      log.Add(q.remote_port);
      r.set_chunked_content_provider("text/plain", [&](size_t offset, httplib::DataSink& sink) {
        if (offset == 0) return sink.write("first piece ", 12);
        std::unique_lock lock(mutex);
        // The time limit lets the handler finish even if a failed ASSERT leaves the test before
        // released is set; otherwise stopping the server could hang.
        changed.wait_for(lock, std::chrono::seconds(5), [&] { return released; });
        sink.write("rest of the held body", 21);
        sink.done();
        return true;
      });
    });
    // Longer than the client's ceiling below.
    s.Get("/big", [&](const httplib::Request& q, httplib::Response& r) {
      log.Add(q.remote_port);
      r.set_content(std::string(100, 'x'), "text/plain");
    });
  });
  CurlHttpClient http;
  // Of the bodies here only /big, with 100 bytes, exceeds this. The held one has 12 + 21 = 33, so
  // the ceiling plays no part in its abort.
  http.SetBodyLimit(50);
  EXPECT_EQ(Fetch(http, server.Url("/small")), "small");
  EXPECT_EQ(log.Connections(), 1u);

  // Aborted with part of its body read: the next replies are whole and their own.
  const std::unique_ptr<HttpRequest> held = http.CreateRequest(u"MSXML2.XMLHTTP");
  held->Open("GET", server.Url("/held"), true);
  held->Send();
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  // State 3 of an XMLHTTP request means that part of the body has arrived, the moment at which an
  // abort could leave unread bytes on the connection.
  while (held->ReadyState() != 3 && std::chrono::steady_clock::now() < deadline) {
  }
  ASSERT_EQ(held->ReadyState(), 3);
  held->Abort();
  {
    std::lock_guard lock(mutex);
    released = true;
  }
  changed.notify_all();
  EXPECT_EQ(log.Connections(), 1u);  // the held request went over the kept connection
  EXPECT_EQ(Fetch(http, server.Url("/small")), "small");
  // The abort closed the first connection, so this fetch had to open a second.
  EXPECT_EQ(log.Connections(), 2u);
  // The aborted request object itself is used again; it must show the new body alone, and it
  // travels over the second connection, so the count stays at two.
  held->Open("GET", server.Url("/small"), true);
  held->Send();
  while (held->ReadyState() != kReadyStateComplete) {
  }
  EXPECT_EQ(held->ResponseBody(), "small");
  EXPECT_EQ(log.Connections(), 2u);

  // Refused over the ceiling: nothing of it reaches the next request.
  EXPECT_EQ(Fetch(http, server.Url("/big")), "");
  EXPECT_EQ(Fetch(http, server.Url("/small")), "small");
  // /big went over the second connection and took it down when it was refused, so the last fetch
  // opened a third.
  EXPECT_EQ(log.Connections(), 3u);
}

TEST(CurlHttpClientTest, MakesBothPlainRequestKindsAndNoOther) {
  CurlHttpClient http;
  EXPECT_NE(http.CreateRequest(u"MSXML2.XMLHTTP"), nullptr);
  EXPECT_NE(http.CreateRequest(u"Microsoft.XMLHTTP"), nullptr);
  // A name the client does not serve gives null, not an exception.
  EXPECT_EQ(http.CreateRequest(u"WinHttp.WinHttpRequest.5.1"), nullptr);
  EXPECT_NE(http.CreateBrowserRequest(), nullptr);
}

}  // namespace
}  // namespace korvane
