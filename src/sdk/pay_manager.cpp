/*
 * Connects the shop, rewarded ads, location and account events to the SDK, the server and the Lua
 * scripts. Outgoing calls go through GameSDKInterface or HttpProcess; the phone's answers come
 * back by name through onMessage, which picks the receiver method. Products are fetched first and
 * their ids handed to InitPay, whose callback leads to the store receipt being posted. Server
 * replies can arrive after the component is gone, so handlers that need it hold a weak link and
 * test it.
 */
#include "sdk/pay_manager.h"

#include "core/text_format.h"
#include "net/http_process.h"
#include "platform/engine/engine.h"
#include "platform/engine/registry.h"
#include "platform/engine/routine.h"
#include "platform/json/json.h"
#include "platform/log/log.h"
#include "sdk/game_sdk_interface.h"
#include "sdk/notification_center.h"
#include "sdk/sdk_hooks.h"
#include "sdk/sdk_manager.h"

namespace lifeshell {

namespace log = platform::log;

PayManager* PayManager::instance = nullptr;

namespace {

constexpr int kMainWindowType = 3;  // WindowType.MainType
constexpr int kStorePurchaseConfirmed = 6;

// A text-to-text map from a JSON object; values that are not texts keep their JSON text.
TextMap textMap(const std::string& json) {
  TextMap map;
  const auto parsed = Json::Deserialize<JsonMap>(json);
  if (!parsed) {
    log::Errorf("PayManager: the user record is not a JSON object");
    return map;
  }
  // Numbers and other values become text here, so a record read by textMap and written by toJson
  // has strings throughout: {"level":5} comes back as {"level":"5"}.
  for (const auto& [key, value] : *parsed) map.set(key, value.toText());
  return map;
}

std::string toJson(const TextMap& map) {
  std::string out = "{";
  for (const auto& [key, value] : map) {
    // A size above 1 means that an entry already follows the opening brace, so the comma goes
    // between entries only.
    if (out.size() > 1) out += ",";
    out += platform::json::quote(key) + ":" + platform::json::quote(value);
  }
  return out + "}";
}

}  // namespace

void PayManager::Register(platform::ComponentRegistry& registry) {
  registry.add<PayManager>(kTypeName)
      .field("payUrl", &PayManager::payUrl)
      .field("targetObj", &PayManager::targetObj)
      .field("productType", &PayManager::productType)
      .field("FreeReceive", &PayManager::FreeReceive)
      .field("sendPosCount", &PayManager::sendPosCount)
      .field("amapLocate", &PayManager::amapLocate);
}

void PayManager::awake() { instance = this; }
void PayManager::onDestroy() {
  // Tested because a newer PayManager may have taken over instance in its awake(); destroying the
  // older one must not clear that pointer.
  if (instance == this) instance = nullptr;
}

const std::string& PayManager::platformName() const { return sceneObject().engine().application().platform(); }

void PayManager::start() {
  // Replaces any payUrl set through the registry. HttpProcess::url is read once here, so it must
  // have its value before start() runs.
  payUrl = HttpProcess::url + "/app/pay/unifie";
  const std::string& platform = platformName();
  if (platform == "IPhonePlayer") {
    GameSDKInterface::instance().InitParam(payUrl, targetObj);
  } else if (platform == "Android") {
    auto& sdk = GameSDKInterface::instance();
    sdk.InitParam(payUrl, targetObj);
    sdk.InitIcon("com.qv.lumora.MainAliasActivity");
    sdk.InitIcon("com.qv.lumora.MainEngineActivity");
  }
}

bool PayManager::onMessage(std::string_view method, std::string_view argument) {
  using Receiver = void (PayManager::*)(const std::string&);
  // Names are matched exactly, and a message without a row here makes onMessage return false. A
  // new receiver needs both its method and a row.
  static constexpr std::pair<std::string_view, Receiver> kReceivers[] = {
      {"PayFinish", &PayManager::PayFinish},
      {"OnIosPayFinish", &PayManager::OnIosPayFinish},
      {"OnInitPrice", &PayManager::OnInitPrice},
      {"OnLocationFinish", &PayManager::OnLocationFinish},
      {"OnRewardVideoSuccess", &PayManager::OnRewardVideoSuccess},
      {"OnRewardVideoClose", &PayManager::OnRewardVideoClose},
      {"OnRewardVideoFail", &PayManager::OnRewardVideoFail},
      {"onLoginResult", &PayManager::onLoginResult},
      {"onSwitchAccount", &PayManager::onSwitchAccount},
      {"OnSDKLogout", &PayManager::OnSDKLogout},
      {"savePhotoFinish", &PayManager::savePhotoFinish},
  };
  for (const auto& [name, receiver] : kReceivers) {
    if (name == method) {
      (this->*receiver)(std::string(argument));
      return true;
    }
  }
  return false;
}

// --- products ---

void PayManager::GetChargeProduct(std::function<void()> act) {
  if (!HttpProcess::Instance) {
    log::Error("PayManager.GetChargeProduct: there is no HttpProcess");
    return;
  }
  const SdkHooks& hooks = sdkHooks();
  DataForm form;
  form.AddField("access_token", hooks.token());
  form.AddField("platform", platformName() == "IPhonePlayer" ? "ios" : "android");
  form.AddField("language", hooks.language());
  // The reply may come after this component is destroyed; the weak link then yields null and the
  // reply is dropped.
  platform::Weak<platform::Component> self(this);
  HttpProcess::Instance->SendHttp(
      HttpProcess::url + "/app/pay/getCapAll2",
      [self, act = std::move(act)](bool, const std::string& text) {
        auto* me = static_cast<PayManager*>(self.get());
        if (!me) return;
        const auto result = Json::Deserialize<ChargeProductResult>(text);
        // act runs only after a good reply, so a caller gets no signal from it when the request
        // fails.
        if (!result || !result->CheckCode()) return;
        // The routine begins by waiting for the next frame, so the fields below are set and act
        // has run before InitPay is called.
        me->startRoutine(me->goodsRoutine(result->result.data));
        me->ProductActs = result->result.activityList;
        // The flag is the reverse of the number: 0 from the server means true.
        me->FreeReceive = result->result.freeReceive == 0;
        if (act) act();
      },
      std::move(form));
}

void PayManager::InitGoods(const std::vector<ChargeProductResult::Product>& list) {
  startRoutine(goodsRoutine(list));
}

platform::Routine PayManager::goodsRoutine(std::vector<ChargeProductResult::Product> list) {
  // The list is a by-value parameter so that the routine owns its copy; a reference to the reply's
  // data could be dead after this wait.
  co_await platform::NextFrame{};
  std::string ids;
  // Ids 101 and 102 build "101,102,", and the last comma is removed below. An empty list returns
  // before pop_back, which must not be called on an empty string, and InitPay is not called.
  for (const auto& product : list) ids += std::to_string(product.tuid) + ",";
  if (ids.empty()) co_return;
  ids.pop_back();
  platform::Weak<platform::Component> self(this);
  GameSDKInterface::instance().InitPay(ids, [self](const std::string& signData, const std::string& signature) {
    if (auto* me = static_cast<PayManager*>(self.get())) me->onGoodsPurchase(signData, signature);
  });
}

void PayManager::onGoodsPurchase(const std::string& signData, const std::string& signature) {
  // signData carries either a failure word or the purchase data: "fail1" ends quietly, "fail2"
  // shows a notice, and anything else is sent on as a purchase.
  if (signData == "fail1") return;
  const SdkHooks& hooks = sdkHooks();
  if (signData == "fail2") {
    hooks.showNotifyDialog(hooks.getText("goumaishibai"), {});
    return;
  }
  hooks.playSound("pay");
  GooglePayFinish(signData, signature);
}

// --- purchases ---

void PayManager::OpenPay(int tuid, int payType) {
  const SdkHooks& hooks = sdkHooks();
  hooks.showLoad();
  hooks.resetFocus();
  const auto& app = sceneObject().engine().application();
  // The session token is one of the payment's parameters but stays out of the log.
  log::Log(payUrl + "?bundleId=" + app.identifier() + "&language=" + hooks.language() +
           "&payType=" + std::to_string(payType) + "&platform=" + platformName() + "&tuid=" +
           std::to_string(tuid) + "&version=" + app.version());
  // Type 3 goes straight to the SDK with the product id as text. Types 1, 2, 6 and 7 first post an
  // order, and the server's reply is handed unchanged to StartPayApp.
  if (payType == 3) {
    GameSDKInterface::instance().Pay(std::to_string(tuid));
    return;
  }
  if (payType != 1 && payType != 2 && payType != 6 && payType != 7) return;
  DataForm form;
  form.AddField("tuid", tuid);
  form.AddField("payType", payType);
  platform::Weak<platform::Component> self(this);
  HttpProcess::Post("/app/pay/unifie", std::move(form), [self, payType](const std::string& reply) {
    auto* me = static_cast<PayManager*>(self.get());
    if (!me) return;
    // In the Windows editor type 7 is reported as paid once the server has replied, without
    // StartPayApp.
    if (payType == 7 && me->platformName() == "WindowsEditor") {
      me->PayFinish("1");
      return;
    }
    GameSDKInterface::instance().StartPayApp(payType, reply);
  });
}

void PayManager::TimeOutPayFinish() { startRoutine(timeOutRoutine()); }

platform::Routine PayManager::timeOutRoutine() {
  co_await platform::WaitForSeconds{3};
  // "0" counts as a failed payment on each platform PayFinish handles.
  PayFinish("0");
}

void PayManager::PayFinish(const std::string& flag) {
  const SdkHooks& hooks = sdkHooks();
  hooks.closeDlg();
  hooks.resetFocus();
  const std::string& platform = platformName();
  bool success = false;
  if (platform == "Android" || platform == "IPhonePlayer") {
    log::Log("PayFinish ==" + platform);
    // On the phones the flag may carry more after a bar: "1" and "1|abc" succeed, "0" fails. The
    // editor accepts exactly "1".
    success = flag == "1" || flag.find("1|") != std::string::npos;
  } else if (platform == "WindowsEditor") {
    success = flag == "1";
  } else {
    return;
  }
  // The pay window may have been closed meanwhile. A success then shows a general notice instead,
  // while a failure shows nothing. Lua is told of a success in both cases.
  platform::SceneObject* window = sceneObject().engine().find(kPayWindowPath);
  if (success) {
    hooks.callLuaMng("OnPayFinished", std::to_string(productType));
    if (!window) {
      hooks.showNotifyDialog(hooks.getText("ChargeUI_title_04"), [] {});
      return;
    }
    hooks.callObjectScript(*window, "Success");
  } else if (window) {
    hooks.callObjectScript(*window, "Fail");
  }
}

void PayManager::GooglePayFinish(const std::string& content, const std::string& signature) {
  // Receipts are posted from Android only; on other platforms the call does nothing.
  if (platformName() != "Android") return;
  DataForm form;
  form.AddField("purchaseData", content);
  form.AddField("signature", signature);
  form.AddField("type", productType);
  HttpProcess::Post("/app/pay/googleplay", std::move(form), [](const std::string& reply) {
    log::Error("googleplay返回:" + reply);
    const auto map = BaseModelMap::Parse(reply);
    if (!map || !map->CheckCode()) return;
    const auto r = map->result.asInteger();
    if (!r) return;
    const SdkHooks& hooks = sdkHooks();
    // The result number selects the outcome: 25 shows the first dialog with 25 in its text, 0 to
    // 10 show the second dialog and post the purchase event, and a negative number does nothing
    // visible.
    if (*r > 10) {
      hooks.showNotifyDialog2(hooks.getText("ChargeUI_title_04"),
                              FormatText(hooks.getText("ChargeUI_desc_04"), {std::to_string(*r)}), [] {});
      return;
    }
    if (*r < 0) return;
    hooks.showNotifyDialog2(hooks.getText("ChargeUI_title_05"), hooks.getText("ChargeUI_desc_05"),
                            [] { sdkHooks().callWindow("MainUI", "ShowStand"); });
    EventManager::Instance().PostNotification(kStorePurchaseConfirmed);
  });
}

void PayManager::OnIosPayFinish(const std::string& result) { log::Log("OnPayFinish：" + result); }

void PayManager::OnInitPrice(const std::string& text) {
  const auto at = text.find('_');
  if (at == std::string::npos) {
    log::Errorf("OnInitPrice: no \"_\" in {}", text);
    return;
  }
  const auto end = text.find('_', at + 1);
  const std::string key = text.substr(0, at);
  // "101_$0.99_x" gives key "101" and label "$0.99". Without a second underscore the label is the
  // whole rest of the text.
  const std::string label = text.substr(at + 1, end == std::string::npos ? std::string::npos : end - at - 1);
  try {
    std::size_t used = 0;
    const long long id = std::stoll(key, &used);
    // stoll stops at the first character that is not a digit, so "12a" would pass as 12; comparing
    // used with the key's size refuses it. The range test keeps a large id from being cut to
    // another product's number. The throw lands in the same catch as stoll's own errors.
    if (used != key.size() || id < INT32_MIN || id > INT32_MAX) throw std::invalid_argument(key);
    payNames[static_cast<int>(id)] = label;
  } catch (const std::exception&) {
    log::Errorf("OnInitPrice: {} is not a product id", key);
  }
}

// --- rewarded ads ---

void PayManager::InitAD(const std::string& param) { GameSDKInterface::instance().InitAD(param); }

void PayManager::ShowRewardVideo(const std::string& tag) {
  log::Error("ShowRewardVideo");
  const SdkHooks& hooks = sdkHooks();
  // In ad debug mode no ad is requested: the dialog's callback reports the success with the same
  // tag, so the reward path runs as after a real ad.
  if (hooks.adDebug()) {
    log::Error("getADDebug");
    platform::Weak<platform::Component> self(this);
    hooks.showNotifyDialog2(hooks.getText("TipTitle"), "广告调试模式开启，已模拟广告播放成功", [self, tag] {
      if (auto* me = static_cast<PayManager*>(self.get())) me->OnRewardVideoSuccess(tag);
    });
    return;
  }
  GameSDKInterface::instance().ShowRewardVideo(tag);
}

void PayManager::OnRewardVideoSuccess(const std::string& tag) {
  log::Error("============OnRewardVideoSuccess:" + tag);
  // The order is SdkManager, then Lua, then the C++ callback. OnRewardVideoSuccessAct is not
  // cleared afterwards, so it runs again for the next ad unless it is replaced.
  SdkManager::Send("AD_00", tag);
  sdkHooks().callLuaMng("rewardVideoSucc", tag);
  if (OnRewardVideoSuccessAct) OnRewardVideoSuccessAct(tag);
}

void PayManager::OnRewardVideoClose(const std::string& tag) {
  log::Error("============OnRewardVideoClose:" + tag);
  sdkHooks().callLuaMng("rewardVideoClose", tag);
}

void PayManager::OnRewardVideoFail(const std::string& message) {
  log::Error("============OnRewardVideoFail:" + message);
  sdkHooks().callLuaMng("rewardVideoFail", message);
}

// --- location ---

void PayManager::StartLocate(TextCallback callback, const std::string& content) {
  // Stored before the SDK call so that an answer arriving during the call finds it. There is one
  // slot: a second StartLocate replaces the first caller's callback.
  locateCB = std::move(callback);
  GameSDKInterface::instance().StartLocate(content);
}

void PayManager::OnLocationFinish(const std::string& result) {
  amapLocate = result;
  log::Log("==========SDKCallstartLocationCallBack======sendPosCount===" + std::to_string(sendPosCount) +
           "==============" + result);
  // An empty result does not overwrite the stored location, but the callback and Lua still receive
  // it.
  if (!result.empty()) sdkHooks().setLocalInfo(result);
  if (locateCB) locateCB(result);
  // Counting from 0, the first three results go to Lua as "SendPos"; later ones still update
  // amapLocate and reach the callback.
  if (sendPosCount > 2) return;
  log::Error(result);
  sdkHooks().callLuaMng("SendPos", result);
  ++sendPosCount;
}

// --- account events ---

void PayManager::onLoginResult(const std::string& result) { sdkHooks().onSDKLoginOK(textMap(result)); }

// A record that is not a JSON object is logged by textMap, and the hook then receives an empty
// map.
void PayManager::onSwitchAccount(const std::string& result) { sdkHooks().switchAccount(textMap(result)); }

void PayManager::OnSDKLogout(const std::string& result) {
  const SdkHooks& hooks = sdkHooks();
  // Read before the windows are cleaned below, since afterwards the window the player was in may
  // no longer be active.
  const char* place = hooks.windowActive("MainUI")   ? "Mainui"
                      : hooks.windowActive("RoomUI") ? "RoomUI"
                                                      : "streetOrother";
  hooks.deleteAllPrefs();
  hooks.cleanWindowsByType(kMainWindowType);
  hooks.callLuaMng("OnSDKLogout", result);
  // Sent only when a profile age is known. Age 12 in the main window gives "12_Mainui".
  if (const auto age = hooks.profileAge()) SdkManager::Send("ExitGame", std::to_string(*age) + "_" + place);
}

// --- role reports ---

void PayManager::CreateRole(const std::string& nickname) {
  // base is this call's own map, so the name added here does not change the record behind the
  // hook.
  TextMap base = sdkHooks().userBase();
  base.set("roleName", nickname);
  GameSDKInterface::instance().CreateRole(toJson(base));
}

void PayManager::EnterGame() {
  const std::string json = toJson(sdkHooks().userBase());
  log::Log("OnEnterGame==》》userbase=" + json);
  GameSDKInterface::instance().EnterGame(json);
}

void PayManager::LevelUp(int age) {
  TextMap base = sdkHooks().userBase();
  // The age is reported under the key "level" and as text: 12 becomes "level":"12".
  base.set("level", std::to_string(age));
  GameSDKInterface::instance().LevelUp(toJson(base));
}

// --- device services ---

std::string PayManager::ChangeIcon(const std::string& alias, const std::vector<std::string>& others) {
  return GameSDKInterface::instance().ChangeIcon(alias, others);
}

void PayManager::InstallApk(const std::string& path) {
  log::Log("OpenAPK:" + path);
  GameSDKInterface::instance().InstallApk(path);
}

void PayManager::SavePhoto(const std::string& path, const std::string& name) {
  GameSDKInterface::instance().SavePng(path, name);
}

}  // namespace lifeshell
