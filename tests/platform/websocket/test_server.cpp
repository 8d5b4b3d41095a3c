/*
 * Serves WebSocket connections on a loopback port, each on its own thread, where a test's script
 * drives the server side with blocking calls. The accept thread lists each socket's descriptor and
 * starts a thread that wraps the socket in a Peer, over TLS if certificates were given, and runs
 * the script. The descriptor list is the way to stop: the destructor shuts the sockets down to
 * wake blocked threads, then joins them. Scripts call accept() or refuse() first, since these read
 * the upgrade request.
 */
#include "test_server.h"

#include <boost/asio/ssl.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/websocket.hpp>
#include <boost/beast/websocket/ssl.hpp>
#include <openssl/ssl.h>
#include <sys/socket.h>

#include <atomic>
#include <mutex>
#include <poll.h>
#include <thread>
#include <vector>

namespace testing_ws {

namespace net = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
namespace ws = beast::websocket;
namespace ssl = net::ssl;
using tcp = net::ip::tcp;
using boost::system::error_code;

namespace {

// One implementation for both transports: Transport is a plain TCP socket or a TLS stream around
// one. The layer below ws_ carries the HTTP request and raw bytes, and the lowest layer is the
// socket in either case.
template <class Transport>
class PeerImpl final : public Peer {
 public:
  PeerImpl(Transport transport, std::function<void(int)> forget) : ws_(std::move(transport)), forget_(std::move(forget)) {}
  // Runs before ws_ is destroyed, so a socket still open here leaves the list before its
  // descriptor closes.
  ~PeerImpl() override { forget_(socket().native_handle()); }

  tcp::socket& socket() { return beast::get_lowest_layer(ws_); }

  bool tlsHandshake() {
    if constexpr (std::is_same_v<Transport, tcp::socket>) {
      return true;
    } else {
      error_code ec;
      ws_.next_layer().handshake(ssl::stream_base::server, ec);
      if (ec) return false;
      // The name the client asked for in the handshake (SNI); it is null when none was sent, and
      // then stored as empty.
      const char* name = SSL_get_servername(ws_.next_layer().native_handle(), TLSEXT_NAMETYPE_host_name);
      serverName_ = name ? name : "";
      return true;
    }
  }

  // Reads the upgrade request separately from the WebSocket accept, so that header() and target()
  // can report it and refuse() can answer it with plain HTTP.
  bool readRequest() {
    error_code ec;
    http::read(ws_.next_layer(), buffer_, request_, ec);
    return !ec;
  }

  bool accept() override {
    if (!readRequest()) return false;
    error_code ec;
    ws_.accept(request_, ec);
    return !ec;
  }

  void refuse(int status, std::string_view reason, std::string_view body) override {
    if (!readRequest()) return;
    http::response<http::string_body> response;
    response.result(static_cast<unsigned>(status));
    response.reason(reason);
    response.body() = std::string(body);
    response.set(http::field::connection, "close");
    // Sets Content-Length from the body, so it must come after the body is filled in.
    response.prepare_payload();
    error_code ec;
    http::write(ws_.next_layer(), response, ec);
  }

  std::optional<Received> read() override {
    beast::flat_buffer buffer;
    error_code ec;
    ws_.read(buffer, ec);
    if (ec) {
      // A proper close stores the code the client sent; any other end stores -1. Until a read
      // fails, closeCode() stays 0.
      closeCode_ = ec == ws::error::closed ? static_cast<int>(ws_.reason().code) : -1;
      closeReason_ = std::string(ws_.reason().reason.data(), ws_.reason().reason.size());
      return std::nullopt;
    }
    return Received{ws_.got_text(), beast::buffers_to_string(buffer.data())};
  }

  bool write(std::string_view data, bool text) override {
    error_code ec;
    ws_.text(text);
    ws_.write(net::buffer(data), ec);
    return !ec;
  }

  // Writes below the WebSocket layer, so the bytes go out without framing and a script can send
  // malformed frames.
  bool writeRaw(std::string_view bytes) override {
    error_code ec;
    net::write(ws_.next_layer(), net::buffer(bytes), ec);
    return !ec;
  }

  void close(int code, std::string_view reason) override {
    error_code ec;
    ws_.close(ws::close_reason(static_cast<ws::close_code>(code), reason), ec);
  }

  void drop() override {
    error_code ec;
    // With a linger time of zero, close sends a reset instead of an orderly end, so the client
    // sees a broken connection.
    socket().set_option(net::socket_base::linger(true, 0), ec);
    forget_(socket().native_handle());
    socket().close(ec);
  }

  void shutdown() override { ::shutdown(socket().native_handle(), SHUT_RDWR); }

  bool waitForEof(int seconds) override {
    // Waits in slices of 100 ms, ten to a second: 3 seconds allow 30 rounds. A round that finds
    // data ends sooner, so a client that keeps sending can shorten the total wait.
    pollfd p{socket().native_handle(), POLLIN, 0};
    for (int waited = 0; waited < seconds * 10; ++waited) {
      if (::poll(&p, 1, 100) > 0) {
        char byte;
        const auto n = ::recv(p.fd, &byte, 1, MSG_PEEK);
        // Zero means the client ended the stream; an error such as a reset counts as the end too.
        if (n <= 0) return true;
        // Something still arriving (a close frame): drain it and keep waiting.
        char sink[4096];
        if (::recv(p.fd, sink, sizeof sink, 0) <= 0) return true;
      }
    }
    return false;
  }

  int closeCode() const override { return closeCode_; }
  std::string closeReason() const override { return closeReason_; }
  std::string header(std::string_view name) const override {
    auto it = request_.find(name);
    return it == request_.end() ? std::string() : std::string(it->value());
  }
  std::string target() const override { return std::string(request_.target()); }
  std::string serverName() const override { return serverName_; }

 private:
  ws::stream<Transport> ws_;
  std::function<void(int)> forget_;
  beast::flat_buffer buffer_;
  http::request<http::string_body> request_;
  int closeCode_ = 0;
  std::string closeReason_;
  std::string serverName_;
};

}  // namespace

// Shared by the accept thread, the peer threads and the destructor. The mutex guards peers and
// fds; script, tls and port are set before the accept thread starts and not reassigned afterwards.
struct TestServer::State {
  net::io_context ioc;
  tcp::acceptor acceptor{ioc};
  std::optional<ssl::context> tls;
  Script script;
  std::thread acceptThread;
  std::mutex mutex;
  std::vector<std::thread> peers;
  std::vector<int> fds;
  std::atomic<int> accepted{0};
  unsigned short port = 0;

  void run() {
    for (;;) {
      tcp::socket socket(ioc);
      error_code ec;
      acceptor.accept(socket, ec);
      // The way out of the loop: the destructor shuts the listening socket down and the blocked
      // accept fails.
      if (ec) return;
      socket.set_option(tcp::no_delay(true), ec);
      ++accepted;
      std::lock_guard lock(mutex);
      // Listed before its thread starts, so the peer cannot try to forget a descriptor that is not
      // there yet.
      fds.push_back(socket.native_handle());
      peers.emplace_back([this, s = std::move(socket)]() mutable { serve(std::move(s)); });
    }
  }

  // A descriptor leaves the list before it is closed, so that the destructor never shuts
  // down a number the system has handed out again.
  void forget(int fd) {
    std::lock_guard lock(mutex);
    std::erase(fds, fd);
  }

  void serve(tcp::socket socket) {
    auto forgetter = [this](int fd) { forget(fd); };
    if (tls) {
      PeerImpl<ssl::stream<tcp::socket>> peer(ssl::stream<tcp::socket>(std::move(socket), *tls), forgetter);
      // A client that rejects the certificate ends here, without the script being run.
      if (peer.tlsHandshake()) script(peer);
    } else {
      PeerImpl<tcp::socket> peer(std::move(socket), forgetter);
      script(peer);
    }
  }
};

TestServer::TestServer(Script script, std::optional<TlsFiles> tls) : state_(std::make_shared<State>()) {
  state_->script = std::move(script);
  if (tls) {
    state_->tls.emplace(ssl::context::tls_server);
    state_->tls->use_certificate_chain_file(tls->certificate);
    state_->tls->use_private_key_file(tls->key, ssl::context::pem);
  }
  // Port 0 lets the system choose a free one; the real number is read back once the socket is
  // bound.
  tcp::endpoint endpoint(net::ip::make_address("127.0.0.1"), 0);
  state_->acceptor.open(endpoint.protocol());
  state_->acceptor.set_option(net::socket_base::reuse_address(true));
  state_->acceptor.bind(endpoint);
  state_->acceptor.listen();
  state_->port = state_->acceptor.local_endpoint().port();
  state_->acceptThread = std::thread([s = state_.get()] { s->run(); });
}

TestServer::~TestServer() {
  // Blocking calls on other threads are woken by shutting the descriptors down, which is safe
  // across threads where closing the asio objects would not be.
  ::shutdown(state_->acceptor.native_handle(), SHUT_RDWR);
  // Joined first, so no new peer can be added while the lists are being emptied.
  state_->acceptThread.join();
  std::vector<std::thread> peers;
  {
    std::lock_guard lock(state_->mutex);
    for (int fd : state_->fds) ::shutdown(fd, SHUT_RDWR);
    // Moved out so the joins below run without the lock: a finishing peer needs it in forget(),
    // and holding it would deadlock.
    peers.swap(state_->peers);
  }
  for (auto& t : peers) t.join();
}

unsigned short TestServer::port() const { return state_->port; }
// Counts accepted TCP connections, including those whose TLS or WebSocket handshake later fails.
int TestServer::connections() const { return state_->accepted.load(); }

}  // namespace testing_ws
