#pragma once
// The game connection's side of the dev server: frames in, answers out, per connection.
// Single-threaded like the rest of the backend.
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "config.h"
#include "record.h"

namespace devserver {

// The answer to one binary WebSocket message: frames to send, then how the connection goes on.
struct GameOutput {
  enum class End {
    None,      // keep reading
    Close,     // a normal close handshake once the frames are sent
    Drop,      // break the link once the frames are sent (no close frame)
    Protocol,  // the stream is unreadable: close with a protocol error
  };
  std::vector<std::string> frames;
  End end = End::None;
};

class GameBackend {
 public:
  static constexpr int kHeartBeat = 1001;
  static constexpr int kHeartReply = 1002;
  static constexpr int kLogin = 4501;
  static constexpr int kOtherLogin = 4503;

  // `tokenKnown` tells whether the user center issued a session token.
  GameBackend(const Config& config, Recorder& recorder, std::function<bool(const std::string&)> tokenKnown);
  ~GameBackend();

  int open(std::string_view peer);
  GameOutput onData(int session, std::string_view data);
  // A frame sent on the server's own account (heartbeats, control requests), recorded.
  std::string outgoing(int session, int code, std::string_view body);
  void close(int session, std::string_view how);

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace devserver
