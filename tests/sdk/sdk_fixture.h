/*
 * Gives each test a freshly wired shell whose outward calls can be read back as plain text. The
 * constructor builds from the outside in: the phone, the activity, the bridge, the hooks, and last
 * the components that use them. What the components ask of the shell lands in calls, lastClose,
 * logins and switches, while requests to the phone stay with the device and are picked out by
 * requests(). Tests steer the hooks' answers through activeWindows, adDebug and profileAge. The
 * hooks, the activity, the bridge and Config are shared by the whole process, so the destructor
 * resets them.
 */
#pragma once
// The device side assembled as the start-up code assembles it: a simulated phone as the current
// activity, the Android bridge over it, "GameManager" with PayManager, "TovixSdkManager" with the
// publisher SDK's receiver, SdkManager over an analytics stand-in, and hooks that record what
// the payment flow asked of the rest of the shell.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "core/config.h"
#include "platform/device/analytics.h"
#include "platform/device/device.h"
#include "platform/engine/engine.h"
#include "sdk/game_sdk_interface.h"
#include "sdk/pay_manager.h"
#include "sdk/sdk_hooks.h"
#include "sdk/sdk_manager.h"
#include "sdk/tovix_sdk.h"
#include "sdk/tovix_sdk_manager.h"

namespace lifeshell::testing_sdk {

namespace fs = std::filesystem;

class SdkTest : public ::testing::Test {
 protected:
  explicit SdkTest(bool useDefault = false) {
    // The process id keeps test programs running side by side apart, and the object's address does
    // the same for fixtures alive in one process.
    folder = fs::temp_directory_path() /
             ("lifeshell-sdk-" + std::to_string(::getpid()) + "-" + std::to_string(reinterpret_cast<std::uintptr_t>(this)));
    fs::create_directories(folder / "data");
    fs::create_directories(folder / "external");
    platform::device::DeviceConfig config;
    config.androidId = "";
    config.metadata = {{"TOVIX_GAMEID", "game-7"}, {"TOVIX_PLATFORM", "plat-3"}};
    config.externalStorage = (folder / "external").string();
    config.sdkUser = {"10001", "ann", "vs-1", "1700000000"};
    device.emplace(engine, config);
    // A plain pointer into this fixture. The destructor clears it in its body, while the device
    // still exists.
    SetCurrentActivity(&*device);
    GameSDKInterface::Setup({useDefault, &engine.application(), {(folder / "data").string()}});
    tovixsdk::TovixSDK::ResetInstances();
    Config::Reset();
    // Installed before the components are added, so that anything they ask for while being set up
    // is already recorded.
    installHooks();

    SceneObject* gm = engine.createObject("GameManager");
    pay = gm->addComponent<PayManager>();
    sdk = gm->addComponent<SdkManager>(&analytics);
    tovix = engine.createObject("TovixSdkManager")->addComponent<TovixSdkManager>();
  }
  ~SdkTest() override {
    // The hooks capture this fixture, so they go first. Nothing run later in the teardown can then
    // write into it.
    SetSdkHooks({});
    GameSDKInterface::Setup({});
    SetCurrentActivity(nullptr);
    tovixsdk::TovixSDK::ResetInstances();
    Config::Reset();
    // With an error code, a folder that cannot be removed does not throw out of the destructor.
    std::error_code ec;
    fs::remove_all(folder, ec);
  }

  using SceneObject = platform::SceneObject;

  void installHooks() {
    SdkHooks h;
    h.callLuaMng = [this](std::string_view m, std::string_view t) {
      calls.push_back("lua " + std::string(m) + "(" + std::string(t) + ")");
    };
    h.showLoad = [this] { calls.push_back("ShowLoad"); };
    h.closeDlg = [this] { calls.push_back("CloseDlg"); };
    // The callback is kept and not run, so a test decides when the player closes the dialog. Both
    // dialog hooks write to lastClose, so only the latest one can be closed.
    h.showNotifyDialog = [this](const std::string& text, std::function<void()> onClose) {
      calls.push_back("ShowNotifyDialog " + text);
      lastClose = std::move(onClose);
    };
    h.showNotifyDialog2 = [this](const std::string& title, const std::string& text, std::function<void()> onClose) {
      calls.push_back("ShowNotifyDialog2 " + title + " / " + text);
      lastClose = std::move(onClose);
    };
    // The list is read at the moment of the call, so a test can open or close windows after the
    // fixture is built.
    h.windowActive = [this](std::string_view w) {
      return std::find(activeWindows.begin(), activeWindows.end(), w) != activeWindows.end();
    };
    h.callWindow = [this](std::string_view w, std::string_view f) {
      calls.push_back("window " + std::string(w) + "." + std::string(f));
      return true;
    };
    // Returning true says that the script was found and ran. A test with a real script replaces
    // this hook.
    h.callObjectScript = [this](SceneObject& o, std::string_view f) {
      calls.push_back("script " + o.name() + "." + std::string(f));
      return true;
    };
    h.cleanWindowsByType = [this](int type) { calls.push_back("CleanWindowByType " + std::to_string(type)); };
    h.resetFocus = [this] { calls.push_back("Reset"); };
    h.adDebug = [this] { return adDebug; };
    // The brackets show in the expected texts that a key went through the lookup:
    // ChargeUI_title_04 becomes <ChargeUI_title_04>.
    h.getText = [](std::string_view key) { return "<" + std::string(key) + ">"; };
    h.language = [] { return std::string("chinese"); };
    h.playSound = [this](std::string_view s) { calls.push_back("sound " + std::string(s)); };
    h.deleteAllPrefs = [this] { calls.push_back("DeleteAll"); };
    h.token = [] { return std::string("tok-secret"); };
    h.showWaitUI = [this](bool show) { calls.push_back(show ? "wait on" : "wait off"); };
    h.onSDKLoginOK = [this](const TextMap& m) { logins.push_back(m); };
    h.switchAccount = [this](const TextMap& m) { switches.push_back(m); };
    h.setLocalInfo = [this](const std::string& j) { calls.push_back("setLocalInfo"); };
    h.userBase = [] {
      return TextMap{{"roleId", "77"}, {"roleName", "Ann"}, {"level", "4"},
                     {"balance", "10"}, {"currency", "3"}, {"power", "9"}};
    };
    h.profileAge = [this] { return profileAge; };
    SetSdkHooks(std::move(h));
  }

  // The activity requests of one method, in order.
  std::vector<platform::device::SdkRequest> requests(std::string_view method) const {
    // Copies are collected, so the result stays valid when the device records more requests.
    std::vector<platform::device::SdkRequest> out;
    for (const auto& r : device->sdkRequests())
      if (r.method == method) out.push_back(r);
    return out;
  }

  // Compares whole entries, so arguments must be given too, as in "lua OnPayFinished(5)".
  bool called(std::string_view what) const { return std::find(calls.begin(), calls.end(), what) != calls.end(); }

  fs::path folder;
  // Declared before device, which is built on it and therefore has to be destroyed first.
  platform::Engine engine;
  std::optional<platform::device::SimulatedDevice> device;
  platform::device::AnalyticsSdk analytics;
  // The three component pointers are borrowed: the components belong to objects of the engine.
  PayManager* pay = nullptr;
  SdkManager* sdk = nullptr;
  TovixSdkManager* tovix = nullptr;

  std::vector<std::string> calls;
  std::function<void()> lastClose;
  std::vector<std::string> activeWindows;
  bool adDebug = false;
  // Empty means that there is no profile, which is different from an age of 0.
  std::optional<int> profileAge;
  std::vector<TextMap> logins, switches;
};

}  // namespace lifeshell::testing_sdk
