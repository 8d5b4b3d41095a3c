/*
 * Keeps named game clients under one scene component and drives the socket context they share.
 * awake installs a frame hook that polls the context, onDestroy closes the clients' sockets and
 * removes the hook, and the destructor frees the clients. Callers get raw pointers that clients_
 * owns.
 */
#include "net/network_manager.h"

#include <exception>

#include "net/game_web_socket_client.h"
#include "platform/engine/engine.h"
#include "platform/log/log.h"
#include "platform/websocket/websocket.h"

namespace lifeshell {

NetworkManager* NetworkManager::Instance = nullptr;

NetworkManager* NetworkManager::instance(platform::Engine& engine) {
  // A component already being torn down is not handed out; a new one takes its place in Instance,
  // which is why teardown clears Instance only when it still equals this.
  if (Instance != nullptr && !Instance->destroying()) return Instance;
  Instance = engine.createObject("NetworkManager")->addComponent<NetworkManager>();
  return Instance;
}

NetworkManager::NetworkManager() : sockets_(std::make_unique<platform::websocket::Context>()) {}

NetworkManager::~NetworkManager() {
  clients_.clear();  // before the socket loop they use
  if (Instance == this) Instance = nullptr;
}

void NetworkManager::awake() {
  // The hook holds a bare pointer to the context, so onDestroy must remove it before sockets_ is
  // freed.
  pollHook_ = engine().addFrameHook([sockets = sockets_.get()] { sockets->poll(); });
  hooked_ = true;
  if (Instance == nullptr) Instance = this;
}

void NetworkManager::onDestroy() {
  try {
    DisconnectAllGameClient();
  } catch (const std::exception& e) {
    // Teardown goes on; the failure is only reported.
    platform::log::Errorf("NetworkManager: {}", e.what());
  }
  if (hooked_) engine().removeFrameHook(pollHook_);
  hooked_ = false;
  if (Instance == this) Instance = nullptr;
}

DNet::GameWebSocketClient* NetworkManager::InitGameClient(const std::string& clientName, int msgProtocolType) {
  for (auto& client : clients_) {
    // A known name returns the client as first created; msgProtocolType is then ignored.
    if (client->clientName == clientName) return client.get();
  }
  clients_.push_back(std::make_unique<DNet::GameWebSocketClient>(clientName, msgProtocolType, *sockets_));
  return clients_.back().get();
}

void NetworkManager::DisconnectGameClient(const std::string& name) {
  for (auto& client : clients_) {
    if (client->clientName == name) client->CloseWebSocket();
  }
}

void NetworkManager::DisconnectAllGameClient() {
  for (auto& client : clients_) client->CloseWebSocket();
}

}  // namespace lifeshell
