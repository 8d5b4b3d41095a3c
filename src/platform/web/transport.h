#pragma once
// The seam between the web client and whatever moves the bytes: libcurl in the application
// (CurlTransport), a table of answers in unit tests (TableTransport).
//
// A Transfer is one request's state, shared by the caller's WebRequest handle, the client and
// the transport. The transport reports what arrives through the receive* calls and ends the
// transfer with complete() or fail(); once a transfer has ended, further reports are ignored,
// so a transport never has to know whether the client timed a request out or the caller
// aborted it. Everything happens on the main thread, inside WebClient::poll().
#include "platform/web/web_types.h"

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <string_view>

namespace platform::web {

class Transfer {
 public:
  explicit Transfer(RequestSpec spec, double startTime = 0);
  ~Transfer();
  Transfer(const Transfer&) = delete;
  Transfer& operator=(const Transfer&) = delete;

  const RequestSpec& spec() const { return spec_; }
  double startTime() const { return startTime_; }

  // --- reports from the transport ---
  // A status line arrived. Headers of earlier responses (redirects, 100 Continue) are dropped.
  void receiveStatus(long code);
  // False when the header ended the transfer (a Content-Length above the request's limit):
  // the transport should stop it.
  bool receiveHeader(std::string name, std::string value);
  // False when the chunk could not be stored (file write failed) or took the body past its
  // limit or its Content-Length: the transfer has failed and the transport should stop it.
  bool receiveBody(std::string_view chunk);
  // The transport follows a redirect itself: what arrived of the redirecting reply is
  // forgotten (status, headers, body, partial download file).
  void restart();
  // The whole reply is in. A status of 400 or more sets the HTTP-error flag.
  void complete(long status);
  // A failure below HTTP (refused, reset, DNS, TLS, time-out, abort): sets the network-error flag.
  void fail(std::string error);
  // Ends the transfer as aborted; the client stops it in the transport at its next poll.
  void abort();

  // --- results ---
  bool isDone() const { return done_; }
  bool wasAborted() const { return aborted_; }
  bool isNetworkError() const { return networkError_; }
  bool isHttpError() const { return httpError_; }
  long responseCode() const { return status_; }
  const std::string& error() const { return error_; }
  const std::string& body() const { return body_; }
  const Fields& responseHeaders() const { return headers_; }
  std::uint64_t downloadedBytes() const { return received_; }
  // Content-Length of the reply, 0 when unknown.
  std::uint64_t expectedBytes() const { return expected_; }
  // 0..1: received / Content-Length while running (0 when the length is unknown), 1 once the
  // reply is complete.
  float progress() const;
  // Bytes of the reply held in memory by this request.
  std::size_t heldBytes() const { return body_.size(); }
  // Engine seconds since anything last arrived, `now` being the engine time; the client calls
  // it once per poll (stall time-outs).
  double idleFor(double now);
  // The body limit in force (see RequestSpec::maxBytes); the client sets it when sending.
  void setBodyLimit(std::uint64_t limit) { limit_ = limit; }

 private:
  // A HEAD has no body to save, so it never touches the download file.
  bool writesFile() const { return !spec_.downloadPath.empty() && spec_.method != Method::Head; }
  std::string partPath() const;  // where the body is written while it arrives
  bool openPart();
  void discardPart();

  RequestSpec spec_;
  double startTime_ = 0;
  bool done_ = false;
  bool aborted_ = false;
  bool networkError_ = false;
  bool httpError_ = false;
  long status_ = 0;
  std::string error_;
  std::string body_;
  Fields headers_;
  std::uint64_t received_ = 0;
  std::uint64_t expected_ = 0;
  std::uint64_t limit_ = 0;       // 0 = none
  std::uint64_t activity_ = 0;    // grows with every report
  std::uint64_t activitySeen_ = 0;
  double lastActive_ = 0;
  std::FILE* part_ = nullptr;  // <downloadPath>.part while a file download runs
};

class Transport {
 public:
  virtual ~Transport() = default;
  // Begins moving the request; results are reported during later poll() calls.
  virtual void start(std::shared_ptr<Transfer> transfer) = 0;
  // Stops a transfer and forgets it; unknown or finished transfers are ignored.
  virtual void cancel(const Transfer& transfer) = 0;
  // Advances every transfer without blocking.
  virtual void poll() = 0;
};

}  // namespace platform::web
