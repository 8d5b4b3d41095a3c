#pragma once
// The facade of the social share SDK and the analytics SDK: WeChat and Facebook logins whose
// profile becomes a login or binding request, shares of links, images and mini-program cards
// with a share callback for rewards, full-screen capture to a file, the share poster (the
// screenshot above a QR strip) and the client's analytics events. Other parts reach it through
// SdkManager::instance at any time.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/engine/object.h"
#include "platform/engine/routine.h"

namespace platform {
class ComponentRegistry;
class Value;
namespace device {
class AnalyticsSdk;
class ShareClient;
struct ShareContent;
}  // namespace device
namespace render {
class Screen;
}
namespace ui {
struct Texture;
}
}  // namespace platform

namespace lifeshell {

using Texture = platform::ui::Texture;
using TexturePtr = std::shared_ptr<Texture>;

// The share SDK's companion component: the SDK needs it beside itself on the scene object; the
// facade only looks it up.
class ShareClientCompanion final : public platform::Component {};

class SdkManager final : public platform::Component {
 public:
  static constexpr const char* kTypeName = "SdkManager";
  static SdkManager* instance;

  using Params = std::vector<std::pair<std::string, std::string>>;
  using ShareCallBack = std::function<void(int platformType)>;

  // The analytics SDK, the share SDK and the screen it captures (each may be null: events are
  // dropped, nothing is shared, captures are empty).
  explicit SdkManager(platform::device::AnalyticsSdk* analytics = nullptr, platform::device::ShareClient* share = nullptr,
                      platform::render::Screen* screen = nullptr)
      : analytics_(analytics), share_(share), screen_(screen) {}

  std::string logoUrl = "https://127.0.0.1/gameicon/logo.png";
  std::string shareUrl = "https://127.0.0.1/wx/home?";
  std::string analyticsAppKey;
  std::string analyticsChannelId;
  std::string screenShotPath = "screenShot/ScreenShot.jpg";
  std::string screenShotPath2 = "screenShot/result.png";
  ShareCallBack shareCallBack;
  std::int64_t tuid = -1;
  int type = -1;
  // Offered to scripts; native code does not read them.
  bool shareState = false;
  std::string iconPath = "/Icons.png";

  // `logoUrl` and `shareUrl` on the download host (scheme and authority, no path).
  void SetDownloadHost(std::string_view host);

  void SendAnalyticsEvent(std::string_view eventId);
  void SendAnalyticsEvent(std::string_view eventId, std::string_view label);
  void SendAnalyticsEvent(std::string_view eventId, const Params& params);
  // The static form other parts use: nothing before the component exists.
  static void Send(std::string_view eventId);
  static void Send(std::string_view eventId, std::string_view label);

  bool IsInstallWeChat() const;
  bool IsInstallFacebook() const;
  bool IsOpen() const { return true; }
  void AuthWeChat();
  void AuthFaceBook();
  void AuthGoogle();
  void CanelWeChat();
  void CanelFacebook();
  void CanelGoogle() {}

  void ShowGameToMyFriends(const std::string& text, int platformType, ShareCallBack callBack);
  void ShowGameToMyFriendsFaceBook(const std::string& text, ShareCallBack callBack);
  void ShowGameToWeChatMoments(const std::string& text, ShareCallBack callBack);
  void ShareToWXXiaoChengXu(const std::string& appId, const std::string& path);
  void ShowToWeChatMonments(const std::string& imgUrl, int platType);
  void JiePingToShare(int platformType);
  void StartJiePingAndOpenShareUI(ShareCallBack sharedCallBack, std::function<void()> closeCall, std::int64_t tuid,
                                  int type);
  void JiePingOnly(std::function<void(TexturePtr)> callback);
  void ShowToShareNoJie(int platformType, ShareCallBack sharedCallBack, std::int64_t tuid, int type);

  // The whole screen into the screenshot file (JPEG, quality 50).
  TexturePtr CaptureScreen();
  // A rectangle of the screen (origin at its lower left corner) into `path` below the writable
  // folder. An empty texture when the rectangle misses the screen.
  TexturePtr CaptureScreen(int x, int y, int width, int height, const std::string& path);
  // An encoded picture decoded; a 327 x 327 texture of nothing when it cannot be decoded.
  static TexturePtr LoadImageFromBytes(std::string_view bytes);
  // The height of the poster's QR strip under a screenshot `width` pixels wide: width / 750 x
  // 283, truncated (1080 gives 407).
  static int QrStripHeight(int width) { return static_cast<int>(static_cast<double>(width) / 750.0 * 283.0); }
  // `map` above `qr`: as wide as `map`, as high as both (a narrower `qr` leaves the rest clear).
  static TexturePtr Compose(const Texture& map, const Texture& qr);
  void tempSharedOKCall(int platformType);
  void ExitGame(const std::string& message);
  // Asks the game server for the share address ("/app/system/share"); a reply with a good code
  // makes its result's text the new `shareUrl`, any other leaves it.
  static void RequestShareUrl();

  // The share SDK's handlers.
  void OnAuthResultHandler(int reqID, int state, int type, const platform::Value& result);
  void OnGetUserInfoResultHandler(int reqID, int state, int type, const platform::Value& result);
  void OnGetFriendsResultHandler(int reqID, int state, int type, const platform::Value& result);
  void OnFollowFriendResultHandler(int reqID, int state, int type, const platform::Value& result);
  void OnShareResultHandler(int reqID, int state, int type, const platform::Value& result);
  void OnRestoreScene(const std::string& path, const platform::Value* customParams);

  // The link every link share carries: shareUrl + "?roleId=" + role id + "&type=" + type.
  std::string ShareLink(int linkType) const;
  // The writable data folder + "/" + `relative`.
  std::string DataFile(const std::string& relative) const;

  platform::device::ShareClient* shareClient() const { return share_; }
  // Unsubscribes from the share SDK and forgets it (it goes before this component).
  void ReleaseShareClient();
  const platform::Component* companion() const { return companion_; }

 protected:
  void awake() override;
  void start() override;
  void onDestroy() override;

 private:
  void notInstalled();
  void reset();
  void share(int platform, platform::device::ShareContent content);
  bool saveJpeg(const Texture& picture, const std::string& fullPath);
  platform::Routine jiePingToShare(int platformType);
  platform::Routine jiePingAndOpenShareUI(ShareCallBack sharedCallBack, std::function<void()> closeCall,
                                          std::int64_t tuid, int type);
  platform::Routine jiePingOnly(std::function<void(TexturePtr)> callback);

  platform::device::AnalyticsSdk* analytics_;
  platform::device::ShareClient* share_;
  platform::render::Screen* screen_;
  platform::Component* companion_ = nullptr;
};

void RegisterSdkManager(platform::ComponentRegistry& registry);

}  // namespace lifeshell
