#pragma once
// Cached picture downloads into the engine's UI images, list filling from a template, object
// copies, and the tween library's kill and material fade for the scripts.
//
// Downloads: one request per address at a time; every image asking for an address while it is
// on its way is filled when it arrives. A failed download is forgotten (the images waiting for
// it stay as they were), so a later call tries the address again. Only http and https
// addresses are fetched. The cache lives as long as the component.
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/engine/object.h"

namespace platform {
class ComponentRegistry;
class Renderer;
namespace ui {
class Image;
struct Texture;
}  // namespace ui
namespace web {
class WebClient;
}
}  // namespace platform

namespace lifeshell {

class Sprite;
class Texture2D;

class GOUtil : public platform::Component {
 public:
  static constexpr const char* kTypeName = "GOUtil";

  struct DownloadIcon {
    std::string iconPath;
    std::shared_ptr<Sprite> sprite;
    std::shared_ptr<const platform::ui::Texture> picture;  // what the images show
    bool isDownloading = false;
    std::vector<platform::Weak<platform::ui::Image>> waitUseImages;
  };

  // Downloads go through `web`; without one an address is logged as impossible to fetch.
  explicit GOUtil(platform::web::WebClient* web = nullptr) : web_(web) {}

  std::map<std::string, DownloadIcon> downloadSprites;

  void DownloadImage(const std::string& iconPath, platform::ui::Image* image);

  using ItemCallback = std::function<void(platform::SceneObject*)>;
  // Children 1 ... count of `parent` named by their number, made from `perfab` where missing;
  // `createCb` hears each new one, `refreshCb` every one; the children after them are hidden.
  // Child 0 is the template.
  static void LoadPrefabList(platform::SceneObject* perfab, platform::SceneObject* parent, int count,
                             const ItemCallback& refreshCb, const ItemCallback& createCb);
  // A copy beside the original (same parent, same local transform), active.
  static platform::SceneObject* CloneGo(platform::SceneObject* original);
  // The picture on the object's mesh renderer's material (kept by name).
  static void SetMainTexture(platform::SceneObject* obj, const Texture2D* texobj);
  // Stops the tweens registered under `target`; with `complete` they first reach their ends.
  int Kill(const platform::Object* target, bool complete);
  // Fades the renderer's material colour to `endValue` and back, endlessly.
  void DOFade(platform::Renderer* material, float endValue, float duration);

  // Registers "GOUtil" (made with `web`), "ToolUtils" and "DateUtil".
  static void Register(platform::ComponentRegistry& registry, platform::web::WebClient* web);

 private:
  platform::Routine download(std::string iconPath, platform::Weak<platform::ui::Image> requester);
  platform::web::WebClient* web_;
};

}  // namespace lifeshell
