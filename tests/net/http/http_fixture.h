#pragma once
// A running HttpProcess against a real loopback server, on the manual engine clock. Engine time
// only moves while no request is in flight (see frames()), so replies from the server's thread
// never race the 30-second time-out.
#include <optional>
#include <string>
#include <vector>

#include "core/config.h"
#include "net/http_process.h"
#include "net/message_fix.h"
#include "platform/engine/engine.h"
#include "platform/web/web_client.h"
#include "support/http_test_server.h"

#include <gtest/gtest.h>

namespace lifeshell::testing_http {

using testsupport::HttpReply;
using testsupport::HttpRequestRecord;

inline constexpr std::string_view kKey = "K3y!signingKey16";
inline constexpr std::string_view kOk = R"({"resultcode":1,"message":"","result":"abc"})";

class HttpProcessTest : public ::testing::Test {
 protected:
  HttpProcessTest() : web([this] { return engine.time(); }) {
    MessageFix::GetInstance().clear();
    HttpProcess::Settings settings;
    Config::DESKey = std::string(kKey);
    auto& h = settings.hooks;
    h.sessionToken = [this] { return token; };
    h.sessionUserId = [] { return std::string("10086"); };
    h.language = [] { return std::string("chinese"); };
    h.userCenterUrl = [this] { return server.url("/center"); };
    h.showWaiting = [this](bool show) {
      waiting.push_back(show);
      if (show && firstShow < 0) firstShow = engine.time();
    };
    h.openOfflineUI = [this](std::optional<int> code) { offline.push_back(code.value_or(0)); };
    h.clearPauseAndFocus = [this] { events.push_back("clear flags"); };
    h.installPackage = [this](const std::string& path) { events.push_back("install " + path); };
    http = HttpProcess::Create(engine, web, server.url(""), std::move(settings));
    engine.addFrameHook([this] {
      web.poll();
      HttpProcess::PumpReply(engine.frameCount());
    });
  }
  ~HttpProcessTest() override {
    MessageFix::GetInstance().clear();
    Config::Reset();
  }

  // Runs frames; before each one, waits (in wall time) for requests in flight to finish, unless
  // some are expected to hang.
  void frames(int count, bool settle = true) {
    for (int i = 0; i < count; ++i) {
      if (settle) {
        testsupport::pollUntil([&] { web.poll(); }, [&] { return web.activeCount() == 0; },
                               std::chrono::seconds(5));
      }
      engine.runFrame();
    }
  }
  void seconds(double s, bool settle = true) { frames(static_cast<int>(s * 60 + 0.5), settle); }

  HttpCallBack record() {
    return [this](const std::string& text) {
      replies.push_back(text);
      replyTimes.push_back(engine.time());
    };
  }

  testsupport::HttpTestServer server;
  platform::Engine engine;
  platform::web::WebClient web;
  HttpProcess* http = nullptr;
  std::string token = "tok-1";
  std::vector<bool> waiting;
  double firstShow = -1;
  std::vector<int> offline;
  std::vector<std::string> events;
  std::vector<std::string> replies;
  std::vector<double> replyTimes;
};

}  // namespace lifeshell::testing_http
