/*
 * Checks how the client cuts incoming bytes into frames, encodes outgoing ones and reports
 * connection changes. Reassembly tests hand bytes straight to ProcessBuffer, while connection
 * tests talk to a loopback server and move the client along by running the socket context. The
 * fixture's callbacks turn delivered frames into got and status changes into events, and the tests
 * compare these lists. The server works on its own thread, so a test waits for both sides before
 * it pushes, drops or reconnects.
 */
#include "net/game_web_socket_client.h"

#include <gtest/gtest.h>

#include <chrono>

#include "game_server.h"
#include "net/dnet_buffer.h"
#include "platform/log/log.h"
#include "support.h"

using DNet::GameWebSocketClient;
using testing_ws::frame2;
using namespace std::chrono_literals;

namespace {

// A view, not a copy: the string must outlive the call that uses it. A temporary passed inline
// does, since it lives to the end of the full expression. The size is passed along, so zero bytes
// are kept.
std::span<const std::uint8_t> bytes(const std::string& s) {
  return {reinterpret_cast<const std::uint8_t*>(s.data()), s.size()};
}

// One delivered frame. The defaulted comparison lets whole vectors be compared, which checks order
// and count along with content.
struct Got {
  int code;
  std::string body;
  bool operator==(const Got&) const = default;
};

// One call of onEventChangeFn, with its three arguments in order.
struct Event {
  std::string status;
  int code;
  std::string error;
  bool operator==(const Event&) const = default;
};

class ClientTest : public ::testing::Test {
 protected:
  // The defaults are the type-2 layout and the library's own frame limit; a derived fixture passes
  // a smaller limit.
  explicit ClientTest(int type = 2, std::int64_t maxFrame = GameWebSocketClient::kDefaultMaxFrameBytes)
      : client("test", type, sockets, maxFrame) {
    client.onReceiveMessageFn = [this](const GameMsg& msg) {
      // The body is copied into a string, so the record does not depend on the message's buffer
      // after the callback returns.
      const auto body = msg.content->readable();
      got.push_back({msg.code, std::string(body.begin(), body.end())});
    };
    client.onEventChangeFn = [this](const std::string& s, int c, const std::string& e) { events.push_back({s, c, e}); };
  }

  // Runs the client's sockets in 10 ms slices until the condition holds. Tests assert the result,
  // so a condition that never comes true stops the test there.
  bool until(const std::function<bool()>& done) {
    return testing_ws::waitUntil([this] { sockets.runFor(10ms); }, done);
  }

  // Declared before client, which is given a reference to it: members are built in this order and
  // destroyed in reverse, so the context outlives the client.
  platform::websocket::Context sockets;
  GameWebSocketClient client;
  std::vector<Got> got;
  std::vector<Event> events;
};

}  // namespace

TEST_F(ClientTest, ReassemblesFramesAcrossAndWithinMessages) {
  // Frame a is 4 + 2 + 6 = 12 bytes and b is 8. The zero byte in b's body would cut it short if
  // any step treated it as a C string, hence the explicit length.
  const std::string a = frame2(4505, "body-a");
  const std::string b = frame2(4506, std::string("\x00\x01", 2));
  struct Case {
    const char* name;
    std::vector<std::string> messages;
    // Running totals, not increments: {1, 2} means one frame after the first message and two after
    // the second.
    std::vector<std::size_t> handedAfter;  // frames handed over after each message
    std::vector<Got> frames;
  };
  // Splits fall inside the length field (3 bytes), inside the code (5), right after the length (b
  // cut at 4) and one byte before the end (b cut at 7 of 8). The code is a signed 16-bit value, so
  // 0xfff0 arrives as -16.
  const Case cases[] = {
      {"split 3 bytes + rest", {a.substr(0, 3), a.substr(3)}, {0, 1}, {{4505, "body-a"}}},
      {"split inside the header", {a.substr(0, 5), a.substr(5)}, {0, 1}, {{4505, "body-a"}}},
      {"two frames in one message", {a + b}, {2}, {{4505, "body-a"}, {4506, std::string("\x00\x01", 2)}}},
      {"code only", {frame2(1001)}, {1}, {{1001, ""}}},
      {"frame and a half, then the rest", {a + b.substr(0, 4), b.substr(4)}, {1, 2},
       {{4505, "body-a"}, {4506, std::string("\x00\x01", 2)}}},
      {"three frames, the last split", {a + a + b.substr(0, 7), b.substr(7)}, {2, 3},
       {{4505, "body-a"}, {4505, "body-a"}, {4506, std::string("\x00\x01", 2)}}},
      {"negative code", {frame2(0xfff0, "x")}, {1}, {{-16, "x"}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    got.clear();
    for (std::size_t i = 0; i < c.messages.size(); ++i) {
      client.ProcessBuffer(bytes(c.messages[i]));
      // Checked after each message, so a frame handed over too early or held back too long fails
      // even if the final list is right.
      EXPECT_EQ(got.size(), c.handedAfter[i]) << "after message " << i;
    }
    EXPECT_EQ(got, c.frames);
    // Once the last frame is complete nothing may be left over. The cases share one client, so a
    // remainder would also shift the frames of the next case.
    EXPECT_EQ(client.mReceiveBuffer, nullptr);
    EXPECT_EQ(client.mExpected, 0);
    EXPECT_EQ(client.mOffset, 0);
  }
  client.CloseWebSocket();
}

TEST_F(ClientTest, FrameShorterThanItsHeaderIsLoggedAndSkipped) {
  platform::log::Capture capture;
  // Length 0: a 4-byte frame with no code; the frame after it still arrives.
  client.ProcessBuffer(bytes(std::string(4, '\0') + frame2(4504, "ok")));
  // A length of 0 makes a frame of 4 bytes, less than the 6 that length and code need. Skipping
  // exactly those 4 keeps the stream aligned, and the empty event list shows that the connection
  // is not given up for it.
  EXPECT_EQ(got, (std::vector<Got>{{4504, "ok"}}));
  EXPECT_TRUE(capture.containsPart("shorter than its 6-byte header"));
  EXPECT_TRUE(events.empty());
}

TEST_F(ClientTest, EachFrameLengthIsLoggedAtWarningLevel) {
  platform::log::Capture capture;
  const std::string a = frame2(1002);
  // Each frame is 4 + 2 = 6 bytes, so 12 are available before the first is taken and 6 before the
  // second. That gives two different log lines, each expected once.
  client.ProcessBuffer(bytes(a + a));
  // {3} reads the first 4 bytes of the buffer little-endian: 00 00 00 02 is 33554432.
  EXPECT_EQ(capture.count("cmd: 33554432  -- mExpected大小：6  --  available大小：12 -- packetLenMin4"), 1u);
  EXPECT_EQ(capture.count("cmd: 33554432  -- mExpected大小：6  --  available大小：6 -- packetLenMin4"), 1u);
  EXPECT_TRUE(capture.contains(platform::log::Level::Warning,
                               "cmd: 33554432  -- mExpected大小：6  --  available大小：6 -- packetLenMin4"));
}

TEST_F(ClientTest, AStreamThatNeverEndsOnAFrameBoundaryKeepsItsBufferSmall) {
  // A frame is 4 + 2 + 100 = 106 bytes, the stream 318 and a step 159.
  const std::string a = frame2(4505, std::string(100, 'x'));
  const std::string stream = a + a + a;
  // Messages of one and a half frames: each ends inside a frame.
  const std::size_t step = a.size() * 3 / 2;
  std::string pending;
  int largest = 0;
  for (int round = 0; round < 200; ++round) {
    pending += stream;
    // The strict comparison leaves the last step in pending after each round, so the call after
    // the loop still has bytes to deliver and completes the 600th frame.
    while (pending.size() > step) {
      client.ProcessBuffer(bytes(pending.substr(0, step)));
      pending.erase(0, step);
      // The receive buffer is null when no partial frame waits, so it is sampled only when
      // present. Over 63600 bytes its position has to stay below two frames, 212 bytes, which
      // fails if consumed bytes are never removed.
      if (client.mReceiveBuffer) largest = std::max(largest, client.mReceiveBuffer->position());
    }
  }
  client.ProcessBuffer(bytes(pending));
  EXPECT_EQ(got.size(), 600u);
  EXPECT_LT(largest, static_cast<int>(2 * a.size()));
}

TEST(GameWebSocketClientLayouts, FrameBoundariesFollowTheProtocolType) {
  struct Case {
    int type;
    int packetLenMin;
    int headOffset;
    std::string frame;  // one whole frame of that layout with a body "BODY"
  };
  // A frame's size is the header plus the length field: type 0 gives 8 + 4 = 12 bytes, type 3
  // gives 2 + 8 = 10. Type 7 stands for a number without a layout of its own here and is expected
  // to behave like type 0.
  const Case cases[] = {
      // type 0: 8-byte header, 16-bit length at 4 counting what follows the header
      {0, 8, 4, std::string("\x00\x00\x00\x00", 4) + std::string("\x00\x04", 2) + std::string(2, '\0') + "BODY"},
      // type 1: 8-byte header, 32-bit length at 4
      {1, 8, 4, std::string("\x00\x00\x00\x00", 4) + std::string("\x00\x00\x00\x04", 4) + "BODY"},
      {2, 4, 0, frame2(0x0102, "BODY")},
      // type 3: 2-byte header, 16-bit length at 0
      {3, 2, 0, std::string("\x00\x08", 2) + std::string("\x00\x00\x01\x02", 4) + "BODY"},
      {7, 8, 4, std::string("\x00\x00\x00\x00", 4) + std::string("\x00\x04", 2) + std::string(2, '\0') + "BODY"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.type);
    // The layout is fixed when the client is constructed, so each case needs its own.
    platform::websocket::Context sockets;
    GameWebSocketClient client("layout", c.type, sockets);
    EXPECT_EQ(client.packetLenMin, c.packetLenMin);
    EXPECT_EQ(client.packetHeadLenOffest, c.headOffset);
    int frames = 0;
    std::vector<std::size_t> sizes;
    client.onReceiveMessageFn = [&](const GameMsg& msg) {
      ++frames;
      sizes.push_back(static_cast<std::size_t>(msg.content->ReadableBytes()));
    };
    const std::string two = c.frame + c.frame;
    // Three bytes are less than the header of types 0, 1, 2 and 7, but hold the full 2-byte header
    // of type 3. Both ways of waiting for more are covered.
    client.ProcessBuffer(bytes(two.substr(0, 3)));
    client.ProcessBuffer(bytes(two.substr(3)));
    EXPECT_EQ(frames, 2);
    // The hand-over reads the code at 4 and the body from 6 whatever the layout.
    for (std::size_t s : sizes) EXPECT_EQ(s, c.frame.size() - 6);
  }
}

TEST_F(ClientTest, EncoderWritesTheTypeTwoFrame) {
  struct Case {
    std::string body;
    const char* name;
    std::string frame;
  };
  // The name is parsed as a number and must fit 16 bits: "4505" becomes 11 99 and "-1" becomes ff
  // ff, while "70000" and "abc" give an empty result. The length is the body plus 2, so "ab" gives
  // 4.
  const Case cases[] = {
      {"", "1001", std::string("\x00\x00\x00\x02\x03\xe9", 6)},
      {"ab", "4505", std::string("\x00\x00\x00\x04\x11\x99", 6) + "ab"},
      {"", "-1", std::string("\x00\x00\x00\x02\xff\xff", 6)},
      {"", "70000", ""},  // not a 16-bit code: nothing to send
      {"", "abc", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto frame = GameWebSocketClient::Encoder(bytes(c.body), c.name);
    EXPECT_EQ(std::string(frame.begin(), frame.end()), c.frame);
  }
}

TEST_F(ClientTest, EverySendPutsItsBytesOnTheWire) {
  testing_ws::GameServer server;
  // This message must be missing from the server's list at the end, which shows that it was
  // dropped and not queued for the later connection.
  client.SendBinary(bytes("before open"));  // not connected: nothing happens
  client.Connect(server.url());
  ASSERT_TRUE(until([&] { return !events.empty(); }));
  EXPECT_EQ(events[0], (Event{"Connected", 0, ""}));
  EXPECT_TRUE(client.webSocketOpen());
  ASSERT_NE(client.msgDataDecompresser, nullptr);

  client.Send(GameMsg(1001));
  auto body = std::make_shared<ByteBuffer>();
  body->WriteInt(7);
  // The integer 7 adds 4 bytes to the 2 of the code, so the frame starts with length 6.
  client.Send(GameMsg(4505, body));
  const std::string raw = "\x01\x02\x03";
  // SendBufferAl puts a length and the code 4506 (11 9a) in front of the bytes, whereas SendBinary
  // and SendBuffer send theirs without a frame header.
  client.SendBufferAl(bytes(raw), "4506");
  client.SendBufferAl(std::nullopt, "4506");  // no array: nothing
  client.SendBinary(bytes("as is"));
  auto pooled = DNet::Buffer::Create(2);
  pooled->BeginWriting(false);
  pooled->mWriteBytes(bytes("pooled"));
  pooled->EndWrite();
  client.SendBuffer(pooled, true);
  // The buffer is back in its pool right after the call, so its bytes must not be needed from it
  // any longer; the server still has to receive "pooled".
  EXPECT_TRUE(pooled->mInPool());
  client.SendMessage("text is not recorded");
  // An end marker: a WebSocket connection keeps message order, so once it has arrived, everything
  // sent before it has too.
  client.SendBinary(bytes("end"));

  ASSERT_TRUE(until([&] { return server.count("end") == 1; }));
  const std::vector<std::string> want = {std::string("\x00\x00\x00\x02\x03\xe9", 6),
                                         std::string("\x00\x00\x00\x06\x11\x99\x00\x00\x00\x07", 10),
                                         std::string("\x00\x00\x00\x05\x11\x9a\x01\x02\x03", 9), "as is", "pooled", "end"};
  EXPECT_EQ(server.received(), want);
  client.CloseWebSocket();
}

TEST_F(ClientTest, ConnectionEventsCarryTheUpgradeStatusOrMinusOne) {
  struct Case {
    const char* name;
    int refuse;  // 0: nothing listens
    Event event;
  };
  const Case cases[] = {
      {"no server", 0, {"ConnectError", -1, ""}},
      {"upgrade answered with 403", 403, {"ConnectError", 403, "Forbidden"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    events.clear();
    std::unique_ptr<testing_ws::GameServer> server;
    std::string url = "ws://127.0.0.1:1/";
    // The server is created only for the refusing case and held outside this block, so it stays up
    // until the case ends. Without one the url keeps port 1, where the connection itself fails and
    // there is no HTTP status to report, hence -1.
    if (c.refuse) {
      server = std::make_unique<testing_ws::GameServer>(c.refuse);
      url = server->url();
    }
    client.Connect(url);
    ASSERT_TRUE(until([&] { return !events.empty(); }));
    // Keeps the sockets running a little longer, so a second event for the same failure would show
    // up in the exact comparison.
    sockets.runFor(20ms);
    EXPECT_EQ(events, std::vector<Event>{c.event});
    EXPECT_FALSE(client.webSocketOpen());
  }
}

TEST_F(ClientTest, PeerCloseIsSilentAndBrokenConnectionIsAnError) {
  testing_ws::GameServer server;
  client.Connect(server.url());
  // The client can report "Connected" before the server's thread has published its peer, and
  // push() does nothing until then, so both sides are awaited.
  ASSERT_TRUE(until([&] { return events.size() == 1 && server.connected(); }));
  server.push(frame2(4505, "hi"));
  ASSERT_TRUE(until([&] { return got.size() == 1; }));
  server.closeClean();
  // Waiting for the server as well keeps its old peer from being mistaken for the next connection.
  ASSERT_TRUE(until([&] { return !client.webSocketOpen() && !server.connected(); }));
  sockets.runFor(50ms);
  EXPECT_EQ(events.size(), 1u);  // only "Connected"

  client.Connect(server.url());
  ASSERT_TRUE(until([&] { return events.size() == 2 && server.connected(); }));
  // Ends the connection without a close frame, which is what separates this error from the silent
  // close above.
  server.drop();
  ASSERT_TRUE(until([&] { return events.size() == 3; }));
  EXPECT_EQ(events[2], (Event{"ConnectError", -1, ""}));
  EXPECT_FALSE(client.webSocketOpen());

  client.Connect(server.url());
  ASSERT_TRUE(until([&] { return events.size() == 4; }));
  // The event is expected right after the call, without running the sockets. It carries code 0,
  // unlike the -1 of a broken connection.
  client.Disconnect();
  EXPECT_EQ(events.back(), (Event{"ConnectError", 0, ""}));
  client.ForceDisconnect(false);
  // Passing false adds no event: the count is still the four from before plus the one from
  // Disconnect().
  EXPECT_EQ(events.size(), 5u);
  client.ForceDisconnect(true);
  EXPECT_EQ(events.back(), (Event{"ConnectError", 0, ""}));
}

TEST_F(ClientTest, AHandlerThatDropsTheConnectionEndsTheMessageItCameIn) {
  testing_ws::GameServer server;
  const std::string a = frame2(4505, "body-a");
  const std::string b = frame2(4506, "body-b");
  struct Case {
    const char* name;
    std::string pending;  // handed to the client before the message, without a socket
    std::string message;
  };
  // The second case goes through the receive buffer (a partial frame waits), the first not.
  const Case cases[] = {
      {"whole frames", "", a + b + b.substr(0, 4)},
      {"after a partial frame", a.substr(0, 3), a.substr(3) + b + b},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    got.clear();
    client.Connect(server.url());
    ASSERT_TRUE(until([&] { return server.connected() && client.webSocketOpen(); }));
    client.ProcessBuffer(bytes(c.pending));
    // Replaces the fixture's handler with one that closes the socket from inside the callback,
    // while the client is still working through the message.
    client.onReceiveMessageFn = [this](const GameMsg& msg) {
      got.push_back({msg.code, ""});
      client.CloseWebSocket();
    };
    server.push(c.message);
    ASSERT_TRUE(until([&] { return !got.empty(); }));
    sockets.runFor(20ms);
    EXPECT_EQ(got, (std::vector<Got>{{4505, ""}}));

    // A new connection starts from an empty reassembly.
    ASSERT_TRUE(until([&] { return !server.connected(); }));
    client.onReceiveMessageFn = [this](const GameMsg& msg) {
      const auto body = msg.content->readable();
      got.push_back({msg.code, std::string(body.begin(), body.end())});
    };
    client.Connect(server.url());
    ASSERT_TRUE(until([&] { return server.connected() && client.webSocketOpen(); }));
    server.push(b);
    // The first entry is from the closed connection. If bytes left from it had been kept, b would
    // be appended to them and read from the wrong position.
    ASSERT_TRUE(until([&] { return got.size() == 2; }));
    EXPECT_EQ(got[1], (Got{4506, "body-b"}));
    EXPECT_EQ(client.mReceiveBuffer, nullptr);
    client.CloseWebSocket();
    ASSERT_TRUE(until([&] { return !server.connected(); }));
  }
}

class SmallFrameLimitTest : public ClientTest {
 protected:
  // The limit of 1024 is small enough to be reached with real frames.
  SmallFrameLimitTest() : ClientTest(2, 1024) {}
};

TEST_F(SmallFrameLimitTest, OutOfRangeLengthDropsTheConnectionWithAnError) {
  struct Case {
    const char* name;
    std::string header;
  };
  // The limit applies to the length field: ff ff ff fe is -2 as a signed number and 00 00 04 01 is
  // 1025. Adding the 4-byte header to 7f ff ff ff would exceed a 32-bit int, so that value has to
  // be turned away before such a sum matters.
  const Case cases[] = {
      {"negative", std::string("\xff\xff\xff\xfe\x11\x99", 6)},
      {"past the limit", std::string("\x00\x00\x04\x01\x11\x99", 6)},  // 1025 > 1024
      {"near 2 GiB", std::string("\x7f\xff\xff\xff\x11\x99", 6)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    testing_ws::GameServer server;
    platform::log::Capture capture;
    events.clear();
    got.clear();
    client.Connect(server.url());
    ASSERT_TRUE(until([&] { return events.size() == 1 && server.connected(); }));
    // Only two body bytes follow the header, so the client has to judge by the length alone.
    // Waiting for the announced bytes would never produce the second event.
    server.push(c.header + "xx");
    ASSERT_TRUE(until([&] { return events.size() == 2; }));
    EXPECT_EQ(events[1], (Event{"ConnectError", -1, "broken stream"}));
    EXPECT_TRUE(capture.containsPart("broken stream"));
    EXPECT_TRUE(got.empty());
    EXPECT_EQ(client.mReceiveBuffer, nullptr);
    EXPECT_FALSE(client.webSocketOpen());
    EXPECT_TRUE(until([&] { return !server.connected(); }));
  }
  // The largest allowed frame still arrives.
  testing_ws::GameServer server;
  client.Connect(server.url());
  ASSERT_TRUE(until([&] { return server.connected(); }));
  // 1022 body bytes plus the 2 of the code make a length of exactly 1024. It also shows that the
  // client can connect again after a broken stream.
  server.push(frame2(4505, std::string(1022, 'z')));
  ASSERT_TRUE(until([&] { return got.size() == 1; }));
  EXPECT_EQ(got[0].body.size(), 1022u);
}

// A failed wss handshake: the event keeps its fixed form, and the reason is logged beside it.
TEST_F(ClientTest, AFailedSecureHandshakeLogsItsReason) {
  platform::log::Capture capture;
  // The handler only accepts and returns, since the connection is expected to fail during the TLS
  // handshake, before any WebSocket message.
  testing_ws::TestServer server([](testing_ws::Peer& peer) { peer.accept(); }, testing_ws::certificates().localhost);
  const std::string url = "wss://localhost:" + std::to_string(server.port()) + "/";
  client.Connect(url);  // the self-signed certificate is not trusted
  ASSERT_TRUE(until([&] { return !events.empty(); }));
  // The event looks the same as when no server answers, with -1 and an empty text, so the log is
  // the place where the two can be told apart.
  EXPECT_EQ(events, (std::vector<Event>{{"ConnectError", -1, ""}}));
  EXPECT_TRUE(capture.containsPart("GameWebSocketClient test: connection to " + url +
                                   " failed: certificate verify failed"));
  EXPECT_TRUE(capture.containsPart("self-signed certificate")) << capture.texts().back();
}
