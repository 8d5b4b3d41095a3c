/*
 * Holds one shared set of application facts and answers questions from it. Configure replaces the
 * whole set, and the getters read it at each call, so a later Configure changes their answers.
 * Helper's Base64 calls pass the text on to the platform's crypto code.
 */
#include "sdk/app_util.h"

#include <cmath>

#include "platform/crypto/crypto.h"
#include "platform/packages/names.h"

namespace lifeshell {

namespace {
// Built on first use; until Configure runs, the defaults in Facts give the answers.
AppUtil::Facts& current() {
  static AppUtil::Facts facts;
  return facts;
}
}  // namespace

void AppUtil::Configure(Facts facts) { current() = std::move(facts); }
const AppUtil::Facts& AppUtil::facts() { return current(); }

std::string AppUtil::PlatformNameOf(std::string_view enginePlatform) {
  if (enginePlatform == "WindowsPlayer" || enginePlatform == "WindowsEditor") return "Windows";
  if (enginePlatform == "Android") return "Android";
  if (enginePlatform == "IPhonePlayer") return "iOS";
  if (enginePlatform == "OSXPlayer" || enginePlatform == "OSXEditor") return "OSX";
  return {};
}

std::string AppUtil::GetAppVersion() { return current().version; }
std::string AppUtil::GetPlatformName() { return current().platformName; }
std::string AppUtil::GetPlatformNameToLower() { return platform::packages::lowercase(current().platformName); }

std::string AppUtil::GetStreamingAssetsPath() {
  const auto& f = current();
  if (f.platformName == "iOS") return f.dataPath + "/Raw/";
  if (f.platformName == "Android") return "jar:file://" + f.dataPath + "!/assets";
  return f.packagedDataPath;
}

bool AppUtil::IsPhone() {
  const auto& f = current();
  // An unknown density counts as a phone, which also keeps a zero dpi out of the division below.
  if (f.dpi <= 0) return true;
  const double w = f.screenWidth, h = f.screenHeight;
  // 1080 x 1920 at 480 dpi: about 2203 pixels / 480 = 4.6 inches, so a phone.
  return std::sqrt(w * w + h * h) / f.dpi < 7.0;
}

std::string Helper::Base64Encode(const std::string& text) { return platform::crypto::base64Encode(text); }

std::string Helper::Base64Decode(const std::string& text) {
  auto result = platform::crypto::base64Decode(text);
  return result.ok() ? result.data : std::string();
}

}  // namespace lifeshell
