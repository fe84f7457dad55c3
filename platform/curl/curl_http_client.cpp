#include "platform/curl/curl_http_client.h"

#include <curl/curl.h>
#ifdef _WIN32
#include <winsock2.h>  // fd_set
#else
#include <sys/select.h>
#endif

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <exception>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/codec/make_codec.h"
#include "platform/curl/response_text.h"
#include "text/error.h"

namespace korvane {

// The connections, names and TLS sessions of one client's requests, and the handles of ended
// requests kept for the next ones: making a multi handle, an easy handle and a connection per
// request costs more than a small request itself.
class CurlHandles {
 public:
  struct Plain {
    CURLM* multi = nullptr;
    CURL* easy = nullptr;
  };

  CurlHandles() : share_(curl_share_init()) {
    // Used from one thread only, so the share needs no lock callbacks.
    if (share_ != nullptr) {
      curl_share_setopt(share_, CURLSHOPT_SHARE, CURL_LOCK_DATA_CONNECT);
      curl_share_setopt(share_, CURLSHOPT_SHARE, CURL_LOCK_DATA_DNS);
      curl_share_setopt(share_, CURLSHOPT_SHARE, CURL_LOCK_DATA_SSL_SESSION);
    }
  }
  ~CurlHandles() {
    for (const Plain& p : plain_) {
      curl_easy_cleanup(p.easy);
      curl_multi_cleanup(p.multi);
    }
    for (CURL* easy : easy_) curl_easy_cleanup(easy);
    // Closes the kept connections; every easy handle is gone by now.
    curl_share_cleanup(share_);
  }
  CurlHandles(const CurlHandles&) = delete;
  CurlHandles& operator=(const CurlHandles&) = delete;

  // Both null when curl cannot make them.
  Plain TakePlain() {
    if (!plain_.empty()) {
      const Plain p = plain_.back();
      plain_.pop_back();
      return p;
    }
    Plain p{curl_multi_init(), NewEasy()};
    if (p.multi == nullptr || p.easy == nullptr) {
      curl_easy_cleanup(p.easy);
      curl_multi_cleanup(p.multi);
      return {};
    }
    return p;
  }
  // p's easy handle must be out of its multi handle.
  void GivePlain(Plain p) {
    if (plain_.size() < kKept) {
      curl_easy_reset(p.easy);
      plain_.push_back(p);
      return;
    }
    curl_easy_cleanup(p.easy);
    curl_multi_cleanup(p.multi);
  }

  CURL* TakeEasy() {
    if (easy_.empty()) return NewEasy();
    CURL* easy = easy_.back();
    easy_.pop_back();
    return easy;
  }
  void GiveEasy(CURL* easy) {
    if (easy_.size() < kKept) {
      curl_easy_reset(easy);
      easy_.push_back(easy);
      return;
    }
    curl_easy_cleanup(easy);
  }

 private:
  // More than a batch ever has under way at once.
  static constexpr std::size_t kKept = 32;

  // curl_easy_reset keeps the share, and sets every other option back to its default, so a
  // kept handle carries no option of its last request.
  CURL* NewEasy() const {
    CURL* easy = curl_easy_init();
    if (easy != nullptr && share_ != nullptr) curl_easy_setopt(easy, CURLOPT_SHARE, share_);
    return easy;
  }

  CURLSH* share_;
  std::vector<Plain> plain_;
  std::vector<CURL*> easy_;
};

namespace {

constexpr char kWebProtocols[] = "http,https";
constexpr long kMaxRedirects = 10;
constexpr int kPollMilliseconds = 10;
constexpr long kReceiveBufferBytes = 128L << 10;

void InitCurlOnce() {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

// Where a transfer's body goes, up to a ceiling: kept as bytes, or decoded as it arrives.
struct BodySink {
  std::string body;
  std::unique_ptr<TextDecoder> decoder;
  std::uint64_t received = 0;
  std::uint64_t limit = 0;
  // A text without a declared length gets room for the whole bound up front: untouched room
  // costs no memory, while growing by doubling touches the old and the new buffer at once.
  bool reserveBound = false;
  CURL* easy = nullptr;
  // What the decoder or the body threw inside curl's callback, for the caller to rethrow.
  std::exception_ptr failure;

  void Start(std::unique_ptr<TextDecoder> next) {
    body.clear();
    decoder = std::move(next);
    received = 0;
    failure = nullptr;
  }
  void Drop() { Start(nullptr); }
  // A transfer that broke off leaves nothing behind but what was thrown.
  void Discard() {
    body.clear();
    decoder.reset();
    received = 0;
  }
  void RethrowFailure() {
    if (failure) std::rethrow_exception(std::exchange(failure, nullptr));
  }
};

// The most a declared Content-Length makes the body reserve up front: the header is only the
// server's word.
constexpr std::uint64_t kMaxReserve = std::uint64_t{64} << 20;

size_t AppendBody(char* data, size_t size, size_t count, void* sinkPointer) {
  auto* sink = static_cast<BodySink*>(sinkPointer);
  const size_t n = size * count;
  // Taking less than offered makes curl fail the transfer (CURLE_WRITE_ERROR).
  if (sink->received + n > sink->limit) return 0;
  try {
    // Sized by the declared length before the first bytes, a large body is not copied again
    // and again as it grows.
    curl_off_t declared = -1;
    if (sink->received == 0 &&
        curl_easy_getinfo(sink->easy, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &declared) == CURLE_OK &&
        (declared > 0 || (sink->reserveBound && sink->decoder))) {
      const std::uint64_t wanted =
          declared > 0 ? static_cast<std::uint64_t>(declared) : sink->limit;
      const auto room = static_cast<std::size_t>(std::min({wanted, sink->limit, kMaxReserve}));
      if (sink->decoder) {
        sink->decoder->Reserve(room);
      } else {
        sink->body.reserve(room);
      }
    }
    if (sink->decoder) {
      sink->decoder->Feed(std::string_view(data, n));
    } else {
      sink->body.append(data, n);
    }
  } catch (...) {
    // Nothing may be thrown through curl.
    sink->failure = std::current_exception();
    return 0;
  }
  sink->received += n;
  return n;
}

// Writes into sink, and refuses a body above its ceiling before it arrives when the length is
// declared.
void SetBodySink(CURL* easy, BodySink& sink) {
  sink.easy = easy;
  curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, AppendBody);
  curl_easy_setopt(easy, CURLOPT_WRITEDATA, &sink);
  curl_easy_setopt(easy, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(sink.limit));
}

// The address as it goes on the wire, refused unless curl can parse it as http or https.
std::string WebAddress(const Text& url) {
  CURLU* parsed = curl_url();
  if (parsed == nullptr) throw NetworkError("out of memory");
  const std::string given = ToUtf8(url);
  std::string normalized;
  char* scheme = nullptr;
  char* full = nullptr;
  CURLUcode rc =
      curl_url_set(parsed, CURLUPART_URL, given.c_str(), CURLU_ALLOW_SPACE | CURLU_URLENCODE);
  if (rc == CURLUE_OK) rc = curl_url_get(parsed, CURLUPART_SCHEME, &scheme, 0);
  if (rc == CURLUE_OK) rc = curl_url_get(parsed, CURLUPART_URL, &full, 0);
  const bool web =
      rc == CURLUE_OK && (std::strcmp(scheme, "http") == 0 || std::strcmp(scheme, "https") == 0);
  if (web) normalized = full;
  curl_free(scheme);
  curl_free(full);
  curl_url_cleanup(parsed);
  if (rc != CURLUE_OK) {
    throw NetworkError("cannot parse address " + given + ": " + curl_url_strerror(rc));
  }
  if (!web) throw NetworkError("refused address " + given + ": only http and https are spoken");
  return normalized;
}

// A line break in a value (a cookie, a referer, a tag) would smuggle in headers of its own.
void AppendHeader(curl_slist*& headers, const std::string& n, const std::string& v) {
  if (n.empty() || n.find_first_of(":\r\n", 0) != std::string::npos ||
      v.find_first_of(std::string_view("\r\n\0", 3)) != std::string::npos) {
    throw NetworkError("invalid request header " + n);
  }
  // "Name;" is curl's way to send a header with an empty value.
  const std::string line = v.empty() ? n + ";" : n + ": " + v;
  curl_slist* grown = curl_slist_append(headers, line.c_str());
  if (grown == nullptr) throw NetworkError("out of memory");
  headers = grown;
}

// The value of a header of the last answer after redirects; empty when it has none.
std::string LastResponseHeader(CURL* easy, const std::string& name) {
  curl_header* header = nullptr;
  if (curl_easy_header(easy, name.c_str(), 0, CURLH_HEADER, -1, &header) != CURLHE_OK ||
      header == nullptr || header->value == nullptr) {
    return {};
  }
  return header->value;
}

void RequireGet(const std::string& method) {
  if (method != "GET") throw NetworkError("unsupported method " + method);
}

void SetWebOnly(CURL* easy) {
  curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, kWebProtocols);
  curl_easy_setopt(easy, CURLOPT_REDIR_PROTOCOLS_STR, kWebProtocols);
  curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(easy, CURLOPT_SSL_VERIFYPEER, 1L);
  curl_easy_setopt(easy, CURLOPT_SSL_VERIFYHOST, 2L);
}

// The asynchronous GET on a multi handle of its own.
class CurlRequest : public HttpRequest {
 public:
  CurlRequest(std::shared_ptr<CurlHandles> handles, CurlHandles::Plain plain, SocketWatch* watch,
              std::uint64_t bodyLimit)
      : handles_(std::move(handles)), multi_(plain.multi), easy_(plain.easy), watch_(watch) {
    SetWebOnly(easy_);
    curl_easy_setopt(easy_, CURLOPT_HTTPGET, 1L);
    // Large bodies (the category tables) arrive in fewer, larger pieces: a tenth of the
    // wake-ups and reads of curl's default 16 KiB.
    curl_easy_setopt(easy_, CURLOPT_BUFFERSIZE, kReceiveBufferBytes);
    sink_.limit = bodyLimit;
    SetBodySink(easy_, sink_);
    // A short goods link or a moved service base answers with a redirect; its target is
    // what the caller asked for.
    curl_easy_setopt(easy_, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(easy_, CURLOPT_MAXREDIRS, kMaxRedirects);
  }
  ~CurlRequest() override {
    Detach();
    handles_->GivePlain({multi_, easy_});
    curl_slist_free_all(headers_);
  }
  CurlRequest(const CurlRequest&) = delete;
  CurlRequest& operator=(const CurlRequest&) = delete;

  void Open(const std::string& method, const Text& url, bool /*async*/) override {
    RequireGet(method);
    Detach();
    url_ = WebAddress(url);
    sink_.Drop();
    text_.clear();
    curl_easy_setopt(easy_, CURLOPT_HTTPHEADER, nullptr);
    curl_slist_free_all(std::exchange(headers_, nullptr));
    state_ = State::kOpened;
  }

  void SetRequestHeader(const std::string& name, const std::string& value) override {
    AppendHeader(headers_, name, value);
  }

  void Send() override {
    if (state_ == State::kUnopened) throw NetworkError("request sent before it was opened");
    Detach();
    sink_.Start(newDecoder_ ? newDecoder_() : nullptr);
    text_.clear();
    curl_easy_setopt(easy_, CURLOPT_URL, url_.c_str());
    curl_easy_setopt(easy_, CURLOPT_HTTPHEADER, headers_);
    if (curl_multi_add_handle(multi_, easy_) != CURLM_OK) {
      throw NetworkError("cannot start the request for " + url_);
    }
    attached_ = true;
    state_ = State::kSent;
  }

  int ReadyState() override { return ReadyStateWithin(kPollMilliseconds); }

  int ReadyStateWithin(int milliseconds) override {
    if (state_ == State::kSent) {
      Drive();
      if (state_ == State::kSent && milliseconds > 0) {
        curl_multi_poll(multi_, nullptr, 0, std::min(milliseconds, kPollMilliseconds), nullptr);
        Drive();
      }
    }
    switch (state_) {
      case State::kUnopened:
        return 0;
      case State::kOpened:
        return 1;
      case State::kSent:
        return sink_.received == 0 ? 2 : 3;
      case State::kDone:
        return kReadyStateComplete;
    }
    return 0;
  }

  void Abort() override {
    Detach();
    sink_.Drop();
    text_.clear();
    state_ = State::kUnopened;
  }

  // Hands the body over: it is read once, and not copied.
  std::string ResponseBody() override {
    return state_ == State::kDone ? std::exchange(sink_.body, std::string()) : std::string();
  }

  void DecodeAnsiAsItArrives(Codec& codec) override {
    newDecoder_ = [&codec] { return codec.NewAnsiDecoder(); };
  }
  void DecodeAsItArrives(TextDecoderFactory newDecoder) override {
    newDecoder_ = std::move(newDecoder);
  }

  Text ResponseAnsiText(Codec& codec) override {
    if (!newDecoder_) return HttpRequest::ResponseAnsiText(codec);
    return state_ == State::kDone ? std::exchange(text_, Text()) : Text();
  }
  Text ResponseDecodedText(const TextDecoderFactory& newDecoder) override {
    if (!newDecoder_) return HttpRequest::ResponseDecodedText(newDecoder);
    return state_ == State::kDone ? std::exchange(text_, Text()) : Text();
  }
  void LimitBody(std::uint64_t bytes) override {
    sink_.limit = std::min(sink_.limit, bytes);
    sink_.reserveBound = true;
    SetBodySink(easy_, sink_);
  }
  int Status() override { return state_ == State::kDone ? status_ : 0; }

  std::string ResponseHeader(const std::string& name) override {
    return state_ == State::kDone && status_ != 0 ? LastResponseHeader(easy_, name) : std::string();
  }

 private:
  enum class State { kUnopened, kOpened, kSent, kDone };

  void Drive() {
    int running = 0;
    const CURLMcode rc = curl_multi_perform(multi_, &running);
    if (rc != CURLM_OK) {
      throw NetworkError(std::string("transfer failed: ") + curl_multi_strerror(rc));
    }
    int left = 0;
    while (CURLMsg* message = curl_multi_info_read(multi_, &left)) {
      if (message->msg != CURLMSG_DONE || message->easy_handle != easy_) continue;
      // A transfer that failed part-way leaves no partial body behind, and no status.
      status_ = 0;
      if (message->data.result == CURLE_OK) {
        long code = 0;
        curl_easy_getinfo(easy_, CURLINFO_RESPONSE_CODE, &code);
        status_ = static_cast<int>(code);
        if (sink_.decoder) text_ = sink_.decoder->Finish();
      } else {
        sink_.Discard();
      }
      state_ = State::kDone;
    }
    if (state_ == State::kDone) {
      Detach();
      sink_.RethrowFailure();
    } else {
      TellWatch();
    }
  }

  // The sockets the transfer waits on now, for the watch (a socket past FD_SETSIZE, which
  // curl cannot report this way, is only seen at the pump's longest block).
  void TellWatch() {
    if (watch_ == nullptr) return;
    fd_set readable;
    fd_set writable;
    fd_set failed;
    FD_ZERO(&readable);
    FD_ZERO(&writable);
    FD_ZERO(&failed);
    int maxFd = -1;
    std::vector<SocketWatch::Socket> sockets;
    if (curl_multi_fdset(multi_, &readable, &writable, &failed, &maxFd) == CURLM_OK) {
      for (int fd = 0; fd <= maxFd; ++fd) {
        const bool read = FD_ISSET(fd, &readable);
        const bool write = FD_ISSET(fd, &writable);
        if (read || write) sockets.push_back({fd, read, write});
      }
    }
    if (sockets != watched_) {
      watched_ = sockets;
      watch_->WatchSockets(this, watched_);
    }
  }

  // Never called from inside a libcurl callback: only the logic's own calls get here.
  void Detach() {
    if (!attached_) return;
    if (watch_ != nullptr && !watched_.empty()) {
      watched_.clear();
      watch_->WatchSockets(this, watched_);
    }
    curl_multi_remove_handle(multi_, easy_);
    attached_ = false;
  }

  std::shared_ptr<CurlHandles> handles_;
  CURLM* multi_;
  CURL* easy_;
  std::string url_;
  curl_slist* headers_ = nullptr;
  BodySink sink_;
  TextDecoderFactory newDecoder_;  // decodes the body as it arrives, when set
  Text text_;                      // the body so decoded
  int status_ = 0;
  bool attached_ = false;
  State state_ = State::kUnopened;
  SocketWatch* watch_;
  std::vector<SocketWatch::Socket> watched_;
};

// A non-zero answer makes curl abort the transfer.
int AbortWhenCancelled(void* cancel, curl_off_t /*dlTotal*/, curl_off_t /*dlNow*/,
                       curl_off_t /*ulTotal*/, curl_off_t /*ulNow*/) {
  return static_cast<const Cancellation*>(cancel)->Requested() ? 1 : 0;
}

// The blocking GET that presents itself as a desktop browser.
class CurlBrowserRequest : public BrowserHttpRequest {
 public:
  CurlBrowserRequest(std::shared_ptr<CurlHandles> handles, CURL* easy, CurlBrowserTimeouts timeouts,
                     const Cancellation* cancel, std::uint64_t bodyLimit, CodecFactory codecs)
      : handles_(std::move(handles)), easy_(easy), codecs_(std::move(codecs)) {
    sink_.limit = bodyLimit;
    if (cancel != nullptr) {
      curl_easy_setopt(easy_, CURLOPT_NOPROGRESS, 0L);
      curl_easy_setopt(easy_, CURLOPT_XFERINFOFUNCTION, AbortWhenCancelled);
      curl_easy_setopt(easy_, CURLOPT_XFERINFODATA, const_cast<Cancellation*>(cancel));
    }
    SetWebOnly(easy_);
    curl_easy_setopt(easy_, CURLOPT_HTTPGET, 1L);
    SetBodySink(easy_, sink_);
    curl_easy_setopt(easy_, CURLOPT_ERRORBUFFER, error_);
    curl_easy_setopt(easy_, CURLOPT_MAXREDIRS, kMaxRedirects);
    curl_easy_setopt(easy_, CURLOPT_CONNECTTIMEOUT, timeouts.connectSeconds);
    curl_easy_setopt(easy_, CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl_easy_setopt(easy_, CURLOPT_LOW_SPEED_TIME, timeouts.stallSeconds);
  }
  ~CurlBrowserRequest() override {
    handles_->GiveEasy(easy_);
    curl_slist_free_all(headers_);
  }
  CurlBrowserRequest(const CurlBrowserRequest&) = delete;
  CurlBrowserRequest& operator=(const CurlBrowserRequest&) = delete;

  void LimitBody(std::uint64_t bytes) override {
    sink_.limit = std::min(sink_.limit, bytes);
    SetBodySink(easy_, sink_);
  }

  void SetFollowRedirects(bool follow) override {
    curl_easy_setopt(easy_, CURLOPT_FOLLOWLOCATION, follow ? 1L : 0L);
  }

  void Open(const std::string& method, const Text& url, bool /*async*/) override {
    RequireGet(method);
    url_ = WebAddress(url);
    sent_ = false;
  }

  void SetRequestHeader(const Text& name, const Text& value) override {
    AppendHeader(headers_, ToUtf8(name), ToUtf8(value));
  }

  void Send() override {
    if (url_.empty()) throw NetworkError("request sent before it was opened");
    sent_ = true;
  }

  void WaitForResponse() override {
    if (!sent_) throw NetworkError("no request sent");
    done_ = false;
    sink_.Drop();
    error_[0] = '\0';
    curl_easy_setopt(easy_, CURLOPT_URL, url_.c_str());
    curl_easy_setopt(easy_, CURLOPT_HTTPHEADER, headers_);
    const CURLcode rc = curl_easy_perform(easy_);
    if (rc != CURLE_OK) {
      sink_.Discard();
      sink_.RethrowFailure();
      throw NetworkError("request for " + url_ +
                         " failed: " + (error_[0] != '\0' ? error_ : curl_easy_strerror(rc)));
    }
    char* contentType = nullptr;
    curl_easy_getinfo(easy_, CURLINFO_CONTENT_TYPE, &contentType);
    contentType_ = contentType != nullptr ? contentType : "";
    long code = 0;
    curl_easy_getinfo(easy_, CURLINFO_RESPONSE_CODE, &code);
    status_ = static_cast<int>(code);
    done_ = true;
  }

  Text ResponseText() override {
    return done_ ? DecodeResponseBody(sink_.body, contentType_, codecs_) : Text();
  }
  int Status() override { return done_ ? status_ : 0; }

 private:
  std::shared_ptr<CurlHandles> handles_;
  CURL* easy_;
  CodecFactory codecs_;
  curl_slist* headers_ = nullptr;
  std::string url_;
  BodySink sink_;
  std::string contentType_;
  int status_ = 0;
  char error_[CURL_ERROR_SIZE] = {};
  bool sent_ = false;
  bool done_ = false;
};

}  // namespace

CurlHttpClient::CurlHttpClient(CurlBrowserTimeouts browserTimeouts, SocketWatch* socketWatch)
    : browserTimeouts_(browserTimeouts), socketWatch_(socketWatch), codecs_(MakeCodec) {
  InitCurlOnce();
  handles_ = std::make_shared<CurlHandles>();
}

CurlHttpClient::~CurlHttpClient() = default;

std::unique_ptr<HttpRequest> CurlHttpClient::CreateRequest(const Text& progId) {
  if (progId != u"MSXML2.XMLHTTP" && progId != u"Microsoft.XMLHTTP") return nullptr;
  const CurlHandles::Plain plain = handles_->TakePlain();
  if (plain.easy == nullptr) return nullptr;
  return std::make_unique<CurlRequest>(handles_, plain, socketWatch_, bodyLimit_);
}

std::unique_ptr<BrowserHttpRequest> CurlHttpClient::CreateBrowserRequest() {
  CURL* easy = handles_->TakeEasy();
  if (easy == nullptr) return nullptr;
  return std::make_unique<CurlBrowserRequest>(handles_, easy, browserTimeouts_, cancel_, bodyLimit_,
                                              codecs_);
}

}  // namespace korvane
