// The payment flow: purchases by pay type, their end on each platform, the product list and
// goods registration, store confirmations, locations, prices, and one whole purchase from a
// script through the game server and the simulated SDK to the pay window.
#include <gtest/gtest.h>

#include "net/http_process.h"
#include "core/config.h"
#include "net/message_fix.h"
#include "platform/engine/routine.h"
#include "platform/log/log.h"
#include "platform/engine/object_lua.h"
#include "platform/engine/engine_lua.h"
#include "platform/lua/function.h"
#include "platform/lua/runtime.h"
#include "platform/web/web_client.h"
#include "sdk/notification_center.h"
#include "sdk/sdk_interface_default.h"
#include "core/lua_bindings.h"
#include "sdk_fixture.h"
#include "support/http_test_server.h"

namespace lifeshell::testing_sdk {
namespace {

using platform::log::Capture;
using platform::log::Level;
using testsupport::HttpReply;

// The store side of the bridge, recorded.
class StoreRecorder : public SDKInterfaceDefault {
 public:
  std::vector<std::string> paid, registered, started;
  // Kept from InitPay so that a test can play the store's answer by calling it. It stays empty
  // until goods are registered, which is why it is checked before its first use.
  PurchaseCallback purchase;
  void Pay(const std::string& id) override { paid.push_back(id); }
  void InitPay(const std::string& ids, PurchaseCallback cb) override {
    registered.push_back(ids);
    purchase = std::move(cb);
  }
  // Type and reply are joined with a space, so one string comparison covers both: type 1 with the
  // reply {"billNo":"B9"} is stored as `1 {"billNo":"B9"}`.
  void StartPayApp(int type, const std::string& json) override { started.push_back(std::to_string(type) + " " + json); }
};

// Adds a real HTTP server and client to the SDK fixture, so that requests travel over a socket and
// come back through the engine's frames. The base is built first, so engine and pay already exist
// when this constructor runs.
class PayTest : public SdkTest {
 protected:
  PayTest() : web([this] { return engine.time(); }) {
    // MessageFix is one instance for the whole process. It is cleared here and again in the
    // destructor, so that nothing carries over between tests.
    MessageFix::GetInstance().clear();
    HttpProcess::Settings settings;
    // Has to be set after the base constructor, which calls Config::Reset. The destructor resets
    // the configuration again for the next test.
    Config::DESKey = "K3y!signingKey16";
    // The same token as the fixture's own hook gives. The tests look for it in the request forms
    // and make sure that it does not turn up in the log.
    settings.hooks.sessionToken = [] { return std::string("tok-secret"); };
    settings.hooks.language = [] { return std::string("chinese"); };
    HttpProcess::Create(engine, web, server.url(""), std::move(settings));
    // Polling comes before PumpReply, so that a reply completed in this frame can be handed on in
    // the same frame. The other order would delay it by one and upset the frame counts in the
    // tests.
    engine.addFrameHook([this] {
      web.poll();
      HttpProcess::PumpReply(engine.frameCount());
    });
  }
  ~PayTest() override {
    MessageFix::GetInstance().clear();
    Config::Reset();
  }

  // The reference is taken before the move, because the local pointer is null afterwards.
  // GameSDKInterface then owns the recorder, so the reference holds only until another bridge is
  // set up.
  StoreRecorder& useStore() {
    auto store = std::make_unique<StoreRecorder>();
    StoreRecorder& ref = *store;
    GameSDKInterface::Use(std::move(store));
    return ref;
  }
  // The inner calls run first, which gives the path WindowsRoot/Camera/windows/PayMoneyUI. Tests
  // of a payment that ends without its window simply do not call this.
  void makePayWindow() {
    SceneObject* windows = engine.createObject("windows", engine.createObject("Camera", engine.createObject("WindowsRoot")));
    engine.createObject("PayMoneyUI", windows);
  }
  // Frames, each after the requests in flight have finished.
  void frames(int count) {
    // Waiting for the client to be idle before each frame keeps the frame counts independent of
    // how fast the socket answers. After five seconds the frame runs anyway, so a stuck request
    // ends in a failed expectation and not in a hang.
    for (int i = 0; i < count; ++i) {
      testsupport::pollUntil([&] { web.poll(); }, [&] { return web.activeCount() == 0; }, std::chrono::seconds(5));
      engine.runFrame();
    }
  }

  // Declared before web, so the server outlives the client and its URL is ready for the
  // constructor body.
  testsupport::HttpTestServer server;
  platform::web::WebClient web;
};

TEST_F(PayTest, PayFinishFlagsOnEachPlatform) {
  makePayWindow();
  struct Case {
    std::string platform, flag;
    const char* outcome;  // "Success", "Fail" or nullptr (nothing after closing the indicator)
  };
  // On Android and the iPhone the part before the bar decides, so "1|77" is a success. In the
  // editor the whole flag has to be "1", so the same "1|77" is a failure there.
  const std::vector<Case> cases = {
      {"Android", "1", "Success"},       {"Android", "1|77", "Success"},      {"Android", "0|77", "Fail"},
      {"IPhonePlayer", "1|77", "Success"}, {"IPhonePlayer", "0", "Fail"},
      {"WindowsEditor", "1", "Success"}, {"WindowsEditor", "1|77", "Fail"}, {"WindowsEditor", "0|77", "Fail"},
      {"LinuxPlayer", "1", nullptr},
  };
  for (const auto& c : cases) {
    engine.application().setPlatform(c.platform);
    calls.clear();
    pay->PayFinish(c.flag);
    // The indicator is closed before the outcome is looked at, so these two entries start each
    // expected list. "1" on Android then adds "lua OnPayFinished(0)" and "script
    // PayMoneyUI.Success", while "0|77" adds only the Fail call. The 0 is productType, which this
    // test leaves unset.
    std::vector<std::string> expected = {"CloseDlg", "Reset"};
    if (c.outcome && std::string(c.outcome) == "Success") expected.push_back("lua OnPayFinished(0)");
    if (c.outcome) expected.push_back(std::string("script PayMoneyUI.") + c.outcome);
    EXPECT_EQ(calls, expected) << c.platform << " " << c.flag;
  }
}

TEST_F(PayTest, PayFinishWithoutThePayWindow) {
  pay->productType = 9;
  // With no window to call, a success still tells Lua the product type, here 9, and then shows a
  // notice in place of the window's Success.
  pay->PayFinish("1|5");
  EXPECT_EQ(calls, (std::vector<std::string>{"CloseDlg", "Reset", "lua OnPayFinished(9)", "ShowNotifyDialog <ChargeUI_title_04>"}));
  calls.clear();
  pay->PayFinish("0|5");  // a failure with nothing to show it in is dropped
  EXPECT_EQ(calls, (std::vector<std::string>{"CloseDlg", "Reset"}));
}

TEST_F(PayTest, OpenPayByPayType) {
  StoreRecorder& store = useStore();
  Capture capture;
  pay->OpenPay(12, 3);  // the store, no order
  EXPECT_EQ(store.paid, std::vector<std::string>{"12"});
  EXPECT_EQ(calls, (std::vector<std::string>{"ShowLoad", "Reset"}));

  calls.clear();
  pay->OpenPay(12, 5);  // not a pay type: the indicator stays, nothing else
  // Gives a request sent by mistake time to reach the server, so that the empty request list below
  // means something.
  frames(6);
  EXPECT_EQ(calls, (std::vector<std::string>{"ShowLoad", "Reset"}));
  EXPECT_EQ(store.paid.size(), 1u);
  EXPECT_TRUE(store.started.empty());
  EXPECT_TRUE(server.requests().empty());

  // The payment address is logged with its parameters, except the session token.
  EXPECT_TRUE(capture.containsPart("/app/pay/unifie?bundleId=com.example.lifesim&language=chinese&payType=5"
                                   "&platform=Android&tuid=12&version=1.0.5"));
  // Every captured line is searched, not just the address line, because the token could be printed
  // elsewhere on the way.
  for (const auto& line : capture.texts()) EXPECT_EQ(line.find("tok-secret"), std::string::npos) << line;
}

TEST_F(PayTest, OrderedPurchasesHandTheReplyToThePlatformSdk) {
  StoreRecorder& store = useStore();
  server.route("POST", "/app/pay/unifie", HttpReply::json(R"({"billNo":"B9"})"));
  // The product ids become 41, 42, 46 and 47, which lets each order be told from the others in its
  // form. The single route above answers all four.
  for (int type : {1, 2, 6, 7}) pay->OpenPay(40 + type, type);
  frames(20);
  ASSERT_EQ(server.requests().size(), 4u);
  // rfind with position 0 returns 0 only when the body begins with this text, so it serves as a
  // prefix test that ignores the fields after it.
  EXPECT_EQ(server.requests()[0].body.rfind("tuid=41&payType=1&", 0), 0u) << server.requests()[0].body;
  EXPECT_EQ(store.started, (std::vector<std::string>{R"(1 {"billNo":"B9"})", R"(2 {"billNo":"B9"})",
                                                     R"(6 {"billNo":"B9"})", R"(7 {"billNo":"B9"})"}));

  // Pay type 7 in the editor counts as paid at once.
  engine.application().setPlatform("WindowsEditor");
  makePayWindow();
  calls.clear();
  pay->OpenPay(47, 7);
  frames(6);
  // Still the four from before: in the editor the reply does not start a native payment, and the
  // window's Success comes without one.
  EXPECT_EQ(store.started.size(), 4u);
  EXPECT_TRUE(called("script PayMoneyUI.Success"));
}

TEST_F(PayTest, ProductListRegistersGoods) {
  StoreRecorder& store = useStore();
  server.route("POST", "/app/pay/getCapAll2",
               HttpReply::json(R"({"resultcode":1,"message":"","result":{"data":[{"tuid":101},{"tuid":102},{"tuid":103}],)"
                               R"("activityList":[{"productId":5,"paType":1,"acImg":"banner","jsonData":"{}"}],"freeReceive":0}})"));
  // The callback must not count as run before the reply is in, so it only sets a flag that is read
  // after the frames.
  bool done = false;
  pay->GetChargeProduct([&] { done = true; });
  frames(4);
  EXPECT_TRUE(done);
  // The sense is reversed on the way in: freeReceive 0 in the reply makes FreeReceive true, and
  // the 2 sent further down makes it false.
  EXPECT_TRUE(pay->FreeReceive);
  ASSERT_EQ(pay->ProductActs.size(), 1u);
  EXPECT_EQ(pay->ProductActs[0].acImg, "banner");
  // The tuid of each product, joined with commas in reply order, is registered with the store in
  // one call.
  EXPECT_EQ(store.registered, std::vector<std::string>{"101,102,103"});
  const std::string form = server.requests().at(0).body;
  EXPECT_EQ(form, "access_token=tok-secret&platform=android&language=chinese");

  // Other freeReceive values mean no gift; a bad code leaves the lists as they are.
  server.route("POST", "/app/pay/getCapAll2",
               HttpReply::json(R"({"resultcode":1,"result":{"data":[],"activityList":[],"freeReceive":2}})"));
  pay->GetChargeProduct();
  frames(4);
  EXPECT_FALSE(pay->FreeReceive);
  EXPECT_EQ(store.registered.size(), 1u);  // an empty list registers nothing
  // This reply carries freeReceive 0, which would turn FreeReceive true if it were read. The flag
  // staying false shows that the result is ignored when resultcode is 0.
  server.route("POST", "/app/pay/getCapAll2", HttpReply::json(R"({"resultcode":0,"result":{"freeReceive":0}})"));
  pay->GetChargeProduct();
  frames(4);
  EXPECT_FALSE(pay->FreeReceive);
  EXPECT_TRUE(pay->ProductActs.empty());
}

TEST_F(PayTest, StorePurchaseConfirmation) {
  StoreRecorder& store = useStore();
  int confirmed = 0;
  // The handler refers to a local counter while the event manager lives on, so it is removed by
  // its tag at the end of the test.
  EventManager::Instance().AddEventHandler(6, [&] { ++confirmed; }, "PayTest");
  pay->InitGoods({{"a", 0, 0, 0, 0, 7}});
  frames(2);
  ASSERT_TRUE(store.purchase);

  // Two values in place of purchase data report a failure: "fail1" passes in silence, "fail2"
  // shows a notice. Neither plays the sound that goes with a real confirmation.
  store.purchase("fail1", "");
  EXPECT_TRUE(calls.empty());
  store.purchase("fail2", "");
  EXPECT_EQ(calls, std::vector<std::string>{"ShowNotifyDialog <goumaishibai>"});

  struct Case {
    int result;
    std::string notice;
    int events;
  };
  // Results 10 and 0 both confirm the purchase: same notice, and event 6 fires once. Result 11 has
  // a notice of its own but no event, and -1 gives neither.
  const std::vector<Case> cases = {
      {11, "ShowNotifyDialog2 <ChargeUI_title_04> / <ChargeUI_desc_04>", 0},
      {10, "ShowNotifyDialog2 <ChargeUI_title_05> / <ChargeUI_desc_05>", 1},
      {0, "ShowNotifyDialog2 <ChargeUI_title_05> / <ChargeUI_desc_05>", 1},
      {-1, "", 0},
  };
  pay->productType = 3;
  for (const auto& c : cases) {
    // The route is replaced for each case, so the next confirmation gets that case's result, for
    // example {"resultcode":1,"result":11}.
    server.route("POST", "/app/pay/googleplay",
                 HttpReply::json(R"({"resultcode":1,"result":)" + std::to_string(c.result) + "}"));
    calls.clear();
    confirmed = 0;
    store.purchase("signed-data", "sig");
    frames(4);
    // The sound does not depend on the result. For -1 it is the only entry.
    std::vector<std::string> expected = {"sound pay"};
    if (!c.notice.empty()) expected.push_back(c.notice);
    EXPECT_EQ(calls, expected) << c.result;
    EXPECT_EQ(confirmed, c.events) << c.result;
  }
  // The purchase data and the signature go out as the store gave them, and type is the productType
  // of 3 set before the loop.
  EXPECT_NE(server.requests().back().body.find("purchaseData=signed-data&signature=sig&type=3"), std::string::npos);
  // Closing the success notice brings up the main screen's stand.
  ASSERT_TRUE(lastClose);
  calls.clear();
  store.purchase("signed-data", "sig");
  server.route("POST", "/app/pay/googleplay", HttpReply::json(R"({"resultcode":1,"result":4})"));
  frames(4);
  // The recorder only stores a dialog's close callback, so calling it here stands for the player
  // closing the notice.
  lastClose();
  EXPECT_TRUE(called("window MainUI.ShowStand"));
  EventManager::Instance().RemoveEventHandlerByTag("PayTest");
}

TEST_F(PayTest, AtMostThreeLocationsReachTheScripts) {
  std::vector<std::string> got;
  pay->StartLocate([&](const std::string& r) { got.push_back(r); }, "go");
  // The callback hears all four results. SendPos goes out for the first three, the empty one
  // included, and L4 comes too late for it. setLocalInfo skips the empty result but has no such
  // limit, so it runs for L1, L2 and L4.
  for (const char* result : {"L1", "L2", "", "L4"}) pay->OnLocationFinish(result);
  EXPECT_EQ(got, (std::vector<std::string>{"L1", "L2", "", "L4"}));
  EXPECT_EQ(pay->amapLocate, "L4");
  EXPECT_EQ(pay->sendPosCount, 3);
  EXPECT_EQ(calls, (std::vector<std::string>{"setLocalInfo", "lua SendPos(L1)", "setLocalInfo", "lua SendPos(L2)",
                                             "lua SendPos()", "setLocalInfo"}));
}

TEST_F(PayTest, PricesAccountsAndTimeOut) {
  Capture capture;
  // The text is split at the underscores: "7_¥6" stores ¥6 under 7, and a third part such as
  // "extra" is ignored. "x_1" is logged as an error for its id, and "9" has no price, so neither
  // adds an entry.
  pay->OnInitPrice("7_¥6");
  pay->OnInitPrice("8_$1_extra");
  pay->OnInitPrice("x_1");
  pay->OnInitPrice("9");
  EXPECT_EQ(pay->payNames, (std::map<int, std::string>{{7, "¥6"}, {8, "$1"}}));
  EXPECT_TRUE(capture.contains(Level::Error, "OnInitPrice: x is not a product id"));

  pay->sceneObject().sendMessage("onSwitchAccount", R"({"userId":"5","userName":"b","vsign":"s","time":7})");
  ASSERT_EQ(switches.size(), 1u);
  // The account data is handed on as text only, so the JSON number 7 arrives as "7".
  EXPECT_EQ(switches[0], (TextMap{{"userId", "5"}, {"userName", "b"}, {"vsign", "s"}, {"time", "7"}}));

  // OnSDKLogout from the main screen, without a profile: no analytics event.
  activeWindows = {"MainUI", "RoomUI"};
  pay->sceneObject().sendMessage("OnSDKLogout", "1");
  EXPECT_TRUE(called("DeleteAll"));
  EXPECT_TRUE(analytics.lines().empty());
  // With an age available the same logout is reported, and the age becomes the front of the label:
  // 30 gives "30_Mainui". Its seq of 1 confirms that the earlier logout sent nothing.
  profileAge = 30;
  pay->OnSDKLogout("1");
  EXPECT_EQ(analytics.lines().back(), R"({"seq":1,"id":"ExitGame","label":"30_Mainui"})");

  makePayWindow();
  calls.clear();
  pay->TimeOutPayFinish();  // 3 s from frame 0's time: frame 180
  // Three seconds at 60 frames each are 180 frames. Counted from 0 these are frames 0 to 179, so
  // nothing may happen yet, and the next frame is the one that ends the payment.
  frames(180);
  EXPECT_TRUE(calls.empty());
  frames(1);
  EXPECT_EQ(calls, (std::vector<std::string>{"CloseDlg", "Reset", "script PayMoneyUI.Fail"}));
}

TEST_F(PayTest, StartTellsTheNativeSideThePaymentAddress) {
  frames(1);
  EXPECT_EQ(pay->payUrl, server.url("") + "/app/pay/unifie");
}

// A whole purchase: a script opens the payment, the game server answers the order, the
// simulated SDK pays and the pay window's script hears "Success"; then a scripted failure.
TEST_F(PayTest, WholePurchaseFromScriptToPayWindow) {
  platform::lua::Runtime lua;
  platform::bindEngine(lua.state(), engine);
  bindSdk(lua.state(), &*device);
  makePayWindow();
  // The window's script gets an environment of its own, so Success, Fail and outcomes do not mix
  // with what the "shop" scripts define.
  const platform::lua::Ref window = lua.newEnvironment();
  ASSERT_TRUE(lua.run("outcomes = {} function Success() table.insert(outcomes, 'Success') end "
                      "function Fail() table.insert(outcomes, 'Fail') end",
                      "PayMoneyUI", window));
  // A copy of the installed hooks with one entry replaced, so the other calls are still recorded
  // in calls.
  SdkHooks hooks = sdkHooks();
  // Refers to the local window, so it is good only while this test body runs. The fixture's
  // destructor replaces the hooks before anything else can use them.
  hooks.callObjectScript = [&](SceneObject& object, std::string_view function) {
    if (object.name() != "PayMoneyUI") return false;
    return bool(window.function<void()>(function)());
  };
  SetSdkHooks(hooks);
  server.route("POST", "/app/pay/unifie",
               HttpReply::json(R"({"productId":"gold60","billNo":"B1","roleId":"77","roleName":"Ann",)"
                               R"("level":"4","vip":"0","balance":"10","currency":"CNY"})"));
  // The list is joined inside Lua and read back as one string. A missing value shows as "?", which
  // differs from the empty string of a list with no outcome yet.
  const auto outcomes = [&] {
    lua.run("result = table.concat(outcomes, ',')", "probe", window);
    return window.get<std::string>("result").value_or("?");
  };

  ASSERT_TRUE(lua.run("PayManager.instance.productType = 5 PayManager.instance:OpenPay(12, 1)", "shop"));
  frames(10);
  EXPECT_EQ(outcomes(), "Success");
  const auto pays = requests("requestSdkPay");
  ASSERT_EQ(pays.size(), 1u);
  // Product and bill number come from the order's reply, not from the 12 that the script passed to
  // OpenPay.
  EXPECT_EQ(pays[0].args[0], "gold60");
  EXPECT_EQ(pays[0].args[1], "B1");
  EXPECT_EQ(server.requests().at(0).body.rfind("tuid=12&payType=1&access_token=tok-secret", 0), 0u);

  // The failure has to be arranged before OpenPay. The outcomes pile up over both purchases, hence
  // "Success,Fail" below.
  ASSERT_TRUE(lua.run("SimulatedDevice.current:FailNextPayment('card declined', 'B7') "
                      "PayManager.instance:OpenPay(12, 2)", "shop"));
  frames(10);
  EXPECT_EQ(outcomes(), "Success,Fail");
  // Left over from the first purchase, as only a success calls OnPayFinished. The 5 is the
  // productType that the script set.
  EXPECT_TRUE(called("lua OnPayFinished(5)"));
}

}  // namespace
}  // namespace lifeshell::testing_sdk

namespace lifeshell::testing_sdk {
namespace {

// Runs on the plain SDK fixture without the HTTP server, since nothing in the script needs a reply
// from the game server.
TEST_F(SdkTest, ScriptsReachTheDeviceSide) {
  platform::lua::Runtime lua;
  platform::bindEngine(lua.state(), engine);
  bindSdk(lua.state(), &*device);
  engine.runFrame();
  const platform::lua::Ref env = lua.newEnvironment();
  // SendAnalyticsEvent is called both with a dot and with a colon, where Lua passes the object as
  // an extra first argument. Both forms have to work, with no detail, with a label and with a
  // table.
  ASSERT_TRUE(lua.run(R"(
    SdkManager.SendAnalyticsEvent("EnterGameStart")
    SdkManager.SendAnalyticsEvent("openWind", "MainUI")
    SdkManager.instance:SendAnalyticsEvent("pay", {b = "2", a = "1"})
    uuid = GameSDKInterface.instance:GetUUid()
    meta = GameSDKInterface.instance:readApplicationMeta("TOVIX_GAMEID")
    GameSDKInterface.instance:Copy("from a script")
    clip = SimulatedDevice.current:GetClipboard()
    listener = SimulatedDevice.current.listenerObject
    TovixSdkManager.Instance:playRewardedAd("tag1", "pl1")
    tag = TovixSdkManager.Instance.rewardVideoTag
    PayManager.instance:OnInitPrice("7_6")
    price = PayManager.instance:GetPayName(7)
    got = {}
    PayManager.instance:StartLocate(function(r) table.insert(got, r) end, "here")
    PayManager.instance:OnLocationFinish("L1")
  )", "probe", env));
  // The table was written with b before a, yet the parameters come out sorted by key. This makes
  // the line comparable, as a Lua table has no order of its own.
  EXPECT_EQ(analytics.lines(), (std::vector<std::string>{R"({"seq":1,"id":"EnterGameStart"})",
                                                         R"({"seq":2,"id":"openWind","label":"MainUI"})",
                                                         R"({"seq":3,"id":"pay","params":{"a":"1","b":"2"}})"}));
  EXPECT_EQ(env.get<std::string>("uuid"), "00000000-162a-16fe-162a-16fe00000000");
  EXPECT_EQ(env.get<std::string>("meta"), "game-7");
  EXPECT_EQ(env.get<std::string>("clip"), "from a script");
  EXPECT_EQ(env.get<std::string>("listener"), "TovixSdkManager");
  EXPECT_EQ(env.get<std::string>("tag"), "tag1");
  EXPECT_EQ(env.get<std::string>("price"), "6");
  EXPECT_EQ(requests("requestSdkRewardAd").at(0).args, std::vector<std::string>{"pl1"});
  // The environment is read here as strings, so the first element of the table is copied to a
  // variable before it is checked.
  ASSERT_TRUE(lua.run("first = got[1]", "probe", env));
  EXPECT_EQ(env.get<std::string>("first"), "L1");
}

}  // namespace
}  // namespace lifeshell::testing_sdk
