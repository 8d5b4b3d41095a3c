#pragma once
// A loopback game server for the connection tests: it records every message the client sends
// and can push frames to the client at any moment.
#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "test_server.h"

namespace testing_ws {

// A type-2 frame: 4-byte big-endian length (2 + body), 2-byte big-endian code, body.
std::string frame2(int code, const std::string& body = {});

class GameServer {
 public:
  // `refuseWith` > 0 answers every upgrade with that HTTP status instead.
  explicit GameServer(int refuseWith = 0);
  ~GameServer();

  // The next `count` upgrades are answered with 403 "Forbidden"; later ones are accepted.
  void refuseNext(int count) { refusals_ = count; }

  std::string url() const { return "ws://127.0.0.1:" + std::to_string(server_.port()) + "/"; }
  int connections() const { return server_.connections(); }
  bool connected() const;
  // Every binary message received so far, on any connection.
  std::vector<std::string> received() const;
  std::size_t count(const std::string& message) const;
  // Sends one binary message to the current client; false when none is connected.
  bool push(const std::string& message);
  // Ends the current connection: with the close handshake, or without one (as a dying server).
  void closeClean();
  // The User-Agent of the last upgrade accepted.
  std::string lastUserAgent() const;
  // The close code the client sent on the last connection that ended, -1 when it sent none.
  int lastCloseCode() const;
  void drop();

 private:
  struct Shared {
    mutable std::mutex mutex;
    Peer* peer = nullptr;
    std::vector<std::string> received;
    bool closeRequested = false;
    int lastCloseCode = 0;
    std::string lastUserAgent;
  };
  Shared shared_;
  std::atomic<int> refusals_{0};
  TestServer server_;
};

}  // namespace testing_ws
