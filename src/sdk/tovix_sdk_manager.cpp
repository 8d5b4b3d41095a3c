/*
 * Joins the game and the SDK facade in both directions. Outgoing methods shape the game's data
 * into SDK records and pass them to TovixSDK; the callbacks log the answers and hand login,
 * logout, payment and rewarded-ad results to PayManager if one exists. rewardVideoTag is the state
 * that links a rewarded ad request to its later callbacks. TovixGameDemo exercises the same
 * operations with fixed sample values and, apart from quitting on onExitGame, only logs what comes
 * back. Both components register themselves as listener in start().
 */
#include "sdk/tovix_sdk_manager.h"

#include <chrono>
#include <ctime>
#include <map>

#include "core/text_util.h"
#include "net/http_models.h"
#include "platform/engine/engine.h"
#include "platform/engine/registry.h"
#include "platform/json/json.h"
#include "platform/log/log.h"
#include "sdk/pay_manager.h"

namespace lifeshell {

namespace log = platform::log;
using namespace tovixsdk;

TovixSdkManager* TovixSdkManager::Instance = nullptr;

namespace {

// The log lines TovixSdkManager and the sample receiver share.
void logMsg(const ErrorInfo& e) { log::Log(e.msg); }
// The adult flag and the age are logged only for a verified user; otherwise the record's other
// fields are passed over.
void logRealName(const RealNameStatusInfo& info) {
  log::Log("GameDemo onGetRealNameStatusSuccess -- 1");
  if (info.isReal) {
    log::Log("用户已实名认证");
    log::Log(info.isAdult ? "用户已成年" : "用户未成年");
    log::Log("用户年龄：" + std::to_string(info.age));
  } else {
    log::Log("用户未实名认证");
  }
  log::Log("GameDemo onGetRealNameStatusSuccess -- 2");
}
// Takes the whole ad record because the offline line depends on isDisconnected, which adFailure()
// fills from the message.
void logAdFailure(const char* what, const AdInfo& ad) {
  log::Log(what);
  log::Log(ad.msg);
  if (ad.isDisconnected) log::Log("设备未联网");
}
void logWithMsg(const char* what, const ErrorInfo& e) {
  log::Log(what);
  log::Log(e.msg);
}

// Strips whitespace at both ends. For "  a1 " the first kept index is 2 and the last is 3, so
// substr(2, 2) gives "a1". Text made only of whitespace must return early, because substr with
// npos as its start would throw.
std::string trimmed(const std::string& s) {
  const auto first = s.find_first_not_of(" \t\r\n\f\v");
  if (first == std::string::npos) return {};
  return s.substr(first, s.find_last_not_of(" \t\r\n\f\v") - first + 1);
}

// Works on its own copy of the text and removes every occurrence of the character, not just those
// at the ends.
std::string without(std::string text, char c) {
  std::erase(text, c);
  return text;
}

}  // namespace

void TovixSdkManager::Register(platform::ComponentRegistry& registry) {
  registry.add<TovixSdkManager>(kTypeName)
      .field("rewardVideoTag", &TovixSdkManager::rewardVideoTag)
      .field("needDownload", &TovixSdkManager::needDownload)
      .field("isAdForbiddenPlatform", &TovixSdkManager::isAdForbiddenPlatform);
}

void TovixSdkManager::awake() { Instance = this; }
// The listener is set in start(), after awake() has published Instance. TovixGameDemo registers
// through the same operation.
void TovixSdkManager::start() { TovixSDK::getInstance()->setListener(this); }
void TovixSdkManager::update() {
  // Releasing the key does not end the game by itself. Inside the class, exit() is the member
  // function and not the C library's, so this only asks the SDK; the application quits when
  // onExitGame comes back.
  if (sceneObject().engine().input().getKeyUp("escape")) exit();
}
void TovixSdkManager::onDestroy() {
  // Cleared only if it still points here, so destroying an older manager does not wipe out a newer
  // one that has taken over Instance.
  if (Instance == this) Instance = nullptr;
}

// Gives the local time as a decimal count of 100-nanosecond ticks on the .NET scale, which starts
// at year 1. It serves as a default creation time and as a stand-by order number. Being local
// time, it jumps when the zone or daylight saving changes, so later calls need not give larger
// values.
std::string TovixSdkManager::NowTicks() {
  using namespace std::chrono;
  const auto now = system_clock::now();
  const std::time_t seconds = system_clock::to_time_t(now);
  std::tm local{};
  localtime_r(&seconds, &local);
  constexpr long long kUnixEpochTicks = 621355968000000000LL;
  // Nanoseconds are divided by 100 to give ticks, and the zone offset in seconds is multiplied by
  // 10,000,000 ticks per second. At the Unix epoch in a UTC+8 zone, the sum is 0 + 28800 *
  // 10000000 + 621355968000000000 = 621356256000000000.
  const long long ticks = duration_cast<nanoseconds>(now.time_since_epoch()).count() / 100 +
                          static_cast<long long>(local.tm_gmtoff) * 10000000LL + kUnixEpochTicks;
  return std::to_string(ticks);
}

// --- operations ---

void TovixSdkManager::init() { TovixSDK::getInstance()->init(); }
void TovixSdkManager::login() { TovixSDK::getInstance()->login(); }
void TovixSdkManager::logout() { TovixSDK::getInstance()->logout(); }
void TovixSdkManager::exit() { TovixSDK::getInstance()->exit(); }
void TovixSdkManager::openUserCenter() { TovixSDK::getInstance()->openUserCenter(); }
void TovixSdkManager::closeRightAgeFloatView() { TovixSDK::getInstance()->closeRightAgeFloatView(); }

// Builds a complete role record from whatever the JSON offers, filling each gap with a default.
// For {"roleId":"77","power":""} the result has roleId "77", power "0" because empty text counts
// as missing, and roleLevel "1". It uses no member state, so it can be checked apart from the SDK.
RoleInfo TovixSdkManager::RoleInfoFromJson(std::string_view info, std::string_view scene) {
  auto parsed = Json::Deserialize<JsonMap>(info);
  if (!parsed) {
    log::Warning("TovixSdkManager.submitRoleInfo: the role is not a JSON object; sending the defaults");
    // An empty map stands in for the unreadable one, so the lookups below all miss and take their
    // defaults instead of dereferencing an empty optional.
    parsed.emplace();
  }
  const auto field = [&](const char* key, std::string fallback) {
    const auto* v = parsed->find(key);
    std::string text = v ? v->toText() : std::string();
    return text.empty() ? fallback : text;
  };
  RoleInfo r;
  // A scene named in the JSON wins over the argument, which is used only when the key is missing
  // or empty.
  r.scene = field("scene", std::string(scene));
  r.roleId = field("roleId", "1");
  r.roleName = field("roleName", "1");
  r.roleLevel = field("roleLevel", "1");
  r.serverId = field("serverId", "1");
  r.serverName = field("serverName", "1");
  r.vipLevel = field("vipLevel", "1");
  r.power = field("power", "0");
  r.createTime = field("createTime", NowTicks());
  r.balance = field("balance", "0");
  r.currency = field("currency", "0");
  return r;
}

void TovixSdkManager::submitRoleInfo(std::string_view info, std::string_view scene) {
  const RoleInfo record = RoleInfoFromJson(info, scene);
  TovixSDK::getInstance()->submitRoleInfo(&record);
}

// Returns the payment record, or nullopt with the reason in why; why may be null and is left
// untouched on success. As an example, {"productId":"p1","level":12} splits cleanly into productId
// = p1 and level = 12, but is then refused with: the order has no "billNo".
std::optional<PayInfo> TovixSdkManager::PayInfoFromOrder(std::string_view json, std::string* why) {
  // The order reply is read as a flat object by plain splitting, which the server's replies
  // are shaped for: no comma, colon or brace inside keys or values.
  std::string body = without(without(std::string(json), '{'), '}');
  std::map<std::string, std::string> map;
  for (const auto& piece : SplitText(body, ',')) {
    const auto parts = SplitText(piece, ':');
    // One piece without a colon refuses the whole order, so no payment starts from a partly
    // understood reply.
    if (parts.size() < 2) {
      if (why) *why = "a piece of the order has no colon: " + piece;
      return std::nullopt;
    }
    // Quotes are dropped on both sides, so "level":"12" and "level":12 both store 12 under level.
    // Spaces are kept, and a space next to a key would become part of its name and make the check
    // below miss it. If a key is repeated, the last value stays.
    map[without(parts[0], '"')] = without(parts[1], '"');
  }
  // All keys used further down are required here, which is what keeps map.at() from throwing. The
  // first missing one in this order is the one reported. Presence is enough: an empty value
  // passes.
  for (const char* key : {"productId", "billNo", "roleId", "roleName", "level", "vip", "balance", "currency"}) {
    if (!map.count(key)) {
      if (why) *why = std::string("the order has no \"") + key + "\"";
      return std::nullopt;
    }
  }
  // The bill number must be present but may be blank, in which case the current ticks take its
  // place. Trimming serves only this test; a number with spaces around it is sent as it came.
  if (trimmed(map["billNo"]).empty()) map["billNo"] = NowTicks();
  const auto at = [&](const char* key) { return map.at(key); };
  // Goes into the record twice, as order id and as extra info, so both carry the same value even
  // when it was generated above.
  const std::string billNo = at("billNo");
  // Fields in record order: product id, order id, channel, extra info, product name and
  // description, role id, name and level, server id and name, VIP level, power, balance,
  // currency, then the two flags.
  PayInfo p{at("productId"), billNo,    "1",       billNo, "0",       "0",           at("roleId"),
            at("roleName"),  at("level"), "1",     "0",    at("vip"), "0",           at("balance"),
            at("currency"),  false,     true};
  return p;
}

// The first argument is ignored. An order that cannot be turned into a record ends here with the
// reason in the log, and nothing is sent to the SDK.
void TovixSdkManager::pay(int, std::string_view json) {
  log::Error(std::string(json));
  std::string why;
  const auto record = PayInfoFromOrder(json, &why);
  if (!record) {
    log::Error("TovixSdkManager.pay: no payment started, " + why);
    return;
  }
  TovixSDK::getInstance()->pay(&*record);
}

void TovixSdkManager::playRewardedAd(std::string_view tag, std::string_view placementId) {
  // Stored before the request goes out, because the reward and close callbacks read it and the
  // SDK's AdInfo has a placement id but no tag. There is one field for all requests, so a second
  // call replaces the tag of the first.
  rewardVideoTag = std::string(tag);
  TovixSDK::getInstance()->playRewardedAd(std::string(placementId));
}
void TovixSdkManager::playInsterstitialAd() { TovixSDK::getInstance()->playInsterstitialAd(""); }
void TovixSdkManager::uploadArchivesFile() { TovixSDK::getInstance()->uploadArchivesFile("", ""); }
// needDownload is a registered component field, so the choice is made in the component's data and
// not by the caller.
void TovixSdkManager::downloadArchivesFile() { TovixSDK::getInstance()->downloadArchivesFile(needDownload, ""); }
void TovixSdkManager::setAccountChangeClose() { TovixSDK::getInstance()->setAccountChangeClose(false); }
void TovixSdkManager::submitGameProgressPoint() { TovixSDK::getInstance()->submitGameProgressPoint("新手引导", ""); }

// --- listener ---

void TovixSdkManager::onInitFailure(const ErrorInfo& e) { logMsg(e); }
void TovixSdkManager::onLoginFailure(const ErrorInfo& e) { logMsg(e); }
void TovixSdkManager::onLogoutFailure(const ErrorInfo& e) { logMsg(e); }
void TovixSdkManager::onGetRealNameStatusFailure(const ErrorInfo& e) { logMsg(e); }
void TovixSdkManager::onOpenUserCenterFailure(const ErrorInfo& e) { logMsg(e); }
void TovixSdkManager::onSubmitRoleInfoFailure(const ErrorInfo& e) { logMsg(e); }

void TovixSdkManager::onLoginSuccess(const UserInfo& user) {
  // The record is written back to JSON text for PayManager. quote() supplies the quotation marks
  // as well as the escaping, so none are added here. Every value leaves as a string: a message
  // with "userId":42 was read as the text 42 and is passed on as "userId":"42".
  const std::string json = "{\"userId\":" + platform::json::quote(user.userId) +
                           ",\"userName\":" + platform::json::quote(user.userName) +
                           ",\"vsign\":" + platform::json::quote(user.vsign) +
                           ",\"time\":" + platform::json::quote(user.time) + "}";
  // Without a PayManager the result is dropped; it is not kept for one created later. The other
  // callbacks that report to it behave the same way.
  if (PayManager::instance) PayManager::instance->onLoginResult(json);
}

void TovixSdkManager::onLogoutSuccess() {
  if (PayManager::instance) PayManager::instance->OnSDKLogout("1");
}

// The second half of exit(): the application stops only once the SDK has sent this message.
void TovixSdkManager::onExitGame() { sceneObject().engine().application().quit(); }

void TovixSdkManager::onGetRealNameStatusSuccess(const RealNameStatusInfo& info) { logRealName(info); }
void TovixSdkManager::onOpenUserCenterSuccess() { log::Log("个人中心打开成功"); }
void TovixSdkManager::onSubmitRoleInfoSuccess() { log::Log("角色信息提交成功"); }

void TovixSdkManager::onPaySuccess(const PayCallBackInfo& info) {
  // PayFinish takes one text, a result digit and the order id joined by a bar. Order A100 gives
  // "1|A100" here and "0|A100" from onPayFailure, so the digit must stay in step between the two.
  if (PayManager::instance) PayManager::instance->PayFinish("1|" + info.orderId);
}
void TovixSdkManager::onPayFailure(const PayCallBackInfo& info) {
  log::Log(info.msg);
  if (PayManager::instance) PayManager::instance->PayFinish("0|" + info.orderId);
}

void TovixSdkManager::onRewardedAdStartPlay(const AdInfo&) { log::Log("激励广告开始播放"); }
void TovixSdkManager::onRewardedAdEndPlay(const AdInfo&) { log::Log("激励广告结束播放"); }
void TovixSdkManager::onRewardedAdClicked(const AdInfo&) { log::Log("激励广告被点击了"); }
void TovixSdkManager::onRewardedAdPlayFailure(const AdInfo& ad) {
  // A failure passes on the SDK's message, while the reward and close callbacks pass the stored
  // tag.
  if (PayManager::instance) PayManager::instance->OnRewardVideoFail(ad.msg);
  logAdFailure("激励广告播放失败", ad);
}
void TovixSdkManager::onRewardedAdReward(const AdInfo&) {
  log::Log("激励广告激励回调");
  // The reward is reported from this message alone; the end of playback and the closing of the ad
  // do not grant it. The tag is left in place, since onRewardedAdClosed reads it too.
  if (PayManager::instance) PayManager::instance->OnRewardVideoSuccess(rewardVideoTag);
}
void TovixSdkManager::onRewardedAdClosed(const AdInfo&) {
  log::Log("激励广告被关闭了");
  if (PayManager::instance) PayManager::instance->OnRewardVideoClose(rewardVideoTag);
}

void TovixSdkManager::onInterstitialAdStardPlay(const AdInfo&) { log::Log("插屏广告开始播放"); }
void TovixSdkManager::onInterstitialAdEndPlay(const AdInfo&) { log::Log("插屏广告结束播放"); }
void TovixSdkManager::onInterstitialAdShow(const AdInfo&) { log::Log("插屏广告被展示了"); }
void TovixSdkManager::onInterstitialAdClicked(const AdInfo&) { log::Log("插屏广告被点击了"); }
void TovixSdkManager::onInterstitialAdClosed(const AdInfo&) { log::Log("插屏广告被关闭了"); }
void TovixSdkManager::onInterstitialAdPlayFailure(const AdInfo& ad) { logAdFailure("插屏广告播放失败", ad); }
// Only the text is wrapped into an ErrorInfo. The offline line of logAdFailure would never appear
// here, as the listener's table sets isDisconnected to false for this message.
void TovixSdkManager::onInterstitialAdShowFailure(const AdInfo& ad) { logWithMsg("插屏广告展示失败", {ad.msg}); }

void TovixSdkManager::onUploadArchivesFileSuccess() { log::Log("游戏存档文件上传成功"); }
void TovixSdkManager::onUploadArchivesFileFailure(const ErrorInfo& e) { logWithMsg("游戏存档文件上传失败", e); }
void TovixSdkManager::onDownloadArchivesFileFailure(const ErrorInfo& e) { logWithMsg("游戏存档文件获取失败", e); }
void TovixSdkManager::onSubmitGameProgressPointSuccess() { log::Log("游戏进度打点上报成功"); }
void TovixSdkManager::onSubmitGameProgressPointFailure(const ErrorInfo& e) { logWithMsg("游戏进度打点上报失败", e); }

// --- the sample receiver ---

void TovixGameDemo::Register(platform::ComponentRegistry& registry) {
  registry.add<TovixGameDemo>(kTypeName).field("needDownload", &TovixGameDemo::needDownload);
}

void TovixGameDemo::start() { TovixSDK::getInstance()->setListener(this); }
void TovixGameDemo::update() {
  // Follows the same two steps as the manager: ask the SDK to exit, then quit in onExitGame.
  if (sceneObject().engine().input().getKeyUp("escape")) Exit();
}

void TovixGameDemo::Init() { TovixSDK::getInstance()->init(); }
void TovixGameDemo::Login() { TovixSDK::getInstance()->login(); }
void TovixGameDemo::Logout() { TovixSDK::getInstance()->logout(); }
void TovixGameDemo::Exit() { TovixSDK::getInstance()->exit(); }
void TovixGameDemo::SubmitRoleInfo() {
  // Values are matched to RoleInfo's fields by position, so a field added in the middle of the
  // struct would shift those after it without a compile error.
  const RoleInfo r{"create", "10001", "DemoRole", "1", "1", "DemoServer", "0", "100", TovixSdkManager::NowTicks(),
                   "0", "CNY"};
  TovixSDK::getInstance()->submitRoleInfo(&r);
}
void TovixGameDemo::Pay() {
  // The fifteen texts fill the record in order, and the two flags keep their default of false
  // until needResultTips is set below. The ticks in the order id make separate test payments
  // distinct. The flag stays in the record, as TovixSupportAndroid does not send it.
  PayInfo p{"demo.product.1", "demo-order-" + TovixSdkManager::NowTicks(), "1", "demo", "DemoProduct",
            "A demo product", "10001", "DemoRole", "1", "1", "DemoServer", "0", "100", "0", "CNY"};
  p.needResultTips = true;
  TovixSDK::getInstance()->pay(&p);
}
void TovixGameDemo::OpenUserCenter() { TovixSDK::getInstance()->openUserCenter(); }
void TovixGameDemo::PlayRewardedAd() { TovixSDK::getInstance()->playRewardedAd("demo-reward-placement"); }
void TovixGameDemo::PlayInterstitialAd() { TovixSDK::getInstance()->playInsterstitialAd("demo-interstitial-placement"); }
void TovixGameDemo::UploadArchivesFile() { TovixSDK::getInstance()->uploadArchivesFile("demo/save.dat", "save.dat"); }
void TovixGameDemo::DownloadArchivesFile() { TovixSDK::getInstance()->downloadArchivesFile(needDownload, "demo/save.dat"); }
void TovixGameDemo::CloseRightAgeFloatView() { TovixSDK::getInstance()->closeRightAgeFloatView(); }
// Passes true, where the manager's method of the same purpose passes false.
void TovixGameDemo::SetAccountChangeClose() { TovixSDK::getInstance()->setAccountChangeClose(true); }
void TovixGameDemo::SubmitGameProgressPoint() { TovixSDK::getInstance()->submitGameProgressPoint("demo-point", "demo-extra"); }

void TovixGameDemo::onInitFailure(const ErrorInfo& e) { logMsg(e); }
// Logs the user id alone and leaves out the vsign that came in the same record.
void TovixGameDemo::onLoginSuccess(const UserInfo& user) { log::Log("login success: " + user.userId); }
void TovixGameDemo::onLoginFailure(const ErrorInfo& e) { logMsg(e); }
void TovixGameDemo::onLogoutFailure(const ErrorInfo& e) { logMsg(e); }
void TovixGameDemo::onExitGame() { sceneObject().engine().application().quit(); }
void TovixGameDemo::onSubmitRoleInfoSuccess() { log::Log("角色信息提交成功"); }
void TovixGameDemo::onSubmitRoleInfoFailure(const ErrorInfo& e) { logMsg(e); }
void TovixGameDemo::onPaySuccess(const PayCallBackInfo& info) { log::Log("pay success: " + info.orderId); }
void TovixGameDemo::onPayFailure(const PayCallBackInfo& info) { log::Log(info.msg); }
void TovixGameDemo::onOpenUserCenterSuccess() { log::Log("个人中心打开成功"); }
void TovixGameDemo::onOpenUserCenterFailure(const ErrorInfo& e) { logMsg(e); }
void TovixGameDemo::onRewardedAdStartPlay(const AdInfo&) { log::Log("激励广告开始播放"); }
void TovixGameDemo::onRewardedAdEndPlay(const AdInfo&) { log::Log("激励广告结束播放"); }
void TovixGameDemo::onRewardedAdPlayFailure(const AdInfo& ad) { logAdFailure("激励广告播放失败", ad); }
void TovixGameDemo::onRewardedAdClicked(const AdInfo&) { log::Log("激励广告被点击了"); }
void TovixGameDemo::onRewardedAdReward(const AdInfo&) { log::Log("激励广告激励回调"); }
void TovixGameDemo::onRewardedAdClosed(const AdInfo&) { log::Log("激励广告被关闭了"); }
void TovixGameDemo::onInterstitialAdStardPlay(const AdInfo&) { log::Log("插屏广告开始播放"); }
void TovixGameDemo::onInterstitialAdEndPlay(const AdInfo&) { log::Log("插屏广告结束播放"); }
void TovixGameDemo::onInterstitialAdPlayFailure(const AdInfo& ad) { logAdFailure("插屏广告播放失败", ad); }
void TovixGameDemo::onInterstitialAdShow(const AdInfo&) { log::Log("插屏广告被展示了"); }
void TovixGameDemo::onInterstitialAdShowFailure(const AdInfo& ad) { logWithMsg("插屏广告展示失败", {ad.msg}); }
void TovixGameDemo::onInterstitialAdClicked(const AdInfo&) { log::Log("插屏广告被点击了"); }
void TovixGameDemo::onInterstitialAdClosed(const AdInfo&) { log::Log("插屏广告被关闭了"); }
void TovixGameDemo::onGetRealNameStatusSuccess(const RealNameStatusInfo& info) { logRealName(info); }
void TovixGameDemo::onGetRealNameStatusFailure(const ErrorInfo& e) { logMsg(e); }
void TovixGameDemo::onUploadArchivesFileSuccess() { log::Log("游戏存档文件上传成功"); }
void TovixGameDemo::onUploadArchivesFileFailure(const ErrorInfo& e) { logWithMsg("游戏存档文件上传失败", e); }
void TovixGameDemo::onDownloadArchivesFileFailure(const ErrorInfo& e) { logWithMsg("游戏存档文件获取失败", e); }
void TovixGameDemo::onSubmitGameProgressPointSuccess() { log::Log("游戏进度打点上报成功"); }
void TovixGameDemo::onSubmitGameProgressPointFailure(const ErrorInfo& e) { logWithMsg("游戏进度打点上报失败", e); }

}  // namespace lifeshell
