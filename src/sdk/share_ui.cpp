/*
 * Turns clicks in the share windows into SDK calls and share results into reward events for the
 * scripts. In ShareUI, awake binds the buttons, a click passes through clickPlatform to
 * SdkManager, and the callback built by Initdata records the platform and calls the Lua manager.
 * Initdata must run before a click so that the callback, tuid and type are set; sharedlist and
 * iscanclick then decide whether a click counts. Share2UI shares an invitation text filled with
 * the player's nickname. MySDK forwards device calls to GameSDKInterface and saves camera pictures
 * in a routine that waits for the file to appear.
 */
#include "sdk/share_ui.h"

#include <algorithm>
#include <chrono>
#include <ctime>
#include <filesystem>
#include <utility>

#include "platform/device/device.h"
#include "platform/device/share_sdk.h"
#include "platform/images/images.h"
#include "platform/engine/camera.h"
#include "platform/engine/engine.h"
#include "platform/engine/registry.h"
#include "platform/log/log.h"
#include "platform/render/screen.h"
#include "platform/ui/controls.h"
#include "sdk/game_sdk_interface.h"
#include "sdk/pay_manager.h"
#include "sdk/sdk_hooks.h"
#include "sdk/sdk_manager.h"
#include "session/main_player.h"

namespace lifeshell {

namespace share = platform::device::share;

namespace {

// Runs `click` when the button on the child `name` of `window` is clicked.
void bind(platform::SceneObject& window, std::string_view name, std::function<void()> click) {
  // A missing child, or one without a Button, is skipped, so a window layout may leave out
  // platforms.
  platform::SceneObject* child = window.find(name);
  auto* button = child ? child->getComponent<platform::ui::Button>() : nullptr;
  if (button) button->onClick.add(std::move(click));
}

}  // namespace

// --- ShareUI ---

ShareUI* ShareUI::OpenWindow() { return WindowBase::OpenWindowAs<ShareUI>("ShareUI", WindowType::MainType); }

void ShareUI::awake() {
  platform::SceneObject& w = sceneObject();
  bind(w, "moments", [this] { ClickMoments(); });
  bind(w, "weixin", [this] { ClickWeiXin(); });
  bind(w, "alipay", [this] { ClickAliPay(); });
  bind(w, "weibo", [this] { ClickWeiBo(); });
  bind(w, "facebook", [this] { ClickFaceBook(); });
  bind(w, "twitter", [this] { ClickTwitter(); });
  bind(w, "qq", [this] { ClickQQ(); });
  bind(w, "qzone", [this] { ClickQZone(); });
  bind(w, "ios", [this] { ClickIOSShare(); });
  bind(w, "album", [this] { ClickAlbum(); });
  bind(w, "close", [this] { OnClose(); });
}

// Emptying sharedlist makes every platform available again. The click lock is not touched here;
// OnClose releases it.
void ShareUI::resetData() {
  sharedlist.clear();
  sharedCallback = nullptr;
  CloseCallback = nullptr;
  tuid = -1;
  type = -1;
}

// The reset has to come first because it clears the same fields that are set right after it.
void ShareUI::Initdata(SharedCallback sharedcall, std::function<void()> closeCall, std::int64_t tuid_, int type_) {
  resetData();
  CloseCallback = std::move(closeCall);
  tuid = tuid_;
  type = type_;
  // A share may report after the window is gone, so the callback holds a weak reference instead of
  // `this`. In that case it returns early, and the caller's own callback is not run either.
  platform::Weak<ShareUI> self(this);
  sharedCallback = [self, sharedcall = std::move(sharedcall)](int p) {
    ShareUI* ui = self.get();
    if (!ui) return;
    // A platform is listed when its share reports back, not when it is clicked, so a share that
    // never reports can be tried again. The search keeps a repeated report from adding a second
    // entry.
    if (std::find(ui->sharedlist.begin(), ui->sharedlist.end(), p) == ui->sharedlist.end()) ui->sharedlist.push_back(p);
    if (sharedcall) sharedcall(p);
    platform::log::Error("=============onShareSuccesGetReward0====sharedPlatType=" + std::to_string(p));
    ui->onShareSuccesGetReward(p, ui->tuid, ui->type);
  };
}

// Builds the JSON by hand, which needs no escaping because all three values are integers. Platform
// 5, tuid 12 and type 3 give {"platType":5,"tuid":12,"type":3}.
void ShareUI::onShareSuccesGetReward(int p, std::int64_t tuid_, int type_) {
  platform::log::Error("=============onShareSuccesGetReward======sharedPlatType=" + std::to_string(p) +
                       "===tuid=" + std::to_string(tuid_) + "=============type=" + std::to_string(type_));
  const std::string json = "{\"platType\":" + std::to_string(p) + ",\"tuid\":" + std::to_string(tuid_) +
                           ",\"type\":" + std::to_string(type_) + "}";
  sdkHooks().callLuaMng("onShareSuccesGetReward", json);
}

// Blocks further clicks for two seconds, so a quick double click starts one share.
platform::Routine ShareUI::clickLock() {
  iscanclick = false;
  co_await platform::WaitForSeconds{2};
  iscanclick = true;
  // An empty handle tells lockClicks and OnClose that no wait is running.
  waitclickRoutine = {};
}

void ShareUI::lockClicks() {
  // A wait still running would unlock the buttons before the new two seconds are over.
  if (waitclickRoutine) stopRoutine(waitclickRoutine);
  waitclickRoutine = startRoutine(clickLock());
}

// Ignores the click while the lock is on or when this platform has already reported a share since
// the last reset. A null logLine only means nothing is logged.
void ShareUI::clickPlatform(int platformType, const char* logLine) {
  if (!iscanclick || std::find(sharedlist.begin(), sharedlist.end(), platformType) != sharedlist.end()) return;
  if (logLine) platform::log::Log(logLine);
  lockClicks();
  if (SdkManager::instance) SdkManager::instance->ShowToShareNoJie(platformType, sharedCallback, tuid, type);
}

void ShareUI::ClickMoments() { clickPlatform(share::kWechatMoments, "===ClickWeChatMoments"); }
void ShareUI::ClickWeiXin() { clickPlatform(share::kWechat, "===ClickWeiXin"); }
void ShareUI::ClickAliPay() { clickPlatform(share::kAlipaySocial, "ClickAliPay"); }
void ShareUI::ClickWeiBo() { clickPlatform(share::kSinaWeibo, nullptr); }
void ShareUI::ClickFaceBook() { clickPlatform(share::kFacebook, nullptr); }
void ShareUI::ClickTwitter() { clickPlatform(share::kTwitter, nullptr); }
void ShareUI::ClickQQ() { clickPlatform(share::kQQ, "===ClickQQ"); }
void ShareUI::ClickQZone() { clickPlatform(share::kQZone, "===ClickQZone"); }

// Saves the screenshot file that already exists instead of taking a new one. It respects the click
// lock but not sharedlist, so the picture can be saved repeatedly in one opening.
void ShareUI::ClickAlbum() {
  if (!iscanclick) return;
  platform::log::Log("===ClickAlbum");
  lockClicks();
  if (PayManager::instance && SdkManager::instance)
    PayManager::instance->SavePhoto(SdkManager::instance->DataFile(SdkManager::instance->screenShotPath), "ScreenShot");
}

void ShareUI::OnClose() {
  // A stopped routine never reaches the line that sets iscanclick back to true, so it is done
  // here. Otherwise the window would ignore clicks when it is shown again.
  if (waitclickRoutine) {
    stopRoutine(waitclickRoutine);
    waitclickRoutine = {};
    iscanclick = true;
  }
  if (CloseCallback) {
    auto close = CloseCallback;  // the callback may open the window again
    close();
  }
  resetData();
  HideWindow();
}

// --- Share2UI ---

Share2UI* Share2UI::OpenWindow() { return WindowBase::OpenWindowAs<Share2UI>("Share2UI", WindowType::MainType); }

void Share2UI::awake() {
  platform::SceneObject& w = sceneObject();
  bind(w, "weixin", [this] { ClickWeiXin(); });
  bind(w, "facebook", [this] { ClickFaceBook(); });
  bind(w, "alipay", [this] { ClickAliPay(); });
  bind(w, "close", [this] { HideWindow(); });
}

void Share2UI::HideWindow() { sceneObject().setActive(false); }

void Share2UI::InitData() { SdkManager::RequestShareUrl(); }

std::string Share2UI::invitation() const {
  std::string text = sdkHooks().getText("Common_game_desc");
  std::string nickname;
  if (MainPlayer::it && MainPlayer::it->userProfile) nickname = MainPlayer::it->userProfile->nickname;
  // The search resumes after the inserted nickname, so a nickname that itself contains "{0}" is
  // not expanded again and the loop ends. With "Hi {0}!" and the nickname "{0}x", the match is at
  // 3 and the next search starts at 7, on the "!". Without a profile the placeholder is simply
  // removed.
  for (std::size_t at = text.find("{0}"); at != std::string::npos; at = text.find("{0}", at + nickname.size()))
    text.replace(at, 3, nickname);
  return text;
}

void Share2UI::ClickWeiXin() {
  if (SdkManager::instance) SdkManager::instance->ShowGameToMyFriends(invitation(), share::kWechat, nullptr);
}

void Share2UI::ClickFaceBook() {
  if (SdkManager::instance) SdkManager::instance->ShowGameToMyFriendsFaceBook(invitation(), nullptr);
}

void Share2UI::ClickAliPay() { platform::log::Log("ClickAliPay"); }

// --- MySDK ---

std::string MySDK::GetUUid() { return GameSDKInterface::instance().GetUUid(); }
void MySDK::InstallApk(const std::string& path) { GameSDKInterface::instance().InstallApk(path); }
void MySDK::InitPay(const std::string& payIds) { GameSDKInterface::instance().InitPay(payIds, nullptr); }
void MySDK::Pay(const std::string& payId) { GameSDKInterface::instance().Pay(payId); }

void MySDK::StartLocate(std::function<void(const std::string&)> cb, const std::string& content) {
  // Stored before the request, so a result that arrives during the call already finds it. It stays
  // set afterwards, and a later StartLocate replaces it.
  locateCB = std::move(cb);
  GameSDKInterface::instance().StartLocate(content);
}

// Keeps the latest result in amapLocate even when no callback is set.
void MySDK::OnLocationFinish(const std::string& result) {
  amapLocate = result;
  if (locateCB) locateCB(result);
}

std::string MySDK::GetCurTime() {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  // tm_year counts from 1900 and tm_mon from 0, hence the additions. Fields are not padded: 5
  // March 2024, 07:08:09 gives "202435789".
  return std::to_string(local.tm_year + 1900) + std::to_string(local.tm_mon + 1) + std::to_string(local.tm_mday) +
         std::to_string(local.tm_hour) + std::to_string(local.tm_min) + std::to_string(local.tm_sec);
}

void MySDK::GetFenXiangImg(int platformType, const platform::Camera* camera, float, float, float width, float height,
                           bool) {
  // The size is truncated to whole pixels, so a width of 100.9 renders 100.
  startRoutine(fenXiangImg(platformType, camera, static_cast<int>(width), static_cast<int>(height)));
}

// The camera is used only before the first wait, so it need not live on while the routine waits
// for the file.
platform::Routine MySDK::fenXiangImg(int platformType, const platform::Camera* camera, int width, int height) {
  // The camera's view in a picture of its own, read back as RGB.
  platform::render::Texture shot;
  if (camera) shot = platform::render::renderToTexture(engine(), *camera, width, height);
  // Every fourth byte, starting at index 3, is a pixel's alpha; setting it to 255 makes the
  // picture opaque. An empty picture skips the loop.
  for (std::size_t i = 3; i < shot.pixels.size(); i += 4) shot.pixels[i] = 255;
  const std::string name = filename + GetCurTime();
  // On the phone the writable folder's fourth parent is the shared storage, whose camera folder
  // is the album. Here the same place is the simulated phone's album: the path is not followed
  // out of the application's folders on a desktop.
  std::string path = engine().application().persistentDataPath() + "/../../../../DCIM/Camera/" + name;
  // Without a phone or its shared storage there is nowhere to write, so the routine ends here; the
  // path built above serves only the warning.
  platform::device::SimulatedDevice* phone = CurrentActivity();
  if (!phone || phone->externalStorageDirectory().empty()) {
    platform::log::Warningf("camera picture not written: the phone has no shared storage for {}", path);
    co_return;
  }
  path = phone->externalStorageDirectory() + "/DCIM/Camera/" + name;
  std::string why;
  if (!platform::render::writeJpeg(shot, platform::images::kDefaultJpegQuality, path, &why))
    platform::log::Warningf("camera picture not written: {}", why);
  // Checks once per frame, for at most about one second of engine time, instead of blocking the
  // engine. The error_code overload keeps a file system error from throwing inside the routine.
  const double started = engine().time();
  std::error_code ec;
  while (!std::filesystem::exists(path, ec) && engine().time() - started <= 1) co_await platform::NextFrame{};
  if (!std::filesystem::exists(path, ec)) {
    platform::log::Log("截屏出错");
    co_return;
  }
  // Only platform type 0 hands the file on to the bridge; for other values the work ends with the
  // written file.
  if (platformType == 0) GameSDKInterface::instance().SavePng(path, name);
}

// Registers the three components under their type names; `filename`, the prefix of saved pictures,
// is the one member also registered as a field.
void RegisterShareWindows(platform::ComponentRegistry& registry) {
  registry.add<ShareUI>(ShareUI::kTypeName);
  registry.add<Share2UI>(Share2UI::kTypeName);
  registry.add<MySDK>(MySDK::kTypeName).field("filename", &MySDK::filename);
}

}  // namespace lifeshell
