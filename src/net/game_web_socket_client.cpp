#include "net/game_web_socket_client.h"

#include <charconv>
#include <cstring>
#include <exception>

#include "core/text_util.h"
#include "net/decompress.h"
#include "net/dnet_buffer.h"
#include "platform/log/log.h"
#include "platform/websocket/websocket.h"

namespace DNet {

namespace log = platform::log;

namespace {

std::uint32_t loadBig32(const std::uint8_t* p) {
  return (std::uint32_t{p[0]} << 24) | (std::uint32_t{p[1]} << 16) | (std::uint32_t{p[2]} << 8) | p[3];
}
std::uint16_t loadBig16(const std::uint8_t* p) { return static_cast<std::uint16_t>((p[0] << 8) | p[1]); }

void appendFrame(std::vector<std::uint8_t>& out, std::span<const std::uint8_t> body, std::int16_t code) {
  const auto length = static_cast<std::uint32_t>(body.size() + 2);
  const auto c = static_cast<std::uint16_t>(code);
  out.reserve(out.size() + 6 + body.size());
  const std::uint8_t header[6] = {static_cast<std::uint8_t>(length >> 24), static_cast<std::uint8_t>(length >> 16),
                                  static_cast<std::uint8_t>(length >> 8),  static_cast<std::uint8_t>(length),
                                  static_cast<std::uint8_t>(c >> 8),       static_cast<std::uint8_t>(c)};
  out.insert(out.end(), header, header + 6);
  out.insert(out.end(), body.begin(), body.end());
}

std::optional<std::int16_t> parseCode(std::string_view name) {
  return lifeshell::ParseInteger<std::int16_t>(name);
}

// "cmd: {3}  -- mExpected大小：{0}  --  available大小：{1} -- packetLenMin{2}", once per frame:
// put together by hand, since a format string parsed per frame costs more than the framing.
void LogFrameLength(std::uint32_t cmd, int expected, int available, int packetLenMin) {
  // A release run filters warnings out: then the line costs one level query per frame.
  if (!log::enabled(log::Level::Warning)) return;
  char text[160];
  char* at = text;
  auto put = [&at](std::string_view part) {
    std::memcpy(at, part.data(), part.size());
    at += part.size();
  };
  auto number = [&at](auto value) { at = std::to_chars(at, at + 12, value).ptr; };
  put("cmd: ");
  number(cmd);
  put("  -- mExpected大小：");
  number(expected);
  put("  --  available大小：");
  number(available);
  put(" -- packetLenMin");
  number(packetLenMin);
  log::Warning(std::string_view(text, static_cast<std::size_t>(at - text)));
}

}  // namespace

const char* NetWorkStateName(NetWorkState state) {
  switch (state) {
    case NetWorkState::Closed: return "Closed";
    case NetWorkState::Connected: return "Connected";
    case NetWorkState::Disconnected: return "Disconnected";
    case NetWorkState::ConnectError: return "ConnectError";
    case NetWorkState::ConnectTimeOut: return "ConnectTimeOut";
  }
  return "Closed";
}

GameWebSocketClient::GameWebSocketClient(std::string clientName, int msgProtocolType,
                                         platform::websocket::Context& sockets, std::int64_t maxFrameBytes)
    : clientName(std::move(clientName)),
      msgProtocolType(msgProtocolType),
      sockets_(sockets),
      // Never past what one buffer may hold, which also keeps header + length inside an int.
      maxFrameBytes_(maxFrameBytes > 0 ? std::min(maxFrameBytes, net_detail::kMaxBufferBytes - 16) : kDefaultMaxFrameBytes) {
  switch (msgProtocolType) {
    case 1: packetLenMin = 8; packetHeadLenOffest = 4; break;
    case 2: packetLenMin = 4; packetHeadLenOffest = 0; break;
    case 3: packetLenMin = 2; packetHeadLenOffest = 0; break;
    default: packetLenMin = 8; packetHeadLenOffest = 4; break;
  }
}

GameWebSocketClient::~GameWebSocketClient() { CloseWebSocket(); }

// ---- connection ----------------------------------------------------------------------------

void GameWebSocketClient::Connect(const std::string& address) {
  CloseWebSocket();
  log::Log("Connect:" + address);
  platform::websocket::Options options = socketOptions;
  // A message may carry a whole frame of the largest allowed size.
  options.maxMessageBytes = std::max<std::size_t>(options.maxMessageBytes, static_cast<std::size_t>(maxFrameBytes_) + 16);
  auto socket = std::make_unique<platform::websocket::WebSocket>(sockets_, address, std::move(options));
  socket->onOpen([this] { OnOpen(); });
  socket->onBinary([this](std::span<const std::uint8_t> data) { ProcessBuffer(data); });
  socket->onText([](std::string_view) {});
  socket->onClosed([this](int, const std::string&) { OnClosed(); });
  socket->onError([this](const platform::websocket::Error& error) { OnError(error); });
  ResetReassembly();
  auto* raw = socket.get();
  {
    std::lock_guard lock(socketMutex_);
    mWebSocket = std::move(socket);
  }
  raw->open();
}

bool GameWebSocketClient::webSocketOpen() const {
  std::lock_guard lock(socketMutex_);
  return mWebSocket && mWebSocket->isOpen();
}

bool GameWebSocketClient::hasConnection() const {
  std::lock_guard lock(socketMutex_);
  return mWebSocket != nullptr;
}

void GameWebSocketClient::Event(NetWorkState state, int code, const std::string& error) {
  if (onEventChangeFn) {
    auto handler = onEventChangeFn;  // the handler may replace itself
    handler(NetWorkStateName(state), code, error);
  }
}

void GameWebSocketClient::OnOpen() {
  if (msgProtocolType == 2) msgDataDecompresser = std::make_unique<CDecompress>(kDecompressWindow);
  Event(NetWorkState::Connected, 0, "");
}

void GameWebSocketClient::OnError(const platform::websocket::Error& error) {
  const platform::websocket::WebSocket* failed = current();
  // The event has only the upgrade reply's status and message; why a connection without one
  // failed (refused, TLS, time-out) goes beside it.
  if (!error.text.empty())
    log::Warningf("GameWebSocketClient {}: connection to {} failed: {}", clientName, failed ? failed->url() : std::string(),
                  error.text);
  const int code = error.hasResponse() ? error.httpStatus : -1;
  Event(NetWorkState::ConnectError, code, error.hasResponse() ? error.httpMessage : std::string());
  // The event's handler may already have connected again; that connection stays.
  if (current() == failed) CloseWebSocket();
}

void GameWebSocketClient::OnClosed() {
  // Closed by the peer: forgotten without an event; the owner's silence check notices.
  std::unique_ptr<platform::websocket::WebSocket> gone;
  {
    std::lock_guard lock(socketMutex_);
    gone = std::move(mWebSocket);
  }
  if (gone) gone->clearHandlers();
}

const platform::websocket::WebSocket* GameWebSocketClient::current() const {
  std::lock_guard lock(socketMutex_);
  return mWebSocket.get();
}

void GameWebSocketClient::CloseWebSocket() {
  std::unique_ptr<platform::websocket::WebSocket> gone;
  {
    std::lock_guard lock(socketMutex_);
    gone = std::move(mWebSocket);
  }
  if (!gone) return;
  gone->clearHandlers();
  gone->close();
  ++generation_;  // a message being reassembled belongs to the connection just dropped
}

void GameWebSocketClient::CloseWebSocketWithMsg(int code, std::string_view msg) {
  std::lock_guard lock(socketMutex_);
  if (mWebSocket) mWebSocket->close(code, msg);
}

void GameWebSocketClient::Disconnect() {
  CloseWebSocket();
  Event(NetWorkState::ConnectError, 0, "");
}

void GameWebSocketClient::ForceDisconnect(bool triggerErrorEvent) {
  if (triggerErrorEvent) Event(NetWorkState::ConnectError, 0, "");
  CloseWebSocket();
}

void GameWebSocketClient::Dispose() { CloseWebSocket(); }

void GameWebSocketClient::ResetMsgDataDecompresser() {
  msgDataDecompresser = std::make_unique<CDecompress>(kDecompressWindow);
}

// ---- sending -------------------------------------------------------------------------------

std::vector<std::uint8_t> GameWebSocketClient::Encoder(std::span<const std::uint8_t> gameMsg,
                                                       std::string_view messageName) {
  std::vector<std::uint8_t> frame;
  const auto code = parseCode(messageName);
  if (!code) {
    log::Errorf("Encoder: message name \"{}\" is not a 16-bit number", messageName);
    return frame;
  }
  appendFrame(frame, gameMsg, *code);
  return frame;
}

void GameWebSocketClient::SendBytes(std::span<const std::uint8_t> bytes) {
  // Under the lock, so that a connection dropped by the main thread is never destroyed here.
  std::lock_guard lock(socketMutex_);
  if (mWebSocket && mWebSocket->isOpen()) mWebSocket->send(bytes);
}

void GameWebSocketClient::Send(const GameMsg& msg) {
  if (!webSocketOpen()) return;
  std::vector<std::uint8_t> frame;
  const ByteBuffer* body = msg.content.get();
  appendFrame(frame, body ? body->buf().first(static_cast<std::size_t>(body->length())) : std::span<const std::uint8_t>{},
              msg.code);
  SendBytes(frame);
}

void GameWebSocketClient::SendBufferAl(std::optional<std::span<const std::uint8_t>> gameMsg, const std::string& msgId) {
  if (!gameMsg || !webSocketOpen()) return;
  const auto frame = Encoder(*gameMsg, msgId);
  if (!frame.empty()) SendBytes(frame);
}

void GameWebSocketClient::SendBuffer(const std::shared_ptr<Buffer>& sendBuffer, bool recycle) {
  if (!sendBuffer) return;
  if (webSocketOpen()) {
    const auto bytes = sendBuffer->buffer();
    const auto from = static_cast<std::size_t>(std::max(0, sendBuffer->position()));
    const auto count = static_cast<std::size_t>(std::max(0, sendBuffer->size()));
    if (from <= bytes.size()) SendBytes(bytes.subspan(from, std::min(count, bytes.size() - from)));
  }
  if (recycle) sendBuffer->Recycle(true);
}

void GameWebSocketClient::SendMessage(std::string_view message) {
  std::lock_guard lock(socketMutex_);
  if (mWebSocket && mWebSocket->isOpen()) mWebSocket->sendText(message);
}

void GameWebSocketClient::SendBinary(std::span<const std::uint8_t> buffer) { SendBytes(buffer); }

// ---- receiving -----------------------------------------------------------------------------

void GameWebSocketClient::ResetReassembly() {
  ++reassemblyResets_;
  if (mReceiveBuffer) mReceiveBuffer->Recycle(true);
  mReceiveBuffer.reset();
  mExpected = 0;
  mOffset = 0;
}

std::int64_t GameWebSocketClient::LengthAt(std::span<const std::uint8_t> bytes, int offset) const {
  const std::uint8_t* p = bytes.data() + offset;
  switch (msgProtocolType) {
    case 1:
    case 2: return static_cast<std::int32_t>(loadBig32(p));
    case 3:
    default: return loadBig16(p);
  }
}

void GameWebSocketClient::ProcessBuffer(std::span<const std::uint8_t> data) {
  // Nothing pending: the frames are read where the socket delivered them, and only a partial
  // frame at the end is copied into a receive buffer. Otherwise the data joins what waits there.
  std::shared_ptr<Buffer> receive;
  std::span<const std::uint8_t> bytes = data;
  if (mReceiveBuffer) {
    receive = mReceiveBuffer;
    receive->BeginWriting(true);
    receive->mWriteBytes(data);
    if (receive->failed()) return DropBrokenStream("the receive buffer refused the data");
    bytes = receive->buffer().first(static_cast<std::size_t>(receive->position()));
  } else if (data.size() > static_cast<std::size_t>(net_detail::kMaxBufferBytes)) {
    return DropBrokenStream("the receive buffer refused the data");
  }

  // Handlers may drop or replace the connection, or reset the reassembly; the rest of this
  // message then goes with it.
  const std::uint64_t generation = generation_;
  const std::uint64_t resets = reassemblyResets_;
  const int written = static_cast<int>(bytes.size());
  int offset = mOffset;
  int available = written - offset;
  if (available < packetLenMin) return KeepPartial(receive, bytes, offset);

  for (;;) {
    if (mExpected == 0) {
      const std::int64_t length = LengthAt(bytes, offset + packetHeadLenOffest);
      if (length < 0 || length > maxFrameBytes_) {
        return DropBrokenStream(fmt::format("frame length {} is outside 0..{}", length, maxFrameBytes_));
      }
      mExpected = packetLenMin + static_cast<int>(length);
      if (msgProtocolType == 1 || msgProtocolType == 2) {
        const std::uint32_t cmd =
            std::uint32_t{bytes[0]} | (std::uint32_t{bytes[1]} << 8) | (std::uint32_t{bytes[2]} << 16) |
            (std::uint32_t{bytes[3]} << 24);
        LogFrameLength(cmd, mExpected, available, packetLenMin);
      }
    }
    if (mExpected > available) break;
    const int expected = mExpected;
    const int at = offset;
    offset += expected;
    available -= expected;
    mExpected = 0;
    const bool last = available == 0;
    // After the last frame nothing waits: a handler finds the reassembly empty. The buffer
    // holding the frame goes back to the pool once the frame has been handed over.
    if (last) mReceiveBuffer.reset();
    mOffset = last || !receive ? 0 : offset;
    EnqueuePacker(bytes.subspan(static_cast<std::size_t>(at), static_cast<std::size_t>(expected)), expected);
    if (last) {
      if (receive) receive->Recycle(true);
      return;
    }
    if (generation != generation_ || resets != reassemblyResets_ || mReceiveBuffer != receive) return;
    if (available < packetLenMin) break;
  }
  KeepPartial(receive, bytes, offset);
}

void GameWebSocketClient::KeepPartial(const std::shared_ptr<Buffer>& receive, std::span<const std::uint8_t> bytes,
                                      int offset) {
  // A partial frame waits for more data. The bytes before it were handed over already; moving
  // the rest to the front keeps a stream that never ends on a frame boundary from growing the
  // buffer for ever.
  mOffset = 0;
  const auto rest = bytes.subspan(static_cast<std::size_t>(offset));
  if (receive ? offset == 0 : rest.empty()) return;  // already at the front, or nothing left
  if (receive) {
    const std::vector<std::uint8_t> copy(rest.begin(), rest.end());  // rest lies in the buffer itself
    receive->BeginWriting(false);
    receive->mWriteBytes(copy);
  } else {
    mReceiveBuffer = Buffer::Create(msgProtocolType);
    mReceiveBuffer->ClearError();  // a pooled buffer may come back with an old failure
    mReceiveBuffer->BeginWriting(false);
    mReceiveBuffer->mWriteBytes(rest);
    if (mReceiveBuffer->failed()) DropBrokenStream("the receive buffer refused the data");
  }
}

void GameWebSocketClient::EnqueuePacker(std::span<const std::uint8_t> frame, int expected) {
  // The frame's name for the decompressor (SetMessageName) only matters to readers of the frame
  // buffer's data; the hand-over reads the code and body itself, so no frame buffer is made.
  try {
    if (expected < 6 || frame.size() < 6) {
      log::Errorf("EnqueuePacker: a frame of {} bytes is shorter than its 6-byte header", expected);
      return;
    }
    const auto code = static_cast<std::int16_t>(loadBig16(frame.data() + 4));
    if (!onReceiveMessageFn) return;
    auto content = ByteBuffer::Shared(frame.subspan(6, static_cast<std::size_t>(expected - 6)));
    const GameMsg msg(code, std::move(content));
    auto handler = onReceiveMessageFn;
    handler(msg);
  } catch (const std::exception& e) {
    log::Errorf("EnqueuePacker: {}", e.what());
  } catch (...) {
    log::Error("EnqueuePacker: unknown failure");
  }
}

void GameWebSocketClient::DropBrokenStream(const std::string& why) {
  log::Errorf("GameWebSocketClient {}: broken stream, {}; dropping the connection", clientName, why);
  ResetReassembly();
  const platform::websocket::WebSocket* broken = current();
  Event(NetWorkState::ConnectError, -1, "broken stream");
  if (current() == broken) CloseWebSocket();
}

}  // namespace DNet
