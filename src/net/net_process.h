#pragma once
// NetProcess: the game's one live connection to the game server, on the persistent object
// "NetProcess2". It owns a type-2 GameWebSocketClient, keeps the connection alive with a
// heartbeat thread, answers the server's heartbeats, reconnects 3 seconds after every error,
// stops for good on another login, and routes each message to the handler of its code.
// At most one reconnection waits at a time, and a reconnection never replaces a connection
// that is open or opening: errors that come while one waits (a refused attempt, the silence
// check) add none, so a server that cannot be reached is tried every 3 seconds.
//
// Its sockets are polled by a frame hook, so connection events and messages arrive at the
// start of a frame on the main thread. The heartbeat thread waits on engine time.
#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <span>
#include <stop_token>
#include <string>
#include <thread>

#include "net/game_msg.h"
#include "platform/engine/clock.h"
#include "platform/engine/object.h"
#include "platform/websocket/websocket.h"

class BaseModel;

namespace platform {
class Settings;
}

namespace DNet {
class GameWebSocketClient;
}

namespace lifeshell {

// A handler of one message code. `msgData` is null for the login callback, called on open.
using MessegeCallBack = std::function<void(const GameMsg* msgData)>;

// The socket options of the shell's connections: its User-Agent on the upgrade.
platform::websocket::Options ShellSocketOptions();

struct NetProcessSettings {
  std::int64_t maxFrameBytes = std::int64_t{16} << 20;         // settings "net.maxFrameBytes"
  platform::websocket::Options socket = ShellSocketOptions();  // "net.caFile" for wss
  // Opens the dialog "OfflineUI" through the dialog loader.
  std::function<void()> openOfflineUI;
};

class NetProcess final : public platform::Component {
 public:
  using Settings = NetProcessSettings;
  // Reads the "net" keys of the deployment settings.
  static Settings SettingsFrom(const platform::Settings& settings);

  static constexpr int kHeartBeat = 1001;
  static constexpr int kHeart_Rsp = 1002;
  static constexpr int kOtherLogin = 4503;
  static constexpr double kReconnectDelay = 3;
  static constexpr double kSilenceLimit = 5;
  static constexpr double kHeartbeatInterval = 3;
  // How long the end of the run waits for the server to answer our close (wall time).
  static constexpr std::chrono::milliseconds kCloseWait{1000};

  static NetProcess* It;
  static std::map<int, MessegeCallBack> ResonponseCallDic;

  // Creates the persistent object "NetProcess2" with the component and makes it It.
  static NetProcess* Create(platform::Engine& engine, Settings settings = {});

  explicit NetProcess(Settings settings = {});
  ~NetProcess() override;

  void init();
  void Connect(const std::string& url);
  void SendRequest(const GameMsg& gameMsg, MessegeCallBack msgCallBack);
  void SendRequest(int msgType, std::span<const std::uint8_t> bytes, MessegeCallBack msgCallBack);
  void SendRequest(int msgType, BaseModel& baseModel, MessegeCallBack msgCallBack);
  void SendRequest(int msgType, MessegeCallBack msgCallBack);
  void RegisterCallBack(int msgType, MessegeCallBack msgCallBack);
  void Reset();
  void UpdateBreath();
  void ForceDisconnect();
  void ReConnect();

  void OnEventChangeFn(const std::string& result, int code, const std::string& error);
  void OnReceiveMessageFn(const GameMsg& gameMsg);

  bool heartbeatRunning() const { return headthread.joinable(); }
  bool reconnectPending() const { return reconnectPending_; }
  DNet::GameWebSocketClient& client() { return *webSocketClient; }
  platform::websocket::Context& sockets() { return *sockets_; }

  std::unique_ptr<platform::websocket::Context> sockets_;  // before the client, which uses it
  std::unique_ptr<DNet::GameWebSocketClient> webSocketClient;
  MessegeCallBack loginCallBack;
  double updateTime = 0;
  std::string url;
  bool isOtherLogin = false;
  int reconnectTick = 0;
  std::jthread headthread;

 protected:
  void awake() override;
  void onDestroy() override;

 private:
  void StartHeartbeat();
  void StopHeartbeat();
  static void HeartbeatThread(std::stop_token stop, DNet::GameWebSocketClient* client,
                              std::shared_ptr<platform::TimeSource> time, double started);
  double now() const;

  Settings settings_;
  bool initialised_ = false;
  bool reconnectPending_ = false;
  std::uint64_t pollHook_ = 0;
  bool hooked_ = false;
};

}  // namespace lifeshell
