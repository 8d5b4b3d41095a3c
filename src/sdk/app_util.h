#pragma once
// Application facts for the shell: platform name, version, folders, the phone test. The start-up
// code fills them from the engine's application facts; tests set them directly.
#include <string>
#include <string_view>

namespace lifeshell {

class AppUtil {
 public:
  struct Facts {
    std::string platformName = "Android";  // "Android", "iOS", "Windows", "OSX" or ""
    std::string version = "1.0.0";
    std::string dataPath;              // the application's own data folder
    std::string packagedDataPath;      // read-only packaged data (shipped packages)
    std::string persistentDataPath;    // writable data folder
    std::string temporaryCachePath;
    int screenWidth = 1080;
    int screenHeight = 1920;
    float dpi = 480;
  };

  static void Configure(Facts facts);
  static const Facts& facts();

  static std::string GetAppVersion();
  static bool IsGoogle() { return false; }
  static bool IsQUILLO() { return false; }
  static bool IsTovix() { return false; }
  // The name GetPlatformName gives for an engine platform name: "WindowsPlayer" and
  // "WindowsEditor" are "Windows", "IPhonePlayer" is "iOS", "OSXPlayer" and "OSXEditor" are
  // "OSX", "Android" stays; any other is "".
  static std::string PlatformNameOf(std::string_view enginePlatform);
  static std::string GetPlatformName();
  static std::string GetPlatformNameToLower();
  // The phone platform's archive address ("jar:file://" + data path + "!/assets"), kept as text;
  // nothing loads through it. The packaged data folder elsewhere.
  static std::string GetStreamingAssetsPath();
  // Screen diagonal below 7 inches.
  static bool IsPhone();
  // The platform runs the phone branches ("Android").
  static bool IsAndroid() { return GetPlatformName() == "Android"; }
};

class Helper {
 public:
  static std::string Base64Encode(const std::string& text);
  // "" when the text is not Base64.
  static std::string Base64Decode(const std::string& text);
  // A descending order: 0 when equal, -1 when a > b, 1 when a < b.
  static int CardCompare(int a, int b) { return a == b ? 0 : (a > b ? -1 : 1); }
};

}  // namespace lifeshell
