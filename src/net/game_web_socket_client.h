#pragma once
// DNet::GameWebSocketClient: game messages over one WebSocket connection. Outgoing messages are
// framed (Encoder), incoming binary messages are reassembled into frames and handed to the
// owner as GameMsg; connection events go to the owner's event callback. The WebSocket itself
// is the platform's; its events arrive while the owner's loop polls the socket context.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "net/game_msg.h"
#include "platform/websocket/websocket.h"

class CDecompress;

namespace DNet {

class Buffer;

enum class NetWorkState { Closed = 0, Connected = 1, Disconnected = 2, ConnectError = 3, ConnectTimeOut = 4 };
// The member's name, as the event text: "Closed", "Connected", ...
const char* NetWorkStateName(NetWorkState state);

using LuaFunctionEvent = std::function<void(const std::string& status, int statusCode, const std::string& error)>;
using LuaFunctionMessage = std::function<void(const GameMsg& msg)>;

class GameWebSocketClient {
 public:
  // Frames whose length field announces more than this are a broken stream.
  static constexpr std::int64_t kDefaultMaxFrameBytes = std::int64_t{16} << 20;
  static constexpr std::uint32_t kDecompressWindow = 1u << 20;

  GameWebSocketClient(std::string clientName, int msgProtocolType, platform::websocket::Context& sockets,
                      std::int64_t maxFrameBytes = kDefaultMaxFrameBytes);
  ~GameWebSocketClient();
  GameWebSocketClient(const GameWebSocketClient&) = delete;
  GameWebSocketClient& operator=(const GameWebSocketClient&) = delete;

  void Connect(const std::string& address);
  bool webSocketOpen() const;  // any thread
  // A connection exists: open, or still being opened (any thread).
  bool hasConnection() const;

  // The sends may come from any thread; each does nothing without an open connection.
  void Send(const GameMsg& msg);
  void SendBufferAl(std::optional<std::span<const std::uint8_t>> gameMsg, const std::string& msgId);
  void SendBuffer(const std::shared_ptr<Buffer>& sendBuffer, bool recycle);
  void SendMessage(std::string_view message);
  void SendBinary(std::span<const std::uint8_t> buffer);

  // The type-2 frame of a body: 4-byte big-endian (body length + 2), the 2-byte big-endian code
  // parsed from messageName, the body. A name that is not a number gives code 0.
  static std::vector<std::uint8_t> Encoder(std::span<const std::uint8_t> gameMsg, std::string_view messageName);

  void ResetMsgDataDecompresser();
  void CloseWebSocket();
  void CloseWebSocketWithMsg(int code, std::string_view msg);
  void Disconnect();
  void ForceDisconnect(bool triggerErrorEvent);
  void Dispose();

  // Reassembly of one incoming binary message (the socket's binary handler; tests call it).
  void ProcessBuffer(std::span<const std::uint8_t> data);

  std::string clientName;
  int msgProtocolType;
  LuaFunctionEvent onEventChangeFn;
  LuaFunctionMessage onReceiveMessageFn;
  std::string needDecompressMsgName = "1001";
  std::unique_ptr<CDecompress> msgDataDecompresser;
  int packetLenMin;
  int packetHeadLenOffest;
  std::shared_ptr<Buffer> mReceiveBuffer;
  int mExpected = 0;
  int mOffset = 0;
  // Kept for the scripts; the client itself does not use them.
  std::string heartMsgId;
  int heartSendInIntervalTime = 4;
  float lastHeartSendTime = 0;
  bool canSendHeartPack = false;
  std::chrono::milliseconds PingFrequnecy{0};

  // Used for every later Connect (trusted certificates, time limits).
  platform::websocket::Options socketOptions;

  std::int64_t maxFrameBytes() const { return maxFrameBytes_; }

 private:
  const platform::websocket::WebSocket* current() const;
  void SendBytes(std::span<const std::uint8_t> bytes);
  void Event(NetWorkState state, int code, const std::string& error);
  void OnOpen();
  void OnError(const platform::websocket::Error& error);
  void OnClosed();
  void ResetReassembly();
  // Leaves the bytes from `offset` on, a partial frame, in the receive buffer.
  void KeepPartial(const std::shared_ptr<Buffer>& receive, std::span<const std::uint8_t> bytes, int offset);
  void EnqueuePacker(std::span<const std::uint8_t> frame, int expected);
  // The frame length at `offset` of the receive buffer, by protocol type.
  std::int64_t LengthAt(std::span<const std::uint8_t> bytes, int offset) const;
  void DropBrokenStream(const std::string& why);

  platform::websocket::Context& sockets_;
  const std::int64_t maxFrameBytes_;
  std::uint64_t generation_ = 0;  // counts dropped connections
  std::uint64_t reassemblyResets_ = 0;
  // The heartbeat thread sends through the current connection while the main thread replaces
  // it, so the pointer is guarded, and sends happen under the lock so that the connection is
  // always destroyed on the main thread.
  mutable std::mutex socketMutex_;
  std::unique_ptr<platform::websocket::WebSocket> mWebSocket;
};

}  // namespace DNet
