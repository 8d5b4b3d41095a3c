/*
 * Fills the game's server addresses and run mode from settings and answers which address and which
 * debug flag apply. Configure overwrites just the members whose key is present, so the defaults
 * from the class definition survive a partial settings file. The getters read runMode at each
 * call, so a change of mode takes effect at the next call, with no cached choice to refresh.
 * Configure has to run before a getter is asked if the configured values are to count.
 */
#include "core/server_manager.h"

#include "platform/log/log.h"
#include "platform/settings/settings.h"

namespace lifeshell {

// Calling it again layers the new settings over the present values: a key that is absent the
// second time keeps what the first call set, it does not go back to the default.
void ServerManager::Configure(const platform::Settings& settings) {
  auto take = [&](const char* key, ServerInfo& server) {
    // The has() test keeps an absent key from replacing the member's current address.
    if (settings.has(key)) server.Url = settings.text(key);
  };
  take("servers.android", AndroidSerer);
  take("servers.ios", IosServer);
  take("servers.demo", DemoServer);
  take("servers.test", TestServer);
  take("servers.userCenter", userCenterServer);
  take("servers.gateway", gateWayServer);
  if (settings.has("servers.runMode")) {
    const std::string mode = settings.text("servers.runMode");
    // The match is exact and case-sensitive: "Debug" and "1" both select Debug, while "debug"
    // reaches the warning and leaves runMode as it was.
    if (mode == "Release" || mode == "0")
      runMode = RunMode::Release;
    else if (mode == "Debug" || mode == "1")
      runMode = RunMode::Debug;
    else if (mode == "Demo" || mode == "2")
      runMode = RunMode::Demo;
    else
      platform::log::Warning("settings: servers.runMode is not Release, Debug or Demo; keeping " +
                             std::string(runMode == RunMode::Release ? "Release"
                                         : runMode == RunMode::Debug ? "Debug"
                                                                     : "Demo"));
  }
}

// Returns a reference into this manager, so it is good only while the manager lives, and a later
// Configure changes the text behind it.
const std::string& ServerManager::getServerUrl() const {
  switch (runMode) {
    case RunMode::Demo: return DemoServer.Url;
    case RunMode::Debug: return TestServer.Url;
    case RunMode::Release: break;
  }
  // Release leaves the switch by its break, and a value outside the enumerators matches no case,
  // so both end here with the Release address.
  return AndroidSerer.Url;
}

bool ServerManager::getADDebug() const {
  platform::log::Error(std::string("getADDebug = ") + (ADDebug ? "True" : "False"));
  // Release mode overrides the flag: with ADDebug true the answer is true in Debug and Demo and
  // false in Release.
  return ADDebug && runMode != RunMode::Release;
}

}  // namespace lifeshell
