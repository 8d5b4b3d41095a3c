// The session's login steps, reconnection, account operations, task routing and overlays,
// against the loopback server.
#include <gtest/gtest.h>

#include <algorithm>

#include "core/preferences.h"
#include "net/http_process.h"
#include "platform/prefs/prefs.h"
#include "sdk/notification_center.h"
#include "sdk/sdk_hooks.h"
#include "session_fixture.h"
#include "update/update_version_ui.h"

namespace lifeshell::testing {
namespace {

class MainPlayerTest : public SessionFixture {
 protected:
  // Looks for the exact entry anywhere in the recorded calls. Tests that repeat an action clear
  // the record first, or an old entry would satisfy them.
  bool called(const std::string& entry) {
    const auto all = calls();
    return std::find(all.begin(), all.end(), entry) != all.end();
  }
};

TEST_F(MainPlayerTest, LookupThenLoginSendExactlyTheirForms) {
  routeLogin(loginOk());
  // From here on this counter hides the helper function of the same name, so the routes have to be
  // set before it.
  int loginOk = 0;
  EventManager::Instance().AddEventHandler(SEventType::loginOk, [&] { ++loginOk; }, "session test");

  player->getUserGameServer("alice");
  // The step is set when the request is sent, before any reply has come.
  EXPECT_EQ(player->LoginProgress, LoginStep::LookupSent);
  // Time for both requests: the game server login can go out only after the lookup's reply, which
  // supplies the center's id and token.
  seconds(0.5);

  const auto lookup = requestsTo("/center/auth/tovixLogin");
  ASSERT_EQ(lookup.size(), 1u);
  // The lookup carries the channel "game-7", while the game server login further down carries
  // "plat-3"; the two requests do not share one value.
  EXPECT_EQ(lookup[0].body, "username=alice&channel=game-7");
  const auto login = requestsTo("/game/app/account/resloginUnqiue");
  ASSERT_EQ(login.size(), 1u);
  const auto form = fields(login[0].body);
  // Names and their order are compared apart from the values, several of which depend on the
  // device or the time.
  std::vector<std::string> names;
  for (const auto& f : form) names.push_back(f.first);
  EXPECT_EQ(names, (std::vector<std::string>{"openid", "uid", "cUid", "cToken", "time", "vsign", "deviceType",
                                             "deviceUniqueIdentifier", "deviceModel", "deviceName", "operatingSystem",
                                             "imei", "idfa", "mac", "version", "platform", "channel"}));
  const auto& body = login[0].body;
  // The user name goes out twice, as openid and uid. The c-prefixed pair holds what the center
  // returned.
  EXPECT_EQ(field(body, "openid"), "alice");
  EXPECT_EQ(field(body, "uid"), "alice");
  EXPECT_EQ(field(body, "cUid"), "u-42");
  EXPECT_EQ(field(body, "cToken"), kCenterToken);
  // No SDK result yet: a developer one is made from the center's token.
  EXPECT_EQ(field(body, "vsign"), std::string("dev_") + kCenterToken);
  EXPECT_GT(std::stoll(field(body, "time")), 630000000000000000LL);  // ticks since the year 1
  EXPECT_EQ(field(body, "deviceType"), "android");
  EXPECT_EQ(field(body, "deviceUniqueIdentifier"), "ffffffff-acfd-2542-acfd-254200000000");
  EXPECT_EQ(field(body, "platform"), "android");
  EXPECT_EQ(field(body, "channel"), "plat-3");
  EXPECT_FALSE(login[0].header("Authorization").empty());

  EXPECT_EQ(player->LoginProgress, LoginStep::LoggedIn);
  EXPECT_EQ(player->token, kCenterToken);
  EXPECT_EQ(player->userId, "u-42");
  // After the login, the base URL for later requests is that of the game server.
  EXPECT_EQ(HttpProcess::GetUrl(), server.url("/game"));
  // The user name is also written to the preferences, so it outlasts the session.
  EXPECT_EQ(prefs->getString("username"), "alice");
  EXPECT_TRUE(log.contains("=============================================Logined==OpenID===alice"));
  EXPECT_TRUE(log.contains("send:/app/account/resloginUnqiue"));
  // The event fires once for the whole login, not once for each of its two steps.
  EXPECT_EQ(loginOk, 1);
  EXPECT_EQ(events({"EnterGameEnd"}), 1u);
}

TEST_F(MainPlayerTest, AnSdkResultKeepsItsSignatureAndTakesTheUserName) {
  routeLogin(loginOk());
  // The stored result belongs to user 10001, but the login below is for bob. The name passed in
  // wins as openid, while signature and time are taken from the result unchanged, with no "dev_"
  // signature made.
  player->sdkLoginResult = StringMap{{"userId", "10001"}, {"time", "170"}, {"vsign", kVsign}};
  player->getUserGameServer("bob");
  seconds(0.5);
  const auto login = requestsTo("/game/app/account/resloginUnqiue");
  ASSERT_EQ(login.size(), 1u);
  EXPECT_EQ(field(login[0].body, "openid"), "bob");
  EXPECT_EQ(field(login[0].body, "vsign"), kVsign);
  EXPECT_EQ(field(login[0].body, "time"), "170");
}

TEST_F(MainPlayerTest, FailedStepsShowTheirCodeAndStop) {
  // A lookup with a non-zero code ends the login there.
  server.route("POST", "/center/auth/tovixLogin", HttpReply::json(lookupReply(3)));
  player->getUserGameServer("carol");
  seconds(0.5);
  EXPECT_TRUE(called("showpopui GetServerError!Code:3"));
  // The progress stays at the lookup, so a resumed login would begin there again.
  EXPECT_EQ(player->LoginProgress, LoginStep::LookupSent);
  EXPECT_TRUE(requestsTo("/game/app/account/resloginUnqiue").empty());
  // The refused lookup leaves no token behind.
  EXPECT_FALSE(player->token);

  // A refused game server login stays at step 2, and a resumed login repeats that step only.
  routeLogin(R"({"resultcode":-7,"message":"no","result":null})");
  player->getUserGameServer("carol");
  seconds(0.5);
  EXPECT_TRUE(called("showpopui auth_resloginUniqueError!Code:-7"));
  EXPECT_EQ(player->LoginProgress, LoginStep::GameLoginSent);
  // With the progress at GameLoginSent, reconnecting sends the second request again and skips the
  // lookup.
  player->ReConectGameServer(-1);
  seconds(0.5);
  // The two lookups come from the two getUserGameServer calls. The two game server logins are the
  // refused one and its repetition, as the first attempt never got that far.
  EXPECT_EQ(requestsTo("/center/auth/tovixLogin").size(), 2u);
  EXPECT_EQ(requestsTo("/game/app/account/resloginUnqiue").size(), 2u);
}

TEST_F(MainPlayerTest, ReconnectAfterLoginReopensTheLoginScreenWithoutARequest) {
  WindowsManager::OpenWindow("MainUI", WindowType::MainType);
  // The progress is set by hand to stand for a finished login; in that state reconnecting goes
  // back to the login screen instead of sending a request.
  player->LoginProgress = LoginStep::LoggedIn;
  HttpProcess::Instance->isServerClosed = true;
  player->ReConectGameServer(-1);
  frames(3);
  EXPECT_EQ(server.requestCount(), 0u);
  // Reconnecting also clears the closed flag.
  EXPECT_FALSE(HttpProcess::Instance->isServerClosed);
  EXPECT_TRUE(windowOpen("LoginStartUI"));
  EXPECT_EQ(manager->GetWindowObj("MainUI"), nullptr);
}

TEST_F(MainPlayerTest, ReconnectAtStepOneLooksUpTheLastUserAgain) {
  routeLogin(loginOk());
  // NewLifeEnterGame takes no user name. The lookup falls back on the name remembered here, and
  // from there the login runs through to its end.
  player->tempLoginUsername = "dave";
  player->NewLifeEnterGame();
  seconds(0.5);
  const auto lookup = requestsTo("/center/auth/tovixLogin");
  ASSERT_EQ(lookup.size(), 1u);
  EXPECT_EQ(field(lookup[0].body, "username"), "dave");
  EXPECT_EQ(player->LoginProgress, LoginStep::LoggedIn);
}

TEST_F(MainPlayerTest, AnAccountSwitchLogsInAgainAsTheNewUser) {
  routeLogin(loginOk());
  // The hook takes the new account's SDK result. Its userId becomes the openid and its signature
  // is sent along, so nothing of an earlier account is used.
  sdkHooks().switchAccount(TextMap{{"userId", "20002"}, {"time", "9"}, {"vsign", "v2"}});
  seconds(0.5);
  const auto login = requestsTo("/game/app/account/resloginUnqiue");
  ASSERT_EQ(login.size(), 1u);
  EXPECT_EQ(field(login[0].body, "openid"), "20002");
  EXPECT_EQ(field(login[0].body, "vsign"), "v2");
  EXPECT_EQ(player->LoginProgress, LoginStep::LoggedIn);
}

TEST_F(MainPlayerTest, TheLoginScreenClosesAfterTheGivenDelay) {
  LoginStartUI::OpenWindow();
  player->DelayCloseLoginStart(2);
  // The two checks, at 1.9 and 2.1 seconds, enclose the delay of 2 seconds.
  seconds(1.9);
  EXPECT_TRUE(windowOpen("LoginStartUI"));
  seconds(0.2);
  EXPECT_EQ(manager->GetWindowObj("LoginStartUI"), nullptr);
}

TEST_F(MainPlayerTest, TheLoginLogCarriesNoSecret) {
  // The whole login from the login screen: the SDK login, the queue, both steps.
  server.route("POST", "/gw/gateway/logic/queue", HttpReply::json(R"({"resultcode":1,"message":"","result":{"rank":-1}})"));
  routeLogin(loginOk());
  LoginStartUI* ui = openLogin();
  ASSERT_NE(ui, nullptr);
  // The button itself is pressed, so the log holds what the whole path from the screen writes, and
  // not just what the player's own calls do.
  ASSERT_TRUE(windowRoot->parent()->getComponent<platform::ui::PointerInput>()->click(*windowRoot->find("LoginStartUI/enter")));
  seconds(1);
  ASSERT_EQ(player->LoginProgress, LoginStep::LoggedIn);
  // The signature did go out with the request. Without this check, its absence from the log could
  // simply mean that it was never used.
  EXPECT_EQ(field(requestsTo("/game/app/account/resloginUnqiue")[0].body, "vsign"), kVsign);
  // Likewise the login step must have been logged at all, or the search below would pass on an
  // empty log.
  EXPECT_TRUE(log.containsPart("auth_resloginUnique:"));
  // The parts are searched for anywhere in a line, so a secret inside a logged form or reply is
  // found too.
  for (const char* secret : {kCenterToken, kGameToken, kVsign, kSigningKey})
    EXPECT_FALSE(log.containsPart(secret)) << secret;
  // ...and nor do the analytics records.
  for (const std::string& line : analytics.lines())
    for (const char* secret : {kCenterToken, kGameToken, kVsign, kSigningKey})
      EXPECT_EQ(line.find(secret), std::string::npos) << line;
}

TEST_F(MainPlayerTest, EachTaskCodeOpensItsScreen) {
  struct Case {
    const char* code;
    const char* window;  // nullptr: none opens
    // Entries that must be among the recorded calls; an empty list expects nothing in particular.
    std::vector<std::string> told;
    // Whether the guide counts as running once the task has been handled.
    bool guide;
  };
  // Codes 0001 to 0003 belong to the guide, and 0004 and 0011 play an animation on the main
  // screen. Codes are compared as text, so "1" is as unknown as "0012" and does not stand for
  // "0001".
  const std::vector<Case> cases = {
      {"0001", "BeginUI", {}, true},
      {"0002", "MainUI", {"OpenWithMask", R"(OpenPanelwithJsonParam GiveNameUI 0 {"updateType":"3"})"}, true},
      {"0003", "MainUI", {"OpenWithMask", "OpenPanel GuideUI"}, true},
      {"0004", "MainUI", {R"(ShowAnimation {"taskCode":"0004","n":1})"}, false},
      {"0011", "MainUI", {R"(ShowAnimation {"taskCode":"0011","n":1})"}, false},
      {"0012", nullptr, {}, false},
      {"1", nullptr, {}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.code);
    // Windows left over from the case before would make the checks for open and missing windows
    // pass or fail wrongly.
    WindowsManager::CleanWindowByType(WindowType::MainType);
    WindowsManager::CloseWindow("BeginUI");
    LoginStartUI::OpenWindow();
    // The loading window is registered by hand, so that there is one for ProcessTask to close.
    NNLoadUI::instance = WindowsManager::OpenWindow("LoadUI", WindowType::LoginType)->getComponent<NNLoadUI>();
    clearCalls();
    log.clear();
    // The flag starts as the opposite of the expected value, so a case passes only if the task
    // really sets it.
    player->IsGuideRunning = !c.guide;
    // The whole text, with its extra field n, is handed on to the animation, as the expected
    // ShowAnimation entries show.
    player->ProcessTask(std::string(R"({"taskCode":")") + c.code + R"(","n":1})");
    frames(6);  // the main screen's template is preloaded first
    EXPECT_EQ(manager->GetWindowObj("LoadUI"), nullptr);  // the loading window goes in every case
    // An unknown code is logged as an error and opens nothing, and the login screen stays, so the
    // player is not left without a window.
    if (!c.window) {
      EXPECT_TRUE(log.contains(platform::log::Level::Error, std::string("不存在的 TaskCode， TaskCode = ") + c.code));
      EXPECT_TRUE(windowOpen("LoginStartUI"));
      EXPECT_EQ(manager->GetWindowObj("MainUI"), nullptr);
      EXPECT_EQ(manager->GetWindowObj("BeginUI"), nullptr);
      continue;
    }
    EXPECT_TRUE(windowOpen(c.window));
    EXPECT_EQ(manager->GetWindowObj("LoginStartUI"), nullptr);
    EXPECT_EQ(player->IsGuideRunning, c.guide);
    for (const std::string& entry : c.told) EXPECT_TRUE(called(entry)) << entry;
  }
}

TEST_F(MainPlayerTest, GetTaskRoutesASuccessfulReplyAndAlwaysTellsTheScripts) {
  server.route("POST", "/game/app/task/getTask", HttpReply::json(R"({"resultcode":1,"message":"","result":{"taskCode":"0001"}})"));
  // The token is what the request below sends as access_token.
  player->token = "tok";
  player->GetTask();
  seconds(0.5);
  // The language depends on the settings, so its value is taken from the request itself; the check
  // covers the names, their order and the token.
  EXPECT_EQ(requestsTo("/game/app/task/getTask")[0].body, "access_token=tok&language=" + field(requestsTo("/game/app/task/getTask")[0].body, "language"));
  EXPECT_TRUE(windowOpen("BeginUI"));
  EXPECT_TRUE(called("OnGetTask"));

  // Code 0004 would open the main window if it were routed. With result code 0 the task is
  // ignored, yet the scripts are still told that the request has ended.
  server.route("POST", "/game/app/task/getTask", HttpReply::json(R"({"resultcode":0,"message":"x","result":{"taskCode":"0004"}})"));
  // The first OnGetTask must go, or the check below would be met by it.
  clearCalls();
  player->GetTask();
  seconds(0.5);
  EXPECT_TRUE(called("OnGetTask"));
  EXPECT_EQ(manager->GetWindowObj("MainUI"), nullptr);
}

TEST_F(MainPlayerTest, WaitingOverlayStaysHiddenWhileTheLoadingWindowIsUp) {
  // The overlay is made on first use, below the window camera, and shown at once.
  player->setWaitingUI(true);
  platform::SceneObject* waiting = engine->find("WindowsRoot/Camera")->findChild("WaitingUI");
  ASSERT_NE(waiting, nullptr);
  EXPECT_TRUE(waiting->activeSelf());
  EXPECT_EQ(player->WaitingUI(), waiting);  // found again, not made twice

  WindowsManager::OpenWindow("LoadUI", WindowType::LoginType);
  player->setWaitingUI(true);
  // While the loading window is open, asking for the overlay hides it, even though it was visible
  // before.
  EXPECT_FALSE(waiting->activeSelf());
  // showWaitUI makes no such check and shows the overlay over the loading window.
  player->showWaitUI(true);
  EXPECT_TRUE(waiting->activeSelf());

  // The lock has an overlay of its own, and the Lua side is notified of the change.
  player->LockUIInteract(true);
  EXPECT_TRUE(player->isUILocked());
  EXPECT_TRUE(player->LockedUI()->activeSelf());
  EXPECT_TRUE(called("CS2LuaEventNotice IsUILocked True"));
}

TEST_F(MainPlayerTest, ChangeOfTheBoundAccountSendsTheUserSourceOfItsKind) {
  texts({{"accountTypeName4", "Facebook"}, {"Commm_tip_34", "{0} is bound; {1} stays"}});
  WindowsManager::OpenWindow("CommonUI", WindowType::ROOT);
  server.route("POST", "/game/app/account/changeWeixin", HttpReply::json(R"({"resultcode":1,"message":"","result":""})"));
  // Kinds 1 to 3 map to the sources 2, 4 and 6. Other kinds, here 5 and 0, are sent as "0".
  const std::vector<std::pair<int, std::string>> cases = {{1, "2"}, {2, "4"}, {3, "6"}, {5, "0"}, {0, "0"}};
  for (const auto& [from, source] : cases) {
    player->setLoginFrom(from);
    player->HttpChangeWeixin(DataForm{{"openid", "o1"}});
    seconds(0.3);
    EXPECT_EQ(field(requestsTo("/game/app/account/changeWeixin").back().body, "userSource"), source) << from;
  }
  player->setLoginFrom(2);
  clearCalls();
  player->HttpChangeWeixin(DataForm{{"openid", "o1"}});
  seconds(0.3);
  // Login kind 2 gives source 4, and the name is looked up with that source, as accountTypeName4.
  // It fills both places of the text. The empty result leads to this notice.
  EXPECT_TRUE(called("notify nil | Facebook is bound; Facebook stays"));

  server.route("POST", "/game/app/account/changeWeixin", HttpReply::json(R"({"resultcode":1,"message":"","result":"new-token"})"));
  WindowsManager::OpenWindow("MainUI", WindowType::MainType);
  player->HttpChangeWeixin(DataForm{{"openid", "o1"}});
  seconds(0.3);
  // A result with text in it is the new token: it is stored and the main window closes.
  EXPECT_EQ(prefs->getString("token"), "new-token");
  EXPECT_EQ(manager->GetWindowObj("MainUI"), nullptr);
}

TEST_F(MainPlayerTest, AccountLoginRepliesByFlag) {
  texts({{"accountTypeName2", "WeChat"}, {"Commm_tip_20", "signed in with {0}"}, {"Commm_tip_01", "hello {0}"},
         {"Commm_tip_02", "bind {0}?"}, {"Commm_tip_09", "{0} taken, use another {1}"}});
  WindowsManager::OpenWindow("CommonUI", WindowType::ROOT);
  player->setLoginFrom(1);
  // The reply's name and photo are written into an existing user and profile, so both have to be
  // there before the login.
  player->user = UserResult::User{};
  player->userProfile = UserProfileResult::UserProfile{};
  const auto reply = [](int flag) {
    return R"({"resultcode":1,"message":"","result":{"userName":"Ann","photoLink":"p.png","flag":)" + std::to_string(flag) + "}}";
  };
  struct Case {
    int flag;
    std::string told;
  };
  // Each flag leads to its own message. Flag 1001 comes last because the question it leaves open
  // is answered after the loop.
  for (const Case& c : std::vector<Case>{{1000, "weixin signed in with WeChat | false"},
                                         {2000, "notify nil | hello WeChat"},
                                         {2001, "notify nil | WeChat taken, use another WeChat"},
                                         {1001, "select bind WeChat?"}}) {
    SCOPED_TRACE(c.flag);
    server.route("POST", "/game/app/account/login", HttpReply::json(reply(c.flag)));
    clearCalls();
    player->HttpWeixinLogin(DataForm{{"openid", "o9"}});
    seconds(0.3);
    EXPECT_TRUE(called(c.told));
  }
  // Name and photo go to different records, the name to the user and the photo link to the
  // profile.
  EXPECT_EQ(player->user->userName, "Ann");
  EXPECT_EQ(player->userProfile->photoLink, "p.png");

  // The binding offered with flag 1001: the form again with its user source.
  server.route("POST", "/game/app/account/bingUser", HttpReply::json(R"({"resultcode":1,"message":"","result":"bound-token"})"));
  // Calls the function that the question left behind, which stands for accepting the offer.
  eval("_G.pending() return 0");
  seconds(0.3);
  const auto bind = requestsTo("/game/app/account/bingUser");
  ASSERT_EQ(bind.size(), 1u);
  // The form of the login that led to the question is used again, with the source 2 that belongs
  // to login kind 1.
  EXPECT_EQ(field(bind[0].body, "openid"), "o9");
  EXPECT_EQ(field(bind[0].body, "userSource"), "2");
  EXPECT_EQ(prefs->getString("token"), "bound-token");
}

TEST_F(MainPlayerTest, FirstAccountLoginStoresTheTokenOrShowsTheFailure) {
  texts({{"Commm_tip_title", "Note"}, {"Commm_tip_07", "wrong password"}});
  WindowsManager::OpenWindow("CommonUI", WindowType::ROOT);
  player->setLoginFrom(3);
  // The failure's code comes as text in the message field. "1009" is shown as the text
  // Commm_tip_07 under the common title.
  server.route("POST", "/game/app/account/homeGoogleLogin", HttpReply::json(R"({"resultcode":0,"message":"1009","result":null})"));
  player->HttpWeixinLogin0(DataForm{{"openid", "g1"}});
  seconds(0.3);
  EXPECT_TRUE(called("notify Note | wrong password"));

  server.route("POST", "/game/app/account/homeGoogleLogin",
               HttpReply::json(R"({"resultcode":1,"message":"","result":{"token":"g-token","flag":false}})"));
  player->HttpWeixinLogin0(DataForm{{"openid", "g1"}});
  seconds(0.3);
  // Here the token sits inside the result object, not in the result itself as with the binding and
  // the change of account.
  EXPECT_EQ(prefs->getString("token"), "g-token");
  EXPECT_EQ(field(requestsTo("/game/app/account/homeGoogleLogin")[0].body, "openid"), "g1");
}

TEST_F(MainPlayerTest, ProfileReplacementKeepsTheMedals) {
  // The medals of the reply are not taken over, even for the first profile.
  player->setTempUserprofile(R"({"resultcode":1,"message":"","result":{"nickname":"A","medalInfoVoMap":{"m1":{"diffCharitable":3}}}})");
  ASSERT_TRUE(player->userProfile);
  EXPECT_TRUE(player->userProfile->medalInfoVoMap.empty());  // no earlier profile: none kept
  // A medal is added by hand, to be told apart from those in the replies.
  player->userProfile->medalInfoVoMap.set("gold", {5, true});
  player->setTempUserprofile(R"({"resultcode":1,"message":"","result":{"nickname":"B","medalInfoVoMap":{"m2":{"diffCharitable":1}}}})");
  EXPECT_EQ(player->userProfile->nickname, "B");
  // The one medal left is "gold" from the old profile: the new reply's m2 is neither merged in nor
  // put in its place.
  ASSERT_EQ(player->userProfile->medalInfoVoMap.size(), 1u);
  EXPECT_EQ(player->userProfile->medalInfoVoMap.find("gold")->diffCharitable, 5);
  // A reply with result code 0 leaves the whole profile as it was.
  player->setTempUserprofile(R"({"resultcode":0,"message":"","result":{"nickname":"C"}})");
  EXPECT_EQ(player->userProfile->nickname, "B");
}

TEST_F(MainPlayerTest, BagOperationsAndLocation) {
  UserProfileResult::UserProfile p;
  // A new bag has no cold medicine, and the getter reports that as empty rather than as a blank
  // entry.
  EXPECT_FALSE(p.GetCold());
  p.UpdateBagCold(4, "c-1");
  EXPECT_EQ(p.GetCold()->json(), R"({"tuid":4,"productCode":"c-1"})");
  ProductInfoResult::Product food;
  food.tuid = 9;
  food.productCode = "f-9";
  // The second argument picks the place: with 2 the food goes to "opposite".
  p.UpdateBagFood(food, 2);
  EXPECT_EQ(p.bag.find("opposite")->json(), R"({"tuid":9,"productCode":"f-9"})");
  UseProductResult used;
  used.result = {1, "u-1", 77};
  used.opposite = UseProductResult::Opposite{2, "u-2", 78};
  // This overload fills both places from one reply and records createby as well. The "opposite"
  // entry written above is replaced.
  p.UpdateBagFood(used);
  EXPECT_EQ(p.bag.find("food")->json(), R"({"tuid":1,"productCode":"u-1","createby":77})");
  EXPECT_EQ(p.bag.find("opposite")->json(), R"({"tuid":2,"productCode":"u-2","createby":78})");
  p.ClearCold();
  EXPECT_FALSE(p.GetCold());
  p.ClearBagCarry();
  EXPECT_FALSE(p.bag.contains("snacks"));

  player->setLocalInfo(R"({"error":0,"data":{"wd":"31.2","jd":"121.4","chengshi":"Shanghai"}})");
  EXPECT_EQ(player->localCity(), "Shanghai");
  EXPECT_EQ(player->localWd(), "31.2");
  // A reply with an error changes nothing, so the position from the earlier one stays available.
  player->setLocalInfo(R"({"error":1})");
  EXPECT_EQ(player->localJd(), "121.4");
}

}  // namespace
}  // namespace lifeshell::testing
