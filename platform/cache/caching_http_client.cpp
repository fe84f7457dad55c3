#include "platform/cache/caching_http_client.h"

#include <map>
#include <utility>

#include "platform/system/environment.h"
#include "platform/system/path_text.h"
#include "platform/system/system_clock.h"

namespace korvane {
namespace fs = std::filesystem;

struct CachingHttpClient::Shared {
  std::vector<Text> bases;
  CopyStore store;
};

namespace {

// The files under a service base whose copies are kept (the path before any query).
constexpr const char16_t* kKeptFiles[] = {u"vexlo/vexlo_f1.txt", u"vexlo/vexlo_f2.txt",
                                          u"vexlo/s_ver.txt"};

bool AllDigits(TextView text) {
  if (text.empty()) return false;
  for (const char16_t unit : text) {
    if (unit < u'0' || unit > u'9') return false;
  }
  return true;
}

LocalTime ToLocal(std::chrono::system_clock::time_point t) {
  return LocalTimeAt(
      std::chrono::duration_cast<std::chrono::seconds>(t.time_since_epoch()).count());
}

std::string KeyFor(const std::vector<Text>& bases, const Text& url) {
  for (const Text& base : bases) {
    if (base.empty() || !StartsWith(url, base)) continue;
    const TextView rest = TextView(url).substr(base.size());
    const std::size_t question = rest.find(u'?');
    const TextView path = rest.substr(0, question);
    for (const char16_t* kept : kKeptFiles) {
      if (path != kept) continue;
      const bool buster = question != TextView::npos && AllDigits(rest.substr(question + 1));
      return ToUtf8(buster ? base + Text(path) : url);
    }
  }
  return {};
}

// A plain request whose answer may come from, or go into, the kept copy of its address.
class CachedRequest : public HttpRequest {
 public:
  CachedRequest(std::unique_ptr<HttpRequest> inner, std::shared_ptr<CachingHttpClient::Shared> s)
      : inner_(std::move(inner)), shared_(std::move(s)) {}

  void Open(const std::string& method, const Text& url, bool async) override {
    inner_->Open(method, url, async);
    method_ = method;
    url_ = url;
    async_ = async;
    key_ = method == "GET" ? KeyFor(shared_->bases, url) : std::string();
    // A body decoded as it arrives never shows its bytes, which are what is kept.
    if (ansiForwarded_) key_.clear();
    if (key_.empty() && ansi_ != nullptr && !ansiForwarded_) {
      inner_->DecodeAnsiAsItArrives(*ansi_);
      ansiForwarded_ = true;
    }
    Forget();
    if (!key_.empty()) AskConditionally();
  }
  void SetRequestHeader(const std::string& name, const std::string& value) override {
    inner_->SetRequestHeader(name, value);
  }
  void Send() override {
    Forget();
    inner_->Send();
  }
  int ReadyState() override { return Settle(inner_->ReadyState()); }
  int ReadyStateWithin(int milliseconds) override {
    return Settle(inner_->ReadyStateWithin(milliseconds));
  }
  void Abort() override {
    inner_->Abort();
    Forget();
  }
  std::string ResponseBody() override {
    return owned_ ? std::exchange(body_, std::string()) : inner_->ResponseBody();
  }
  void DecodeAnsiAsItArrives(Codec& codec) override { ansi_ = &codec; }
  Text ResponseAnsiText(Codec& codec) override {
    if (!owned_) return inner_->ResponseAnsiText(codec);
    const std::string body = std::exchange(body_, std::string());
    if (body.empty()) return {};
    // The decoder a transfer decodes with as it arrives: it writes the text into fresh memory
    // once, as a whole-text decode may not.
    std::unique_ptr<TextDecoder> decoder = codec.NewAnsiDecoder();
    decoder->Reserve(body.size());
    decoder->Feed(body);
    return decoder->Finish();
  }
  int Status() override { return owned_ ? status_ : inner_->Status(); }
  std::string ResponseHeader(const std::string& name) override {
    return inner_->ResponseHeader(name);
  }

 private:
  void Forget() {
    owned_ = false;
    settled_ = false;
    body_.clear();
    status_ = 0;
  }

  // Sends the kept copy's validators with the request, if there is a copy.
  void AskConditionally() {
    sent_ = shared_->store.Validators(key_);
    if (!sent_) return;
    if (!sent_->etag.empty()) inner_->SetRequestHeader("If-None-Match", sent_->etag);
    if (!sent_->lastModified.empty()) {
      inner_->SetRequestHeader("If-Modified-Since", sent_->lastModified);
    }
  }

  int Settle(int state) {
    if (state != kReadyStateComplete || settled_ || key_.empty()) return state;
    settled_ = true;
    const int status = inner_->Status();
    if (status == 304 && sent_) {
      std::optional<StoredCopy> copy = shared_->store.Read(key_);
      if (copy && copy->etag == sent_->etag && copy->lastModified == sent_->lastModified) {
        shared_->store.Confirm(key_);
        Own(200, std::move(copy->body));
        return state;
      }
      // The copy went (cleared, or replaced by another process) after its validators were
      // sent: the same request again, unconditionally.
      inner_->Open(method_, url_, async_);
      sent_.reset();
      inner_->Send();
      settled_ = false;
      return 3;
    }
    if (status == 200) {
      const std::string etag = inner_->ResponseHeader("ETag");
      const std::string lastModified = inner_->ResponseHeader("Last-Modified");
      Own(status, inner_->ResponseBody());
      if (etag.empty() && lastModified.empty()) {
        // A copy nobody can validate any more would only be a stale one.
        shared_->store.Remove(key_);
      } else {
        shared_->store.Write(key_, etag, lastModified, body_);
      }
    }
    return state;
  }

  void Own(int status, std::string body) {
    owned_ = true;
    status_ = status;
    body_ = std::move(body);
  }

  std::unique_ptr<HttpRequest> inner_;
  std::shared_ptr<CachingHttpClient::Shared> shared_;
  std::string method_;
  Text url_;
  bool async_ = true;
  std::string key_;                 // empty: this request passes through
  std::optional<StoredCopy> sent_;  // the validators sent, from this copy
  Codec* ansi_ = nullptr;
  bool ansiForwarded_ = false;
  bool settled_ = false;
  bool owned_ = false;  // the answer below is this request's, not the inner one's
  int status_ = 0;
  std::string body_;
};

}  // namespace

CachingHttpClient::CachingHttpClient(HttpClient& inner, std::vector<Text> serviceBases,
                                     fs::path folder, std::uint64_t boundBytes)
    : inner_(inner),
      shared_(std::make_shared<Shared>(
          Shared{std::move(serviceBases), CopyStore(std::move(folder), boundBytes)})) {}

std::unique_ptr<HttpRequest> CachingHttpClient::CreateRequest(const Text& progId) {
  std::unique_ptr<HttpRequest> inner = inner_.CreateRequest(progId);
  if (inner == nullptr) return nullptr;
  return std::make_unique<CachedRequest>(std::move(inner), shared_);
}

std::unique_ptr<BrowserHttpRequest> CachingHttpClient::CreateBrowserRequest() {
  return inner_.CreateBrowserRequest();
}

std::optional<KeptCopy> CachingHttpClient::Kept(const Text& url) {
  const std::string key = KeyOf(url);
  if (key.empty()) return std::nullopt;
  std::optional<StoredCopy> copy = shared_->store.Read(key);
  if (!copy) return std::nullopt;
  return KeptCopy{std::move(copy->body), ToLocal(copy->confirmed)};
}

bool CachingHttpClient::ReadBeside(const std::string& name,
                                   const std::function<void(std::istream&)>& read) {
  return shared_->store.ReadBeside(name, read);
}

void CachingHttpClient::WriteBeside(const std::string& name, const std::string& bytes) {
  shared_->store.WriteBeside(name, bytes);
}

std::string CachingHttpClient::KeyOf(const Text& url) const { return KeyFor(shared_->bases, url); }

fs::path CacheFolder() {
  const std::map<std::string, std::string> environment = CurrentEnvironment();
  const auto value = [&](const char* name) {
    const auto it = environment.find(name);
    return it == environment.end() ? std::string() : it->second;
  };
  // The same folder as the window's browser profile (ProgramDataFolder).
  fs::path data;
  if (const std::string overridden = value("KORVANE_DATA_DIR"); !overridden.empty()) {
    data = PathFromUtf8(overridden);
  } else {
#ifdef _WIN32
    data = PathFromUtf8(value("LOCALAPPDATA")) / "Korvane";
#else
    const std::string xdg = value("XDG_DATA_HOME");
    data = !xdg.empty() ? PathFromUtf8(xdg) / "Korvane"
                        : PathFromUtf8(value("HOME")) / ".local" / "share" / "Korvane";
#endif
  }
  return data / "cache";
}

}  // namespace korvane
