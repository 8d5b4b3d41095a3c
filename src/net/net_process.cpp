#include "net/net_process.h"

#include <chrono>
#include <exception>

#include "core/text_util.h"
#include "net/game_web_socket_client.h"
#include "net/messages/base_model.h"
#include "platform/engine/engine.h"
#include "platform/log/log.h"
#include "platform/settings/settings.h"
#include "shell_version.h"

namespace lifeshell {

namespace log = platform::log;

NetProcess* NetProcess::It = nullptr;
std::map<int, MessegeCallBack> NetProcess::ResonponseCallDic;

namespace {

void call(const MessegeCallBack& handler, const GameMsg* msg, int code) {
  if (!handler) return;
  try {
    auto copy = handler;  // a handler may register another for its own code
    copy(msg);
  } catch (const std::exception& e) {
    log::Errorf("NetProcess: handler of {} failed: {}", code, e.what());
  }
}

}  // namespace

platform::websocket::Options ShellSocketOptions() {
  platform::websocket::Options options;
  options.userAgent = UserAgent();
  return options;
}

NetProcess::Settings NetProcess::SettingsFrom(const platform::Settings& settings) {
  Settings out;
  out.maxFrameBytes = settings.integer("net.maxFrameBytes", out.maxFrameBytes);
  out.socket.caFile = settings.text("net.caFile");
  if (!out.socket.caFile.empty()) {
    if (const std::string problem = platform::websocket::CheckCaFile(out.socket.caFile); !problem.empty())
      log::Errorf("settings: net.caFile \"{}\": {}; every wss connection will fail", out.socket.caFile, problem);
  }
  return out;
}

NetProcess* NetProcess::Create(platform::Engine& engine, Settings settings) {
  platform::SceneObject* object = engine.createObject("NetProcess2");
  object->setPersistent(true);
  auto* process = object->addComponent<NetProcess>(std::move(settings));
  It = process;
  process->init();
  return process;
}

NetProcess::NetProcess(Settings settings)
    : sockets_(std::make_unique<platform::websocket::Context>()), settings_(std::move(settings)) {
  webSocketClient = std::make_unique<DNet::GameWebSocketClient>("mytest", 2, *sockets_, settings_.maxFrameBytes);
  webSocketClient->socketOptions = settings_.socket;
}

NetProcess::~NetProcess() {
  StopHeartbeat();
  webSocketClient.reset();
  if (It == this) It = nullptr;
}

void NetProcess::awake() {
  // Connection events and messages are delivered while the frame loop polls the sockets.
  pollHook_ = engine().addFrameHook([sockets = sockets_.get()] { sockets->poll(); });
  hooked_ = true;
  if (It == nullptr) {
    It = this;
    init();
  }
}

void NetProcess::onDestroy() {
  StopHeartbeat();
  webSocketClient->onEventChangeFn = nullptr;
  webSocketClient->onReceiveMessageFn = nullptr;
  // A normal close (1000) for the server, which else sees the connection simply drop.
  webSocketClient->CloseWebSocket();
  sockets_->drain(kCloseWait);
  if (hooked_) engine().removeFrameHook(pollHook_);
  hooked_ = false;
  if (It == this) It = nullptr;
}

double NetProcess::now() const { return engine().time(); }

void NetProcess::init() {
  if (initialised_) return;
  initialised_ = true;
  webSocketClient->onEventChangeFn = [this](const std::string& status, int code, const std::string& error) {
    OnEventChangeFn(status, code, error);
  };
  webSocketClient->onReceiveMessageFn = [this](const GameMsg& msg) { OnReceiveMessageFn(msg); };
  updateTime = now();
}

void NetProcess::Connect(const std::string& address) {
  if (address.empty()) return;
  url = address;
  webSocketClient->Connect(url);
  isOtherLogin = false;
}

void NetProcess::SendRequest(const GameMsg& gameMsg, MessegeCallBack msgCallBack) {
  if (msgCallBack) ResonponseCallDic[gameMsg.code] = std::move(msgCallBack);
  webSocketClient->Send(gameMsg);
}

void NetProcess::SendRequest(int msgType, std::span<const std::uint8_t> bytes, MessegeCallBack msgCallBack) {
  SendRequest(GameMsg(static_cast<std::int16_t>(msgType), std::make_shared<ByteBuffer>(ByteBuffer::FromBytes(bytes))),
              std::move(msgCallBack));
}

void NetProcess::SendRequest(int msgType, BaseModel& baseModel, MessegeCallBack msgCallBack) {
  auto body = std::make_shared<ByteBuffer>();
  baseModel.WriteTo(*body);
  SendRequest(GameMsg(static_cast<std::int16_t>(msgType), std::move(body)), std::move(msgCallBack));
}

void NetProcess::SendRequest(int msgType, MessegeCallBack msgCallBack) {
  SendRequest(GameMsg(static_cast<std::int16_t>(msgType)), std::move(msgCallBack));
}

void NetProcess::RegisterCallBack(int msgType, MessegeCallBack msgCallBack) {
  if (msgCallBack) ResonponseCallDic[static_cast<std::int16_t>(msgType)] = std::move(msgCallBack);
}

void NetProcess::Reset() { updateTime = now(); }

void NetProcess::UpdateBreath() {
  // Engine time moves in whole frames; the margin keeps exactly 5 seconds from counting as more.
  if (now() - updateTime > kSilenceLimit + 1e-6) {
    log::Log("CloseConnect=" + LocalTimeText("%Y-%m-%d %H:%M:%S"));
    updateTime = now();
    ForceDisconnect();
  }
}

void NetProcess::ForceDisconnect() { webSocketClient->ForceDisconnect(true); }

void NetProcess::ReConnect() {
  if (isOtherLogin) return;
  // The scripts may have connected meanwhile: a live connection (or one being opened) stays.
  if (webSocketClient->hasConnection()) return;
  log::Log("ReConnect:");
  if (url.empty()) {
    if (settings_.openOfflineUI) {
      settings_.openOfflineUI();
    } else {
      log::Warning("NetProcess: no address to reconnect to and no way to open \"OfflineUI\"");
    }
    return;
  }
  webSocketClient->Connect(url);
}

void NetProcess::OnEventChangeFn(const std::string& result, int code, const std::string& error) {
  log::Log(result + ":" + std::to_string(code) + ":" + error);
  if (result == DNet::NetWorkStateName(DNet::NetWorkState::Connected)) {
    // Silence is counted from the open: a connection that has just come up after a long
    // outage is not silent, and the check must not close it at once.
    updateTime = now();
    StartHeartbeat();
    call(loginCallBack, nullptr, 0);
    reconnectTick = 0;
    return;
  }
  if (reconnectPending_) return;
  reconnectPending_ = true;
  invoke(
      [this] {
        reconnectPending_ = false;
        ReConnect();
      },
      kReconnectDelay);
}

void NetProcess::OnReceiveMessageFn(const GameMsg& gameMsg) {
  updateTime = now();
  switch (gameMsg.code) {
    case kHeart_Rsp: return;
    case kHeartBeat: webSocketClient->Send(GameMsg(kHeart_Rsp)); return;
    case kOtherLogin:
      isOtherLogin = true;
      StopHeartbeat();
      break;
    default: break;
  }
  auto it = ResonponseCallDic.find(gameMsg.code);
  if (it != ResonponseCallDic.end()) call(it->second, &gameMsg, gameMsg.code);
}

// ---- heartbeat -----------------------------------------------------------------------------

void NetProcess::StartHeartbeat() {
  if (headthread.joinable()) return;
  headthread = std::jthread(HeartbeatThread, webSocketClient.get(), engine().timeSource(),
                           engine().timeSource()->now());
}

void NetProcess::StopHeartbeat() {
  // A stop request wakes the thread's wait at once; it is joined rather than abandoned.
  if (!headthread.joinable()) return;
  headthread.request_stop();
  headthread.join();
  headthread = std::jthread();
}

void NetProcess::HeartbeatThread(std::stop_token stop, DNet::GameWebSocketClient* client,
                                 std::shared_ptr<platform::TimeSource> time, double started) {
  // The beats are counted from the engine time at which the heartbeat was started, not from
  // when this thread got to run, so a thread scheduled late does not shift them. After a long
  // stall (a paused application) the count starts again instead of sending a burst.
  double next = started;
  while (!stop.stop_requested()) {
    client->Send(GameMsg(kHeartBeat));  // does nothing while disconnected
    next += kHeartbeatInterval;
    if (time->now() > next) next = time->now() + kHeartbeatInterval;
    if (!time->waitUntil(next, stop)) return;
  }
}

}  // namespace lifeshell
