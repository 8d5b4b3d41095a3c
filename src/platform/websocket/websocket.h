#pragma once
// WebSocket client (ws and wss). Every event is delivered from Context::poll(), which the frame
// loop calls on the main thread; sends may come from any thread. Boost.Beast stays in the .cpp.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>

namespace platform::websocket {

// The I/O loop shared by any number of sockets. It keeps itself busy (a work guard), so poll()
// may be called every frame whether or not a socket exists.
class Context {
 public:
  Context();
  // Aborts every socket still alive (their handlers are not called any more). Handles may
  // outlive the context; they then do nothing.
  ~Context();
  Context(const Context&) = delete;
  Context& operator=(const Context&) = delete;

  // Runs every handler that is ready, without blocking; returns how many ran. Main thread.
  std::size_t poll();
  // Blocks up to `limit` for the next handler, then runs all that are ready. Tests and tools.
  std::size_t runFor(std::chrono::milliseconds limit);
  // Runs the loop until every connection has ended (closes that were asked for finish their
  // handshake) or `limit` passes; true when all ended. For the end of the run: the destructor
  // aborts what is left, and an aborted connection sends no close frame.
  bool drain(std::chrono::milliseconds limit);

  struct Core;

 private:
  std::shared_ptr<Core> core_;
  friend class WebSocket;
};

struct Options {
  // From the start of open() to the end of the upgrade (resolve, connect, TLS, HTTP).
  std::chrono::milliseconds openTimeout{30000};
  // How long a close waits for the peer's answer before the connection is dropped.
  std::chrono::milliseconds closeTimeout{5000};
  // wss: a PEM file of certificates to trust in addition to (or instead of) the system's.
  std::string caFile;
  bool systemCertificates = true;
  // Incoming messages larger than this end the connection with an error.
  std::size_t maxMessageBytes = 64u << 20;
  // Outgoing messages: one frame each, masked and written in chunks of this size. The library's
  // defaults (fragments of 4 KiB) cost several times the throughput on large messages; see
  // docs/websocket.md for the measurements.
  bool autoFragment = false;
  std::size_t writeBufferBytes = 64u << 10;
  std::string userAgent = "lifeshell";
};

struct Error {
  std::string text;         // what failed, in the library's words
  int httpStatus = 0;       // status of the upgrade reply when the server sent one, else 0
  std::string httpMessage;  // its reason phrase ("Forbidden")
  std::string httpBody;
  bool hasResponse() const { return httpStatus != 0; }
};

// What is wrong with a file given as Options::caFile: "" when it holds at least one PEM
// certificate, otherwise the reason ("No such file or directory", "holds no PEM certificate").
std::string CheckCaFile(const std::string& path);

// Close code sent and reported when a connection ends without a close handshake.
inline constexpr int kAbnormalClose = 1006;

class WebSocket {
 public:
  using OpenHandler = std::function<void()>;
  using BinaryHandler = std::function<void(std::span<const std::uint8_t>)>;
  using TextHandler = std::function<void(std::string_view)>;
  using ClosedHandler = std::function<void(int code, const std::string& reason)>;
  using ErrorHandler = std::function<void(const Error&)>;

  WebSocket(Context& context, std::string url, Options options = {});
  // Detaches the handlers and closes the connection (the close handshake goes on without us).
  ~WebSocket();
  WebSocket(const WebSocket&) = delete;
  WebSocket& operator=(const WebSocket&) = delete;

  // Handlers: set and cleared on the main thread. A connection ends with exactly one closed or
  // error event (none once the handlers are cleared).
  void onOpen(OpenHandler handler);
  void onBinary(BinaryHandler handler);
  void onText(TextHandler handler);
  void onClosed(ClosedHandler handler);
  void onError(ErrorHandler handler);
  void clearHandlers();

  // Starts connecting; the result arrives as the open or the error event. Once per socket.
  void open();
  // True from the open event until a close is requested or the connection ends. Any thread.
  bool isOpen() const;

  // Any thread. The bytes are copied; messages go out in call order, one write at a time.
  // Nothing is sent when the socket is not open by the time the write is taken up.
  void send(std::span<const std::uint8_t> bytes);
  void send(std::span<const std::uint8_t> bytes, std::size_t offset, std::size_t count);
  void sendText(std::string_view text);

  // Starts the close handshake (after the writes already queued). Code 1000 by default; codes
  // that may not be sent are replaced by 1000, reasons are cut to the 123 bytes a frame allows.
  void close();
  void close(int code, std::string_view reason);

  const std::string& url() const { return url_; }

  class Connection;

 private:
  std::shared_ptr<Context::Core> core_;
  std::shared_ptr<Connection> connection_;
  std::string url_;
};

}  // namespace platform::websocket
