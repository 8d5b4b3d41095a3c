#pragma once
// The facade of the analytics SDK (and, later, the social share SDK). Other parts send their
// usage events through SdkManager::instance->SendAnalyticsEvent at any time.
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/engine/object.h"

namespace platform::device {
class AnalyticsSdk;
}

namespace lifeshell {

class SdkManager final : public platform::Component {
 public:
  static constexpr const char* kTypeName = "SdkManager";
  static SdkManager* instance;

  using Params = std::vector<std::pair<std::string, std::string>>;

  // The analytics SDK it talks to (null: events are dropped).
  explicit SdkManager(platform::device::AnalyticsSdk* analytics = nullptr) : analytics_(analytics) {}

  std::string analyticsAppKey;
  std::string analyticsChannelId;

  void SendAnalyticsEvent(std::string_view eventId);
  void SendAnalyticsEvent(std::string_view eventId, std::string_view label);
  void SendAnalyticsEvent(std::string_view eventId, const Params& params);

  // The static form other parts use: nothing before the component exists.
  static void Send(std::string_view eventId);
  static void Send(std::string_view eventId, std::string_view label);

 protected:
  void awake() override;
  void start() override;
  void onDestroy() override;

 private:
  platform::device::AnalyticsSdk* analytics_;
};

}  // namespace lifeshell
