/*
 * Sends usage records to a configured address as small JSON objects. Timers set in start() trigger
 * the active and online records, while sync_share is called from outside. Each builds its own
 * fields and hands them to SendPost, which adds the common ones and starts the request. The
 * request then stays in sending_ until update() finds it done, logs the reply and drops it.
 */
#include "session/upload_data_util.h"

#include <exception>
#include <utility>

#include "platform/engine/engine.h"
#include "platform/json/json.h"
#include "platform/log/log.h"
#include "platform/settings/settings.h"
#include "sdk/game_sdk_interface.h"
#include "session/main_player.h"

namespace lifeshell {

namespace log = platform::log;

UploadDataUtil* UploadDataUtil::instance = nullptr;

namespace {

std::string toJson(const UploadDataUtil::Record& record) {
  std::string json = "{";
  // The size is 1 while the text holds just the opening brace, so the first field gets no comma.
  // One field logType=active gives {"logType":"active"}; a second is preceded by a comma.
  for (const auto& [key, value] : record) {
    if (json.size() > 1) json += ',';
    json += platform::json::quote(key);
    json += ':';
    json += platform::json::quote(value);
  }
  json += '}';
  return json;
}

void report(const platform::web::WebRequest& request) {
  if (request.isHttpError()) {
    log::Log(":Err:" + request.error());
  } else {
    log::Log("uploaddata result:" + request.text());
  }
}

// Failures while building or sending a record are logged and the schedule goes on.
template <class Body>
void guarded(const char* what, Body&& body) {
  try {
    body();
  } catch (const std::exception& e) {
    log::Errorf("UploadDataUtil.{}: exception: {}", what, e.what());
  }
}

}  // namespace

UploadDataUtil::Settings UploadDataUtil::Settings::From(const platform::Settings& settings) {
  return {settings.text("telemetry.url"), settings.text("telemetry.appId")};
}

UploadDataUtil* UploadDataUtil::Create(platform::Engine& engine, platform::web::WebClient& web, Settings settings) {
  platform::SceneObject* object = engine.createObject("UploadDataManager");
  object->setPersistent(true);
  return object->addComponent<UploadDataUtil>(web, std::move(settings));
}

// The web client is kept as a plain pointer, so it must outlive this component.
UploadDataUtil::UploadDataUtil(platform::web::WebClient& web, Settings settings)
    : web_(&web), settings_(std::move(settings)) {}

// Clears the pointer just when it still names this object, so a newer instance is left in place.
// onDestroy makes the same check, and whichever runs second finds nothing to do.
UploadDataUtil::~UploadDataUtil() {
  if (instance == this) instance = nullptr;
}

void UploadDataUtil::awake() { instance = this; }

// The online record is tried at about 6, 306 and 606 seconds, and so on.
void UploadDataUtil::start() {
  invoke([this] { sync_active(); }, kActiveDelay);
  invokeRepeating([this] { sync_online(); }, kOnlineDelay, kOnlineRate);
}

void UploadDataUtil::onDestroy() {
  if (instance == this) instance = nullptr;
}

void UploadDataUtil::sync_online() {
  guarded("sync_online", [this] {
    // Without a loaded profile this round is skipped; the repeating timer tries again 300 seconds
    // later.
    if (!MainPlayer::it || !MainPlayer::it->userProfile) {
      log::Log("sync_online error");
      return;
    }
    const auto& profile = *MainPlayer::it->userProfile;
    Record record;
    record.set("logType", "online");
    record.set("roleId", std::to_string(profile.roleId));
    record.set("roleName", profile.nickname);
    record.set("accountId", profile.userCode);
    SendPost(std::move(record));
  });
}

void UploadDataUtil::sync_active() {
  guarded("sync_active", [this] {
    Record record;
    record.set("logType", "active");
    record.set("mac", GameSDKInterface::instance().GetMacAddress());
    SendPost(std::move(record));
  });
}

void UploadDataUtil::sync_share() {
  guarded("sync_share", [this] {
    Record record;
    record.set("logType", "share");
    record.set("shareType", "1");
    record.set("isNew", "0");
    SendPost(std::move(record));
  });
}

// Takes the record by value because it adds to it. Callers run it inside guarded(), so a standard
// exception thrown here is logged and does not reach the timer.
void UploadDataUtil::SendPost(Record dict) {
  const auto& app = engine().application();
  GameSDKInterface& bridge = GameSDKInterface::instance();
  // Any platform other than "IPhonePlayer" is reported as android.
  dict.set("platform", app.platform() == "IPhonePlayer" ? "ios" : "android");
  dict.set("systemName", app.operatingSystem());
  dict.set("imei", bridge.GetIMEI());
  dict.set("android_id", bridge.GetUUid());
  dict.set("appId", settings_.UploadAppId);
  dict.set("appVersion", app.version());
  const std::string json = toJson(dict);
  log::Log("uploaddata:" + json);
  // One try with a minute to answer; a lost record is not sent again.
  sending_.push_back(web_->post(settings_.UploadUrl, {{"data", json}}, {.timeout = kTimeout}));
}

void UploadDataUtil::update() {
  // Requests still running stay in the list; a finished one is reported once and removed in the
  // same pass.
  std::erase_if(sending_, [](const platform::web::WebRequest& request) {
    if (!request.isDone()) return false;
    report(request);
    return true;
  });
}

}  // namespace lifeshell
