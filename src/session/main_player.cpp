#include "session/main_player.h"

namespace lifeshell {

MainPlayer* MainPlayer::it = nullptr;

MainPlayer* MainPlayer::Create() {
  if (!it) it = new MainPlayer;
  return it;
}

void MainPlayer::Destroy() {
  delete it;
  it = nullptr;
}

void MainPlayer::OnSDKLoginOK(const std::optional<std::map<std::string, std::string>>& resultdata) {
  if (resultdata) sdkLoginResult = resultdata;
  if (onSDKLoginOKCall) onSDKLoginOKCall();
}

}  // namespace lifeshell
