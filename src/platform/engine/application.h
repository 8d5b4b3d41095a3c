#pragma once
// Facts about the application and the device it runs on, and the requests the shell makes of
// the system (quit, open a URL, keep the screen awake). The values come from the settings file
// ("app.*", "device.*"); the shell runs as the phone platform "Android" unless told otherwise.
#include <string>
#include <vector>

namespace platform {

class Settings;

class Application {
 public:
  Application() = default;
  // Reads app.version, app.identifier, app.platform, device.model, device.name, device.os,
  // device.androidId (the unique id), device.screen.width / height.
  static Application fromSettings(const Settings& settings);

  // Folders: shipped packages (read-only), writable data, temporary files.
  const std::string& dataPath() const { return dataPath_; }
  void setDataPath(std::string p) { dataPath_ = std::move(p); }
  const std::string& persistentDataPath() const { return persistentDataPath_; }
  void setPersistentDataPath(std::string p) { persistentDataPath_ = std::move(p); }
  const std::string& temporaryCachePath() const { return temporaryCachePath_; }
  void setTemporaryCachePath(std::string p) { temporaryCachePath_ = std::move(p); }

  const std::string& version() const { return version_; }
  const std::string& identifier() const { return identifier_; }
  const std::string& platform() const { return platform_; }
  bool isMobilePlatform() const { return platform_ == "Android" || platform_ == "IPhonePlayer"; }
  const std::string& deviceModel() const { return deviceModel_; }
  const std::string& deviceName() const { return deviceName_; }
  const std::string& operatingSystem() const { return operatingSystem_; }
  const std::string& deviceUniqueIdentifier() const { return deviceUniqueIdentifier_; }
  // Screen orientations, numbered as the phone's player numbers them.
  enum class Orientation { Unknown = 0, Portrait = 1, PortraitUpsideDown = 2, LandscapeLeft = 3, LandscapeRight = 4,
                           AutoRotation = 5 };
  Orientation orientation() const { return orientation_; }
  void setOrientation(Orientation o) { orientation_ = o; }
  int screenWidth() const { return screenWidth_; }
  int screenHeight() const { return screenHeight_; }

  int targetFrameRate() const { return targetFrameRate_; }
  void setTargetFrameRate(int fps) { targetFrameRate_ = fps; }
  bool keepScreenAwake() const { return keepScreenAwake_; }
  void setKeepScreenAwake(bool on) { keepScreenAwake_ = on; }

  // The frame loop ends after the frame in which quit was asked for.
  void quit(int exitCode = 0);
  bool quitRequested() const { return quitRequested_; }
  int exitCode() const { return exitCode_; }
  // Recorded, never executed: there is no browser behind the stand-in.
  void openURL(std::string url);
  const std::vector<std::string>& openedUrls() const { return openedUrls_; }

  // For tests and the simulated device.
  void setVersion(std::string v) { version_ = std::move(v); }
  void setIdentifier(std::string v) { identifier_ = std::move(v); }
  void setPlatform(std::string v) { platform_ = std::move(v); }
  void setDevice(std::string model, std::string name, std::string os, std::string uniqueId);
  void setScreenSize(int width, int height);

 private:
  std::string dataPath_, persistentDataPath_, temporaryCachePath_;
  std::string version_ = "1.0.5";
  std::string identifier_ = "com.example.lifesim";
  std::string platform_ = "Android";
  std::string deviceModel_ = "Desktop";
  std::string deviceName_ = "lifeshell";
  std::string operatingSystem_ = "Android OS 12 / API-31";
  std::string deviceUniqueIdentifier_ = "lifeshell-device";
  int screenWidth_ = 1080, screenHeight_ = 1920;
  Orientation orientation_ = Orientation::Portrait;
  int targetFrameRate_ = 60;
  bool keepScreenAwake_ = false;
  bool quitRequested_ = false;
  int exitCode_ = 0;
  std::vector<std::string> openedUrls_;
};

}  // namespace platform
