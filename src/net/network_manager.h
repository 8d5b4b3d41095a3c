#pragma once
// NetworkManager: a registry of further named game clients on the scene object
// "NetworkManager", with their own socket loop polled every frame.
#include <memory>
#include <string>
#include <vector>

#include "platform/engine/object.h"

namespace platform {
class Engine;
namespace websocket {
class Context;
}
}  // namespace platform

namespace DNet {
class GameWebSocketClient;
}

namespace lifeshell {

class NetworkManager final : public platform::Component {
 public:
  static NetworkManager* Instance;
  // The existing component, or a new one on a new object "NetworkManager".
  static NetworkManager* instance(platform::Engine& engine);

  NetworkManager();
  ~NetworkManager() override;

  // The registered client of that name, or a new one with that name and protocol type.
  DNet::GameWebSocketClient* InitGameClient(const std::string& clientName, int msgProtocolType);
  void DisconnectGameClient(const std::string& name);
  void DisconnectAllGameClient();
  std::size_t clientCount() const { return clients_.size(); }

 protected:
  void awake() override;
  void onDestroy() override;

 private:
  std::unique_ptr<platform::websocket::Context> sockets_;
  std::vector<std::unique_ptr<DNet::GameWebSocketClient>> clients_;
  std::uint64_t pollHook_ = 0;
  bool hooked_ = false;
};

}  // namespace lifeshell
