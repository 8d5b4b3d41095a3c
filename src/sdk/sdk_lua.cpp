// Scripts' view of the device side: GameSDKInterface, PayManager, TovixSdkManager,
// tovixsdk.TovixSDK, SdkManager's analytics events and the simulated device's scripting.
#include "core/lua_bindings.h"

#include <algorithm>

#include "platform/device/device.h"
#include "platform/engine/object_lua.h"
#include "platform/ui/widgets.h"
#include "sdk/game_sdk_interface.h"
#include "sdk/pay_manager.h"
#include "sdk/sdk_manager.h"
#include "sdk/tovix_sdk.h"
#include "sdk/tovix_sdk_manager.h"

namespace lifeshell {

namespace lua = platform::lua;

namespace {

using TextFunction = std::function<void(std::string)>;

// The products of a list reply as scripts hold it: a sequence of tables with `tuid`.
std::vector<ChargeProductResult::Product> productsOf(lua_State* L, const lua::Ref& list) {
  // Anything but a table, nil included, gives an empty list, so InitGoods is still called from
  // scripts, just with no products.
  std::vector<ChargeProductResult::Product> out;
  if (!list.isTable()) return out;
  list.push(L);
  // The list sits at index -1 here, and lua_geti below leaves it one deeper under the entry. Each
  // turn must therefore pop exactly what it pushed, or the next lua_geti would index an entry
  // instead of the list.
  const auto n = static_cast<lua_Integer>(luaL_len(L, -1));
  for (lua_Integer i = 1; i <= n; ++i) {
    lua_geti(L, -1, i);
    ChargeProductResult::Product product;
    // An entry that is not a table still adds a product with its default tuid, so positions are
    // kept: {{tuid=5}, 7, {tuid=9}} gives three products, with 5 in the first and 9 in the third.
    if (lua_istable(L, -1)) {
      lua_getfield(L, -1, "tuid");
      // lua_tointeger gives 0 for a missing or non-numeric tuid instead of raising an error, and
      // it takes a numeric text such as "12" as 12.
      product.tuid = static_cast<int>(lua_tointeger(L, -1));
      lua_pop(L, 1);
    }
    lua_pop(L, 1);
    out.push_back(product);
  }
  lua_pop(L, 1);
  return out;
}

// SendAnalyticsEvent(id), (id, label) and (id, {key = value}); parameters in key order.
int sendAnalyticsEvent(lua_State* L) {
  // bindSdkManager registers this function twice under one name, on the class and on the instance,
  // so the id may be argument 1 or argument 2. Every later index is counted from `first` to serve
  // both call styles.
  SdkManager* sdk = SdkManager::instance;
  int first = 1;
  if (lua_isuserdata(L, 1)) first = 2;  // called as a method: sdk:SendAnalyticsEvent(...)
  // The id is checked before the manager, so a call without one raises a Lua error even when no
  // SdkManager exists. With a valid id and no manager the event is silently dropped.
  const char* id = luaL_checkstring(L, first);
  if (!sdk) return 0;
  if (lua_isnoneornil(L, first + 1)) {
    sdk->SendAnalyticsEvent(id);
  } else if (lua_istable(L, first + 1)) {
    SdkManager::Params params;
    // lua_next starts from a nil key and leaves key and value on the stack. The table is addressed
    // as first + 1, counted from the bottom, so these pushes do not shift it.
    lua_pushnil(L);
    while (lua_next(L, first + 1) != 0) {
      // The key is copied before it is read as text. lua_tostring turns a number into a string in
      // its stack slot, and a key changed that way would confuse the next lua_next; the copy takes
      // the change instead.
      lua_pushvalue(L, -2);
      const char* key = lua_tostring(L, -1);
      const char* value = lua_tostring(L, -2);
      // Only texts and numbers convert. For {level = 3, won = true} the level goes in as "3" and
      // won is left out, because lua_tostring gives null for a boolean.
      if (key && value) params.emplace_back(key, value);
      // Drops the key copy and the value but leaves the original key, which lua_next needs to find
      // the next pair.
      lua_pop(L, 2);
    }
    // Lua does not define the order in which lua_next walks a table, so without sorting the same
    // event could carry its parameters in a different order each time. {b = 2, a = 1} is sent as
    // a, then b.
    std::sort(params.begin(), params.end());
    sdk->SendAnalyticsEvent(id, params);
  } else {
    // What is left is neither nil nor a table. A number is accepted as its text, while a boolean
    // or a function raises a Lua error.
    sdk->SendAnalyticsEvent(id, luaL_checkstring(L, first + 1));
  }
  return 0;
}

// Most entries hand the member function straight to the binding; lambdas stand in where the C++
// signature needs adapting. The string names are what scripts look up, so changing one breaks its
// callers even if the C++ side still compiles.
void bindInterface(lua_State* L) {
  using G = GameSDKInterface;
  lua::Class<G>(L, "GameSDKInterface")
      .staticProperty("instance", [] { return &G::instance(); })
      .method("SDKCall", [](G& g, const std::string& m) { g.SDKCall(m); })
      .method("SavePng", &G::SavePng)
      .method("GetUUid", &G::GetUUid)
      .method("ChangeIcon", &G::ChangeIcon)
      .method("IsMobile", &G::IsMobile)
      .method("InitIcon", &G::InitIcon)
      .method("InitParam", &G::InitParam)
      .method("InstallApk", &G::InstallApk)
      .method("StartLocate", &G::StartLocate)
      .method("OpenLocate", &G::OpenLocate)
      .method("StartPayApp", &G::StartPayApp)
      .method("GetIMEI", &G::GetIMEI)
      .method("GetMacAddress", &G::GetMacAddress)
      .method("InitPay",
              [](G& g, const std::string& ids, std::function<void(std::string, std::string)> cb) {
                // The outer callback takes const references and the script's takes strings by
                // value, so a small lambda joins the two. It holds its own copy of cb because the
                // answer may come after this call has returned.
                g.InitPay(ids, [cb](const std::string& data, const std::string& signature) {
                  // Scripts may leave the callback out; calling an empty std::function would throw
                  // std::bad_function_call.
                  if (cb) cb(data, signature);
                });
              })
      .method("Pay", &G::Pay)
      .method("InitAD", &G::InitAD)
      .method("ShowRewardVideo", &G::ShowRewardVideo)
      .method("GetIdfa", &G::GetIdfa)
      .method("Login", &G::Login)
      .method("SwitchAccount", &G::SwitchAccount)
      .method("CreateRole", &G::CreateRole)
      .method("EnterGame", &G::EnterGame)
      .method("NoviceProcess", &G::NoviceProcess)
      .method("LevelUp", &G::LevelUp)
      .method("CallUserCenter", &G::CallUserCenter)
      .method("readApplicationMeta", &G::readApplicationMeta)
      .method("Copy", &G::Copy)
      .method("ShowCoreTip", &G::ShowCoreTip);
}

// `instance` is read at each access, not when the class is bound, so scripts see whichever
// component is current, or a null pointer while there is none. The On... and ...Finish methods are
// exposed as well, which lets scripts deliver those answers themselves.
void bindPayManager(lua_State* L) {
  using P = PayManager;
  lua::Class<P>(L, "PayManager")
      .base<platform::Component>()
      .staticProperty("instance", [] { return P::instance; })
      .field("payUrl", &P::payUrl)
      .field("targetObj", &P::targetObj)
      .field("productType", &P::productType)
      .field("FreeReceive", &P::FreeReceive)
      .field("sendPosCount", &P::sendPosCount)
      .field("amapLocate", &P::amapLocate)
      .property("OnRewardVideoSuccessAct", [](P&) { return lua::Nil{}; },
                [](P& p, TextFunction f) {
                  // The property can only be written: reading it gives nil, so scripts cannot
                  // fetch or chain an earlier handler. Assigning nil stores an empty callback
                  // rather than a wrapper around nothing, so a test of the C++ field still tells
                  // whether a handler is set.
                  p.OnRewardVideoSuccessAct = f ? P::TextCallback([f](const std::string& t) { f(t); }) : nullptr;
                })
      .method("GetPayName",
              [](P& p, int id) -> std::optional<std::string> {
                // find is used so that asking for an unknown id does not add an empty name to
                // payNames, as operator[] would. Such an id returns no value, which scripts can
                // tell apart from an empty name.
                auto it = p.payNames.find(id);
                if (it == p.payNames.end()) return std::nullopt;
                return it->second;
              })
      .method("GetChargeProduct",
              [](P& p, lua::Function<void()> act) {
                // A missing act is passed on as an empty std::function. Wrapping it regardless
                // would produce a callable that looks set and then calls nothing.
                p.GetChargeProduct(act ? std::function<void()>([act] { act(); }) : nullptr);
              })
      .method("InitGoods", [](lua_State* L, P& p, lua::Ref list) { p.InitGoods(productsOf(L, list)); })
      .method("InitFreeReceive", &P::InitFreeReceive)
      .method("OpenPay", &P::OpenPay)
      .method("TimeOutPayFinish", &P::TimeOutPayFinish)
      .method("GooglePayFinish", &P::GooglePayFinish)
      .method("InitAD", &P::InitAD)
      .method("ShowRewardVideo", &P::ShowRewardVideo)
      .method("StartLocate",
              [](P& p, TextFunction cb, const std::string& content) {
                // The same rule as for the reward handler: no script callback means an empty
                // TextCallback, never a wrapper around an empty function.
                p.StartLocate(cb ? P::TextCallback([cb](const std::string& t) { cb(t); }) : nullptr, content);
              })
      .method("CreateRole", &P::CreateRole)
      .method("EnterGame", &P::EnterGame)
      .method("LevelUp", &P::LevelUp)
      .method("NoviceProcess", &P::NoviceProcess)
      .method("ChangeIcon", &P::ChangeIcon)
      .method("InstallApk", &P::InstallApk)
      .method("SavePhoto", &P::SavePhoto)
      .method("PayFinish", &P::PayFinish)
      .method("OnInitPrice", &P::OnInitPrice)
      .method("OnLocationFinish", &P::OnLocationFinish)
      .method("OnRewardVideoSuccess", &P::OnRewardVideoSuccess)
      .method("OnRewardVideoClose", &P::OnRewardVideoClose)
      .method("OnRewardVideoFail", &P::OnRewardVideoFail)
      .method("OnSDKLogout", &P::OnSDKLogout);
}

// Binds two layers that share many method names: the manager, a component reached through the
// `Instance` property, and the SDK object, reached by calling getInstance(). Spellings such as
// playInsterstitialAd are the names scripts use and have to stay alike on both.
void bindTovix(lua_State* L) {
  using T = TovixSdkManager;
  lua::Class<T>(L, "TovixSdkManager")
      .base<platform::Component>()
      .staticProperty("Instance", [] { return T::Instance; })
      .field("rewardVideoTag", &T::rewardVideoTag)
      .field("needDownload", &T::needDownload)
      .field("isAdForbiddenPlatform", &T::isAdForbiddenPlatform)
      .method("init", &T::init)
      .method("login", &T::login)
      .method("logout", &T::logout)
      .method("exit", &T::exit)
      .method("openUserCenter", &T::openUserCenter)
      .method("closeRightAgeFloatView", &T::closeRightAgeFloatView)
      .method("submitRoleInfo", &T::submitRoleInfo)
      .method("pay", &T::pay)
      .method("playRewardedAd", &T::playRewardedAd)
      .method("playInsterstitialAd", &T::playInsterstitialAd)
      .method("uploadArchivesFile", &T::uploadArchivesFile)
      .method("downloadArchivesFile", &T::downloadArchivesFile)
      .method("setAccountChangeClose", &T::setAccountChangeClose)
      .method("submitGameProgressPoint", &T::submitGameProgressPoint);

  using S = tovixsdk::TovixSDK;
  // This class names no base, unlike the manager above, so the methods inherited from Component
  // are not available on it.
  lua::Class<S>(L, "tovixsdk.TovixSDK")
      .function("getInstance", &S::getInstance)
      .method("init", &S::init)
      .method("login", &S::login)
      .method("logout", &S::logout)
      .method("exit", &S::exit)
      .method("openUserCenter", &S::openUserCenter)
      .method("playRewardedAd", &S::playRewardedAd)
      .method("playInsterstitialAd", &S::playInsterstitialAd)
      .method("uploadArchivesFile", &S::uploadArchivesFile)
      .method("downloadArchivesFile", &S::downloadArchivesFile)
      .method("closeRightAgeFloatView", &S::closeRightAgeFloatView)
      .method("setAccountChangeClose", &S::setAccountChangeClose)
      .method("submitGameProgressPoint", &S::submitGameProgressPoint);
}

// Declared ahead because the lambdas in bindSdkManager use it and its definition follows them.
SdkManager::ShareCallBack shareCallback(const lua::Function<void(int)>& fn);

// Share methods that take a script callback pass it through shareCallback, while methods with
// plain arguments are bound directly. Fields are open for writing too: screenShotPath, for
// instance, decides where the next capture is stored and which file a later share reads.
void bindSdkManager(lua_State* L) {
  lua::Class<SdkManager>(L, "SdkManager")
      .base<platform::Component>()
      .staticProperty("instance", [] { return SdkManager::instance; })
      .field("analyticsAppKey", &SdkManager::analyticsAppKey)
      .field("analyticsChannelId", &SdkManager::analyticsChannelId)
      // The three forms share one name, told apart by the second argument's type; scripts call
      // it on the class or on the instance.
      .function("SendAnalyticsEvent", &sendAnalyticsEvent)
      .declare("id: string, label: (string|table<string, string>)?", "")
      .method("SendAnalyticsEvent", &sendAnalyticsEvent)
      .declare("id: string, label: (string|table<string, string>)?", "")
      .field("logoUrl", &SdkManager::logoUrl)
      .field("shareUrl", &SdkManager::shareUrl)
      .field("screenShotPath", &SdkManager::screenShotPath)
      .field("screenShotPath2", &SdkManager::screenShotPath2)
      .field("tuid", &SdkManager::tuid)
      .field("type", &SdkManager::type)
      .field("shareState", &SdkManager::shareState)
      .field("iconPath", &SdkManager::iconPath)
      .method("IsInstallWeChat", &SdkManager::IsInstallWeChat)
      .method("IsInstallFacebook", &SdkManager::IsInstallFacebook)
      .method("IsOpen", &SdkManager::IsOpen)
      .method("AuthWeChat", &SdkManager::AuthWeChat)
      .method("AuthFaceBook", &SdkManager::AuthFaceBook)
      .method("AuthGoogle", &SdkManager::AuthGoogle)
      .method("CanelWeChat", &SdkManager::CanelWeChat)
      .method("CanelFacebook", &SdkManager::CanelFacebook)
      .method("CanelGoogle", &SdkManager::CanelGoogle)
      .method("ShowGameToMyFriends",
              [](SdkManager& s, const std::string& text, int platform, lua::Function<void(int)> cb) {
                s.ShowGameToMyFriends(text, platform, shareCallback(cb));
              })
      .method("ShowGameToMyFriendsFaceBook", [](SdkManager& s, const std::string& text, lua::Function<void(int)> cb) {
        s.ShowGameToMyFriendsFaceBook(text, shareCallback(cb));
      })
      .method("ShowGameToWeChatMoments", [](SdkManager& s, const std::string& text, lua::Function<void(int)> cb) {
        s.ShowGameToWeChatMoments(text, shareCallback(cb));
      })
      .method("ShareToWXXiaoChengXu", &SdkManager::ShareToWXXiaoChengXu)
      .method("ShowToWeChatMonments", &SdkManager::ShowToWeChatMonments)
      .method("JiePingToShare", &SdkManager::JiePingToShare)
      .method("StartJiePingAndOpenShareUI",
              [](SdkManager& s, lua::Function<void(int)> shared, lua::Function<void()> close, std::int64_t tuid,
                 int type) {
                // closeCall stays empty unless the script gave a function, so the receiving side
                // can test it before calling. Both callbacks are then moved on, since the capture
                // runs as a routine that finishes after this call has returned.
                std::function<void()> closeCall;
                if (close) closeCall = [close] { close(); };
                s.StartJiePingAndOpenShareUI(shareCallback(shared), std::move(closeCall), tuid, type);
              })
      .method("ShowToShareNoJie",
              [](SdkManager& s, int platform, lua::Function<void(int)> cb, std::int64_t tuid, int type) {
                s.ShowToShareNoJie(platform, shareCallback(cb), tuid, type);
              })
      // The captures give scripts the picture's size (width, height); the file is what they share.
      .method("CaptureScreen",
              [](SdkManager& s) {
                // CaptureScreen returns a texture object even when there is no screen or the file
                // could not be written, so the pointer needs no test. The size alone does not tell
                // a script that the file exists.
                const auto shot = s.CaptureScreen();
                return std::make_pair(shot->width, shot->height);
              })
      .method("JiePingOnly",
              [](SdkManager& s, lua::Function<void(int, int)> cb) {
                s.JiePingOnly([cb](TexturePtr shot) {
                  // Runs after the routine's waits, not during the JiePingOnly call. A script that
                  // passes no callback still gets the screenshot file.
                  if (cb && shot) cb(shot->width, shot->height);
                });
              })
      .method("tempSharedOKCall", &SdkManager::tempSharedOKCall)
      .method("ExitGame", &SdkManager::ExitGame);
}

// Turns a script function into the callback type SdkManager stores. An absent function becomes
// null, which SdkManager tests before calling; otherwise the lambda keeps its own copy of fn,
// because a share result can arrive long after the script's call ended.
SdkManager::ShareCallBack shareCallback(const lua::Function<void(int)>& fn) {
  if (!fn) return nullptr;
  return [fn](int platform) { fn(platform); };
}

// Scripted answers of the simulated phone, for demo scripts and tests.
void bindDevice(lua_State* L, platform::device::SimulatedDevice* device) {
  using D = platform::device::SimulatedDevice;
  // `current` hands out the raw pointer captured here. The device stays owned by the caller and
  // must outlive the scripts that can reach it.
  lua::Class<D>(L, "SimulatedDevice")
      .staticProperty("current", [device] { return device; })
      .method("FailNextPayment",
              [](D& d, const std::string& message, std::optional<std::string> orderId) {
                // Without an order id the device gets an empty text, so scripts can leave the
                // argument out.
                d.failNextPayment(message, orderId.value_or(""));
              })
      .method("ScriptNext",
              [](D& d, const std::string& method, std::vector<std::string> flat) {
                // ScriptNext("requestSdkLogin", {"onLoginFailure", '{"msg":"x"}', ...}).
                std::vector<std::pair<std::string, std::string>> answers;
                // Method and text alternate in the flat list. Testing i + 1 < size() drops an
                // unpaired last text and copes with an empty list, where size() - 1 would wrap
                // around: five texts give the pairs (0,1) and (2,3), and the fifth is ignored.
                for (std::size_t i = 0; i + 1 < flat.size(); i += 2) answers.emplace_back(flat[i], flat[i + 1]);
                d.scriptNext(method, std::move(answers));
              })
      .method("SetPayFails", [](D& d, bool fails) { d.config().payFails = fails; })
      .method("SetRewardedAdFails", [](D& d, bool fails) { d.config().rewardedAdFails = fails; })
      .method("SetLoginFails", [](D& d, bool fails) { d.config().loginFails = fails; })
      // The battery level the phone answers to "ShowToast", or a text it answers instead.
      .method("SetBatteryLevel", [](D& d, int level) { d.config().batteryLevel = level; })
      .method("SetBatteryText", [](D& d, const std::string& text) { d.config().batteryText = text; })
      .method("SendMessage", [](D& d, const std::string& object, const std::string& method, const std::string& text,
                                std::optional<int> frames) { d.sendMessage(object, method, text, frames.value_or(0)); })
      .method("GetClipboard", [](D& d) { return d.primaryClip() ? d.primaryClip()->text : std::string(); })
      .property("listenerObject", [](D& d) { return d.listenerObject(); })
      // The share SDK: which clients are installed, and how its next answer of a kind ends
      // ("auth", "userInfo", "share"; state 1 success, 2 failure, 3 cancel).
      .method("SetShareInstalled",
              [](D& d, int platform, bool installed) {
                if (installed)
                  d.share().config().installed.insert(platform);
                else
                  d.share().config().installed.erase(platform);
              })
      .method("ScriptNextShare", [](D& d, const std::string& kind, int state) {
        using Op = platform::device::ShareClient::Op;
        // Any kind other than "auth" and "userInfo" counts as a share, so a misspelt kind scripts
        // the share answer.
        const Op op = kind == "auth" ? Op::Auth : kind == "userInfo" ? Op::UserInfo : Op::Share;
        d.share().scriptNext(op, static_cast<platform::device::share::State>(state));
      });
}

}  // namespace

// The component classes bound here name platform::Component as their base, which is why the
// engine's classes have to be in the state already. The order of these calls among themselves does
// not matter, as none of them uses another's table.
void bindSdk(lua_State* L, platform::device::SimulatedDevice* device) {
  bindInterface(L);
  bindPayManager(L);
  bindTovix(L);
  bindSdkManager(L);
  if (device) bindDevice(L, device);
}

}  // namespace lifeshell
