#pragma once
// Everything the dev server answers, apart from the sockets: the gateway, the user center,
// the game API, the download folder, the telemetry sink, the inspection and control routes,
// and the game messages of the WebSocket. Single-threaded: the server calls it from its one
// I/O thread. Beast stays out of here so that this part builds and tests quickly.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "config.h"
#include "game_backend.h"
#include "record.h"

namespace devserver {

struct HttpRequest {
  std::string method;  // "GET", "HEAD", "POST", ...
  std::string target;  // path and query as received
  std::optional<std::string> authorization;
  std::string userAgent;
  std::string body;
};

struct HttpReply {
  int status = 200;
  std::string contentType = "application/json;charset=UTF-8";
  std::string body;
  // Set for a download: the file to send (GET) or whose length to give (HEAD).
  std::string filePath;
  std::uintmax_t fileSize = 0;
};

// What a control request asks of the game connections.
enum class GameAction { Send, Close, Drop };

class Backend {
 public:
  // Carries out `action` on every open game connection (for Send, the message to send) and
  // returns how many there were. Set by the server.
  using GameControl = std::function<int(GameAction action, int code, const std::string& body)>;

  explicit Backend(Config config);
  ~Backend();
  Backend(const Backend&) = delete;
  Backend& operator=(const Backend&) = delete;

  // The server's own base addresses, "http://127.0.0.1:port" and "ws://127.0.0.1:port".
  void setAddresses(std::string http, std::string ws);
  void setGameControl(GameControl control);
  Recorder& recorder();

  HttpReply handleHttp(const HttpRequest& request);

  // Game connections: ids are given by `openGame`; `onGameData` takes the bytes of one
  // binary WebSocket message.
  int openGame(std::string_view peer);
  GameOutput onGameData(int session, std::string_view data);
  // A frame the server sends on its own (heartbeats, control requests), recorded like
  // every reply.
  std::string outgoing(int session, int code, std::string_view body);
  void closeGame(int session, std::string_view how);
  int heartbeatMs() const;

 private:
  struct State;
  std::unique_ptr<State> state_;
};

}  // namespace devserver
