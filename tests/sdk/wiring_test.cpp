// The device side as a run puts it together: the phone from the settings, the receiver's object,
// and the hooks over the session record.
#include <gtest/gtest.h>

#include <memory>

#include "core/lua_behaviour.h"
#include "core/main.h"
#include "core/script_host.h"
#include "net/http_process.h"
#include "net/message_fix.h"
#include "platform/device/device.h"
#include "platform/lua/function.h"
#include "platform/lua/runtime.h"
#include "platform/web/web_client.h"
#include "core/lua_bindings.h"
#include "support/http_test_server.h"
#include "platform/engine/engine.h"
#include "platform/settings/settings.h"
#include "sdk/game_sdk_interface.h"
#include "sdk/pay_manager.h"
#include "sdk/sdk_wiring.h"
#include "sdk/tovix_sdk.h"
#include "sdk/tovix_sdk_manager.h"
#include "session/main_player.h"

namespace lifeshell {
namespace {

class WiringTest : public ::testing::Test {
 protected:
  // Hooks, interface setup, current activity, SDK instances and the player are global and would
  // leak into the next test. The body runs after the test's own locals are gone and before the
  // engine member is destroyed.
  ~WiringTest() override {
    SetSdkHooks({});
    GameSDKInterface::Setup({});
    SetCurrentActivity(nullptr);
    tovixsdk::TovixSDK::ResetInstances();
    MainPlayer::Destroy();
  }
  platform::Engine engine;
};

TEST_F(WiringTest, LoginGoesFromThePhoneToTheSessionRecord) {
  const auto settings = platform::Settings::parse(R"({"device": {"androidId": "9774d56d682e549c",
      "metadata": {"TOVIX_PLATFORM": "p1"},
      "sdkUser": {"userId": "10001", "userName": "ann", "vsign": "vs", "time": "170"}}})");
  ASSERT_TRUE(settings);
  // The player has to exist before its callback can be set, and the callback has to be in place
  // before the login is answered.
  MainPlayer::Create();
  bool called = false;
  MainPlayer::it->onSDKLoginOKCall = [&] { called = true; };
  platform::SceneObject* gm = engine.createObject("GameManager");
  // The returned phone is kept in a local because it must live as long as the test uses the device
  // side.
  auto phone = StartDeviceSide(engine, *settings, *gm);
  SetSdkHooks(ShellSdkHooks(engine, nullptr));
  ASSERT_TRUE(TovixSdkManager::Instance);
  ASSERT_TRUE(PayManager::instance);
  EXPECT_EQ(GameSDKInterface::instance().GetUUid(), "ffffffff-acfd-2542-acfd-254200000000");
  EXPECT_EQ(GameSDKInterface::instance().readApplicationMeta("TOVIX_PLATFORM"), "p1");

  engine.runFrame();  // the receiver registers with the SDK
  // The login comes after the receiver has registered, since its answer travels through that
  // listener; the frame after it gives the answer time to arrive.
  GameSDKInterface::instance().Login();
  engine.runFrame();
  EXPECT_TRUE(called);
  // Fatal, because the optional is dereferenced on the next line.
  ASSERT_TRUE(MainPlayer::it->sdkLoginResult);
  EXPECT_EQ(*MainPlayer::it->sdkLoginResult, (std::map<std::string, std::string>{
                                                 {"userId", "10001"}, {"userName", "ann"}, {"vsign", "vs"}, {"time", "170"}}));
}

TEST_F(WiringTest, RoleSummaryComesFromTheProfile) {
  MainPlayer::Create();
  // The hooks are made before there is a profile and still return its values later, so they read
  // the player at the time of each call.
  const SdkHooks hooks = ShellSdkHooks(engine, nullptr);
  EXPECT_TRUE(hooks.userBase().empty());
  EXPECT_FALSE(hooks.profileAge());
  UserProfileResult::UserProfile profile;
  // This is 2^53 + 1, which a double cannot hold. An id that passed through floating point would
  // come out ending in 992.
  profile.roleId = 9007199254740993;
  profile.nickname = "Ann";
  profile.age = 31;
  profile.totalGold = 120;
  profile.totalSsets = 7;
  profile.nutritional = 55;
  MainPlayer::it->userProfile = profile;
  MainPlayer::it->token = "tok";
  // The summary renames the profile's fields: the age becomes the level, totalGold the balance,
  // totalSsets the currency and nutritional the power.
  EXPECT_EQ(hooks.userBase(), (TextMap{{"roleId", "9007199254740993"}, {"roleName", "Ann"}, {"level", "31"},
                                       {"balance", "120"}, {"currency", "7"}, {"power", "55"}}));
  EXPECT_EQ(hooks.profileAge(), 31);
  EXPECT_EQ(hooks.token(), "tok");
}

// A script component on a new object, its script set before the component is created.
LuaBehaviour* scripted(platform::Engine& engine, const char* name, platform::SceneObject* parent, const char* script) {
  platform::SceneObject* object = engine.createObject(name, parent);
  // The object stays inactive while the component is added, so that the component does not start
  // before luaScript is set. Switching the object on again starts it with its script in place.
  object->setActive(false);
  auto* behaviour = object->addComponent<LuaBehaviour>();
  behaviour->luaScript = script;
  object->setActive(true);
  return behaviour;
}

// The purchase again, through the shell's own pieces: the script host's components, the Lua
// manager, the window scripts found in the scene, the session record's token.
TEST_F(WiringTest, WholePurchaseThroughTheShellsOwnPieces) {
  testsupport::HttpTestServer server;
  platform::web::WebClient web([this] { return engine.time(); });
  // The message queue is a singleton, so whatever earlier tests left in it is dropped here and
  // this test's own remains at the end.
  MessageFix::GetInstance().clear();
  HttpProcess::Create(engine, web, server.url(""), {});
  // Each frame first collects what has come in over the network and then hands out replies, so a
  // reply that has arrived can be handled in the same frame.
  engine.addFrameHook([&] {
    web.poll();
    HttpProcess::PumpReply(engine.frameCount());
  });
  server.route("POST", "/app/pay/unifie",
               testsupport::HttpReply::json(R"({"productId":"gold60","billNo":"B1","roleId":"77","roleName":"Ann",)"
                                            R"("level":"4","vip":"0","balance":"10","currency":"CNY"})"));
  platform::SceneObject* gm = engine.createObject("GameManager");
  gm->addComponent<Main>();
  auto phone = StartDeviceSide(engine, platform::Settings{}, *gm);
  SetSdkHooks(ShellSdkHooks(engine, nullptr));
  auto scripts = std::make_unique<ScriptHost>(engine, nullptr);
  // The bindings keep a bare pointer to the phone. The phone is declared before the script host
  // and so outlives it.
  scripts->addBindings([p = phone.get()](lua_State* L) { bindSdk(L, p); });
  platform::lua::Runtime& lua = scripts->runtime();

  // The manager's script collects the product types it is told in a table, which the test reads
  // back at the end.
  LuaBehaviour* manager = scripted(engine, "LuaManager(Clone)", nullptr,
                                   "paid = {} function OnPayFinished(t) table.insert(paid, t) end");
  platform::SceneObject* windows =
      engine.createObject("windows", engine.createObject("Camera", engine.createObject("WindowsRoot")));
  LuaBehaviour* common = scripted(engine, "CommonUI", windows,
                                  "loads, closes = 0, 0 function ShowLoad() loads = loads + 1 end "
                                  "function CloseDlg() closes = closes + 1 end");
  // The outcome starts as 'none', so a window that was never told differs from one told of success
  // or failure.
  LuaBehaviour* payWindow = scripted(engine, "PayMoneyUI", windows,
                                     "outcome = 'none' function Success() outcome = 'Success' end "
                                     "function Fail() outcome = 'Fail' end");

  // One frame for the receiver to register with the SDK before the purchase begins.
  engine.runFrame();
  ASSERT_TRUE(lua.run("PayManager.instance.productType = 2 PayManager.instance:OpenPay(12, 6)", "shop"));
  // The server answers over a real socket, in real time, while the engine counts frames. Each
  // round therefore waits until no request is active, five seconds at most, and then runs one
  // frame to move the purchase a step on.
  for (int i = 0; i < 12; ++i) {
    testsupport::pollUntil([&] { web.poll(); }, [&] { return web.activeCount() == 0; }, std::chrono::seconds(5));
    engine.runFrame();
  }
  EXPECT_EQ(payWindow->scriptEnv.get<std::string>("outcome"), "Success");
  // One loading dialog opened and one closed: the purchase leaves no overlay behind.
  EXPECT_EQ(common->scriptEnv.get<int>("loads"), 1);
  EXPECT_EQ(common->scriptEnv.get<int>("closes"), 1);
  // The first entry is copied to a plain variable in the manager's environment, where it can be
  // read by name; Lua tables filled by insert start at 1.
  ASSERT_TRUE(lua.run("first = paid[1]", "probe", manager->scriptEnv));
  EXPECT_EQ(manager->scriptEnv.get<std::string>("first"), "2");
  ASSERT_EQ(server.requests().size(), 1u);
  // rfind with position 0 is a test for a prefix. The arguments 12 and 6 of OpenPay must lead the
  // form; the fields after them are left open.
  EXPECT_EQ(server.requests()[0].body.rfind("tuid=12&payType=6&", 0), 0u);

  // The list is copied because destroying a root changes the engine's own. The objects go before
  // the script host, since their components hold script environments that live in its Lua runtime.
  std::vector<platform::SceneObject*> roots = engine.roots();
  for (auto* root : roots) engine.destroyImmediate(root);
  scripts.reset();
  MessageFix::GetInstance().clear();
}

}  // namespace
}  // namespace lifeshell
