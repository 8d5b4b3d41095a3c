// Incoming game frames: received, reassembled and routed to a handler, against a bare Beast
// read loop that receives the same bytes without any framing. Log level at error, as in a
// release run (the client logs a warning per frame).
#include <benchmark/benchmark.h>

#include <chrono>
#include <string>

#include "bare_reader.h"
#include "net/game_web_socket_client.h"
#include "platform/log/log.h"
#include "platform/websocket/websocket.h"
#include "test_server.h"

using namespace std::chrono_literals;

namespace {

// How many messages the server sends for one "go"; the receiving loops wait for exactly this
// number, so both sides must use the same constant.
constexpr int kMessagesPerRound = 200;

// Builds one frame: a four-byte big-endian length, a two-byte big-endian code, then the body. The
// length counts the code and the body but not itself: a 64-byte body gives length 66, sent as 00
// 00 00 42, and a frame of 70 bytes.
std::string frame2(int code, std::size_t bodyBytes) {
  const auto length = static_cast<std::uint32_t>(bodyBytes + 2);
  std::string f{static_cast<char>(length >> 24), static_cast<char>(length >> 16), static_cast<char>(length >> 8),
                static_cast<char>(length), static_cast<char>(code >> 8), static_cast<char>(code)};
  return f + std::string(bodyBytes, 'b');
}

// Answers "go" with a round of identical binary messages.
testing_ws::TestServer::Script sender(std::string message) {
  // The script holds its own copy of the message, since the parameter is gone once sender returns.
  return [message](testing_ws::Peer& peer) {
    if (!peer.accept()) return;
    while (auto request = peer.read()) {
      for (int i = 0; i < kMessagesPerRound; ++i) peer.write(message);
    }
  };
}

// Joins range(0) frames with bodies of range(1) bytes into one message. The case {500, 64} gives
// 500 frames of 70 bytes, 35000 bytes in all.
std::string messageOf(const benchmark::State& state) {
  std::string message;
  for (int i = 0; i < state.range(0); ++i) message += frame2(4505, static_cast<std::size_t>(state.range(1)));
  return message;
}

void quietLog() { platform::log::configure({.console = true, .minimum = platform::log::Level::Error}); }

// Each iteration asks for one round and runs the event loop until every frame of it has reached
// the handler, so the time covers receiving, splitting and routing.
void RoutedFrames(benchmark::State& state) {
  quietLog();
  testing_ws::TestServer server(sender(messageOf(state)));
  platform::websocket::Context sockets;
  DNet::GameWebSocketClient client("bench", 2, sockets);
  bool open = false;
  std::int64_t frames = 0;
  std::int64_t bodyBytes = 0;
  client.onEventChangeFn = [&](const std::string& status, int, const std::string&) { open = status == "Connected"; };
  client.onReceiveMessageFn = [&](const GameMsg& msg) {
    ++frames;
    // Only body bytes are counted here, while the other two benchmarks count whole messages. At
    // 64-byte bodies that is 64 of every 70 bytes, so compare the three by frames/s.
    bodyBytes += msg.content->ReadableBytes();
  };
  client.Connect("ws://127.0.0.1:" + std::to_string(server.port()) + "/");
  while (!open) sockets.runFor(10ms);
  // A round is counted in frames, not messages: with 500 frames per message it is 200 * 500 =
  // 100000.
  const std::int64_t perRound = kMessagesPerRound * state.range(0);
  std::int64_t target = 0;
  for (auto _ : state) {
    client.SendMessage("go");
    // The frame count is never reset, so the target grows with it and each iteration waits for its
    // own round only.
    target += perRound;
    while (frames < target) sockets.runFor(10ms);
  }
  state.counters["frames/s"] = benchmark::Counter(static_cast<double>(frames), benchmark::Counter::kIsRate);
  state.SetBytesProcessed(bodyBytes);
  client.CloseWebSocket();
}

// Our socket alone, without the game framing: what the event loop itself costs.
void SocketOnly(benchmark::State& state) {
  quietLog();
  const std::string message = messageOf(state);
  testing_ws::TestServer server(sender(message));
  platform::websocket::Context sockets;
  platform::websocket::WebSocket socket(sockets, "ws://127.0.0.1:" + std::to_string(server.port()) + "/");
  bool open = false;
  std::int64_t messages = 0, bytes = 0;
  socket.onOpen([&] { open = true; });
  socket.onBinary([&](std::span<const std::uint8_t> data) {
    ++messages;
    bytes += static_cast<std::int64_t>(data.size());
  });
  socket.open();
  while (!open) sockets.runFor(10ms);
  std::int64_t target = 0;
  for (auto _ : state) {
    socket.sendText("go");
    target += kMessagesPerRound;
    while (messages < target) sockets.runFor(10ms);
  }
  // Nothing splits the messages here, so the frames are worked out from the number each message is
  // known to carry.
  const double frames = static_cast<double>(messages) * static_cast<double>(state.range(0));
  state.counters["frames/s"] = benchmark::Counter(frames, benchmark::Counter::kIsRate);
  state.SetBytesProcessed(bytes);
}

void BareBeastReadLoop(benchmark::State& state) {
  quietLog();
  const std::string message = messageOf(state);
  testing_ws::TestServer server(sender(message));
  BareReader reader(server.port());
  std::int64_t bytes = 0;
  for (auto _ : state) {
    reader.sendText("go");
    // The read blocks inside the library until the round is complete, so no event loop is polled
    // and no callback runs.
    bytes += static_cast<std::int64_t>(reader.read(kMessagesPerRound));
  }
  // The same frames, counted from the bytes that carried them.
  const double frames = static_cast<double>(bytes) / static_cast<double>(message.size()) * static_cast<double>(state.range(0));
  state.counters["frames/s"] = benchmark::Counter(frames, benchmark::Counter::kIsRate);
  state.SetBytesProcessed(bytes);
}

}  // namespace

// frames per message, body bytes per frame
#define FRAME_CASES ArgNames({"frames", "body"})->Args({1, 64})->Args({1, 1024})->Args({500, 64})->Args({100, 1024})
// Wall-clock time is used because the thread spends part of each round waiting for the server,
// which its CPU time would leave out; the rate counters follow the same clock.
BENCHMARK(RoutedFrames)->FRAME_CASES->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(SocketOnly)->FRAME_CASES->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BareBeastReadLoop)->FRAME_CASES->Unit(benchmark::kMillisecond)->UseRealTime();
