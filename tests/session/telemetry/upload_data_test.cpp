// Usage records against a loopback endpoint, on the manual clock.
#include "session/upload_data_util.h"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "platform/engine/engine.h"
#include "platform/log/log.h"
#include "platform/web/web_client.h"
#include "sdk/sdk_interface_default.h"
#include "session/main_player.h"
#include "support/http_test_server.h"

namespace lifeshell {
namespace {

using testsupport::HttpReply;

// Fixed identifiers make the records comparable as whole strings. The IMEI and the UUID reappear
// in `kCommon`, the latter as "android_id"; the MAC address is expected only in the "active"
// record.
class Phone final : public SDKInterfaceDefault {
 public:
  std::string GetIMEI() override { return "860000000000001"; }
  std::string GetMacAddress() override { return "02:00:00:00:00:01"; }
  std::string GetUUid() override { return "ffffffff-acfd-2542-acfd-254200000000"; }
};

// The form value as sent ("+" for spaces, %XX escapes).
std::string formValue(const std::string& body, const std::string& field) {
  // The field must open the body, and its value runs to the end of it. A second field would
  // therefore show up inside the value and fail the comparison.
  const std::string prefix = field + "=";
  if (body.rfind(prefix, 0) != 0) return "<no " + field + ">";
  std::string out;
  for (std::size_t i = prefix.size(); i < body.size(); ++i) {
    if (body[i] == '+') {
      out += ' ';
    } else if (body[i] == '%' && i + 2 < body.size()) {
      out += static_cast<char>(std::stoi(body.substr(i + 1, 2), nullptr, 16));
      i += 2;
    } else {
      out += body[i];
    }
  }
  return out;
}

// The shared tail of the expected records, closing brace included: a test writes the leading
// fields and appends this. "appId" matches the id that `create` passes.
const char* const kCommon =
    R"("platform":"android","systemName":"Android OS 12 / API-31","imei":"860000000000001",)"
    R"("android_id":"ffffffff-acfd-2542-acfd-254200000000","appId":"1000001","appVersion":"1.0.5"})";

class Telemetry : public ::testing::Test {
 protected:
  // The web client's clock and the frame hook both reach into this fixture. `web` is declared
  // after `engine`, so it is destroyed first, while the engine it reads time from still exists.
  Telemetry() : web([this] { return engine.time(); }) {
    GameSDKInterface::Use(std::make_unique<Phone>());
    MainPlayer::Create();
    engine.addFrameHook([this] { web.poll(); });
    server.route("POST", "/api", HttpReply::text("ok"));
  }
  // Undoes the two static registrations made in the constructor, which would otherwise outlast the
  // test.
  ~Telemetry() override {
    MainPlayer::Destroy();
    GameSDKInterface::Setup({});
  }
  void create(const std::string& url) { upload = UploadDataUtil::Create(engine, web, {url, "1000001"}); }
  // Runs frames; before each one, waits (in wall time) for the uploads in flight to end.
  void seconds(double s, bool settle = true) {
    // Sixty frames make a second, rounded to the nearest frame: 0.9 gives 54 and 0.2 gives 12, so
    // the two together reach 1.1 s.
    for (int i = 0, n = static_cast<int>(s * 60 + 0.5); i < n; ++i) {
      // With `settle` off the frames run on while a request is open. An endpoint that never
      // answers needs this, as each frame would otherwise wait out the five seconds.
      if (settle) testsupport::pollUntil([&] { web.poll(); }, [&] { return web.activeCount() == 0; }, std::chrono::seconds(5));
      engine.runFrame();
    }
  }
  std::vector<std::string> records() const {
    std::vector<std::string> out;
    for (const auto& r : server.requests()) out.push_back(formValue(r.body, "data"));
    return out;
  }

  platform::log::Capture log;
  testsupport::HttpTestServer server;
  platform::Engine engine;
  platform::web::WebClient web;
  UploadDataUtil* upload = nullptr;
};

// Follows one timeline: the "active" record at 1 s, a failed "online" try at 6 s, and the next try
// 300 s later. The waits stop just short of and just past these moments, so a shifted timer fails
// the test.
TEST_F(Telemetry, ActiveAfterOneSecondOnlineOnlyOnceTheProfileExists) {
  create(server.url("/api"));
  EXPECT_EQ(UploadDataUtil::instance, upload);
  EXPECT_EQ(upload->sceneObject().name(), "UploadDataManager");
  EXPECT_TRUE(upload->sceneObject().persistent());
  seconds(0.9);
  EXPECT_TRUE(records().empty());
  seconds(0.2);
  const std::string active = std::string(R"({"logType":"active","mac":"02:00:00:00:00:01",)") + kCommon;
  ASSERT_EQ(records(), std::vector<std::string>{active});
  const auto request = server.requests()[0];
  EXPECT_EQ(request.path, "/api");
  EXPECT_EQ(request.header("Content-Type"), "application/x-www-form-urlencoded");
  EXPECT_FALSE(request.hasHeader("Authorization"));
  EXPECT_EQ(request.body.find('&'), std::string::npos);  // the one field "data"
  // The server has the request before the client has handled its reply; these frames let the
  // result line be logged.
  seconds(0.1);
  EXPECT_TRUE(log.contains("uploaddata:" + active));
  EXPECT_TRUE(log.contains("uploaddata result:ok"));

  seconds(5);  // 6 s: no profile yet
  // The failed try logs an error and sends nothing, so the record count stays at one.
  EXPECT_EQ(log.count("sync_online error"), 1u);
  EXPECT_EQ(records().size(), 1u);
  UserProfileResult::UserProfile profile;
  // This is 2^53 + 1, which a double can't hold: a detour through floating point would turn the
  // final 3 into a 2. The quotes in the nickname check the JSON escaping in the same way.
  profile.roleId = 9007199254740993;
  profile.nickname = "Ann \"A\"";
  profile.userCode = "U77";
  MainPlayer::it->userProfile = profile;
  seconds(299);  // 305 s: the next try is at 306 s
  EXPECT_EQ(records().size(), 1u);
  seconds(1.1);
  ASSERT_EQ(records().size(), 2u);
  EXPECT_EQ(records()[1], std::string(R"({"logType":"online","roleId":"9007199254740993","roleName":"Ann \"A\"",)") +
                              R"("accountId":"U77",)" + kCommon);
}

TEST_F(Telemetry, ShareRecordAndAnHttpErrorStatus) {
  // Replaces the fixture's "ok" route for this path before anything is sent.
  server.route("POST", "/api", HttpReply::text("busy", 503));
  create(server.url("/api"));
  upload->sync_share();
  seconds(0.1);
  ASSERT_EQ(records(), std::vector<std::string>{std::string(R"({"logType":"share","shareType":"1","isNew":"0",)") + kCommon});
  EXPECT_TRUE(log.contains(":Err:HTTP/1.1 503 Service Unavailable"));
  EXPECT_FALSE(log.containsPart("uploaddata result:"));
}

// No answer at all: the result line has nothing after it. An endpoint that never answers gives
// up after a minute of engine time, not after the reading of 60,000 seconds.
TEST_F(Telemetry, NoAnswerLogsAnEmptyResult) {
  // A port with no listener makes the connection fail at once, without waiting for a timeout.
  create("http://127.0.0.1:" + std::to_string(testsupport::HttpTestServer::closedPort()) + "/api");
  upload->sync_share();
  seconds(0.2);
  EXPECT_TRUE(log.contains("uploaddata result:"));

  // A second capture, because the first already holds the empty result line that the hanging
  // request is tested for.
  platform::log::Capture hanging;
  server.route("POST", "/hang", {.neverAnswer = true});
  // The first uploader is removed before `create` overwrites the pointer to it.
  engine.destroyImmediate(&upload->sceneObject());
  create(server.url("/hang"));
  upload->sync_share();
  // 59 s falls short of the one-minute limit and the next 1.5 s bring the total to 60.5 s, so the
  // two checks enclose it.
  seconds(59, false);
  EXPECT_FALSE(hanging.containsPart("uploaddata result:"));
  seconds(1.5, false);
  EXPECT_TRUE(hanging.contains("uploaddata result:"));
}

}  // namespace
}  // namespace lifeshell
