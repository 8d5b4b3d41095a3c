#pragma once
// A small HTTP/1.1 server on the loopback interface for tests of code that speaks HTTP.
//
// It listens on 127.0.0.1 at a port the system picks (port 0), serves from its own thread,
// answers from a route table and records every request it received. Connections are kept
// alive as HTTP/1.1 says, so tests can check that a client reuses them.
//
//   testsupport::HttpTestServer server;
//   server.route("GET", "/gateway/x", testsupport::HttpReply::json(R"({"resultcode":1})"));
//   server.handle("POST", "/app/login", [](const testsupport::HttpRequestRecord& r) {
//     return testsupport::HttpReply::text(r.body);  // echo the form
//   });
//   server.route("GET", "/slow", {.body = "late", .delaySeconds = 0.2});
//   server.route("GET", "/hang", {.neverAnswer = true});  // for time-out tests
//   auto request = web.post(server.url("/app/login"), {{"uid", "7"}});
//   ASSERT_TRUE(testsupport::pollUntil([&] { web.poll(); }, [&] { return request.isDone(); }));
//   EXPECT_EQ(server.requests()[0].header("Content-Type"), "application/x-www-form-urlencoded");
//
// With a TlsIdentity the same server speaks HTTPS (url() then names the identity's host):
//   auto identity = testsupport::makeSelfSignedIdentity("localhost");
//   testsupport::HttpTestServer secure(identity);   // clients trust identity.certificatePem
//
// Routes match the method (or "*" for any) and the path without its query. A HEAD request
// without its own route is answered from the GET route of the path: same status and headers,
// Content-Length of the body, no body. Unrouted requests get 404 "not found".
// Every reply carries Content-Length unless the reply's own headers set it.
// The route table and the records may be used from any thread.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace testsupport {

using HeaderList = std::vector<std::pair<std::string, std::string>>;

struct HttpReply {
  static constexpr std::size_t kWholeBody = std::numeric_limits<std::size_t>::max();

  int status = 200;
  HeaderList headers;  // sent as given, in this order
  std::string body;
  // Wall-clock wait before the reply is sent (the connection keeps reading meanwhile).
  double delaySeconds = 0;
  // The request is received and recorded but never answered; the connection stays open
  // until the client gives up or the server stops.
  bool neverAnswer = false;
  // Sends the headers and only this many bytes of the body, then holds the rest until
  // `HttpTestServer::release()`: lets a test observe a transfer midway, deterministically.
  std::size_t holdAfterBytes = kWholeBody;
  // Answers with "Connection: close" and closes the connection afterwards.
  bool closeConnection = false;

  static HttpReply text(std::string body, int status = 200);  // Content-Type text/plain
  static HttpReply json(std::string body, int status = 200);  // Content-Type application/json
};

struct HttpRequestRecord {
  std::string method;
  std::string target;  // as sent: path and query
  std::string path;    // target up to "?"
  std::string query;   // after "?", empty when none
  HeaderList headers;  // in the order received
  std::string body;
  std::size_t connection = 0;  // which accepted connection carried it, counting from 1

  // Value of the first header of that name (case-insensitive); "" when missing.
  std::string header(std::string_view name) const;
  bool hasHeader(std::string_view name) const;
};

// A certificate and its private key, PEM-encoded.
struct TlsIdentity {
  std::string hostName;
  std::string certificatePem;
  std::string privateKeyPem;
};

// A fresh self-signed certificate for `hostName` (its subjectAltName), valid for a day.
TlsIdentity makeSelfSignedIdentity(const std::string& hostName);

class HttpTestServer {
 public:
  using Handler = std::function<HttpReply(const HttpRequestRecord&)>;

  HttpTestServer();  // starts listening and serving at once
  explicit HttpTestServer(const TlsIdentity& tls);  // the same over TLS
  ~HttpTestServer();
  HttpTestServer(const HttpTestServer&) = delete;
  HttpTestServer& operator=(const HttpTestServer&) = delete;

  std::uint16_t port() const;
  // "http://127.0.0.1:<port>" followed by `path`; with TLS "https://<hostName>:<port>".
  std::string url(std::string_view path = "/") const;

  // Adds or replaces the route for `method` ("GET", "POST", "HEAD", ... or "*") and `path`.
  void route(std::string method, std::string path, HttpReply reply);
  // Same, answered by a handler that runs on the server's thread for every matching request.
  void handle(std::string method, std::string path, Handler handler);

  std::vector<HttpRequestRecord> requests() const;
  std::size_t requestCount() const;
  // Waits until at least `count` requests have been received. False on time-out. Only for
  // clients that run on their own (a thread of their own); a polled client needs pollUntil.
  bool waitForRequests(std::size_t count,
                       std::chrono::milliseconds timeout = std::chrono::seconds(10)) const;
  // Connections accepted so far (one when a client reused its connection throughout).
  std::size_t connectionCount() const;
  // Lets every reply held by `holdAfterBytes` send the rest of its body.
  void release();
  // Stops serving and closes every connection. Called by the destructor.
  void stop();

  // A loopback port on which nothing listens (bound once, then closed): for refused-connection
  // tests.
  static std::uint16_t closedPort();

  struct State;

 private:
  std::shared_ptr<State> state_;
};

// Calls `step` (for example a client's poll) until `done` returns true or `timeout` passes,
// sleeping a millisecond between calls. Returns `done()`. For waiting on real sockets in tests.
template <class Step, class Done>
bool pollUntil(Step&& step, Done&& done,
               std::chrono::milliseconds timeout = std::chrono::seconds(10));

}  // namespace testsupport

#include <thread>

template <class Step, class Done>
bool testsupport::pollUntil(Step&& step, Done&& done, std::chrono::milliseconds timeout) {
  const auto end = std::chrono::steady_clock::now() + timeout;
  while (!done()) {
    if (std::chrono::steady_clock::now() >= end) return false;
    step();
    if (done()) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}
