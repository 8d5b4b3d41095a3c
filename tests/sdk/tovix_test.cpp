// The publisher SDK's client side: role reports, the order reply turned into a payment, the
// listener's receivers and what the receiver hands on to the payment flow.
#include <gtest/gtest.h>

#include "platform/engine/input.h"
#include "platform/log/log.h"
#include "sdk/tovix_sdk_listener.h"
#include "sdk_fixture.h"

namespace lifeshell::testing_sdk {
namespace {

using platform::log::Capture;
using platform::log::Level;
using tovixsdk::TovixSDK;

// The length and digit checks come first because the last comparison is by text: "99" would also
// sort above the bound. Between two 18-digit strings text order equals numeric order, so a current
// tick count passes and a small number or a bill number such as "B1" fails.
bool isTicks(const std::string& s) {
  return s.size() >= 18 && s.find_first_not_of("0123456789") == std::string::npos && s > "630000000000000000";
}

class TovixTest : public SdkTest {
 protected:
  TovixTest() { engine.runFrame(); }  // the receiver registers itself as the listener
};

TEST_F(TovixTest, TheReceiverIsTheSdksListener) { EXPECT_EQ(device->listenerObject(), "TovixSdkManager"); }

TEST_F(TovixTest, RoleReportFillsMissingFieldsWithDefaults) {
  // The record leaves out the name and gives its numbers unquoted. Slot 1 takes the role id 9,
  // slot 2 the default "1" for the missing name, slot 3 the level 3 and slot 7 the power 5, all as
  // text.
  tovix->submitRoleInfo(R"({"roleId": 9, "roleLevel": 3, "power": 5})", "level");
  const auto sent = requests("requestSdkSubmitRoleInfo");
  ASSERT_EQ(sent.size(), 1u);
  const auto& a = sent[0].args;
  ASSERT_EQ(a.size(), 11u);
  // The first eight arguments are compared as one block. The ninth is a tick count that differs
  // from run to run, so it is checked by its form alone.
  EXPECT_EQ(std::vector<std::string>(a.begin(), a.begin() + 8),
            (std::vector<std::string>{"level", "9", "1", "3", "1", "1", "1", "5"}));
  EXPECT_TRUE(isTicks(a[8])) << a[8];
  EXPECT_EQ(a[9], "0");
  EXPECT_EQ(a[10], "0");

  // The payment flow's reports carry the level as "level", which the role record does not read.
  pay->LevelUp(12);
  // back() picks the newest report, since the one sent at the start of the test is still in the
  // list. The 12 passed to LevelUp does not arrive: slot 3 holds the default "1", while id and
  // name come from the user base.
  const auto level = requests("requestSdkSubmitRoleInfo").back().args;
  EXPECT_EQ(level[0], "level");
  EXPECT_EQ(level[1], "77");
  EXPECT_EQ(level[2], "Ann");
  EXPECT_EQ(level[3], "1");
  // A new role's name comes from the argument and not from the user base, which still says Ann in
  // the line logged by EnterGame below.
  pay->CreateRole("Bea");
  EXPECT_EQ(requests("requestSdkSubmitRoleInfo").back().args[0], "create");
  EXPECT_EQ(requests("requestSdkSubmitRoleInfo").back().args[2], "Bea");
  Capture capture;
  pay->EnterGame();
  EXPECT_EQ(requests("requestSdkSubmitRoleInfo").back().args[0], "login");
  EXPECT_TRUE(capture.contains(
      R"(OnEnterGame==》》userbase={"roleId":"77","roleName":"Ann","level":"4","balance":"10","currency":"3","power":"9"})"));
}

TEST_F(TovixTest, OrderReplyBecomesThePayment) {
  // The reply has to supply every key the payment needs; "extra" is not among them and leaves no
  // trace in the arguments below.
  tovix->pay(1, R"({"productId":"p6","billNo":"B1","roleId":"77","roleName":"Ann","level":"4","vip":"2",)"
                R"("balance":"10","currency":"CNY","extra":"a"})");
  const auto sent = requests("requestSdkPay");
  ASSERT_EQ(sent.size(), 1u);
  // The bill number B1 appears twice, as the order id in slot 1 and as the extra info in slot 3.
  // The role's id, name and level follow in slots 6 to 8, vip "2" in slot 11, then balance and
  // currency at the end.
  EXPECT_EQ(sent[0].args, (std::vector<std::string>{"p6", "B1", "1", "B1", "0", "0", "77", "Ann", "4", "1", "0", "2",
                                                    "0", "10", "CNY"}));
}

TEST_F(TovixTest, OrderReplyEdgeCases) {
  const std::string rest = R"("roleId":"7","roleName":"A","level":"1","vip":"0","balance":"0","currency":"0")";
  struct Case {
    std::string name, json;
    bool pays;
    std::string productId, orderId;  // "ticks": a tick count
  };
  // The reply is cut at commas and colons rather than parsed as JSON, and these cases pin the
  // results. "a:b" is cut at its colon and gives "a". The comma inside "a,b" leaves a piece
  // without a colon, which stops the payment just as the stray "x" does. An empty or blank bill
  // still pays, with a tick count as its order id.
  const std::vector<Case> cases = {
      {"empty bill", R"({"productId":"p","billNo":"",)" + rest + "}", true, "p", "ticks"},
      {"blank bill", R"({"productId":"p","billNo":"  ",)" + rest + "}", true, "p", "ticks"},
      {"number values", R"({"productId":6,"billNo":42,)" + rest + "}", true, "6", "42"},
      {"colon in a value", R"({"productId":"a:b","billNo":"B",)" + rest + "}", true, "a", "B"},
      {"missing key", R"({"productId":"p",)" + rest + "}", false, "", ""},
      {"piece without colon", R"({"productId":"p","billNo":"B",)" + rest + R"(,"x"})", false, "", ""},
      {"nested comma", R"({"productId":"p","billNo":"B","note":"a,b",)" + rest + "}", false, "", ""},
  };
  for (const auto& c : cases) {
    Capture capture;
    // Requests pile up over the cases, so each case is judged by the growth of the list and not by
    // its size.
    const std::size_t before = requests("requestSdkPay").size();
    tovix->pay(1, c.json);
    const auto sent = requests("requestSdkPay");
    EXPECT_TRUE(capture.contains(Level::Error, c.json)) << c.name;  // the reply is logged as it came
    if (!c.pays) {
      EXPECT_EQ(sent.size(), before) << c.name;
      EXPECT_TRUE(capture.containsPart("TovixSdkManager.pay: no payment started")) << c.name;
      continue;
    }
    // This has to be fatal: without a new request, back() would read the order of an earlier case,
    // or an empty list in the first one.
    ASSERT_EQ(sent.size(), before + 1) << c.name;
    const auto& a = sent.back().args;
    EXPECT_EQ(a[0], c.productId) << c.name;
    // A generated order id cannot be known beforehand, so its form is checked in place of a value.
    if (c.orderId == "ticks") {
      EXPECT_TRUE(isTicks(a[1])) << c.name << " " << a[1];
    } else {
      EXPECT_EQ(a[1], c.orderId) << c.name;
    }
    EXPECT_EQ(a[3], a[1]) << c.name;  // extra info is the order id too
  }
}

// Records the typed records its receivers produce.
class RecordingListener : public tovixsdk::TovixSDKListener {
 public:
  // One line for each call, in order of arrival. The bars between the fields make an empty field
  // visible, as in "pay- B7||no".
  std::vector<std::string> got;
  void onPaySuccess(const tovixsdk::PayCallBackInfo& i) override { got.push_back("pay+ " + i.orderId + "|" + i.productId + "|" + i.msg); }
  // The product id is written for failures too, so that the test can show it stays empty even when
  // the message carries one.
  void onPayFailure(const tovixsdk::PayCallBackInfo& i) override { got.push_back("pay- " + i.orderId + "|" + i.productId + "|" + i.msg); }
  void onLoginSuccess(const tovixsdk::UserInfo& u) override { got.push_back("login " + u.userId + "|" + u.userName + "|" + u.vsign + "|" + u.time); }
  // The brackets tell an empty placement id, "[]", from a call that never came.
  void onRewardedAdReward(const tovixsdk::AdInfo& a) override { got.push_back("reward [" + a.placementId + "]"); }
  void onRewardedAdPlayFailure(const tovixsdk::AdInfo& a) override {
    got.push_back("adfail " + a.placementId + "|" + a.msg + "|" + (a.isDisconnected ? "offline" : "online"));
  }
  void onGetRealNameStatusSuccess(const tovixsdk::RealNameStatusInfo& r) override {
    // Two flags and the age run together: real, not adult, 15 years gives "1015".
    got.push_back(std::string("realname ") + (r.isReal ? "1" : "0") + (r.isAdult ? "1" : "0") + std::to_string(r.age));
  }
  void onInitFailure(const tovixsdk::ErrorInfo& e) override { got.push_back("initfail " + e.msg); }
  void onExitGame() override { got.push_back("exit"); }
};

TEST_F(TovixTest, ReceiversReadTheirKeysLeniently) {
  auto* listener = engine.createObject("Probe")->addComponent<RecordingListener>();
  // Each message strains one point of the reading: a number where text is expected (userId 10001,
  // msg 3), a key left out (vsign, placementId), a key the receiver does not take over (productId
  // of a failure), and real booleans and numbers.
  const std::vector<std::pair<std::string, std::string>> messages = {
      {"onPaySuccess", R"({"orderId":"B1","productId":"p","msg":"ok"})"},
      {"onPayFailure", R"({"orderId":"B7","productId":"ignored","msg":"no"})"},
      {"onLoginSuccess", R"({"userId":10001,"userName":"ann","time":"5"})"},
      {"onRewardedAdReward", R"({})"},
      {"onRewardedAdPlayFailure", R"({"placementId":"pl","msg":"m","isDisconnected":true})"},
      {"onGetRealNameStatusSuccess", R"({"isReal":true,"isAdult":false,"age":15})"},
      {"onInitFailure", R"({"msg":3})"},
      {"onExitGame", "not json at all"},  // no record: the text is ignored
  };
  // sendMessage looks the receiver up by its method name, as the tovix messages in the later tests
  // do, and returns true once it has found one.
  for (const auto& [method, json] : messages) EXPECT_TRUE(listener->sceneObject().sendMessage(method, json)) << method;
  // The double bar in the login line is the missing vsign, read as empty text rather than
  // rejected.
  EXPECT_EQ(listener->got, (std::vector<std::string>{"pay+ B1|p|ok", "pay- B7||no", "login 10001|ann||5", "reward []",
                                                     "adfail pl|m|offline", "realname 1015", "initfail 3", "exit"}));

  Capture capture;
  // The records of the good messages must go first, or the emptiness check below would prove
  // nothing.
  listener->got.clear();
  // The message still counts as delivered, because the method exists; the garbled text is dropped
  // inside the receiver.
  EXPECT_TRUE(listener->sceneObject().sendMessage("onPaySuccess", "{broken"));
  EXPECT_TRUE(listener->got.empty());  // a garbled success must not count as a payment
  EXPECT_TRUE(capture.contains(Level::Error, "TovixSDKListener: onPaySuccess came with a text that is not a JSON object; ignored"));
  // False stands for a method name that no receiver has, which keeps it apart from a receiver that
  // ignores its text.
  EXPECT_FALSE(listener->sceneObject().sendMessage("onSomethingElse", "{}"));
}

TEST_F(TovixTest, PaymentOutcomesReachThePayWindow) {
  // The innermost call runs first, so this builds WindowsRoot/Camera/windows from the top down.
  // PayMoneyUI has to hang below it to be found as the pay window.
  SceneObject* windows = engine.createObject("windows", engine.createObject("Camera", engine.createObject("WindowsRoot")));
  engine.createObject("PayMoneyUI", windows);
  // The product type is kept in the payment flow, not in the SDK's message; it returns as the 4 in
  // OnPayFinished(4).
  pay->productType = 4;

  tovix->sceneObject().sendMessage("onPayFailure", R"({"orderId":"B7","msg":"declined"})");
  // A failure closes the dialog, resets and tells the window, but the Lua side gets no
  // OnPayFinished.
  EXPECT_EQ(calls, (std::vector<std::string>{"CloseDlg", "Reset", "script PayMoneyUI.Fail"}));
  calls.clear();
  tovix->sceneObject().sendMessage("onPaySuccess", R"({"orderId":"77","productId":"p","msg":""})");
  // On success the Lua side hears of the payment before the window shows its result.
  EXPECT_EQ(calls, (std::vector<std::string>{"CloseDlg", "Reset", "lua OnPayFinished(4)", "script PayMoneyUI.Success"}));
}

TEST_F(TovixTest, AccountAndAdEventsReachThePaymentFlow) {
  tovix->sceneObject().sendMessage("onLoginSuccess", R"({"userId":"10001","userName":"ann","vsign":"v","time":"5"})");
  ASSERT_EQ(logins.size(), 1u);
  EXPECT_EQ(logins[0], (TextMap{{"userId", "10001"}, {"userName", "ann"}, {"vsign", "v"}, {"time", "5"}}));

  // The open window and the profile's age are set before the logout because both go into its
  // analytics label, here "21_RoomUI".
  activeWindows = {"RoomUI"};
  profileAge = 21;
  tovix->sceneObject().sendMessage("onLogoutSuccess", "{}");
  EXPECT_EQ(calls, (std::vector<std::string>{"DeleteAll", "CleanWindowByType 3", "lua OnSDKLogout(1)"}));
  EXPECT_EQ(analytics.lines().back(), R"({"seq":1,"id":"ExitGame","label":"21_RoomUI"})");

  tovix->sceneObject().sendMessage("onAdInitFailure", R"({"msg":"x"})");
  // The flag follows the latest ad init message: a failure sets it, and a later success takes it
  // back.
  EXPECT_TRUE(tovix->isAdForbiddenPlatform);
  tovix->sceneObject().sendMessage("onAdInitSuccess", "{}");
  EXPECT_FALSE(tovix->isAdForbiddenPlatform);

  calls.clear();
  Capture capture;
  tovix->rewardVideoTag = "speedUp";
  tovix->sceneObject().sendMessage("onRewardedAdPlayFailure", R"({"placementId":"p","msg":"no fill","isDisconnected":true})");
  // The scripts get the SDK's message as the reason; the tag set above does not appear in the
  // call.
  EXPECT_EQ(calls, std::vector<std::string>{"lua rewardVideoFail(no fill)"});
  // The third line says that the device is offline and belongs to isDisconnected being true.
  for (const char* line : {"激励广告播放失败", "no fill", "设备未联网"}) EXPECT_TRUE(capture.contains(line)) << line;
  EXPECT_TRUE(capture.contains(Level::Error, "============OnRewardVideoFail:no fill"));

  tovix->sceneObject().sendMessage("onGetRealNameStatusSuccess", R"({"isReal":true,"isAdult":false,"age":15})");
  // The real-name status ends up in log lines: verified, under age, age 15, between two marker
  // lines. Their order is not checked.
  for (const char* line : {"GameDemo onGetRealNameStatusSuccess -- 1", "用户已实名认证", "用户未成年", "用户年龄：15",
                           "GameDemo onGetRealNameStatusSuccess -- 2"})
    EXPECT_TRUE(capture.contains(line)) << line;
}

TEST_F(TovixTest, EscapeAsksTheSdkToExitAndItsAnswerQuits) {
  engine.input().keyTap("escape");
  // The frames leave room for the whole round trip: the key is read, the request goes out, the
  // answer comes back and the application is asked to quit.
  engine.runFrames(3);
  EXPECT_EQ(requests("requestSdkExitGame").size(), 1u);
  EXPECT_TRUE(engine.application().quitRequested());
}

TEST_F(TovixTest, FacadeOperationsBecomeActivityOperations) {
  device->config().answerFrames = 1000;  // answers are not the point here
  tovix->init();
  tovix->login();
  tovix->logout();
  tovix->openUserCenter();
  tovix->closeRightAgeFloatView();
  tovix->playInsterstitialAd();
  tovix->uploadArchivesFile();
  tovix->downloadArchivesFile();
  tovix->setAccountChangeClose();
  tovix->submitGameProgressPoint();
  TovixSDK::getInstance()->playRewardedAd("pl");
  std::vector<std::string> seen;
  // Each request is flattened to its method and bracketed arguments, so that "[]" means one empty
  // argument and a bare name means none.
  for (const auto& r : device->sdkRequests()) {
    std::string line = r.method;
    for (const auto& a : r.args) line += " [" + a + "]";
    seen.push_back(line);
  }
  // The list also fixes the defaults that the parameterless calls fill in, such as "false" for the
  // account change and the archive download, and shows that each call makes exactly one request.
  EXPECT_EQ(seen, (std::vector<std::string>{"requestSdkInit", "requestSdkLogin", "requestSdkLogout",
                                            "requestSdkUserCenter", "requestSdkCloseRightAgeFloatView",
                                            "requestSdkInterstitialAd []", "requestSdkUploadArchivesFile [] []",
                                            "requestSdkDownloadArchivesFile [false] []",
                                            "requestSdkCloseAccountChange [false]",
                                            "requestSdkGameProgressPoint [新手引导] []", "requestSdkRewardAd [pl]"}));
}

TEST_F(TovixTest, MissingListenerActivityOrRecordSendsNothing) {
  Capture capture;
  // A null listener, role record or payment is logged as an error and goes no further.
  TovixSDK::getInstance()->setListener(nullptr);
  TovixSDK::getInstance()->submitRoleInfo(nullptr);
  TovixSDK::getInstance()->pay(nullptr);
  EXPECT_TRUE(capture.contains(Level::Error, "set TovixSDKListener error, listener is null"));
  EXPECT_TRUE(capture.contains(Level::Error, "call submitRoleInfo error, roleInfo is null"));
  EXPECT_TRUE(capture.contains(Level::Error, "call pay error, payInfo is null"));

  // The activity is cleared before the instances are reset, so the instance fetched next has no
  // current activity to work with. Both errors expected below depend on that.
  SetCurrentActivity(nullptr);
  TovixSDK::ResetInstances();
  // The listener is a real one this time, so the error has to come from the missing activity.
  TovixSDK::getInstance()->setListener(tovix);
  TovixSDK::getInstance()->login();
  EXPECT_TRUE(capture.contains(Level::Error, "set TovixSDKListener error, current activity is null"));
  EXPECT_TRUE(capture.contains(Level::Error, "call requestSdkLogin error, current activity is null"));
  // This covers both halves of the test, and shows too that registering the listener in the first
  // frame is not recorded as a request.
  EXPECT_TRUE(device->sdkRequests().empty());
}

}  // namespace
}  // namespace lifeshell::testing_sdk
