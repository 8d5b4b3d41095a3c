/*
 * Turns a text message into a method call by comparing its name with three fixed names; each
 * method only writes its text to the log.
 */
#include "sdk/sdk_callback.h"

#include "platform/log/log.h"

namespace lifeshell {

void SDKCallback::PayFinish(const std::string& resultStatus) { platform::log::Log("PayFinish：" + resultStatus); }
void SDKCallback::OnLocationFinish(const std::string& result) { platform::log::Log("OnLocationOver：" + result); }
void SDKCallback::OnIosPayFinish(const std::string& result) { platform::log::Log("OnPayFinish：" + result); }

// False tells the caller that the name was not recognised; matching is exact and case-sensitive.
bool SDKCallback::onMessage(std::string_view method, std::string_view argument) {
  const std::string text(argument);
  if (method == "PayFinish") PayFinish(text);
  else if (method == "OnLocationFinish") OnLocationFinish(text);
  else if (method == "OnIosPayFinish") OnIosPayFinish(text);
  else return false;
  return true;
}

}  // namespace lifeshell
