#pragma once

#include <cstdint>
#include <functional>
#include <iosfwd>
#include <memory>
#include <optional>
#include <string>

#include "platform/clock.h"
#include "platform/codec.h"
#include "platform/ready_state.h"
#include "text/text.h"

namespace korvane {

using TextDecoderFactory = std::function<std::unique_ptr<TextDecoder>()>;

// The pollable, abortable GET of the plain fetchers. Errors (an address the client cannot
// parse, a refused scheme) are thrown as NetworkError.
class HttpRequest {
 public:
  virtual ~HttpRequest() = default;
  virtual void Open(const std::string& method, const Text& url, bool async) = 0;
  virtual void Send() = 0;
  // A header for the next Send (a conditional request's validators); Open forgets the headers
  // set before it. Throws NetworkError for a name or value that would add lines of its own.
  // A request that cannot send headers ignores them, so the answer is an unconditional one.
  virtual void SetRequestHeader(const std::string& name, const std::string& value) {
    (void)name;
    (void)value;
  }
  // kReadyStateComplete once the request has completed. Drives the transfer; may block up to about
  // 10 ms on the request's sockets, so a polling loop costs almost no CPU.
  virtual int ReadyState() = 0;
  // The same, blocking at most about milliseconds, so one loop can poll several requests
  // without adding up their waits.
  virtual int ReadyStateWithin(int milliseconds) {
    (void)milliseconds;
    return ReadyState();
  }
  virtual void Abort() = 0;
  // The raw body bytes of the completed request. The request may hand them over instead of
  // copying them, so they are read once.
  virtual std::string ResponseBody() = 0;
  // The same, possibly shared with where the client keeps it (a kept copy) instead of copied.
  virtual SharedBytes ResponseSharedBody() { return SharedBytes::Of(ResponseBody()); }
  // Asks that the body of every later Send be decoded in codec's ANSI code page as it arrives,
  // so that it is never held whole; ResponseAnsiText then gives the text and ResponseBody
  // nothing. A request may instead keep the bytes and decode them at the end.
  virtual void DecodeAnsiAsItArrives(Codec& codec) { (void)codec; }
  // The body of the completed request in codec's ANSI code page (the codec given above, if
  // any); read once, like ResponseBody.
  virtual Text ResponseAnsiText(Codec& codec) {
    const std::string body = ResponseBody();
    return body.empty() ? Text() : codec.DecodeAnsi(body);
  }
  // The same for any decoder: every later Send feeds its body to one that newDecoder makes, as
  // it arrives; ResponseDecodedText then gives the text. A request may keep the bytes instead
  // and feed them at the end.
  virtual void DecodeAsItArrives(TextDecoderFactory newDecoder) { (void)newDecoder; }
  virtual Text ResponseDecodedText(const TextDecoderFactory& newDecoder) {
    std::unique_ptr<TextDecoder> decoder = newDecoder();
    decoder->Feed(ResponseBody());
    return decoder->Finish();
  }
  // A body above this many bytes fails every later Send as a broken transfer does (a goods
  // page has a bound of its own, below the client's).
  virtual void LimitBody(std::uint64_t bytes) { (void)bytes; }
  // The HTTP status of the completed request; 0 when no HTTP answer came (a refused
  // connection, a name that does not resolve, a broken transfer).
  virtual int Status() = 0;
  // A header of the completed answer (the last one, after redirects), its name in any case;
  // empty when the answer has none.
  virtual std::string ResponseHeader(const std::string& name) {
    (void)name;
    return {};
  }
};

// The body of an earlier good answer, kept by a client that keeps copies, and when the service
// last confirmed it.
struct KeptCopy {
  std::string body;  // as received
  LocalTime confirmed;
};

// The blocking GET that presents itself as a desktop browser.
class BrowserHttpRequest {
 public:
  virtual ~BrowserHttpRequest() = default;
  virtual void SetFollowRedirects(bool follow) = 0;
  virtual void Open(const std::string& method, const Text& url, bool async) = 0;
  virtual void SetRequestHeader(const Text& name, const Text& value) = 0;
  // As HttpRequest::LimitBody.
  virtual void LimitBody(std::uint64_t bytes) { (void)bytes; }
  virtual void Send() = 0;
  // Returns once the response is complete; throws NetworkError when the client fails.
  virtual void WaitForResponse() = 0;
  // The body decoded by the character set the response declares (UTF-8 when none).
  virtual Text ResponseText() = 0;
  // The HTTP status of the last answer, after redirects.
  virtual int Status() = 0;
};

class HttpClient {
 public:
  virtual ~HttpClient() = default;
  // nullptr when no request object of that kind can be created ("MSXML2.XMLHTTP",
  // then "Microsoft.XMLHTTP").
  virtual std::unique_ptr<HttpRequest> CreateRequest(const Text& progId) = 0;
  virtual std::unique_ptr<BrowserHttpRequest> CreateBrowserRequest() = 0;
  // The copy kept of url's last good answer, for when the service cannot be reached at all;
  // none from a client that keeps no copies.
  virtual std::optional<KeptCopy> Kept(const Text& url) {
    (void)url;
    return std::nullopt;
  }
  // A file of data derived from the kept copies (find's index), kept beside them under name,
  // read in place where the client can; no owner when there is none (a client that keeps no
  // copies keeps none).
  virtual SharedBytes MapBeside(const std::string& name) {
    (void)name;
    return {};
  }
  virtual void WriteBeside(const std::string& name, const std::string& bytes) {
    (void)name;
    (void)bytes;
  }
};

}  // namespace korvane
