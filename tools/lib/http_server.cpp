#include "tools/lib/http_server.h"

#include <sys/resource.h>

#include <algorithm>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/ip/v6_only.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/strand.hpp>
#include <boost/asio/thread_pool.hpp>
#include <boost/asio/write.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/core/tcp_stream.hpp>
#include <boost/beast/http/basic_parser.hpp>
#include <cctype>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <thread>

namespace korvane::tools {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = boost::beast::http;
using tcp = asio::ip::tcp;
using boost::system::error_code;

std::string HttpRequest::Param(const std::string& name) const {
  const auto found = params.find(name);
  return found == params.end() ? std::string() : found->second;
}

std::string HttpRequest::Header(const std::string& name) const {
  for (const auto& [key, value] : headers) {
    if (key.size() == name.size() &&
        std::equal(key.begin(), key.end(), name.begin(), [](char a, char b) {
          return std::tolower(static_cast<unsigned char>(a)) ==
                 std::tolower(static_cast<unsigned char>(b));
        })) {
      return value;
    }
  }
  return "";
}

HttpResponse HttpResponse::Text(std::string text, std::string type, int status) {
  HttpResponse response;
  response.status = status;
  response.contentType = std::move(type);
  response.body = std::make_shared<const std::string>(std::move(text));
  return response;
}

std::string PercentDecode(const std::string& text, bool plusIsSpace) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '%' && i + 2 < text.size() && std::isxdigit(static_cast<unsigned char>(text[i + 1])) &&
        std::isxdigit(static_cast<unsigned char>(text[i + 2]))) {
      out += static_cast<char>(std::stoi(text.substr(i + 1, 2), nullptr, 16));
      i += 2;
    } else if (c == '+' && plusIsSpace) {
      out += ' ';
    } else {
      out += c;
    }
  }
  return out;
}

std::multimap<std::string, std::string> ParseQuery(const std::string& query) {
  std::multimap<std::string, std::string> params;
  std::size_t start = 0;
  while (start <= query.size()) {
    std::size_t end = query.find('&', start);
    if (end == std::string::npos) end = query.size();
    const std::string pair = query.substr(start, end - start);
    if (!pair.empty()) {
      const std::size_t equals = pair.find('=');
      params.emplace(PercentDecode(pair.substr(0, equals), true),
                     equals == std::string::npos ? std::string()
                                                 : PercentDecode(pair.substr(equals + 1), true));
    }
    start = end + 1;
  }
  return params;
}

namespace {

const char* Reason(int status) {
  switch (status) {
    case 200:
      return "OK";
    case 302:
      return "Found";
    case 304:
      return "Not Modified";
    case 400:
      return "Bad Request";
    case 403:
      return "Forbidden";
    case 404:
      return "Not Found";
    case 408:
      return "Request Timeout";
    case 413:
      return "Payload Too Large";
    case 414:
      return "URI Too Long";
    case 429:
      return "Too Many Requests";
    case 431:
      return "Request Header Fields Too Large";
    case 500:
      return "Internal Server Error";
    case 501:
      return "Not Implemented";
    case 503:
      return "Service Unavailable";
    default:
      return "Unknown";
  }
}

bool EqualsNoCase(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) ==
                  std::tolower(static_cast<unsigned char>(y));
         });
}

std::string_view Trimmed(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
  return text;
}

// Beast's parser with the framing rules of a server that a proxy may stand before: a request
// two parties could read two ways (both lengths, two lengths, a length that is no plain
// number, a coding other than chunked) is refused rather than guessed at.
class RequestParser : public http::basic_parser<true> {
 public:
  RequestParser(const HttpLimits& limits, HttpRequest& request)
      : limits_(limits), request_(request) {
    // The scanner in front enforces the per-line and count bounds; this only caps the total.
    header_limit(static_cast<std::uint32_t>((limits.lineBytes + 2) * (limits.headerCount + 2)));
    body_limit(limits.bodyBytes);
    eager(true);
  }

  int refusal() const { return refusal_; }

 private:
  void on_request_impl(http::verb, beast::string_view method, beast::string_view target, int,
                       error_code&) override {
    request_.method = std::string(method);
    request_.target = std::string(target);
  }
  void on_response_impl(int, beast::string_view, int, error_code& ec) override {
    ec = http::error::bad_method;
  }
  void on_field_impl(http::field, beast::string_view name, beast::string_view value,
                     error_code& ec) override {
    const std::string_view key(name.data(), name.size());
    const std::string_view text = Trimmed(std::string_view(value.data(), value.size()));
    if (EqualsNoCase(key, "Content-Length")) {
      if (sawLength_ || sawCoding_ || text.empty() || text.size() > 18 ||
          !std::all_of(text.begin(), text.end(),
                       [](char c) { return std::isdigit(static_cast<unsigned char>(c)); })) {
        return Refuse(400, ec);
      }
      sawLength_ = true;
    } else if (EqualsNoCase(key, "Transfer-Encoding")) {
      if (sawLength_ || sawCoding_ || !EqualsNoCase(text, "chunked")) return Refuse(400, ec);
      sawCoding_ = true;
    }
    request_.headers.emplace_back(std::string(key), std::string(text));
  }
  void on_header_impl(error_code&) override {}
  void on_body_init_impl(const boost::optional<std::uint64_t>&, error_code&) override {}
  std::size_t on_body_impl(beast::string_view body, error_code&) override {
    return body.size();  // no path reads a body: it is only bounded and consumed
  }
  void on_chunk_header_impl(std::uint64_t, beast::string_view, error_code&) override {}
  std::size_t on_chunk_body_impl(std::uint64_t, beast::string_view body, error_code&) override {
    return body.size();
  }
  void on_finish_impl(error_code&) override {}

  void Refuse(int status, error_code& ec) {
    refusal_ = status;
    ec = http::error::bad_field;
  }

  const HttpLimits& limits_;
  HttpRequest& request_;
  bool sawLength_ = false;
  bool sawCoding_ = false;
  int refusal_ = 0;
};

// Checks each line of a request's head as its bytes arrive, so that an endless line or an
// endless run of headers is refused at the bound instead of being buffered first.
class HeadScanner {
 public:
  explicit HeadScanner(const HttpLimits& limits) : limits_(limits) {}
  void Reset() {
    lineLength_ = 0;
    lines_ = 0;
    done_ = false;
  }
  bool done() const { return done_; }

  // 0 while the head is within bounds, else the status to refuse it with.
  int Scan(const char* data, std::size_t size) {
    for (std::size_t i = 0; i < size && !done_; ++i) {
      if (data[i] == '\n') {
        if (lineLength_ == 0 && lines_ > 0) {
          done_ = true;
          break;
        }
        if (lineLength_ == 0 && lines_ == 0) continue;  // blank lines before a request
        ++lines_;
        lineLength_ = 0;
        if (lines_ > limits_.headerCount + 1) return 431;
      } else if (data[i] != '\r') {
        ++lineLength_;
        if (lineLength_ > limits_.lineBytes) return lines_ == 0 ? 414 : 431;
      }
    }
    return 0;
  }

 private:
  const HttpLimits& limits_;
  std::size_t lineLength_ = 0;
  std::size_t lines_ = 0;
  bool done_ = false;
};

struct Listener {
  std::unique_ptr<tcp::acceptor> acceptor;
  HttpHandler handler;
  HttpLogger logger;
};

}  // namespace

struct HttpServer::Impl {
  explicit Impl(HttpLimits limitsIn) : limits(limitsIn) {}

  class Session;

  void Accept(Listener& listener);

  HttpLimits limits;
  asio::io_context io;
  std::vector<std::unique_ptr<Listener>> listeners;
  std::vector<std::thread> threads;
  std::unique_ptr<asio::executor_work_guard<asio::io_context::executor_type>> work;
};

class HttpServer::Impl::Session : public std::enable_shared_from_this<Session> {
 public:
  Session(Impl& server, Listener& listener, tcp::socket socket)
      : server_(server),
        listener_(listener),
        stream_(std::move(socket)),
        deadline_(stream_.get_executor()),
        scanner_(server.limits) {
    error_code ignored;
    stream_.socket().set_option(tcp::no_delay(true), ignored);
    const tcp::endpoint peer = stream_.socket().remote_endpoint(ignored);
    remote_ = peer.address().is_v6() && peer.address().to_v6().is_v4_mapped()
                  ? peer.address().to_v6().to_v4().to_string()
                  : peer.address().to_string();
  }

  void Begin() { NextRequest(); }
  auto executor() { return stream_.get_executor(); }

 private:
  void NextRequest() {
    request_ = HttpRequest();
    request_.remoteAddress = remote_;
    parser_.emplace(server_.limits, request_);
    scanner_.Reset();
    started_ = false;
    if (buffer_.size() > 0) {
      // Pipelined bytes already here start the next request.
      BeginDeadline();
      const auto data = buffer_.data();
      if (const int status = scanner_.Scan(static_cast<const char*>(data.data()), data.size())) {
        return Refuse(status);
      }
      if (Feed()) return;
    } else {
      stream_.expires_after(server_.limits.idleTimeout);
    }
    Read();
  }

  // The stream's own timeout would close the socket, leaving no way to say 408; this one
  // only stops the read.
  void BeginDeadline() {
    started_ = true;
    request_.arrived = std::chrono::steady_clock::now();
    stream_.expires_never();
    deadline_.expires_after(server_.limits.headerDeadline);
    deadline_.async_wait([self = shared_from_this()](error_code ec) {
      if (ec || !self->reading_) return;
      self->timedOut_ = true;
      error_code ignored;
      self->stream_.socket().cancel(ignored);
    });
  }

  void Read() {
    // Small, so that thousands of idle connections hold little; a long head takes more reads.
    constexpr std::size_t kReadSize = 2 * 1024;
    reading_ = true;
    stream_.async_read_some(buffer_.prepare(kReadSize),
                            [self = shared_from_this()](error_code ec, std::size_t got) {
                              self->reading_ = false;
                              self->OnRead(ec, got);
                            });
  }

  void OnRead(error_code ec, std::size_t got) {
    if (ec) {
      // A request begun but not finished in time gets a 408; an idle connection just ends.
      if (timedOut_) return Refuse(408);
      return Close();
    }
    if (!started_) BeginDeadline();
    buffer_.commit(got);
    if (!scanner_.done()) {
      const auto data = buffer_.data();
      const char* end = static_cast<const char*>(data.data()) + data.size();
      if (const int status = scanner_.Scan(end - got, got)) return Refuse(status);
    }
    if (!Feed()) Read();
  }

  // Hands the buffered bytes to the parser; true when the request was answered or refused.
  bool Feed() {
    error_code ec;
    while (buffer_.size() > 0 && !parser_->is_done()) {
      const std::size_t used = parser_->put(buffer_.data(), ec);
      buffer_.consume(used);
      if (ec == http::error::need_more) {
        ec = {};
        break;
      }
      if (ec) break;
      if (used == 0) break;
    }
    if (ec) {
      if (parser_->refusal() != 0) {
        Refuse(parser_->refusal());
      } else if (ec == http::error::body_limit) {
        Refuse(413);
      } else if (ec == http::error::header_limit) {
        Refuse(431);
      } else {
        Refuse(400);
      }
      return true;
    }
    if (!parser_->is_done()) return false;
    Dispatch();
    return true;
  }

  void Dispatch() {
    deadline_.cancel();
    const std::size_t question = request_.target.find('?');
    request_.path = PercentDecode(request_.target.substr(0, question), false);
    if (question != std::string::npos)
      request_.params = ParseQuery(request_.target.substr(question + 1));
    keepAlive_ = parser_->keep_alive() && ++served_ < server_.limits.requestsPerConnection;
    const bool head = request_.method == "HEAD";
    auto self = shared_from_this();
    listener_.handler(request_, [self, head](HttpResponse response) {
      if (head) response.omitBody = true;
      asio::post(self->stream_.get_executor(), [self, response = std::move(response)]() mutable {
        self->Write(std::move(response));
      });
    });
  }

  // A request that broke a rule: answered, then the connection closes, since what follows on
  // it cannot be trusted to start a request.
  void Refuse(int status) {
    deadline_.cancel();
    keepAlive_ = false;
    refused_ = true;
    if (request_.method.empty()) request_.method = "-";
    if (request_.target.empty()) request_.target = "-";
    Write(HttpResponse::Text(std::string(Reason(status)) + "\n", "text/plain; charset=utf-8",
                             status));
  }

  void Write(HttpResponse response) {
    status_ = response.status;
    head_ = "HTTP/1.1 " + std::to_string(response.status) + " " + Reason(response.status) + "\r\n";
    if (!response.contentType.empty()) head_ += "Content-Type: " + response.contentType + "\r\n";
    for (const auto& [name, value] : response.headers) head_ += name + ": " + value + "\r\n";
    const std::size_t length = response.body ? response.body->size() : 0;
    if (response.status != 304) head_ += "Content-Length: " + std::to_string(length) + "\r\n";
    head_ += keepAlive_ ? "Keep-Alive: timeout=" +
                              std::to_string(std::chrono::duration_cast<std::chrono::seconds>(
                                                 server_.limits.idleTimeout)
                                                 .count()) +
                              "\r\n"
                        : "Connection: close\r\n";
    head_ += "\r\n";
    body_ = response.omitBody || response.status == 304 ? nullptr : std::move(response.body);
    std::vector<asio::const_buffer> buffers{asio::buffer(head_)};
    if (body_ && !body_->empty()) buffers.push_back(asio::buffer(*body_));
    stream_.expires_after(server_.limits.writeTimeout);
    asio::async_write(stream_, buffers, [self = shared_from_this()](error_code ec, std::size_t) {
      self->OnWritten(ec);
    });
  }

  void OnWritten(error_code ec) {
    body_.reset();
    if (listener_.logger) listener_.logger(request_, status_);
    if (ec) return Close();
    if (keepAlive_) return NextRequest();
    error_code ignored;
    stream_.socket().shutdown(tcp::socket::shutdown_send, ignored);
    if (!refused_) return Close();
    // Reads what the client still sends for a moment, so that closing does not reset the
    // connection before the refusal arrived.
    drained_ = 0;
    stream_.expires_after(std::chrono::seconds(1));
    Drain();
  }

  void Drain() {
    buffer_.consume(buffer_.size());
    stream_.async_read_some(buffer_.prepare(16 * 1024),
                            [self = shared_from_this()](error_code ec, std::size_t got) {
                              self->drained_ += got;
                              if (ec || self->drained_ > 1024 * 1024) return self->Close();
                              self->Drain();
                            });
  }

  void Close() {
    error_code ignored;
    stream_.socket().close(ignored);
  }

  Impl& server_;
  Listener& listener_;
  beast::tcp_stream stream_;
  asio::steady_timer deadline_;
  beast::flat_buffer buffer_;
  HeadScanner scanner_;
  HttpRequest request_;
  std::optional<RequestParser> parser_;
  std::string remote_;
  std::string head_;
  std::shared_ptr<const std::string> body_;
  std::size_t served_ = 0;
  std::size_t drained_ = 0;
  int status_ = 0;
  bool started_ = false;
  bool keepAlive_ = true;
  bool refused_ = false;
  bool reading_ = false;
  bool timedOut_ = false;
};

void HttpServer::Impl::Accept(Listener& listener) {
  listener.acceptor->async_accept(
      asio::make_strand(io), [this, &listener](error_code ec, tcp::socket socket) {
        if (ec == asio::error::operation_aborted || !listener.acceptor->is_open()) return;
        if (ec) {
          // Out of descriptors: wait for connections to end instead of spinning.
          auto timer = std::make_shared<asio::steady_timer>(io, std::chrono::milliseconds(50));
          timer->async_wait([this, &listener, timer](error_code) { Accept(listener); });
          return;
        }
        // Everything a session does runs on its own strand, its first read included.
        auto session = std::make_shared<Session>(*this, listener, std::move(socket));
        asio::post(session->executor(), [session] { session->Begin(); });
        Accept(listener);
      });
}

HttpServer::HttpServer(HttpLimits limits) : impl_(std::make_unique<Impl>(limits)) {}

HttpServer::~HttpServer() { Stop(); }

int HttpServer::Listen(const std::string& host, int port, HttpHandler handler, HttpLogger logger) {
  try {
    // A name such as "localhost" is resolved; its first address is served.
    tcp::resolver resolver(impl_->io);
    const tcp::endpoint endpoint =
        resolver.resolve(host, std::to_string(port), tcp::resolver::numeric_service)->endpoint();
    auto acceptor = std::make_unique<tcp::acceptor>(impl_->io);
    acceptor->open(endpoint.protocol());
    // SO_REUSEADDR only: a second instance must not bind a fixed port that is taken.
    acceptor->set_option(tcp::acceptor::reuse_address(true));
    if (endpoint.address().is_v6()) acceptor->set_option(asio::ip::v6_only(true));
    acceptor->bind(endpoint);
    acceptor->listen(asio::socket_base::max_listen_connections);
    const int bound = acceptor->local_endpoint().port();
    auto listener = std::make_unique<Listener>();
    listener->acceptor = std::move(acceptor);
    listener->handler = std::move(handler);
    listener->logger = std::move(logger);
    impl_->listeners.push_back(std::move(listener));
    return bound;
  } catch (const boost::system::system_error& e) {
    throw std::runtime_error("cannot listen on " + host + ":" + std::to_string(port) + ": " +
                             e.code().message());
  }
}

void HttpServer::Start(std::size_t threads) {
  impl_->work = std::make_unique<asio::executor_work_guard<asio::io_context::executor_type>>(
      impl_->io.get_executor());
  for (auto& listener : impl_->listeners) impl_->Accept(*listener);
  for (std::size_t i = 0; i < std::max<std::size_t>(threads, 1); ++i) {
    impl_->threads.emplace_back([this] { impl_->io.run(); });
  }
}

void HttpServer::RunAfter(std::chrono::milliseconds delay, std::function<void()> task) {
  auto timer = std::make_shared<asio::steady_timer>(impl_->io, delay);
  timer->async_wait([timer, task = std::move(task)](error_code ec) {
    if (!ec) task();
  });
}

void HttpServer::Stop() {
  if (impl_->threads.empty()) return;
  asio::post(impl_->io, [this] {
    for (auto& listener : impl_->listeners) {
      error_code ignored;
      listener->acceptor->close(ignored);
    }
  });
  impl_->work.reset();
  impl_->io.stop();
  for (std::thread& thread : impl_->threads) thread.join();
  impl_->threads.clear();
}

void RaiseOpenFileLimit() {
  rlimit limit{};
  if (getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur < limit.rlim_max) {
    limit.rlim_cur = limit.rlim_max;
    setrlimit(RLIMIT_NOFILE, &limit);
  }
}

}  // namespace korvane::tools
