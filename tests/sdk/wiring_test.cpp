// The device side as a run puts it together: the phone from the settings, the receiver's object,
// and the hooks over the session record.
#include <gtest/gtest.h>

#include "platform/device/device.h"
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
  MainPlayer::Create();
  bool called = false;
  MainPlayer::it->onSDKLoginOKCall = [&] { called = true; };
  platform::GameObject* gm = engine.createObject("GameManager");
  auto phone = StartDeviceSide(engine, *settings, *gm);
  SetSdkHooks(ShellSdkHooks(engine, nullptr));
  ASSERT_TRUE(TovixSdkManager::Instance);
  ASSERT_TRUE(PayManager::instance);
  EXPECT_EQ(GameSDKInterface::instance().GetUUid(), "ffffffff-acfd-2542-acfd-254200000000");
  EXPECT_EQ(GameSDKInterface::instance().readApplicationMeta("TOVIX_PLATFORM"), "p1");

  engine.runFrame();  // the receiver registers with the SDK
  GameSDKInterface::instance().Login();
  engine.runFrame();
  EXPECT_TRUE(called);
  ASSERT_TRUE(MainPlayer::it->sdkLoginResult);
  EXPECT_EQ(*MainPlayer::it->sdkLoginResult, (std::map<std::string, std::string>{
                                                 {"userId", "10001"}, {"userName", "ann"}, {"vsign", "vs"}, {"time", "170"}}));
}

TEST_F(WiringTest, RoleSummaryComesFromTheProfile) {
  MainPlayer::Create();
  const SdkHooks hooks = ShellSdkHooks(engine, nullptr);
  EXPECT_TRUE(hooks.userBase().empty());
  EXPECT_FALSE(hooks.profileAge());
  UserProfileResult::UserProfile profile;
  profile.roleId = 9007199254740993;
  profile.nickname = "Ann";
  profile.age = 31;
  profile.totalGold = 120;
  profile.totalSsets = 7;
  profile.nutritional = 55;
  MainPlayer::it->userProfile = profile;
  MainPlayer::it->token = "tok";
  EXPECT_EQ(hooks.userBase(), (TextMap{{"roleId", "9007199254740993"}, {"roleName", "Ann"}, {"level", "31"},
                                       {"balance", "120"}, {"currency", "7"}, {"power", "55"}}));
  EXPECT_EQ(hooks.profileAge(), 31);
  EXPECT_EQ(hooks.token(), "tok");
}

}  // namespace
}  // namespace lifeshell
