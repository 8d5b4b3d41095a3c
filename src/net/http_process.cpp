/*
 * Runs API requests as coroutines that send, wait for the transfer, and on a network or HTTP error
 * sleep and try again. A path reply first updates isServerClosed, then enters the MessageFix
 * queue, and PumpReply later runs its callback; a whole-URL reply runs its callback inside the
 * routine. Both kinds share isServerClosed: while it is set, a routine ends at the start of its
 * next attempt. The installer download is separate, kept in the single slot downloadWww and polled
 * by update. An Instance has to exist first, since the static posting methods drop their request
 * without one.
 */
#include "net/http_process.h"

#include <fmt/core.h>

#include <exception>

#include "core/config.h"
#include "core/web_wait.h"
#include "net/http_models.h"
#include "net/http_msg_type.h"
#include "net/message_fix.h"
#include "net/security_util.h"
#include "platform/engine/engine.h"
#include "platform/engine/routine.h"
#include "platform/log/log.h"

namespace lifeshell {

namespace log = platform::log;

// Set by Create, or by awake when still null. The destructor and onDestroy reset it only if it
// points at the object going away, so a replaced component cannot clear its successor.
HttpProcess* HttpProcess::Instance = nullptr;
std::string HttpProcess::url;

// State of one path request across its attempts; a retry sends the same form again.
struct HttpProcess::PathRequest {
  std::string cmd;
  DataForm form;
  HttpCallBack callBack;
  // Weak because the object may be destroyed while the request is in flight; the routine looks it
  // up again after waiting.
  platform::Weak<platform::SceneObject> obj;
  bool process = false;
  bool isNewWork = false;
};

struct HttpProcess::UrlRequest {
  std::string url;
  ResultCallback cb;
  // Absent means GET; a form that is present but empty still means POST.
  std::optional<DataForm> form;
  bool isNewWork = false;
};

namespace {

// Calling an empty std::function throws, so an unset hook yields an empty string instead.
std::string call(const std::function<std::string()>& hook) { return hook ? hook() : std::string(); }

}  // namespace

HttpProcess* HttpProcess::Create(platform::Engine& engine, platform::web::WebClient& web,
                                 std::string_view _url, Settings settings) {
  if (!_url.empty()) url = std::string(_url);
  if (!Config::HasSigningKey()) {
    log::Warning("HttpProcess: no signing key is configured (secrets.signingKey)");
  }
  platform::SceneObject* object = engine.createObject("HttpProcess");
  object->setPersistent(true);
  Instance = object->addComponent<HttpProcess>(web, std::move(settings));
  return Instance;
}

HttpProcess::HttpProcess(platform::web::WebClient& web, Settings settings)
    : web_(web), settings_(std::move(settings)) {}

HttpProcess::~HttpProcess() {
  if (Instance == this) Instance = nullptr;
}

void HttpProcess::awake() {
  if (Instance == nullptr) Instance = this;
}

void HttpProcess::onDestroy() {
  if (Instance == this) Instance = nullptr;
  // isValid comes first because the slot is empty until an installer download starts. Downloads
  // run by downloadRoutine are not held in this slot, so this abort does not reach them.
  if (downloadWww.isValid() && !downloadWww.isDone()) downloadWww.abort();
}

std::string HttpProcess::newWorkHost() const {
  return _newWorkHost.empty() ? call(settings_.hooks.userCenterUrl) : _newWorkHost;
}

void HttpProcess::showWaiting(bool show) {
  if (settings_.hooks.showWaiting) settings_.hooks.showWaiting(show);
}

void HttpProcess::openOffline(std::optional<int> typeCode) {
  if (settings_.hooks.openOfflineUI) settings_.hooks.openOfflineUI(typeCode);
}

// --- path requests -----------------------------------------------------------------------

void HttpProcess::Post(std::string_view cmd, std::optional<DataForm> form, HttpCallBack callBack,
                       platform::SceneObject* obj, bool process, bool isNewWork) {
  DataForm fields = form ? std::move(*form) : DataForm();
  // Without an Instance the hook values become empty strings and the platform "android"; SendPost
  // then drops the request anyway.
  const Hooks* hooks = Instance != nullptr ? &Instance->settings_.hooks : nullptr;
  const std::string platformName = hooks != nullptr && hooks->iPhone ? "ios" : "android";
  fields.AddField("access_token", hooks != nullptr ? call(hooks->sessionToken) : std::string());
  fields.AddField("platform", platformName);
  fields.AddField("deviceType", platformName);
  fields.AddField("language", hooks != nullptr ? call(hooks->language) : std::string());
  SendPost(cmd, std::move(fields), std::move(callBack), process, obj, isNewWork);
}

void HttpProcess::Post(std::string_view cmd, HttpCallBack callBack) {
  // An exception thrown by a hook while the form is built is logged here, whereas the longer
  // overload lets it reach the caller.
  try {
    const Hooks* hooks = Instance != nullptr ? &Instance->settings_.hooks : nullptr;
    DataForm form;
    form.AddField("access_token", hooks != nullptr ? call(hooks->sessionToken) : std::string());
    form.AddField("language", hooks != nullptr ? call(hooks->language) : std::string());
    SendPost(cmd, std::move(form), std::move(callBack), false, nullptr, false);
  } catch (const std::exception& e) {
    log::Error(e.what());
  }
}

void HttpProcess::SendPost(std::string_view cmd, DataForm form, HttpCallBack callBack,
                           bool process, platform::SceneObject* obj, bool isNewWork) {
  // A dropped request is only logged: its callback does not run.
  if (Instance == nullptr || !Instance->sceneObject().activeInHierarchy()) {
    log::Warning(fmt::format("Instance is null or active self == false,please send wait{}", cmd));
    return;
  }
  auto request = std::make_shared<PathRequest>();
  // The routine can outlive this call, so the view is copied into an owned string.
  request->cmd = std::string(cmd);
  request->form = std::move(form);
  request->callBack = std::move(callBack);
  request->obj = obj;
  request->process = process;
  request->isNewWork = isNewWork;
  // Attempts count from 1. The routine takes the pointer by value, so its frame keeps the request
  // alive while it is suspended.
  Instance->startRoutine(Instance->postRoutine(std::move(request), 1));
}

platform::web::RequestOptions HttpProcess::signedOptions(const DataForm& form,
                                                         bool isNewWork) const {
  platform::web::RequestOptions options;
  options.timeout = kRequestTimeout;
  // The signature is computed from the form, so the form must already hold its final fields.
  options.headers.emplace_back("Authorization",
                               SecurityUtil::SignRequestByMd5Method(form, Config::DESKey));
  if (isNewWork) {
    // Read from the hook on every attempt, so a retry sends the current token here, while
    // access_token inside the form keeps the value it had when Post built it.
    options.headers.emplace_back("token", call(settings_.hooks.sessionToken));
    options.headers.emplace_back("uid", call(settings_.hooks.sessionUserId));
  }
  return options;
}

// The wait in seconds equals the number of the coming attempt. With SendHttpCountMax at 10, a
// failed attempt 1 waits 2 s and a failed attempt 9 waits 10 s; after attempt 10, next is 11 and
// the service is given up, after 54 s of waiting in total.
std::optional<double> HttpProcess::retryWait(int attempt) {
  const int next = attempt + 1;
  if (next <= SendHttpCountMax) return static_cast<double>(next);
  isServerClosed = true;
  // No code is passed here, unlike the dialog opened by checkIsServerCloseed, so the dialog can
  // tell lost contact from a closed session.
  openOffline(std::nullopt);
  showWaiting(false);
  return std::nullopt;
}

platform::Routine HttpProcess::postRoutine(std::shared_ptr<PathRequest> request, int attempt) {
  // Each pass is one attempt: the request is rebuilt and signed again.
  for (;;) {
    // Tested before every attempt, so requests sleeping between retries also stop once another one
    // has marked the service closed. The callback is not run in that case.
    if (isServerClosed) co_return;
    // Rebuilt on each pass, so a changed base address takes effect from the next retry.
    const std::string address = (request->isNewWork ? newWorkHost() : url) + request->cmd;
    platform::SceneObject* obj = request->obj.get();
    if (request->process) {
      showWaiting(true);
    } else if (obj != nullptr && settings_.hooks.setCollider) {
      settings_.hooks.setCollider(*obj, false);
    }

    auto www = web_.post(address, request->form.Data(),
                         signedOptions(request->form, request->isNewWork));
    co_await UntilDone(www);

    if (www.isNetworkError() || www.isHttpError()) {
      log::Error(request->cmd + (request->process ? "Post2Err:" : "PostErr:") + www.error());
      // Shown even when process is false: from the first failure on, the player sees that the
      // request is being retried.
      showWaiting(true);
      const auto wait = retryWait(attempt);
      if (!wait) co_return;
      co_await platform::WaitForSeconds{*wait};
      ++attempt;
      continue;
    }

    // Undoes the overlay that a failed attempt may have shown; with process set, it stays up until
    // the reply is queued.
    if (!request->process) showWaiting(false);
    // The pointer taken before the wait may be stale by now, so the weak reference is asked again.
    if (platform::SceneObject* again = request->obj.get();
        again != nullptr && settings_.hooks.setCollider) {
      settings_.hooks.setCollider(*again, true);
    }
    PlatformCallBack reply{request->cmd, www.text(), request->callBack};
    // Comes before queueing, so isServerClosed already reflects this reply when PumpReply runs the
    // callback.
    checkIsServerCloseed(reply.result);
    MessageFix::GetInstance().RecivedDeal(std::move(reply));
    if (request->process) showWaiting(false);
    co_return;
  }
}

// --- whole-URL requests --------------------------------------------------------------------

void HttpProcess::SendHttp(std::string wholeUrl, ResultCallback cb, std::optional<DataForm> form,
                           bool isNewWork) {
  showWaiting(true);
  auto request = std::make_shared<UrlRequest>();
  request->url = std::move(wholeUrl);
  request->cb = std::move(cb);
  request->form = std::move(form);
  request->isNewWork = isNewWork;
  startRoutine(urlRoutine(std::move(request), 1));
}

platform::Routine HttpProcess::urlRoutine(std::shared_ptr<UrlRequest> request, int attempt) {
  for (;;) {
    if (isServerClosed) co_return;
    platform::web::WebRequest www;
    // Only a POST is signed. A GET carries just the timeout, and isNewWork has no effect on it.
    if (request->form) {
      www = web_.post(request->url, request->form->Data(),
                      signedOptions(*request->form, request->isNewWork));
    } else {
      platform::web::RequestOptions options;
      options.timeout = kRequestTimeout;
      www = web_.get(request->url, std::move(options));
    }
    co_await UntilDone(www);

    if (www.isNetworkError() || www.isHttpError()) {
      showWaiting(true);
      log::Error(fmt::format("StartPostOrGetErrorCod:{}{}{}", www.responseCode(), www.error(),
                             request->url));
      const auto wait = retryWait(attempt);
      if (!wait) co_return;
      co_await platform::WaitForSeconds{*wait};
      ++attempt;
      continue;
    }

    // Hidden before the callback runs, so an overlay that the callback itself shows stays visible.
    showWaiting(false);
    const std::string text = www.text();
    checkIsServerCloseed(text);
    if (request->cb) {
      // Keeps an exception from the callback from escaping into the routine.
      try {
        request->cb(true, text);
      } catch (const std::exception& e) {
        log::Error(e.what());
      }
    }
    co_return;
  }
}

// --- replies ---------------------------------------------------------------------------------

void HttpProcess::checkIsServerCloseed(std::string_view backMsgresult) {
  std::string error;
  const auto envelope = BaseModelMap::Parse(backMsgresult, &error);
  if (!envelope) {
    // Not an envelope: the reply still goes to its callback, and says nothing about the
    // session either way.
    log::Warning("HttpProcess: reply is not a JSON envelope (" + error + ")");
    return;
  }
  // Any other code counts as proof that the server answers again, which also lifts the state left
  // by exhausted retries.
  if (envelope->resultcode != kResultCodeServerClosed) {
    isServerClosed = false;
    return;
  }
  log::Log("========ErrorCod:-401=====" + envelope->message);
  // Several requests in flight may all bring the closed code; only the first opens the dialog.
  if (isServerClosed) return;
  isServerClosed = true;
  openOffline(kResultCodeServerClosed);
}

void HttpProcess::ResultCallBack(const HttpCallBack& callBack, const std::string& result) {
  if (!callBack) return;
  // A reply can sit in the queue for several frames, long enough for the owner of its callback to
  // be destroyed.
  if (callBack.ownerDestroyed()) {
    log::Warning("Object was destroyed\xEF\xBC\x8C but it always wanna to be handle");
    return;
  }
  try {
    callBack.call(result);
  } catch (const std::exception& e) {
    log::Error(e.what());
  }
}

bool HttpProcess::PumpReply(std::int64_t frameCount) {
  // This test comes before the dequeue, so a skipped frame leaves the queue untouched. Called once
  // per frame with five replies waiting at frame 3, it delivers them on frames 3, 6, 9, 12 and 15.
  if (frameCount % 3 != 0) return false;
  auto reply = MessageFix::GetInstance().HttpDequeue();
  if (!reply) return false;
  OnHttpReceiveReady(*reply);
  // Also true when ResultCallBack skipped an empty or orphaned callback, because the reply has
  // left the queue.
  return true;
}

void HttpProcess::OnHttpReceiveReady(const PlatformCallBack& reply) {
  ResultCallBack(reply.callback, reply.result);
}

// --- downloads -------------------------------------------------------------------------------

void HttpProcess::DownloadFile(std::string fileUrl, std::string localPath, ResultCallback cb) {
  startRoutine(downloadRoutine(std::move(fileUrl), std::move(localPath), std::move(cb)));
}

platform::Routine HttpProcess::downloadRoutine(std::string fileUrl, std::string localPath,
                                               ResultCallback cb) {
  platform::web::RequestOptions options;
  options.downloadPath = localPath;  // replaced only once the whole body is in
  // One try only, with no overlay. Each call has its own request, so several such downloads can
  // run side by side.
  auto www = web_.get(std::move(fileUrl), std::move(options));
  co_await UntilDone(www);
  if (www.isNetworkError() || www.isHttpError()) {
    log::Error("DownloadFileError:" + www.error());
    // The caller learns of the failure too (with the error text), so its failure branch runs.
    if (cb) cb(false, www.error());
    co_return;
  }
  if (cb) cb(true, localPath);
}

void HttpProcess::DownloadFile(std::string fileUrl, std::string localPath) {
  // There is one slot, so a new download replaces an unfinished one.
  if (downloadWww.isValid() && !downloadWww.isDone()) downloadWww.abort();
  platform::web::RequestOptions options;
  options.downloadPath = localPath;
  // Kept for finishInstaller, which needs the path after the transfer ends; options took its copy
  // before this move.
  downloadPath_ = std::move(localPath);
  downloadWww = web_.get(std::move(fileUrl), std::move(options));
}

void HttpProcess::DownloadFileApk(std::string fileUrl, std::string localPath,
                                  std::function<void(const std::string&)> cb) {
  // Stored before the transfer starts, so the first progress report already goes to the new
  // callback.
  DownloadFileApkCB = std::move(cb);
  DownloadFile(std::move(fileUrl), std::move(localPath));
}

void HttpProcess::update() {
  if (!downloadWww.isValid()) return;
  if (!downloadWww.isDone()) {
    // Progress is a fraction: 0.4567 is logged as about 45.67, and the cast drops the decimals, so
    // the callback gets "45%...".
    const float percent = downloadWww.progress() * 100.0f;
    log::Log(fmt::format("downloadOperation:{:.7g}", percent));
    if (DownloadFileApkCB) DownloadFileApkCB(std::to_string(static_cast<int>(percent)) + "%...");
    return;
  }
  finishInstaller();
}

void HttpProcess::finishInstaller() {
  // Emptying the slot first makes the next update return early, so the package is handed over
  // once, and a hook may start a new download without it being overwritten here.
  const platform::web::WebRequest www = std::exchange(downloadWww, {});
  if (www.isNetworkError() || www.isHttpError()) {
    log::Error(www.error());
    // Failure uses the same text channel as progress, so the receiver must tell "error" from a
    // percentage.
    if (DownloadFileApkCB) DownloadFileApkCB("error");
    return;
  }
  if (settings_.hooks.clearPauseAndFocus) settings_.hooks.clearPauseAndFocus();
  if (settings_.hooks.installPackage) settings_.hooks.installPackage(downloadPath_);
  log::Log("DownloadFile2:" + downloadPath_);
}

}  // namespace lifeshell
