#pragma once
// The session as a run puts it together, against a loopback server standing in for the user
// center, the gateway and the game server: the window manager over packaged window templates
// (the login screen, "CommonUI", "MainUI", the loading window and the overlays), the game manager
// with the HTTP service and the session, the simulated phone with the SDK hooks, and a Lua
// manager that records what it is told. Engine time moves only while no request is in flight.
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "support/ui_fixture.h"
#include "core/server_manager.h"
#include "platform/device/device.h"
#include "platform/web/web_client.h"
#include "session/login_start_ui.h"
#include "session/main_player.h"
#include "support/http_test_server.h"

namespace lifeshell::testing {

using testsupport::HttpReply;
using testsupport::HttpRequestRecord;

inline constexpr const char* kSigningKey = "Sess!onSignKey16";
inline constexpr const char* kCenterToken = "center-token-7f3a";
inline constexpr const char* kGameToken = "game-token-91bc";
inline constexpr const char* kVsign = "sdk-vsign-55e0";

class SessionFixture : public WindowsFixture {
 protected:
  SessionFixture();
  ~SessionFixture() override;

  // Runs frames; before each, waits (wall time) for the requests in flight.
  void frames(int count);
  void seconds(double s) { frames(static_cast<int>(s * 60 + 0.5)); }

  // Routes of a lookup that succeeds and a game server login answering `loginReply`.
  void routeLogin(const std::string& loginReply);
  std::string lookupReply(int code) const;
  static std::string loginOk() { return std::string(R"({"resultcode":1,"message":"","result":{"token":")") + kGameToken + R"("}})"; }

  // The requests received at `path`, in order.
  std::vector<HttpRequestRecord> requestsTo(const std::string& path) const;
  // A form body as (name, value) pairs in order.
  static std::vector<std::pair<std::string, std::string>> fields(const std::string& body);
  static std::string field(const std::string& body, const std::string& name);

  // Texts of the current language's table.
  void texts(const std::map<std::string, std::string>& table);
  // Opens the login screen and waits for the SDK login.
  LoginStartUI* openLogin();
  bool windowOpen(const std::string& name) const;

  testsupport::HttpTestServer server;
  std::unique_ptr<platform::web::WebClient> web;
  ServerManager servers;
  std::unique_ptr<platform::device::SimulatedDevice> phone;
  GameManager* game = nullptr;
  MainPlayer* player = nullptr;
};

}  // namespace lifeshell::testing
