#include "net/fetchers.h"

#include <cstdint>
#include <memory>
#include <string_view>
#include <utility>

#include "net/fetch_via_login_window.h"
#include "net/utf8_decoder.h"
#include "platform/wait.h"
#include "text/error.h"

namespace korvane {
namespace {

constexpr char16_t kPrimaryProgId[] = u"MSXML2.XMLHTTP";
constexpr char16_t kFallbackProgId[] = u"Microsoft.XMLHTTP";

constexpr char16_t kBlockPhraseRestricted[] = u"访问受限了";
constexpr char16_t kBlockPhraseVerify[] = u"请提交验证码后继续";

constexpr char16_t kBrowserUserAgent[] =
    u"Mozilla/5.0 (Windows; U; Windows NT 5.1; zh-CN; rv:1.9.2.25) Gecko/20111212 "
    u"Firefox/3.6.25";
constexpr char16_t kBrowserAccept[] =
    u"text/html,application/xhtml+xml,application/xml;q=0.9,*/*;q=0.8";

constexpr std::int64_t kProbeSecondBoundaries = 5;

bool TimedOut(const LocalTime& start, const LocalTime& now, WaitMode mode) {
  if (mode == WaitMode::kProbe) {
    return SecondBoundariesCrossed(start, now) >= kProbeSecondBoundaries;
  }
  return MinuteChanged(start, now);
}

bool PassesGuard(const Text& url) { return !IsBlank(url) && Contains(url, u"http"); }

std::unique_ptr<HttpRequest> CreatePlainRequest(Runtime& rt) {
  std::unique_ptr<HttpRequest> request = rt.http.CreateRequest(kPrimaryProgId);
  if (request == nullptr) request = rt.http.CreateRequest(kFallbackProgId);
  return request;
}

bool IsServiceUrl(const Settings& settings, const Text& url) {
  for (const Text* base : {&settings.ServiceBaseA, &settings.ServiceBaseB}) {
    if (!base->empty() && StartsWith(url, *base)) return true;
  }
  return false;
}

// A plain request that ended (answered with status, or 0: no HTTP answer); cancelled ones are
// not counted.
void CountServiceContact(Runtime& rt, const Text& url, int status) {
  if (!IsServiceUrl(rt.settings, url) || rt.cancel.Requested()) return;
  ++rt.session.serviceContact.asked;
  if (status != 0) ++rt.session.serviceContact.answered;
}

// One pass over the text for all three signs, however long the text.
bool IsBlockPage(const Settings& settings, const Text& text) {
  return ContainsAny(text,
                     {settings.SecurityCheckHost, kBlockPhraseRestricted, kBlockPhraseVerify});
}

bool InBlockCheckDomains(const Settings& settings, const Text& url) {
  for (const Text& domain : settings.BlockCheckDomains) {
    if (Contains(url, domain)) return true;
  }
  return false;
}

// The host of an absolute address, lower case, without port or brackets; empty when the
// address has no "//" authority or one that clients may read differently (user parts,
// backslashes, escapes, blanks), so such an address never counts as the marketplace's.
Text HostOf(const Text& url) {
  const std::size_t slashes = url.find(u"//");
  if (slashes == Text::npos) return {};
  Text authority = url.substr(slashes + 2);
  authority = authority.substr(0, authority.find_first_of(u"/?#"));
  if (authority.find_first_of(u"@\\% \t\r\n") != Text::npos) return {};
  if (StartsWith(authority, u"[")) {
    const std::size_t close = authority.find(u']');
    return close == Text::npos ? Text() : AsciiLower(authority.substr(1, close - 1));
  }
  authority = authority.substr(0, authority.find(u':'));
  // "shop.example." names the same host as "shop.example".
  while (!authority.empty() && authority.back() == u'.') authority.pop_back();
  return AsciiLower(authority);
}

// Whether an answer from url may be a block page to hand over; the address decides first, so a
// text that could never be handed over is not scanned.
bool BlockCheckApplies(const Settings& settings, const Text& url) {
  return !Contains(url, settings.BlockCheckExemptHost) && InBlockCheckDomains(settings, url);
}

// What HttpGetText makes of the answer to url, its body decoded in the ANSI code page.
Text ServiceText(Runtime& rt, const Text& url, Text result, int status) {
  // A block page counts whatever its status: such pages often come as 403.
  if (BlockCheckApplies(rt.settings, url) && IsBlockPage(rt.settings, result)) {
    return FetchViaLoginWindow(rt, url);
  }
  if (!IsSuccessStatus(status)) return {};
  return result;
}

// What HttpGetEncodedText makes of the answer to url, its body kept in its bytes.
EncodedText ServiceBytes(Runtime& rt, const Text& url, SharedBytes bytes, int status) {
  if (BlockCheckApplies(rt.settings, url)) {
    // The page must be read to tell, and a page handed over comes back as text.
    return ServiceText(rt, url, EncodedText(std::move(bytes), rt.codec).Decoded(), status);
  }
  if (!IsSuccessStatus(status) || bytes.bytes.empty()) return {};
  return {std::move(bytes), rt.codec};
}

// A decoder that tells, once, that a body has begun to arrive.
class NoticingDecoder : public TextDecoder {
 public:
  NoticingDecoder(std::unique_ptr<TextDecoder> real, std::function<void()> notice)
      : real_(std::move(real)), notice_(std::move(notice)) {}
  void Reserve(std::size_t bytes) override { real_->Reserve(bytes); }
  void Feed(std::string_view bytes) override {
    if (!bytes.empty() && notice_) std::exchange(notice_, nullptr)();
    real_->Feed(bytes);
  }
  Text Finish() override { return real_->Finish(); }

 private:
  std::unique_ptr<TextDecoder> real_;
  std::function<void()> notice_;
};

// An address beginning with "//" is taken as https.
Text WithScheme(const Text& url) {
  return StartsWith(url, u"//") ? u"https://" + url.substr(2) : url;
}

}  // namespace

PendingTextFetch::PendingTextFetch(Runtime& rt, const Text& url, WaitMode mode, Form form,
                                   std::uint64_t bodyLimit)
    : rt_(rt),
      url_(WithScheme(url)),
      keepsBytes_(form == Form::kEncoded && rt.codec.AsciiStandsAlone()),
      fetch_(rt, url_, mode,
             keepsBytes_ ? PendingUtf8Fetch::Keep::kBytes : PendingUtf8Fetch::Keep::kAnsiText,
             &rt.codec, bodyLimit) {}

Text PendingTextFetch::Result() {
  if (keepsBytes_) return EncodedResult().Decoded();
  if (!fetch_.Over()) return {};
  return ServiceText(rt_, url_, std::move(fetch_.text_), fetch_.status_);
}

EncodedText PendingTextFetch::EncodedResult() {
  if (!keepsBytes_) return Result();
  if (!fetch_.Over()) return {};
  return ServiceBytes(rt_, url_, std::move(fetch_.body_), fetch_.status_);
}

// A leading UTF-8 byte-order mark is dropped, as a stream reader does; one later in the text
// is kept as the character it is.
Text BytesToText(const std::string& bytes, const Text& charset) {
  if (AsciiLower(charset) != u"utf-8") {
    throw FormatError("unknown character set: " + ToUtf8(charset));
  }
  constexpr std::string_view kBom = "\xEF\xBB\xBF";
  std::string_view view = bytes;
  if (view.substr(0, kBom.size()) == kBom) view.remove_prefix(kBom.size());
  return FromUtf8(view);
}

PendingUtf8Fetch::PendingUtf8Fetch(Runtime& rt, Text url, WaitMode mode, std::uint64_t bodyLimit)
    : PendingUtf8Fetch(rt, std::move(url), mode, Keep::kUtf8Text, nullptr, bodyLimit) {}

PendingUtf8Fetch::PendingUtf8Fetch(Runtime& rt, Text url, WaitMode mode, Keep keep, Codec* ansi,
                                   std::uint64_t bodyLimit)
    : rt_(rt), url_(std::move(url)), mode_(mode), keep_(keep), ansi_(ansi) {
  if (rt_.cancel.Requested() || !PassesGuard(url_) ||
      (request_ = CreatePlainRequest(rt_)) == nullptr) {
    over_ = true;
    return;
  }
  if (keep_ == Keep::kAnsiText) request_->DecodeAnsiAsItArrives(*ansi_);
  if (keep_ == Keep::kUtf8Text) {
    request_->DecodeAsItArrives([this] {
      return std::make_unique<NoticingDecoder>(NewUtf8Decoder(), [this] {
        if (bodyBegun_) std::exchange(bodyBegun_, nullptr)();
      });
    });
  }
  if (bodyLimit > 0) request_->LimitBody(bodyLimit);
  request_->Open("GET", url_, true);
  request_->Send();
  start_ = rt_.clock.Now();
}

bool PendingUtf8Fetch::Poll(int milliseconds) {
  if (over_) return true;
  if (rt_.cancel.Requested()) {
    Abort();
    return true;
  }
  if (request_->ReadyStateWithin(milliseconds) == kReadyStateComplete) {
    Finish();
  } else if (TimedOut(start_, rt_.clock.Now(), mode_)) {
    if (request_->ReadyState() == kReadyStateComplete) {
      Finish();
      return true;
    }
    request_->Abort();
    if (++attempt_ == 2) {
      over_ = true;
      CountServiceContact(rt_, url_, 0);
      return true;
    }
    request_->Open("GET", url_, true);
    request_->Send();
    start_ = rt_.clock.Now();
  }
  return over_;
}

void PendingUtf8Fetch::Finish() {
  switch (keep_) {
    case Keep::kAnsiText:
      text_ = request_->ResponseAnsiText(*ansi_);
      break;
    case Keep::kUtf8Text:
      text_ = request_->ResponseDecodedText(NewUtf8Decoder);
      break;
    case Keep::kBytes:
      body_ = request_->ResponseSharedBody();
      break;
  }
  status_ = request_->Status();
  over_ = true;
  CountServiceContact(rt_, url_, status_);
}

HttpReply PendingUtf8Fetch::TakeReply() {
  if (!over_) return {{}, status_};
  return {std::move(text_), status_};
}

Text PendingUtf8Fetch::Result() {
  HttpReply reply = TakeReply();
  return IsSuccessStatus(reply.status) ? std::move(reply.text) : Text();
}

void PendingUtf8Fetch::Abort() {
  if (!over_ && request_ != nullptr) request_->Abort();
  over_ = true;
  body_ = {};
  text_.clear();
  status_ = 0;
}

// The blocking forms are the stepwise ones awaited: one implementation of the attempts, the
// waits, the retry and the cancel.

Text HttpGetText(Runtime& rt, const Text& url, WaitMode mode) {
  PendingTextFetch fetch(rt, url, mode);
  Await(rt, fetch);
  return fetch.Result();
}

EncodedText HttpGetEncodedText(Runtime& rt, const Text& url, WaitMode mode) {
  PendingTextFetch fetch(rt, url, mode, PendingTextFetch::Form::kEncoded);
  Await(rt, fetch);
  return fetch.EncodedResult();
}

HttpReply HttpGetUtf8Reply(Runtime& rt, const Text& url, WaitMode mode) {
  PendingUtf8Fetch fetch(rt, url, mode);
  Await(rt, fetch);
  return fetch.TakeReply();
}

Text HttpGetUtf8(Runtime& rt, const Text& url, WaitMode mode) {
  PendingUtf8Fetch fetch(rt, url, mode);
  Await(rt, fetch);
  return fetch.Result();
}

bool IsMarketplaceHost(const Settings& settings, const Text& url) {
  const Text host = HostOf(url);
  if (host.empty()) return false;
  const auto under = [&](const Text& domain) {
    const Text d = AsciiLower(domain);
    if (d.empty()) return false;
    return host == d || (host.size() > d.size() + 1 && host[host.size() - d.size() - 1] == u'.' &&
                         host.compare(host.size() - d.size(), d.size(), d) == 0);
  };
  for (const Text& domain : settings.MarketWebDomains) {
    if (under(domain)) return true;
  }
  return under(HostOf(settings.MarketMobileBase));
}

HttpReply HttpGetAsBrowserReply(Runtime& rt, const Text& url, const Text& referer) {
  if (rt.cancel.Requested()) throw CancelledError("cancelled");
  std::unique_ptr<BrowserHttpRequest> request = rt.http.CreateBrowserRequest();
  if (request == nullptr) throw PlatformError("no browser-identity request object");
  request->SetFollowRedirects(true);
  request->LimitBody(rt.settings.MaxGoodsPageBytes);
  request->Open("GET", url, true);
  request->SetRequestHeader(u"User-Agent", kBrowserUserAgent);
  request->SetRequestHeader(u"Accept", kBrowserAccept);
  request->SetRequestHeader(u"Connection", u"Keep-Alive");
  // The login cookie is the seller's session: no other host may read it.
  const Text cookie = rt.session.loginCookie;
  if (!IsBlank(cookie) && IsMarketplaceHost(rt.settings, url)) {
    request->SetRequestHeader(u"Cookie", cookie);
  }
  request->SetRequestHeader(u"Referer", referer);
  request->Send();
  request->WaitForResponse();
  return {request->ResponseText(), request->Status()};
}

}  // namespace korvane
