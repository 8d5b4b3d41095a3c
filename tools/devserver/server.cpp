/*
 * Connects the backend to the network with two loopback acceptors, one for HTTP and one for the
 * game WebSocket, on a single io_context. Each accepted socket becomes a session that its own
 * pending handlers keep alive; when no handler is left, the session is destroyed. HTTP sessions
 * loop through read, handle and send, while game sessions read continuously and send from an
 * outbox. Session and backend state has no locks here, so run() must be called from one thread
 * only. Listening has to succeed before run() is useful.
 */
#include "server.h"

#include <boost/asio/signal_set.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/websocket.hpp>

#include <chrono>
#include <deque>
#include <map>
#include <optional>

#include "backend.h"
#include "platform/log/log.h"

namespace devserver {
namespace {

namespace beast = boost::beast;
namespace http = beast::http;
namespace websocket = beast::websocket;
namespace net = boost::asio;
using tcp = net::ip::tcp;

constexpr const char* kServerName = "lifeshell-devserver";
// 8388608 bytes. A larger body makes the read fail, and the session ends without a reply.
constexpr std::size_t kBodyLimit = 8 * 1024 * 1024;

std::string peerOf(const tcp::socket& socket) {
  beast::error_code ec;
  auto endpoint = socket.remote_endpoint(ec);
  // A client may already be gone when its address is asked for; the session then carries "?"
  // instead of failing.
  if (ec) return "?";
  return endpoint.address().to_string() + ":" + std::to_string(endpoint.port());
}

class GameSession;

}  // namespace

struct Server::Impl {
  // The backend outlives the io_context, whose destruction releases the sessions.
  Backend backend;
  // The hint of 1 says that a single thread runs the handlers. The acceptors and signals below use
  // this context and are declared after it, so they are destroyed first.
  net::io_context ioc{1};
  tcp::acceptor httpAcceptor{ioc};
  tcp::acceptor wsAcceptor{ioc};
  std::optional<net::signal_set> signals;
  // Weak pointers let control() reach live sessions without keeping finished ones in memory.
  std::map<int, std::weak_ptr<GameSession>> games;

  explicit Impl(Config config) : backend(std::move(config)) {}

  bool open(tcp::acceptor& acceptor, std::uint16_t port, std::string* error) {
    beast::error_code ec;
    tcp::endpoint endpoint(net::ip::make_address_v4("127.0.0.1"), port);
    // Each step runs only if the ones before it succeeded, so the message reports the first
    // failure. Address reuse must be set before bind to have an effect; it lets a restart take a
    // fixed port that old connections still occupy.
    acceptor.open(endpoint.protocol(), ec);
    if (!ec) acceptor.set_option(net::socket_base::reuse_address(true), ec);
    if (!ec) acceptor.bind(endpoint, ec);
    if (!ec) acceptor.listen(net::socket_base::max_listen_connections, ec);
    if (ec) {
      if (error) *error = "cannot listen on 127.0.0.1:" + std::to_string(port) + ": " + ec.message();
      return false;
    }
    return true;
  }

  void acceptHttp();
  void acceptGame();
  int control(GameAction action, int code, const std::string& body);
};

namespace {

// Serves one connection, one request at a time. The next request is read only after the reply to
// the last one has been written, so replies keep the order of the requests.
class HttpSession : public std::enable_shared_from_this<HttpSession> {
 public:
  HttpSession(tcp::socket socket, Server::Impl& impl) : stream_(std::move(socket)), impl_(impl) {}

  void start() { read(); }

 private:
  void read() {
    // A parser handles a single message, so each request gets a new one. The buffer is kept,
    // because it may already hold the start of the next request.
    parser_.emplace();
    parser_->body_limit(kBodyLimit);
    // The deadline runs from here and is not renewed before the reply, so 60 seconds cover idle
    // waiting, the header and the body together.
    stream_.expires_after(std::chrono::seconds(60));
    http::async_read_header(stream_, buffer_, *parser_,
                            [self = shared_from_this()](beast::error_code ec, std::size_t) { self->onHeader(ec); });
  }

  // libcurl asks before sending a larger body and waits a second for the go-ahead; answer at
  // once so that no request stalls (the shell's time-outs run on a fast clock in tests).
  void onHeader(beast::error_code ec) {
    if (ec) return onRead(ec);
    auto expect = parser_->get().find(http::field::expect);
    if (expect == parser_->get().end() || !beast::iequals(expect->value(), "100-continue")) return readBody();
    // The response must live until the write completes; the handler's copy of the pointer ensures
    // that.
    auto go = std::make_shared<http::response<http::empty_body>>(http::status::continue_, parser_->get().version());
    http::async_write(stream_, *go, [self = shared_from_this(), go](beast::error_code ec, std::size_t) {
      if (ec) return self->onRead(ec);
      self->readBody();
    });
  }

  void readBody() {
    http::async_read(stream_, buffer_, *parser_,
                     [self = shared_from_this()](beast::error_code ec, std::size_t) { self->onRead(ec); });
  }

  void onRead(beast::error_code ec) {
    if (ec) {
      // A client that hangs up between requests, an idle time-out and a cancelled read are
      // ordinary endings and are not logged.
      if (ec != http::error::end_of_stream && ec != beast::error::timeout && ec != net::error::operation_aborted) {
        platform::log::Warningf("[devserver] HTTP read failed: {}", ec.message());
      }
      beast::error_code ignored;
      stream_.socket().shutdown(tcp::socket::shutdown_send, ignored);
      return;
    }
    handle(parser_->release());
  }

  void handle(http::request<http::string_body> req) {
    HttpRequest request;
    request.method = std::string(req.method_string());
    request.target = std::string(req.target());
    if (auto it = req.find(http::field::authorization); it != req.end()) {
      request.authorization = std::string(it->value());
    }
    if (auto it = req.find(http::field::user_agent); it != req.end()) request.userAgent = std::string(it->value());
    request.body = std::move(req.body());
    HttpReply reply = impl_.backend.handleHttp(request);

    bool head = req.method() == http::verb::head;
    auto status = static_cast<http::status>(reply.status);
    // For HEAD the file is not opened, since only its size is needed and the backend has supplied
    // that.
    if (!reply.filePath.empty() && !head) {
      http::file_body::value_type file;
      beast::error_code ec;
      file.open(reply.filePath.c_str(), beast::file_mode::scan, ec);
      if (!ec) {
        http::response<http::file_body> res{std::piecewise_construct, std::make_tuple(std::move(file)),
                                            std::make_tuple(status, req.version())};
        res.set(http::field::server, kServerName);
        res.set(http::field::content_type, reply.contentType);
        res.content_length(reply.fileSize);
        res.keep_alive(req.keep_alive());
        return send(std::move(res));
      }
      // The file could not be opened although the backend named it, for example because it was
      // removed in between. The code falls through to the text reply below with a 404.
      status = http::status::not_found;
      reply.contentType = "text/plain";
      reply.body = "no such file\n";
    }
    if (head) {
      // A HEAD reply gives the length of what a GET would send, and no body.
      http::response<http::empty_body> res{status, req.version()};
      res.set(http::field::server, kServerName);
      res.set(http::field::content_type, reply.contentType);
      // A file reply of 5000 bytes announces 5000, a text reply the size of its body.
      res.content_length(reply.filePath.empty() ? reply.body.size() : reply.fileSize);
      res.keep_alive(req.keep_alive());
      return send(std::move(res));
    }
    http::response<http::string_body> res{status, req.version()};
    res.set(http::field::server, kServerName);
    res.set(http::field::content_type, reply.contentType);
    res.body() = std::move(reply.body);
    res.keep_alive(req.keep_alive());
    // Must follow the assignment of the body, because it derives the content length from it.
    res.prepare_payload();
    send(std::move(res));
  }

  template <class Message>
  void send(Message&& message) {
    // The write works on the message in place, so it is moved to the heap and held by the handler
    // until the write is done.
    auto owned = std::make_shared<std::decay_t<Message>>(std::forward<Message>(message));
    // Replaces the 60-second read deadline, so a large download has up to 300 seconds.
    stream_.expires_after(std::chrono::seconds(300));
    http::async_write(stream_, *owned, [self = shared_from_this(), owned](beast::error_code ec, std::size_t) {
      if (ec) return;
      // Without keep-alive, ending the sending side tells the client that the reply is complete,
      // and no further read is started.
      if (!owned->keep_alive()) {
        beast::error_code ignored;
        self->stream_.socket().shutdown(tcp::socket::shutdown_send, ignored);
        return;
      }
      self->read();
    });
  }

  beast::tcp_stream stream_;
  beast::flat_buffer buffer_;
  std::optional<http::request_parser<http::string_body>> parser_;
  Server::Impl& impl_;
};

// One game connection, from handshake to the final closeGame. Reading and writing overlap, but at
// most one write is in flight, as the stream requires. The flags record how far an ending has got,
// and how_ keeps its reason for the record.
class GameSession : public std::enable_shared_from_this<GameSession> {
 public:
  GameSession(tcp::socket socket, Server::Impl& impl)
      : peer_(peerOf(socket)), ws_(std::move(socket)), heartbeat_(ws_.get_executor()), impl_(impl) {}

  void start() {
    ws_.set_option(websocket::stream_base::timeout::suggested(beast::role_type::server));
    ws_.set_option(websocket::stream_base::decorator(
        [](websocket::response_type& res) { res.set(http::field::server, kServerName); }));
    ws_.async_accept([self = shared_from_this()](beast::error_code ec) { self->onAccept(ec); });
  }

  void queue(std::string frame) {
    // Frames are discarded once an ending has begun, because no data may follow a close frame.
    if (finished_ || closing_) return;
    outbox_.push_back(std::move(frame));
    // If a write is in progress, onWrite picks the new frame up when it finishes.
    if (!writing_) writeNext();
  }

  void closeCleanly() {
    if (finished_ || closing_) return;
    // Set before the close is sent, so that queue() and the heartbeat stop at once, even while a
    // write is still running.
    closing_ = true;
    how_ = "closed by the server";
    if (!writing_) sendClose();
  }

  void drop() {
    if (finished_) return;
    // Set first, so the errors that the broken socket causes in pending reads and writes do not
    // replace the reason.
    how_ = "dropped by the server";
    beast::error_code ignored;
    auto& socket = beast::get_lowest_layer(ws_).socket();
    // Breaks the TCP connection without a WebSocket close frame, so the client sees a lost link
    // and not an orderly end.
    socket.shutdown(tcp::socket::shutdown_both, ignored);
    socket.close(ignored);
    finish();
  }

 private:
  void onAccept(beast::error_code ec) {
    if (ec) {
      platform::log::Warningf("[devserver] WebSocket handshake from {} failed: {}", peer_, ec.message());
      return;
    }
    ws_.binary(true);
    // The backend hears of a connection only after a successful handshake, so a failed one needs
    // no closeGame.
    id_ = impl_.backend.openGame(peer_);
    impl_.games[id_] = weak_from_this();
    scheduleHeartbeat();
    read();
  }

  void read() {
    ws_.async_read(buffer_, [self = shared_from_this()](beast::error_code ec, std::size_t) { self->onRead(ec); });
  }

  void onRead(beast::error_code ec) {
    if (ec) {
      // A reason already set by the server's own close or drop wins over the error that follows
      // from it.
      if (how_.empty()) how_ = ec == websocket::error::closed ? "closed by the client" : "lost: " + ec.message();
      finish();
      return;
    }
    // The message is copied out and the buffer emptied before the next read, which would otherwise
    // append to the old bytes.
    std::string data = beast::buffers_to_string(buffer_.data());
    buffer_.consume(buffer_.size());
    // Text messages are not part of the game protocol; the client ignores them too.
    if (ws_.got_binary()) {
      GameOutput out = impl_.backend.onGameData(id_, data);
      // Answers are queued before the ending is acted on, because closeCleanly makes queue()
      // refuse further frames.
      for (auto& frame : out.frames) queue(std::move(frame));
      switch (out.end) {
        case GameOutput::End::None:
          break;
        case GameOutput::End::Protocol:
          closeCode_ = websocket::close_code::protocol_error;
          closeCleanly();
          break;
        case GameOutput::End::Close:
          closeCleanly();
          break;
        case GameOutput::End::Drop:
          dropWhenSent();
          // No new read is started here: the link is about to break, and further input must not be
          // answered.
          return;
      }
    }
    // Reading goes on after a close has been requested, since the client's side of the handshake
    // arrives through this loop.
    if (!finished_) read();
  }

  // Breaks the link after the queued frames have gone out, so the last answer still arrives.
  void dropWhenSent() {
    // With nothing left to send the link breaks at once; otherwise onWrite drops it when the
    // outbox is empty.
    if (!writing_ && outbox_.empty()) return drop();
    dropping_ = true;
  }

  void writeNext() {
    writing_ = true;
    // The write uses the string inside the outbox directly, so it stays at the front until onWrite
    // removes it. Appending to a deque does not move existing elements, so queue() may add frames
    // meanwhile.
    ws_.async_write(net::buffer(outbox_.front()),
                    [self = shared_from_this()](beast::error_code ec, std::size_t) { self->onWrite(ec); });
  }

  void onWrite(beast::error_code ec) {
    writing_ = false;
    if (ec) {
      if (how_.empty()) how_ = "lost: " + ec.message();
      finish();
      return;
    }
    outbox_.pop_front();
    if (closing_) {
      sendClose();
    } else if (!outbox_.empty()) {
      writeNext();
    } else if (dropping_) {
      drop();
    }
  }

  void sendClose() {
    // A close frame may go out only once, while both closeCleanly and onWrite can reach this
    // point.
    if (closeSent_ || finished_) return;
    closeSent_ = true;
    heartbeat_.cancel();
    ws_.async_close(websocket::close_reason(closeCode_), [self = shared_from_this()](beast::error_code) {
      // The read loop sees the end of the close handshake and finishes the session.
    });
  }

  void scheduleHeartbeat() {
    int ms = impl_.backend.heartbeatMs();
    // An interval of zero or less turns the server's heartbeat off.
    if (ms <= 0) return;
    heartbeat_.expires_after(std::chrono::milliseconds(ms));
    heartbeat_.async_wait([self = shared_from_this()](beast::error_code ec) {
      // Cancelling normally arrives as an error, but a timer that had already expired still
      // reports success, so the flags are checked as well.
      if (ec || self->finished_ || self->closing_) return;
      self->queue(self->impl_.backend.outgoing(self->id_, GameBackend::kHeartBeat, {}));
      self->scheduleHeartbeat();
    });
  }

  void finish() {
    // A broken connection usually fails both the read and the write, and drop() calls this too;
    // only the first call reports the end to the backend.
    if (finished_) return;
    finished_ = true;
    heartbeat_.cancel();
    impl_.games.erase(id_);
    impl_.backend.closeGame(id_, how_.empty() ? "ended" : how_);
  }

  // Members are initialised in this order: the peer's address must be read before the socket moves
  // into ws_, and the timer takes its executor from ws_.
  std::string peer_;
  websocket::stream<beast::tcp_stream> ws_;
  net::steady_timer heartbeat_;
  beast::flat_buffer buffer_;
  std::deque<std::string> outbox_;
  Server::Impl& impl_;
  int id_ = 0;
  bool writing_ = false;
  bool closing_ = false;
  bool closeSent_ = false;
  bool dropping_ = false;
  bool finished_ = false;
  websocket::close_code closeCode_ = websocket::close_code::normal;
  std::string how_;
};

// Replies go out in several writes (a header, then a file's chunks): without this the second
// write waits for the client's delayed acknowledgement, some 40 ms on loopback, which is
// long on a fast engine clock.
tcp::socket noDelay(tcp::socket socket) {
  beast::error_code ignored;
  socket.set_option(tcp::no_delay(true), ignored);
  return socket;
}

}  // namespace

void Server::Impl::acceptHttp() {
  httpAcceptor.async_accept(ioc, [this](beast::error_code ec, tcp::socket socket) {
    // A failed accept does not stop the server: the next one is started unless the acceptor has
    // been closed. Each accept starts the following one, so exactly one is pending.
    if (ec) {
      if (ec != net::error::operation_aborted) platform::log::Warningf("[devserver] accept failed: {}", ec.message());
      if (!httpAcceptor.is_open()) return;
    } else {
      std::make_shared<HttpSession>(noDelay(std::move(socket)), *this)->start();
    }
    acceptHttp();
  });
}

void Server::Impl::acceptGame() {
  wsAcceptor.async_accept(ioc, [this](beast::error_code ec, tcp::socket socket) {
    if (ec) {
      if (ec != net::error::operation_aborted) platform::log::Warningf("[devserver] accept failed: {}", ec.message());
      if (!wsAcceptor.is_open()) return;
    } else {
      std::make_shared<GameSession>(noDelay(std::move(socket)), *this)->start();
    }
    acceptGame();
  });
}

int Server::Impl::control(GameAction action, int code, const std::string& body) {
  // Copy first: closing a session removes it from the map.
  std::vector<std::pair<int, std::shared_ptr<GameSession>>> live;
  for (auto& [id, weak] : games) {
    // The strong pointers keep each session alive through the second loop, even if its action ends
    // it.
    if (auto session = weak.lock()) live.emplace_back(id, std::move(session));
  }
  for (auto& [id, session] : live) {
    switch (action) {
      case GameAction::Send:
        session->queue(backend.outgoing(id, code, body));
        break;
      case GameAction::Close:
        session->closeCleanly();
        break;
      case GameAction::Drop:
        session->drop();
        break;
    }
  }
  // The result counts the sessions addressed, not frames delivered: Send only queues.
  return static_cast<int>(live.size());
}

Server::Server(Config config) : impl_(std::make_unique<Impl>(std::move(config))) {
  // The callback captures this object, so the Server must stay at its address while the backend
  // can call it.
  impl_->backend.setGameControl(
      [this](GameAction action, int code, const std::string& body) { return impl_->control(action, code, body); });
}

Server::~Server() = default;

bool Server::listen(std::uint16_t httpPort, std::uint16_t wsPort, std::string* error) {
  if (!impl_->open(impl_->httpAcceptor, httpPort, error) || !impl_->open(impl_->wsAcceptor, wsPort, error)) {
    return false;
  }
  // Both acceptors must be open by now, because the addresses contain the ports actually bound,
  // which differ from the arguments when those are 0.
  impl_->backend.setAddresses(httpBase(), wsBase());
  impl_->acceptHttp();
  impl_->acceptGame();
  return true;
}

std::uint16_t Server::httpPort() const {
  beast::error_code ec;
  // Returns 0 before listening; afterwards it is the port the system assigned.
  return impl_->httpAcceptor.is_open() ? impl_->httpAcceptor.local_endpoint(ec).port() : 0;
}

std::uint16_t Server::wsPort() const {
  beast::error_code ec;
  return impl_->wsAcceptor.is_open() ? impl_->wsAcceptor.local_endpoint(ec).port() : 0;
}

std::string Server::httpBase() const { return "http://127.0.0.1:" + std::to_string(httpPort()); }
std::string Server::wsBase() const { return "ws://127.0.0.1:" + std::to_string(wsPort()); }

void Server::stopOnSignals() {
  // The handler runs on the io_context like the others, not in signal context, so it may log and
  // call stop().
  impl_->signals.emplace(impl_->ioc, SIGINT, SIGTERM);
  impl_->signals->async_wait([this](beast::error_code ec, int signal) {
    if (ec) return;
    platform::log::Logf("[devserver] signal {}: stopping", signal);
    stop();
  });
}

void Server::run() { impl_->ioc.run(); }

// Makes run() return soon; handlers still waiting are not called but released together with the
// context.
void Server::stop() { impl_->ioc.stop(); }

Backend& Server::backend() { return impl_->backend; }
Recorder& Server::recorder() { return impl_->backend.recorder(); }

}  // namespace devserver
