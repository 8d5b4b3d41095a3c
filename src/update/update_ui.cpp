/*
 * Runs the launch screen: it finds out which packages are on the phone, asks the servers for the
 * newest versions, downloads what differs and then opens the billboard or the login window. The
 * network part is a chain of callbacks and routines, from GetUpdateInfo through withLocalVersion,
 * onRouting and onUpdateCheck to decideAfterCheck and checkRoutine. The visible steps go through a
 * queue, where a step ends when the bar reaches its target and CallNextEvent is called.
 * UpdateFinish queues the closing steps. Replies may come after the window is gone, so the reply
 * callbacks that use it hold weak pointers.
 */
#include "update/update_ui.h"

#include <charconv>
#include <chrono>
#include <cmath>
#include <random>

#include "core/config.h"
#include "core/config_loader.h"
#include "core/game_manager.h"
#include "core/main.h"
#include "core/preferences.h"
#include "core/server_manager.h"
#include "core/text_util.h"
#include "core/web_wait.h"
#include "i18n/language_process.h"
#include "net/http_models.h"
#include "net/http_process.h"
#include "platform/animation/armature.h"
#include "platform/engine/engine.h"
#include "platform/engine/object_template.h"
#include "platform/crypto/signing.h"
#include "platform/log/log.h"
#include "platform/packages/manifest.h"
#include "platform/prefs/prefs.h"
#include "platform/ui/controls.h"
#include "platform/ui/widgets.h"
#include "platform/web/web_client.h"
#include "sdk/app_util.h"
#include "session/main_player.h"
#include "ui/splash_ui.h"
#include "update/asset_manager.h"
#include "update/bundle_info.h"
#include "update/check_update_request.h"
#include "update/download_request.h"
#include "update/template_asset.h"
#include "update/update_models.h"

namespace lifeshell {

namespace log = platform::log;
using AssetBundles::AssetBundleClient;

UpdateUI* UpdateUI::instance = nullptr;

namespace {
// One empty set is shared by windows made without services, so services_ is never null. Its
// members can still be empty functions, hence the test before a call.
const std::shared_ptr<const UpdateUI::Services>& noServices() {
  static const auto none = std::make_shared<const UpdateUI::Services>();
  return none;
}
}  // namespace

UpdateUI::UpdateUI() : services_(noServices()) {}
UpdateUI::UpdateUI(std::shared_ptr<const Services> services) : services_(services ? std::move(services) : noServices()) {}

void UpdateUI::setServices(std::shared_ptr<const Services> services) {
  services_ = services ? std::move(services) : noServices();
}

const std::vector<std::string> UpdateUI::BangsModels = {"iPhone10,3", "iPhone10,6",  "iPhone11,8",
                                                        "iPhone12,1", "OPPO PBBT30", "vivo vivo Y85A"};
const std::vector<std::string> UpdateUI::prograssAnimName = {"1", "2", "3", "4", "5", "5"};

namespace {

// Each tick moves the bar by 0.025 and ticks come every 0.035 seconds, so a fifth of the bar takes
// 8 ticks, about 0.28 seconds.
constexpr float kStep = 0.025f;
constexpr double kTickSeconds = 0.035;
constexpr float kFifth = 0.2f;
// Repeated float addition drifts, so limits are compared with this tolerance; without it a bar
// could miss a fifth by a rounding error and take one tick more.
constexpr float kEpsilon = 1e-4f;
constexpr const char* kTickName = "prograss";

void setActive(const platform::Weak<platform::SceneObject>& object, bool active) {
  if (platform::SceneObject* o = object.get()) o->setActive(active);
}

}  // namespace

void UpdateUI::Register(platform::ComponentRegistry& registry, std::shared_ptr<const Services> services) {
  registry.add<UpdateUI>(kTypeName, [services] { return std::make_unique<UpdateUI>(services); })
      .field("LoadingNode", &UpdateUI::LoadingNode)
      .field("AnimNode", &UpdateUI::AnimNode)
      .field("progressText", &UpdateUI::progressText)
      .field("UpdateFailed", &UpdateUI::UpdateFailed)
      .field("UpdateFailedLabel1", &UpdateUI::UpdateFailedLabel1)
      .field("UpdateFailedLabel2", &UpdateUI::UpdateFailedLabel2)
      .field("UpdateFailedBtn", &UpdateUI::UpdateFailedBtn)
      .field("NewSelectPanel", &UpdateUI::NewSelectPanel)
      .field("RondomTip", &UpdateUI::RondomTip);
}

AssetBundleClient* UpdateUI::client() const {
  // Looked up on each call and not stored, because the manager may come or go during the launch;
  // the result can be null.
  return AssetManager::Instance != nullptr ? AssetManager::Instance->assetBundleClient : nullptr;
}

std::string UpdateUI::mainManifestPath() const {
  return AssetBundleClient::GetAssetBundlePath(AppUtil::GetPlatformName() + ".manifest");
}

// --- life cycle ---

void UpdateUI::awake() {
  instance = this;
  if (MainPlayer::it != nullptr) MainPlayer::it->LoginProgress = LoginStep::BeforeLookup;
  if (Main::Instance != nullptr)
    mainEventId_ = Main::Instance->MainEvent.add([this](const std::string& event) { onBillboradClosed(event); });
  log::Log("打开游戏");
  SetPrograssValue(0, false);
  // Started early so that the checksum may already be there when getUpdateInfoRoutine looks for
  // it, one second after GetUpdateInfo; if it is not, that routine reads it itself.
  if (AssetBundleClient* c = client())
    startRoutine(c->GetLocalCRC(mainManifestPath(), [this](const std::string& crc) { localcrc = crc; }));
}

void UpdateUI::onDestroy() {
  // The handler captured a plain this, so it must be removed before the object goes. Id 0 means
  // that none was added.
  if (Main::Instance != nullptr && mainEventId_ != 0) Main::Instance->MainEvent.remove(mainEventId_);
  mainEventId_ = 0;
  // A newer window may have put itself in instance already, and must not be cleared by the old
  // one.
  if (instance == this) instance = nullptr;
}

// --- step queue ---

void UpdateUI::AddEventItem(LinkedDelegate item) {
  // An item stays at the front of the list while it runs, and CallNextEvent takes it off. Added to
  // an idle queue, it therefore starts inside this call; added to a busy one, it waits.
  eventList.push_back(std::move(item));
  if (hasEvent) return;
  hasEvent = true;
  // A copy is called, not the list element: the step may call CallNextEvent before it returns,
  // which destroys the element it would be running from.
  LinkedDelegate first = eventList.front();
  if (first) first();
}

// Ends the current step and starts the next in the same call stack. A step that never leads here
// holds back those behind it.
void UpdateUI::CallNextEvent() {
  if (!eventList.empty()) eventList.pop_front();
  if (eventList.empty()) {
    hasEvent = false;
    return;
  }
  LinkedDelegate next = eventList.front();
  if (next) next();
}

// --- bar ---

void UpdateUI::SetPrograssValue(float value, bool anim) {
  platform::ui::ProgressBar* bar = LoadingNode.get();
  if (bar == nullptr) {
    // A window without a bar must not hold the queue: the launch would stop here for good.
    CallNextEvent();
    return;
  }
  bar->sceneObject().setActive(true);
  cancelInvoke(kTickName);
  prograssTargetValue = value;
  if (!anim) {
    // A jump ends the step at once. The number of full fifths is taken from the clamped value; the
    // tolerance keeps a quotient just below a whole number from losing one, so 0.6 gives 3.
    value = std::clamp(value, 0.0f, 1.0f);
    prograssAnimIndex = static_cast<int>(std::floor(value / kFifth + kEpsilon));
    if (platform::animation::Armature* armature = AnimNode.get()) armature->play(prograssAnimName[1]);
    bar->setValue(value);
    CallNextEvent();
    return;
  }
  const float current = bar->value();
  if (std::fabs(prograssTargetValue - current) < kEpsilon) return;
  prograssIsAdd = prograssTargetValue > current;
  invokeRepeating([this] { prograssTick(); }, kTickSeconds, kTickSeconds, kTickName);
}

void UpdateUI::prograssTick() {
  platform::ui::ProgressBar* bar = LoadingNode.get();
  // The bar disappeared while moving: stop ticking and release the queue, or later steps would
  // never start.
  if (bar == nullptr) {
    cancelInvoke(kTickName);
    CallNextEvent();
    return;
  }
  float value = bar->value();
  bool stop = false;
  if (prograssIsAdd) {
    value += kStep;
    const float end = std::min(prograssTargetValue, 1.0f);
    if (value >= end - kEpsilon) {
      value = end;
      stop = true;
    }
    // A fifth counts when it is reached: at 0.4 the index goes from 1 to 2. A loop rather than a
    // single test keeps the index right if one change spans several fifths.
    while (prograssAnimIndex < 5 && value >= (prograssAnimIndex + 1) * kFifth - kEpsilon) {
      ++prograssAnimIndex;
      if (platform::animation::Armature* armature = AnimNode.get()) armature->play(prograssAnimName[1]);
    }
  } else {
    value -= kStep;
    const float end = std::max(prograssTargetValue, 0.0f);
    if (value <= end + kEpsilon) {
      value = end;
      stop = true;
    }
    while (prograssAnimIndex > 0 && value < prograssAnimIndex * kFifth - kEpsilon) {
      --prograssAnimIndex;
      if (platform::animation::Armature* armature = AnimNode.get()) armature->play(prograssAnimName[1]);
    }
  }
  bar->setValue(value);
  if (stop) {
    cancelInvoke(kTickName);
    CallNextEvent();
  }
}

// --- tips ---

void UpdateUI::seedTips(std::uint32_t seed) { tipState_ = seed + 1; }

void UpdateUI::RefreshRondomTip() {
  std::uint32_t seed = 0;
  // seedTips stores the seed plus one, so 0 can mean that none was given and seed 0 still works.
  // The generator is built anew on each call, so a given seed picks the same tip each time.
  if (tipState_ != 0) {
    seed = tipState_ - 1;
  } else {
    const auto now = std::chrono::system_clock::now().time_since_epoch();
    seed = static_cast<std::uint32_t>(std::chrono::duration_cast<std::chrono::milliseconds>(now).count() % 1000);
  }
  std::minstd_rand generator(seed);
  const int n = std::uniform_int_distribution<int>(1, 7)(generator);
  platform::ui::Label* label = RondomTip.get();
  if (label == nullptr) return;
  const std::string key = "RondomTip_" + std::to_string(n);
  std::optional<std::string> text = services_->getText ? services_->getText(key) : std::nullopt;
  label->text = text.value_or("");
  const std::string model = services_->deviceModel ? services_->deviceModel() : std::string();
  const bool notch = std::find(BangsModels.begin(), BangsModels.end(), model) != BangsModels.end();
  label->sceneObject().setLocalPosition(platform::Vector3{0, notch ? -50.0f : 0.0f, 0});
}

void UpdateUI::ShowTipsBox(const std::string& title, const std::string& message, LinkedDelegate ok,
                           LinkedDelegate cancle, int leftBtnName, int rightBtnName) {
  if (services_->showTips)
    services_->showTips(title, message, std::move(ok), std::move(cancle), leftBtnName, rightBtnName);
  else
    log::Warning("UpdateUI: no tips box to show");
}

// --- launch sequence ---

void UpdateUI::GetUpdateInfo() {
  AddEventItem([this] { SetPrograssValue(0.2f, true); });
  startRoutine(getUpdateInfoRoutine());
}

platform::Routine UpdateUI::getUpdateInfoRoutine() {
  co_await platform::WaitForSeconds{1};
  // Still empty means the read begun in awake has not delivered, or delivered nothing; the
  // checksum is then read and awaited here. If that gives nothing either, the check goes on with
  // an empty version.
  if (!localcrc.empty()) {
    withLocalVersion(localcrc);
    co_return;
  }
  std::string read;
  if (AssetBundleClient* c = client())
    co_await c->GetLocalCRC(mainManifestPath(), [&read](const std::string& crc) { read = crc; });
  withLocalVersion(read);
}

void UpdateUI::withLocalVersion(const std::string& version) {
  if (services_->sendAnalyticsEvent) services_->sendAnalyticsEvent("EnterGameStart");
  log::Log("localcrc:" + version);
  localcrc = version;
  if (AssetBundleClient* c = client()) c->localMainCrc = version;
  // The later requests call sendHttp and use serverManager without testing them again, so both
  // must be there from this point until the check is over.
  if (services_->serverManager == nullptr || !services_->sendHttp) {
    log::Error("UpdateUI: no server addresses or HTTP service");
    ShowUpdateFailed(true);
    return;
  }
  const std::string url = services_->serverManager->gateWayServer.Url + "/gateway/routing/getCenterInfo/";
  log::Log("url " + url);
  DataForm form;
  form.AddField("platform", AppUtil::GetPlatformNameToLower());
  form.AddField("version", engine().application().version());
  // The reply may arrive after the window is destroyed; the weak pointer then gives null and the
  // reply is dropped.
  platform::Weak<UpdateUI> self(this);
  services_->sendHttp(
      url,
      [self](bool success, const std::string& text) {
        if (UpdateUI* ui = self.get()) ui->onRouting(success, text);
      },
      std::move(form));
}

void UpdateUI::onRouting(bool success, const std::string& text) {
  if (!success) return;
  if (text.empty()) {
    log::Log("====================getRealUserCenterServer:info Is Empty!====================");
    // Nothing else would ever move the screen on: say that the check failed.
    ShowUpdateFailed(true);
    return;
  }
  // An unreadable reply only skips this block; the update check below is sent either way.
  if (auto reply = Json::Deserialize<DataResult>(text)) {
    const auto& result = reply->result;
    if (const JsonValue* found = result.find("centerId"))
      if (const auto id = found->asInteger()) services_->serverManager->centerId = static_cast<int>(*id);
    std::string centerUrl;
    if (const JsonValue* found = result.find("centerUrl")) centerUrl = found->toText();
    if (!centerUrl.empty()) {
      DataForm stats;
      stats.AddField("phoneUid", services_->deviceId ? services_->deviceId() : std::string());
      stats.AddField("channel", services_->channel ? services_->channel() : std::string());
      services_->sendHttp(centerUrl + "/stats/base/deviceStats", [](bool, const std::string&) {}, std::move(stats));
    }
  }
  sendUpdateCheck();
  log::Log("getRealUserCenterServer" + platform::web::logPreview(text));
}

void UpdateUI::sendUpdateCheck() {
  DataForm form;
  form.AddField("platform", AppUtil::GetPlatformNameToLower());
  form.AddField("appversion", engine().application().version());
  form.AddField("bundleID", engine().application().identifier());
  form.AddField("appAssetVersion", localcrc);
  form.AddField("uid", services_->storedUserId ? services_->storedUserId() : std::string());
  form.AddField("show", 1);
  platform::Weak<UpdateUI> self(this);
  services_->sendHttp(
      services_->serverManager->userCenterServer.Url + "/tool/upgrade/getAppUpgradeInfo",
      [self](bool success, const std::string& text) {
        if (UpdateUI* ui = self.get()) ui->onUpdateCheck(success, text);
      },
      std::move(form));
}

// checks stays false when the server asks to skip the checks or when a client without signed sets
// got an unreadable reply; decideAfterCheck then finishes without comparing versions.
struct UpdateUI::CheckResult {
  bool checks = false;  // the reply allows the version checks
  UpdateInfo info;
};

void UpdateUI::onUpdateCheck(bool success, const std::string& text) {
  requestAnnouncements();
  platform::Weak<UpdateUI> self(this);
  SplashUI::TryToRunEventAfterClose([self] {
    if (UpdateUI* ui = self.get()) ui->AddEventItem([ui] { ui->SetPrograssValue(0.4f, true); });
  });
  CheckResult result;
  if (!success || !applyUpdateReply(text, result)) {
    SplashUI::TryToRunEventAfterClose([self] {
      if (UpdateUI* ui = self.get()) ui->ShowUpdateFailed(true);
    });
    return;
  }
  decideAfterCheck(result);
}

void UpdateUI::requestAnnouncements() {
  DataForm news;
  news.AddField("channel", 0);
  services_->sendHttp(
      services_->serverManager->userCenterServer.Url + "/tool/gamenews/getByVersion",
      [](bool ok, const std::string& reply) {
        if (!ok || Main::Instance == nullptr) return;
        if (auto list = Json::Deserialize<GonggaoResult>(reply); list && list->resultcode == 1)
          Main::Instance->GonggaoDatas = list->result;
      },
      std::move(news));
}

// Returns false only when a client with signed sets cannot read the reply. True does not mean the
// reply was read: without signed sets an unreadable one also passes, with out.checks left false.
bool UpdateUI::applyUpdateReply(const std::string& text, CheckResult& out) {
  std::string replyError;
  const auto reply = UpdateVerData::Read(text, &replyError);
  if (!reply || !reply->result) {
    log::Error("====!!!!====GetHotUpdateResourceBack Msg.result is Null===!!!!========");
    const std::string why = reply ? std::string("no \"result\"")
                                  : "not an update reply: " + platform::web::logPreview(replyError, 200);
    AssetBundleClient* c = client();
    if (c != nullptr && c->signedSets()) {
      // The packages on the phone cannot be checked against anything: the check fails.
      log::Error("Update check failed: the reply is unreadable (" + why + ")");
      return false;
    }
    log::Warning("Update check reply unreadable (" + why + ", " + std::to_string(text.size()) +
                 " bytes); the game starts without version checks");
    return true;
  }
  out.info = reply->result->map;
  Config::bundlesUrl = out.info.url;
  Config::IP = out.info.wsserver;
  if (MainPlayer::it != nullptr) MainPlayer::it->wsserver = out.info.wsserver;
  const long long force = ParseInteger<long long>(out.info.forceUpgrade).value_or(0);
  if (force != -1) {
    // Six parts are more than a version such as "1.2.3" has, and CheckUpdateApk reports an update
    // when the server's version is longer. An empty appVersion is replaced by the phone's own, so
    // the comparison finds no newer application and the packages are still checked.
    if (force == 1)
      Config::serverAppVersion = "9.9.9.9.9.9";
    else
      Config::serverAppVersion = out.info.appVersion.empty() ? engine().application().version() : out.info.appVersion;
    out.checks = true;
  }
  return true;
}

void UpdateUI::decideAfterCheck(const CheckResult& result) {
  if (!result.checks || !services_->serverManager->getUpdateOn()) {
    finishAfterSplash(0.6f);
    return;
  }
  if (AssetBundleClient* c = client()) c->downloadUrl = Config::bundlesUrl;
  const auto local = SplitText(engine().application().version(), '.');
  const auto server = SplitText(Config::serverAppVersion, '.');
  if (CheckUpdateApk(local, server)) {
    ShowUpdateApk();
    return;
  }
  // The last local number decides between the resource check and an application that is
  // newer than the server's; a number that is missing or not a number cannot say it is newer.
  const std::size_t last = local.size() - 1;
  // With "1.2.3" on the phone, a server "1.2.3" or "1.2.7" leads to the package check, while
  // "1.2.2" ends the check because 2 is below 3.
  const auto serverLast = last < server.size() ? ParseInteger<long long>(server[last]) : std::nullopt;
  const auto localLast = ParseInteger<long long>(local[last]);
  if (!serverLast || !localLast || *serverLast >= *localLast) {
    CheckNeedUpdate(result.info.appAssetVersion);
  } else {
    finishAfterSplash(0.6f);
  }
}

void UpdateUI::finishAfterSplash(float bar) {
  platform::Weak<UpdateUI> self(this);
  SplashUI::TryToRunEventAfterClose([self, bar] {
    UpdateUI* ui = self.get();
    if (ui == nullptr) return;
    ui->AddEventItem([ui, bar] { ui->SetPrograssValue(bar, true); });
    ui->UpdateFinish();
  });
}

bool UpdateUI::CheckUpdateApk(const std::vector<std::string>& localVersions,
                              const std::vector<std::string>& serverVersions) {
  // A longer server version counts as newer whatever its numbers are: "1.2" against "1.2.0" gives
  // true.
  if (localVersions.size() < serverVersions.size()) return true;
  // The phone's last number is left out and is judged in decideAfterCheck. "1.2.3" against "1.3.0"
  // is decided by 3 over 2 and gives true; against "1.2.9" the loop finds no difference and gives
  // false. Parts that are not numbers count as 0.
  for (std::size_t i = 0; i + 1 < localVersions.size() && i < serverVersions.size(); ++i) {
    const long long local = ParseInteger<long long>(localVersions[i]).value_or(0);
    const long long server = ParseInteger<long long>(serverVersions[i]).value_or(0);
    if (server > local) return true;
    if (server < local) return false;
  }
  return false;
}

void UpdateUI::ShowUpdateApk() {
  if (platform::ui::ProgressBar* bar = LoadingNode.get()) bar->sceneObject().setActive(false);
  platform::Weak<UpdateUI> self(this);
  ShowTipsBox(
      "", "",
      [self, services = services_] {
        // The launch stops at this box, as no further step is queued. The delegate shares
        // ownership of the services, so quitting through them works without the window; only the
        // fallback needs it.
        if (services->quit)
          services->quit();
        else if (UpdateUI* ui = self.get())
          ui->engine().application().quit(0);
      },
      nullptr, 0, 0);
}

void UpdateUI::CheckNeedUpdate(const std::string& serverCrc) {
  log::Log("CheckNeedUpdate localcrc:" + localcrc + "___servercrc:" + serverCrc);
  if (serverCrc == localcrc) {
    UpdateFinish();
    return;
  }
  if (services_->sendAnalyticsEvent) services_->sendAnalyticsEvent("HotUpdateStart");
  isNeedUpdate = true;
  startRoutine(checkRoutine(serverCrc));
}

// serverCrc is taken by value because the routine can outlive the caller's string: it suspends
// while requests run, and onUpdateCheck, which owns the result, returns.
platform::Routine UpdateUI::checkRoutine(std::string serverCrc) {
  AssetBundleClient* c = client();
  if (c == nullptr || c->web == nullptr) {
    log::Error("下载资源更新列表错误：no package client");
    UpdateFinish();
    co_return;
  }
  std::string listUrl = c->downloadUrl;
  // The placeholder gets the platform name with "bundleInfos" joined on, so a name of "Android"
  // gives "AndroidbundleInfos". The change is made on a copy, which leaves c->downloadUrl with its
  // placeholder.
  ReplaceAll(listUrl, "[platform]", AppUtil::GetPlatformName() + "bundleInfos");
  const platform::web::WebRequest list = c->web->get(AssetBundleClient::FillUrlValues(listUrl), c->textOptions());
  co_await UntilDone(list);
  if (!list.succeeded()) {
    log::Log("下载资源更新列表错误：" + list.error());
    if (c->signedSets()) {
      // Without the signed list nothing can be verified: never fall back to unverified packages.
      log::Error("Update failed: the bundle-info list could not be fetched (" + list.error() +
                 "); a signed set needs it");
      ShowUpdateFailed(false);
      co_return;
    }
    log::Warning("Update skipped: the bundle-info list could not be fetched (" + list.error() +
                 "); the game starts with the packages on the phone");
    UpdateFinish();
    co_return;
  }
  const std::string& text = list.text();
  log::Log("==========update========infos====:" + platform::web::logPreview(text));
  if (c->signedSets()) {
    const platform::web::WebRequest signature =
        c->web->get(AssetBundleClient::FillUrlValues(listUrl) + std::string(platform::packages::kSignatureSuffix),
                    c->textOptions());
    co_await UntilDone(signature);
    // why holds the first failure and stays empty while there is none. The signature is checked
    // against the text as received, before BundleInfos::Read parses it.
    std::string why = signature.succeeded() ? std::string() : "its signature: " + signature.error();
    if (why.empty() && !platform::crypto::verifySignedFile(c->packagePublicKey, platform::packages::kBundleInfoListKind,
                                                          text, signature.text(), &why))
      why = "its signature: " + why;
    if (!why.empty()) {
      log::Error("Update failed: the bundle-info list is not signed by the configured key (" + why + ")");
      ShowUpdateFailed(false);
      co_return;
    }
  }
  std::string listError;
  auto infos = BundleInfos::Read(text, &listError);
  const bool haveList = infos && !infos->crcs.empty();
  // MissingHashes describes what is missing, and empty text means nothing is. It is asked only for
  // signed sets; others go on without the hashes.
  if (haveList && c->signedSets()) {
    if (const std::string missing = infos->MissingHashes(); !missing.empty()) {
      log::Error("Update failed: the signed bundle-info list gives " + missing);
      ShowUpdateFailed(false);
      co_return;
    }
  }
  if (infos) c->bundleMain = infos->main;
  // A list that reads well but names no package counts as no list. Signed sets fail on it; others
  // go on and give CheckUpdates a null pointer.
  if (!haveList) {
    const std::string why = infos ? std::string("it names no package")
                                  : "not a bundle-info list: " + platform::web::logPreview(listError, 200);
    if (c->signedSets()) {
      log::Error("Update failed: the bundle-info list is unusable (" + why + "); a signed set needs it");
      ShowUpdateFailed(false);
      co_return;
    }
    log::Warning("Bundle-info list unusable (" + why + ", " + std::to_string(text.size()) +
                 " bytes); checking every package against the server's manifests");
  }
  // Each keepWaiting() performs one step, so the loop asks once a frame. infos lives in this
  // routine's frame, which keeps the pointer to its crcs valid while the check runs.
  auto check = c->CheckUpdates(serverCrc, haveList ? &infos->crcs : nullptr);
  while (check->keepWaiting()) co_await platform::WaitForEndOfFrame{};
  if (check->isError()) {
    log::Error("获取更新错误");
    ShowUpdateFailed(false);
    co_return;
  }
  if (check->needUpdateAssets().empty()) {
    UpdateFinish();
    co_return;
  }
  auto all = c->UpdateAll(check);
  const bool chinese = (services_->language ? services_->language() : std::string()) == "chinese";
  while (all->keepWaiting()) {
    // The cast cuts the fraction off: a progress of 0.456 shows as 45%.
    if (platform::ui::Label* label = progressText.get())
      label->text = std::string(chinese ? "正在下载" : "Downloading...") +
                    std::to_string(static_cast<int>(all->progress() * 100)) + "%";
    co_await platform::WaitForEndOfFrame{};
  }
  if (all->isError()) {
    log::Error("下载错误");
    ShowUpdateFailed(false);
    co_return;
  }
  // Set before UpdateFinish, whose steps can lead to startLogin, which passes the flag to
  // openLogin.
  isUpdateResources = true;
  UpdateFinish();
  if (services_->sendAnalyticsEvent) services_->sendAnalyticsEvent("HotUpdateEnd");
}

void UpdateUI::ShowUpdateFailed(bool checkFailed) {
  failureShown_ = true;
  setActive(UpdateFailed, true);
  // A failed check shows the second label and leaves the bar as it is; a failure in checkRoutine
  // shows the first label and hides the bar. Callers return right after, without queuing the
  // closing steps, so the launch stays on this panel.
  if (checkFailed) {
    setActive(UpdateFailedLabel2, true);
    return;
  }
  setActive(UpdateFailedLabel1, true);
  setActive(UpdateFailedLabel2, false);
  if (platform::ui::ProgressBar* bar = LoadingNode.get()) bar->sceneObject().setActive(false);
}

void UpdateUI::UpdateFinish() {
  platform::Weak<UpdateUI> self(this);
  // The first of two steps. It ends when the bar reaches 0.8, or at once without a bar, and so
  // starts the second.
  AddEventItem([self] {
    UpdateUI* ui = self.get();
    if (ui == nullptr) return;
    if (AssetManager::Instance != nullptr) {
      AssetManager::Instance->PreloadAsset(
          "prefabs/LuaManager", "prefabs/LuaManager.prefab", "SceneObject",
          [](std::shared_ptr<SceneObjectTemplate> found) {
            // The manager is looked up again because the template can arrive later than the
            // request, when the manager may be gone.
            if (!found || AssetManager::Instance == nullptr) {
              log::Error("UpdateUI: no Lua manager template");
              return;
            }
            platform::Engine& engine = AssetManager::Instance->engine();
            // Its script components come up now, under the copy's name "LuaManager(Clone)".
            platform::SceneObject* copy = engine.instantiate(found->objectTemplate());
            if (copy == nullptr) return;
            copy->setName(found->objectTemplate().name());
            copy->setActive(true);
          });
    }
    ui->SetPrograssValue(0.8f, true);
  });
  AddEventItem([self] {
    UpdateUI* ui = self.get();
    if (ui == nullptr) return;
    ui->SetPrograssValue(1.0f, true);
    const Services& services = ui->services();
    if (services.loadConfig) services.loadConfig();
    ui->RefreshRondomTip();
    if (services.startGame) services.startGame();
    ui->CheckBillborad();
  });
}

void UpdateUI::CheckBillborad() {
  platform::Weak<UpdateUI> self(this);
  // The template itself is ignored, so a failed preload goes on the same way. Login starts
  // directly when no board is due or none can be opened; otherwise it waits for onBillboradClosed.
  auto next = [self](std::shared_ptr<SceneObjectTemplate>) {
    UpdateUI* ui = self.get();
    if (ui == nullptr) return;
    if (Main::Instance == nullptr || !Main::Instance->checkIsshowBillborad()) {
      ui->startLogin();
      return;
    }
    std::shared_ptr<const Services> services = ui->services_;
    if (!services->openBillboard) {
      ui->startLogin();
      return;
    }
    services->openBillboard([services] {
      // The board came up after the launch screen had gone: nothing will wait for it.
      if (UpdateUI::instance == nullptr) {
        if (services->closeBillboard) services->closeBillboard();
        if (Main::Instance != nullptr) Main::Instance->markBillbroadData();
      }
    });
  };
  if (AssetManager::Instance != nullptr)
    AssetManager::Instance->PreloadAsset("UIGo/BillboradUI", "UIGo/BillboradUI.prefab", "SceneObject", next);
  else
    next(nullptr);
}

void UpdateUI::onBillboradClosed(const std::string& mainevent) {
  if (mainevent != "gonggaoIsClosed") return;
  if (Main::Instance != nullptr) Main::Instance->markBillbroadData();
  startLogin();
}

void UpdateUI::startLogin() {
  // Login can be asked for by CheckBillborad and by the board's closing event; the flag lets the
  // first one through and drops the rest.
  if (loginStarted_) return;
  loginStarted_ = true;
  if (services_->openLogin)
    services_->openLogin(isUpdateResources);
  else
    log::Warning("UpdateUI: no login window to open");
  TryClose(nullptr);
}

void UpdateUI::TryClose(LinkedDelegate callback) {
  if (instance == nullptr) {
    if (callback) callback();
    return;
  }
  instance->startRoutine(instance->fadeOut(std::move(callback)));
}

platform::Routine UpdateUI::fadeOut(LinkedDelegate callback) {
  auto* panel = sceneObject().getComponent<platform::ui::Panel>();
  if (panel == nullptr) panel = sceneObject().addComponent<platform::ui::Panel>();
  const float from = panel->alpha;
  const double start = engine().time();
  for (;;) {
    // Half a second from the current alpha to 0, measured on the engine's clock and not in frames:
    // after 0.25 seconds t is 0.5 and half of the starting alpha remains. The cap at 1 makes the
    // last value exactly 0.
    const double t = std::min(1.0, (engine().time() - start) / 0.5);
    panel->alpha = from * static_cast<float>(1.0 - t);
    if (t >= 1.0) break;
    co_await platform::NextFrame{};
  }
  sceneObject().setActive(false);
  engine().destroy(&sceneObject());
  if (callback) callback();
}

}  // namespace lifeshell
