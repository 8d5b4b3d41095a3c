/*
 * Simulates the phone's replies by calling PayManager's receivers directly, inside the request
 * itself; without a PayManager the request has no effect.
 */
#include "sdk/sdk_interface_default.h"

#include "platform/engine/application.h"
#include "platform/log/log.h"
#include "sdk/pay_manager.h"

namespace lifeshell {

const char* const SDKInterfaceDefault::kSampleLocation =
    "{\"error\":0,\"data\":{\"wd\":\"39.914218\",\"jd\":\"116.572685\",\"pos\":\"中国北京市朝阳区三间房(地区)乡朝阳路辅路\","
    "\"chengshi\":\"北京市\",\"countryCode\":\"0\",\"country\":\"中国\",\"cityCode\":\"131\",\"province\":\"北京市\"}}";

void SDKInterfaceDefault::notImplemented(const char* operation) {
  platform::log::Errorf("NotImplementedException: SDKInterfaceDefault.{} is not implemented", operation);
}

// The application object is optional; without it the id is "".
std::string SDKInterfaceDefault::GetUUid() {
  return application_ ? application_->deviceUniqueIdentifier() : std::string();
}

// The sample arrives before this call returns, so whatever handles the location must be set up
// beforehand.
void SDKInterfaceDefault::OpenLocate() {
  if (PayManager::instance) PayManager::instance->OnLocationFinish(kSampleLocation);
}

void SDKInterfaceDefault::ShowRewardVideo(const std::string& tag) {
  if (PayManager::instance) PayManager::instance->OnRewardVideoSuccess(tag);
}

}  // namespace lifeshell
