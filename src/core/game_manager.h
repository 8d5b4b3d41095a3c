#pragma once
// The first component of the start scene: creates the persistent services in their order,
// delivers HTTP replies on the main thread (one every third frame), loads the three controller
// scripts, keeps the pause and focus flags and puts pictures (head pictures, shop, photo and
// collection pictures) on texture widgets.
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "net/platform_call_back.h"
#include "platform/engine/object.h"
#include "platform/engine/routine.h"
#include "platform/lua/ref.h"

namespace platform {
class ComponentRegistry;
namespace ui {
class TextureWidget;
}
namespace web {
class WebClient;
}
}  // namespace platform

namespace lifeshell {

class GameManager : public platform::Component {
 public:
  static constexpr const char* kTypeName = "GameManager";
  static GameManager* Instance;

  // What the start-up code provides before the component is created: each service of the start
  // order as a step (a service whose subsystem is not part of the build is left out), and how
  // the controller scripts' texts are read.
  struct Startup {
    std::function<void(GameManager&, const std::string& serverUrl)> createHttpProcess;
    std::function<void(GameManager&)> createUploadData;  // right after the session
    std::function<void(GameManager&)> createNetProcess;
    std::function<void(GameManager&)> createSoundProcess;
    std::function<std::string()> serverUrl;  // serverManager.getServerUrl()
    // (package label, asset name) -> the text asset's text; when unset, the asset manager's
    // LoadAsset of a text asset.
    std::function<std::optional<std::string>(const std::string& label, const std::string& asset)> loadText;
    // Developer aid: the key C clears the whole preference store. Off unless the debug
    // setting turns it on, since any typed C would erase the player's settings.
    bool clearPrefsOnKeyC = false;
    // The web client head pictures are downloaded with; without one a download is logged as
    // impossible and the widget stays as it was.
    platform::web::WebClient* web = nullptr;
  };
  static Startup startup;

  using OnHttpRecivedDelegate = std::function<void(const PlatformCallBack& msg)>;

  bool isADForbidden = false;
  std::string openIdInput;
  std::string userCenterSeverIPInput;
  bool isUseInput = false;
  bool IsGMEnter = false;
  bool IsDeBugEnter = false;
  platform::lua::Ref animationController;
  platform::lua::Ref eventTipManager;
  platform::lua::Ref warehouseStore;
  bool isPause = false;
  bool isFocus = false;

  static void Register(platform::ComponentRegistry& registry);

  // Subscribers of delivered replies; OnHttpReceiveReady is the first (InitGame).
  int AddOnhttpRecived(OnHttpRecivedDelegate handler);
  void RemoveOnhttpRecived(int id);

  void StartGame();
  void InitConfigLoader();
  void InitGame();
  void OnHttpReceiveReady(const PlatformCallBack& msg);
  void InitPush() {}
  void OpenUrl(const std::string& url);

  // A head picture: an address ("http...") downloaded once into MainPlayer::it->headCache
  // (again when `refresh`), or a built-in figure name a_b / a_b_n (figure set n, "1" when
  // absent). A null address does nothing.
  void LoadHead(const std::optional<std::string>& url, const std::string& mUserId,
                platform::ui::TextureWidget* textur, bool refresh);
  // Downloads `url` (http and https only); on success the picture goes on the widget (when it
  // still exists) and into the head cache under `url`. A failure changes nothing and is not
  // retried.
  platform::Routine loadImage(std::string url, std::string mUserId, platform::ui::TextureWidget* textur);
  // Pictures of the packages "UISprites/shop" (".png"), "UISprites/photo" (".jpg") and
  // "UISprites/collection_photo" (".png"); the widget's object is shown. The last two do nothing
  // for a null code.
  void LoadShopTexture(const std::string& textcode, platform::ui::TextureWidget* textur);
  void LoadPhoto(const std::optional<std::string>& textcode, platform::ui::TextureWidget* textur);
  void LoadCollection(const std::optional<std::string>& textcode, platform::ui::TextureWidget* textur);

  void DestoryWin();
  void Reset();
  static std::string GetMd5(std::string_view content);

 protected:
  void awake() override;
  void onEnable() override;
  void update() override;
  void onDestroy() override;
  void onApplicationFocus(bool focused) override;
  void onApplicationPause(bool paused) override;

 private:
  std::vector<std::pair<int, OnHttpRecivedDelegate>> onhttpRecived_;
  int nextHandler_ = 1;
  bool configLoaded_ = false;
};

}  // namespace lifeshell
