/*
 * Turns labels and asset names into requests to the package client and hands back typed assets.
 * Typed loaders build the names and go through LoadAsset to load, which completes the asset path
 * and asks the client. Two maps hold state above the client: object templates that expire on
 * engine time, and atlas copies that are held weakly. Preloads take the client's asynchronous
 * route and report through callbacks, while extraction is a routine that copies shipped packages
 * into the writable folder. Loading relies on awake having found or added the client; without one,
 * the result is null.
 */
#include "update/asset_manager.h"

#include <filesystem>
#include <fstream>

#include "platform/engine/engine.h"
#include "platform/log/log.h"
#include "platform/packages/names.h"
#include "core/preferences.h"
#include "platform/prefs/prefs.h"
#include "platform/ui/widgets.h"
#include "i18n/language_process.h"
#include "sdk/app_util.h"
#include "update/asset_bundle_client.h"
#include "update/file_utility.h"
#include "update/yaml.h"

namespace lifeshell {

namespace fs = std::filesystem;
using platform::packages::lowercase;

AssetManager* AssetManager::Instance = nullptr;
const std::string AssetManager::bundleRootUrl = "Assets/App/AssetBundles/";

AssetManager::AssetManager() = default;
// Both the destructor and onDestroy clear Instance only when it still points to this object, so
// the end of an older manager cannot unregister a newer one.
AssetManager::~AssetManager() {
  if (Instance == this) Instance = nullptr;
}

// The latest manager to wake takes over Instance. A client that was set beforehand is kept,
// otherwise one already on the object is used, and a new one is added only when both are absent.
void AssetManager::awake() {
  Instance = this;
  if (!assetBundleClient) assetBundleClient = sceneObject().getComponent<AssetBundles::AssetBundleClient>();
  if (!assetBundleClient) assetBundleClient = sceneObject().addComponent<AssetBundles::AssetBundleClient>();
}

void AssetManager::onDestroy() {
  if (Instance == this) Instance = nullptr;
}

// The engine argument matters only when no instance exists; otherwise the existing manager is
// returned, whichever engine was passed.
AssetManager* AssetManager::Create(platform::Engine& engine) {
  if (Instance) return Instance;
  platform::SceneObject* object = engine.createObject("AssetManager");
  object->setPersistent(true);
  return object->addComponent<AssetManager>();
}

std::string AssetManager::platform() const { return AppUtil::GetPlatformName(); }

bool AssetManager::loadEditorAssetWithEditor() const {
  return assetBundleClient && assetBundleClient->loadAssetInEditor;
}

// Only the asset name is completed here; the label is passed on as given. For example,
// "UISprites/Main/Bg.png" is requested as "assets/app/assetbundles/uisprites/main/bg.png".
std::shared_ptr<Asset> AssetManager::load(const std::string& label, const std::string& assetName) {
  if (!assetBundleClient) return nullptr;
  return assetBundleClient->LoadAsset(label, lowercase(bundleRootUrl + assetName));
}

// --- typed loaders ---

std::shared_ptr<Asset> AssetManager::LoadObject(const std::string& path, const std::string& ObjectID) {
  return load(path, ObjectID);
}

// Bypasses the template cache, and `id` must be the whole asset name below the root, extension
// included, unlike in LoadTemplate.
std::shared_ptr<SceneObjectTemplate> AssetManager::LoadTemplateAsset(const std::string& path, const std::string& id) {
  return LoadAsset<SceneObjectTemplate>(path, id);
}

// Path and id together form the label, so a template is expected in a package of its own:
// "Prefabs/UI" and "Shop" ask label "Prefabs/UI/Shop" for "Prefabs/UI/Shop.prefab". A failed load
// is not cached, so the next call tries again.
std::shared_ptr<SceneObjectTemplate> AssetManager::LoadTemplate(const std::string& path, const std::string& id) {
  const std::string key = path + "/" + id;
  const double now = engine().time();
  if (const auto hit = mAssetCashe.find(key); hit != mAssetCashe.end()) {
    // A hit moves the deadline: a template loaded at 10.0 has deadline 11.0, and a hit at 10.6
    // makes it 11.6. An entry past its deadline that has not been swept yet still counts as a hit
    // and is renewed.
    hit->second.DeadTime = now + kTemplateLifetime;
    return hit->second.GO;
  }
  const std::string asset = key + ".prefab";
  auto loaded = LoadAsset<SceneObjectTemplate>(key, asset);
  if (!loaded) {
    platform::log::Error("LoadTemplate failed: key = " + key + ", asset = " + lowercase(bundleRootUrl + asset));
    return nullptr;
  }
  mAssetCashe[key] = AssetCashData{key, loaded, now + kTemplateLifetime, path, id};
  return loaded;
}

std::shared_ptr<Texture2D> AssetManager::LoadTexture(const std::string& path, const std::string& textureID,
                                                     const std::string& houZhui) {
  return LoadAsset<Texture2D>(path, path + "/" + textureID + houZhui);
}

std::shared_ptr<Texture2D> AssetManager::LoadUITexture(const std::string& path, const std::string& textureID,
                                                       const std::string& houZhui) {
  return LoadAsset<Texture2D>(path, path + "/" + textureID + houZhui);
}

// The sprite spans the whole picture, so a 64 by 32 texture gives a width of 64 and a height of
// 32. Each call makes a new Sprite, which shares the loaded texture.
std::shared_ptr<Sprite> AssetManager::LoadSprite(const std::string& path, const std::string& spriteID) {
  auto texture = LoadAsset<Texture2D>(path, path + "/" + spriteID + ".png");
  if (!texture) return nullptr;
  const auto w = static_cast<float>(texture->width());
  const auto h = static_cast<float>(texture->height());
  return std::make_shared<Sprite>(texture->name(), texture, 0.0f, 0.0f, w, h, 0.0f, 0.0f);
}

std::shared_ptr<Material> AssetManager::LoadMaterial(const std::string& path, const std::string& materialID) {
  return LoadAsset<Material>(path, path + "/" + materialID + ".mat");
}

std::shared_ptr<AudioClip> AssetManager::LoadAudio(const std::string& path, const std::string& audioID,
                                                   const std::string& audioType) {
  return LoadAsset<AudioClip>(path, path + "/" + audioID + audioType);
}

std::shared_ptr<AnimatorController> AssetManager::LoadAnimatorContorller(const std::string& path,
                                                                         const std::string& assetID) {
  return LoadAsset<AnimatorController>(path, path + "/" + assetID);
}

std::shared_ptr<SkeletonData> AssetManager::LoadArmatureData(const std::string& path, const std::string& assetID) {
  return LoadAsset<SkeletonData>(path, path + "/" + assetID + ".asset");
}

std::shared_ptr<SceneObjectTemplate> AssetManager::LoadUIAtlas(const std::string& path, const std::string& assetID) {
  auto found = LoadAsset<SceneObjectTemplate>(path, path + "/" + assetID + ".prefab");
  return found && found->rootComponent("UIAtlas") ? found : nullptr;
}

// The label contains the id, so a bitmap font is looked up in its own package, whereas LoadUIAtlas
// takes the package from `path` alone.
std::shared_ptr<SceneObjectTemplate> AssetManager::LoadUIFont(const std::string& assetID) {
  auto found = LoadAsset<SceneObjectTemplate>("Prefabs/" + assetID, "Prefabs/" + assetID + ".prefab");
  return found && found->rootComponent("UIFont") ? found : nullptr;
}

std::shared_ptr<Font> AssetManager::LoadFont(const std::string& assetID) {
  return LoadAsset<Font>("Font", "Font/" + assetID + ".ttf");
}

// For "items", no extra name gives label "Texts/items" and asset "Texts/items.json". With "csv"
// only the asset changes, to "Texts/items.csv". With "lua" both change, to "Texts/items.lua" and
// "Texts/items.lua.txt".
AssetManager::Address AssetManager::TextAssetAddress(const std::string& assetID, const std::string& extraname) {
  Address address{"Texts/" + assetID, "Texts/" + assetID + ".json"};
  if (!extraname.empty()) address.asset = "Texts/" + assetID + "." + extraname;
  if (extraname == "lua") {
    address.label = "Texts/" + assetID + ".lua";
    address.asset = "Texts/" + assetID + ".lua.txt";
  }
  return address;
}

std::shared_ptr<TextAsset> AssetManager::LoadTextAsset(const std::string& assetID) {
  return LoadTextAsset(assetID, "");
}

std::shared_ptr<TextAsset> AssetManager::LoadTextAsset(const std::string& assetID, const std::string& extraname) {
  const Address address = TextAssetAddress(assetID, extraname);
  return LoadAsset<TextAsset>(address.label, address.asset);
}

std::shared_ptr<const platform::ui::Texture> WidgetTexture(const std::shared_ptr<const Texture2D>& texture) {
  if (!texture) return nullptr;
  auto shown = std::make_shared<platform::ui::Texture>();
  shown->name = texture->name();
  shown->width = texture->width();
  shown->height = texture->height();
  shown->channels = 4;
  // A texture without pixel data still yields a picture with its name and size, but with no
  // pixels.
  if (texture->rgba()) shown->pixels.assign(texture->rgba(), texture->rgba() + texture->size());
  return shown;
}

void AssetManager::LoadMultilingual(const std::string& name, platform::ui::TextureWidget* widget) {
  if (!widget) return;
  // The language is part of the package label and is read at call time, so a widget already filled
  // keeps its picture after a language change until this is called again.
  auto texture = LoadTexture("UISprites/multilingual/" + LanguageProcess::getLanguage(), name, ".png");
  if (texture) widget->mainTexture = WidgetTexture(texture);
}

// The returned pointer is borrowed: the atlas belongs to a scene object below the manager, so
// callers must not delete it.
platform::ui::Atlas* AssetManager::UIAtlasInstance(const std::string& path, const std::string& assetID) {
  const std::string key = path + "/" + assetID;
  if (auto found = atlasInstances_.find(key); found != atlasInstances_.end()) {
    // The map does not keep the copy alive. Once that object is gone the weak handle gives null,
    // and the stale entry is dropped so that a new copy can be made below.
    if (platform::ui::Atlas* live = found->second.get()) return live;
    atlasInstances_.erase(found);
  }
  auto atlasTemplate = LoadUIAtlas(path, assetID);
  if (!atlasTemplate) return nullptr;
  // Kept inactive: an atlas is data for sprites, never a visible object of its own.
  platform::SceneObject* holder = sceneObject().find("UIAtlases");
  // One holder serves all atlases; it is made on first use and switched off before the first copy
  // is placed in it.
  if (!holder) {
    holder = engine().createObject("UIAtlases", &sceneObject());
    holder->setActive(false);
  }
  platform::SceneObject* copy = engine().instantiate(atlasTemplate->objectTemplate(), holder);
  if (!copy) return nullptr;
  copy->setName(assetID);
  auto* atlas = copy->getComponent<platform::ui::Atlas>();
  // The picture the sprites are cut from lies in the atlas's package.
  if (atlas && !atlas->textureName.empty() && !atlas->texture) {
    atlas->texture = WidgetTexture(LoadTexture(path, atlas->textureName, ".png"));
    if (!atlas->texture) platform::log::Warningf("atlas {}: no picture {} in {}", assetID, atlas->textureName, path);
  }
  atlasInstances_[key] = platform::Weak<platform::ui::Atlas>(atlas);
  return atlas;
}

// --- template cache ---

void AssetManager::UpdateCache() {
  const double now = engine().time();
  // The keys are copied first because the loop erases from the map. Each one is then looked up
  // again, so an entry that has vanished in the meantime is skipped.
  std::vector<std::string> keys;
  for (const auto& [key, entry] : mAssetCashe) keys.push_back(key);
  for (const auto& key : keys) {
    const auto found = mAssetCashe.find(key);
    // The comparison is strict: an entry with deadline 11.0 stays at 11.0 and goes at 11.1.
    if (found == mAssetCashe.end() || !(found->second.DeadTime < now)) continue;
    // The label is built before the erase, which destroys the entry. The cache's own reference is
    // thus released before the client is told to unload.
    const std::string label = found->second.path + "/" + found->second.ID;
    mAssetCashe.erase(found);
    if (assetBundleClient) assetBundleClient->UnloadAsset(label);
  }
}

void AssetManager::UnloadTemplate(const std::string& path, const std::string& id) {
  if (assetBundleClient) assetBundleClient->UnloadAsset(path + "/" + id);
}

// --- preloading ---

void AssetManager::preload(const std::string& label, const std::string& asset, TemplateCallback cb) {
  // The callback still runs when there is no client, with null, so a caller waiting for the result
  // is not left hanging.
  if (!assetBundleClient) {
    if (cb) cb(nullptr);
    return;
  }
  isLoading = true;
  // The client runs this routine and the callback captures `this`, so the manager must still exist
  // when the load completes.
  assetBundleClient->startRoutine(assetBundleClient->LoadAssetAsyncIE(
      label, asset, [this, cb = std::move(cb)](std::shared_ptr<Asset> loaded) {
        // An asset of another type reaches the callback as null, just like a failed load. The
        // callback runs before the queue is checked, so requests it adds to preloadInfos are
        // started in the same pass.
        if (cb) cb(std::dynamic_pointer_cast<SceneObjectTemplate>(loaded));
        if (!preloadInfos.empty())
          AgainRreload();
        else
          isLoading = false;
      }));
}

// Completes and lowercases the names before loading; the third argument is ignored.
// PreloadAssetSync passes its strings on unchanged, so it needs the full asset path, and it is
// just as asynchronous.
void AssetManager::PreloadAsset(const std::string& assetLabel, const std::string& assetName, const std::string&,
                                TemplateCallback cb) {
  preload(lowercase(assetLabel), lowercase(bundleRootUrl + assetName), std::move(cb));
}

void AssetManager::PreloadAssetSync(const std::string& assetLabel, const std::string& assetName, TemplateCallback cb) {
  preload(assetLabel, assetName, std::move(cb));
}

// The queue is swapped out before the loop, so a request added while these are being started goes
// into the emptied queue rather than changing the one being walked.
void AssetManager::AgainRreload() {
  std::deque<PreloadInfo> pending;
  pending.swap(preloadInfos);
  for (auto& info : pending) PreloadAssetSync(info.assetLabel, info.assetName, std::move(info.cb));
}

// --- extraction ---

void AssetManager::CheckExtractResource(std::function<void()> done, std::function<void(float)> progress) {
  // Without any preference store the flag can be neither read nor written, so each call runs the
  // extraction.
  if (!prefs) prefs = Preferences();
  if (prefs && prefs->getInt("isExists") == 1) {
    if (done) done();
    return;
  }
  startRoutine(ExtractResource(std::move(done), std::move(progress)));
}

// The callbacks are taken by value because the routine goes on after the call that started it has
// returned.
platform::Routine AssetManager::ExtractResource(std::function<void()> done, std::function<void(float)> progress) {
  const std::string name = platform();
  const fs::path writable = AssetBundles::AssetBundleClient::fullSaveUrl();
  const fs::path shipped = fs::path(AppUtil::facts().packagedDataPath) / name;
  std::error_code ec;
  // The folder is emptied first so that packages from an earlier set do not remain among the
  // shipped ones.
  fs::remove_all(writable, ec);
  fs::create_directories(writable, ec);
  if (ec) platform::log::Errorf("extraction: cannot create {}: {}", writable.string(), ec.message());

  // The package named after the platform is copied first with its manifest. The names of the
  // others are then read from the shipped manifest, not from the copy.
  co_await CopyFile((shipped / name).string(), (writable / name).string());
  co_await CopyFile((shipped / (name + ".manifest")).string(), (writable / (name + ".manifest")).string());

  const auto manifest = FileUtility::ReadAllText((shipped / (name + ".manifest")).string());
  const std::vector<std::string> packages = manifest ? Yaml::GetValues(*manifest, "Name", 3) : std::vector<std::string>{};
  // Each package counts as two steps, the file and its manifest: 5 packages give a total of 10, so
  // the first step reports 0.1. With no packages the total is 0, but the loop that divides by it
  // does not run.
  const float total = static_cast<float>(packages.size() * 2);
  int copied = 0;
  for (const auto& package : packages) {
    // Package names come from the manifest's text, so each must resolve inside both folders. One
    // that does not is logged and not copied, yet its two steps are counted so that progress still
    // reaches 1.
    const auto source = platform::packages::resolveInside(shipped, package);
    const auto target = platform::packages::resolveInside(writable, package);
    if (!source || !target) platform::log::Error("extraction: package name would leave its folder: " + package);
    for (const char* suffix : {"", ".manifest"}) {
      if (source && target) co_await CopyFile(source->string() + suffix, target->string() + suffix);
      ++copied;
      if (progress) progress(static_cast<float>(copied) / total);
    }
  }
  if (packages.empty() && progress) progress(1.0f);
  co_await platform::WaitForSeconds{0.1};
  // The flag is written only after every copy has been attempted, so an extraction cut short
  // leaves it unset and the next check starts over.
  if (prefs) prefs->setInt("isExists", 1);
  if (done) done();
}

// Failures are logged and not returned, so the caller goes on with the next file. The paths are
// taken by value because the routine still needs them after it has been suspended.
platform::Routine AssetManager::CopyFile(std::string sourceFile, std::string destFile) {
  std::error_code ec;
  const fs::path dest(destFile);
  if (dest.has_parent_path()) fs::create_directories(dest.parent_path(), ec);
  if (AppUtil::IsAndroid()) {
    // The phone reads packaged files as a whole and writes them out: same result here.
    auto bytes = FileUtility::ReadAllBytes(sourceFile);
    if (!bytes || !FileUtility::SaveFile(destFile, *bytes, false))
      platform::log::Error("CopyFile failed: " + sourceFile + " -> " + destFile);
    co_await platform::NextFrame{};
  } else {
    fs::copy_file(sourceFile, dest, fs::copy_options::overwrite_existing, ec);
    if (ec) platform::log::Error("CopyFile failed: " + sourceFile + " -> " + destFile + ": " + ec.message());
  }
  // Waiting after each file spreads a long extraction over many frames instead of blocking one.
  co_await platform::WaitForEndOfFrame{};
}

std::string AssetManager::GetValue(const std::string& meta, const std::string& key, int tabs) {
  return Yaml::GetValue(meta, key, tabs);
}

std::vector<std::string> AssetManager::GetValues(const std::string& meta, const std::string& key, int tabs) {
  return Yaml::GetValues(meta, key, tabs);
}

std::string ZtResourceLoader::LoadAssetBundle(const std::string& fileName) {
  const auto& facts = AppUtil::facts();
  if (facts.platformName == "Android") return "jar:file://" + facts.dataPath + "!/assets/" + fileName;
  if (facts.platformName == "iOS") return "file://" + facts.dataPath + "/Raw/" + fileName;
  if (facts.platformName == "Windows" || facts.platformName == "OSX")
    return "file://" + facts.dataPath + facts.packagedDataPath + "/" + fileName;
  return {};
}

}  // namespace lifeshell
