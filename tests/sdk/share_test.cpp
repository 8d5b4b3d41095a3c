// The share facade and the share windows on the simulated phone's share SDK: account logins
// and the forms they send, link and screenshot shares with their callbacks and the telemetry
// record, the share window's once-per-opening rule and click lock, captures and the poster.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>

#include "net/http_process.h"
#include "platform/device/device.h"
#include "platform/engine/clock.h"
#include "platform/engine/engine.h"
#include "platform/images/images.h"
#include "platform/log/log.h"
#include "platform/render/screen.h"
#include "platform/web/table_transport.h"
#include "platform/web/web_client.h"
#include "sdk/game_sdk_interface.h"
#include "sdk/sdk_hooks.h"
#include "sdk/sdk_manager.h"
#include "sdk/share_ui.h"
#include "session/main_player.h"
#include "session/upload_data_util.h"
#include "support/temp_dir.h"
#include "ui/windows_manager.h"

namespace {

namespace fs = std::filesystem;
namespace share = platform::device::share;
using lifeshell::SdkManager;
using lifeshell::ShareUI;
using platform::Value;
using platform::web::TableTransport;

// Runs the share code without real time or network: a manual clock moves with the frames, and
// requests are answered from a table that also keeps what was sent. Members are built in the order
// written, and several of them depend on the ones above.
struct ShareFixture : ::testing::Test {
  testsupport::TempDir dir{"share"};
  // application() is called while the members are still being built, so it may use nothing
  // declared below dir.
  platform::Engine engine{std::make_unique<platform::ManualClock>(), application()};
  // Shared with the web client: the client sends through it, and the tests read the sent requests
  // from the same object.
  std::shared_ptr<TableTransport> table = std::make_shared<TableTransport>();
  platform::web::WebClient web{[this] { return engine.time(); }, table};
  std::optional<platform::device::SimulatedDevice> phone;
  platform::render::Screen screen{engine, 1080, 1920};
  SdkManager* sdk = nullptr;
  std::vector<std::string> calls;
  platform::log::Capture capture;

  platform::Application application() {
    platform::Application app;
    app.setPersistentDataPath((dir.path() / "data").string());
    return app;
  }

  ShareFixture() {
    // The data folder has to be there before anything is captured, as screenshots are written
    // below it.
    fs::create_directories(dir.path() / "data");
    // Only the client is polled, and the replies of HttpProcess are not pumped. The tests
    // therefore check which requests were sent and do not wait for what their replies would set
    // off.
    engine.addFrameHook([this] { web.poll(); });
    phone.emplace(engine, platform::device::DeviceConfig{});
    lifeshell::SetCurrentActivity(&*phone);
    lifeshell::GameSDKInterface::Setup({true, &engine.application(), {(dir.path() / "data").string()}});
    lifeshell::SdkHooks h;
    h.callLuaMng = [this](std::string_view m, std::string_view t) { calls.push_back(std::string(m) + " " + std::string(t)); };
    // The close callback is dropped, as no test here closes a notice.
    h.showNotifyDialog = [this](const std::string& text, std::function<void()>) { calls.push_back("notice " + text); };
    h.resetFocus = [this] { calls.push_back("Reset"); };
    h.showWaitUI = [this](bool show) { calls.push_back(show ? "wait shown" : "wait hidden"); };
    h.getText = [](std::string_view key) { return "<" + std::string(key) + ">"; };
    h.language = [] { return std::string("chinese"); };
    lifeshell::SetSdkHooks(std::move(h));
    table->answer(platform::web::Method::Post, "http://api/app/system/share",
                  {.body = R"({"resultcode":1,"message":"","result":"http://share.example/land"})"});
    lifeshell::HttpProcess::Create(engine, web, "http://api", {});
    lifeshell::UploadDataUtil::Create(engine, web, {"http://telemetry/api", "1234567"});
    lifeshell::MainPlayer::Create();
    // The profile is optional and has to be created before it is filled. The role id 42 turns up
    // in the share links, and the nickname in the invitation text.
    lifeshell::MainPlayer::it->userProfile.emplace();
    lifeshell::MainPlayer::it->userProfile->roleId = 42;
    lifeshell::MainPlayer::it->userProfile->nickname = "Ann";
    auto* holder = engine.createObject("ShareClient");
    holder->addComponent<lifeshell::ShareClientCompanion>();
    sdk = holder->addComponent<SdkManager>(nullptr, &phone->share(), &screen);
    // Something on the screen to capture: a red square in the middle.
    auto* square = engine.createObject("Square")->addComponent<platform::ui::TextureWidget>();
    auto red = std::make_shared<platform::ui::Texture>();
    red->width = red->height = 1;
    red->pixels = {255, 0, 0, 255};
    square->mainTexture = red;
    // One frame puts the square on the screen before a test can capture it.
    frames(1);
  }
  ~ShareFixture() override {
    // The share client is released first, while the phone whose share SDK it was given and the
    // engine that owns sdk both still exist. The members go only after this body.
    sdk->ReleaseShareClient();
    lifeshell::MainPlayer::Destroy();
    lifeshell::SetSdkHooks({});
    lifeshell::GameSDKInterface::Setup({});
    lifeshell::SetCurrentActivity(nullptr);
  }

  void frames(int n) {
    for (int i = 0; i < n; ++i) engine.runFrame();
  }
  // Matches a part of the URL, so "telemetry" finds the upload records and a path finds the calls
  // to the API.
  std::vector<std::string> bodiesTo(std::string_view part) const {
    std::vector<std::string> out;
    for (const auto& sent : table->sent())
      if (sent.url.find(part) != std::string::npos) out.push_back(sent.body);
    return out;
  }
  std::size_t count(std::string_view call) const { return std::count(calls.begin(), calls.end(), call); }
};

TEST_F(ShareFixture, UserInfoBecomesTheLoginFormOfItsPlatform) {
  struct Case {
    const char* name;
    Value result;
    std::vector<std::string> fields;  // expected, in order; empty: nothing is sent
  };
  // Base64 turns the nickname "Ann" into "QW5u" in the WeChat form, while the Facebook name "A" is
  // sent unchanged. The number of fields also tells the two forms apart further down: five for
  // WeChat, four for Facebook.
  const std::vector<Case> cases = {
      {"wechat nested: sex and unionid from the outer table, the nickname in Base64",
       Value::record({{"res", Value::record({{"openid", Value::text("o1")}, {"headimgurl", Value::text("h")},
                                             {"nickname", Value::text("Ann")}})},
                      {"sex", Value::integer(2)}, {"unionid", Value::text("u1")}}),
       {"openid=o1", "headimgurl=h", "nickname=QW5u", "sex=2", "unionid=u1"}},
      {"facebook: id twice, the picture's url, the name as it is",
       Value::record({{"id", Value::integer(7)}, {"name", Value::text("A")},
                      {"picture", Value::record({{"data", Value::record({{"url", Value::text("u")}})}})}}),
       {"openid=7", "headimgurl=u", "nickname=A", "unionid=7"}},
      {"facebook without a picture", Value::record({{"id", Value::integer(7)}, {"name", Value::text("A")}}), {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The transport keeps everything sent so far, so the position is noted to look only at what
    // this case adds.
    const std::size_t before = table->sent().size();
    lifeshell::MainPlayer::it->setWeixinLogin(1);
    // WeChat is passed as the platform in all three cases, so it is the shape of the result that
    // decides which form is built.
    sdk->OnGetUserInfoResultHandler(1, int(share::State::Success), share::kWechat, c.result);
    frames(2);
    // Telemetry goes out through the same transport. It is left out so that only login requests
    // are counted.
    std::vector<std::string> sent;
    for (std::size_t i = before; i < table->sent().size(); ++i)
      if (table->sent()[i].url.find("telemetry") == std::string::npos) sent.push_back(table->sent()[i].body);
    if (c.fields.empty()) {
      EXPECT_TRUE(sent.empty());
      continue;
    }
    ASSERT_EQ(sent.size(), 1u);
    std::size_t at = 0;
    // Each search starts where the previous field was found, so the fields have to appear in the
    // order listed. A field in the wrong place is not found and fails the case.
    for (const std::string& field : c.fields) {
      const std::size_t found = sent[0].find(field, at);
      ASSERT_NE(found, std::string::npos) << field << " in " << sent[0];
      at = found;
    }
    if (c.fields.size() == 4) EXPECT_EQ(sent[0].find("sex="), std::string::npos) << "no sex for Facebook";
  }
}

TEST_F(ShareFixture, WechatLoginAuthorisesFirstAndAsksForTheProfileOnceAuthorised) {
  // The client test comes before any call to the share SDK, so a missing app costs a notice and no
  // request.
  phone->share().config().installed.erase(share::kWechat);
  sdk->AuthWeChat();
  EXPECT_EQ(calls, std::vector<std::string>{"notice <yingyongweianzhuang>"});
  EXPECT_EQ(phone->share().requests(), 0);

  phone->share().config().installed.insert(share::kWechat);
  calls.clear();
  sdk->AuthWeChat();  // authorisation, then the profile, then the login request
  // The steps follow one another through callbacks, each waiting for the answer to the one before,
  // so several frames are needed.
  frames(4);
  EXPECT_EQ(count("Reset"), 1u);
  EXPECT_TRUE(capture.contains("authorize success !Platform :22"));
  EXPECT_TRUE(capture.contains(platform::log::Level::Error, "发送登陆指令。。。。。。。"));
  EXPECT_TRUE(phone->share().isAuthorized(share::kWechat));
  sdk->AuthWeChat();  // authorised: the waiting overlay and the profile at once
  // One in total over both calls: the first AuthWeChat, which still had to authorise, did not show
  // the overlay.
  EXPECT_EQ(count("wait shown"), 1u);

  // A failed or cancelled authorisation only logs.
  capture.clear();
  // Takes the authorisation back. Otherwise the next AuthWeChat would ask for the profile at once
  // and never reach the authorisation scripted to fail.
  sdk->CanelWeChat();
  phone->share().scriptNext(platform::device::ShareClient::Op::Auth, share::State::Fail,
                            Value::record({{"stack", Value::text("s")}, {"msg", Value::text("m")}}));
  sdk->AuthWeChat();
  frames(2);
  EXPECT_TRUE(capture.contains(platform::log::Level::Error, "微信授权失败"));
  EXPECT_TRUE(capture.contains("fail! throwable stack = s; error msg = m"));
}

TEST_F(ShareFixture, ALinkShareCallsBackWhenItStartsAndOnSuccessThenReportsTheShare) {
  std::vector<int> shared;
  sdk->ShowGameToMyFriends("come and play", share::kWechat, [&](int p) { shared.push_back(p); });
  // 22 is the number of the WeChat platform, the same as in the log line of the authorisation and
  // in the type of the link.
  EXPECT_EQ(shared, std::vector<int>{22});  // at the start
  ASSERT_EQ(phone->share().shares().size(), 1u);
  const auto& [platform, content] = phone->share().shares()[0];
  EXPECT_EQ(platform, share::kWechat);
  EXPECT_EQ(content.url, "https://127.0.0.1/wx/home??roleId=42&type=22");  // two question marks
  EXPECT_EQ(content.title, "<Common_game_title>");
  EXPECT_EQ(content.contentType, share::kWebpage);
  frames(4);
  EXPECT_EQ(shared, (std::vector<int>{22, 22}));  // and on success
  const auto records = bodiesTo("telemetry");
  // The callback ran twice for this share, but it is reported once.
  ASSERT_EQ(records.size(), 1u);
  EXPECT_NE(records[0].find("share"), std::string::npos);

  // Facebook: no client test, no call at the start, link type 10 as the quote's link.
  shared.clear();
  sdk->ShowGameToMyFriendsFaceBook("hi", [&](int p) { shared.push_back(p); });
  EXPECT_TRUE(shared.empty());
  // The link carries the platform number as its type, so Facebook's says 10 where WeChat's said
  // 22.
  EXPECT_EQ(phone->share().shares().back().second.url, "https://127.0.0.1/wx/home??roleId=42&type=10");
  EXPECT_EQ(phone->share().shares().back().second.facebookQuote, "hi");
  frames(4);
  EXPECT_EQ(shared, std::vector<int>{10});  // on success only
  shared.clear();
  // A cancelled share calls nothing more.
  phone->share().scriptNext(platform::device::ShareClient::Op::Share, share::State::Cancel);
  sdk->ShowGameToWeChatMoments("x", [&](int p) { shared.push_back(p); });
  frames(4);
  // The one call is that of the start, made before the result is known. A success would have added
  // a second 23.
  EXPECT_EQ(shared, std::vector<int>{23});
  EXPECT_TRUE(capture.contains("cancel !"));
}

TEST_F(ShareFixture, TheScreenshotIsAJpegOfTheScreenAndFacebookSharesItPlain) {
  sdk->CaptureScreen();
  const fs::path shot = dir.path() / "data" / "screenShot" / "ScreenShot.jpg";
  auto image = platform::images::decode(testsupport::readFile(shot));
  ASSERT_TRUE(image);
  EXPECT_EQ(image->width, 1080);
  // The middle pixel in a buffer of four bytes per pixel: row 960 times the width of 1080, plus
  // column 540, is pixel 1037340, and times four is byte 4149360.
  const std::uint8_t* middle = image->rgba.get() + (960 * 1080 + 540) * 4;
  // JPEG does not keep colours exactly, so the red is tested with some room and not as 255 and 0.
  EXPECT_GT(middle[0], 200);
  EXPECT_LT(middle[1], 60);
  EXPECT_TRUE(capture.contains("filepath:" + shot.string()));

  // The callback is null here, so the share has to run without one. The 5 is kept as tuid, which
  // is checked below.
  sdk->ShowToShareNoJie(share::kFacebook, nullptr, 5, 1);
  ASSERT_EQ(phone->share().shares().size(), 1u);
  EXPECT_EQ(phone->share().shares()[0].second.imagePath, shot.string());
  // In a picture share to Facebook the link travels as the hashtag.
  EXPECT_EQ(phone->share().shares()[0].second.facebookHashtag, "https://127.0.0.1/wx/home??roleId=42&type=10");
  EXPECT_EQ(sdk->tuid, 5);

  // A rectangle off the screen gives an empty picture and writes nothing.
  EXPECT_EQ(sdk->CaptureScreen(2000, 2000, 10, 10, "screenShot/off.jpg")->width, 0);
  EXPECT_FALSE(fs::exists(dir.path() / "data" / "screenShot" / "off.jpg"));
}

TEST_F(ShareFixture, AScreenshotFolderThatCannotBeWrittenFailsTheShareAndLeavesNothing) {
  // A plain file takes the name of the folder, so the folder cannot be created and the picture has
  // no place to go.
  testsupport::writeFile(dir.path() / "data" / "screenShot", "a file where the folder should be");
  sdk->CaptureScreen();
  EXPECT_TRUE(capture.containsPart("screenshot not written"));
  // The callback would normally run at the start of a WeChat share. That it must stay silent shows
  // that the picture is looked for before the share counts as started.
  sdk->ShowToShareNoJie(share::kWechat, [](int) { FAIL() << "no callback for a share that cannot start"; }, 1, 1);
  EXPECT_TRUE(phone->share().shares().empty());
  EXPECT_TRUE(capture.containsPart("share: no screenshot to share"));
}

TEST_F(ShareFixture, ThePosterStacksTheScreenshotAboveAStripOfItsWidth) {
  // The fraction is cut off and not rounded, so 407.52 gives 407.
  EXPECT_EQ(SdkManager::QrStripHeight(1080), 407);  // 1080 / 750 x 283 = 407.52
  EXPECT_EQ(SdkManager::QrStripHeight(750), 283);
  platform::ui::Texture map, qr;
  // The picture is one row of two pixels, the strip two rows of two. Different byte values show
  // which of them a row of the poster came from.
  map.width = 2, map.height = 1, map.pixels = {1, 1, 1, 255, 2, 2, 2, 255};
  qr.width = 2, qr.height = 2, qr.pixels.assign(16, 9);
  const auto poster = SdkManager::Compose(map, qr);
  ASSERT_EQ(poster->width, 2);
  ASSERT_EQ(poster->height, 3);
  EXPECT_EQ(poster->pixels[0], 1);   // the picture on top
  // A row is two pixels of four bytes, so byte 8 is the start of the second row, directly below
  // the picture's single row.
  EXPECT_EQ(poster->pixels[8], 9);   // the strip below it
  // Bytes that cannot be decoded still give a texture, recognisable by its width of 327, so
  // callers get an object and not null.
  EXPECT_EQ(SdkManager::LoadImageFromBytes("not a picture")->width, 327);
}

// An open share window over a picture already taken. rewarded and closed record its two callbacks.
struct ShareWindow : ShareFixture {
  ShareUI* ui = nullptr;
  std::vector<int> rewarded;
  int closed = 0;
  ShareWindow() {
    // A picture share needs the file on disk, so the capture comes before the window opens.
    // Without it no share would start.
    sdk->CaptureScreen();
    ui = engine.createObject("ShareUI")->addComponent<ShareUI>();
    open();
  }
  void open() {
    // 5 and 1 are the tuid and type that come back in the reward message to Lua.
    ui->Initdata([this](int p) { rewarded.push_back(p); }, [this] { ++closed; }, 5, 1);
  }
};

TEST_F(ShareWindow, EachPlatformSharesOncePerOpeningBehindATwoSecondLock) {
  // Facebook needs no poster, so its shares run whole here.
  ui->ClickFaceBook();
  ui->ClickFaceBook();  // within the lock
  EXPECT_EQ(phone->share().shares().size(), 1u);
  frames(4);
  EXPECT_EQ(rewarded, (std::vector<int>{10, 10}));  // the start, then the success
  // With the four frames above this makes 134 since the click. Two seconds at 60 frames each are
  // 120, so only the record of what was shared can stop the next click.
  frames(130);  // the lock is over
  ui->ClickFaceBook();
  EXPECT_EQ(phone->share().shares().size(), 1u) << "shared once in this opening";
  const std::string reward = R"(onShareSuccesGetReward {"platType":10,"tuid":5,"type":1})";
  // The reward message goes to Lua with each run of the callback, so one share gives two: one at
  // the start and one on success.
  EXPECT_EQ(count(reward), 2u);

  // Closing during the lock: the close callback runs, the next opening takes clicks at once.
  phone->share().config().installed.erase(share::kQQ);
  // The click locks the window even though the missing client lets nothing be shared, which makes
  // it a way to close during the lock without a share.
  ui->ClickQQ();  // the notice, and the lock
  EXPECT_FALSE(ui->iscanclick);
  ui->OnClose();
  EXPECT_EQ(closed, 1);
  EXPECT_TRUE(ui->iscanclick);
  // Closing forgets which platforms were used. That is why Facebook, shared before, can be shared
  // a second time after the next opening.
  EXPECT_TRUE(ui->sharedlist.empty());
  open();
  // No frame has run since the close, so this click would be lost if the old lock were still on.
  ui->ClickFaceBook();
  EXPECT_EQ(phone->share().shares().size(), 2u);
}

TEST_F(ShareWindow, AShareToQQReportsItsPlatformAndContext) {
  // Called directly, without a click, so neither the lock nor the client test has a part in it. QQ
  // appears in the message as 24.
  ui->sharedCallback(share::kQQ);
  EXPECT_EQ(calls.back(), R"(onShareSuccesGetReward {"platType":24,"tuid":5,"type":1})");
  EXPECT_TRUE(capture.contains(platform::log::Level::Error,
                               "=============onShareSuccesGetReward======sharedPlatType=24===tuid=5=============type=1"));
}

TEST_F(ShareFixture, StartJiePingCapturesTheScreenAndAsksForTheShareAddress) {
  sdk->StartJiePingAndOpenShareUI([](int) {}, nullptr, 9, 2);
  // The capture and the request do not have to be done when the call returns, so the frames come
  // before both checks.
  frames(6);
  EXPECT_TRUE(fs::exists(dir.path() / "data" / "screenShot" / "ScreenShot.jpg"));
  // The share address is asked for (its reply waits for the bootstrap's reply queue).
  EXPECT_EQ(bodiesTo("/app/system/share").size(), 1u);
  EXPECT_TRUE(capture.contains(platform::log::Level::Error,
                               "===========StartJiePingAndOpenShareUI===================tuid=9========type=2"));
}

TEST_F(ShareFixture, TheInvitationWindowSendsTheLocalizedLinkToWechatOrFacebook) {
  // A copy with only the text lookup changed. The invitation text has a {0} that is filled with
  // the nickname, so "{0} invites you" becomes "Ann invites you".
  lifeshell::SdkHooks h = lifeshell::sdkHooks();
  h.getText = [](std::string_view key) {
    return key == "Common_game_desc" ? std::string("{0} invites you") : "<" + std::string(key) + ">";
  };
  lifeshell::SetSdkHooks(std::move(h));
  auto* invite = engine.createObject("Share2UI")->addComponent<lifeshell::Share2UI>();
  invite->ClickWeiXin();
  ASSERT_EQ(phone->share().shares().size(), 1u);
  EXPECT_EQ(phone->share().shares()[0].first, share::kWechat);
  EXPECT_EQ(phone->share().shares()[0].second.text, "Ann invites you");
  invite->ClickFaceBook();
  ASSERT_EQ(phone->share().shares().size(), 2u);
  EXPECT_EQ(phone->share().shares()[1].second.facebookQuote, "Ann invites you");
  invite->ClickAliPay();
  EXPECT_TRUE(capture.contains("ClickAliPay"));
  // Still two: this button only writes a log line.
  EXPECT_EQ(phone->share().shares().size(), 2u);
  invite->InitData();
  frames(2);
  // The single request comes from InitData, so the clicks before it did not ask for the address.
  EXPECT_EQ(bodiesTo("/app/system/share").size(), 1u);
  // Hiding switches the object off and does not destroy it, so it can still be asked for its
  // state.
  invite->HideWindow();
  EXPECT_FALSE(invite->sceneObject().activeSelf());
}

}  // namespace
