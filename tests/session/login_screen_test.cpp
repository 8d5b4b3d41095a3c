// The login screen: the SDK login, the age notice, the queue with its intervals and texts,
// cancelling, entering, the developer entry; and the debug entry screen.
#include <gtest/gtest.h>

#include "platform/ui/controls.h"
#include "platform/ui/widgets.h"
#include "session_fixture.h"

namespace lifeshell::testing {
namespace {

class LoginScreenTest : public SessionFixture {
 protected:
  static constexpr const char* kQueue = "/gw/gateway/logic/queue";

  void SetUp() override {
    // The texts are set before the screen opens, because the age notice is expected on its label
    // without any further step.
    texts({{"manyuanpaiduitishi", "you are number {0}"}, {"shilingtishishuoming", "age 12+"}});
    ui = openLogin();
    // A fatal failure in SetUp keeps the test body from running, so the tests can use ui without
    // checking it.
    ASSERT_NE(ui, nullptr);
  }
  // Sets the rank that the server gives to the polls from now on; a test can change it between two
  // polls.
  void rank(int value) {
    server.route("POST", kQueue,
                 HttpReply::json(R"({"resultcode":1,"message":"","result":{"rank":)" + std::to_string(value) + "}}"));
  }
  platform::SceneObject* part(const char* path) { return windowRoot->find(std::string("LoginStartUI/") + path); }
  std::string queueText() { return part("queue/desc")->getComponent<platform::ui::Label>()->text; }
  bool press(const char* path) {
    // The click goes through the pointer input and not straight to the handler, so the button's
    // own connection to the screen is tested as well.
    return windowRoot->parent()->getComponent<platform::ui::PointerInput>()->click(*part(path));
  }

  LoginStartUI* ui = nullptr;
};

TEST_F(LoginScreenTest, SdkLoginShowsTheEnterButtonsAndTheAgeNotice) {
  // The notice text is already filled in while its panel is still hidden.
  EXPECT_EQ(part("agePanel/tip")->getComponent<platform::ui::Label>()->text, "age 12+");
  ASSERT_TRUE(player->sdkLoginResult);
  EXPECT_EQ(player->sdkLoginResult->at("userId"), "10001");
  EXPECT_TRUE(part("ageButtons")->activeSelf());
  EXPECT_FALSE(part("progress")->activeSelf());
  EXPECT_FALSE(part("agePanel")->activeSelf());
  EXPECT_EQ(events({"LoginSDKEnd"}), 1u);

  ui->onOpenAgeTipClick();
  // The notice and the animation take turns: opening one hides the other, and closing brings it
  // back.
  EXPECT_TRUE(part("agePanel")->activeSelf());
  EXPECT_FALSE(part("anim")->activeSelf());
  ui->onCloseAgeTipclick();
  EXPECT_FALSE(part("agePanel")->activeSelf());
  EXPECT_TRUE(part("anim")->activeSelf());
}

TEST_F(LoginScreenTest, AfterAnUpdateTheRepairScriptIsAskedToRun) {
  // SetUp has already opened the screen without the update flag, so it is closed and opened again
  // with it.
  WindowsManager::CloseWindow("LoginStartUI");
  LoginStartUI::OpenWindow(true);
  frames(4);
  EXPECT_EQ(calls().back(), "repair startRepair true");
}

TEST_F(LoginScreenTest, QueuePositionsSetTheWaitAndTheText) {
  struct Case {
    int rank;
    float seconds;
    std::string shown;
  };
  // The text shows the rank plus one, since ranks count from 0: 98 gives "99". Rank 1999 still
  // shows "2000", and from 2000 on it stays "2000+". The wait grows at the places where the shown
  // number reaches 100 and 1000, from 5 to 30 to 90 seconds.
  const std::vector<Case> cases = {
      {0, 5, "1"}, {98, 5, "99"}, {99, 30, "100"}, {999, 90, "1000"},
      {1999, 200, "2000"}, {2000, 200, "2000+"}, {9999, 600, "2000+"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.rank);
    rank(c.rank);
    const std::size_t before = requestsTo(kQueue).size();
    ui->OnCancelQueue();
    // queueTime still holds the wait of the round before, or the initial 30 seconds in the first
    // round, which makes 1802 frames at 60 a second. If the old poll were still pending, the enter
    // click below would send no request.
    frames(static_cast<int>(ui->queueTime * 60) + 2);  // lets a poll still scheduled end
    ui->onEnterClick();
    seconds(0.2);
    ASSERT_EQ(requestsTo(kQueue).size(), before + 1);
    EXPECT_EQ(ui->queueTime, c.seconds);
    EXPECT_TRUE(ui->inCD);
    EXPECT_TRUE(part("queue")->activeSelf());
    EXPECT_EQ(queueText(), "you are number " + c.shown);
    // The next poll comes after exactly that wait.
    frames(static_cast<int>(c.seconds * 60) - 14);
    // For a wait of 5 seconds, 12 frames have passed in the 0.2 seconds above and 286 since, 298
    // in all and just short of 300. The 16 frames that follow carry it past the mark.
    EXPECT_EQ(requestsTo(kQueue).size(), before + 1);
    frames(16);
    EXPECT_EQ(requestsTo(kQueue).size(), before + 2);
  }
  const auto form = requestsTo(kQueue).front().body;
  // The queue identifies the player by the SDK's user id, which is sent as deviceId.
  EXPECT_EQ(form, "centerId=7&deviceId=10001");
}

TEST_F(LoginScreenTest, EnterWhileAPollIsScheduledOnlyShowsTheQueue) {
  rank(0);
  ASSERT_TRUE(press("enter"));
  seconds(0.2);
  ASSERT_EQ(requestsTo(kQueue).size(), 1u);
  // Cancelling changes the view at once but leaves the scheduled poll pending, which is what the
  // second press runs into.
  ui->OnCancelQueue();
  EXPECT_FALSE(part("queue")->activeSelf());
  EXPECT_TRUE(part("enter")->activeSelf());
  ASSERT_TRUE(press("enter"));
  seconds(0.2);
  // The second press finds that poll and sends nothing of its own, so no second chain of polls can
  // start.
  EXPECT_EQ(requestsTo(kQueue).size(), 1u);
  EXPECT_TRUE(part("queue")->activeSelf());
  EXPECT_FALSE(part("enter")->activeSelf());
  seconds(5);
  // With rank 0 the wait is 5 seconds and about 5.4 have passed. One more request, not two, shows
  // that a single chain is running.
  EXPECT_EQ(requestsTo(kQueue).size(), 2u);
}

TEST_F(LoginScreenTest, CancelledPollEndsWithoutARequest) {
  rank(0);
  ui->onEnterClick();
  seconds(0.2);
  ui->OnCancelQueue();
  // Longer than the 5 seconds of rank 0, so the poll has come due and must have seen the
  // cancellation.
  seconds(6);
  EXPECT_EQ(requestsTo(kQueue).size(), 1u);
  EXPECT_FALSE(ui->inCD);
}

TEST_F(LoginScreenTest, NegativeRankEntersAtOnce) {
  rank(-1);
  routeLogin(loginOk());
  ui->onEnterClick();
  seconds(0.5);
  // A negative rank means that there is no queue: the queue view goes and the login begins with
  // the SDK's user id.
  EXPECT_FALSE(ui->queueLoginServer);
  EXPECT_FALSE(part("queue")->activeSelf());
  const auto lookup = requestsTo("/center/auth/tovixLogin");
  ASSERT_EQ(lookup.size(), 1u);
  EXPECT_EQ(field(lookup[0].body, "username"), "10001");
}

TEST_F(LoginScreenTest, EmptyReplyEndsThePolling) {
  server.route("POST", kQueue, HttpReply::text(""));
  ui->onEnterClick();
  // 40 seconds exceed the screen's initial wait of 30, so a repeated poll would show up even if
  // the empty reply left the wait unchanged.
  seconds(40);
  EXPECT_EQ(requestsTo(kQueue).size(), 1u);
  EXPECT_TRUE(log.contains("====================checkLoginQueue:info Is Empty!===================="));
}

TEST_F(LoginScreenTest, NothingHappensWithoutAnSdkUser) {
  // Without the SDK's result there is no user id to queue with, so the click returns before it
  // sends or changes anything.
  player->sdkLoginResult.reset();
  ui->onEnterClick();
  seconds(0.2);
  EXPECT_EQ(server.requestCount(), 0u);
  EXPECT_FALSE(ui->queueLoginServer);
}

TEST_F(LoginScreenTest, DeveloperEntryCountsOnlyOutsideRelease) {
  routeLogin(loginOk());
  game->openIdInput = "tester-1";
  game->userCenterSeverIPInput = server.url("/center").substr(7);  // without "http://"
  servers.userCenterServer.Url = "http://127.0.0.1:1/nowhere";
  struct Case {
    RunMode mode;
    std::string user;
    std::string deviceType;
  };
  // Both passes have the same developer inputs. Release ignores them and logs in as the SDK user
  // on "android"; Debug takes the typed id and reports "dev" as its device type.
  for (const Case& c : {Case{RunMode::Release, "10001", "android"}, Case{RunMode::Debug, "tester-1", "dev"}}) {
    servers.runMode = c.mode;
    // Set again in each pass, because a successful login clears it.
    game->IsGMEnter = true;
    if (c.mode == RunMode::Release) servers.userCenterServer.Url = server.url("/center");
    ui->StartEnter();
    seconds(0.5);
    const auto lookup = requestsTo("/center/auth/tovixLogin");
    ASSERT_FALSE(lookup.empty());
    // Requests of both passes are kept, so back() is the one just made.
    EXPECT_EQ(field(lookup.back().body, "username"), c.user);
    EXPECT_EQ(field(requestsTo("/game/app/account/resloginUnqiue").back().body, "deviceType"), c.deviceType);
  }
  EXPECT_FALSE(game->IsGMEnter);  // cleared by the successful login
}

TEST_F(LoginScreenTest, ScriptsReachTheScreenAndTheSession) {
  // The result is glued together from the name "x", the queue time 30.0 (Lua writes a float with
  // its fraction), the SDK user id 10001, the nickname Zed and the level 7, which is the profile's
  // age.
  EXPECT_EQ(eval("local a = LoginStartUI.InvokeClickArg() a.name = 'x' "
                 "local w = LoginStartUI.OpenWindow():GetComponent('LoginStartUI') "
                 "w:onOpenAgeTipClick() "
                 "MainPlayer.it:setTempUserprofile('{\"resultcode\":1,\"message\":\"\",\"result\":{\"nickname\":\"Zed\",\"age\":7}}') "
                 "return a.name .. w.queueTime .. MainPlayer.it.sdkLoginResult.userId .. MainPlayer.it.userProfile.nickname "
                 ".. MainPlayer.it:GetUserBase().level"),
            "x30.010001Zed7");
  EXPECT_TRUE(part("agePanel")->activeSelf());
}

TEST_F(LoginScreenTest, DebugEntryScreenPointsAtAnotherCenterOnlyOutsideRelease) {
  platform::SceneObject* launch = engine->createObject("UpdateUI");
  // The launch object starts inactive, so its becoming active marks the moment at which the debug
  // screen hands over.
  launch->setActive(false);
  game->IsDeBugEnter = true;
  for (RunMode mode : {RunMode::Release, RunMode::Debug}) {
    servers.runMode = mode;
    servers.userCenterServer.Url = "http://old";
    platform::SceneObject* screen = engine->createObject("DebugEnter");
    auto* debug = screen->addComponent<DebugEnterServer>();
    debug->UpdataUIGo = launch;
    debug->ServerInput = "10.0.0.5";
    frames(2);
    if (mode == RunMode::Release) {
      EXPECT_TRUE(launch->activeSelf());  // handed over at once
      EXPECT_EQ(engine->find("DebugEnter"), nullptr);
      // Put back for the Debug pass, which must start from an inactive launch object.
      launch->setActive(false);
      continue;
    }
    // Outside release the screen waits for the confirmation; the two frames alone hand nothing
    // over.
    EXPECT_FALSE(launch->activeSelf());
    debug->OnConfirmClick();
    frames(1);
    EXPECT_TRUE(launch->activeSelf());
    // The typed host is completed with the scheme and port 8081 and replaces the old center URL.
    EXPECT_EQ(servers.userCenterServer.Url, "http://10.0.0.5:8081");
  }
}

}  // namespace
}  // namespace lifeshell::testing
