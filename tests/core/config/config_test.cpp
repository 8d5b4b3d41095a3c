/*
 * Checks the values a deployment sets, the name table of TypeEnum and small platform helpers. The
 * server tests use local ServerManager objects, filled by hand or from parsed settings, so nothing
 * carries over between them. Config and AppUtil keep static state instead, and their tests put it
 * back at the end with Reset() or with empty facts. Log captures show which messages a call writes
 * and that setting values stay out of them.
 */
#include "core/config.h"

#include <gtest/gtest.h>

#include "core/server_manager.h"
#include "core/type_enum.h"
#include "platform/log/log.h"
#include "platform/settings/settings.h"
#include "sdk/app_util.h"

namespace {

using namespace lifeshell;
namespace pl = platform::log;

TEST(ServerManager, RunModeChoosesTheServer) {
  ServerManager servers;
  servers.IosServer.Url = "https://ios";
  servers.AndroidSerer.Url = "https://android";
  servers.DemoServer.Url = "http://demo";
  servers.TestServer.Url = "http://test";
  struct Case {
    RunMode mode;
    const char* url;
    bool payDebug, updateOn, adDebug;
  };
  // Debug and Demo return these three fields as they stand. Release ignores them and answers
  // false, true, false, the opposite of each value set here.
  servers.PayDebug = true;
  servers.UpdateOn = false;
  servers.ADDebug = true;
  const Case cases[] = {{RunMode::Release, "https://android", false, true, false},
                        {RunMode::Debug, "http://test", true, false, true},
                        {RunMode::Demo, "http://demo", true, false, true}};
  for (const Case& c : cases) {
    servers.runMode = c.mode;
    EXPECT_EQ(servers.getServerUrl(), c.url);
    EXPECT_EQ(servers.getPayDebug(), c.payDebug);
    EXPECT_EQ(servers.getUpdateOn(), c.updateOn);
    // A new capture for each mode, so a line from the previous round can't satisfy the check. The
    // line reads the same in Release, where the method returns false.
    pl::Capture capture;
    EXPECT_EQ(servers.getADDebug(), c.adDebug);
    EXPECT_TRUE(capture.contains(pl::Level::Error, "getADDebug = True"));
  }

  // The run mode is given by its name, and each address by a short key, such as android for
  // AndroidSerer.
  auto settings = platform::Settings::parse(
      R"({"servers":{"runMode":"Demo","android":"https://a","demo":"http://d","gateway":"https://g/gateway"}})");
  ServerManager configured;
  configured.Configure(*settings);
  EXPECT_EQ(configured.runMode, RunMode::Demo);
  EXPECT_EQ(configured.getServerUrl(), "http://d");
  EXPECT_EQ(configured.gateWayServer.GetUrl(), "https://g/gateway");
  EXPECT_EQ(configured.AndroidSerer.GetUrl(), "https://a");
}

TEST(Config, DeploymentValuesComeFromSettingsInTheirForms) {
  Config::Reset();
  EXPECT_EQ(Config::DESKey.size(), 16u);
  EXPECT_EQ(Config::RewardVideoTags().size(), 22u);
  EXPECT_EQ(Config::RewardVideoTags()[11], "speedUp_IOS");
  EXPECT_EQ(Config::TovixRewardVideoType.size(), 22u);
  EXPECT_EQ(Config::serverAppVersion, "0");

  auto settings = platform::Settings::parse(R"({
    "secrets": {"signingKey": "demoSigningKey16"},
    "telemetry": {"url": "https://t/api", "appId": "12345"},
    "ads": {"quilloPlacementId": "123456789", "rewardVideo": {"movie": "1234567890123ABCD", "luckyturn": "bad"}}})");
  // Starts before Configure, which writes the warnings checked below.
  pl::Capture capture;
  Config::Configure(*settings);
  EXPECT_EQ(Config::DESKey, "demoSigningKey16");
  // One setting, secrets.signingKey, fills both this value and DESKey.
  EXPECT_EQ(Config::HttpHeader, "demoSigningKey16");
  EXPECT_EQ(Config::UploadUrl, "https://t/api");
  EXPECT_EQ(Config::UploadAppId, "0000000");  // five digits are not an application id
  EXPECT_EQ(Config::QUILLO_placement_id, "123456789");
  EXPECT_EQ(Config::TovixRewardVideoType["movie"], "1234567890123ABCD");
  // Values are judged one by one: "bad" is refused and the default stays, while movie beside it is
  // accepted.
  EXPECT_EQ(Config::TovixRewardVideoType["luckyturn"], "0000000000000DEMO");
  EXPECT_TRUE(capture.containsPart("telemetry.appId has the wrong form"));
  // The warning names the setting but never shows its value. The accepted ids also begin with
  // 12345, so this covers them too.
  EXPECT_FALSE(capture.containsPart("12345"));
  Config::Reset();
}

TEST(TypeEnum, NamesInOrder) {
  EXPECT_EQ(kTypeEnumCount, 139);
  EXPECT_EQ(TypeEnumName(TypeEnum::none), "none");
  EXPECT_EQ(TypeEnumName(TypeEnum::Commm_tip_01), "Commm_tip_01");
  // The last value is one below the count of 139. The number 139 itself is just past the end and
  // gives an empty name.
  EXPECT_EQ(static_cast<int>(TypeEnum::Common_tip_51), 138);
  EXPECT_EQ(TypeEnumName(TypeEnum::Common_tip_51), "Common_tip_51");
  EXPECT_EQ(TypeEnumName(static_cast<TypeEnum>(139)), "");
}

TEST(AppUtil, PhoneTestPlatformNamesAndHelpers) {
  AppUtil::Facts facts;
  // The diagonal is the root of 1080² + 1920², about 2203 pixels. At 480 dpi that is 4.59 inches,
  // at 300 dpi 7.34, and the limit for a phone lies between the two.
  facts.screenWidth = 1080;
  facts.screenHeight = 1920;
  facts.dpi = 480;
  facts.dataPath = "/app";
  AppUtil::Configure(facts);
  EXPECT_TRUE(AppUtil::IsPhone());  // 4.59 inches
  EXPECT_EQ(AppUtil::GetPlatformNameToLower(), "android");
  EXPECT_EQ(AppUtil::GetStreamingAssetsPath(), "jar:file:///app!/assets");
  facts.dpi = 300;
  AppUtil::Configure(facts);
  EXPECT_FALSE(AppUtil::IsPhone());  // 7.34 inches
  EXPECT_EQ(Helper::CardCompare(3, 3), 0);
  // The sign is the reverse of a usual comparison: the larger number comes first, so sorting with
  // it gives descending order.
  EXPECT_EQ(Helper::CardCompare(5, 3), -1);
  EXPECT_EQ(Helper::CardCompare(3, 5), 1);
  EXPECT_EQ(Helper::Base64Encode("你好"), "5L2g5aW9");
  EXPECT_EQ(Helper::Base64Decode("5L2g5aW9"), "你好");
  // Input that isn't Base64 gives an empty string instead of an error.
  EXPECT_EQ(Helper::Base64Decode("!!!"), "");
  AppUtil::Configure({});
}

}  // namespace
