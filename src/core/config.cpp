/*
 * Keeps the program's settings in static fields that start as placeholders of the right form.
 * Configure lays the loaded settings over them, passing each through take, which checks the form
 * and leaves the field alone when the key is absent or malformed. Values from an earlier Configure
 * therefore stay until Reset puts the placeholders back.
 */
#include "core/config.h"

#include <algorithm>
#include <cctype>
#include <functional>

#include "platform/log/log.h"
#include "platform/settings/settings.h"

namespace lifeshell {

namespace {

constexpr const char* kPlaceholderPlacement = "0000000000000DEMO";

// The characters pass as unsigned char because the ctype functions are undefined for negative
// values. Empty text passes, so callers check the size first.
bool allOf(const std::string& text, int (*test)(int)) {
  return std::all_of(text.begin(), text.end(), [&](unsigned char c) { return test(c) != 0; });
}

// Exactly 16 printable ASCII characters, space included.
bool isSigningKey(const std::string& v) {
  return v.size() == 16 && std::all_of(v.begin(), v.end(), [](unsigned char c) { return c >= 0x20 && c < 0x7f; });
}
bool isAppId(const std::string& v) { return v.size() == 7 && allOf(v, isdigit); }
bool isPlacementId(const std::string& v) { return v.size() == 9 && allOf(v, isdigit); }
// Thirteen digits and then four capitals, the form the placeholder has too. The size is tested
// first, so both substr calls stay in range.
bool isRewardPlacement(const std::string& v) {
  return v.size() == 17 && allOf(v.substr(0, 13), isdigit) && allOf(v.substr(13), isupper);
}
bool isBase64Text(const std::string& v) {
  return v.size() == 140 && std::all_of(v.begin(), v.end(), [](unsigned char c) {
           return std::isalnum(c) || c == '+' || c == '/' || c == '=';
         });
}
bool isAnything(const std::string&) { return true; }

// The warning names the key but not the value, so a malformed secret does not end up in the log.
void take(const platform::Settings& settings, const char* key, std::string& target,
          const std::function<bool(const std::string&)>& valid) {
  if (!settings.has(key)) return;
  const std::string value = settings.text(key);
  if (!valid(value)) {
    platform::log::Warningf("settings: {} has the wrong form; keeping the built-in placeholder", key);
    return;
  }
  target = value;
}

std::map<std::string, std::string> placeholderPlacements() {
  std::map<std::string, std::string> placements;
  for (const auto& tag : Config::RewardVideoTags()) placements[tag] = kPlaceholderPlacement;
  return placements;
}

}  // namespace

std::string Config::appDownloadUrl;
std::string Config::DESKey(16, '0');
std::string Config::ServerIP = "http://127.0.0.1:8082";
std::string Config::serverAppVersion = "0";
std::string Config::bundlesUrl = "0";
std::string Config::IP = "0";
int Config::port = 0;
std::string Config::HttpHeader(16, '0');
std::string Config::UploadUrl = "https://127.0.0.1/api";
std::string Config::UploadAppId = "0000000";
std::string Config::QUILLO_placement_id = "000000000";
std::string Config::QUILLO_app_id(140, 'A');
// This runs during static initialization. It can rely on RewardVideoTags because that list is a
// local static, built on first use.
std::map<std::string, std::string> Config::TovixRewardVideoType = placeholderPlacements();

// Gives the eleven base tags followed by the same ones with "_IOS" added, 22 in all: "movie" also
// appears as "movie_IOS".
const std::vector<std::string>& Config::RewardVideoTags() {
  static const std::vector<std::string> tags = [] {
    const std::vector<std::string> base{"speedUp",  "achieveRewardXLook", "getgarbage", "moneyLook",
                                        "movie",    "luckyturn",          "tiaosheng",  "tuitui",
                                        "tiaoshengget", "tuituiget",      "getStamppice"};
    std::vector<std::string> all = base;
    for (const auto& tag : base) all.push_back(tag + "_IOS");
    return all;
  }();
  return tags;
}

void Config::Reset() {
  appDownloadUrl.clear();
  DESKey = std::string(16, '0');
  ServerIP = std::string("http://127.0.0.1:8082");
  serverAppVersion = std::string("0");
  bundlesUrl = std::string("0");
  IP = std::string("0");
  port = 0;
  HttpHeader = DESKey;
  UploadUrl = std::string("https://127.0.0.1/api");
  UploadAppId = std::string("0000000");
  QUILLO_placement_id = std::string("000000000");
  QUILLO_app_id = std::string(140, 'A');
  TovixRewardVideoType = placeholderPlacements();
}

// Sixteen zeros mean that no key is set, so a key configured as just that also counts as missing.
bool Config::HasSigningKey() { return DESKey != std::string(16, '0'); }

void Config::Configure(const platform::Settings& settings) {
  take(settings, "secrets.signingKey", DESKey, isSigningKey);
  // The header value mirrors the signing key, so it is copied after the key has been taken; copied
  // earlier, it would keep the previous key.
  HttpHeader = DESKey;
  take(settings, "servers.serverIP", ServerIP, isAnything);
  take(settings, "telemetry.url", UploadUrl, isAnything);
  take(settings, "telemetry.appId", UploadAppId, isAppId);
  take(settings, "ads.quilloPlacementId", QUILLO_placement_id, isPlacementId);
  take(settings, "ads.quilloAppId", QUILLO_app_id, isBase64Text);
  for (const auto& tag : settings.keys("ads.rewardVideo")) {
    // Starts from the tag's current value, or the placeholder for a tag outside the built-in list.
    // Such a tag gets an entry even when its configured value is refused.
    std::string value = TovixRewardVideoType.count(tag) ? TovixRewardVideoType[tag] : kPlaceholderPlacement;
    take(settings, ("ads.rewardVideo." + tag).c_str(), value, isRewardPlacement);
    TovixRewardVideoType[tag] = value;
  }
}

}  // namespace lifeshell
