#pragma once
// The client's static settings. Deployment values (signing key, server address, telemetry
// endpoint and id, advertising placements) come from the settings file through Configure; the
// compiled-in values are placeholders of the right form only.
#include <map>
#include <string>
#include <vector>

namespace platform {
class Settings;
}

namespace lifeshell {

class Config {
 public:
  static std::string appDownloadUrl;
  // 16 ASCII characters; signs every HTTP request (the HTTP service reads it at each request).
  // The one copy of the settings' "secrets.signingKey".
  static std::string DESKey;
  static std::string ServerIP;
  static std::string serverAppVersion;  // set by the application update check
  static std::string bundlesUrl;        // set by the update check
  static std::string IP;                // WebSocket server, set by the update check
  static int port;
  static std::string HttpHeader;  // same value as DESKey
  static std::string UploadUrl;
  static std::string UploadAppId;
  static std::string QUILLO_placement_id;
  static std::string QUILLO_app_id;
  // Reward-video placement by reward tag (the 22 tags of RewardVideoTags()).
  static std::map<std::string, std::string> TovixRewardVideoType;

  // The eleven tags and the same with "_IOS", in that order.
  static const std::vector<std::string>& RewardVideoTags();

  // Reads "secrets.signingKey", "servers.serverIP", "telemetry.url", "telemetry.appId",
  // "ads.quilloPlacementId", "ads.quilloAppId" and "ads.rewardVideo" (object tag -> id).
  // Values of the wrong form are refused with a warning that names the key, never the value.
  static void Configure(const platform::Settings& settings);
  // Back to the compiled-in values (tests, the start-up's teardown).
  static void Reset();
  // False while DESKey is the compiled-in placeholder (no valid "secrets.signingKey" was given).
  static bool HasSigningKey();
};

}  // namespace lifeshell
