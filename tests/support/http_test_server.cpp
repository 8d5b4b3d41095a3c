/*
 * Answers scripted HTTP/1.1 requests on loopback, plain or over TLS, from one thread that polls
 * all sockets. Received bytes collect in a connection's in buffer, takeRequest() turns them into a
 * record and a prepared reply, advance() queues that reply in out when it is due, and writeTo()
 * passes it through wire to the socket. Test threads share State with the server thread, and its
 * mutex guards the routes, records, counters and stop flag; connections belong to the server
 * thread alone. release() and stop() change State first and then write to a pipe, which ends the
 * poll at once.
 */
#include "support/http_test_server.h"

#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>
#include <openssl/x509v3.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <condition_variable>
#include <cstring>
#include <map>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <thread>

namespace testsupport {

namespace {

using Clock = std::chrono::steady_clock;

// Folds ASCII letters only, so the locale has no influence: 'A' (65) plus 32 is 'a' (97).
bool equalsIgnoreCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    const auto lower = [](char c) {
      return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c;
    };
    if (lower(a[i]) != lower(b[i])) return false;
  }
  return true;
}

// Returns a view into the caller's text. A carriage return is removed only at the end.
std::string_view trim(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r'))
    text.remove_suffix(1);
  return text;
}

const char* reasonPhrase(int status) {
  switch (status) {
    case 100: return "Continue";
    case 200: return "OK";
    case 201: return "Created";
    case 204: return "No Content";
    case 206: return "Partial Content";
    case 301: return "Moved Permanently";
    case 302: return "Found";
    case 304: return "Not Modified";
    case 400: return "Bad Request";
    case 401: return "Unauthorized";
    case 403: return "Forbidden";
    case 404: return "Not Found";
    case 500: return "Internal Server Error";
    case 502: return "Bad Gateway";
    case 503: return "Service Unavailable";
    // Any other status still gets a well-formed line, such as "HTTP/1.1 418 Status".
    default: return "Status";
  }
}

// Adds the flag to those already set. The read and accept loops run until the call would block, so
// a blocking descriptor would hang the only server thread.
void setNonBlocking(int fd) { fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK); }

// The first match wins when a name is repeated. An absent header and an empty one both give an
// empty string; hasHeaderNamed() tells them apart.
std::string headerValue(const HeaderList& headers, std::string_view name) {
  for (const auto& [key, value] : headers)
    if (equalsIgnoreCase(key, name)) return value;
  return {};
}

bool hasHeaderNamed(const HeaderList& headers, std::string_view name) {
  return std::any_of(headers.begin(), headers.end(),
                     [&](const auto& h) { return equalsIgnoreCase(h.first, name); });
}

// State of one client, with at most one reply in preparation. While busy is set the reply waits
// for readyAt, for release() when heldBack is set, or for good when never is set. A dead
// connection is closed and removed at the end of the loop pass.
struct Connection {
  int fd = -1;
  std::size_t id = 0;
  SSL* ssl = nullptr;         // with TLS: memory BIOs between the socket and the plaintext buffers
  std::string in;             // plaintext received
  std::string out;            // plaintext to send
  std::string wire;           // bytes for the socket
  bool continueSent = false;  // "100 Continue" already sent for the request being read
  // The reply being prepared or sent.
  bool busy = false;  // a request has been taken and its reply is not fully queued yet
  bool never = false;
  Clock::time_point readyAt{};
  std::string pendingHead;  // status line and headers, queued when ready
  std::string pendingBody;
  std::size_t holdAfter = HttpReply::kWholeBody;
  bool heldBack = false;  // the rest of pendingBody waits for release()
  // The release count when the hold began; a different count later means that release() has been
  // called since.
  std::uint64_t heldGeneration = 0;
  // No further request is taken once this is set, and the connection ends when its queued bytes
  // are sent.
  bool closeAfter = false;
  // The client has finished sending, but a reply may still go out to it.
  bool peerClosed = false;
  bool dead = false;
};

}  // namespace

HttpReply HttpReply::text(std::string body, int status) {
  HttpReply reply;
  reply.status = status;
  reply.headers = {{"Content-Type", "text/plain; charset=utf-8"}};
  reply.body = std::move(body);
  return reply;
}

HttpReply HttpReply::json(std::string body, int status) {
  HttpReply reply;
  reply.status = status;
  reply.headers = {{"Content-Type", "application/json; charset=utf-8"}};
  reply.body = std::move(body);
  return reply;
}

std::string HttpRequestRecord::header(std::string_view name) const {
  return headerValue(headers, name);
}

bool HttpRequestRecord::hasHeader(std::string_view name) const {
  return hasHeaderNamed(headers, name);
}

// Shared by the server object and its thread. The TLS context, host name, descriptors and port are
// set before the thread starts and changed again only after it is joined, so the thread reads them
// without the lock.
struct HttpTestServer::State {
  mutable std::mutex mutex;
  mutable std::condition_variable received;
  std::map<std::pair<std::string, std::string>, Handler> routes;
  std::vector<HttpRequestRecord> records;
  std::size_t connections = 0;
  std::uint64_t releaseGeneration = 0;
  bool stopping = false;

  SSL_CTX* tls = nullptr;
  std::string hostName = "127.0.0.1";
  int listenFd = -1;
  int wakeRead = -1;
  int wakeWrite = -1;
  std::uint16_t port = 0;
  std::thread thread;

  void wake() const {
    const char byte = 1;
    // The result can be ignored: the write fails with a full pipe, and a full pipe already wakes
    // the poll.
    [[maybe_unused]] auto n = ::write(wakeWrite, &byte, 1);
  }

  // An exact method wins over "*". The handler is copied out so that it runs without the lock and
  // may itself call requests() or handle().
  std::optional<Handler> find(const std::string& method, const std::string& path) const {
    std::lock_guard lock(mutex);
    if (auto it = routes.find({method, path}); it != routes.end()) return it->second;
    if (auto it = routes.find({"*", path}); it != routes.end()) return it->second;
    return std::nullopt;
  }

  void serve();
  void readFrom(Connection& c);
  bool takeRequest(Connection& c);
  void advance(Connection& c, Clock::time_point now);
  void writeTo(Connection& c);
  void readTls(Connection& c);
  void drainTls(Connection& c);
};

// Takes one complete request from the front of the buffer and prepares its reply. Requests are
// taken one at a time so replies go out in the order the requests came (HTTP/1.1 pipelining).
bool HttpTestServer::State::takeRequest(Connection& c) {
  // While a reply is pending, later requests stay in the buffer, which keeps the replies in order.
  if (c.busy || c.dead || c.closeAfter) return false;
  const auto headEnd = c.in.find("\r\n\r\n");
  if (headEnd == std::string::npos) return false;
  HttpRequestRecord record;
  std::string_view head(c.in.data(), headEnd);
  const auto lineEnd = head.find("\r\n");
  std::string_view requestLine = head.substr(0, lineEnd);
  const auto sp1 = requestLine.find(' ');
  // The first and last spaces delimit the target, so "GET /a b HTTP/1.1" has the target "/a b". A
  // line with a single space makes both positions equal and is answered with 400.
  const auto sp2 = requestLine.rfind(' ');
  if (sp1 == std::string_view::npos || sp2 == sp1) {
    c.out += "HTTP/1.1 400 Bad Request\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";
    c.closeAfter = true;
    // After a malformed line there is no telling where the next request starts, so the rest is
    // dropped.
    c.in.clear();
    return false;
  }
  record.method = std::string(requestLine.substr(0, sp1));
  record.target = std::string(requestLine.substr(sp1 + 1, sp2 - sp1 - 1));
  const std::string_view version = requestLine.substr(sp2 + 1);
  if (lineEnd != std::string_view::npos) {
    std::string_view rest = head.substr(lineEnd + 2);
    while (!rest.empty()) {
      const auto next = rest.find("\r\n");
      std::string_view line = rest.substr(0, next);
      rest = next == std::string_view::npos ? std::string_view{} : rest.substr(next + 2);
      const auto colon = line.find(':');
      // A line without a colon is skipped and does not fail the request.
      if (colon == std::string_view::npos) continue;
      record.headers.emplace_back(std::string(trim(line.substr(0, colon))),
                                  std::string(trim(line.substr(colon + 1))));
    }
  }
  std::size_t length = 0;
  const std::string lengthText = record.header("Content-Length");
  if (!lengthText.empty()) {
    auto [ptr, ec] =
        std::from_chars(lengthText.data(), lengthText.data() + lengthText.size(), length);
    // A length that is no number or overflows counts as no body.
    if (ec != std::errc{}) length = 0;
  }
  // The 4 is the blank line after the head: a head of 100 bytes with a length of 20 needs 124
  // bytes. Nothing has been removed yet, so the head is parsed afresh when more arrives, and
  // continueSent keeps the interim reply from being repeated.
  if (c.in.size() < headEnd + 4 + length) {
    if (!c.continueSent && equalsIgnoreCase(record.header("Expect"), "100-continue")) {
      c.out += "HTTP/1.1 100 Continue\r\n\r\n";
      c.continueSent = true;
    }
    return false;  // the body is still on its way
  }
  record.body = c.in.substr(headEnd + 4, length);
  // A pipelined request that follows now stands at the front of the buffer.
  c.in.erase(0, headEnd + 4 + length);
  c.continueSent = false;
  const auto question = record.target.find('?');
  record.path = record.target.substr(0, question);
  if (question != std::string::npos) record.query = record.target.substr(question + 1);
  record.connection = c.id;

  const bool head_ = record.method == "HEAD";
  auto handler = find(record.method, record.path);
  // The first lookup also tries "*", so for HEAD a wildcard route wins over a GET route.
  if (!handler && head_) handler = find("GET", record.path);
  HttpReply reply;
  // The handler runs on the server thread, so a slow one holds up all connections.
  try {
    reply = handler ? (*handler)(record) : HttpReply::text("not found", 404);
  } catch (const std::exception& e) {
    // A failing handler answers 500 instead of taking the server thread down.
    reply = HttpReply::text(std::string("handler failed: ") + e.what(), 500);
  }

  const bool clientCloses =
      equalsIgnoreCase(record.header("Connection"), "close") || version == "HTTP/1.0";
  c.closeAfter = reply.closeConnection || clientCloses;
  std::string headText =
      "HTTP/1.1 " + std::to_string(reply.status) + " " + reasonPhrase(reply.status) + "\r\n";
  for (const auto& [key, value] : reply.headers) headText += key + ": " + value + "\r\n";
  // A length set by the route is kept, so a test can declare one that differs from the body.
  if (!hasHeaderNamed(reply.headers, "Content-Length"))
    headText += "Content-Length: " + std::to_string(reply.body.size()) + "\r\n";
  if (c.closeAfter) headText += "Connection: close\r\n";
  headText += "\r\n";

  c.busy = true;
  c.never = reply.neverAnswer;
  // Even without a delay this is normally just after the time serve() hands to advance() in this
  // pass, so the reply is queued in the next pass, about a millisecond later at most.
  c.readyAt = Clock::now() + std::chrono::duration_cast<Clock::duration>(
                                 std::chrono::duration<double>(reply.delaySeconds));
  c.pendingHead = std::move(headText);
  // The length was taken from the full body above, so a HEAD reply states the size that GET would
  // send.
  c.pendingBody = head_ ? std::string{} : std::move(reply.body);
  c.holdAfter = reply.holdAfterBytes;
  {
    std::lock_guard lock(mutex);
    // Recorded after the handler has run but before the reply is queued, so a test may see the
    // request while its client is still waiting.
    records.push_back(std::move(record));
  }
  received.notify_all();
  return true;
}

// Queues the prepared reply once its delay has passed, and the held-back rest after release().
void HttpTestServer::State::advance(Connection& c, Clock::time_point now) {
  // A reply that never comes leaves busy set, which also blocks later requests on this connection.
  if (!c.busy || c.never) return;
  if (c.heldBack) {
    std::uint64_t generation;
    {
      std::lock_guard lock(mutex);
      generation = releaseGeneration;
    }
    // No release() since the hold began.
    if (generation == c.heldGeneration) return;
    c.out += c.pendingBody;
    c.pendingBody.clear();
    c.heldBack = false;
    c.busy = false;
    return;
  }
  if (now < c.readyAt) return;
  c.out += c.pendingHead;
  c.pendingHead.clear();
  // With a body of 10 bytes and a hold after 4, the headers and 4 bytes go out now and 6 wait. A
  // hold after 0 sends the headers alone, and one at or beyond the body's size holds nothing.
  if (c.holdAfter < c.pendingBody.size()) {
    c.out.append(c.pendingBody, 0, c.holdAfter);
    c.pendingBody.erase(0, c.holdAfter);
    c.heldBack = true;
    std::lock_guard lock(mutex);
    // Taken when the hold begins, so an earlier release() does not count for this reply.
    c.heldGeneration = releaseGeneration;
    return;
  }
  c.out += c.pendingBody;
  c.pendingBody.clear();
  c.busy = false;
}

// Reads until the socket has nothing more. End of stream marks only the client's side as closed,
// because requests already buffered still get their replies.
void HttpTestServer::State::readFrom(Connection& c) {
  char buffer[16384];
  for (;;) {
    const ssize_t n = ::recv(c.fd, buffer, sizeof buffer, 0);
    if (n > 0) {
      // Encrypted bytes go to the memory BIO from which readTls() decrypts.
      if (c.ssl)
        BIO_write(SSL_get_rbio(c.ssl), buffer, static_cast<int>(n));
      else
        c.in.append(buffer, static_cast<std::size_t>(n));
      continue;
    }
    if (n == 0)
      c.peerClosed = true;
    else if (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR)
      c.dead = true;
    break;
  }
  if (c.ssl) readTls(c);
}

// SSL_read() also drives the handshake. Wanting more data is the normal way out; a TLS close
// notice counts as the client closing, and any other error ends the connection.
void HttpTestServer::State::readTls(Connection& c) {
  char buffer[16384];
  for (;;) {
    const int n = SSL_read(c.ssl, buffer, sizeof buffer);
    if (n > 0) {
      c.in.append(buffer, static_cast<std::size_t>(n));
      continue;
    }
    const int error = SSL_get_error(c.ssl, n);
    if (error == SSL_ERROR_ZERO_RETURN)
      c.peerClosed = true;
    else if (error != SSL_ERROR_WANT_READ && error != SSL_ERROR_WANT_WRITE)
      c.dead = true;
    break;
  }
  drainTls(c);  // handshake messages produced while reading
}

void HttpTestServer::State::drainTls(Connection& c) {
  BIO* wbio = SSL_get_wbio(c.ssl);
  char buffer[16384];
  int n;
  // An empty memory BIO gives no positive count, which ends the loop.
  while ((n = BIO_read(wbio, buffer, sizeof buffer)) > 0)
    c.wire.append(buffer, static_cast<std::size_t>(n));
}

// Called in every pass, not just when the socket is writable, so a fresh reply goes out without
// another poll.
void HttpTestServer::State::writeTo(Connection& c) {
  if (c.ssl) {
    while (!c.out.empty()) {
      // Fails with "want read" until the handshake is through; the bytes wait in `out`.
      const int n = SSL_write(c.ssl, c.out.data(), static_cast<int>(c.out.size()));
      if (n <= 0) break;
      c.out.erase(0, static_cast<std::size_t>(n));
    }
    drainTls(c);
  } else {
    c.wire += c.out;
    c.out.clear();
  }
  while (!c.wire.empty()) {
    const ssize_t n = ::send(c.fd, c.wire.data(), c.wire.size(), MSG_NOSIGNAL);
    if (n > 0) {
      c.wire.erase(0, static_cast<std::size_t>(n));
      continue;
    }
    // The rest stays in wire, and serve() then asks the poll to report when the socket is
    // writable.
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)) return;
    c.dead = true;
    return;
  }
  // Reached only with wire empty. With TLS, out may still hold bytes that wait for the handshake,
  // so it is checked as well.
  if (c.closeAfter && !c.busy && c.out.empty()) c.dead = true;
}

// Each pass works out the poll limit, waits, accepts new clients, moves every connection forward
// and then removes the dead ones.
void HttpTestServer::State::serve() {
  std::vector<std::unique_ptr<Connection>> connections_;
  for (;;) {
    {
      std::lock_guard lock(mutex);
      if (stopping) break;
    }
    const auto now = Clock::now();
    // A negative limit waits without end, which is right when no reply has a due time; the pipe
    // and the sockets still wake the poll.
    int timeoutMs = -1;
    for (auto& c : connections_) {
      if (c->busy && !c->never && !c->heldBack) {
        const auto wait = std::chrono::duration_cast<std::chrono::milliseconds>(c->readyAt - now);
        // The cast drops fractions, so 1 is added to avoid waking too early: 2.7 ms left becomes
        // 3. An overdue reply gives 0.
        const int ms =
            static_cast<int>(std::max<std::chrono::milliseconds::rep>(wait.count() + 1, 0));
        timeoutMs = timeoutMs < 0 ? ms : std::min(timeoutMs, ms);
      }
    }
    std::vector<pollfd> fds;
    // The order matters below: the pipe is entry 0, the listener entry 1 and connection i entry i
    // + 2.
    fds.push_back({wakeRead, POLLIN, 0});
    fds.push_back({listenFd, POLLIN, 0});
    for (auto& c : connections_) {
      // At end of stream a socket stays readable, so asking for input again would make the poll
      // return at once every time.
      short events = c->peerClosed ? 0 : POLLIN;
      if (!c->wire.empty()) events |= POLLOUT;
      fds.push_back({c->fd, events, 0});
    }
    ::poll(fds.data(), fds.size(), timeoutMs);

    if (fds[0].revents & POLLIN) {
      char drain[64];
      // Emptied completely, or the next poll would return at once.
      while (::read(wakeRead, drain, sizeof drain) > 0) {
      }
    }
    if (fds[1].revents & POLLIN) {
      for (;;) {
        const int fd = ::accept(listenFd, nullptr, nullptr);
        if (fd < 0) break;
        setNonBlocking(fd);
        const int one = 1;
        // Small pieces, such as the first part of a held reply, go out without waiting to be
        // merged with later data.
        setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
        auto c = std::make_unique<Connection>();
        c->fd = fd;
        if (tls) {
          c->ssl = SSL_new(tls);
          // The SSL object takes ownership of both BIOs, and SSL_free() releases them with it.
          SSL_set_bio(c->ssl, BIO_new(BIO_s_mem()), BIO_new(BIO_s_mem()));
          SSL_set_accept_state(c->ssl);
        }
        {
          std::lock_guard lock(mutex);
          // Ids start at 1, and the same counter gives connectionCount().
          c->id = ++connections;
        }
        connections_.push_back(std::move(c));
      }
    }
    const auto later = Clock::now();
    for (std::size_t i = 0; i < connections_.size(); ++i) {
      Connection& c = *connections_[i];
      // Clients accepted in this pass have no entry in fds yet; they are first polled in the next
      // one.
      const short revents = i + 2 < fds.size() ? fds[i + 2].revents : 0;
      if (revents & (POLLIN | POLLHUP | POLLERR)) readFrom(c);
      // Goes on as long as replies complete at once, so several pipelined requests can be handled
      // in one pass.
      while (!c.dead) {
        if (!c.busy && !takeRequest(c)) break;
        advance(c, later);
        if (c.busy) break;  // waiting for a delay, a release or forever
      }
      writeTo(c);
      // A client that closed its side is done once nothing remains to send to it.
      if (c.peerClosed && c.wire.empty() && (!c.busy || c.never)) c.dead = true;
    }
    // Removal waits until the loop is over, because the indices there must match fds. For a plain
    // connection SSL_free() gets null and does nothing.
    std::erase_if(connections_, [](const std::unique_ptr<Connection>& c) {
      if (!c->dead) return false;
      SSL_free(c->ssl);
      ::close(c->fd);
      return true;
    });
  }
  // On stopping, replies that are delayed, held or partly sent are dropped.
  for (auto& c : connections_) {
    SSL_free(c->ssl);
    ::close(c->fd);
  }
}

HttpTestServer::HttpTestServer() : HttpTestServer(TlsIdentity{}) {}

HttpTestServer::HttpTestServer(const TlsIdentity& identity) : state_(std::make_shared<State>()) {
  State& s = *state_;
  // An empty certificate selects plain HTTP.
  if (!identity.certificatePem.empty()) {
    s.tls = SSL_CTX_new(TLS_server_method());
    BIO* certBio = BIO_new_mem_buf(identity.certificatePem.data(),
                                   static_cast<int>(identity.certificatePem.size()));
    BIO* keyBio = BIO_new_mem_buf(identity.privateKeyPem.data(),
                                  static_cast<int>(identity.privateKeyPem.size()));
    X509* cert = PEM_read_bio_X509(certBio, nullptr, nullptr, nullptr);
    EVP_PKEY* key = PEM_read_bio_PrivateKey(keyBio, nullptr, nullptr, nullptr);
    const bool loaded = cert && key && SSL_CTX_use_certificate(s.tls, cert) == 1 &&
                        SSL_CTX_use_PrivateKey(s.tls, key) == 1;
    // The context holds its own references to the certificate and key, so these can go whether or
    // not loading worked.
    X509_free(cert);
    EVP_PKEY_free(key);
    BIO_free(certBio);
    BIO_free(keyBio);
    if (!loaded) throw std::runtime_error("HttpTestServer: unusable TLS identity");
    s.hostName = identity.hostName;
  }
  int pipeFds[2];
  if (::pipe(pipeFds) != 0) throw std::runtime_error("HttpTestServer: pipe failed");
  s.wakeRead = pipeFds[0];
  s.wakeWrite = pipeFds[1];
  setNonBlocking(s.wakeRead);
  setNonBlocking(s.wakeWrite);

  s.listenFd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = 0;
  socklen_t size = sizeof address;
  if (s.listenFd < 0 ||
      ::bind(s.listenFd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
      ::listen(s.listenFd, 64) != 0 ||
      ::getsockname(s.listenFd, reinterpret_cast<sockaddr*>(&address), &size) != 0)
    throw std::runtime_error(std::string("HttpTestServer: cannot listen: ") + std::strerror(errno));
  setNonBlocking(s.listenFd);
  s.port = ntohs(address.sin_port);
  // The thread owns a share of State and starts last, when all it reads has been set.
  s.thread = std::thread([state = state_] { state->serve(); });
}

HttpTestServer::~HttpTestServer() { stop(); }

void HttpTestServer::stop() {
  State& s = *state_;
  {
    std::lock_guard lock(s.mutex);
    // A second call does nothing, so the destructor may follow an explicit stop().
    if (s.stopping) return;
    s.stopping = true;
  }
  s.wake();
  // The thread polls these descriptors, so they are closed only after it has ended.
  if (s.thread.joinable()) s.thread.join();
  ::close(s.listenFd);
  ::close(s.wakeRead);
  ::close(s.wakeWrite);
  SSL_CTX_free(s.tls);
  s.tls = nullptr;
  // Wakes callers of waitForRequests(), which would otherwise sit out their time limit.
  s.received.notify_all();
}

std::uint16_t HttpTestServer::port() const { return state_->port; }

std::string HttpTestServer::url(std::string_view path) const {
  return (state_->tls ? "https://" : "http://") + state_->hostName + ":" +
         std::to_string(state_->port) + std::string(path);
}

void HttpTestServer::route(std::string method, std::string path, HttpReply reply) {
  // The handler keeps the reply and hands out a copy per request, so the route can answer
  // repeatedly.
  handle(std::move(method), std::move(path),
         Handler([reply = std::move(reply)](const HttpRequestRecord&) { return reply; }));
}

// A second handler for the same method and path replaces the first, also while the server runs.
void HttpTestServer::handle(std::string method, std::string path, Handler handler) {
  std::lock_guard lock(state_->mutex);
  state_->routes[{std::move(method), std::move(path)}] = std::move(handler);
}

std::vector<HttpRequestRecord> HttpTestServer::requests() const {
  std::lock_guard lock(state_->mutex);
  return state_->records;
}

std::size_t HttpTestServer::requestCount() const {
  std::lock_guard lock(state_->mutex);
  return state_->records.size();
}

// The second test of the count separates success from a wake-up by stop() with too few requests. A
// count of 0 succeeds at once.
bool HttpTestServer::waitForRequests(std::size_t count, std::chrono::milliseconds timeout) const {
  std::unique_lock lock(state_->mutex);
  return state_->received.wait_for(lock, timeout, [&] {
    return state_->records.size() >= count || state_->stopping;
  }) && state_->records.size() >= count;
}

std::size_t HttpTestServer::connectionCount() const {
  std::lock_guard lock(state_->mutex);
  return state_->connections;
}

void HttpTestServer::release() {
  {
    std::lock_guard lock(state_->mutex);
    // One step frees all replies held at this moment. A counter needs no resetting, unlike a flag,
    // so later replies can be held again.
    ++state_->releaseGeneration;
  }
  state_->wake();
}

// Builds a P-256 key and a certificate signed with it, both returned as PEM text. It throws if a
// step tracked by ok fails.
TlsIdentity makeSelfSignedIdentity(const std::string& hostName) {
  TlsIdentity identity;
  identity.hostName = hostName;
  EVP_PKEY* key = EVP_EC_gen("P-256");
  X509* cert = X509_new();
  bool ok = key && cert;
  if (ok) {
    // The stored value is one less than the version: 2 means X.509 v3, which extensions require.
    X509_set_version(cert, 2);
    ASN1_INTEGER_set(X509_get_serialNumber(cert), 1);
    // Valid from one hour ago, which tolerates small clock differences, until one day from now.
    X509_gmtime_adj(X509_getm_notBefore(cert), -3600);
    X509_gmtime_adj(X509_getm_notAfter(cert), 86400);
    X509_set_pubkey(cert, key);
    X509_NAME* name = X509_get_subject_name(cert);
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC,
                               reinterpret_cast<const unsigned char*>(hostName.c_str()), -1, -1, 0);
    // Issuer and subject are the same name, as a self-signed certificate requires.
    X509_set_issuer_name(cert, name);
    X509V3_CTX context;
    X509V3_set_ctx_nodb(&context);
    X509V3_set_ctx(&context, cert, cert, nullptr, nullptr, 0);
    // TLS clients match the host against this entry, written as a DNS name.
    const std::string altName = "DNS:" + hostName;
    // Marked as a CA so that a client can trust the certificate itself as the root.
    for (const auto& [nid, value] : {std::pair{NID_subject_alt_name, altName.c_str()},
                                     std::pair{NID_basic_constraints, "critical,CA:TRUE"}}) {
      X509_EXTENSION* extension = X509V3_EXT_conf_nid(nullptr, &context, nid, value);
      ok = ok && extension && X509_add_ext(cert, extension, -1) == 1;
      // X509_add_ext() stores a copy, so the extension is freed here in either case.
      X509_EXTENSION_free(extension);
    }
    // Signed last, because the signature covers all the fields set above.
    ok = ok && X509_sign(cert, key, EVP_sha256()) > 0;
  }
  if (ok) {
    BIO* certBio = BIO_new(BIO_s_mem());
    BIO* keyBio = BIO_new(BIO_s_mem());
    PEM_write_bio_X509(certBio, cert);
    PEM_write_bio_PrivateKey(keyBio, key, nullptr, nullptr, 0, nullptr, nullptr);
    char* data = nullptr;
    // The pointer leads into the BIO's own memory, so the text is copied before the BIO is freed.
    long size = BIO_get_mem_data(certBio, &data);
    identity.certificatePem.assign(data, static_cast<std::size_t>(size));
    size = BIO_get_mem_data(keyBio, &data);
    identity.privateKeyPem.assign(data, static_cast<std::size_t>(size));
    BIO_free(certBio);
    BIO_free(keyBio);
  }
  X509_free(cert);
  EVP_PKEY_free(key);
  if (!ok) throw std::runtime_error("makeSelfSignedIdentity: cannot make a certificate");
  return identity;
}

// The port is bound just to get a number and never listened on, so a connection to it is refused
// unless another process takes it in the meantime.
std::uint16_t HttpTestServer::closedPort() {
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t size = sizeof address;
  ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &size);
  ::close(fd);
  return ntohs(address.sin_port);
}

}  // namespace testsupport
