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

// The caller's codec, whose decoders also keep the bytes they read while keep is set: a kept
// file's text is still decoded as it arrives, and its bytes are there for the copy.
class KeepingCodec : public Codec {
 public:
  explicit KeepingCodec(Codec& real) : real_(real) {}
  Text DecodeAnsi(const std::string& bytes) override { return real_.DecodeAnsi(bytes); }
  std::string EncodeAnsi(const Text& text) override { return real_.EncodeAnsi(text); }
  Text DecodeUtf8(const std::string& bytes) override { return real_.DecodeUtf8(bytes); }
  bool AsciiStandsAlone() const override { return real_.AsciiStandsAlone(); }
  std::unique_ptr<TextDecoder> NewAnsiDecoder() override {
    bytes_.clear();
    used_ = true;
    if (!keep) return real_.NewAnsiDecoder();
    return std::make_unique<Decoder>(real_.NewAnsiDecoder(), bytes_);
  }

  // Whether a decoder was asked for since the last Forget, and the bytes it kept.
  bool Used() const { return used_; }
  std::string TakeBytes() { return std::exchange(bytes_, std::string()); }
  void Forget() {
    used_ = false;
    bytes_.clear();
  }

  bool keep = false;

 private:
  class Decoder : public TextDecoder {
   public:
    Decoder(std::unique_ptr<TextDecoder> real, std::string& bytes)
        : real_(std::move(real)), bytes_(bytes) {}
    void Reserve(std::size_t bytes) override {
      real_->Reserve(bytes);
      bytes_.reserve(bytes);
    }
    void Feed(std::string_view bytes) override {
      bytes_.append(bytes);
      real_->Feed(bytes);
    }
    Text Finish() override { return real_->Finish(); }

   private:
    std::unique_ptr<TextDecoder> real_;
    std::string& bytes_;
  };

  Codec& real_;
  std::string bytes_;
  bool used_ = false;
};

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
    if (keeping_) keeping_->keep = !key_.empty();
    // A kept file is decoded from its bytes at the end, so they can be kept.
    if (newDecoder_ && key_.empty()) inner_->DecodeAsItArrives(newDecoder_);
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
    if (!owned_) return inner_->ResponseBody();
    if (mapped_.owner) return std::string(std::exchange(mapped_, SharedBytes()).bytes);
    return std::exchange(body_, std::string());
  }
  SharedBytes ResponseSharedBody() override {
    if (!owned_) return inner_->ResponseSharedBody();
    if (mapped_.owner) return std::exchange(mapped_, SharedBytes());
    return SharedBytes::Of(std::exchange(body_, std::string()));
  }
  void DecodeAnsiAsItArrives(Codec& codec) override {
    keeping_ = std::make_unique<KeepingCodec>(codec);
    keeping_->keep = !key_.empty();
    inner_->DecodeAnsiAsItArrives(*keeping_);
  }
  Text ResponseAnsiText(Codec& codec) override {
    if (!owned_) return inner_->ResponseAnsiText(keeping_ ? *keeping_ : codec);
    if (textOwned_) return std::exchange(text_, Text());
    const SharedBytes held = std::exchange(mapped_, SharedBytes());
    const std::string owned = std::exchange(body_, std::string());
    const std::string_view body = held.owner ? held.bytes : std::string_view(owned);
    if (body.empty()) return {};
    // The decoder a transfer decodes with as it arrives: it writes the text into fresh memory
    // once, as a whole-text decode may not.
    std::unique_ptr<TextDecoder> decoder = codec.NewAnsiDecoder();
    decoder->Reserve(body.size());
    decoder->Feed(body);
    return decoder->Finish();
  }
  void DecodeAsItArrives(TextDecoderFactory newDecoder) override { newDecoder_ = newDecoder; }
  Text ResponseDecodedText(const TextDecoderFactory& newDecoder) override {
    if (key_.empty()) return inner_->ResponseDecodedText(newDecoder);
    return HttpRequest::ResponseDecodedText(newDecoder);
  }
  void LimitBody(std::uint64_t bytes) override { inner_->LimitBody(bytes); }
  int Status() override { return owned_ ? status_ : inner_->Status(); }
  std::string ResponseHeader(const std::string& name) override {
    return inner_->ResponseHeader(name);
  }

 private:
  void Forget() {
    owned_ = false;
    textOwned_ = false;
    settled_ = false;
    body_.clear();
    mapped_ = {};
    text_.clear();
    status_ = 0;
    if (keeping_) keeping_->Forget();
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
      // Mapped, not read: the caller searches the body where it lies.
      std::optional<StoredCopy> copy = shared_->store.Map(key_);
      if (copy && copy->etag == sent_->etag && copy->lastModified == sent_->lastModified) {
        shared_->store.Confirm(key_);
        Own(200, std::string());
        mapped_ = std::move(copy->mapped);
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
      std::string body = inner_->ResponseBody();
      Text text;
      const bool decoded = body.empty() && keeping_ && keeping_->Used();
      if (decoded) {
        // Decoded as it arrived: the text is the answer, the bytes beside it the copy.
        text = inner_->ResponseAnsiText(*keeping_);
        body = keeping_->TakeBytes();
      }
      // A copy that cannot be validated or replaced any more would only be a stale one.
      if ((etag.empty() && lastModified.empty()) ||
          !shared_->store.Write(key_, etag, lastModified, body)) {
        shared_->store.Remove(key_);
      }
      if (decoded) {
        Own(status, std::string());
        textOwned_ = true;
        text_ = std::move(text);
      } else {
        Own(status, std::move(body));
      }
    }
    return state;
  }

  void Own(int status, std::string body) {
    owned_ = true;
    status_ = status;
    body_ = std::move(body);
  }

  // Before inner_, which holds it and its decoders: it goes after them.
  std::unique_ptr<KeepingCodec> keeping_;  // the caller's codec, when it decodes as it arrives
  std::unique_ptr<HttpRequest> inner_;
  std::shared_ptr<CachingHttpClient::Shared> shared_;
  std::string method_;
  Text url_;
  bool async_ = true;
  std::string key_;  // empty: this request passes through
  TextDecoderFactory newDecoder_;
  std::optional<StoredCopy> sent_;  // the validators sent, from this copy
  bool settled_ = false;
  bool owned_ = false;      // the answer below is this request's, not the inner one's
  bool textOwned_ = false;  // and it is text_, decoded as it arrived
  int status_ = 0;
  std::string body_;
  SharedBytes mapped_;  // or the kept copy's body, mapped
  Text text_;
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

SharedBytes CachingHttpClient::MapBeside(const std::string& name) {
  return shared_->store.MapBeside(name);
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
