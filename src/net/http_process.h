#pragma once
// The one HTTP client of the shell: signed form posts to the game server's API with retries,
// the closed-session check, whole-URL requests, file and installer downloads. Requests run as
// frame-stepped routines owned by this component; replies of path requests reach their
// callbacks through the reply queue (MessageFix), which the frame loop drains.
//
// The pieces of other services a request needs (the session's token, the language, the
// waiting overlay, the "OfflineUI" dialog, the payment service's installer) come in through
// Hooks, so this file depends on none of them; each hook has a harmless default.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "core/data_form.h"
#include "net/platform_call_back.h"
#include "platform/engine/object.h"
#include "platform/web/web_client.h"

namespace platform {
class Engine;
class Routine;
}  // namespace platform

namespace lifeshell {

class HttpProcess final : public platform::Component {
 public:
  // The reply callback of whole-URL requests and plain downloads.
  using ResultCallback = std::function<void(bool success, const std::string& text)>;

  struct Hooks {
    std::function<std::string()> sessionToken;   // "" before login
    std::function<std::string()> sessionUserId;  // sent as `uid` with isNewWork
    std::function<std::string()> language;       // current language code
    std::function<std::string()> userCenterUrl;  // base of isNewWork requests without newWorkHost
    // The waiting overlay of the player session.
    std::function<void(bool show)> showWaiting;
    // Opens the dialog "OfflineUI" through the dialog loader; with a code, then calls the
    // dialog script's initTypeCode with it.
    std::function<void(std::optional<int> typeCode)> openOfflineUI;
    // Switches the box collider of a scene object that started a request (buttons).
    std::function<void(platform::SceneObject& object, bool enabled)> setCollider;
    // The end of the installer download: clear the application's paused and focused flags,
    // then hand the package to the payment service.
    std::function<void()> clearPauseAndFocus;
    std::function<void(const std::string& path)> installPackage;
    // Builds for an iPhone send "ios" as platform and device type.
    bool iPhone = false;
  };

  // Requests are signed (`Authorization`) with Config::DESKey, the settings' "secrets.signingKey".
  struct Settings {
    Hooks hooks;
  };

  static constexpr double kRequestTimeout = 30;

  // --- statics of the service ---
  static HttpProcess* Instance;
  static std::string url;  // base address of the game server's API
  // Sets `url` when `_url` is not empty, creates the persistent object "HttpProcess" with the
  // component and makes it the instance.
  static HttpProcess* Create(platform::Engine& engine, platform::web::WebClient& web,
                             std::string_view _url, Settings settings);

  HttpProcess(platform::web::WebClient& web, Settings settings);
  ~HttpProcess() override;

  void SetGameSeverUrl(std::string _url) { url = std::move(_url); }
  static const std::string& GetUrl() { return url; }
  // Base of isNewWork requests; the user center when empty.
  std::string newWorkHost() const;
  void setNewWorkHost(std::string host) { _newWorkHost = std::move(host); }
  Hooks& hooks() { return settings_.hooks; }

  int SendHttpCountMax = 10;
  bool isServerClosed = false;
  std::function<void(const std::string&)> DownloadFileApkCB;

  // --- path requests ---
  // Adds the standard fields (access_token, platform, deviceType, language) where the form
  // lacks them, then SendPost.
  static void Post(std::string_view cmd, std::optional<DataForm> form, HttpCallBack callBack,
                   platform::SceneObject* obj = nullptr, bool process = false,
                   bool isNewWork = false);
  // A form of access_token and language only.
  static void Post(std::string_view cmd, HttpCallBack callBack);
  static void SendPost(std::string_view cmd, DataForm form, HttpCallBack callBack, bool process,
                       platform::SceneObject* obj, bool isNewWork);

  // --- whole-URL requests: the callback runs at once, not through the queue ---
  void SendHttp(std::string wholeUrl, ResultCallback cb, std::optional<DataForm> form = {},
                bool isNewWork = false);

  // The closed-session check on a reply text.
  void checkIsServerCloseed(std::string_view backMsgresult);
  static void ResultCallBack(const HttpCallBack& callBack, const std::string& result);

  // --- downloads ---
  void DownloadFile(std::string fileUrl, std::string localPath, ResultCallback cb);
  void DownloadFile(std::string fileUrl, std::string localPath);
  void DownloadFileApk(std::string fileUrl, std::string localPath,
                       std::function<void(const std::string&)> cb);

  // The frame loop's delivery: on frames whose number is a multiple of 3, takes one reply from
  // the queue and hands it to its callback. True when a reply was delivered.
  static bool PumpReply(std::int64_t frameCount);
  static void OnHttpReceiveReady(const PlatformCallBack& reply);

 protected:
  void awake() override;
  void update() override;
  void onDestroy() override;

 private:
  struct PathRequest;
  struct UrlRequest;
  platform::Routine postRoutine(std::shared_ptr<PathRequest> request, int attempt);
  platform::Routine urlRoutine(std::shared_ptr<UrlRequest> request, int attempt);
  platform::Routine downloadRoutine(std::string fileUrl, std::string localPath, ResultCallback cb);
  // The retry step after failed attempt `attempt`: the wait before the next one, or nothing
  // when that was the last (the service is then considered gone).
  std::optional<double> retryWait(int attempt);
  platform::web::RequestOptions signedOptions(const DataForm& form, bool isNewWork) const;
  void showWaiting(bool show);
  void openOffline(std::optional<int> typeCode);
  void finishInstaller();

  platform::web::WebClient& web_;
  Settings settings_;
  std::string _newWorkHost;
  platform::web::WebRequest downloadWww;
  std::string downloadPath_;
};

}  // namespace lifeshell
