// The game WebSocket: framing, heartbeats, the login answer, configured replies and the
// control routes that push messages or break connections.
#include <gtest/gtest.h>
#include <sys/socket.h>

#include <boost/beast/core.hpp>
#include <boost/beast/websocket.hpp>
#include <boost/json.hpp>

#include "frames.h"
#include "harness.h"

namespace devserver {
namespace {

namespace beast = boost::beast;
namespace websocket = beast::websocket;
namespace net = boost::asio;
using tcp = net::ip::tcp;

// A blocking client; reads give up after a few seconds so that a missing reply fails the
// test instead of hanging it.
class GameClient {
 public:
  explicit GameClient(std::uint16_t port) {
    tcp::endpoint endpoint(net::ip::make_address_v4("127.0.0.1"), port);
    // The TCP connection must stand before the WebSocket handshake can run over it. Both calls
    // throw on failure, so a test never gets a client that is half connected.
    ws_.next_layer().connect(endpoint);
    timeval tv{5, 0};
    ::setsockopt(ws_.next_layer().native_handle(), SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
    ws_.handshake("127.0.0.1:" + std::to_string(port), "/");
    // Frames hold arbitrary bytes, which a text message, being UTF-8, could not carry.
    ws_.binary(true);
  }

  // The bytes go out as one WebSocket message wherever the frames in them begin or end, which lets
  // tests join frames or split them.
  void sendRaw(const std::string& bytes) { ws_.write(net::buffer(bytes)); }
  void send(int code, const std::string& body = {}) { sendRaw(encodeFrame(code, body)); }

  // The next frame, or nothing when the connection ended (`ended` tells how).
  std::optional<Frame> next() {
    while (true) {
      // Frames already received are handed out before the socket is read. One message may hold
      // several, and reading first could wait for a message that never comes.
      if (auto frame = reader_.next()) return frame;
      beast::flat_buffer buffer;
      beast::error_code ec;
      ws_.read(buffer, ec);
      if (ec) {
        ended = ec;
        return std::nullopt;
      }
      // A message may end in the middle of a frame; `reader_` keeps that part, and the loop reads
      // on until a frame is complete.
      reader_.feed(beast::buffers_to_string(buffer.data()));
    }
  }

  websocket::close_reason closeReason() const { return ws_.reason(); }
  beast::error_code ended;

 private:
  // `ws_` is built from `ioc_`, so `ioc_` has to be declared first. It is also destroyed last.
  net::io_context ioc_;
  websocket::stream<tcp::socket> ws_{ioc_};
  FrameReader reader_;
};

// The order of the writes is the layout of the login body; name, role, family and marriage values
// are fixed because the tests vary only the user and the token.
std::string loginBody(std::int64_t userId, const std::optional<std::string>& token) {
  return BodyWriter().writeId(userId).writeText("Demo").writeId(1).writeId(0).writeId(0).writeText(token).bytes();
}

// Logs in over HTTP on the same server, so that the token is one this server has given out. `at`
// throws if the answer lacks a field, which fails the test at once.
std::string issueToken(test::RunningServer& s) {
  auto r = test::postForm(s.http() + "/center/auth/tovixLogin", {{"username", "10001"}, {"channel", "c"}});
  return std::string(boost::json::parse(r.body).at("result").at("token").as_string());
}

// The tests using this expect each frame in an exact order, so the server must not put heartbeats
// of its own between the replies.
Config quietConfig() {
  Config c;
  c.heartbeatMs = 0;
  return c;
}

TEST(GameSocket, AnswersHeartbeatsAndTheLogin) {
  test::RunningServer s(quietConfig());
  std::string token = issueToken(s);
  GameClient client(s.wsPort());

  client.send(1001);
  auto beat = client.next();
  ASSERT_TRUE(beat);
  EXPECT_EQ(beat->code, 1002);
  EXPECT_EQ(beat->body, "");

  // Two logins in one message, the second split over two messages.
  std::string good = encodeFrame(4501, loginBody(100001, token));
  std::string bad = encodeFrame(4501, loginBody(100001, std::string("forged")));
  // This message ends three bytes into the second login, before its length field is complete.
  client.sendRaw(good + bad.substr(0, 3));
  client.sendRaw(bad.substr(3));
  // The answers come in the order of the logins: 1 for the issued token, 0 for the forged one.
  for (int expected : {1, 0}) {
    auto answer = client.next();
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->code, 4501);
    BodyReader r(answer->body);
    EXPECT_EQ(r.readInt(), expected);
    EXPECT_TRUE(r.ok() && r.atEnd());
  }
  // A login that cannot be read gets 0 like a refused one, and the connection stays open to carry
  // that answer.
  client.send(4501, "\x01\x00");  // unreadable body
  auto unreadable = client.next();
  ASSERT_TRUE(unreadable);
  EXPECT_EQ(BodyReader(unreadable->body).readInt(), 0);
}

TEST(GameSocket, RepliesAsConfigured) {
  Config c = quietConfig();
  // The key is the code received. Without a "code" of its own the reply keeps that code, as 4506
  // does, while 4600 is answered with 4601; null means no reply.
  c.messagesJson = R"({"4506": {"body": [{"int": 1}, {"int": 42}]}, "4600": {"code": 4601, "body": [{"text": "hi"}]},
                       "4513": null})";
  test::RunningServer s(c);
  GameClient client(s.wsPort());
  std::string deposit = BodyWriter().writeId(5).writeInt(10).writeInt(20).writeText("x").writeId(7).writeBool(true).bytes();
  struct Case {
    int code;
    std::string body;
    int replyCode;
    std::string replyBody;
  };
  const Case cases[] = {
      {4505, deposit, 4505, deposit},                                              // same layout both ways
      {4504, "food", 4504, BodyWriter().writeInt(1).bytes() + "food"},            // a code, then the request
      {4506, "ignored", 4506, BodyWriter().writeInt(1).writeInt(42).bytes()},     // from the config
      {4600, "", 4601, BodyWriter().writeText("hi").bytes()},
  };
  for (const auto& k : cases) {
    client.send(k.code, k.body);
    auto reply = client.next();
    ASSERT_TRUE(reply) << k.code;
    EXPECT_EQ(reply->code, k.replyCode);
    EXPECT_EQ(toHex(reply->body), toHex(k.replyBody)) << k.code;
  }
  // Messages without a reply get none: the next frame is the heartbeat answer.
  client.send(4513, "x");
  // 4513 is silenced by its null entry, while 4999 does not appear in the configuration.
  client.send(4999, "x");
  client.send(1001);
  auto next = client.next();
  ASSERT_TRUE(next);
  EXPECT_EQ(next->code, 1002);
}

TEST(GameSocket, SendsItsOwnHeartbeats) {
  Config c = quietConfig();
  c.heartbeatMs = 20;
  test::RunningServer s(c);
  GameClient client(s.wsPort());
  // The client sends nothing here, so both frames come from the server's timer; the second shows
  // that it repeats.
  for (int i = 0; i < 2; ++i) {
    auto beat = client.next();
    ASSERT_TRUE(beat);
    EXPECT_EQ(beat->code, 1001);
    EXPECT_EQ(beat->body, "");
  }
}

TEST(GameSocket, ControlRoutesPushMessagesAndEndConnections) {
  test::RunningServer s(quietConfig());
  // Posts to a control route and returns how many connections it reached.
  auto control = [&](const std::string& action, const Form& form = {}) {
    auto r = test::postForm(s.http() + "/_dev/ws/" + action, form);
    return boost::json::parse(r.body).at("result").at("connections").as_int64();
  };
  {
    GameClient client(s.wsPort());
    client.send(1001);
    ASSERT_TRUE(client.next());  // the connection is registered once it answered
    EXPECT_EQ(control("otherlogin"), 1);
    auto other = client.next();
    ASSERT_TRUE(other);
    EXPECT_EQ(other->code, 4503);
    EXPECT_EQ(BodyReader(other->body).readInt(), 1);

    // The `hex` field becomes the frame's body as it is; the server adds the length and the code.
    EXPECT_EQ(control("send", {{"code", "4510"}, {"hex", "00000007"}}), 1);
    auto pushed = client.next();
    ASSERT_TRUE(pushed);
    EXPECT_EQ(pushed->code, 4510);
    EXPECT_EQ(toHex(pushed->body), "00000007");

    EXPECT_EQ(control("close"), 1);
    EXPECT_FALSE(client.next());
    // `closed` means the close handshake was completed, which is what tells this ending from the
    // drop below.
    EXPECT_EQ(client.ended, websocket::error::closed);
    EXPECT_EQ(client.closeReason().code, websocket::close_code::normal);
  }
  {
    GameClient client(s.wsPort());
    client.send(1001);
    ASSERT_TRUE(client.next());
    EXPECT_EQ(control("drop"), 1);
    EXPECT_FALSE(client.next());
    EXPECT_TRUE(client.ended);
    EXPECT_NE(client.ended, websocket::error::closed);  // no close handshake: the link just broke
  }
  // Both clients are gone by now, so the route reaches no connection and reports 0 instead of
  // failing.
  EXPECT_EQ(control("otherlogin"), 0);

  std::string all;
  // The searches below look for pieces of the record text, so they depend on the order of its
  // fields as well as on their values.
  for (const auto& r : s.records()) all += r + "\n";
  EXPECT_NE(all.find("\"event\":\"out\",\"connection\":1,\"code\":4503"), std::string::npos) << all;
  EXPECT_NE(all.find("\"how\":\"closed by the server\""), std::string::npos) << all;
  EXPECT_NE(all.find("\"how\":\"dropped by the server\""), std::string::npos) << all;
}

TEST(GameSocket, RulesEndConnectionsAtAKnownPoint) {
  Config c = quietConfig();
  // These logins carry the made-up token "t", so the token check is switched off.
  c.checkToken = false;
  // A rule holds the code, which arrival of it counts, and the action. Arrivals are counted across
  // connections: the first client's login is number 1 and is dropped, the second client's is
  // number 2 and gets `otherlogin`. Both 1001 messages come from the second client, so the second
  // one closes it.
  c.gameRules = {{4501, 1, "drop"}, {4501, 2, "otherlogin"}, {1001, 2, "close"}};
  test::RunningServer s(c);
  // A failed `ASSERT_TRUE` leaves only this lambda, not the test that called it.
  auto expectCode = [](GameClient& client, int code) {
    auto frame = client.next();
    ASSERT_TRUE(frame) << "waiting for " << code;
    EXPECT_EQ(frame->code, code);
  };
  {
    GameClient client(s.wsPort());
    client.send(4501, loginBody(1, std::string("t")));
    expectCode(client, 4501);  // the answer still arrives before the link breaks
    EXPECT_FALSE(client.next());
    EXPECT_NE(client.ended, websocket::error::closed);
  }
  GameClient client(s.wsPort());
  client.send(4501, loginBody(1, std::string("t")));
  expectCode(client, 4501);
  // The 4503 follows the login's own answer: a rule acts after the normal reply.
  expectCode(client, 4503);
  client.send(1001);
  expectCode(client, 1002);
  client.send(1001);
  // The second heartbeat is still answered before the close begins.
  expectCode(client, 1002);
  EXPECT_FALSE(client.next());
  EXPECT_EQ(client.ended, websocket::error::closed);
  EXPECT_EQ(client.closeReason().code, websocket::close_code::normal);
}

TEST(GameSocket, AnUnreadableFrameLengthEndsTheConnection) {
  test::RunningServer s(quietConfig());
  GameClient client(s.wsPort());
  // The length 1 is too small for the two-byte code. No later byte could repair the stream, so the
  // server closes with a protocol error instead of waiting for more.
  client.sendRaw(*fromHex("00000001ff"));
  EXPECT_FALSE(client.next());
  EXPECT_EQ(client.ended, websocket::error::closed);
  EXPECT_EQ(client.closeReason().code, websocket::close_code::protocol_error);
}

}  // namespace
}  // namespace devserver
