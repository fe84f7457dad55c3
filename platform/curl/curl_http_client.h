#pragma once

#include <cstdint>
#include <memory>
#include <utility>

#include "platform/cancellation.h"
#include "platform/codec.h"
#include "platform/http_request.h"
#include "platform/socket_watch.h"
#include "text/text.h"

namespace korvane {

class CurlHandles;

// Limits of the browser-identity request, which holds the window while it waits: without
// them one silent server would freeze the program for good.
struct CurlBrowserTimeouts {
  long connectSeconds = 60;
  long stallSeconds = 30;  // a transfer that receives nothing for this long fails
};

// HTTP over libcurl. Both kinds of request speak only http and https, for the address and for
// every redirect: any other scheme (file:, ftp: ...) fails in Open with NetworkError, as does
// an address curl cannot parse. Non-ASCII characters and spaces in an address are
// percent-encoded (UTF-8) before it is sent.
//
// The pollable request (CreateRequest, "MSXML2.XMLHTTP" or "Microsoft.XMLHTTP") runs on a
// multi handle of its own. A transport failure (refused connection, unresolvable name, broken
// transfer) completes the request with an empty body, so the plain fetchers answer the empty
// text, as for a server that never answers. It follows at most 10 redirects, http and https
// only; a redirect beyond them fails as a transport failure. ReadyState drives the transfer and
// blocks on its sockets for at most 10 ms; with a SocketWatch, it also tells the watch which
// sockets the transfer waits on, so that a pump blocking between two ReadyState calls wakes when
// they are ready.
//
// The browser-identity request (CreateBrowserRequest) runs on an easy handle in
// WaitForResponse; every failure, time-outs of CurlBrowserTimeouts included, throws
// NetworkError. It follows at most 10 redirects, verifies certificates, sends the headers in
// the order set and decodes the body by the charset of Content-Type (UTF-8 when none;
// GBK, GB2312 and GB18030 as GB18030; other names through the codec factory, UTF-8 if it
// does not know them). A leading UTF-8 byte-order mark is dropped.
//
// The requests of one client keep connections, resolved names and TLS sessions between them,
// and an ended request's handles serve the next one; nothing else carries over (no cookie
// engine, no headers, limits or time-outs). A transfer that ends early (aborted, failed, over
// the ceiling) leaves no connection behind. A client and its requests belong to one thread.
class CurlHttpClient : public HttpClient {
 public:
  explicit CurlHttpClient(CurlBrowserTimeouts browserTimeouts = {},
                          SocketWatch* socketWatch = nullptr);
  ~CurlHttpClient() override;
  CurlHttpClient(const CurlHttpClient&) = delete;
  CurlHttpClient& operator=(const CurlHttpClient&) = delete;

  std::unique_ptr<HttpRequest> CreateRequest(const Text& progId) override;
  std::unique_ptr<BrowserHttpRequest> CreateBrowserRequest() override;

  // A body above this many bytes fails the request as a broken transfer does (default
  // 64 MiB, the setting MaxBodyBytes).
  void SetBodyLimit(std::uint64_t bytes) { bodyLimit_ = bytes; }

  // Browser-identity requests end with NetworkError once cancel is requested, so a cancel
  // never waits for a silent server. cancel must outlive the requests.
  void SetCancellation(const Cancellation* cancel) { cancel_ = cancel; }
  // Where the codecs of response charsets come from; this system's MakeCodec unless told.
  void SetCodecs(CodecFactory codecs) { codecs_ = std::move(codecs); }

 private:
  CurlBrowserTimeouts browserTimeouts_;
  SocketWatch* socketWatch_;
  const Cancellation* cancel_ = nullptr;
  std::uint64_t bodyLimit_ = std::uint64_t{64} << 20;
  CodecFactory codecs_;
  // Shared with the requests, which may outlive the client.
  std::shared_ptr<CurlHandles> handles_;
};

}  // namespace korvane
