// Outgoing throughput of the client under its write settings: one frame per message or the
// library's 4 KiB fragments, and the size of the chunks it masks and writes.
#include "platform/websocket/websocket.h"
#include "test_server.h"

#include <benchmark/benchmark.h>

#include <chrono>

namespace pw = platform::websocket;
using namespace std::chrono_literals;

namespace {

// Each iteration queues a batch of binary messages followed by one text message, then runs the
// loop until the server has answered the text.
void SendMessages(benchmark::State& state) {
  const auto size = static_cast<std::size_t>(state.range(0));
  const bool autoFragment = state.range(1) != 0;
  const auto writeBuffer = static_cast<std::size_t>(state.range(2));
  // Binary messages are read and dropped; only a text gets an answer. As a WebSocket delivers
  // messages in order, the ack proves that the whole batch before it was received.
  testing_ws::TestServer server([](testing_ws::Peer& peer) {
    if (!peer.accept()) return;
    while (auto message = peer.read()) {
      if (message->text) peer.write("ack", true);
    }
  });
  pw::Context context;
  pw::WebSocket socket(context, "ws://127.0.0.1:" + std::to_string(server.port()) + "/",
                       {.autoFragment = autoFragment, .writeBufferBytes = writeBuffer});
  bool open = false;
  int acks = 0;
  socket.onOpen([&] { open = true; });
  socket.onText([&](std::string_view) { ++acks; });
  socket.open();
  while (!open) context.runFor(10ms);

  const std::vector<std::uint8_t> payload(size, 0x5a);
  // About 8 MiB per iteration whatever the message size: 131072 messages of 64 bytes, 128 of 64
  // KiB or 8 of 1 MiB. The lower bound of 1 keeps a size above 8 MiB from giving an empty batch.
  const int batch = static_cast<int>(std::max<std::size_t>(1, (8u << 20) / size));
  for (auto _ : state) {
    for (int i = 0; i < batch; ++i) socket.send(payload);
    socket.sendText("sync");
    // One ack is due per iteration, for the "sync" text alone.
    const int want = acks + 1;
    while (acks < want) context.runFor(10ms);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * batch * static_cast<std::int64_t>(size));
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()) * batch);
}

}  // namespace

// size, auto-fragment, write buffer bytes
BENCHMARK(SendMessages)
    ->ArgNames({"bytes", "autofrag", "wbuf"})
    ->ArgsProduct({{64, 64 << 10, 1 << 20}, {1}, {4096}})
    ->ArgsProduct({{64, 64 << 10, 1 << 20}, {0}, {4096, 64 << 10, 256 << 10}})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
