#pragma once
// A loopback WebSocket server for the tests, on port 0. Each accepted TCP connection runs the
// test's script on a thread of its own with blocking calls, so a script reads top to bottom.
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace testing_ws {

struct TlsFiles {
  std::string certificate;  // PEM
  std::string key;          // PEM
};

struct Received {
  bool text = false;
  std::string data;
};

class Peer {
 public:
  virtual ~Peer() = default;
  // Reads the upgrade request and accepts it. False when the client went away.
  virtual bool accept() = 0;
  // Reads the upgrade request and answers it with a plain HTTP reply instead.
  virtual void refuse(int status, std::string_view reason, std::string_view body) = 0;
  // The next message; nullopt when the connection ended (closeCode() then tells how).
  virtual std::optional<Received> read() = 0;
  virtual bool write(std::string_view data, bool text = false) = 0;
  // Bytes straight onto the connection, past the WebSocket layer.
  virtual bool writeRaw(std::string_view bytes) = 0;
  virtual void close(int code, std::string_view reason) = 0;
  // Ends the TCP connection without a close handshake (a reset).
  virtual void drop() = 0;
  // Shuts the connection down without a close frame; safe while another thread reads.
  virtual void shutdown() = 0;
  // Blocks until the client ends the TCP connection (or `seconds` pass); true if it did.
  virtual bool waitForEof(int seconds) = 0;
  virtual int closeCode() const = 0;
  virtual std::string closeReason() const = 0;
  virtual std::string header(std::string_view name) const = 0;
  virtual std::string target() const = 0;
  virtual std::string serverName() const = 0;  // SNI sent by the client (TLS only)
};

class TestServer {
 public:
  using Script = std::function<void(Peer&)>;
  explicit TestServer(Script script, std::optional<TlsFiles> tls = std::nullopt);
  ~TestServer();  // stops accepting, unblocks and joins every connection
  unsigned short port() const;
  int connections() const;  // accepted so far

  struct State;

 private:
  std::shared_ptr<State> state_;
};

}  // namespace testing_ws
