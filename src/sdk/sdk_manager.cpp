/*
 * Handles third-party sign-in, sharing, analytics and screenshots for one component that is
 * reachable through a static pointer. awake hooks the share client's answers to the On... handlers
 * and start opens analytics. A sign-in runs from authorization to the profile request, and the
 * profile becomes a form for MainPlayer. Shares fill a ShareContent and leave through share(),
 * with a single stored callback that a later share may replace. Captures run as routines and leave
 * files under the data path, which the sharing methods read back. The share and analytics clients
 * may be absent, so their uses are guarded.
 */
#include "sdk/sdk_manager.h"

#include <cmath>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <system_error>

#include "core/data_form.h"
#include "net/http_models.h"
#include "net/http_process.h"
#include "platform/device/analytics.h"
#include "platform/device/share_sdk.h"
#include "platform/engine/engine.h"
#include "platform/engine/registry.h"
#include "platform/images/images.h"
#include "platform/log/log.h"
#include "platform/render/screen.h"
#include "sdk/app_util.h"
#include "sdk/game_sdk_interface.h"
#include "sdk/sdk_hooks.h"
#include "sdk/share_ui.h"
#include "session/main_player.h"
#include "session/upload_data_util.h"
#include "update/asset_manager.h"
#include "update/file_utility.h"

namespace lifeshell {

namespace share = platform::device::share;
using platform::Value;
using platform::device::ShareContent;

// Set by awake and cleared by onDestroy. Code that can run outside the component's life, such as
// Send and the reply in RequestShareUrl, has to test it first.
SdkManager* SdkManager::instance = nullptr;

namespace {

// result[key] as text: texts as they are, other values as JSON, "" when missing.
std::string textOf(const Value& result, std::string_view key) {
  const Value* v = result.member(key);
  if (!v) return "";
  if (auto t = v->asText()) return *t;
  return platform::device::toJson(*v);
}

// Missing parts stay blank: {"msg":"x"} gives "fail! throwable stack = ; error msg = x".
std::string failText(const Value& result) {
  return "fail! throwable stack = " + textOf(result, "stack") + "; error msg = " + textOf(result, "msg");
}

// Opened as binary so picture bytes are not altered by newline translation. A file that cannot be
// opened and an empty one both give "", so callers cannot tell them apart.
std::string readAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return {};
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

const char* stateName(int state) { return share::stateName(static_cast<share::State>(state)); }

// Four zero bytes per pixel, which is transparent black; 327 by 327 takes 427716 bytes. The sizes
// are widened before multiplying so that a large picture does not overflow int. They must not be
// negative, as the cast would turn them into huge counts.
TexturePtr emptyTexture(int width, int height) {
  auto t = std::make_shared<Texture>();
  t->width = width;
  t->height = height;
  t->pixels.assign(static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 4, 0);
  return t;
}

}  // namespace

// The handlers capture this, so they must be cleared before the component goes away, which
// onDestroy does through ReleaseShareClient. They are registered only if share_ is already set
// when awake runs.
void SdkManager::awake() {
  instance = this;
  if (share_) {
    share_->onAuth([this](int id, share::State s, int p, const Value& r) { OnAuthResultHandler(id, int(s), p, r); });
    share_->onShare([this](int id, share::State s, int p, const Value& r) { OnShareResultHandler(id, int(s), p, r); });
    share_->onUserInfo(
        [this](int id, share::State s, int p, const Value& r) { OnGetUserInfoResultHandler(id, int(s), p, r); });
    share_->onFriends(
        [this](int id, share::State s, int p, const Value& r) { OnGetFriendsResultHandler(id, int(s), p, r); });
    share_->onFollow(
        [this](int id, share::State s, int p, const Value& r) { OnFollowFriendResultHandler(id, int(s), p, r); });
  }
  companion_ = sceneObject().getComponent<ShareClientCompanion>();
  if (share_) {
    share_->setRestoreSceneListener([this](const platform::device::ShareClient::RestoreScene& scene) {
      // The parameters are passed as a pointer into the scene, valid only during this call, with
      // null for none. OnRestoreScene must not keep it.
      OnRestoreScene(scene.path, scene.customParams ? &*scene.customParams : nullptr);
    });
  }
}

// The pointer is cleared only if it still names this component. If a second SdkManager has
// awakened since, instance already points to that one, and destroying the first must not take it
// away.
void SdkManager::onDestroy() {
  ReleaseShareClient();
  if (instance == this) instance = nullptr;
}

// Handlers are cleared while the client can still be reached; once share_ is null there is no way
// left to remove them. Afterwards the sign-in methods answer as if the client were not installed,
// and share() does nothing.
void SdkManager::ReleaseShareClient() {
  if (share_) share_->clearHandlers();
  share_ = nullptr;
}

void SdkManager::start() {
  // The publisher's game id, when the application has one, is the analytics channel.
  const std::string gameId = GameSDKInterface::instance().readApplicationMeta("TOVIX_GAMEID");
  // An application without an id keeps the channel already in the field. This has to come before
  // init, which is handed the channel.
  if (!gameId.empty()) analyticsChannelId = gameId;
  if (analytics_) analytics_->init(analyticsAppKey, analyticsChannelId);
  platform::log::Logf("analytics started: key {}, channel {}", analyticsAppKey, analyticsChannelId);
}

// Trailing slashes are cut so the joins below do not double them: "host//" gives
// "host/gameicon/logo.png". The shareUrl set here lasts until RequestShareUrl receives an address
// from the server.
void SdkManager::SetDownloadHost(std::string_view host) {
  std::string base(host);
  while (!base.empty() && base.back() == '/') base.pop_back();
  logoUrl = base + "/gameicon/logo.png";
  shareUrl = base + "/wx/home?";
}

// --- analytics ---

void SdkManager::SendAnalyticsEvent(std::string_view eventId) {
  // Without an analytics client the event is dropped; nothing is queued for later. The other two
  // forms behave the same way.
  if (analytics_) analytics_->onEvent(eventId);
}

void SdkManager::SendAnalyticsEvent(std::string_view eventId, std::string_view label) {
  if (analytics_) analytics_->onEvent(eventId, label);
}

void SdkManager::SendAnalyticsEvent(std::string_view eventId, const Params& params) {
  if (analytics_) analytics_->onEvent(eventId, params);
}

// For callers that hold no manager. Events sent while no component is alive are lost.
void SdkManager::Send(std::string_view eventId) {
  if (instance) instance->SendAnalyticsEvent(eventId);
}

void SdkManager::Send(std::string_view eventId, std::string_view label) {
  if (instance) instance->SendAnalyticsEvent(eventId, label);
}

// --- accounts ---

bool SdkManager::IsInstallWeChat() const { return share_ && share_->isClientValid(share::kWechat); }
// False both when there is no share client and when the client rejects the platform. Callers rely
// on the first case: after a true answer they use share_ without testing it again.
bool SdkManager::IsInstallFacebook() const { return share_ && share_->isClientValid(share::kFacebook); }

// The common refusal of the sign-in and share methods. The player sees the same dialog whether the
// app is missing or there is no share client at all.
void SdkManager::notInstalled() { sdkHooks().showNotifyDialog(sdkHooks().getText("yingyongweianzhuang"), nullptr); }

void SdkManager::reset() { sdkHooks().resetFocus(); }

// Takes one of two routes to the same end. Without authorization it asks for it, and
// OnAuthResultHandler then requests the profile; with authorization it requests the profile at
// once. Either way OnGetUserInfoResultHandler finishes the sign-in. The wait display is turned on
// only on the second route.
void SdkManager::AuthWeChat() {
  if (!IsInstallWeChat()) {
    notInstalled();
    return;
  }
  reset();
  if (!share_->isAuthorized(share::kWechat)) {
    share_->authorize(share::kWechat);
  } else {
    sdkHooks().showWaitUI(true);
    share_->getUserInfo(share::kWechat);
  }
}

// The same two routes as for WeChat, without the wait display.
void SdkManager::AuthFaceBook() {
  if (!IsInstallFacebook()) {
    notInstalled();
    return;
  }
  reset();
  if (!share_->isAuthorized(share::kFacebook))
    share_->authorize(share::kFacebook);
  else
    share_->getUserInfo(share::kFacebook);
}

void SdkManager::AuthGoogle() {
  if (!(share_ && share_->isClientValid(share::kGooglePlus))) notInstalled();
}

// Does nothing when no authorization is held, so it can be called repeatedly.
void SdkManager::CanelWeChat() {
  if (share_ && share_->isAuthorized(share::kWechat)) share_->cancelAuthorize(share::kWechat);
}

void SdkManager::CanelFacebook() {
  if (share_ && share_->isAuthorized(share::kFacebook)) share_->cancelAuthorize(share::kFacebook);
}

// Only Success carries the sign-in on, by asking for the profile of the same platform that
// answered. Fail and Cancel end it with log lines alone. The log texts say 微信 for every platform;
// `type` is what tells them apart.
void SdkManager::OnAuthResultHandler(int reqID, int state, int type, const Value& result) {
  platform::log::Logf("auth result: reqID {}, state {}, platform {}", reqID, state, type);
  switch (static_cast<share::State>(state)) {
    case share::State::Success:
      platform::log::Log("微信授权成功正在获取微信信息");
      platform::log::Logf("authorize success !Platform :{}", type);
      if (share_) share_->getUserInfo(type);
      break;
    case share::State::Fail:
      platform::log::Error("微信授权失败");
      platform::log::Log(failText(result));
      break;
    case share::State::Cancel:
      platform::log::Error("微信授权失败");
      platform::log::Log("cancel !");
      break;
    default:
      break;
  }
}

// Ends early on any state but Success, then sorts the profile by its shape rather than by `type`:
// one with neither "openid" nor "res" is treated as Facebook's, the rest as WeChat's. Both shapes
// end in a form handed to dispatch.
void SdkManager::OnGetUserInfoResultHandler(int reqID, int state, int type, const Value& result) {
  platform::log::Error("获取用户信息回调");
  const auto s = static_cast<share::State>(state);
  if (s == share::State::Cancel) {
    platform::log::Error("微信获取信息失败");
    platform::log::Log("cancel !");
    return;
  }
  if (s == share::State::Fail) {
    platform::log::Error("微信获取信息失败");
    platform::log::Log(failText(result) + ":" + stateName(state));
    return;
  }
  if (s != share::State::Success) {
    platform::log::Error(std::string("授权失败") + stateName(state));
    return;
  }
  platform::log::Log("获取微信信息成功,正在登陆中...");
  platform::log::Log("get user info result :");
  platform::log::Log(platform::device::toJson(result));
  platform::log::Logf("Get userInfo success ! Platform :{}", type);

  // WeixinLogin() picks the request: 1 leads to HttpWeixinLogin, 0 to HttpWeixinLogin0 and any
  // other value to HttpChangeWeixin. With no player the form is dropped and nothing is sent.
  const auto dispatch = [](DataForm form) {
    MainPlayer* player = MainPlayer::it;
    if (!player) return;
    const int mode = player->WeixinLogin();
    if (mode == 1)
      player->HttpWeixinLogin(std::move(form));
    else if (mode != 0)
      player->HttpChangeWeixin(std::move(form));
    else
      player->HttpWeixinLogin0(std::move(form));
  };
  if (!result.member("openid") && !result.member("res")) {
    // A Facebook profile.
    const Value* picture = result.member("picture");
    // Without both an id and a picture the answer is not usable as a profile, and the sign-in
    // stops here with no request.
    if (!result.member("id") || !picture) return;
    platform::log::Log("facebook授权返回");
    // The picture address lies two levels down.
    // {"id":"7","name":"Ann","picture":{"data":{"url":"u"}}} gives openid 7, headimgurl u,
    // nickname Ann and unionid 7; without "data" the address is left empty. The single id fills
    // both id fields.
    const Value* data = picture->member("data");
    DataForm form;
    form.AddField("openid", textOf(result, "id"));
    form.AddField("headimgurl", data ? textOf(*data, "url") : std::string());
    form.AddField("nickname", textOf(result, "name"));
    form.AddField("unionid", textOf(result, "id"));
    dispatch(std::move(form));
    return;
  }
  const Value* res = result.member("res");
  // Some answers wrap the profile in "res" and others are the profile itself. The reference points
  // into result either way, so it is valid only within this handler.
  const Value& user = res ? *res : result;
  platform::log::Log("uuInfo:" + platform::device::toJson(user));
  DataForm form;
  form.AddField("openid", textOf(user, "openid"));
  form.AddField("headimgurl", textOf(user, "headimgurl"));
  // The nickname is encoded in this form but sent plain in the Facebook one, so the two must not
  // be merged without keeping that difference.
  form.AddField("nickname", Helper::Base64Encode(textOf(user, "nickname")));
  // "sex" and "unionid" come from the outer table even when the profile is nested.
  form.AddField("sex", textOf(result, "sex"));
  // For {"res":{"openid":"o1"},"sex":1,"unionid":"u1"} the form holds openid o1, sex "1" and
  // unionid u1; the number becomes text through textOf's JSON route.
  form.AddField("unionid", textOf(result, "unionid"));
  dispatch(std::move(form));
  platform::log::Error("发送登陆指令。。。。。。。");
}

// Results of this kind are only logged; no game state changes and no callback runs. The follow
// handler below works the same way.
void SdkManager::OnGetFriendsResultHandler(int, int state, int, const Value& result) {
  switch (static_cast<share::State>(state)) {
    case share::State::Success: platform::log::Log("get friend list result :" + platform::device::toJson(result)); break;
    case share::State::Fail: platform::log::Log(failText(result)); break;
    case share::State::Cancel: platform::log::Log("cancel !"); break;
    default: break;
  }
}

void SdkManager::OnFollowFriendResultHandler(int, int state, int, const Value& result) {
  switch (static_cast<share::State>(state)) {
    case share::State::Success: platform::log::Log("Follow friend successfully !"); break;
    case share::State::Fail: platform::log::Log(failText(result)); break;
    case share::State::Cancel: platform::log::Log("cancel !"); break;
    default: break;
  }
}

void SdkManager::OnRestoreScene(const std::string& path, const Value* customParams) {
  if (customParams)
    platform::log::Logf("restore scene: path {}, custom parameters {}", path, platform::device::toJson(*customParams));
  else
    platform::log::Logf("restore scene: path {}, no custom parameters", path);
}

// --- shares ---

std::string SdkManager::ShareLink(int linkType) const {
  // Stays 0 when there is no player or the profile is not loaded, so a link can still be built.
  // For linkType 22 it then ends in roleId=0&type=22.
  std::int64_t roleId = 0;
  if (MainPlayer::it && MainPlayer::it->userProfile) roleId = MainPlayer::it->userProfile->roleId;
  return shareUrl + "?roleId=" + std::to_string(roleId) + "&type=" + std::to_string(linkType);
}

// Captures and shares both build their file names here, so a picture saved under a relative path
// is found again under the same one.
std::string SdkManager::DataFile(const std::string& relative) const {
  return engine().application().persistentDataPath() + "/" + relative;
}

// Without a share client the content is dropped. In these methods share:: still means the
// namespace alias despite this function's name, because lookup before :: ignores functions.
void SdkManager::share(int platform, ShareContent content) {
  if (share_) share_->shareContent(platform, std::move(content));
}

// Reports a share as done at the moment it is sent, without waiting for the platform.
// OnShareResultHandler calls the same callback again on Success, so a callback has to bear being
// called twice for one share. It stays stored until another share replaces it.
void SdkManager::tempSharedOKCall(int platformType) {
  if (shareCallBack) shareCallBack(platformType);
}

// The client is checked before the callback is stored, so a refused share leaves the earlier
// callback in place and never calls the new one.
void SdkManager::ShowGameToMyFriends(const std::string& text, int platformType, ShareCallBack callBack) {
  if (!(share_ && share_->isClientValid(platformType))) {
    notInstalled();
    return;
  }
  shareCallBack = std::move(callBack);
  reset();
  ShareContent c;
  c.title = sdkHooks().getText("Common_game_title");
  c.text = text;
  c.url = ShareLink(22);
  c.imageUrl = logoUrl;
  c.contentType = share::kWebpage;
  tempSharedOKCall(platformType);
  share(platformType, std::move(c));
}

// Unlike the other two ShowGame methods, this one does not call tempSharedOKCall, so the callback
// runs only when the platform reports success. The text travels as the Facebook quote, not in the
// text field.
void SdkManager::ShowGameToMyFriendsFaceBook(const std::string& text, ShareCallBack callBack) {
  shareCallBack = std::move(callBack);
  reset();
  ShareContent c;
  c.url = ShareLink(10);
  c.facebookQuote = text;
  c.contentType = share::kWebpage;
  share(share::kFacebook, std::move(c));
}

void SdkManager::ShowGameToWeChatMoments(const std::string& text, ShareCallBack callBack) {
  shareCallBack = std::move(callBack);
  reset();
  ShareContent c;
  c.title = sdkHooks().getText("Common_game_title");
  c.text = text;
  c.imageUrl = logoUrl;
  c.url = ShareLink(22);
  c.contentType = share::kWebpage;
  tempSharedOKCall(share::kWechatMoments);
  share(share::kWechatMoments, std::move(c));
}

// Takes no callback of its own; tempSharedOKCall uses whatever an earlier share stored, if
// anything.
void SdkManager::ShareToWXXiaoChengXu(const std::string& appId, const std::string& path) {
  ShareContent c;
  c.miniProgramWithShareTicket = false;
  c.miniProgramUserName = appId;
  c.miniProgramPath = path;
  c.miniProgramType = 0;
  c.contentType = share::kMiniProgram;
  tempSharedOKCall(share::kWechat);
  share(share::kWechat, std::move(c));
}

void SdkManager::ShowToWeChatMonments(const std::string& imgUrl, int platType) {
  if (!(share_ && share_->isClientValid(platType))) {
    notInstalled();
    return;
  }
  reset();
  ShareContent c;
  c.contentType = share::kImage;
  c.imageUrl = imgUrl;
  share(platType, std::move(c));
}

// Only Success reaches the callback and sync_share. After a failure or a cancel there is just a
// log line, so the code that started the share hears nothing from here.
void SdkManager::OnShareResultHandler(int, int state, int type, const Value& result) {
  switch (static_cast<share::State>(state)) {
    case share::State::Success:
      platform::log::Log("share successfully - share result :" + platform::device::toJson(result));
      if (shareCallBack) shareCallBack(type);
      if (UploadDataUtil::instance) UploadDataUtil::instance->sync_share();
      break;
    case share::State::Fail: platform::log::Log(failText(result)); break;
    case share::State::Cancel: platform::log::Log("cancel !"); break;
    default: break;
  }
}

// Shares a picture already on disk, so a capture to screenShotPath must have run before. Facebook
// gets the screenshot itself with the link in the hashtag field; other platforms get a poster with
// the QR strip built in. Each early return comes before tempSharedOKCall, so the callback does not
// report a share that was never sent.
void SdkManager::ShowToShareNoJie(int platformType, ShareCallBack sharedCallBack, std::int64_t tuid_, int type_) {
  if (!(share_ && share_->isClientValid(platformType))) {
    notInstalled();
    return;
  }
  shareCallBack = std::move(sharedCallBack);
  tuid = tuid_;
  type = type_;
  reset();
  ShareContent c;
  const std::string shot = DataFile(screenShotPath);
  if (platformType == share::kFacebook) {
    c.imagePath = shot;
    c.facebookHashtag = ShareLink(10);
  } else {
    // The poster: the screenshot above the QR strip of the player's language.
    const std::string bytes = readAll(shot);
    // Has to be tested before decoding, because LoadImageFromBytes answers unreadable bytes with a
    // blank picture instead of null, and that blank would end up in the poster.
    if (bytes.empty()) {
      platform::log::Errorf("share: no screenshot to share at {}", shot);
      return;
    }
    TexturePtr picture = LoadImageFromBytes(bytes);
    TexturePtr qr;
    if (AssetManager::Instance)
      qr = std::const_pointer_cast<Texture>(WidgetTexture(AssetManager::Instance->LoadTexture(
          "UISprites/Texture", "qrcodedown_" + sdkHooks().language(), ".png")));
    // Covers both a missing asset manager and a language that has no strip.
    if (!qr) {
      platform::log::Errorf("share: no QR picture qrcodedown_{}", sdkHooks().language());
      return;
    }
    const int width = picture->width;
    const int height = QrStripHeight(width);
    // The strip is scaled to the screenshot's width so that Compose neither crops it nor leaves a
    // gap. With a screenshot 1080 wide and 1920 high and a strip height of h, the poster is 1080
    // by 1920 + h.
    const Texture strip = platform::render::scaleBilinear(*qr, width, height);
    const TexturePtr poster = Compose(*picture, strip);
    const std::string posterFile = DataFile(screenShotPath2);
    const std::string png = platform::render::encodePng(*poster);
    const std::string part = posterFile + ".part";
    std::error_code ec;
    // The conditions run left to right and stop at the first failure, so the rename is tried only
    // after the bytes were encoded and saved. The comma then yields ec as the result of the
    // rename. Any failure removes the .part file and leaves an older poster untouched.
    if (png.empty() || !FileUtility::SaveFile(part, png) || (std::filesystem::rename(part, posterFile, ec), ec)) {
      std::filesystem::remove(part, ec);
      platform::log::Errorf("share: the poster could not be written to {}", posterFile);
      return;
    }
    platform::log::Log("poster:" + posterFile);
    c.imagePath = posterFile;
  }
  c.contentType = share::kImage;
  tempSharedOKCall(platformType);
  share(platformType, std::move(c));
}

// --- pictures ---

TexturePtr SdkManager::LoadImageFromBytes(std::string_view bytes) {
  // Callers get a texture in every case: bytes that cannot be decoded give a transparent 327 by
  // 327 picture and a warning with the decoder's reason.
  std::string why;
  auto image = platform::images::decode(bytes, &why);
  if (!image) {
    platform::log::Warningf("LoadImageFromBytes: {}", why);
    return emptyTexture(327, 327);
  }
  auto t = std::make_shared<Texture>();
  t->width = image->width;
  t->height = image->height;
  // The pixels are copied because the decoded image is local and ends with this function.
  t->pixels.assign(image->rgba.get(), image->rgba.get() + image->size());
  return t;
}

// The result is as wide as map and as high as both together. It starts out transparent, so
// whatever is not copied stays that way. For a 100 by 50 picture and a 100 by 20 strip it is 100
// by 70, and the strip starts at byte 400 * 50 = 20000.
TexturePtr SdkManager::Compose(const Texture& map, const Texture& qr) {
  // Rows from the top here: the picture first, the QR strip below it.
  const int width = map.width;
  auto out = emptyTexture(width, map.height + qr.height);
  const std::size_t row = static_cast<std::size_t>(width) * 4;
  // A texture whose buffer is shorter than its stated size is left out rather than read past its
  // end. The strip gets the same test below.
  if (map.pixels.size() >= row * static_cast<std::size_t>(map.height))
    std::copy(map.pixels.begin(), map.pixels.begin() + static_cast<std::ptrdiff_t>(row * map.height), out->pixels.begin());
  // Limits each copied row to the poster's width. A wider strip loses its right side instead of
  // running into the next row, and a narrower one leaves the right side transparent.
  const int qrWidth = std::min(qr.width, width);
  if (qr.pixels.size() >= static_cast<std::size_t>(qr.width) * qr.height * 4)
    for (int y = 0; y < qr.height; ++y)
      std::copy_n(qr.pixels.begin() + static_cast<std::ptrdiff_t>(static_cast<std::size_t>(y) * qr.width * 4),
                  static_cast<std::ptrdiff_t>(qrWidth) * 4,
                  out->pixels.begin() + static_cast<std::ptrdiff_t>(row * static_cast<std::size_t>(map.height + y)));
  return out;
}

bool SdkManager::saveJpeg(const Texture& picture, const std::string& fullPath) {
  // Written beside the file and renamed into place: a failed write leaves no partial picture.
  const std::string jpeg = platform::render::encodeJpeg(picture, 50);
  // The temporary name is in the same folder as the target, so the rename stays on one file system
  // and an existing picture is replaced only by a completely written one.
  const std::string part = fullPath + ".part";
  std::error_code ec;
  // An empty result from the encoder counts as a failure, so an older screenshot is not replaced
  // by an empty file.
  if (jpeg.empty() || !FileUtility::SaveFile(part, jpeg)) {
    std::filesystem::remove(part, ec);
    platform::log::Errorf("screenshot not written: {}", fullPath);
    return false;
  }
  // The overload with an error code reports a failure through ec instead of throwing, which lets
  // the code below clean up and return false.
  std::filesystem::rename(part, fullPath, ec);
  if (ec) {
    std::filesystem::remove(part, ec);
    platform::log::Errorf("screenshot not written: {}", fullPath);
    return false;
  }
  return true;
}

// Returns a texture even without a screen or when saving fails; the path is logged only once the
// file is in place. Callers that need the file must not take the returned picture as proof of it.
TexturePtr SdkManager::CaptureScreen() {
  auto shot = std::make_shared<Texture>(screen_ ? screen_->capture() : Texture{});
  const std::string path = DataFile(screenShotPath);
  if (saveJpeg(*shot, path)) platform::log::Log("filepath:" + path);
  return shot;
}

// Captures a rectangle to a path of the caller's choice. Unlike the form without arguments, it
// makes the picture opaque, and this applies to the returned texture as well as to the file.
TexturePtr SdkManager::CaptureScreen(int x, int y, int width, int height, const std::string& path) {
  auto shot = std::make_shared<Texture>(screen_ ? screen_->capture({x, y, width, height}) : Texture{});
  // An empty capture writes nothing, so an earlier file at that path stays as it was.
  if (shot->width > 0) {
    // An RGB picture: the alpha channel of the frame is dropped.
    for (std::size_t i = 3; i < shot->pixels.size(); i += 4) shot->pixels[i] = 255;
    saveJpeg(*shot, DataFile(path));
  }
  return shot;
}

// --- captures ---

void SdkManager::JiePingToShare(int platformType) {
  reset();
  startRoutine(jiePingToShare(platformType));
}

// Waits 0.2 seconds after the focus reset, captures, then waits another 0.5 before sharing the
// file, about 0.7 seconds in all. The share always points at DataFile(screenShotPath), the same
// file the capture writes.
platform::Routine SdkManager::jiePingToShare(int platformType) {
  co_await platform::WaitForSeconds{0.2};
  const auto& app = engine().application();
  CaptureScreen(0, 0, app.screenWidth(), app.screenHeight(), screenShotPath);
  co_await platform::WaitForSeconds{0.5};
  ShareContent c;
  c.contentType = share::kImage;
  c.imagePath = DataFile(screenShotPath);
  tempSharedOKCall(platformType);
  share(platformType, std::move(c));
}

void SdkManager::StartJiePingAndOpenShareUI(ShareCallBack sharedCallBack, std::function<void()> closeCall,
                                            std::int64_t tuid_, int type_) {
  platform::log::Error("===========StartJiePingAndOpenShareUI===================tuid=" + std::to_string(tuid_) +
                       "========type=" + std::to_string(type_));
  // The callbacks are moved into the routine's by-value parameters. They then live in the
  // coroutine frame across its waits, where references would point to arguments that are already
  // gone.
  startRoutine(jiePingAndOpenShareUI(std::move(sharedCallBack), std::move(closeCall), tuid_, type_));
}

void SdkManager::RequestShareUrl() {
  HttpProcess::Post("/app/system/share", [](const std::string& reply) {
    auto map = BaseModelMap::Parse(reply);
    // The manager is looked up when the reply arrives instead of being captured, since it may have
    // been destroyed by then. A reply that does not parse or carries a failing code leaves the old
    // address. ShareLink reads shareUrl on each call, so links built after the reply use the new
    // one.
    if (map && map->CheckCode() && instance) instance->shareUrl = map->result.toText();
  });
}

platform::Routine SdkManager::jiePingAndOpenShareUI(ShareCallBack sharedCallBack, std::function<void()> closeCall,
                                                    std::int64_t tuid_, int type_) {
  platform::log::Error("===========JiePing2====================");
  // Waits until the frame is drawn so the capture shows a complete picture. The capture also has
  // to come before OpenWindow, or the share window could appear in it.
  co_await platform::WaitForEndOfFrame{};
  CaptureScreen();
  co_await platform::WaitForSeconds{0.01};
  RequestShareUrl();
  // The window may open before the reply to RequestShareUrl is in. If no window opens, both
  // callbacks are discarded without being called.
  if (ShareUI* ui = ShareUI::OpenWindow()) ui->Initdata(std::move(sharedCallBack), std::move(closeCall), tuid_, type_);
}

void SdkManager::JiePingOnly(std::function<void(TexturePtr)> callback) { startRoutine(jiePingOnly(std::move(callback))); }

// Waits for the drawn frame, captures to screenShotPath and hands the picture over 0.01 seconds
// later. The callback also runs when the file could not be saved, because CaptureScreen only logs
// that.
platform::Routine SdkManager::jiePingOnly(std::function<void(TexturePtr)> callback) {
  co_await platform::WaitForEndOfFrame{};
  TexturePtr shot = CaptureScreen();
  co_await platform::WaitForSeconds{0.01};
  if (callback) callback(shot);
}

// The text argument is ignored; it has no influence on the exit code.
void SdkManager::ExitGame(const std::string&) { engine().application().quit(0); }

// Adds the companion type alone. awake looks for that companion on the manager's own scene object.
void RegisterSdkManager(platform::ComponentRegistry& registry) {
  registry.add<ShareClientCompanion>("ShareClientCompanion");
}

}  // namespace lifeshell
