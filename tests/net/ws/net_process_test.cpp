/*
 * Drives one NetProcess through connecting, heartbeats, message dispatch, broken and silent
 * connections, and shutdown, against a game server on the loopback interface. A test usually
 * alternates two steps: net() polls the sockets until the server or the log shows the awaited
 * result, then frames() moves engine time up to or past a deadline. Incoming frames are dispatched
 * by code through the static ResonponseCallDic, which the fixtures empty so that handlers do not
 * leak between tests. The Lua fixtures repeat the work from scripts, and must drop script handlers
 * while the Lua runtime holding them is still alive.
 */
#include "net/net_process.h"
#include "core/lua_bindings.h"

#include <gtest/gtest.h>

#include <chrono>

#include "core/lua_behaviour.h"
#include "core/script_host.h"
#include "game_server.h"
#include "net/game_web_socket_client.h"
#include "net/byte_buffer.h"
#include "net/messages/bodies.h"
#include "platform/engine/engine.h"
#include "platform/log/log.h"
#include "platform/lua/runtime.h"
#include "platform/settings/settings.h"
#include "shell_version.h"
#include "support.h"
#include "support/script_eval.h"

using lifeshell::NetProcess;
using testing_ws::frame2;
using namespace std::chrono_literals;

namespace {

// Complete frames without a payload, built once so that the server's counts compare whole
// messages. The client sends 1001 by itself, and also answers a 1001 from the server with 1002.
const std::string kHeartbeat = frame2(1001);
const std::string kHeartAnswer = frame2(1002);

// NetProcess on the manual clock against a loopback game server. Engine time moves only in
// frames(); waiting for the network polls the sockets without running frames, so no event can
// race a time-dependent step.
class NetProcessTest : public ::testing::Test {
 protected:
  // The dictionary is static and outlives each NetProcess, so handlers left by an earlier test
  // have to be removed first. One engine frame runs before the test body, after the process has
  // been created.
  NetProcessTest() {
    NetProcess::ResonponseCallDic.clear();
    NetProcess::Settings settings;
    settings.openOfflineUI = [this] { ++offline; };
    process = NetProcess::Create(engine, std::move(settings));
    engine.runFrame();
  }

  // Polls in slices of 5 ms of real time while engine time stands still. The result is false when
  // the condition was not met before waitUntil gave up, so callers have to check it.
  bool net(const std::function<bool()>& done) {
    return testing_ws::waitUntil([this] { process->sockets().runFor(5ms); }, done);
  }
  // A frame is 1/60 s of engine time in these tests: 180 frames make the 3 s delay and 306 make
  // 5.1 s.
  void frames(int n) { engine.runFrames(n); }
  std::size_t logged(const std::string& text) const { return capture.count(text); }

  // Usable for a second connection too. After a drop the log and the server both still count 1, so
  // server.connected() holds the wait back; once the server counts 2, the second "Connected" line
  // is awaited. The heartbeat count is cumulative and proves something on the first connection
  // only. A failed ASSERT leaves this helper, not the calling test.
  void connect() {
    process->Connect(server.url());
    ASSERT_TRUE(net([&] { return logged("Connected:0:") == static_cast<std::size_t>(server.connections()) &&
                                 server.connected() && server.count(kHeartbeat) >= 1; }));
  }

  // Members are destroyed in reverse order, so the engine goes before the server it talks to and
  // before the capture that records its log lines.
  platform::log::Capture capture;
  testing_ws::GameServer server;
  platform::Engine engine;
  // Owned by the engine through its scene object. A test that destroys that object must also clear
  // this pointer.
  NetProcess* process = nullptr;
  int offline = 0;
};

}  // namespace

TEST_F(NetProcessTest, ConnectStartsTheHeartbeatAndCallsTheLoginCallBack) {
  int logins = 0;
  process->loginCallBack = [&](const GameMsg* msg) {
    EXPECT_EQ(msg, nullptr);
    ++logins;
  };
  // Starts at a value other than 0, so that the 0 expected below proves that a successful
  // connection resets it.
  process->reconnectTick = 7;
  connect();
  EXPECT_EQ(NetProcess::It, process);
  EXPECT_EQ(process->sceneObject().name(), "NetProcess2");
  EXPECT_TRUE(capture.contains("Connect:" + server.url()));
  EXPECT_EQ(logins, 1);
  EXPECT_EQ(process->reconnectTick, 0);
  EXPECT_EQ(server.lastUserAgent(), std::string("lifeshell/") + lifeshell::shellVersion());
  EXPECT_TRUE(process->heartbeatRunning());
  EXPECT_EQ(server.count(kHeartbeat), 1u);  // sent at once, then every 3 s of engine time
  // Engine time makes the next heartbeat due, but its delivery takes real time, hence a wait after
  // each step. Waiting for exactly 2 and then 3 shows one heartbeat per 3 s.
  frames(180);
  ASSERT_TRUE(net([&] { return server.count(kHeartbeat) == 2; }));
  frames(180);
  ASSERT_TRUE(net([&] { return server.count(kHeartbeat) == 3; }));
}

TEST_F(NetProcessTest, HeartbeatsAreAnsweredOnceAndOtherCodesReachTheirHandler) {
  connect();
  int heartbeats = 0, answers = 0, deposits = 0;
  // Handlers for both heartbeat codes are registered to show that they are bypassed: the counts
  // must stay 0 although both frames arrive.
  NetProcess::ResonponseCallDic[1001] = [&](const GameMsg*) { ++heartbeats; };
  NetProcess::ResonponseCallDic[1002] = [&](const GameMsg*) { ++answers; };
  NetProcess::ResonponseCallDic[4505] = [&](const GameMsg* m) {
    EXPECT_EQ(m->content->ReadInt(), 42);
    ++deposits;
  };
  server.push(kHeartbeat);
  server.push(kHeartAnswer);
  server.push(frame2(4599));  // no handler: dropped
  // The explicit length 4 is needed because the text begins with zero bytes and would otherwise
  // end at the first one. ReadInt takes the high byte first, so 00 00 00 2a gives 42.
  server.push(frame2(4505, std::string("\x00\x00\x00\x2a", 4)));
  ASSERT_TRUE(net([&] { return deposits == 1; }));  // messages arrive in order: the others are done
  ASSERT_TRUE(net([&] { return server.count(kHeartAnswer) == 1; }));
  // Keeps polling after the expected answer, so that a duplicate would have time to arrive before
  // the count is checked again.
  process->sockets().runFor(50ms);
  EXPECT_EQ(server.count(kHeartAnswer), 1u);
  EXPECT_EQ(heartbeats, 0);
  EXPECT_EQ(answers, 0);
}

TEST_F(NetProcessTest, ARegistrationReplacesTheHandlerOfItsCode) {
  connect();
  int first = 0, second = 0;
  process->RegisterCallBack(4505, [&](const GameMsg*) { ++first; });
  // SendRequest stores its callback in the same slot per code as RegisterCallBack, so the second
  // handler displaces the first and the dictionary keeps a single entry. It also sends a frame,
  // which registering does not, hence the single 4505 at the server.
  process->SendRequest(4505, [&](const GameMsg*) { ++second; });
  process->RegisterCallBack(4505, nullptr);  // no callback: keeps the one there
  server.push(frame2(4505));
  ASSERT_TRUE(net([&] { return second == 1; }));
  EXPECT_EQ(first, 0);
  EXPECT_EQ(NetProcess::ResonponseCallDic.size(), 1u);
  EXPECT_TRUE(net([&] { return server.count(frame2(4505)) == 1; }));
}

TEST_F(NetProcessTest, SendRequestFramesEachBodyForm) {
  connect();
  LoginCm login;
  login.userId = 12;
  login.token = "t";
  ByteBuffer expected;
  login.WriteTo(expected);
  const auto written = expected.ToArray();
  const std::string raw = "\x05\x06";
  // Covers the four forms in turn: a body object, raw bytes, a ready message and a bare code. The
  // expected payload of the first comes from the body's own WriteTo.
  process->SendRequest(4501, login, nullptr);
  process->SendRequest(4504, std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(raw.data()), 2), nullptr);
  process->SendRequest(GameMsg(4506), nullptr);
  process->SendRequest(4507, nullptr);
  // The last request is the one to wait for: frames keep their order on one connection, so the
  // three before it have arrived as well and can be counted at once.
  ASSERT_TRUE(net([&] { return server.count(frame2(4507)) == 1; }));
  EXPECT_EQ(server.count(frame2(4501, std::string(written.begin(), written.end()))), 1u);
  EXPECT_EQ(server.count(frame2(4504, raw)), 1u);
  EXPECT_EQ(server.count(frame2(4506)), 1u);
  // A null callback adds no entry, not even an empty one.
  EXPECT_TRUE(NetProcess::ResonponseCallDic.empty());
}

TEST_F(NetProcessTest, BrokenConnectionReconnectsThreeSecondsLater) {
  connect();
  server.drop();
  // The error has to be seen before any frame runs, so that the delay starts at a known engine
  // time. It then ends on frame 180: nothing after 179, the reconnection after one more.
  ASSERT_TRUE(net([&] { return logged("ConnectError:-1:") == 1; }));
  frames(179);
  EXPECT_EQ(logged("ReConnect:"), 0u);
  frames(1);
  EXPECT_EQ(logged("ReConnect:"), 1u);
  ASSERT_TRUE(net([&] { return logged("Connected:0:") == 2 && server.connected(); }));
  EXPECT_EQ(server.connections(), 2);
  EXPECT_TRUE(process->heartbeatRunning());  // the same thread goes on across reconnections
}

// A server that refuses a hundred upgrades, with the main screen's silence check running once a
// second as its script does: one attempt every 3 seconds all along, then one login, and the
// connection that came up stays.
TEST_F(NetProcessTest, RefusedUpgradesAreRetriedEveryThreeSecondsAndLogInOnce) {
  int logins = 0;
  process->loginCallBack = [&](const GameMsg*) { ++logins; };
  server.refuseNext(100);
  const std::string attempt = "Connect:" + server.url();
  // Every attempt is waited for in the frame that started it, so no event races the clock.
  auto settled = [&] { return logged("ConnectError:403:Forbidden") + logged("Connected:0:") == logged(attempt); };
  // An attempt torn down before its answer never settles: the short wait keeps that failure quick.
  auto settle = [&] { testing_ws::waitUntil([this] { process->sockets().runFor(5ms); }, settled, 1); };
  // One attempt at the start and at most one every 3 s after it.
  const double started = engine.time();
  // Upper bound for attempts so far: 1 at 0 s, still 1 at 2.9 s (1.97 cut to 1), 2 at 3 s. The
  // extra 0.01 keeps rounding in the engine time from lowering the bound at an exact multiple of
  // 3.
  auto tooMany = [&] { return logged(attempt) > static_cast<std::size_t>((engine.time() - started) / 3 + 1.01); };
  // One second of engine time in single frames, each followed by a wait for the attempt it may
  // have started, and then one silence check. The loop stops early once there are too many
  // attempts, so a failure shows up quickly.
  auto second = [&](bool serverTalks) {
    for (int i = 0; i < 60 && !tooMany(); ++i) {
      frames(1);
      settle();
    }
    if (serverTalks) {
      EXPECT_TRUE(server.push(kHeartAnswer));
      // Any arriving message, even a heartbeat answer, moves updateTime to the current engine
      // time. Time stands still inside net(), so the exact comparison is sound, and the check that
      // follows sees no silence.
      net([&] { return process->updateTime == engine.time(); });
    }
    process->UpdateBreath();
  };
  process->Connect(server.url());
  settle();
  int seconds = 0;
  // The limit of 400 leaves room above the expected 300: the first attempt is made at 0 s and the
  // 100 retries follow 3 s apart, the last of them succeeding.
  while (logins == 0 && seconds < 400) {
    second(false);
    ++seconds;
    ASSERT_FALSE(tooMany()) << logged(attempt) << " attempts in " << engine.time() - started << " s";
  }
  ASSERT_EQ(logins, 1);
  // The server counts refused upgrades too: 100 refusals and the one that was accepted.
  EXPECT_EQ(server.connections(), 101);
  EXPECT_GE(seconds, 300);
  // The server's side of the upgrade may finish a moment after the shell's.
  ASSERT_TRUE(net([&] { return server.connected(); }));
  // Thirty more seconds with a talking server, ten times the retry delay, in which a leftover
  // retry or a wrong silence check would open another connection.
  for (int i = 0; i < 30; ++i) second(true);
  EXPECT_EQ(logins, 1);
  EXPECT_EQ(logged(attempt), 101u);
  EXPECT_EQ(server.connections(), 101);
  EXPECT_EQ(logged("Connected:0:"), 1u);
  EXPECT_TRUE(server.connected());
  EXPECT_FALSE(process->reconnectPending());
}

// The silence check on an open connection: it is closed and exactly one reconnection follows,
// however often the check runs meanwhile.
TEST_F(NetProcessTest, TheSilenceCheckSchedulesOneReconnection) {
  connect();
  frames(306);
  for (int i = 0; i < 3; ++i) {
    process->UpdateBreath();
    process->updateTime -= 10;  // as if silent again
  }
  // Each of the three checks reports the closed connection, but they share one pending
  // reconnection. No frame ran between them, so the 180 frames below cover the delay of all three.
  EXPECT_EQ(logged("ConnectError:0:"), 3u);
  frames(180);
  EXPECT_EQ(logged("ReConnect:"), 1u);
  ASSERT_TRUE(net([&] { return logged("Connected:0:") == 2; }));
  // More than two further delays of 3 s, enough for a second scheduled reconnection to show
  // itself. UpdateBreath is not called here, so the silence itself cannot cause one.
  frames(400);
  process->sockets().runFor(20ms);
  EXPECT_EQ(logged("ReConnect:"), 1u);
  EXPECT_EQ(server.connections(), 2);
}

TEST_F(NetProcessTest, CleanCloseIsForgottenUntilTheSilenceCheckForcesAReconnect) {
  connect();
  process->Reset();
  server.closeClean();
  // Waits until both ends see the close. Engine time has not moved since the connection opened, so
  // the frames below measure the silence exactly.
  ASSERT_TRUE(net([&] { return !process->client().webSocketOpen() && !server.connected(); }));
  frames(300);  // 5.0 s of silence
  // The limit is exclusive at 5 s: a check at 5.0 s does nothing, while one at 5.1 s closes and
  // schedules. The 3 s delay then counts from that check, not from the server's close.
  process->UpdateBreath();
  EXPECT_FALSE(capture.containsPart("CloseConnect="));
  EXPECT_EQ(logged("ReConnect:"), 0u);  // no event for a clean close
  frames(6);  // 5.1 s
  process->UpdateBreath();
  EXPECT_TRUE(capture.containsPart("CloseConnect="));
  EXPECT_EQ(logged("ConnectError:0:"), 1u);
  frames(179);
  EXPECT_EQ(logged("ReConnect:"), 0u);
  frames(1);
  EXPECT_EQ(logged("ReConnect:"), 1u);
  ASSERT_TRUE(net([&] { return logged("Connected:0:") == 2; }));
  process->UpdateBreath();  // the silence clock was reset by the check itself
  EXPECT_EQ(logged("ConnectError:0:"), 1u);
}

// The end of the run (the service's object destroyed with the engine) closes the connection
// with a normal close frame rather than dropping it.
TEST_F(NetProcessTest, TheEndOfTheRunSendsANormalClose) {
  connect();
  engine.destroyImmediate(&process->sceneObject());
  process = nullptr;
  // The polling step is empty because the process and its sockets are gone: whatever the server
  // needs to see the close must have been sent during destruction. Code 1000 is the normal closure
  // of the WebSocket protocol.
  ASSERT_TRUE(testing_ws::waitUntil([] {}, [&] { return !server.connected(); }, 3));
  EXPECT_EQ(server.lastCloseCode(), 1000);
}

TEST_F(NetProcessTest, OtherLoginStopsHeartbeatAndReconnection) {
  connect();
  int otherLogins = 0;
  // Code 4503 has an effect of its own, setting isOtherLogin and stopping the heartbeat, and is
  // still passed on to a registered handler.
  process->RegisterCallBack(4503, [&](const GameMsg*) { ++otherLogins; });
  server.push(frame2(4503));
  ASSERT_TRUE(net([&] { return process->isOtherLogin; }));
  EXPECT_FALSE(process->heartbeatRunning());
  EXPECT_EQ(otherLogins, 1);
  server.drop();
  ASSERT_TRUE(net([&] { return logged("ConnectError:-1:") == 1; }));
  // 400 frames are about 6.7 s, more than two reconnection delays. The broken connection was still
  // reported; the flag suppresses only what would normally follow.
  frames(400);
  EXPECT_EQ(logged("ReConnect:"), 0u);
  EXPECT_EQ(server.connections(), 1);
  const auto beats = server.count(kHeartbeat);
  frames(400);
  process->sockets().runFor(50ms);
  EXPECT_EQ(server.count(kHeartbeat), beats);

  // Connecting again clears the flag; the heartbeat restarts with the next open.
  connect();
  EXPECT_FALSE(process->isOtherLogin);
  EXPECT_TRUE(process->heartbeatRunning());
}

TEST_F(NetProcessTest, OtherLoginWithoutAHandlerIsOtherwiseIgnored) {
  connect();
  server.push(frame2(4503));
  ASSERT_TRUE(net([&] { return process->isOtherLogin; }));
  EXPECT_FALSE(process->heartbeatRunning());
  // With the flag set, a forced disconnect schedules nothing either; 200 frames go past the 180
  // after which a reconnection would be due.
  process->ForceDisconnect();
  frames(200);
  EXPECT_EQ(logged("ReConnect:"), 0u);
}

TEST_F(NetProcessTest, ReconnectWithoutAnAddressOpensTheOfflineDialog) {
  process->Connect("");  // ignored
  EXPECT_TRUE(process->url.empty());
  // With no address stored, the attempt is logged and handed to openOfflineUI, and the server sees
  // no connection.
  process->ReConnect();
  EXPECT_EQ(offline, 1);
  EXPECT_EQ(logged("ReConnect:"), 1u);
  EXPECT_EQ(server.connections(), 0);
}

TEST(NetProcessSettings, AnUnusableCaFileIsReportedAtStart) {
  const std::string folder = testing_ws::makeTempDir("cafile");
  const std::string notPem = folder + "/not.pem";
  FILE* f = std::fopen(notPem.c_str(), "w");
  std::fputs("not a certificate\n", f);
  std::fclose(f);
  struct Case {
    std::string file;
    std::string logged;  // "" for nothing
  };
  const Case cases[] = {
      {folder + "/missing.pem", "settings: net.caFile \"" + folder + "/missing.pem\": No such file or directory; every wss connection will fail"},
      {notPem, "settings: net.caFile \"" + notPem + "\": holds no PEM certificate; every wss connection will fail"},
      {testing_ws::certificates().localhost.certificate, ""},
  };
  // A fresh capture for each case keeps the lines of one from being counted in the next. Reading
  // the settings is enough to produce the report; no connection is made.
  for (const Case& c : cases) {
    platform::log::Capture capture;
    auto settings = platform::Settings::parse(R"({"net":{"caFile":")" + c.file + R"("}})");
    ASSERT_TRUE(settings);
    // The path is kept as configured even when the file cannot be used.
    EXPECT_EQ(NetProcess::SettingsFrom(*settings).socket.caFile, c.file);
    if (c.logged.empty()) {
      // The streamed text is evaluated only if the expectation fails, so front() is not called on
      // an empty list.
      EXPECT_TRUE(capture.texts().empty()) << capture.texts().front();
    } else {
      EXPECT_EQ(capture.count(c.logged), 1u) << (capture.texts().empty() ? "" : capture.texts().front());
    }
  }
}

// ---- scripts

namespace {

class NetProcessLuaTest : public NetProcessTest {
 protected:
  NetProcessLuaTest() {
    lifeshell::bindBuffers(lua.state());
    lifeshell::bindMessageBodies(lua.state());
    lifeshell::bindNetProcess(lua.state());
  }
  ~NetProcessLuaTest() override {
    // Script handlers go before the runtime that holds them.
    NetProcess::ResonponseCallDic.clear();
    process->loginCallBack = nullptr;
  }

  // Lines logged while the script runs are collected and become the failure message, so a failed
  // assert in the script shows its Lua error in the test output.
  void run(const std::string& script) {
    platform::log::Capture errors;
    const bool ok = lua.run(script, "test.lua");
    std::string text;
    for (const auto& line : errors.texts()) text += line + "\n";
    EXPECT_TRUE(ok) << text;
  }
  // Applies Lua's idea of truth, where only nil and false are false. A comparison with an entry
  // that does not exist yet is therefore just false, which lets net() poll it. One value is pushed
  // and one popped, leaving the stack level.
  bool flag(const std::string& expression) {
    const auto result = lua.evaluate("return " + expression, "check.lua");
    lua_State* L = lua.state();
    result.push(L);
    const bool truth = lua_toboolean(L, -1) != 0;
    lua_pop(L, 1);
    return truth;
  }

  // Being a member of the derived class, it is destroyed before the engine in the base. The
  // process outlives it, which is why the destructor has to empty the callbacks.
  platform::lua::Runtime lua;
};

}  // namespace

TEST_F(NetProcessLuaTest, ScriptsConnectRegisterAndSendEveryForm) {
  run("url = '" + server.url() + "'" + R"(
    logins = 0
    got = {}
    NetProcess.SetLoginCallBack(function() logins = logins + 1 end)
    NetProcess.RegisterCallBack(4505, function(m) got[#got + 1] = m.Code .. ":" .. m:GetBytes() end)
    NetProcess.Connect(url)
  )");
  ASSERT_TRUE(net([&] { return flag("logins == 1") && server.connected(); }));
  server.push(frame2(4505, "hi"));
  ASSERT_TRUE(net([&] { return flag("got[1] == '4505:hi'"); }));
  run(R"(
    NetProcess.SendRequest(4506, "ab", function(m) got[#got + 1] = "4506 " .. m.Code end)
    NetProcess.SendRequest(4507)
    local msg = GameMsg(4508, "zz")
    assert(msg.Code == 4508 and msg:GetBytes() == "zz")
    assert(msg.Content ~= nil)
    NetProcess.SendRequest(msg, nil)
    assert(not pcall(NetProcess.SendRequest, "x"))
    assert(not pcall(NetProcess.RegisterCallBack, 4509, 12))
    assert(NetProcess.IsConnected())
    assert(NetProcess.url == url)
    assert(not NetProcess.isOtherLogin)
    NetProcess.UpdateBreath()
  )");
  // Code 4508 was sent last, so once it has arrived the two requests before it can be counted
  // without waiting.
  ASSERT_TRUE(net([&] { return server.count(frame2(4508, "zz")) == 1; }));
  EXPECT_EQ(server.count(frame2(4506, "ab")), 1u);
  EXPECT_EQ(server.count(frame2(4507)), 1u);
  // The handler given to SendRequest is still registered and receives this frame. Its text is
  // got[2] because the 4505 message took the first place.
  server.push(frame2(4506));
  ASSERT_TRUE(net([&] { return flag("got[2] == '4506 4506'"); }));
}

// ---- bodies through the script host

namespace {

std::string wire(BaseModel& body) {
  ByteBuffer buffer;
  body.WriteTo(buffer);
  const auto bytes = buffer.ToArray();
  return {bytes.begin(), bytes.end()};
}

// A script component of the shell's own host builds a deposit, sends it over the loopback
// connection and reads the server's reply bodies in its handler.
class NetProcessScriptHostTest : public NetProcessTest {
 protected:
  NetProcessScriptHostTest() {
    // Added in the constructor, before start() creates a script that needs these bindings.
    scripts.addBindings([](lua_State* L) {
      lifeshell::bindBuffers(L);
      lifeshell::bindMessageBodies(L);
      lifeshell::bindNetProcess(L);
    });
  }
  ~NetProcessScriptHostTest() override {
    NetProcess::ResonponseCallDic.clear();
    process->loginCallBack = nullptr;
    // The script object is destroyed here, while the host is still alive; members go only after
    // this body has finished.
    if (script) engine.destroyImmediate(&script->sceneObject());
  }
  void start(const std::string& text) {
    platform::SceneObject* object = engine.createObject("Family");
    // The object stays inactive until luaScript is set, so that activation finds the text in
    // place.
    object->setActive(false);
    script = object->addComponent<lifeshell::LuaBehaviour>();
    script->luaScript = text;
    object->setActive(true);
  }
  std::string global(const std::string& name) {
    return testsupport::RunForText(scripts.runtime(), "return " + name, "check.lua");
  }

  lifeshell::ScriptHost scripts{engine, nullptr};
  lifeshell::LuaBehaviour* script = nullptr;
};

}  // namespace

TEST_F(NetProcessScriptHostTest, ScriptSendsABodyAndReadsTheReplyBodies) {
  start("local url = '" + server.url() + "'\n" + R"(_G.replies = 0
NetProcess.SetLoginCallBack(function()
  local cm = DepositCm()
  cm.familyId = 9007199254740993 cm.mymoney = 100 cm.oppsitemoney = -20
  cm.showasset = "房" cm.roleId = 7 cm.flag = true
  NetProcess.SendRequest(MsgType.Deposit, cm, function(msg)
    local sm = DepositSm():ReadFrom(msg.Content)
    _G.replies = _G.replies + 1
    _G.last = sm.familyId .. ":" .. sm.mymoney .. ":" .. sm.showasset .. ":" .. tostring(sm.flag)
  end)
end)
NetProcess.Connect(url)
)");
  DepositCm sent;
  // This is 2^53 + 1, which a double cannot hold. The request matches byte for byte only if the
  // script's number stays a 64-bit integer all the way.
  sent.familyId = 9007199254740993;
  sent.mymoney = 100;
  sent.oppsitemoney = -20;
  sent.showasset = "房";
  sent.roleId = 7;
  sent.flag = true;
  const std::string request = frame2(4505, wire(sent));
  ASSERT_TRUE(net([&] { return server.count(request) == 1; }));

  DepositSm reply;
  reply.familyId = 42;
  reply.mymoney = 60;
  reply.showasset = "ok";
  reply.flag = true;
  const std::string body = wire(reply);
  server.push(frame2(4505, body));
  ASSERT_TRUE(net([&] { return global("replies") == "1"; }));
  EXPECT_EQ(global("last"), "42:60:ok:true");

  // A reply cut inside its text: the handler's read is a script error at its line.
  server.push(frame2(4505, body.substr(0, 20)));
  ASSERT_TRUE(net([&] { return capture.containsPart("DepositSm.ReadFrom"); }));
  EXPECT_TRUE(capture.containsPart("LuaBehaviour_Family:8: DepositSm.ReadFrom: ReadUTF text: needs"));
  EXPECT_EQ(global("replies"), "1");
}
