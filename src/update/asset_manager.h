#pragma once
// The one entry point for loading assets by package label and asset name. Labels become
// package file names in lowercase; asset names are prefixed with the asset root and
// lowercased. Object templates loaded with LoadTemplate stay cached for one second of engine
// time after their last use and are swept by UpdateCache.
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/engine/object.h"
#include "platform/engine/routine.h"
#include "update/asset.h"
#include "update/template_asset.h"

namespace platform {
class Prefs;
namespace ui {
class Atlas;
class TextureWidget;
struct Texture;
}  // namespace ui
}  // namespace platform

namespace lifeshell {

namespace AssetBundles {
class AssetBundleClient;
}

struct AssetCashData {
  std::string Key;
  std::shared_ptr<SceneObjectTemplate> GO;
  double DeadTime = 0;  // engine time after which the entry may be dropped
  std::string path;
  std::string ID;
};

struct PreloadInfo {
  std::string assetLabel;
  std::string assetName;
  std::function<void(std::shared_ptr<SceneObjectTemplate>)> cb;
};

class AssetManager : public platform::Component {
 public:
  using TemplateCallback = std::function<void(std::shared_ptr<SceneObjectTemplate>)>;

  static AssetManager* Instance;
  static const std::string bundleRootUrl;  // "Assets/App/AssetBundles/"
  static constexpr double kTemplateLifetime = 1.0;

  AssetManager();
  ~AssetManager() override;

  AssetBundles::AssetBundleClient* assetBundleClient = nullptr;
  std::map<std::string, AssetCashData> mAssetCashe;
  std::deque<PreloadInfo> preloadInfos;
  bool isLoading = false;
  // The preference store (for "isExists"); the shell's (Preferences()) unless set.
  platform::Prefs* prefs = nullptr;

  std::string platform() const;
  bool loadEditorAssetWithEditor() const;

  // Creates the persistent object "AssetManager" with the manager (and its package client)
  // unless an instance exists.
  static AssetManager* Create(platform::Engine& engine);

  // --- loaders ---
  std::shared_ptr<Asset> LoadObject(const std::string& path, const std::string& ObjectID);
  template <class T>
  std::shared_ptr<T> LoadAsset(const std::string& assetLabel, const std::string& assetName);
  std::shared_ptr<SceneObjectTemplate> LoadTemplateAsset(const std::string& path, const std::string& id);
  std::shared_ptr<SceneObjectTemplate> LoadTemplate(const std::string& path, const std::string& id);
  std::shared_ptr<Texture2D> LoadTexture(const std::string& path, const std::string& textureID,
                                         const std::string& houZhui);
  std::shared_ptr<Texture2D> LoadUITexture(const std::string& path, const std::string& textureID,
                                           const std::string& houZhui);
  std::shared_ptr<Sprite> LoadSprite(const std::string& path, const std::string& spriteID);
  std::shared_ptr<Material> LoadMaterial(const std::string& path, const std::string& materialID);
  std::shared_ptr<AudioClip> LoadAudio(const std::string& path, const std::string& audioID,
                                       const std::string& audioType);
  std::shared_ptr<AnimatorController> LoadAnimatorContorller(const std::string& path, const std::string& assetID);
  std::shared_ptr<SkeletonData> LoadArmatureData(const std::string& path, const std::string& assetID);
  // The template when its root carries the toolkit's atlas ("UIAtlas") / bitmap font ("UIFont")
  // component; null otherwise.
  std::shared_ptr<SceneObjectTemplate> LoadUIAtlas(const std::string& path, const std::string& assetID);
  std::shared_ptr<SceneObjectTemplate> LoadUIFont(const std::string& assetID);
  // The live atlas sprites point at, made once from the atlas template (LoadUIAtlas) under an
  // inactive child of the manager's object and named `assetID`. Null when there is no such atlas.
  platform::ui::Atlas* UIAtlasInstance(const std::string& path, const std::string& assetID);
  std::shared_ptr<Font> LoadFont(const std::string& assetID);
  std::shared_ptr<TextAsset> LoadTextAsset(const std::string& assetID);
  std::shared_ptr<TextAsset> LoadTextAsset(const std::string& assetID, const std::string& extraname);

  // The widget shows the picture `name` of the current language's multilingual package; a
  // missing picture leaves the widget as it was.
  void LoadMultilingual(const std::string& name, platform::ui::TextureWidget* widget);

  void UpdateCache();
  void UnloadTemplate(const std::string& path, const std::string& id);

  // --- asynchronous ---
  void PreloadAsset(const std::string& assetLabel, const std::string& assetName, const std::string& type,
                    TemplateCallback cb);
  void PreloadAssetSync(const std::string& assetLabel, const std::string& assetName, TemplateCallback cb);
  void AgainRreload();

  // Resets the writable package folder to the shipped packages once ("isExists" = 1 after).
  void CheckExtractResource(std::function<void()> done, std::function<void(float)> progress);
  platform::Routine CopyFile(std::string sourceFile, std::string destFile);

  static std::string GetValue(const std::string& meta, const std::string& key, int tabs);
  static std::vector<std::string> GetValues(const std::string& meta, const std::string& key, int tabs);

  // How an address becomes the package client's (label, asset path) for LoadTextAsset.
  struct Address {
    std::string label;
    std::string asset;
  };
  static Address TextAssetAddress(const std::string& assetID, const std::string& extraname);

 protected:
  void awake() override;
  void onDestroy() override;

 private:
  std::shared_ptr<Asset> load(const std::string& label, const std::string& assetName);
  std::map<std::string, platform::Weak<platform::ui::Atlas>> atlasInstances_;
  void preload(const std::string& label, const std::string& asset, TemplateCallback cb);
  platform::Routine ExtractResource(std::function<void()> done, std::function<void(float)> progress);
};

// A picture as a texture widget shows it (its pixels copied); null for null.
std::shared_ptr<const platform::ui::Texture> WidgetTexture(const std::shared_ptr<const Texture2D>& texture);

class ZtResourceLoader {
 public:
  static std::string LoadAssetBundle(const std::string& fileName);
};

}  // namespace lifeshell

#include "update/asset_bundle_client.h"

template <class T>
std::shared_ptr<T> lifeshell::AssetManager::LoadAsset(const std::string& assetLabel, const std::string& assetName) {
  return AssetBundles::AssetBundleClient::As<T>(load(assetLabel, assetName));
}
