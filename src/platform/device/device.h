#pragma once
// The phone's side of the application, simulated: the current activity with its named
// operations, the operating system's services that the shell reaches through it (secure
// settings, application metadata, clipboard, package manager with launcher aliases, file
// provider, installer, media scanner, permissions, toasts, the photo album) and the publisher's
// account, payment and advertising SDK behind the activity's "requestSdk..." operations.
//
// Deterministic: everything comes from a DeviceConfig (usually the settings file's "device.*"
// keys); the SDK answers a later frame with the listener messages, sent by name to the scene
// object registered with setListenerObjectName, through SceneObject::sendMessage. Tests and
// scripts can replace the next answers of an operation (scriptNext, failNextPayment).
//
// Main thread only. Knows nothing of the game beyond the message and operation names.
#include <cstdint>
#include <deque>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "platform/device/call.h"
#include "platform/device/share_sdk.h"
#include "platform/device/location.h"
#include "platform/engine/engine.h"
#include "platform/images/images.h"

namespace platform {
class Settings;
}

namespace platform::device {

// The user the publisher SDK logs in.
struct SdkUser {
  std::string userId;
  std::string userName;
  std::string vsign;
  std::string time;
};

// Package manager states of a component (an activity alias).
enum class ComponentState { Default = 0, Enabled = 1, Disabled = 2 };
constexpr int kDontKillApp = 1;

// Intent flags and actions the shell uses.
constexpr int kFlagGrantReadUriPermission = 0x00000001;
constexpr int kFlagActivityNewTask = 0x10000000;
inline constexpr std::string_view kActionView = "android.intent.action.VIEW";
inline constexpr std::string_view kActionMediaScannerScanFile =
    "android.intent.action.MEDIA_SCANNER_SCAN_FILE";
inline constexpr std::string_view kPackageArchiveType = "application/vnd.android.package-archive";
inline constexpr std::string_view kWriteExternalStorage = "android.permission.WRITE_EXTERNAL_STORAGE";

struct DeviceConfig {
  // The secure setting ANDROID_ID; nothing when the device has none.
  std::optional<std::string> androidId;
  std::string packageName = "com.example.lifesim";
  // The application's manifest metadata (TOVIX_GAMEID, TOVIX_PLATFORM ...).
  std::map<std::string, std::string> metadata;
  int apiLevel = 31;
  // Launcher aliases declared in the manifest, with their package manager states.
  std::map<std::string, ComponentState> launcherAliases{
      {"com.qv.lumora.MainAliasActivity", ComponentState::Default},
      {"com.qv.lumora.MainEngineActivity", ComponentState::Default}};
  // Authority of the declared file provider; empty means package name + ".fileprovider".
  std::string fileProviderAuthority;
  // External storage root (the album is its "/DCIM/Camera"); empty: no external storage.
  std::string externalStorage;
  bool storagePermissionGranted = true;
  int batteryLevel = 100;
  // When not empty, "ShowToast" answers this text instead of the level (a phone's odd answer).
  std::string batteryText;
  // False: the engine's player class has no current activity.
  bool hasActivity = true;

  // --- publisher SDK ---
  SdkUser sdkUser;
  int answerFrames = 1;          // frames between a request and its answer (at least 1)
  bool loginFails = false;       // login answers onLoginFailure
  bool payFails = false;         // payments answer onPayFailure
  std::string payFailMessage = "pay failed";
  bool rewardedAdFails = false;  // rewarded ads answer onRewardedAdPlayFailure
  bool adInitFails = false;      // init answers onAdInitFailure after onInitSuccess
  bool exitConfirmed = true;     // exit answers onExitGame, else onContinueGame
  bool realNameVerified = true;
  bool adult = true;
  int age = 18;
  std::string archiveDownloadAddress = "https://archives.invalid/save.dat";

  // The location service (device.location.*).
  LocationConfig location;

  // Reads app.identifier and device.*: androidId, metadata, apiLevel, batteryLevel,
  // launcherAliases (object alias -> "enabled" / "disabled" / "default"), fileProviderAuthority,
  // externalStorage, storagePermission, sdkUser, sdk.{answerFrames, loginFails, payFails,
  // payFailMessage, rewardedAdFails, adInitFails, exitConfirmed}, realName.{verified, adult, age}.
  static DeviceConfig fromSettings(const Settings& settings);

  // --- the social share SDK (device.share.*) ---
  ShareConfig share;
};

struct Intent {
  std::string action;
  std::string data;  // URI
  std::string type;
  int flags = 0;
};

struct Clip {
  std::string label;
  std::string text;
};

// A message sent, or about to be sent, to a scene object.
struct Message {
  std::string object;
  std::string method;
  std::string text;
};

// A request the publisher SDK received, with its arguments as texts ("true" / "false" for
// flags).
struct SdkRequest {
  std::string method;
  std::vector<std::string> args;
};

class SimulatedDevice {
 public:
  // Adds a frame hook to `engine` and removes it again when destroyed: destroy the device
  // before the engine.
  SimulatedDevice(Engine& engine, DeviceConfig config);
  ~SimulatedDevice();
  SimulatedDevice(const SimulatedDevice&) = delete;
  SimulatedDevice& operator=(const SimulatedDevice&) = delete;

  const DeviceConfig& config() const { return config_; }
  DeviceConfig& config() { return config_; }

  // --- the activity ---
  // Whether the engine's player class has a current activity.
  bool hasActivity() const { return config_.hasActivity; }
  // A named operation of the activity ("requestSdkPay", "ShowToast", "setListenerObjectName"
  // ...). Unknown names and wrong argument lists fail like a missing Java method.
  CallResult call(std::string_view method, const std::vector<Arg>& args = {});
  const std::string& packageName() const { return config_.packageName; }
  int apiLevel() const { return config_.apiLevel; }

  // --- operating system ---
  // Settings.Secure.getString; nothing for an unknown or unset name.
  std::optional<std::string> secureSetting(std::string_view name) const;
  // The metadata of a package's application info (GET_META_DATA); null for an unknown package.
  const std::map<std::string, std::string>* applicationMetaData(std::string_view package) const;

  void setPrimaryClip(Clip clip) { clip_ = std::move(clip); }
  const std::optional<Clip>& primaryClip() const { return clip_; }

  // Package manager: an undeclared component fails (error text), as the system's does.
  CallResult componentEnabledSetting(std::string_view component) const;
  CallResult setComponentEnabledSetting(std::string_view component, ComponentState state, int flags);
  // How many setComponentEnabledSetting calls changed something.
  int componentChanges() const { return componentChanges_; }

  // FileProvider.getUriForFile: a content URI for a file, or an error when the authority is not
  // the declared one.
  CallResult uriForFile(std::string_view authority, std::string_view path) const;
  static std::string uriFromFile(std::string_view path) { return "file://" + std::string(path); }

  // startActivity: a VIEW intent for a package archive is the installer's; it is recorded, not
  // run. A content URI must come from the file provider and carry the read grant.
  CallResult startActivity(const Intent& intent);
  const std::vector<Intent>& startedActivities() const { return started_; }
  // Files the package installer was asked to install (paths as given).
  const std::vector<std::string>& installs() const { return installs_; }

  // sendBroadcast: the media scanner records "file://" URIs it was asked to scan.
  void sendBroadcast(const Intent& intent);
  const std::vector<std::string>& scannedFiles() const { return scanned_; }

  // The location service; it advances with the device's frames.
  LocationService& location() { return location_; }
  const LocationService& location() const { return location_; }
  // The social share SDK: WeChat and Facebook authorisation, shares.
  ShareClient& share() { return share_; }

  bool checkSelfPermission(std::string_view permission) const;
  // Recorded; the answer never comes back to the caller (as the shell does not wait for it).
  void requestPermissions(std::vector<std::string> permissions, int requestCode);
  const std::vector<std::vector<std::string>>& permissionRequests() const { return permissionRequests_; }

  void showToast(std::string text) { toasts_.push_back(std::move(text)); }
  const std::vector<std::string>& toasts() const { return toasts_; }

  // External storage; "" when there is none.
  const std::string& externalStorageDirectory() const { return config_.externalStorage; }
  // BitmapFactory.decodeFile and Bitmap.compress(JPEG, quality).
  std::optional<images::Image> decodeFile(const std::string& path) const;
  bool compressJpeg(const images::Image& image, int quality, const std::string& path) const;

  // --- publisher SDK ---
  // The object that receives the listener messages; "" before setListenerObjectName.
  const std::string& listenerObject() const { return listener_; }
  const std::vector<SdkRequest>& sdkRequests() const { return requests_; }
  // The next request `method` ("requestSdkPay") answers with exactly these messages (method,
  // JSON text) instead of its usual ones; an empty list means it is never answered.
  void scriptNext(std::string method, std::vector<std::pair<std::string, std::string>> answers);
  // The next payment fails: onPayFailure with `message` and `orderId` (the request's own order
  // id when empty).
  void failNextPayment(std::string message, std::string orderId = {});

  // Sends `method(text)` to the active object named `object` after `frames` frames (0: now).
  // A missing object or an unhandled message is logged as a warning, as the engine's bridge does.
  void sendMessage(std::string object, std::string method, std::string text, int frames = 0);
  // Messages waiting for their frame, and every message delivered so far.
  const std::deque<std::pair<std::int64_t, Message>>& pending() const { return pending_; }
  const std::vector<Message>& delivered() const { return delivered_; }

 private:
  CallResult sdkRequest(std::string_view method, const std::vector<Arg>& args);
  void answer(std::string method, std::string json);
  void deliverDue();
  void deliver(const Message& message);

  Engine& engine_;
  DeviceConfig config_;
  Engine::HookId hook_ = 0;
  LocationService location_;
  ShareClient share_;
  std::optional<Clip> clip_;
  int componentChanges_ = 0;
  std::vector<Intent> started_;
  std::vector<std::string> installs_;
  std::vector<std::string> scanned_;
  std::vector<std::vector<std::string>> permissionRequests_;
  std::vector<std::string> toasts_;
  std::string listener_;
  std::vector<SdkRequest> requests_;
  std::map<std::string, std::deque<std::vector<std::pair<std::string, std::string>>>, std::less<>> scripted_;
  std::deque<std::pair<std::string, std::string>> payFailures_;  // message, order id
  std::deque<std::pair<std::int64_t, Message>> pending_;
  std::vector<Message> delivered_;
};

}  // namespace platform::device
