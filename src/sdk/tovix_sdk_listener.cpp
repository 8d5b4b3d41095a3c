/*
 * Turns the SDK's named text messages into typed virtual calls. receive() looks the name up in a
 * constant table; an entry either calls a listener method directly or first has the JSON parsed
 * into Keys, from which a small lambda fills the record. Since the table points at the base
 * class's virtual methods, a derived component gets a message just by overriding the method.
 */
#include "sdk/tovix_sdk_listener.h"

#include <optional>
#include <string>

#include "net/http_models.h"
#include "platform/log/log.h"

namespace tovixsdk {

namespace {

using lifeshell::JsonMap;

// The keys of one message, read leniently: a missing key is empty text, false or 0.
struct Keys {
  JsonMap map;
  std::string text(const char* key) const {
    const auto* v = map.find(key);
    return v ? v->toText() : std::string();
  }
  // A value that does not convert to a boolean counts as false, just like a missing key.
  bool flag(const char* key) const {
    const auto* v = map.find(key);
    return v && v->asBoolean().value_or(false);
  }
  int integer(const char* key) const {
    const auto* v = map.find(key);
    return v ? static_cast<int>(v->asInteger().value_or(0)) : 0;
  }
  ErrorInfo error() const { return {text("msg")}; }
  // Leaves msg empty and isDisconnected false; messages that report a failure to play use
  // adFailure() instead.
  AdInfo ad() const { return {{}, text("placementId"), false}; }
  AdInfo adFailure() const { return {text("msg"), text("placementId"), flag("isDisconnected")}; }
};

std::optional<Keys> read(std::string_view method, std::string_view json) {
  auto map = lifeshell::Json::Deserialize<JsonMap>(json);
  if (!map) {
    platform::log::Errorf("TovixSDKListener: {} came with a text that is not a JSON object; ignored", method);
    return std::nullopt;
  }
  return Keys{std::move(*map)};
}

using NoRecord = void (TovixSDKListener::*)();
using WithKeys = void (*)(TovixSDKListener&, const Keys&);

// One table row. Just one of the two pointers is set: plain for messages without a record,
// withKeys for those whose JSON is needed. receive() tests plain first and calls withKeys without
// a further check.
struct Receiver {
  std::string_view name;
  NoRecord plain;
  WithKeys withKeys;
};

// The macros make the message name from the method name with #op, so renaming a listener method
// also changes the message it answers to. The lambdas capture nothing, which is what lets them
// convert to the plain function pointer WithKeys.
#define PLAIN(op) {#op, &TovixSDKListener::op, nullptr}
#define ERROR(op) {#op, nullptr, [](TovixSDKListener& l, const Keys& k) { l.op(k.error()); }}
#define AD(op) {#op, nullptr, [](TovixSDKListener& l, const Keys& k) { l.op(k.ad()); }}

const Receiver kReceivers[] = {
    PLAIN(onInitSuccess),
    ERROR(onInitFailure),
    PLAIN(onAdInitSuccess),
    ERROR(onAdInitFailure),
    {"onLoginSuccess", nullptr,
     [](TovixSDKListener& l, const Keys& k) {
       // These braces fill the record by position, so the values must follow the order in which
       // UserInfo declares its fields; the other hand-written rows depend on their records in the
       // same way.
       l.onLoginSuccess({k.text("userId"), k.text("userName"), k.text("vsign"), k.text("time")});
     }},
    ERROR(onLoginFailure),
    PLAIN(onLogoutSuccess),
    ERROR(onLogoutFailure),
    PLAIN(onExitGame),
    PLAIN(onContinueGame),
    PLAIN(onSubmitRoleInfoSuccess),
    ERROR(onSubmitRoleInfoFailure),
    {"onPaySuccess", nullptr,
     [](TovixSDKListener& l, const Keys& k) {
       l.onPaySuccess({k.text("orderId"), k.text("productId"), k.text("msg")});
     }},
    {"onPayFailure", nullptr,
     [](TovixSDKListener& l, const Keys& k) { l.onPayFailure({k.text("orderId"), {}, k.text("msg")}); }},
    PLAIN(onOpenUserCenterSuccess),
    ERROR(onOpenUserCenterFailure),
    PLAIN(onCloseUserCenter),
    AD(onRewardedAdStartPlay),
    AD(onRewardedAdEndPlay),
    {"onRewardedAdPlayFailure", nullptr,
     [](TovixSDKListener& l, const Keys& k) { l.onRewardedAdPlayFailure(k.adFailure()); }},
    AD(onRewardedAdClicked),
    AD(onRewardedAdReward),
    AD(onRewardedAdClosed),
    AD(onInterstitialAdStardPlay),
    AD(onInterstitialAdEndPlay),
    {"onInterstitialAdPlayFailure", nullptr,
     [](TovixSDKListener& l, const Keys& k) { l.onInterstitialAdPlayFailure(k.adFailure()); }},
    AD(onInterstitialAdShow),
    {"onInterstitialAdShowFailure", nullptr,
     [](TovixSDKListener& l, const Keys& k) {
       // The connection flag is fixed at false for this message, whatever the JSON holds.
       l.onInterstitialAdShowFailure({k.text("msg"), k.text("placementId"), false});
     }},
    AD(onInterstitialAdClicked),
    AD(onInterstitialAdClosed),
    {"onGetRealNameStatusSuccess", nullptr,
     [](TovixSDKListener& l, const Keys& k) {
       l.onGetRealNameStatusSuccess({k.flag("isReal"), k.flag("isAdult"), k.integer("age")});
     }},
    ERROR(onGetRealNameStatusFailure),
    PLAIN(onUploadArchivesFileSuccess),
    ERROR(onUploadArchivesFileFailure),
    {"onDownloadArchivesFileSuccess", nullptr,
     [](TovixSDKListener& l, const Keys& k) {
       l.onDownloadArchivesFileSuccess({k.text("downloadAddress"), k.text("filePath")});
     }},
    ERROR(onDownloadArchivesFileFailure),
    PLAIN(onSubmitGameProgressPointSuccess),
    ERROR(onSubmitGameProgressPointFailure),
};

#undef PLAIN
#undef ERROR
#undef AD

}  // namespace

// True means that the name is known, not that a method ran: a known message with unreadable JSON
// is logged by read() and still returns true. An unknown name returns false without a log line.
bool TovixSDKListener::receive(std::string_view method, std::string_view json) {
  for (const auto& r : kReceivers) {
    if (r.name != method) continue;
    if (r.plain) {
      (this->*r.plain)();
    } else if (auto keys = read(method, json)) {
      r.withKeys(*this, *keys);
    }
    return true;
  }
  return false;
}

}  // namespace tovixsdk
