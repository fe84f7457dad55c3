#pragma once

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

// Plain GET of a service text, decoded in the ANSI code page. An address beginning with "//"
// is rewritten to https in the caller's variable. Empty text on a refused address, two
// time-outs or an empty body; block pages of the block-check domains are handed to the login
// window.
Text HttpGetText(Runtime& rt, Text& url, WaitMode mode);

// Plain GET decoded as UTF-8; same waits as HttpGetText, no rewrite, no block-page check.
Text HttpGetUtf8(Runtime& rt, const Text& url, WaitMode mode);

// HttpGetUtf8 in steps, so that several fetches can wait side by side in one loop over the
// one pump: the same guard, request object, waits, single retry and decoding. The caller
// hands window events over between polls.
class PendingUtf8Fetch {
 public:
  // Sends the first attempt; a refused address or a missing request object is over at once.
  // Errors of the request object pass up, as from HttpGetUtf8.
  PendingUtf8Fetch(Runtime& rt, Text url, WaitMode mode);
  // Drives the request, blocking at most about milliseconds; true once it is over.
  bool Poll(int milliseconds);
  // What HttpGetUtf8 would have returned; empty before the fetch is over.
  Text Result() const;
  void Abort();

 private:
  Runtime& rt_;
  Text url_;
  WaitMode mode_;
  std::unique_ptr<HttpRequest> request_;
  LocalTime start_{};
  int attempt_ = 0;
  bool over_ = false;
  std::string body_;
};

// The whole byte sequence decoded in the named character set ("utf-8").
Text BytesToText(const std::string& bytes, const Text& charset);

// GET as a desktop browser with the captured cookie (Text12) and a referer; blocks until the
// answer arrives; errors pass up.
Text HttpGetAsBrowser(Runtime& rt, const Text& url, const Text& referer);

}  // namespace korvane
