/*
 * Carries out the shell's requests on the phone by two routes. System operations go through jo,
 * the activity fetched at construction, while account, role, payment and ad operations go to the
 * TovixSdkManager instance, looked up at each call. A missing target ends the operation, in most
 * cases with a log entry, and failures reported by the device are not thrown to the caller. Paths
 * to install or to copy into the album must first pass ownedPath, and rewarded ads can be
 * simulated through PayManager.
 */
#include "sdk/sdk_interface_android.h"

#include <filesystem>

#include "core/config.h"
#include "update/file_utility.h"
#include "platform/device/device.h"
#include "platform/log/log.h"
#include "sdk/pay_manager.h"
#include "sdk/sdk_hooks.h"
#include "sdk/tovix_sdk_manager.h"

namespace lifeshell {

namespace device = platform::device;
namespace log = platform::log;

namespace {

// Looks the instance up afresh for each operation, so a manager created after this object is still
// found. The operation name only serves the log; callers must test the result for null.
TovixSdkManager* sdkManager(const char* operation) {
  if (!TovixSdkManager::Instance)
    log::Errorf("SDKInterfaceAndroid.{}: TovixSdkManager does not exist", operation);
  return TovixSdkManager::Instance;
}

// A file name for the album: a plain name, no folder part.
bool plainFileName(const std::string& name) {
  // The name is later joined to the album folder. A separator would move the picture into another
  // folder, and a NUL would cut the path short in system calls. "cat" passes; "a/cat", ".." and
  // the empty name do not.
  return !name.empty() && name != "." && name != ".." && name.find('/') == std::string::npos &&
         name.find('\\') == std::string::npos && name.find('\0') == std::string::npos;
}

}  // namespace

// The activity is asked for once, here. Methods use the stored pointer and do not fetch it again,
// so construct this object when the activity already exists.
SDKInterfaceAndroid::SDKInterfaceAndroid(std::vector<std::string> ownedFolders)
    : jo(CurrentActivity()), ownedFolders_(std::move(ownedFolders)) {
  log::Log("SDKInterfaceAndroid");
  if (!jo) log::Error("SDKInterfaceAndroid: the player has no current activity");
}

bool SDKInterfaceAndroid::haveActivity(const char* operation) const {
  if (jo) return true;
  log::Errorf("SDKInterfaceAndroid.{}: current activity is null", operation);
  return false;
}

// The first folder that contains the path wins. Empty folder entries are skipped, and with an
// empty list every path counts as outside, so InstallApk and SavePng then refuse everything.
std::string SDKInterfaceAndroid::ownedPath(const std::string& path) const {
  for (const auto& folder : ownedFolders_) {
    if (folder.empty()) continue;
    if (std::string inside = PathInsideFolder(folder, path); !inside.empty()) return inside;
  }
  return {};
}

// --- SDKCall: errors of the native side are logged and swallowed ---

void SDKInterfaceAndroid::SDKCall(const std::string& method) { SDKCallResult(method, {}); }

void SDKInterfaceAndroid::SDKCall(const std::string& method, const std::vector<device::Arg>& params) {
  SDKCallResult(method, params);
}

// A missing activity and a failed call both give nullopt. A call that succeeds with empty text
// gives an engaged optional holding "", so test the optional and not the text.
std::optional<std::string> SDKInterfaceAndroid::SDKCallResult(const std::string& method,
                                                             const std::vector<device::Arg>& params) {
  if (!haveActivity("SDKCall")) return std::nullopt;
  const device::CallResult result = jo->call(method, params);
  if (!result.ok()) {
    log::Errorf("SDKCall {} raised an exception: {}", method, result.error);
    return std::nullopt;
  }
  return result.value;
}

// --- device identity and metadata ---

std::string SDKInterfaceAndroid::GetUUid() {
  // Without an activity or the setting, the empty text still goes through UuidFromAndroidId, and
  // no error is logged here.
  std::string id;
  if (jo) id = jo->secureSetting("android_id").value_or("");
  return UuidFromAndroidId(id);
}

// Gives "" for a missing activity, missing metadata and an absent key alike, so callers cannot
// tell these from an entry whose value is empty.
std::string SDKInterfaceAndroid::readApplicationMeta(const std::string& name) {
  if (!haveActivity("readApplicationMeta")) return {};
  const auto* meta = jo->applicationMetaData(jo->packageName());
  if (!meta) return {};
  const auto it = meta->find(name);
  return it == meta->end() ? std::string() : it->second;
}

void SDKInterfaceAndroid::Copy(const std::string& content) {
  if (!haveActivity("Copy")) return;
  jo->setPrimaryClip({"data", content});
}

// --- launcher icon, installer, album ---

std::string SDKInterfaceAndroid::ChangeIcon(const std::string& targetAlias, const std::vector<std::string>& otherAliases) {
  // The answer is "success" on every path, including the failed ones; only the log shows what went
  // wrong.
  if (!haveActivity("ChangeIcon")) return "success";
  // The device reports a component's state as text, so the enum values are turned into decimal
  // text once for the comparisons below.
  const auto enabled = std::to_string(static_cast<int>(device::ComponentState::Enabled));
  const auto disabled = std::to_string(static_cast<int>(device::ComponentState::Disabled));
  const device::CallResult target = jo->componentEnabledSetting(targetAlias);
  if (!target.ok()) {
    log::Errorf("ChangeIcon: {}", target.error);
    return "success";
  }
  // When the target is already enabled the method ends here, and the other aliases are neither
  // read nor changed.
  if (target.value == enabled) return "success";
  if (auto r = jo->setComponentEnabledSetting(targetAlias, device::ComponentState::Enabled, device::kDontKillApp); !r.ok())
    log::Errorf("ChangeIcon: {}", r.error);
  // An alias whose state cannot be read is skipped, and the rest are still handled. kDontKillApp
  // matters in both steps: without it Android may stop the running app when a component changes.
  for (const auto& other : otherAliases) {
    const device::CallResult state = jo->componentEnabledSetting(other);
    if (!state.ok()) {
      log::Errorf("ChangeIcon: {}", state.error);
      continue;
    }
    if (state.value != disabled)
      jo->setComponentEnabledSetting(other, device::ComponentState::Disabled, device::kDontKillApp);
  }
  return "success";
}

void SDKInterfaceAndroid::InstallApk(const std::string& path) {
  if (!haveActivity("InstallApk")) return;
  // The path reaches the installer, so it must be a file the shell itself downloaded.
  const std::string file = ownedPath(path);
  if (file.empty()) {
    log::Errorf("InstallApk: refused {}: it lies outside the application's folders", path);
    return;
  }
  std::error_code ec;
  // The error_code form returns false for a missing or unreadable file where the other form could
  // throw; the method then ends without a log entry.
  if (!std::filesystem::is_regular_file(file, ec)) return;
  device::Intent intent{std::string(device::kActionView), {}, {}, 0};
  // From API level 24 Android rejects file URIs handed to another app, so the installer gets a
  // content URI with a read grant. The authority must match the provider declared in the manifest:
  // package "a.b" gives "a.b.fileprovider". Older systems take the plain file URI.
  if (jo->apiLevel() >= 24) {
    intent.flags = device::kFlagGrantReadUriPermission;
    const device::CallResult uri = jo->uriForFile(jo->packageName() + ".fileprovider", file);
    if (!uri.ok()) {
      log::Errorf("InstallApk: {}", uri.error);
      return;
    }
    intent.data = uri.value;
    intent.type = std::string(device::kPackageArchiveType);
  } else {
    intent.data = device::SimulatedDevice::uriFromFile(file);
    intent.type = std::string(device::kPackageArchiveType);
    intent.flags = device::kFlagActivityNewTask;
  }
  if (auto r = jo->startActivity(intent); !r.ok()) log::Errorf("InstallApk: {}", r.error);
}

void SDKInterfaceAndroid::SavePng(const std::string& path, const std::string& filename) {
  if (!haveActivity("SavePng")) return;
  const std::string source = ownedPath(path);
  if (source.empty() || !plainFileName(filename)) {
    log::Errorf("SavePng: refused {} as {}: pictures come from the application's folders and keep a plain name",
                path, filename);
    return;
  }
  const auto bitmap = jo->decodeFile(source);
  if (!bitmap) {
    log::Errorf("SavePng: {} is not a picture", path);
    return;
  }
  const std::string& storage = jo->externalStorageDirectory();
  if (storage.empty()) {
    log::Error("SavePng: the device has no external storage");
    return;
  }
  const std::filesystem::path album = std::filesystem::path(storage) / "DCIM" / "Camera";
  // The error is not examined here: if the folder could not be made, writing the picture below
  // fails and is logged.
  std::error_code ec;
  std::filesystem::create_directories(album, ec);
  if (!jo->checkSelfPermission(device::kWriteExternalStorage)) {
    // The answer comes later; the picture is written meanwhile, as before.
    jo->requestPermissions({"android.permission.READ_EXTERNAL_STORAGE", std::string(device::kWriteExternalStorage),
                            "android.permission.MOUNT_UNMOUNT_FILESYSTEMS"},
                           1);
  }
  // The extension is added to whatever name was given, so "cat" becomes "cat.jpg" and "cat.png"
  // becomes "cat.png.jpg".
  const std::string target = (album / (filename + ".jpg")).string();
  if (!jo->compressJpeg(*bitmap, 100, target)) {
    log::Errorf("SavePng: cannot write {}", target);
    return;
  }
  // Sent only after the file is written, so that the media scanner finds it and galleries can list
  // it. The URI is assembled separately from target, so a change to the album folder or the
  // extension must be made in both.
  jo->sendBroadcast({std::string(device::kActionMediaScannerScanFile),
                     "file://" + storage + "/DCIM/Camera/" + filename + ".jpg", {}, 0});
  jo->showToast("照片已保存到相册");
}

// --- publisher SDK ---

void SDKInterfaceAndroid::StartLocate(const std::string& content) {
  log::Log("==========SDKCallstartLocation=======================" + content);
}

void SDKInterfaceAndroid::StartPayApp(int payType, const std::string& json) {
  if (auto* m = sdkManager("StartPayApp")) m->pay(payType, json);
}

void SDKInterfaceAndroid::ShowRewardVideo(const std::string& tag) {
  const SdkHooks& hooks = sdkHooks();
  // In debug mode no ad is requested: closing the dialog reports success. The tag is captured by
  // copy because the dialog outlives this call, and PayManager is looked up only when it closes.
  if (hooks.adDebug()) {
    hooks.showWaitUI(false);
    hooks.showNotifyDialog2(hooks.getText("TipTitle"), "广告调试模式开启，已模拟广告播放成功", [tag] {
      if (PayManager::instance) PayManager::instance->OnRewardVideoSuccess(tag);
    });
    return;
  }
  hooks.showWaitUI(true);
  std::string placement;
  // A tag without a configured placement is logged and uses the one for "movie". The manager still
  // receives the original tag, so the two arguments may then belong to different entries.
  if (auto it = Config::TovixRewardVideoType.find(tag); it != Config::TovixRewardVideoType.end()) {
    placement = it->second;
  } else {
    log::Error("广告位没有配置" + tag);
    placement = Config::TovixRewardVideoType["movie"];
  }
  if (auto* m = sdkManager("ShowRewardVideo")) m->playRewardedAd(tag, placement);
}

void SDKInterfaceAndroid::Login() {
  if (auto* m = sdkManager("Login")) m->login();
}
// Switching is started as a logout; this method does not call login itself.
void SDKInterfaceAndroid::SwitchAccount() {
  if (auto* m = sdkManager("SwitchAccount")) m->logout();
}
// The three role reports share submitRoleInfo, and only the last word tells the events apart:
// "create", "login" or "level".
void SDKInterfaceAndroid::CreateRole(const std::string& info) {
  if (auto* m = sdkManager("CreateRole")) m->submitRoleInfo(info, "create");
}
void SDKInterfaceAndroid::EnterGame(const std::string& info) {
  if (auto* m = sdkManager("EnterGame")) m->submitRoleInfo(info, "login");
}
void SDKInterfaceAndroid::LevelUp(const std::string& info) {
  if (auto* m = sdkManager("LevelUp")) m->submitRoleInfo(info, "level");
}
void SDKInterfaceAndroid::CallUserCenter(const std::string&) {
  if (auto* m = sdkManager("CallUserCenter")) m->openUserCenter();
}

void SDKInterfaceAndroid::ShowCoreTip() { log::Error("IOS================测试======== 你对游戏的评价是！"); }

}  // namespace lifeshell
