// The simulated phone: its configuration, the activity's operations, the publisher SDK's
// answers on later frames, the scripted answers and the analytics record.
#include "platform/device/device.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "platform/device/analytics.h"
#include "platform/log/log.h"
#include "platform/settings/settings.h"

namespace platform::device {
namespace {

namespace fs = std::filesystem;

// Records every named message its object receives, with the frame it came in.
class Recorder : public Component {
 public:
  struct Entry {
    std::int64_t frame;
    std::string method, text;
  };
  std::vector<Entry> got;
  std::vector<std::string> methods() const {
    std::vector<std::string> out;
    for (const auto& e : got) out.push_back(e.method);
    return out;
  }

 protected:
  bool onMessage(std::string_view method, std::string_view argument) override {
    got.push_back({sceneObject().engine().frameCount(), std::string(method), std::string(argument)});
    return true;
  }
};

std::vector<Arg> texts(int n, const std::string& prefix = "v") {
  std::vector<Arg> out;
  for (int i = 0; i < n; ++i) out.emplace_back(prefix + std::to_string(i));
  return out;
}

class DeviceTest : public ::testing::Test {
 protected:
  DeviceTest() {
    DeviceConfig config;
    config.sdkUser = {"10001", "ann", "vs-1", "1700000000"};
    device.emplace(engine, config);
    listener = engine.createObject("SdkListener")->addComponent<Recorder>();
    EXPECT_TRUE(device->call("setListenerObjectName", {std::string("SdkListener")}).ok());
  }
  Engine engine;
  std::optional<SimulatedDevice> device;
  Recorder* listener = nullptr;
};

TEST(DeviceConfigTest, ReadsTheDeviceSettings) {
  const auto settings = Settings::parse(R"({
    "app": {"identifier": "com.example.game"},
    "device": {"androidId": "abc", "apiLevel": 23, "batteryLevel": 42,
               "metadata": {"TOVIX_GAMEID": "g1", "TOVIX_PLATFORM": "p1"},
               "launcherAliases": {"a.One": "enabled", "a.Two": "default"},
               "sdkUser": {"userId": "7", "userName": "u", "vsign": "s", "time": "9"},
               "sdk": {"payFails": true, "answerFrames": 3}}})");
  ASSERT_TRUE(settings);
  const DeviceConfig c = DeviceConfig::fromSettings(*settings);
  EXPECT_EQ(c.androidId, "abc");
  EXPECT_EQ(c.packageName, "com.example.game");
  EXPECT_EQ(c.apiLevel, 23);
  EXPECT_EQ(c.batteryLevel, 42);
  EXPECT_EQ(c.metadata, (std::map<std::string, std::string>{{"TOVIX_GAMEID", "g1"}, {"TOVIX_PLATFORM", "p1"}}));
  EXPECT_EQ(c.launcherAliases,
            (std::map<std::string, ComponentState>{{"a.One", ComponentState::Enabled}, {"a.Two", ComponentState::Default}}));
  EXPECT_EQ(c.sdkUser.userId, "7");
  EXPECT_EQ(c.sdkUser.time, "9");
  EXPECT_TRUE(c.payFails);
  EXPECT_EQ(c.answerFrames, 3);

  // Without the key the device has no Android id at all, which differs from an empty one.
  EXPECT_FALSE(DeviceConfig::fromSettings(Settings{}).androidId.has_value());
}

TEST_F(DeviceTest, LoginAnswersOnALaterFrameWithTheConfiguredUser) {
  engine.runFrame();  // frame 0
  ASSERT_TRUE(device->call("requestSdkLogin").ok());
  EXPECT_TRUE(listener->got.empty());  // never within the request
  engine.runFrame();
  ASSERT_EQ(listener->methods(), (std::vector<std::string>{"onLoginSuccess", "onGetRealNameStatusSuccess"}));
  EXPECT_EQ(listener->got[0].frame, 1);
  EXPECT_EQ(listener->got[0].text, R"({"userId":"10001","userName":"ann","vsign":"vs-1","time":"1700000000"})");
  EXPECT_EQ(listener->got[1].text, R"({"isReal":true,"isAdult":true,"age":18})");
  ASSERT_EQ(device->sdkRequests().size(), 1u);
  EXPECT_EQ(device->sdkRequests()[0].method, "requestSdkLogin");
}

TEST_F(DeviceTest, PaymentsSucceedFailAsConfiguredOrAsScripted) {
  std::vector<Arg> pay = texts(15);
  pay[0] = std::string("P1");  // product id
  pay[1] = std::string("B1");  // order id

  ASSERT_TRUE(device->call("requestSdkPay", pay).ok());
  device->failNextPayment("card declined", "B7");
  ASSERT_TRUE(device->call("requestSdkPay", pay).ok());
  device->failNextPayment("no money");  // keeps the request's own order id
  ASSERT_TRUE(device->call("requestSdkPay", pay).ok());
  device->scriptNext("requestSdkPay", {});  // this one is never answered
  ASSERT_TRUE(device->call("requestSdkPay", pay).ok());
  device->scriptNext("requestSdkPay", {{"onPaySuccess", R"({"orderId":"X"})"}});
  ASSERT_TRUE(device->call("requestSdkPay", pay).ok());
  device->config().payFails = true;
  ASSERT_TRUE(device->call("requestSdkPay", pay).ok());
  engine.runFrame();

  ASSERT_EQ(listener->got.size(), 5u);
  const std::vector<std::pair<std::string, std::string>> expected = {
      {"onPaySuccess", R"({"orderId":"B1","productId":"P1","msg":"success"})"},
      {"onPayFailure", R"({"orderId":"B7","msg":"card declined"})"},
      {"onPayFailure", R"({"orderId":"B1","msg":"no money"})"},
      {"onPaySuccess", R"({"orderId":"X"})"},
      {"onPayFailure", R"({"orderId":"B1","msg":"pay failed"})"},
  };
  for (std::size_t i = 0; i < expected.size(); ++i) {
    EXPECT_EQ(listener->got[i].method, expected[i].first) << i;
    EXPECT_EQ(listener->got[i].text, expected[i].second) << i;
  }
  EXPECT_EQ(device->sdkRequests().size(), 6u);
  EXPECT_EQ(device->sdkRequests()[0].args.size(), 15u);
}

TEST_F(DeviceTest, EveryOperationAnswersWithItsListenerMessages) {
  struct Case {
    std::string method;
    std::vector<Arg> args;
    std::vector<std::string> answers;
  };
  const std::vector<Case> cases = {
      {"requestSdkInit", {}, {"onInitSuccess", "onAdInitSuccess"}},
      {"requestSdkLogout", {}, {"onLogoutSuccess"}},
      {"requestSdkExitGame", {}, {"onExitGame"}},
      {"requestSdkUserCenter", {}, {"onOpenUserCenterSuccess"}},
      {"requestSdkCloseRightAgeFloatView", {}, {}},
      {"requestSdkSubmitRoleInfo", texts(11), {"onSubmitRoleInfoSuccess"}},
      {"requestSdkRewardAd", {std::string("pl")},
       {"onRewardedAdStartPlay", "onRewardedAdEndPlay", "onRewardedAdReward", "onRewardedAdClosed"}},
      {"requestSdkInterstitialAd", {std::string("")},
       {"onInterstitialAdShow", "onInterstitialAdStardPlay", "onInterstitialAdEndPlay", "onInterstitialAdClosed"}},
      {"requestSdkUploadArchivesFile", {std::string(""), std::string("")}, {"onUploadArchivesFileSuccess"}},
      {"requestSdkDownloadArchivesFile", {true, std::string("save.dat")}, {"onDownloadArchivesFileSuccess"}},
      {"requestSdkCloseAccountChange", {false}, {}},
      {"requestSdkGameProgressPoint", {std::string("p"), std::string("")}, {"onSubmitGameProgressPointSuccess"}},
  };
  for (const auto& c : cases) {
    listener->got.clear();
    ASSERT_TRUE(device->call(c.method, c.args).ok()) << c.method;
    engine.runFrame();
    EXPECT_EQ(listener->methods(), c.answers) << c.method;
  }
  listener->got.clear();
  device->config().rewardedAdFails = true;
  device->call("requestSdkRewardAd", {std::string("pl")});
  engine.runFrame();
  ASSERT_EQ(listener->methods(), std::vector<std::string>{"onRewardedAdPlayFailure"});
  EXPECT_EQ(listener->got[0].text, R"({"placementId":"pl","msg":"no fill","isDisconnected":false})");
}

TEST_F(DeviceTest, BadCallsFailLikeMissingMethods) {
  EXPECT_FALSE(device->call("requestSdkPay", texts(14)).ok());
  EXPECT_FALSE(device->call("requestSdkDownloadArchivesFile", {std::string("x"), std::string("y")}).ok());
  EXPECT_FALSE(device->call("requestSdkLogin", {std::string("x")}).ok());
  const CallResult unknown = device->call("requestSdkSomethingElse");
  EXPECT_NE(unknown.error.find("NoSuchMethodError"), std::string::npos);
  EXPECT_TRUE(device->sdkRequests().empty());
  engine.runFrame();
  EXPECT_TRUE(listener->got.empty());
}

TEST_F(DeviceTest, MessagesToMissingObjectsAndWithoutAListenerAreWarnings) {
  log::Capture capture;
  engine.destroyImmediate(&listener->sceneObject());
  device->call("requestSdkLogout");
  engine.runFrame();
  EXPECT_TRUE(capture.contains(log::Level::Warning, "device: SendMessage: object SdkListener not found"));

  SimulatedDevice fresh(engine, DeviceConfig{});
  fresh.call("requestSdkLogin");
  EXPECT_TRUE(capture.contains(log::Level::Warning, "device: no listener object for the SDK message onLoginSuccess"));
}

TEST_F(DeviceTest, SystemServices) {
  EXPECT_EQ(device->call("ShowToast", {std::string("Showing on Toast")}).value, "100");
  EXPECT_EQ(device->toasts(), std::vector<std::string>{"Showing on Toast"});

  // Launcher aliases: declared ones change state, others are refused.
  const std::string alias = "com.qv.lumora.MainAliasActivity";
  EXPECT_EQ(device->componentEnabledSetting(alias).value, "0");
  EXPECT_TRUE(device->setComponentEnabledSetting(alias, ComponentState::Enabled, kDontKillApp).ok());
  EXPECT_TRUE(device->setComponentEnabledSetting(alias, ComponentState::Enabled, kDontKillApp).ok());
  EXPECT_EQ(device->componentEnabledSetting(alias).value, "1");
  EXPECT_EQ(device->componentChanges(), 1);
  EXPECT_FALSE(device->setComponentEnabledSetting("x.Unknown", ComponentState::Enabled, 0).ok());

  // The installer takes file URIs, and content URIs from the declared provider with the grant.
  EXPECT_FALSE(device->uriForFile("other.fileprovider", "/d/a.apk").ok());
  const CallResult uri = device->uriForFile("com.example.lifesim.fileprovider", "/d/a.apk");
  ASSERT_TRUE(uri.ok());
  EXPECT_EQ(uri.value, "content://com.example.lifesim.fileprovider/files/a.apk");
  EXPECT_FALSE(device->startActivity({std::string(kActionView), uri.value, std::string(kPackageArchiveType), 0}).ok());
  EXPECT_TRUE(device->startActivity({std::string(kActionView), uri.value, std::string(kPackageArchiveType),
                                     kFlagGrantReadUriPermission}).ok());
  EXPECT_TRUE(device->startActivity({std::string(kActionView), SimulatedDevice::uriFromFile("/d/b.apk"),
                                     std::string(kPackageArchiveType), kFlagActivityNewTask}).ok());
  EXPECT_EQ(device->installs(), (std::vector<std::string>{uri.value, "/d/b.apk"}));
}

TEST(DevicePictures, JpegWrittenByTheDeviceDecodesAgain) {
  Engine engine;
  SimulatedDevice device(engine, DeviceConfig{});
  const fs::path file = fs::temp_directory_path() / ("lifeshell-device-" + std::to_string(::getpid()) + ".jpg");
  auto pixels = std::make_shared<std::vector<std::uint8_t>>(4 * 2 * 4, 200);
  images::Image image{4, 2, std::shared_ptr<const std::uint8_t>(pixels, pixels->data())};
  ASSERT_TRUE(device.compressJpeg(image, 100, file.string()));
  const auto back = device.decodeFile(file.string());
  ASSERT_TRUE(back);
  EXPECT_EQ(back->width, 4);
  EXPECT_EQ(back->height, 2);
  EXPECT_FALSE(device.decodeFile((file.string() + ".missing")));
  EXPECT_FALSE(device.compressJpeg(images::Image{}, 100, file.string()));
  fs::remove(file);
}

TEST(Analytics, RecordsEveryEventAsAJsonLine) {
  const fs::path file = fs::temp_directory_path() / ("lifeshell-analytics-" + std::to_string(::getpid())) / "a.jsonl";
  log::Capture capture;
  {
    AnalyticsSdk sdk(file.string());
    sdk.init("key", "channel");
    sdk.onEvent("EnterGameStart");
    sdk.onEvent("openWind", "MainUI");
    sdk.onEvent("pay", AnalyticsSdk::Params{{"b", "2"}, {"a", "\"1\""}});
  }
  std::ifstream in(file);
  std::stringstream text;
  text << in.rdbuf();
  EXPECT_EQ(text.str(),
            "{\"seq\":1,\"id\":\"EnterGameStart\"}\n"
            "{\"seq\":2,\"id\":\"openWind\",\"label\":\"MainUI\"}\n"
            "{\"seq\":3,\"id\":\"pay\",\"params\":{\"b\":\"2\",\"a\":\"\\\"1\\\"\"}}\n");
  EXPECT_TRUE(capture.contains("analytics: {\"seq\":2,\"id\":\"openWind\",\"label\":\"MainUI\"}"));
  fs::remove_all(file.parent_path());
}

}  // namespace
}  // namespace platform::device
