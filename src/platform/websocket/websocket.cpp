// The only translation unit that sees Boost.Beast's WebSocket and TLS headers.
//
// Threading: every member of a session except `open` is touched only by handlers that run inside
// Context::poll() (the main thread). Other threads reach a session only by posting to the
// io_context, so one write at a time is guaranteed by the queue below, not by locks.
#include "platform/websocket/websocket.h"

#include "platform/websocket/url.h"

#include <boost/asio/ssl.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/ssl.hpp>
#include <boost/beast/websocket.hpp>
#include <boost/beast/websocket/ssl.hpp>
#include <openssl/err.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include <atomic>
#include <deque>
#include <mutex>
#include <optional>
#include <vector>

namespace platform::websocket {

namespace net = boost::asio;
namespace beast = boost::beast;
namespace ws = beast::websocket;
namespace ssl = net::ssl;
using tcp = net::ip::tcp;
using boost::system::error_code;

// The event loop and the list of sessions that a Context shares with its WebSockets.
struct Context::Core {
  // Only the main thread runs the loop (other threads merely post to it), which lets the
  // scheduler skip work meant for loops run by several threads.
  net::io_context ioc{1};
  // poll() on a context without work stops it; the guard keeps it alive between connections.
  net::executor_work_guard<net::io_context::executor_type> guard{ioc.get_executor()};
  // Guards only the list below; the loop itself is reached through post() and poll().
  std::mutex mutex;
  // Weak entries let a session end by itself. Expired ones are removed when a WebSocket is created
  // and while drain() waits.
  std::vector<std::weak_ptr<WebSocket::Connection>> live;
};

namespace {

// The caller's callbacks. Sessions copy one before calling it, so a callback may replace or clear
// itself while it runs.
struct Handlers {
  WebSocket::OpenHandler open;
  WebSocket::BinaryHandler binary;
  WebSocket::TextHandler text;
  WebSocket::ClosedHandler closed;
  WebSocket::ErrorHandler error;
};

// One queued message, owning its bytes; the flag selects a text or a binary frame in pump().
struct Outgoing {
  std::vector<std::uint8_t> bytes;
  bool text = false;
};

// Tells which codes may go into a close frame. 1005 and 1006, for example, are refused, and
// requestClose() sends 1000 in their place.
bool sendableCloseCode(int code) {
  return (code >= 1000 && code <= 1003) || (code >= 1007 && code <= 1014) || (code >= 3000 && code <= 4999);
}

// A close frame carries at most 125 payload bytes, two of them the code.
std::string cutReason(std::string_view reason) {
  constexpr std::size_t kMax = 123;
  if (reason.size() <= kMax) return std::string(reason);
  // Index 123 is the first byte dropped. While it is a UTF-8 continuation byte the cut moves back,
  // so no character is split: a three-byte character starting at 122 is left out whole and 122
  // bytes remain.
  std::size_t end = kMax;
  while (end > 0 && (static_cast<unsigned char>(reason[end]) & 0xC0) == 0x80) --end;
  return std::string(reason.substr(0, end));
}

}  // namespace

// The face of a session that hides whether it runs over TLS, so WebSocket can hold either kind
// through one pointer.
class WebSocket::Connection : public std::enable_shared_from_this<WebSocket::Connection> {
 public:
  virtual ~Connection() = default;
  virtual void start() = 0;
  virtual void write(Outgoing message) = 0;
  virtual void requestClose(int code, std::string reason) = 0;
  // Ends everything at once without events: the context is going away.
  virtual void abort() = 0;

  Handlers handlers;
  // Atomic because isOpen() and the send functions read it outside the loop's handlers.
  std::atomic<bool> open{false};
};

namespace {

// One connection, moving forward through Idle, Connecting, Open, Closing and Done, with shortcuts
// to Done on failure. start() leads through resolve, connect, the TLS handshake when Tls is set,
// and the upgrade; after that a read loop and a write queue run side by side. Each asynchronous
// step holds a shared pointer to the session, so it lives until its last handler has run. Handlers
// check the phase first, because a timeout or close may have ended the session while they were
// waiting.
template <bool Tls>
class Session final : public WebSocket::Connection {
  using Transport = std::conditional_t<Tls, ssl::stream<tcp::socket>, tcp::socket>;

 public:
  Session(net::io_context& ioc, std::string urlText, Options options)
      : urlText_(std::move(urlText)),
        options_(std::move(options)),
        sslContext_(ssl::context::tls_client),
        resolver_(ioc),
        timer_(ioc),
        watch_(ioc),
        ws_(makeStream(ioc)) {}

  void start() override {
    // A second open(), or one after the session has ended, does nothing.
    if (phase_ != Phase::Idle) return;
    phase_ = Phase::Connecting;
    std::string error;
    auto url = parseUrl(urlText_, &error);
    if (!url) return finishError({.text = "bad address \"" + urlText_ + "\": " + error});
    url_ = std::move(*url);
    if constexpr (Tls) {
      if (!prepareTls()) return;
    }
    // One deadline covers everything from name lookup to the server's answer to the upgrade;
    // onUpgrade() cancels it.
    armTimer(options_.openTimeout, [](Session& s) {
      if (s.phase_ == Phase::Connecting) s.finishError({.text = "connection timed out"});
    });
    resolver_.async_resolve(url_.host, url_.port,
                            [self = self()](error_code ec, tcp::resolver::results_type results) {
                              self->onResolve(ec, std::move(results));
                            });
  }

  void write(Outgoing message) override {
    // Checked again here because the phase may have changed between the caller's isOpen() test and
    // this posted call.
    if (phase_ != Phase::Open) return;
    queue_.push_back(std::move(message));
    pump();
  }

  void requestClose(int code, std::string reason) override {
    if (!sendableCloseCode(code)) code = 1000;
    reason = cutReason(reason);
    switch (phase_) {
      case Phase::Idle:
      case Phase::Connecting:
        // No WebSocket exists yet to close politely, so the attempt is dropped and reported as
        // closed with the requested code.
        return finishClosed(code, reason);
      case Phase::Open:
        phase_ = Phase::Closing;
        open = false;
        closeCode_ = code;
        closeReason_ = std::move(reason);
        // Replaces the previous timer use. The limit covers both the messages still queued and the
        // close handshake.
        armTimer(options_.closeTimeout, [](Session& s) {
          if (s.phase_ == Phase::Closing) s.finishClosed(kAbnormalClose, "close timed out");
        });
        // Queued messages go out first; pump() starts the close handshake once the queue is empty.
        pump();
        return;
      case Phase::Closing:
      case Phase::Done:
        return;
    }
  }

  void abort() override {
    // Cleared before anything else so that no callback can run from here on, even for a session
    // already Done.
    handlers = {};
    if (phase_ == Phase::Done) return;
    phase_ = Phase::Done;
    teardown();
  }

 private:
  enum class Phase { Idle, Connecting, Open, Closing, Done };

  std::shared_ptr<Session> self() { return std::static_pointer_cast<Session>(shared_from_this()); }

  // The stream is built directly in ws_ without a move. The TLS form needs sslContext_ to exist
  // already, which the member order ensures.
  ws::stream<Transport> makeStream(net::io_context& ioc) {
    if constexpr (Tls) {
      return ws::stream<Transport>(ioc, sslContext_);
    } else {
      return ws::stream<Transport>(ioc);
    }
  }

  // The TCP socket at the bottom, below the TLS layer when there is one.
  tcp::socket& socket() { return beast::get_lowest_layer(ws_); }

  bool prepareTls() {
    error_code ec;
    if (options_.systemCertificates) sslContext_.set_default_verify_paths(ec);
    // The file's certificates are added to the system ones when both are enabled. With neither, no
    // root is trusted and verification fails.
    if (!ec && !options_.caFile.empty()) sslContext_.load_verify_file(options_.caFile, ec);
    if (ec) {
      finishError({.text = "cannot load trusted certificates: " + ec.message()});
      return false;
    }
    auto& stream = ws_.next_layer();
    stream.set_verify_mode(ssl::verify_peer, ec);
    // verify_peer alone checks the certificate chain; this callback also requires the certificate
    // to name the host, so one issued for another host is refused.
    if (!ec) stream.set_verify_callback(ssl::host_name_verification(url_.host), ec);
    if (ec) {
      finishError({.text = "cannot set up certificate checks: " + ec.message()});
      return false;
    }
    // SNI: servers hosting several names pick the certificate by it. Not allowed for IP literals.
    if (!url_.hostIsAddress && !SSL_set_tlsext_host_name(stream.native_handle(), url_.host.c_str())) {
      finishError({.text = "cannot set the TLS server name"});
      return false;
    }
    return true;
  }

  template <class OnExpiry>
  void armTimer(std::chrono::milliseconds after, OnExpiry onExpiry) {
    // A cancelled wait reports an error and is ignored below. One that had already expired may
    // still run as a success, so expiry callbacks check the phase themselves.
    timer_.cancel();
    timer_.expires_after(after);
    timer_.async_wait([self = self(), onExpiry](error_code ec) {
      if (!ec) onExpiry(*self);
    });
  }

  void onResolve(error_code ec, tcp::resolver::results_type results) {
    if (phase_ != Phase::Connecting) return;
    if (ec) return finishError({.text = ec.message()});
    // Tries the resolved addresses in turn until one accepts.
    net::async_connect(socket(), results, [self = self()](error_code ec, const tcp::endpoint&) { self->onConnect(ec); });
  }

  void onConnect(error_code ec) {
    if (phase_ != Phase::Connecting) return;
    if (ec) return finishError({.text = ec.message()});
    // Sends small messages at once instead of letting TCP gather them. A failure here is not
    // fatal, so ec is not looked at.
    socket().set_option(tcp::no_delay(true), ec);
    if constexpr (Tls) {
      ws_.next_layer().async_handshake(ssl::stream_base::client,
                                       [self = self()](error_code ec) { self->onTlsHandshake(ec); });
    } else {
      upgrade();
    }
  }

  void onTlsHandshake(error_code ec) {
    if (phase_ != Phase::Connecting) return;
    if (ec) {
      // "certificate verify failed" alone does not say which check failed.
      std::string text = ec.message();
      const long verify = SSL_get_verify_result(ws_.next_layer().native_handle());
      if (verify != X509_V_OK) text += std::string(": ") + X509_verify_cert_error_string(verify);
      return finishError({.text = std::move(text)});
    }
    upgrade();
  }

  void upgrade() {
    // Our own timers bound the open and the close; the game checks silence itself.
    ws_.set_option(ws::stream_base::timeout{ws::stream_base::none(), ws::stream_base::none(), false});
    // Beast calls this while building the upgrade request. The agent is copied into the lambda, so
    // it does not depend on the session's options.
    ws_.set_option(ws::stream_base::decorator([agent = options_.userAgent](ws::request_type& request) {
      request.set(beast::http::field::user_agent, agent);
    }));
    ws_.auto_fragment(options_.autoFragment);
    // Beast throws for a write buffer under 8 bytes, so smaller settings are raised.
    ws_.write_buffer_bytes(std::max<std::size_t>(options_.writeBufferBytes, 8));
    // A longer incoming message fails the read, which ends the session.
    ws_.read_message_max(options_.maxMessageBytes);
    response_.result(0u);  // stays 0 unless the server answered the upgrade
    ws_.async_handshake(response_, url_.hostHeader, url_.target,
                        [self = self()](error_code ec) { self->onUpgrade(ec); });
  }

  void onUpgrade(error_code ec) {
    if (phase_ != Phase::Connecting) return;
    if (ec) {
      Error error{.text = ec.message()};
      // Separates a server that answered but refused the upgrade, say with 403, from a connection
      // that broke; only the first fills the HTTP fields.
      if (response_.result_int() != 0) {
        error.httpStatus = static_cast<int>(response_.result_int());
        error.httpMessage = std::string(response_.reason());
        error.httpBody = response_.body();
      }
      return finishError(std::move(error));
    }
    timer_.cancel();
    phase_ = Phase::Open;
    // Set before the open callback runs, so that the callback can already send.
    open = true;
    watch();
    read();
    // The first read is already pending here, but its handler runs in a later loop step, so the
    // open callback comes before any message.
    if (auto handler = handlers.open) handler();
  }

  // When the library fails a connection itself (a protocol violation by the peer, or the peer's
  // own close), it sends a close frame and then waits, with no time limit, for the peer to end
  // the TCP connection; the pending read completes only then. The stream stops reporting itself
  // open at that point, so a slow watch gives such a peer the close deadline and then drops it.
  void watch() {
    watch_.expires_after(std::chrono::milliseconds(250));
    watch_.async_wait([self = self()](error_code ec) {
      // Leaving Open ends the watch: Closing has its own deadline and Done needs none.
      if (ec || self->phase_ != Phase::Open) return;
      // Still healthy, so look again in another 250 ms.
      if (self->ws_.is_open()) return self->watch();
      self->armTimer(self->options_.closeTimeout, [](Session& s) {
        // The pending read may have completed and ended the session, or a close may have begun,
        // before this deadline.
        if (s.phase_ != Phase::Open) return;
        const auto& reason = s.ws_.reason();
        if (reason.code != ws::close_code::none) {
          // The peer did close properly; only the end of its TCP connection is missing.
          return s.finishClosed(static_cast<int>(reason.code), std::string(reason.reason.data(), reason.reason.size()));
        }
        s.finishError({.text = "the connection failed and the peer did not end it"});
      });
    });
  }

  void read() {
    // The handler starts the next read itself, so one read is pending at a time. Beast completes
    // it with a whole message, however many frames it came in.
    ws_.async_read(buffer_, [self = self()](error_code ec, std::size_t) { self->onRead(ec); });
  }

  void onRead(error_code ec) {
    if (phase_ == Phase::Done) return;
    if (ec == ws::error::closed) {
      // The peer's close frame, either its own or the answer to ours; Beast has replied to it.
      const auto& reason = ws_.reason();
      // A close frame may carry no code. Then closeCode_ stands in: the code given to
      // requestClose(), or 1000 if the peer closed first.
      const int code = reason.code == ws::close_code::none ? closeCode_ : static_cast<int>(reason.code);
      return finishClosed(code, std::string(reason.reason.data(), reason.reason.size()));
    }
    if (ec) {
      if (phase_ == Phase::Closing) {
        // The close handshake took over reading, so onClose() or the close deadline reports the
        // end.
        if (ec == net::error::operation_aborted) return;  // the close operation finishes it
        return finishClosed(kAbnormalClose, ec.message());
      }
      return finishError({.text = ec.message()});
    }
    const auto data = buffer_.cdata();
    const auto* bytes = static_cast<const std::uint8_t*>(data.data());
    if (ws_.got_text()) {
      // The view points into buffer_ and is valid only during the call; a callback that keeps the
      // text must copy it.
      if (auto handler = handlers.text) handler(std::string_view(reinterpret_cast<const char*>(bytes), data.size()));
    } else {
      if (auto handler = handlers.binary) handler(std::span<const std::uint8_t>(bytes, data.size()));
    }
    // Reads append to the buffer, so without this the next message would arrive behind the current
    // one.
    buffer_.consume(buffer_.size());
    // Closing still reads on, so messages that arrive while the queue drains are delivered.
    if (phase_ == Phase::Done) return;
    read();
  }

  // Starts the next write or, once the queue is empty, the close handshake.
  void pump() {
    // Beast allows one write at a time, and a close counts as one. onWrite() clears the flag and
    // calls back here, which keeps the queue moving.
    if (writing_ || phase_ == Phase::Done) return;
    if (!queue_.empty()) {
      writing_ = true;
      // The frame type is a stream setting, so it has to be set before each write. The message
      // stays at the front until onWrite(), because the write refers to its bytes; adding to the
      // end of a deque leaves it in place.
      ws_.binary(!queue_.front().text);
      ws_.async_write(net::buffer(queue_.front().bytes),
                      [self = self()](error_code ec, std::size_t) { self->onWrite(ec); });
      return;
    }
    if (phase_ == Phase::Closing && !closeStarted_) {
      // The close handshake is started once, however often pump() is called while Closing.
      closeStarted_ = true;
      writing_ = true;
      ws_.async_close(ws::close_reason(static_cast<ws::close_code>(closeCode_), closeReason_),
                      [self = self()](error_code ec) { self->onClose(ec); });
    }
  }

  void onWrite(error_code ec) {
    writing_ = false;
    // teardown() may have emptied the queue before this handler ran.
    if (!queue_.empty()) queue_.pop_front();
    if (phase_ == Phase::Done) return;
    if (ec) {
      // After a close was requested, a failure is reported as an abnormal close rather than an
      // error.
      if (phase_ == Phase::Closing) return finishClosed(kAbnormalClose, ec.message());
      return finishError({.text = ec.message()});
    }
    pump();
  }

  void onClose(error_code ec) {
    writing_ = false;
    if (phase_ == Phase::Done) return;
    if (ec) return finishClosed(kAbnormalClose, ec.message());
    const auto& reason = ws_.reason();
    // The peer's code wins when it sent one; otherwise our own is reported. onRead() may see the
    // same close first, and the Done check keeps it from being reported twice.
    const int code = reason.code == ws::close_code::none ? closeCode_ : static_cast<int>(reason.code);
    finishClosed(code, std::string(reason.reason.data(), reason.reason.size()));
  }

  // Cancels whatever is pending and drops unsent messages. The cancelled handlers still run in the
  // loop, so callers set Done beforehand to make them return early. Socket errors are ignored
  // because it may never have been connected.
  void teardown() {
    open = false;
    queue_.clear();
    timer_.cancel();
    watch_.cancel();
    resolver_.cancel();
    error_code ignored;
    socket().shutdown(tcp::socket::shutdown_both, ignored);
    socket().close(ignored);
  }

  // Along with finishClosed(), the way a session ends with an event. Done is set before the
  // callback, so at most one of the two events is delivered, once.
  void finishError(Error error) {
    if (phase_ == Phase::Done) return;
    phase_ = Phase::Done;
    teardown();
    if (auto handler = handlers.error) handler(error);
  }

  void finishClosed(int code, const std::string& reason) {
    if (phase_ == Phase::Done) return;
    phase_ = Phase::Done;
    teardown();
    if (auto handler = handlers.closed) handler(code, reason);
  }

  std::string urlText_;
  Options options_;
  Url url_;
  ssl::context sslContext_;  // before the stream, which refers to it
  tcp::resolver resolver_;
  net::steady_timer timer_;  // the open deadline, then the close deadline
  net::steady_timer watch_;
  ws::stream<Transport> ws_;
  // A member because the upgrade fills it asynchronously and onUpgrade() reads it afterwards.
  ws::response_type response_;
  beast::flat_buffer buffer_;
  std::deque<Outgoing> queue_;
  Phase phase_ = Phase::Idle;
  // True while a write or the close handshake is in progress.
  bool writing_ = false;
  bool closeStarted_ = false;
  int closeCode_ = 1000;
  std::string closeReason_;
};

// Picks the session type before the address is parsed. Setting bit 0x20 lowers a letter, so "WSS:"
// matches too. It accepts everything parseUrl() treats as wss; malformed addresses are reported
// later, by start().
bool looksSecure(std::string_view url) {
  return url.size() >= 6 && (url[0] | 0x20) == 'w' && (url[1] | 0x20) == 's' && (url[2] | 0x20) == 's' &&
         url[3] == ':';
}

}  // namespace

// Returns an empty string when the file holds a readable PEM certificate, otherwise the reason it
// is no use.
std::string CheckCaFile(const std::string& path) {
  std::FILE* file = std::fopen(path.c_str(), "rb");
  if (!file) return std::strerror(errno);
  int certificates = 0;
  while (X509* certificate = PEM_read_X509(file, nullptr, nullptr, nullptr)) {
    // Each certificate read belongs to this function and is only counted.
    X509_free(certificate);
    ++certificates;
  }
  ERR_clear_error();  // the read that ends the loop leaves an error behind
  std::fclose(file);
  // One certificate is enough; the loop stops at the end of the file or at the first entry it
  // cannot read.
  return certificates > 0 ? std::string() : "holds no PEM certificate";
}

// ---- Context

Context::Context() : core_(std::make_shared<Core>()) {}

// Sessions are collected under the lock and aborted after it is released. Strong references keep
// them alive until abort() has returned.
Context::~Context() {
  std::vector<std::shared_ptr<WebSocket::Connection>> alive;
  {
    std::lock_guard lock(core_->mutex);
    for (auto& weak : core_->live) {
      if (auto connection = weak.lock()) alive.push_back(std::move(connection));
    }
    core_->live.clear();
  }
  for (auto& connection : alive) connection->abort();
  alive.clear();
  // Without the guard the loop can run dry. The final poll runs the cancelled handlers, which lets
  // go of the references they hold to their sessions.
  core_->guard.reset();
  core_->ioc.poll();
}

// Runs whatever is ready without waiting and returns how many handlers ran. A stopped loop would
// run nothing, hence the restart.
std::size_t Context::poll() {
  if (core_->ioc.stopped()) core_->ioc.restart();
  return core_->ioc.poll();
}

std::size_t Context::runFor(std::chrono::milliseconds limit) {
  if (core_->ioc.stopped()) core_->ioc.restart();
  // Waits up to the limit for one handler, then runs everything else that is ready without waiting
  // again.
  std::size_t ran = core_->ioc.run_one_for(limit);
  return ran + core_->ioc.poll();
}

// Runs the loop until no session is left, or returns false at the deadline. A session counts as
// alive while a WebSocket or a pending handler holds it, so a WebSocket still in existence makes
// this wait the full limit.
bool Context::drain(std::chrono::milliseconds limit) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  auto anyAlive = [this] {
    std::lock_guard lock(core_->mutex);
    std::erase_if(core_->live, [](const auto& weak) { return weak.expired(); });
    return !core_->live.empty();
  };
  if (core_->ioc.stopped()) core_->ioc.restart();
  while (anyAlive()) {
    const auto now = std::chrono::steady_clock::now();
    if (now >= deadline) return false;
    // Waits at most 10 ms at a time so the list is checked again soon; with 3 ms left it waits
    // only 3.
    core_->ioc.run_one_for(std::min<std::chrono::steady_clock::duration>(deadline - now, std::chrono::milliseconds(10)));
  }
  return true;
}

// ---- WebSocket

WebSocket::WebSocket(Context& context, std::string url, Options options) : core_(context.core_), url_(std::move(url)) {
  if (looksSecure(url_)) {
    connection_ = std::make_shared<Session<true>>(core_->ioc, url_, std::move(options));
  } else {
    connection_ = std::make_shared<Session<false>>(core_->ioc, url_, std::move(options));
  }
  std::lock_guard lock(core_->mutex);
  // Pruning here keeps the list from growing with every connection ever made.
  std::erase_if(core_->live, [](const auto& weak) { return weak.expired(); });
  core_->live.push_back(connection_);
}

// Callbacks stop at once, but the close is still polite: the posted call keeps the session alive,
// and messages already sent go out first as long as the loop is polled.
WebSocket::~WebSocket() {
  clearHandlers();
  net::post(core_->ioc, [c = connection_] { c->requestClose(1000, {}); });
}

void WebSocket::onOpen(OpenHandler handler) { connection_->handlers.open = std::move(handler); }
void WebSocket::onBinary(BinaryHandler handler) { connection_->handlers.binary = std::move(handler); }
void WebSocket::onText(TextHandler handler) { connection_->handlers.text = std::move(handler); }
void WebSocket::onClosed(ClosedHandler handler) { connection_->handlers.closed = std::move(handler); }
void WebSocket::onError(ErrorHandler handler) { connection_->handlers.error = std::move(handler); }
void WebSocket::clearHandlers() { connection_->handlers = {}; }

// Nothing starts until the loop next runs, so callbacks set right after this call still see every
// event, even a bad address.
void WebSocket::open() {
  net::post(core_->ioc, [c = connection_] { c->start(); });
}

bool WebSocket::isOpen() const { return connection_->open.load(); }

// Dropped silently unless open. The bytes are copied before returning, so the caller may reuse its
// buffer.
void WebSocket::send(std::span<const std::uint8_t> bytes) {
  if (!isOpen()) return;
  Outgoing message{.bytes = std::vector<std::uint8_t>(bytes.begin(), bytes.end())};
  net::post(core_->ioc, [c = connection_, m = std::move(message)]() mutable { c->write(std::move(m)); });
}

void WebSocket::send(std::span<const std::uint8_t> bytes, std::size_t offset, std::size_t count) {
  if (offset > bytes.size()) return;
  // The count is cut to what is left: with 10 bytes, offset 8 and count 5, two bytes are sent.
  // Subtracting rather than adding offset and count avoids overflow.
  send(bytes.subspan(offset, std::min(count, bytes.size() - offset)));
}

void WebSocket::sendText(std::string_view text) {
  if (!isOpen()) return;
  Outgoing message{.bytes = std::vector<std::uint8_t>(text.begin(), text.end()), .text = true};
  net::post(core_->ioc, [c = connection_, m = std::move(message)]() mutable { c->write(std::move(m)); });
}

void WebSocket::close() { close(1000, {}); }

void WebSocket::close(int code, std::string_view reason) {
  connection_->open = false;  // sends from now on are dropped, as once the close has begun
  // Posted calls run in order, so messages sent earlier from the same thread are queued before the
  // close. The reason is copied, and a repeated close is ignored once the first has taken effect.
  net::post(core_->ioc, [c = connection_, code, r = std::string(reason)]() mutable { c->requestClose(code, std::move(r)); });
}

}  // namespace platform::websocket
