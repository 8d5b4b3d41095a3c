#pragma once
// The set of server addresses, chosen by a run mode. The instance lives in the game manager;
// its defaults are placeholders, deployments give the addresses in the settings file.
#include <string>

namespace platform {
class Settings;
}

namespace lifeshell {

enum class RunMode { Release = 0, Debug = 1, Demo = 2 };

class ServerInfo {
 public:
  ServerInfo() = default;
  explicit ServerInfo(std::string url) : Url(std::move(url)) {}
  const std::string& GetUrl() const { return Url; }

  std::string Url;
};

class ServerManager {
 public:
  ServerInfo IosServer{"https://127.0.0.1"};
  ServerInfo AndroidSerer{"https://127.0.0.1"};
  ServerInfo DemoServer{"http://127.0.0.1"};
  ServerInfo TestServer{"http://127.0.0.1"};
  ServerInfo userCenterServer{"https://127.0.0.1/center"};
  ServerInfo gateWayServer{"https://127.0.0.1/gateway"};
  int centerId = 0;
  RunMode runMode = RunMode::Release;
  bool PayDebug = true;
  bool UpdateOn = false;
  bool ADDebug = false;

  // "servers.android", "servers.ios", "servers.demo", "servers.test", "servers.userCenter",
  // "servers.gateway" and "servers.runMode" ("Release", "Debug", "Demo" or 0-2).
  void Configure(const platform::Settings& settings);

  const std::string& getServerUrl() const;
  bool getPayDebug() const { return PayDebug && runMode != RunMode::Release; }
  bool getUpdateOn() const { return runMode == RunMode::Release || UpdateOn; }
  bool getADDebug() const;
};

}  // namespace lifeshell
