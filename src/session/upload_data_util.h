#pragma once
// Usage records for the publisher's data service: "active" shortly after start, "online" every
// five minutes while a player profile is loaded, "share" after each successful share. A record
// is a flat JSON object posted as the single form field "data", unsigned and never retried;
// replies are only logged, and nothing is kept for a later attempt.
#include <string>
#include <vector>

#include "platform/engine/object.h"
#include "platform/json/ordered_map.h"
#include "platform/web/web_client.h"

namespace platform {
class Engine;
class Settings;
}  // namespace platform

namespace lifeshell {

class UploadDataUtil final : public platform::Component {
 public:
  static constexpr const char* kTypeName = "UploadDataUtil";
  // A record's fields in the order they were added; the JSON object keeps that order.
  using Record = platform::json::OrderedMap<std::string, std::string>;

  struct Settings {
    std::string UploadUrl;    // "telemetry.url"
    std::string UploadAppId;  // "telemetry.appId"
    static Settings From(const platform::Settings& settings);
  };

  static constexpr double kActiveDelay = 1;    // seconds after the first frame
  static constexpr double kOnlineDelay = 6;    // then every kOnlineRate seconds
  static constexpr double kOnlineRate = 300;
  static constexpr double kTimeout = 60;       // seconds per upload

  // Set before the component's first frame.
  static UploadDataUtil* instance;

  // The persistent object "UploadDataManager" with the component.
  static UploadDataUtil* Create(platform::Engine& engine, platform::web::WebClient& web, Settings settings);

  UploadDataUtil(platform::web::WebClient& web, Settings settings);
  ~UploadDataUtil() override;

  void sync_online();
  void sync_active();
  void sync_share();
  // Adds the common fields (platform ... appVersion) to the record and sends it.
  void SendPost(Record dict);

 protected:
  void awake() override;
  void start() override;
  void update() override;
  void onDestroy() override;

 private:
  platform::web::WebClient* web_;
  Settings settings_;
  std::vector<platform::web::WebRequest> sending_;
};

}  // namespace lifeshell
