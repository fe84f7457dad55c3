#include "net/fetchers.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string_view>
#include <utility>

#include "net/fetch_via_login_window.h"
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

// Returns whether the request completed before the time-out of mode.
bool WaitForCompletion(Runtime& rt, HttpRequest& request, WaitMode mode) {
  const LocalTime start = rt.clock.Now();
  const auto done = [&] { return request.ReadyState() == kReadyStateComplete; };
  return done() || WaitUntil(rt, done, [&](const LocalTime& now) {
                     return TimedOut(start, now, mode);
                   }) == WaitEnd::kDone;
}

// The two attempts of the plain fetchers: the raw body, or nullopt after two time-outs (the
// request aborted each time) or when no request object can be created.
std::optional<std::string> FetchBody(Runtime& rt, const Text& url, WaitMode mode) {
  std::unique_ptr<HttpRequest> request = CreatePlainRequest(rt);
  if (request == nullptr) return std::nullopt;
  for (int attempt = 0; attempt < 2; ++attempt) {
    if (rt.cancel.Requested()) return std::nullopt;
    request->Open("GET", url, true);
    request->Send();
    if (WaitForCompletion(rt, *request, mode)) return request->ResponseBody();
    request->Abort();
  }
  return std::nullopt;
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

bool IsAsciiCaseInsensitiveEqual(const Text& a, const Text& b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    const auto lower = [](char16_t c) -> char16_t {
      return c >= u'A' && c <= u'Z' ? static_cast<char16_t>(c - u'A' + u'a') : c;
    };
    if (lower(a[i]) != lower(b[i])) return false;
  }
  return true;
}

}  // namespace

Text HttpGetText(Runtime& rt, Text& url, WaitMode mode) {
  if (StartsWith(url, u"//")) url = u"https://" + url.substr(2);
  if (!PassesGuard(url)) return {};

  Text result;
  if (std::optional<std::string> body = FetchBody(rt, url, mode); body && !body->empty()) {
    result = rt.codec.DecodeAnsi(*body);
  }

  // The address decides first, so a text that could never be handed over is not scanned.
  const Settings& settings = rt.settings;
  if (Contains(url, settings.BlockCheckExemptHost) || !InBlockCheckDomains(settings, url)) {
    return result;
  }
  return IsBlockPage(settings, result) ? FetchViaLoginWindow(rt, url) : result;
}

Text HttpGetUtf8(Runtime& rt, const Text& url, WaitMode mode) {
  if (!PassesGuard(url)) return {};
  const std::optional<std::string> body = FetchBody(rt, url, mode);
  if (!body || body->empty()) return {};
  return BytesToText(*body, u"utf-8");
}

// A leading UTF-8 byte-order mark is dropped, as a stream reader does; one later in the text
// is kept as the character it is.
Text BytesToText(const std::string& bytes, const Text& charset) {
  if (!IsAsciiCaseInsensitiveEqual(charset, u"utf-8")) {
    throw FormatError("unknown character set: " + ToUtf8(charset));
  }
  constexpr std::string_view kBom = "\xEF\xBB\xBF";
  std::string_view view = bytes;
  if (view.substr(0, kBom.size()) == kBom) view.remove_prefix(kBom.size());
  return FromUtf8(view);
}

PendingUtf8Fetch::PendingUtf8Fetch(Runtime& rt, Text url, WaitMode mode)
    : rt_(rt), url_(std::move(url)), mode_(mode) {
  if (rt_.cancel.Requested() || !PassesGuard(url_) ||
      (request_ = CreatePlainRequest(rt_)) == nullptr) {
    over_ = true;
    return;
  }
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
    body_ = request_->ResponseBody();
    over_ = true;
  } else if (TimedOut(start_, rt_.clock.Now(), mode_)) {
    if (request_->ReadyState() == kReadyStateComplete) {
      body_ = request_->ResponseBody();
      over_ = true;
      return true;
    }
    request_->Abort();
    if (++attempt_ == 2) {
      over_ = true;
      return true;
    }
    request_->Open("GET", url_, true);
    request_->Send();
    start_ = rt_.clock.Now();
  }
  return over_;
}

Text PendingUtf8Fetch::Result() const {
  if (!over_ || body_.empty()) return {};
  return BytesToText(body_, u"utf-8");
}

void PendingUtf8Fetch::Abort() {
  if (!over_ && request_ != nullptr) request_->Abort();
  over_ = true;
  body_.clear();
}

Text HttpGetAsBrowser(Runtime& rt, const Text& url, const Text& referer) {
  if (rt.cancel.Requested()) throw NetworkError("cancelled");
  std::unique_ptr<BrowserHttpRequest> request = rt.http.CreateBrowserRequest();
  if (request == nullptr) throw PlatformError("no browser-identity request object");
  request->SetFollowRedirects(true);
  request->Open("GET", url, true);
  request->SetRequestHeader(u"User-Agent", kBrowserUserAgent);
  request->SetRequestHeader(u"Accept", kBrowserAccept);
  request->SetRequestHeader(u"Connection", u"Keep-Alive");
  const Text cookie = rt.form1.GetText("Text12");
  if (!IsBlank(cookie)) request->SetRequestHeader(u"Cookie", cookie);
  request->SetRequestHeader(u"Referer", referer);
  request->Send();
  request->WaitForResponse();
  return request->ResponseText();
}

}  // namespace korvane
