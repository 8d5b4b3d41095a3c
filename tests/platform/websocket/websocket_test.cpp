/*
 * Runs the WebSocket client against scripted loopback servers and a Python peer, and checks what
 * its callbacks report. A test starts a server whose script runs on a connection thread, opens a
 * socket, and then pumps the socket's context with until(), which gives the callbacks that fill
 * Events their chance to run. Events has no lock and relies on those callbacks staying on the
 * pumping thread, while whatever a script records needs a mutex or an atomic. Handlers are
 * attached before open(), and checks of the server's side first wait for a flag or a reply, or
 * destroy the server to join its threads.
 */
#include "platform/websocket/url.h"
#include "platform/websocket/websocket.h"
#include "support.h"

#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <mutex>
#include <thread>

namespace pw = platform::websocket;
using testing_ws::Peer;
using testing_ws::TestServer;
using namespace std::chrono_literals;

namespace {

// The view carries its own length, so zero bytes inside the text are kept, provided the caller
// built the string with an explicit count.
std::vector<std::uint8_t> bytesOf(std::string_view text) { return {text.begin(), text.end()}; }

// Everything a socket reported, in one place.
struct Events {
  // A count and not a flag, so that a second open event fails a test for 1.
  int opened = 0;
  std::vector<std::string> binary;
  std::vector<std::string> text;
  int closedCount = 0;
  int closeCode = 0;
  std::string closeReason;
  int errorCount = 0;
  // Holds the latest error only; errorCount tells whether there was more than one.
  pw::Error error;

  // Waiting on the sum returns whichever way the connection ended, and a close followed by an
  // error shows up as 2.
  int ends() const { return closedCount + errorCount; }

  // The handlers keep a pointer to this object, so it must outlive the socket. Tests declare their
  // Events before the socket, which makes it die later.
  void attach(pw::WebSocket& socket) {
    socket.onOpen([this] { ++opened; });
    socket.onBinary([this](std::span<const std::uint8_t> b) { binary.emplace_back(b.begin(), b.end()); });
    socket.onText([this](std::string_view t) { text.emplace_back(t); });
    socket.onClosed([this](int code, const std::string& reason) {
      ++closedCount;
      closeCode = code;
      closeReason = reason;
    });
    socket.onError([this](const pw::Error& e) {
      ++errorCount;
      error = e;
    });
  }
};

// The context belongs to the fixture and therefore outlives the sockets, which are locals of the
// test bodies.
class WebSocketTest : public ::testing::Test {
 protected:
  // Attaching before open() means that no event can slip by unheard. The socket is returned while
  // still connecting, so callers pump with until() before they send.
  std::unique_ptr<pw::WebSocket> connect(const std::string& url, Events& events, pw::Options options = {}) {
    auto socket = std::make_unique<pw::WebSocket>(context_, url, std::move(options));
    events.attach(*socket);
    socket->open();
    return socket;
  }

  // The waiting step itself runs the loop in slices of 10 ms; a plain sleep here would leave the
  // callbacks without a chance to run.
  bool until(const std::function<bool()>& done) {
    return testing_ws::waitUntil([this] { context_.runFor(10ms); }, done);
  }

  // A numeric address needs no name lookup, and it fixes the Host header that the echo test
  // compares.
  static std::string local(const TestServer& server, const std::string& path = "/") {
    return "ws://127.0.0.1:" + std::to_string(server.port()) + path;
  }

  pw::Context context_;
};

// Echoes every message with its type until the client ends; remembers what it saw.
struct EchoRecord {
  // Guards the strings and closeCode, which the connection's thread writes. A test may read them
  // without it once the server is destroyed and its threads are joined.
  std::mutex mutex;
  std::string host, agent, target;
  int closeCode = 0;
  std::string closeReason;
  std::atomic<bool> done{false};
};

// The script holds a reference to the record, so the record must be declared before the server and
// die after it.
TestServer::Script echo(EchoRecord& record) {
  return [&record](Peer& peer) {
    if (!peer.accept()) return;
    {
      // Held for these three lines only. Keeping it through the read loop would block a test that
      // wants the record until the connection ended.
      std::lock_guard lock(record.mutex);
      record.host = peer.header("Host");
      record.agent = peer.header("User-Agent");
      record.target = peer.target();
    }
    while (auto message = peer.read()) peer.write(message->data, message->text);
    std::lock_guard lock(record.mutex);
    record.closeCode = peer.closeCode();
    record.closeReason = peer.closeReason();
    // Set last, so whoever sees true can count on the close code and reason being written.
    record.done = true;
  };
}

}  // namespace

TEST(WebSocketUrl, SplitsAddressesAndRejectsMalformedOnes) {
  struct Case {
    const char* text;
    bool ok;
    bool secure;
    const char* host;
    const char* port;
    const char* target;
    const char* hostHeader;
    bool address;
  };
  // The accepted rows pin the details: the scheme ignores case while the host keeps its own, the
  // fragment is dropped, and a missing path becomes "/" even before a query, so "host:443?x" gives
  // "/?x". The Host header omits a scheme's default port but keeps 8080, and an IPv6 address loses
  // its brackets in host but not in the header.
  const Case cases[] = {
      {"ws://example.com", true, false, "example.com", "80", "/", "example.com", false},
      {"WSS://Example.com/game?a=1#frag", true, true, "Example.com", "443", "/game?a=1", "Example.com", false},
      {"ws://127.0.0.1:8080/ws", true, false, "127.0.0.1", "8080", "/ws", "127.0.0.1:8080", true},
      {"wss://host:443?x", true, true, "host", "443", "/?x", "host", false},
      {"ws://[::1]:9000/p", true, false, "::1", "9000", "/p", "[::1]:9000", true},
      {"ws://[::1]", true, false, "::1", "80", "/", "[::1]", true},
      {"http://example.com", false, false, "", "", "", "", false},
      {"ws://", false, false, "", "", "", "", false},
      {"ws://:80/", false, false, "", "", "", "", false},
      {"ws://host:0/", false, false, "", "", "", "", false},
      {"ws://host:65536/", false, false, "", "", "", "", false},
      {"ws://host:12a/", false, false, "", "", "", "", false},
      {"ws://host:/", false, false, "", "", "", "", false},
      {"ws://user@host/", false, false, "", "", "", "", false},
      {"ws://[::1/", false, false, "", "", "", "", false},
      {"ws://[zz]/", false, false, "", "", "", "", false},
      {"ws://ho st/", false, false, "", "", "", "", false},
      {"ws://host/a b", false, false, "", "", "", "", false},
      {"ws://a:b:c/", false, false, "", "", "", "", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    std::string error;
    auto url = pw::parseUrl(c.text, &error);
    // Has to be an ASSERT, since the checks below dereference url.
    ASSERT_EQ(url.has_value(), c.ok) << error;
    if (!c.ok) {
      // A rejected address must also say why.
      EXPECT_FALSE(error.empty());
      continue;
    }
    EXPECT_EQ(url->secure, c.secure);
    EXPECT_EQ(url->host, c.host);
    EXPECT_EQ(url->port, c.port);
    EXPECT_EQ(url->target, c.target);
    EXPECT_EQ(url->hostHeader, c.hostHeader);
    EXPECT_EQ(url->hostIsAddress, c.address);
  }
}

TEST_F(WebSocketTest, ExchangesBinaryAndTextThenClosesWithCodeAndReason) {
  EchoRecord record;
  auto server = std::make_unique<TestServer>(echo(record));
  Events events;
  auto socket = connect(local(*server, "/game?id=7"), events);
  // open() has only started the work; the handshake needs the loop, which has not run yet.
  EXPECT_FALSE(socket->isOpen());
  ASSERT_TRUE(until([&] { return events.opened == 1; }));
  EXPECT_TRUE(socket->isOpen());

  // The count of 4 is needed because the data begins with a zero byte, where a plain C string
  // would end.
  const auto bytes = bytesOf(std::string("\x00\x01\xfe\xff", 4));
  socket->send(bytes);
  // The arguments are offset and count: 1 and 2 pick 01 fe out of 00 01 fe ff.
  socket->send(bytes, 1, 2);
  socket->send(bytes, 3, 100);  // a count past the end sends what is there
  // The bytes c3 a9 are one UTF-8 character, so text outside ASCII has to survive both directions.
  socket->sendText("h\xc3\xa9llo");
  // The echo keeps each message's type, so three binary and one text message must return, counted
  // apart.
  ASSERT_TRUE(until([&] { return events.binary.size() == 3 && events.text.size() == 1; }));
  EXPECT_EQ(events.binary[0], std::string("\x00\x01\xfe\xff", 4));
  EXPECT_EQ(events.binary[1], std::string("\x01\xfe", 2));
  EXPECT_EQ(events.binary[2], std::string("\xff", 1));
  EXPECT_EQ(events.text[0], "h\xc3\xa9llo");

  socket->close(4001, "done");
  EXPECT_FALSE(socket->isOpen());  // no new sends once a close is asked for
  ASSERT_TRUE(until([&] { return events.ends() == 1; }));
  EXPECT_EQ(events.closedCount, 1);
  EXPECT_EQ(events.closeCode, 4001);  // the server's answer repeats our code, without a reason
  EXPECT_EQ(events.closeReason, "");
  EXPECT_EQ(events.errorCount, 0);

  ASSERT_TRUE(until([&] { return record.done.load(); }));
  // Taken now because the Host check below needs the port after the server is gone.
  const auto port = server->port();
  // Joins the connection's thread, which is why the record is read below without its mutex.
  server.reset();
  EXPECT_EQ(record.closeCode, 4001);
  EXPECT_EQ(record.closeReason, "done");
  EXPECT_EQ(record.host, "127.0.0.1:" + std::to_string(port));
  EXPECT_EQ(record.agent, "lifeshell");
  EXPECT_EQ(record.target, "/game?id=7");
}

TEST_F(WebSocketTest, LargeMessagesArriveWholeWithEitherWriteSetting) {
  struct Case {
    const char* name;
    bool autoFragment;
    std::size_t writeBuffer;
  };
  const Case cases[] = {{"one frame, 64 KiB chunks", false, 64u << 10}, {"fragments of 4 KiB", true, 4096}};
  // The odd 3 bytes make the size a multiple of neither 4 KiB nor 64 KiB, so the last piece is a
  // short one.
  std::string payload(4 * 1024 * 1024 + 3, '\0');
  // Neighbouring bytes differ (0, 16, 32, 49 at the start), so a shift by one byte would spoil the
  // comparison.
  for (std::size_t i = 0; i < payload.size(); ++i) payload[i] = static_cast<char>((i * 131) >> 3);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EchoRecord record;
    TestServer server(echo(record));
    Events events;
    auto socket = connect(local(server), events, {.autoFragment = c.autoFragment, .writeBufferBytes = c.writeBuffer});
    ASSERT_TRUE(until([&] { return events.opened == 1; }));
    socket->send(bytesOf(payload));
    // A small message right behind the large one must wait its turn and not land among the large
    // one's pieces.
    socket->send(bytesOf("after"));
    ASSERT_TRUE(until([&] { return events.binary.size() == 2; }));
    // Compared inside EXPECT_TRUE so that a failure does not print 4 MiB twice.
    EXPECT_TRUE(events.binary[0] == payload);
    EXPECT_EQ(events.binary[1], "after");
  }
}

TEST_F(WebSocketTest, SendsFromManyThreadsArriveWholeAndInOrderPerThread) {
  constexpr int kThreads = 4;
  constexpr int kEach = 300;
  std::mutex mutex;
  // One list per sender, created up front, so the script can index it once the thread number has
  // passed its range check.
  std::vector<std::vector<int>> seen(kThreads);
  bool malformed = false;
  TestServer server([&](Peer& peer) {
    if (!peer.accept()) return;
    // Expects 4 * 300 = 1200 messages. The reply "all" is sent only after the last of them, so it
    // tells the client that none is still on its way.
    for (int n = 0; n < kThreads * kEach; ++n) {
      auto message = peer.read();
      if (!message) return;
      int thread = 0, index = 0;
      // Taken after the blocking read, so the lock is never held while waiting for the network.
      std::lock_guard lock(mutex);
      // The range check comes before the index is used; a garbled thread number would otherwise
      // write outside seen.
      if (std::sscanf(message->data.c_str(), "%d:%d", &thread, &index) != 2 || thread < 0 || thread >= kThreads) {
        malformed = true;
      } else {
        seen[thread].push_back(index);
      }
    }
    peer.write("all", true);
    // Reads on until the client leaves, which keeps the script with its connection while "all"
    // travels.
    while (peer.read()) {
    }
  });
  Events events;
  auto socket = connect(local(server), events);
  ASSERT_TRUE(until([&] { return events.opened == 1; }));

  std::atomic<int> finished{0};
  std::vector<std::thread> senders;
  for (int t = 0; t < kThreads; ++t) {
    // t is captured by value, because the loop changes it while the threads are starting.
    senders.emplace_back([&, t] {
      for (int i = 0; i < kEach; ++i) {
        const std::string text = std::to_string(t) + ":" + std::to_string(i);
        // Odd indexes go as text and even ones as binary, so the order must hold across both kinds
        // of send.
        if (i % 2) {
          socket->sendText(text);
        } else {
          socket->send(bytesOf(text));
        }
      }
      ++finished;
    });
  }
  // The main thread keeps running the loop while the others send, as the frame loop would.
  ASSERT_TRUE(until([&] { return !events.text.empty(); }));
  // The threads use the socket, so they are joined before it is reset below.
  for (auto& t : senders) t.join();
  EXPECT_EQ(finished.load(), kThreads);
  EXPECT_EQ(events.text[0], "all");
  socket.reset();
  std::lock_guard lock(mutex);
  EXPECT_FALSE(malformed);
  for (int t = 0; t < kThreads; ++t) {
    ASSERT_EQ(seen[t].size(), static_cast<std::size_t>(kEach)) << t;
    // Message i of a thread must sit at place i; together with the size check this rules out
    // losses, duplicates and swaps.
    for (int i = 0; i < kEach; ++i) ASSERT_EQ(seen[t][i], i) << t;
  }
}

TEST_F(WebSocketTest, PeerCloseIsReportedWithItsCodeAndReasonAndNoError) {
  struct Case {
    const char* name;
    TestServer::Script script;
  };
  const Case cases[] = {
      {"close handshake", [](Peer& p) {
         if (p.accept()) p.close(4000, "bye");
       }},
      {"close frame, TCP left open", [](Peer& p) {
         if (!p.accept()) return;
         // A close frame built by hand: 88 is a final close frame, 05 its payload length, and 0f
         // a0 the code, 15 * 256 + 160 = 4000. The literal is split because the b of "bye" would
         // otherwise be read as part of the hex escape.
         p.writeRaw(std::string("\x88\x05\x0f\xa0" "bye", 7));
         p.waitForEof(5);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TestServer server(c.script);
    Events events;
    // The second script holds TCP open for up to 5 s, so the client has to give up after 200 ms
    // and still report the close it received, not an error.
    auto socket = connect(local(server), events, {.closeTimeout = 200ms});
    ASSERT_TRUE(until([&] { return events.ends() == 1; }));
    EXPECT_EQ(events.opened, 1);
    EXPECT_EQ(events.closedCount, 1);
    EXPECT_EQ(events.closeCode, 4000);
    EXPECT_EQ(events.closeReason, "bye");
    EXPECT_EQ(events.errorCount, 0);
    EXPECT_FALSE(socket->isOpen());
    socket->send(bytesOf("late"));  // not open: dropped without a fuss
    // Leaves time for a wrong second event, which the send on a closed socket might have caused.
    context_.runFor(20ms);
    EXPECT_EQ(events.ends(), 1);
  }
}

namespace {

unsigned short closedPort() {
  // Bind and release a port: nothing listens there afterwards.
  int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  // Zeroed, so the port is 0 and the system picks a free one; getsockname() then tells which.
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
  // Goes in as the buffer's size and comes back as the size used, so it must be set before the
  // call.
  socklen_t length = sizeof address;
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
  ::close(fd);
  // The socket address holds the port in network byte order.
  return ntohs(address.sin_port);
}

}  // namespace

TEST_F(WebSocketTest, EveryFailureEndsInExactlyOneErrorEvent) {
  struct Case {
    const char* name;
    TestServer::Script script;  // empty: no server at all
    // Tells the failures before the upgrade (0) from those after it (1), where onOpen has already
    // been heard.
    int opened;
    int status;
    const char* message;
    const char* body;
    const char* textPart;
  };
  const Case cases[] = {
      {"connection refused", nullptr, 0, 0, "", "", "refused"},
      {"upgrade answered with 403",
       [](Peer& p) { p.refuse(403, "Forbidden", "not today"); }, 0, 403, "Forbidden", "not today", ""},
      {"closed in the middle of a frame",
       [](Peer& p) {
         if (!p.accept()) return;
         // 82 is a final binary frame and 7e (126) announces a 16-bit length, here 01 00. Ten of
         // the bytes follow before the reset, and the partial message must not be delivered.
         p.writeRaw(std::string("\x82\x7e\x01\x00", 4) + "only ten b");  // announces 256 bytes
         p.drop();
       },
       1, 0, "", "", ""},
      {"frame with a reserved bit set",
       [](Peer& p) {
         if (!p.accept()) return;
         // c2 is 80 (final) + 40 (a reserved bit) + 02 (binary). No extension gives that bit a
         // meaning, so the client must fail the connection.
         p.writeRaw(std::string("\xc2\x01x", 3));
         p.waitForEof(5);  // and never closes: the client's deadline ends it
       },
       1, 0, "", "", ""},
      {"connection reset after the upgrade",
       [](Peer& p) {
         if (p.accept()) p.drop();
       },
       1, 0, "", "", ""},
      {"upgrade never answered", [](Peer& p) { p.waitForEof(5); }, 0, 0, "", "", "timed out"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::unique_ptr<TestServer> server;
    // Aims at a port without a listener; rows with a script replace it with their server's
    // address.
    std::string url = "ws://127.0.0.1:" + std::to_string(closedPort()) + "/";
    if (c.script) {
      server = std::make_unique<TestServer>(c.script);
      url = local(*server);
    }
    Events events;
    // Both deadlines are far below the scripts' 5 s waits: the first ends the upgrade that is
    // never answered, the second the connection whose peer does not close.
    auto socket = connect(url, events, {.openTimeout = 300ms, .closeTimeout = 200ms});
    ASSERT_TRUE(until([&] { return events.ends() == 1; }));
    context_.runFor(20ms);  // nothing may follow the first end
    EXPECT_EQ(events.errorCount, 1);
    EXPECT_EQ(events.closedCount, 0);
    EXPECT_EQ(events.opened, c.opened);
    EXPECT_TRUE(events.binary.empty());
    EXPECT_EQ(events.error.httpStatus, c.status);
    // Only the 403 row got an HTTP answer; in the others the error must not claim to have one.
    EXPECT_EQ(events.error.hasResponse(), c.status != 0);
    EXPECT_EQ(events.error.httpMessage, c.message);
    EXPECT_EQ(events.error.httpBody, c.body);
    EXPECT_FALSE(events.error.text.empty());
    EXPECT_NE(events.error.text.find(c.textPart), std::string::npos) << events.error.text;
    EXPECT_FALSE(socket->isOpen());
  }
}

TEST_F(WebSocketTest, BadAddressIsReportedThroughTheLoop) {
  Events events;
  // The scheme is one that parseUrl() rejects, so this fails without any network traffic.
  auto socket = connect("http://example.com/", events);
  EXPECT_EQ(events.errorCount, 0);  // never from inside open()
  ASSERT_TRUE(until([&] { return events.ends() == 1; }));
  EXPECT_EQ(events.errorCount, 1);
  // rfind() from position 0 can match only at the start, which makes this a prefix test.
  EXPECT_EQ(events.error.text.rfind("bad address", 0), 0u) << events.error.text;
}

TEST_F(WebSocketTest, PeerThatNeverAnswersACloseIsDroppedAtOurDeadline) {
  // Written on the connection's thread and polled here, hence atomic; declared before the server,
  // whose script refers to it.
  std::atomic<bool> sawEof{false};
  TestServer server([&](Peer& peer) {
    if (!peer.accept()) return;
    sawEof = peer.waitForEof(10);  // reads raw bytes: the close frame is never answered
  });
  Events events;
  auto socket = connect(local(server), events, {.closeTimeout = 200ms});
  ASSERT_TRUE(until([&] { return events.opened == 1; }));
  socket->close();
  ASSERT_TRUE(until([&] { return events.ends() == 1; }));
  // We asked for the close, so a silent peer makes it a close with the abnormal code, not an
  // error.
  EXPECT_EQ(events.closedCount, 1);
  EXPECT_EQ(events.closeCode, pw::kAbnormalClose);
  EXPECT_EQ(events.closeReason, "close timed out");
  // Reporting the close is not enough: the client must really end the TCP connection, well within
  // the script's 10 s.
  ASSERT_TRUE(until([&] { return sawEof.load(); }));
}

TEST_F(WebSocketTest, CloseSendsOnlyLegalCodesAndShortReasons) {
  EchoRecord record;
  auto server = std::make_unique<TestServer>(echo(record));
  Events events;
  auto socket = connect(local(*server), events);
  ASSERT_TRUE(until([&] { return events.opened == 1; }));
  socket->close(1006, std::string(200, 'r'));  // 1006 may never be sent; 123 bytes fit a frame
  ASSERT_TRUE(until([&] { return record.done.load(); }));
  server.reset();
  // The illegal code is replaced by 1000. A control frame carries at most 125 bytes and the code
  // takes two, so 123 of the 200 reason bytes remain.
  EXPECT_EQ(record.closeCode, 1000);
  EXPECT_EQ(record.closeReason, std::string(123, 'r'));
}

TEST_F(WebSocketTest, DestroyingTheHandleSilencesItAndStillClosesCleanly) {
  EchoRecord record;
  TestServer server(echo(record));
  Events events;
  auto socket = connect(local(server), events);
  ASSERT_TRUE(until([&] { return events.opened == 1; }));
  socket->send(bytesOf("unanswered"));
  // Dropped with an echo still due. The handlers must stay quiet from here on, while the context
  // finishes the close handshake that the server waits for.
  socket.reset();
  ASSERT_TRUE(until([&] { return record.done.load(); }));
  context_.runFor(20ms);
  EXPECT_EQ(events.ends(), 0);
  EXPECT_TRUE(events.binary.empty());
  // The server is still alive here, so unlike in the tests that reset it first, the record is read
  // under its lock.
  std::lock_guard lock(record.mutex);
  EXPECT_EQ(record.closeCode, 1000);
}

TEST_F(WebSocketTest, ClearedHandlersHearNothing) {
  TestServer server([](Peer& peer) {
    // Waits for "go", which is sent after the handlers are cleared, so both the message and the
    // close come too late to be heard.
    if (!peer.accept() || !peer.read()) return;
    peer.write("one");
    peer.close(1000, "");
  });
  Events events;
  auto socket = connect(local(server), events);
  ASSERT_TRUE(until([&] { return events.opened == 1; }));
  socket->clearHandlers();
  socket->sendText("go");
  // With no event to wait for, the loop is simply run for 20 * 10 ms, time enough for a stray
  // callback to show.
  for (int i = 0; i < 20; ++i) context_.runFor(10ms);
  EXPECT_TRUE(events.binary.empty());
  EXPECT_EQ(events.ends(), 0);
}

// Uses a context of its own in an inner block instead of the fixture's, because here the context
// must die before the socket.
TEST(WebSocketContext, GoingAwayWithLiveSocketsAbortsThemSafely) {
  std::atomic<bool> sawEnd{false};
  TestServer server([&](Peer& peer) {
    if (!peer.accept()) return;
    while (peer.read()) {
    }
    sawEnd = true;
  });
  Events events;
  std::unique_ptr<pw::WebSocket> socket;
  {
    pw::Context context;
    socket = std::make_unique<pw::WebSocket>(context, "ws://127.0.0.1:" + std::to_string(server.port()) + "/");
    events.attach(*socket);
    socket->open();
    ASSERT_TRUE(testing_ws::waitUntil([&] { context.runFor(10ms); }, [&] { return events.opened == 1; }));
  }
  // From here the socket has no context behind it: it must count as closed, and send(), close()
  // and its destruction must do no harm.
  EXPECT_FALSE(socket->isOpen());
  socket->send(bytesOf("into the void"));
  socket->close();
  socket.reset();  // outlives its context: harmless
  // No loop is left to pump, so the wait only sleeps until the server's read loop has seen the
  // connection end.
  EXPECT_TRUE(testing_ws::waitUntil([] { std::this_thread::sleep_for(10ms); }, [&] { return sawEnd.load(); }));
  EXPECT_EQ(events.ends(), 0);
}

// ---- wss

TEST_F(WebSocketTest, SecureConnectionsNeedATrustedCertificateForTheHost) {
  const auto& certs = testing_ws::certificates();
  struct Case {
    const char* name;
    const testing_ws::TlsFiles* served;
    const char* host;
    const std::string* trusted;  // null: the system's list only
    bool opens;
    const char* sni;
  };
  // The two failing rows separate two checks: the first serves a certificate that nobody vouches
  // for, the second one that is trusted but issued for another host.
  const Case cases[] = {
      {"trusted, name matches", &certs.localhost, "localhost", &certs.localhost.certificate, true, "localhost"},
      {"trusted, address matches", &certs.localhost, "127.0.0.1", &certs.localhost.certificate, true, ""},
      {"self-signed, not trusted", &certs.localhost, "localhost", nullptr, false, ""},
      {"trusted, name differs", &certs.other, "localhost", &certs.other.certificate, false, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::mutex mutex;
    std::string sni;
    TestServer server(
        [&](Peer& peer) {
          {
            std::lock_guard lock(mutex);
            sni = peer.serverName();
          }
          if (!peer.accept()) return;
          while (auto message = peer.read()) peer.write(message->data, message->text);
        },
        *c.served);
    Events events;
    pw::Options options;
    if (c.trusted) options.caFile = *c.trusted;
    auto socket = connect("wss://" + std::string(c.host) + ":" + std::to_string(server.port()) + "/", events, options);
    // Waits for either outcome, so a row that wrongly fails or wrongly opens is caught at once
    // instead of running into the time limit.
    ASSERT_TRUE(until([&] { return events.opened == 1 || events.ends() == 1; }));
    if (!c.opens) {
      EXPECT_EQ(events.errorCount, 1);
      EXPECT_EQ(events.opened, 0);
      EXPECT_NE(events.error.text.find("certificate verify failed"), std::string::npos) << events.error.text;
      continue;
    }
    socket->sendText("secret");
    ASSERT_TRUE(until([&] { return events.text.size() == 1; }));
    EXPECT_EQ(events.text[0], "secret");
    // The script stored the name before it accepted, and the echo has come back, so the value is
    // in place by now.
    std::lock_guard lock(mutex);
    EXPECT_EQ(sni, c.sni);
  }
}

// ---- a peer we did not write

class AutobahnPeerTest : public WebSocketTest {
 protected:
  // A fatal failure in SetUp() keeps the test body from running against a peer that is not there.
  void SetUp() override { ASSERT_TRUE(peer_.started()) << "python3-autobahn peer did not start"; }
  // Each test gets its own fixture object and so its own process; killing it in one test leaves
  // the others alone.
  testing_ws::PythonPeer peer_;
};

TEST_F(AutobahnPeerTest, EchoesAnswersPingsAndSendsLargeMessages) {
  Events events;
  auto socket = connect(peer_.url(), events);
  ASSERT_TRUE(until([&] { return events.opened == 1; }));
  socket->send(bytesOf(std::string("\x00\x00\x00\x02\x03\xe9", 6)));
  socket->sendText("echo:hi");
  socket->sendText("ping:abc");  // the pong must come from us without any call
  socket->sendText("big:1000000");
  // The binary messages are the echo and the large one; the text messages are the answers to
  // "echo:" and "ping:".
  ASSERT_TRUE(until([&] { return events.binary.size() == 2 && events.text.size() == 2; }));
  EXPECT_EQ(events.binary[0], std::string("\x00\x00\x00\x02\x03\xe9", 6));
  EXPECT_EQ(events.text[0], "hi");
  EXPECT_EQ(events.text[1], "pong:abc");
  ASSERT_EQ(events.binary[1].size(), 1000000u);
  bool intact = true;
  // Byte i must be i % 251. As 251 divides no power of two, data shifted by a usual buffer size
  // shows: 4096 % 251 is 80. One flag gathers the result instead of a million separate checks.
  for (std::size_t i = 0; i < events.binary[1].size(); ++i) intact &= static_cast<unsigned char>(events.binary[1][i]) == i % 251;
  EXPECT_TRUE(intact);
  EXPECT_EQ(events.ends(), 0);
}

TEST_F(AutobahnPeerTest, ConnectionEndsAsThePeerEndsIt) {
  struct Case {
    const char* name;
    const char* command;  // sent as text; empty: the server process is killed
    bool error;
    int code;
    const char* reason;
  };
  // The rows share one peer process, so the row that kills it has to come last.
  const Case cases[] = {
      {"close handshake", "close:4002:later", false, 4002, "later"},
      {"reserved bit set", "violate", true, 0, ""},
      {"server killed", "", true, 0, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Events events;
    auto socket = connect(peer_.url(), events);
    ASSERT_TRUE(until([&] { return events.opened == 1; }));
    if (*c.command) {
      socket->sendText(c.command);
    } else {
      peer_.kill();
    }
    ASSERT_TRUE(until([&] { return events.ends() == 1; }));
    // Gives a second end event time to arrive before the counts are checked.
    context_.runFor(20ms);
    EXPECT_EQ(events.errorCount, c.error ? 1 : 0);
    EXPECT_EQ(events.closedCount, c.error ? 0 : 1);
    if (!c.error) {
      EXPECT_EQ(events.closeCode, c.code);
      EXPECT_EQ(events.closeReason, c.reason);
    } else {
      // The upgrade had succeeded, so a later failure must not look like an HTTP refusal.
      EXPECT_FALSE(events.error.hasResponse());
    }
  }
}
