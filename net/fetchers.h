#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "platform/runtime.h"
#include "text/text.h"

namespace korvane {

// How long a plain fetch waits for each of its two attempts.
enum class WaitMode {
  kNormal,  // until the minute of the local clock turns
  kProbe,   // five second boundaries, for the quick check of a service base
};

// How a fetch of a goods page ended.
struct HttpReply {
  Text text;       // the decoded body, whatever the status
  int status = 0;  // the HTTP status; 0 when no HTTP answer came (refused, unresolved, timed
                   // out, cancelled) or no request was made

  // The marketplace's answer for a goods that does not exist or was taken down.
  [[nodiscard]] bool GoodsMissing() const { return status == 404 || status == 410; }
};

inline bool IsSuccessStatus(int status) { return status >= 200 && status <= 299; }

// Each purpose has one plain GET, written once in steps (PendingUtf8Fetch, PendingTextFetch)
// so that several can wait side by side in one loop; the blocking form awaits it (Await,
// platform/wait.h). A plain GET makes two attempts, each waiting until the clock crosses the
// boundaries of its mode, aborts after a time-out, and sends nothing while rt.cancel stands.

// A service text, decoded in the ANSI code page. An address beginning with "//" is fetched
// as https. Empty text on a refused address, two time-outs, an empty body or a status outside
// 200-299 (an error page is no service text); block pages of the block-check domains are
// handed to the login window.
Text HttpGetText(Runtime& rt, const Text& url, WaitMode mode);

// HttpGetText for a text of megabytes that is searched rather than read whole: where the codec
// lets ASCII be found among the bytes (Codec::AsciiStandsAlone), the body's bytes are kept and
// the caller decodes what it uses; otherwise, and for a page handed to the login window, the
// text. The same scheme rule, guard, waits, retry and block-page check.
EncodedText HttpGetEncodedText(Runtime& rt, const Text& url, WaitMode mode);

// An answer in UTF-8 (the open platform's, the resolution service's); same waits as
// HttpGetText, no scheme rule, no block-page check. A status outside 200-299 gives the empty
// text.
Text HttpGetUtf8(Runtime& rt, const Text& url, WaitMode mode);

// A goods page: HttpGetUtf8 keeping the body whatever the status, and the status.
HttpReply HttpGetUtf8Reply(Runtime& rt, const Text& url, WaitMode mode);

// HttpGetUtf8 in steps, so that several fetches can wait side by side in one loop over the
// one pump: the same guard, request object, waits, single retry and decoding. The caller
// hands window events over between polls.
class PendingUtf8Fetch {
 public:
  // Sends the first attempt; a refused address or a missing request object is over at once.
  // Errors of the request object pass up, as from HttpGetUtf8. The body is decoded as it
  // arrives, so it is held once; a body above bodyLimit bytes (0: the client's own bound)
  // fails as a broken transfer.
  PendingUtf8Fetch(Runtime& rt, Text url, WaitMode mode, std::uint64_t bodyLimit = 0);
  // The request's decoder calls back into this object.
  PendingUtf8Fetch(const PendingUtf8Fetch&) = delete;
  PendingUtf8Fetch& operator=(const PendingUtf8Fetch&) = delete;
  // Drives the request, blocking at most about milliseconds; true once it is over.
  bool Poll(int milliseconds);
  // What HttpGetUtf8 would have returned; empty before the fetch is over. Hands the text
  // over, so call once.
  Text Result();
  // What HttpGetUtf8Reply would have returned (the body whatever the status, and the status);
  // hands the text over too.
  HttpReply TakeReply();
  void Abort();
  bool Over() const { return over_; }
  // A request went out (none for a refused address, a missing request object or a cancel).
  bool Sent() const { return request_ != nullptr; }
  // The HTTP status once over; 0 when no HTTP answer came.
  int Status() const { return status_; }
  // Called once, when the first bytes of a body are decoded as they arrive (a request that
  // decodes only at the end calls nothing): from then on this fetch ends with a page of its
  // own, so a caller may drop what it kept in case there would be none.
  void OnBodyBegun(std::function<void()> callback) { bodyBegun_ = std::move(callback); }

 private:
  enum class Keep { kUtf8Text, kAnsiText, kBytes };
  Runtime& rt_;
  Text url_;
  WaitMode mode_;
  std::unique_ptr<HttpRequest> request_;
  LocalTime start_{};
  int attempt_ = 0;
  bool over_ = false;
  SharedBytes body_;  // Keep::kBytes
  Text text_;         // the other two
  int status_ = 0;
  std::function<void()> bodyBegun_;

  void Finish();
  // For PendingTextFetch: the body in its bytes, or decoded in ansi's code page as it arrives.
  PendingUtf8Fetch(Runtime& rt, Text url, WaitMode mode, Keep keep, Codec* ansi,
                   std::uint64_t bodyLimit);
  Keep keep_;
  Codec* ansi_ = nullptr;
  friend class PendingTextFetch;
};

// HttpGetText in steps, as PendingUtf8Fetch is HttpGetUtf8 in steps: the same scheme rule,
// guard, waits, retry, decoding and block-page check.
class PendingTextFetch {
 public:
  enum class Form { kText, kEncoded };
  // With Form::kEncoded it is HttpGetEncodedText in steps instead. bodyLimit as for
  // PendingUtf8Fetch.
  PendingTextFetch(Runtime& rt, const Text& url, WaitMode mode, Form form = Form::kText,
                   std::uint64_t bodyLimit = 0);
  bool Poll(int milliseconds) { return fetch_.Poll(milliseconds); }
  // What HttpGetText would have returned; empty before the fetch is over. A block page is
  // handed to the login window here, as HttpGetText does.
  Text Result();
  // What HttpGetEncodedText would have returned (for Form::kText, the text); the same hand-over.
  EncodedText EncodedResult();
  void Abort() { fetch_.Abort(); }
  bool Sent() const { return fetch_.Sent(); }
  int Status() const { return fetch_.Status(); }

 private:
  Runtime& rt_;
  Text url_;
  bool keepsBytes_;
  PendingUtf8Fetch fetch_;
};

// The whole byte sequence decoded in the named character set ("utf-8").
Text BytesToText(const std::string& bytes, const Text& charset);

// A goods page as a desktop browser asks for it, with the captured cookie (Text12) and a
// referer: the body whatever the status, and the status. Blocks until the answer arrives
// (the client's transfer has no steps); errors pass up, a body above MaxGoodsPageBytes
// among them. The cookie goes only to the marketplace's hosts (those of MarketWebDomains and
// MarketMobileBase, and their subdomains).
HttpReply HttpGetAsBrowserReply(Runtime& rt, const Text& url, const Text& referer);

// Whether the host of url is one of the marketplace's (see HttpGetAsBrowserReply).
bool IsMarketplaceHost(const Settings& settings, const Text& url);

}  // namespace korvane
