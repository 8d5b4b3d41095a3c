#pragma once
// The dev server's sockets: one HTTP listener (gateway, user center, game API, downloads,
// telemetry, control) and one WebSocket listener (the game connection), both on 127.0.0.1
// and both served by one I/O thread. Beast lives only in server.cpp.
#include <cstdint>
#include <memory>
#include <string>

#include "config.h"

namespace devserver {

class Backend;
class Recorder;

class Server {
 public:
  explicit Server(Config config);
  ~Server();
  Server(const Server&) = delete;
  Server& operator=(const Server&) = delete;

  // Binds both listeners on the loopback address; port 0 picks a free port. False with
  // `error` set when a port cannot be had.
  bool listen(std::uint16_t httpPort, std::uint16_t wsPort, std::string* error);
  std::uint16_t httpPort() const;
  std::uint16_t wsPort() const;
  std::string httpBase() const;  // "http://127.0.0.1:<port>"
  std::string wsBase() const;    // "ws://127.0.0.1:<port>"

  // Ends `run` on SIGINT or SIGTERM. Call before `run`.
  void stopOnSignals();
  // Serves until `stop`; returns when the listeners and connections are gone.
  void run();
  // Safe from any thread.
  void stop();

  Backend& backend();
  Recorder& recorder();

  struct Impl;  // defined in server.cpp, where the sessions reach it

 private:
  std::unique_ptr<Impl> impl_;
};

}  // namespace devserver
