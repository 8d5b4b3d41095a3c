#include "sdk/sdk_manager.h"

#include "platform/device/analytics.h"
#include "platform/log/log.h"
#include "sdk/game_sdk_interface.h"

namespace lifeshell {

SdkManager* SdkManager::instance = nullptr;

void SdkManager::awake() { instance = this; }

void SdkManager::onDestroy() {
  if (instance == this) instance = nullptr;
}

void SdkManager::start() {
  // The publisher's game id, when the application has one, is the analytics channel.
  const std::string gameId = GameSDKInterface::instance().readApplicationMeta("TOVIX_GAMEID");
  if (!gameId.empty()) analyticsChannelId = gameId;
  if (analytics_) analytics_->init(analyticsAppKey, analyticsChannelId);
  platform::log::Logf("analytics started: key {}, channel {}", analyticsAppKey, analyticsChannelId);
}

void SdkManager::SendAnalyticsEvent(std::string_view eventId) {
  if (analytics_) analytics_->onEvent(eventId);
}

void SdkManager::SendAnalyticsEvent(std::string_view eventId, std::string_view label) {
  if (analytics_) analytics_->onEvent(eventId, label);
}

void SdkManager::SendAnalyticsEvent(std::string_view eventId, const Params& params) {
  if (analytics_) analytics_->onEvent(eventId, params);
}

void SdkManager::Send(std::string_view eventId) {
  if (instance) instance->SendAnalyticsEvent(eventId);
}

void SdkManager::Send(std::string_view eventId, std::string_view label) {
  if (instance) instance->SendAnalyticsEvent(eventId, label);
}

}  // namespace lifeshell
