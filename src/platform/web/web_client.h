#pragma once
// Web requests for the frame loop: GET, HEAD and form POST over a Transport (libcurl by
// default), advanced by poll() once per frame and never blocking it.
//
//   platform::web::WebClient web([&] { return engine.time(); });
//   auto request = web.post(url, {{"uid", "7"}, {"name", "王"}}, {.timeout = 30});
//   ... every frame: web.poll(); then, once request.isDone(): request.text(), isHttpError() ...
//
// Rules every caller may rely on:
// - Results change only inside poll() (and abort()): a request is never done right after it
//   was sent, not even a file read.
// - Time-outs run on the engine clock given to the constructor, so a manual clock in tests
//   and a fast-forwarded run time out exactly as the engine time says. 0 means never. A stall
//   time-out ends a transfer that has received nothing for that long.
// - Bodies are bounded: one held in memory by kMemoryBodyLimit unless the request sets its
//   own limit; a body past its limit or its own Content-Length fails at once.
// - file:// addresses and plain paths (no "scheme://") are read straight from disk.
// - Only http and https go to the network, also after redirects; TLS certificates and host
//   names are verified. A POST follows redirects only on its own host (scheme, name, port):
//   its form may carry credentials.
// - A reply with status 400 or more is complete but flagged as an HTTP error, with the error
//   text "HTTP/1.1 <code> <reason>"; its body is still readable (not written to a download file).
// - Header names and values are checked: one with a line break fails the request at the next
//   poll with "Invalid request header: <name>" instead of reaching the wire.
// - Failures below HTTP set the network-error flag; the error text is empty exactly when the
//   request succeeded.
// Main thread only.
#include "platform/web/web_types.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace platform::web {

class Transfer;
class Transport;

// A cheap, copyable handle on one request. A default-constructed handle reads as a request
// that failed with a network error before it started.
class WebRequest {
 public:
  WebRequest() = default;
  explicit WebRequest(std::shared_ptr<Transfer> transfer) : transfer_(std::move(transfer)) {}

  bool isValid() const { return transfer_ != nullptr; }
  bool isDone() const;
  bool isNetworkError() const;
  bool isHttpError() const;
  bool succeeded() const { return isDone() && !isNetworkError() && !isHttpError(); }
  long responseCode() const;
  const std::string& error() const;
  // The reply body as text and as bytes (empty when it went to a download file).
  const std::string& text() const;
  std::span<const std::uint8_t> bytes() const;
  // 0..1, and the bytes of the body received so far.
  float progress() const;
  std::uint64_t downloadedBytes() const;
  // Bytes of the body held in memory (0 for a body that goes to a download file).
  std::size_t heldBytes() const;
  // First reply header of that name (case-insensitive), "" when absent.
  std::string responseHeader(std::string_view name) const;
  const Fields& responseHeaders() const;
  const std::string& url() const;
  Method method() const;
  // Ends the request now with the network error "Request aborted"; no-op once done.
  void abort();

  const std::shared_ptr<Transfer>& transfer() const { return transfer_; }

 private:
  std::shared_ptr<Transfer> transfer_;
};

struct RequestOptions {
  Fields headers;
  double timeout = 0;        // engine seconds; 0 = never
  std::string downloadPath;  // see RequestSpec
  double stallTimeout = 0;   // see RequestSpec
  std::uint64_t maxBytes = 0;
  std::function<void(std::string_view)> observeBody;
  bool writeInPlace = false;
};

struct CurlOptions {
  // Trusted roots instead of the system's: a bundle file, a hashed folder, or PEM text.
  std::string caFile;
  std::string caPath;
  std::string caPem;
  // Sent as the User-Agent of every request; none when empty.
  std::string userAgent;
};

class WebClient {
 public:
  using EngineClock = std::function<double()>;  // engine time in seconds
  // The limit of a body held in memory when the request sets none: replies of a form post or
  // a text file are far smaller, and a server sending gigabytes must not exhaust the memory.
  static constexpr std::uint64_t kMemoryBodyLimit = 64ull * 1024 * 1024;

  // Over libcurl.
  explicit WebClient(EngineClock clock, const CurlOptions& curl = {});
  // Over the given transport (tests pass a TableTransport).
  WebClient(EngineClock clock, std::shared_ptr<Transport> transport);
  // Aborts every request still running.
  ~WebClient();
  WebClient(const WebClient&) = delete;
  WebClient& operator=(const WebClient&) = delete;

  WebRequest get(std::string url, RequestOptions options = {});
  WebRequest head(std::string url, RequestOptions options = {});
  // Body = encodeForm(form) with Content-Type application/x-www-form-urlencoded (unless the
  // options set a Content-Type of their own).
  WebRequest post(std::string url, const Fields& form, RequestOptions options = {});
  WebRequest send(RequestSpec spec);

  // Starts, advances and ends requests: call once per frame.
  void poll();
  // Requests sent and not yet done.
  std::size_t activeCount() const;

 private:
  void serveFile(Transfer& transfer);

  EngineClock clock_;
  std::shared_ptr<Transport> transport_;
  std::vector<std::shared_ptr<Transfer>> files_;   // file reads, served at the next poll
  std::vector<std::shared_ptr<Transfer>> active_;  // in the transport
  // Requests refused before they started, failed at the next poll.
  std::vector<std::pair<std::shared_ptr<Transfer>, std::string>> rejected_;
};

// The libcurl transport, for code that wants to share one between clients or wrap it.
std::shared_ptr<Transport> makeCurlTransport(const CurlOptions& options = {});

}  // namespace platform::web
