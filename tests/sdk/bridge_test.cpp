// The native bridge: device identity, metadata, clipboard, launcher icons, the installer, the
// photo album and rewarded ads over the simulated phone, and the answers of the implementation
// for runs without it.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>

#include "platform/log/log.h"
#include "sdk/sdk_interface_android.h"
#include "sdk/sdk_interface_default.h"
#include "sdk_fixture.h"

namespace lifeshell::testing_sdk {
namespace {

namespace device = platform::device;
using platform::log::Capture;
using platform::log::Level;

// Checks the native bridge against a simulated phone: each test calls the bridge and then reads
// what the phone recorded, such as its clip, activities, scanned files and ad requests. Log lines
// are held by a Capture, which must exist before the call whose line is expected. Ad answers
// arrive only when the engine runs a frame, and they reach the script side as entries in the
// fixture's calls list. A second fixture runs the same interface over the default implementation,
// where the phone must stay untouched.
TEST(Uuid, DerivedFromTheAndroidIdHash) {
  // The hash is widened with its sign to fill the first 16 hex digits, then repeated above 32 zero
  // bits for the last 16. So 371857150, which is 162a16fe in hex, gives 00000000-162a-16fe and
  // then 162a-16fe00000000, while a negative hash fills the front with ffffffff.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"", "00000000-162a-16fe-162a-16fe00000000"},
      {"9774d56d682e549c", "ffffffff-acfd-2542-acfd-254200000000"},  // negative hash
      {"a\xF0\x9F\x98\x80\xC3\xA9", "ffffffff-d56b-d7d9-d56b-d7d900000000"},  // a surrogate pair counts as two units
  };
  for (const auto& [id, uuid] : cases) EXPECT_EQ(UuidFromAndroidId(id), uuid) << id;
  EXPECT_EQ(AndroidIdHash(""), 371857150);
}

class BridgeTest : public SdkTest {
 protected:
  GameSDKInterface& sdkInterface() { return GameSDKInterface::instance(); }
  // The cast is to a reference, so it throws std::bad_cast if another implementation is installed,
  // and the test fails there instead of going on with a null pointer.
  SDKInterfaceAndroid& android() { return dynamic_cast<SDKInterfaceAndroid&>(GameSDKInterface::instance()); }
  // The stream is a temporary that closes at the end of its statement, so the bytes are in the
  // file before the path is returned. A file of the same name is replaced.
  std::string write(const std::string& name, const std::string& bytes) {
    const fs::path p = folder / "data" / name;
    std::ofstream(p, std::ios::binary) << bytes;
    return p.string();
  }
};

TEST_F(BridgeTest, AndroidAnswersFromTheDevice) {
  // The capture stands before the first use of the bridge, because the class name asserted below
  // is logged by then.
  Capture capture;
  auto& g = sdkInterface();
  EXPECT_TRUE(capture.contains("SDKInterfaceAndroid"));
  EXPECT_TRUE(g.IsMobile());
  EXPECT_EQ(g.GetUUid(), "00000000-162a-16fe-162a-16fe00000000");
  device->config().androidId.reset();  // an unset id counts as empty
  EXPECT_EQ(g.GetUUid(), "00000000-162a-16fe-162a-16fe00000000");
  EXPECT_EQ(g.readApplicationMeta("TOVIX_GAMEID"), "game-7");
  EXPECT_EQ(g.readApplicationMeta("TOVIX_PLATFORM"), "plat-3");
  EXPECT_EQ(g.readApplicationMeta("MISSING"), "");
  // The joined text is empty only if all three answers are.
  EXPECT_EQ(g.GetIMEI() + g.GetMacAddress() + g.GetIdfa(), "");

  g.Copy("invite-code 42");
  ASSERT_TRUE(device->primaryClip());
  EXPECT_EQ(device->primaryClip()->label, "data");
  EXPECT_EQ(device->primaryClip()->text, "invite-code 42");

  // SDKCall swallows the native side's errors; the typed form gives its result.
  g.SDKCall("noSuchMethod");
  EXPECT_TRUE(capture.containsPart("SDKCall noSuchMethod raised an exception: java.lang.NoSuchMethodError"));
  EXPECT_EQ(android().SDKCallResult("ShowToast", {std::string("Showing on Toast")}), "100");
  // Without its argument the same method has no result, and nullopt keeps that apart from an empty
  // text.
  EXPECT_EQ(android().SDKCallResult("ShowToast"), std::nullopt);

  g.StartLocate("here");
  g.ShowCoreTip();
  EXPECT_TRUE(capture.contains("==========SDKCallstartLocation=======================here"));
  EXPECT_TRUE(capture.contains(Level::Error, "IOS================测试======== 你对游戏的评价是！"));
}

TEST_F(BridgeTest, ChangeIconEnablesTheTargetAndDisablesTheOthers) {
  const std::string alias = "com.qv.lumora.MainAliasActivity", engineAlias = "com.qv.lumora.MainEngineActivity";
  EXPECT_EQ(sdkInterface().ChangeIcon(alias, {engineAlias}), "success");
  EXPECT_EQ(device->componentEnabledSetting(alias).value, "1");
  EXPECT_EQ(device->componentEnabledSetting(engineAlias).value, "2");
  // One change for the enabled alias and one for the disabled one.
  EXPECT_EQ(device->componentChanges(), 2);

  // Already enabled: nothing else is touched, even an alias that is still enabled.
  device->setComponentEnabledSetting(engineAlias, device::ComponentState::Enabled, 0);
  // Counted after the line above has enabled the engine alias by hand, so that the comparison sees
  // only what ChangeIcon does.
  const int before = device->componentChanges();
  EXPECT_EQ(sdkInterface().ChangeIcon(alias, {engineAlias}), "success");
  EXPECT_EQ(device->componentChanges(), before);
  EXPECT_EQ(device->componentEnabledSetting(engineAlias).value, "1");
}

TEST_F(BridgeTest, InstallApkHandsOnlyTheShellsOwnFilesToTheInstaller) {
  Capture capture;
  // Two bytes will do: the test looks at where the file lies and what the installer is asked, not
  // at the package.
  const std::string apk = write("update.apk", "PK");
  std::ofstream(folder / "elsewhere.apk") << "PK";

  sdkInterface().InstallApk((folder / "elsewhere.apk").string());
  // A relative path that climbs out with dots must be stopped just like the absolute one above.
  sdkInterface().InstallApk("../elsewhere.apk");
  EXPECT_TRUE(capture.containsPart("InstallApk: refused"));
  // This path lies in the shell's own folder, so it is the absence of the file that stops it.
  sdkInterface().InstallApk((folder / "data" / "missing.apk").string());  // nothing at all
  EXPECT_TRUE(device->startedActivities().empty());

  sdkInterface().InstallApk(apk);  // API level 31: through the file provider
  // The level is read at each call, so the same bridge takes the older way from here on: a file
  // address and a new-task flag instead of a content address and a read grant.
  device->config().apiLevel = 23;
  sdkInterface().InstallApk(apk);
  ASSERT_EQ(device->startedActivities().size(), 2u);
  const auto& modern = device->startedActivities()[0];
  EXPECT_EQ(modern.action, "android.intent.action.VIEW");
  EXPECT_EQ(modern.data, "content://com.example.lifesim.fileprovider/files/update.apk");
  EXPECT_EQ(modern.type, "application/vnd.android.package-archive");
  EXPECT_EQ(modern.flags, device::kFlagGrantReadUriPermission);
  const auto& old = device->startedActivities()[1];
  // The address holds the resolved path, so the expected one goes through canonical too, in case
  // the temporary folder is reached by a link.
  EXPECT_EQ(old.data, "file://" + fs::canonical(apk).string());
  EXPECT_EQ(old.flags, device::kFlagActivityNewTask);
  EXPECT_EQ(device->installs().size(), 2u);
}

TEST_F(BridgeTest, SavePngWritesTheAlbumPictureAndTellsTheScanner) {
  // Any picture the decoder reads will do; the device's own encoder makes one.
  std::shared_ptr<std::uint8_t> pixels(new std::uint8_t[16], std::default_delete<std::uint8_t[]>());
  // Sixteen bytes are 2 x 2 pixels of four bytes each.
  std::fill_n(pixels.get(), 16, std::uint8_t{90});
  ASSERT_TRUE(device->compressJpeg({2, 2, pixels}, 90, (folder / "data" / "shot.png").string()));
  std::ifstream in(folder / "data" / "shot.png", std::ios::binary);
  // The extra parentheses round the first iterator keep this from being parsed as a function
  // declaration.
  const std::string png((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const std::string picture = write("shot.png", png);
  // Without the permission the picture is still saved here; the refusal shows only as one request
  // that names three permissions.
  device->config().storagePermissionGranted = false;
  sdkInterface().SavePng(picture, "poster");

  const fs::path saved = folder / "external" / "DCIM" / "Camera" / "poster.jpg";
  ASSERT_TRUE(fs::exists(saved));
  EXPECT_TRUE(device->decodeFile(saved.string()));
  EXPECT_EQ(device->scannedFiles(),
            std::vector<std::string>{"file://" + (folder / "external").string() + "/DCIM/Camera/poster.jpg"});
  EXPECT_EQ(device->toasts(), std::vector<std::string>{"照片已保存到相册"});
  ASSERT_EQ(device->permissionRequests().size(), 1u);
  EXPECT_EQ(device->permissionRequests()[0].size(), 3u);

  // Pictures from outside the shell's folders, names that leave the album, and files that are
  // not pictures save nothing.
  Capture capture;
  std::ofstream(folder / "outside.png", std::ios::binary) << png;
  sdkInterface().SavePng((folder / "outside.png").string(), "x");
  // The picture itself is allowed, so the name alone must cause the refusal. Followed from Camera
  // it would end as DCIM/escape.jpg, which is looked for below.
  sdkInterface().SavePng(picture, "../escape");
  sdkInterface().SavePng(write("not.png", "text"), "y");
  // Still the one toast of the first save, so none of the three calls reported a success.
  EXPECT_EQ(device->toasts().size(), 1u);
  EXPECT_FALSE(fs::exists(folder / "external" / "DCIM" / "escape.jpg"));
  EXPECT_TRUE(capture.containsPart("SavePng: refused"));
  EXPECT_TRUE(capture.containsPart("is not a picture"));
}

TEST_F(BridgeTest, RewardedAdPlaysTheTagsPlacementOrTheDefaultOne) {
  // This entry also serves tags that have none of their own: unknownTag below is sent with
  // 1111111111111MOV.
  Config::TovixRewardVideoType["movie"] = "1111111111111MOV";
  Config::TovixRewardVideoType["speedUp"] = "2222222222222SPD";
  Capture capture;
  engine.runFrame();  // the receiver registers as the SDK's listener
  pay->ShowRewardVideo("speedUp");
  pay->ShowRewardVideo("unknownTag");
  // The missing entry is logged as an error, yet the request goes out all the same.
  EXPECT_TRUE(capture.contains(Level::Error, "广告位没有配置unknownTag"));
  const auto ads = requests("requestSdkRewardAd");
  ASSERT_EQ(ads.size(), 2u);
  EXPECT_EQ(ads[0].args, std::vector<std::string>{"2222222222222SPD"});
  EXPECT_EQ(ads[1].args, std::vector<std::string>{"1111111111111MOV"});
  EXPECT_TRUE(called("wait on"));

  // The SDK's reward and close come with the tag of the last request.
  calls.clear();
  // Both ads answer in this one frame. The first was asked for as speedUp, but only the latest tag
  // is kept, so both pairs carry unknownTag.
  engine.runFrame();
  EXPECT_EQ(calls, (std::vector<std::string>{"lua rewardVideoSucc(unknownTag)", "lua rewardVideoClose(unknownTag)",
                                             "lua rewardVideoSucc(unknownTag)", "lua rewardVideoClose(unknownTag)"}));
  EXPECT_EQ(analytics.lines().back(), R"({"seq":2,"id":"AD_00","label":"unknownTag"})");
}

TEST_F(BridgeTest, RewardedAdInDebugModeIsANoticeThatRewardsOnClose) {
  adDebug = true;
  sdkInterface().ShowRewardVideo("movie");
  // The whole list is compared, which also shows that no reward has been given before the notice
  // is closed.
  EXPECT_EQ(calls, (std::vector<std::string>{"wait off", "ShowNotifyDialog2 <TipTitle> / 广告调试模式开启，已模拟广告播放成功"}));
  EXPECT_TRUE(requests("requestSdkRewardAd").empty());
  // Calling an empty std::function would throw, so the test stops here if the notice left no close
  // handler.
  ASSERT_TRUE(lastClose);
  lastClose();
  EXPECT_TRUE(called("lua rewardVideoSucc(movie)"));
}

TEST_F(BridgeTest, WithoutAnActivityTheBridgeLogsAndAnswersEmpty) {
  SetCurrentActivity(nullptr);
  // Setup comes after the activity is cleared and before the capture starts; the error is logged
  // later, when instance() is called.
  GameSDKInterface::Setup({});
  Capture capture;
  auto& g = GameSDKInterface::instance();
  EXPECT_TRUE(capture.contains(Level::Error, "SDKInterfaceAndroid: the player has no current activity"));
  EXPECT_EQ(g.readApplicationMeta("TOVIX_GAMEID"), "");
  EXPECT_EQ(g.GetUUid(), "00000000-162a-16fe-162a-16fe00000000");
  g.Copy("x");
  EXPECT_TRUE(capture.contains(Level::Error, "SDKInterfaceAndroid.Copy: current activity is null"));
}

class DefaultBridgeTest : public SdkTest {
 protected:
  DefaultBridgeTest() : SdkTest(/*useDefault=*/true) {}
};

TEST_F(DefaultBridgeTest, AnswersWithoutThePhone) {
  Capture capture;
  auto& g = GameSDKInterface::instance();
  // The pointer form gives null for another type, so the test can stop here before the reference
  // cast further down.
  ASSERT_NE(dynamic_cast<SDKInterfaceDefault*>(&g), nullptr);
  EXPECT_FALSE(g.IsMobile());
  EXPECT_EQ(g.GetUUid(), engine.application().deviceUniqueIdentifier());
  EXPECT_EQ(g.readApplicationMeta("TOVIX_GAMEID"), "OtherPalt");
  EXPECT_EQ(g.readApplicationMeta("anything"), "OtherPalt");
  EXPECT_EQ(g.ChangeIcon("a", {"b"}), "success");
  g.Copy("buffer text");
  EXPECT_EQ(dynamic_cast<SDKInterfaceDefault&>(g).systemCopyBuffer, "buffer text");
  EXPECT_FALSE(device->primaryClip());

  g.ShowRewardVideo("movie");  // counts as watched at once
  // No frame has run since the call, so the reward is given inside it.
  EXPECT_TRUE(called("lua rewardVideoSucc(movie)"));
  g.OpenLocate();
  EXPECT_EQ(pay->amapLocate, SDKInterfaceDefault::kSampleLocation);
  EXPECT_TRUE(called(std::string("lua SendPos(") + SDKInterfaceDefault::kSampleLocation + ")"));

  // The plus turns each lambda into a plain function pointer. Lambdas have distinct types, and the
  // braced list needs one common type. The names in the next loop must match these calls.
  for (auto* op : {+[](GameSDKInterface& s) { s.InitIcon("a"); }, +[](GameSDKInterface& s) { s.InitParam("u", "o"); },
                   +[](GameSDKInterface& s) { s.InstallApk("p"); }, +[](GameSDKInterface& s) { s.StartPayApp(1, "{}"); },
                   +[](GameSDKInterface& s) { s.Login(); }, +[](GameSDKInterface& s) { s.SwitchAccount(); }})
    op(g);
  for (const char* name : {"InitIcon", "InitParam", "InstallApk", "StartPayApp", "Login", "SwitchAccount"})
    EXPECT_TRUE(capture.contains(Level::Error, std::string("NotImplementedException: SDKInterfaceDefault.") + name +
                                                   " is not implemented"))
        << name;
  // Even the rewarded ad above was answered without a request to the phone's SDK.
  EXPECT_TRUE(device->sdkRequests().empty());
}

}  // namespace
}  // namespace lifeshell::testing_sdk
