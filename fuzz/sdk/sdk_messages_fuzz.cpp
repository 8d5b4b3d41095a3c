// Texts from outside that the device side reads: the game server's order reply, role records,
// and the publisher SDK's listener messages. None may crash; an order that is accepted always
// carries its order id twice and the fixed fields.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "platform/engine/engine.h"
#include "platform/log/log.h"
#include "sdk/tovix_sdk_listener.h"
#include "sdk/tovix_sdk_manager.h"

namespace {

const char* const kMessages[] = {"onLoginSuccess", "onPaySuccess", "onPayFailure", "onRewardedAdPlayFailure",
                                 "onGetRealNameStatusSuccess", "onDownloadArchivesFileSuccess",
                                 "onInterstitialAdShowFailure", "onInitFailure"};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static platform::Engine engine;
  static tovixsdk::TovixSDKListener* listener =
      engine.createObject("Listener")->addComponent<tovixsdk::TovixSDKListener>();
  platform::log::Capture quiet;  // keeps the fuzzer's output readable
  const std::string_view text(reinterpret_cast<const char*>(data), size);

  if (auto pay = lifeshell::TovixSdkManager::PayInfoFromOrder(text)) {
    if (pay->orderId.empty() || pay->orderId != pay->extraInfo || pay->channel != "1" || !pay->needResultTips)
      std::abort();
  }
  const auto role = lifeshell::TovixSdkManager::RoleInfoFromJson(text, "level");
  if (role.roleId.empty() || role.createTime.empty()) std::abort();
  listener->receive(kMessages[size % (sizeof kMessages / sizeof *kMessages)], text);
  return 0;
}
