// Scripts' view of the resource layer: AssetManager, AssetBundles.AssetBundleClient, the asset
// kinds, FileUtility, UrlExtensions and Yaml.
#include "core/lua_bindings.h"

#include <memory>

#include "platform/engine/engine.h"
#include "platform/engine/object_template.h"
#include "platform/engine/object_lua.h"
#include "platform/lua/runtime.h"
#include "platform/ui/widgets.h"
#include "update/asset_bundle_client.h"
#include "update/asset_manager.h"
#include "update/file_utility.h"
#include "update/yaml.h"

namespace lifeshell {

namespace lua = platform::lua;

namespace {

// Assets travel to scripts as shared objects: a script's reference keeps the asset alive,
// whatever happens to its package.
template <class T>
lua::Class<T> bindAsset(lua_State* L, const char* name) {
  lua::Class<T> c(L, name);
  c.template base<Asset>();
  return c;
}

// The path when it stays inside one of `folders`; a script error otherwise.
std::string checked(const std::vector<std::string>& folders, const std::string& path) {
  // Folders are tried in order and the first that contains the path wins. The result of
  // PathInsideFolder is returned rather than the script's own text, so callers must open what
  // comes back. An empty result means outside, and an empty folder list refuses every path.
  for (const auto& folder : folders) {
    std::string inside = PathInsideFolder(folder, path);
    if (!inside.empty()) return inside;
  }
  // Throwing stops a binding before its FileUtility call is made, since the check runs while the
  // arguments are built.
  throw lua::Error("path outside the application's folders: " + path);
}

}  // namespace

// Registers the classes on L and, between them, replaces io.open. Two bindings, Instantiate and
// Create, keep a reference to engine, so the engine must outlive every script call to them. The
// folder lists are copied into shared vectors that the closures own, so settings itself may go
// once this returns.
void bindUpdate(lua_State* L, platform::Engine& engine, UpdateLuaSettings settings) {

  lua::Class<Asset>(L, "Asset")
      .property("name", [](Asset& a) { return a.name(); })
      .property("typeName", [](Asset& a) { return std::string(a.typeName()); });
  bindAsset<TextAsset>(L, "TextAsset")
      .property("text", [](TextAsset& a) { return a.text(); })
      .property("bytes", [](TextAsset& a) { return a.bytes(); });
  bindAsset<Texture2D>(L, "Texture2D")
      .property("width", [](Texture2D& a) { return a.width(); })
      .property("height", [](Texture2D& a) { return a.height(); });
  // const_pointer_cast only drops the const, to match the class bound as Texture2D; ownership is
  // still shared, so a script can keep the texture after letting the sprite go. A null texture
  // stays null. Width and height are the sprite's own members, not read from the texture.
  bindAsset<Sprite>(L, "Sprite")
      .property("texture", [](Sprite& a) { return std::const_pointer_cast<Texture2D>(a.texture()); })
      .property("width", [](Sprite& a) { return a.width; })
      .property("height", [](Sprite& a) { return a.height; });
  // The loaders' pictures go on texture widgets: widget.mainTexture = texture (nil clears it).
  // Write-only: the widget shows its own copy, so reading gives nil.
  lua::Class<platform::ui::TextureWidget>(L, "UI.TextureWidget")
      .property("mainTexture", [](const platform::ui::TextureWidget&) { return lua::Nil{}; },
                [](platform::ui::TextureWidget& w, std::shared_ptr<Texture2D> texture) {
                  w.mainTexture = WidgetTexture(texture);
                });
  bindAsset<AudioClip>(L, "AudioClip")
      .property("length", [](AudioClip& a) { return a.length(); })
      .property("channels", [](AudioClip& a) { return a.channels(); })
      .property("frequency", [](AudioClip& a) { return a.frequency(); });
  // This kind and the next three offer scripts raw bytes besides the name and type declared on
  // Asset; nothing here decodes them.
  bindAsset<Material>(L, "Material").property("bytes", [](Material& a) { return a.bytes(); });
  bindAsset<Font>(L, "Font").property("bytes", [](Font& a) { return a.bytes(); });
  bindAsset<SkeletonData>(L, "SkeletonData").property("bytes", [](SkeletonData& a) { return a.bytes(); });
  bindAsset<AnimatorController>(L, "AnimatorController")
      .property("bytes", [](AnimatorController& a) { return a.bytes(); });
  bindAsset<SceneObjectTemplate>(L, "SceneObjectTemplate")
      .method("Instantiate", [&engine](SceneObjectTemplate& t, platform::SceneObject* parent) {
        return engine.instantiate(t.objectTemplate(), parent);
      });

  // Instance is read inside a lambda on each access, so scripts follow the current manager; a
  // value taken at registration would go stale when a manager is created or destroyed later.
  lua::Class<AssetManager>(L, "AssetManager")
      .base<platform::Component>()
      .staticProperty("Instance", [] { return AssetManager::Instance; })
      .constant("bundleRootUrl", AssetManager::bundleRootUrl)
      .function("Create", [&engine] { return AssetManager::Create(engine); })
      .method("LoadTextAsset",
              [](AssetManager& m, const std::string& id, std::optional<std::string> extra) {
                // A script may leave out the last argument; it then arrives as nullopt and is
                // passed on as an empty string, as type is in PreloadAsset.
                return m.LoadTextAsset(id, extra.value_or(""));
              })
      .method("LoadTemplate", &AssetManager::LoadTemplate)
      .method("LoadTemplateAsset", &AssetManager::LoadTemplateAsset)
      .method("LoadTexture", &AssetManager::LoadTexture)
      .method("LoadUITexture", &AssetManager::LoadUITexture)
      .method("LoadSprite", &AssetManager::LoadSprite)
      .method("LoadMaterial", &AssetManager::LoadMaterial)
      .method("LoadAudio", &AssetManager::LoadAudio)
      .method("LoadAnimatorContorller", &AssetManager::LoadAnimatorContorller)
      .method("LoadArmatureData", &AssetManager::LoadArmatureData)
      .method("LoadUIAtlas", &AssetManager::LoadUIAtlas)
      .method("LoadUIFont", &AssetManager::LoadUIFont)
      .method("LoadFont", &AssetManager::LoadFont)
      .method("UpdateCache", &AssetManager::UpdateCache)
      .method("UnloadTemplate", &AssetManager::UnloadTemplate)
      .method("PreloadAsset",
              [](AssetManager& m, const std::string& label, const std::string& name, std::optional<std::string> type,
                 std::function<void(std::shared_ptr<SceneObjectTemplate>)> cb) {
                m.PreloadAsset(label, name, type.value_or(""), std::move(cb));
              })
      .method("CheckExtractResource",
              [](AssetManager& m, std::function<void()> done, std::function<void(float)> progress) {
                m.CheckExtractResource(std::move(done), std::move(progress));
              })
      .property("isLoading", [](AssetManager& m) { return m.isLoading; })
      .property("platform", [](AssetManager& m) { return m.platform(); })
      .function("GetValue", [](const std::string& meta, const std::string& key, int tabs) {
        return AssetManager::GetValue(meta, key, tabs);
      })
      .function("GetValues", [](const std::string& meta, const std::string& key, int tabs) {
        return AssetManager::GetValues(meta, key, tabs);
      });

  using AssetBundles::AssetBundleClient;
  // The four fields point at the client's own members, so scripts see what the launch screen
  // stores there: localMainCrc from UpdateUI::withLocalVersion and downloadUrl from
  // UpdateUI::decideAfterCheck.
  lua::Class<AssetBundleClient>(L, "AssetBundles.AssetBundleClient")
      .base<platform::Component>()
      .function("FillUrlValues", [](std::string url) { return AssetBundleClient::FillUrlValues(std::move(url)); })
      .function("GetAssetBundlePath", [](const std::string& b) { return AssetBundleClient::GetAssetBundlePath(b); })
      .function("GetAssetBundlePath2", [](const std::string& b) { return AssetBundleClient::GetAssetBundlePath2(b); })
      .staticProperty("fullSaveUrl", [] { return AssetBundleClient::fullSaveUrl(); })
      .property("fullUrl", [](AssetBundleClient& c) { return c.fullUrl(); })
      .property("platform", [](AssetBundleClient& c) { return c.platform(); })
      .field("downloadUrl", &AssetBundleClient::downloadUrl)
      .field("enableLogger", &AssetBundleClient::enableLogger)
      .field("localMainCrc", &AssetBundleClient::localMainCrc)
      .field("maxDownloadCount", &AssetBundleClient::maxDownloadCount)
      .method("UnloadAsset", &AssetBundleClient::UnloadAsset)
      .method("GetAllAssetBundleNames", &AssetBundleClient::GetAllAssetBundleNames)
      .method("DeleteSaveUrlFile", &AssetBundleClient::DeleteSaveUrlFile);

  lua::Class<UrlExtensions>(L, "UrlExtensions").function("CombineUrl", [](std::string_view a, std::string_view b) {
    return UrlExtensions::CombineUrl(a, b);
  });
  lua::Class<Yaml>(L, "Yaml")
      .function("GetValue", [](std::string_view m, std::string_view k, int t) { return Yaml::GetValue(m, k, t); })
      .function("GetValues", [](std::string_view m, std::string_view k, int t) { return Yaml::GetValues(m, k, t); });

  auto readable = std::make_shared<std::vector<std::string>>(settings.readableFolders);
  // Writable folders are readable too, so a script can read back what it saved. With readable {A}
  // and writable {B}, reads are accepted in A and B but writes in B alone.
  for (const auto& folder : settings.writableFolders) readable->push_back(folder);
  auto writable = std::make_shared<std::vector<std::string>>(settings.writableFolders);
  // io.open for scripts: reading inside the readable folders, writing inside the writable ones,
  // as FileUtility; the standard io.open is kept in the registry by the runtime.
  lua::pushFunction(L, [readable, writable](
                           const std::string& path, const std::string& mode) {
    // A single w, a or + anywhere in the mode makes it a write: "w", "ab" and also "r+", which can
    // change an existing file. "r" and "rb" contain none of the three and need only a readable
    // folder.
    const bool writes = mode.find_first_of("wa+") != std::string::npos;
    return checked(writes ? *writable : *readable, path);
  });
  // The raw open is pushed on top of the check function, the order in which the chunk unpacks them
  // from its arguments. Both become upvalues of the new io.open and stay alive with it.
  lua_getfield(L, LUA_REGISTRYINDEX, lua::Runtime::kRawIoOpen);
  // A refused path is the caller's error, at the caller's line.
  static constexpr std::string_view kCheckedOpen =
      "local check, open = ...\n"
      "io.open = function(path, mode)\n"
      "  mode = mode or 'r'\n"
      "  local ok, inside = pcall(check, tostring(path), tostring(mode))\n"
      "  if not ok then error((tostring(inside):gsub('^[^\\n]-:%d+: ', '')), 2) end\n"
      "  return open(inside, mode)\n"
      "end";
  // The "t" mode accepts source text only, not precompiled chunks. In the chunk, pcall catches the
  // refusal, gsub cuts a leading position such as "x:12: " from its message, and level 2 makes Lua
  // put the position of the script that called io.open in front instead. A missing mode counts as
  // 'r', the default of the standard function.
  if (luaL_loadbufferx(L, kCheckedOpen.data(), kCheckedOpen.size(), "=io.open", "t") == LUA_OK) {
    // The stack is now check, open, chunk; the insert makes it chunk, check, open, because
    // lua_call expects the function below its arguments. The call then removes all three and
    // leaves nothing behind.
    lua_insert(L, -3);
    lua_call(L, 2, 0);
  } else {
    // On failure the loader leaves a message where the chunk would be, so three values have to go
    // here as well to keep the stack balanced.
    lua_pop(L, 3);
  }
  // r and w wrap a path before it reaches FileUtility. Each closure holds its own shared pointer,
  // so copying r or w into the bindings copies no folder list.
  auto r = [readable](const std::string& path) { return checked(*readable, path); };
  auto w = [writable](const std::string& path) { return checked(*writable, path); };
  // Calls that list, measure or look use r; calls that create, change or remove use w.
  // DirectoryMove checks both ends with w, because a move takes the files away from the source,
  // while Copy leaves its source alone and needs only r for it.
  lua::Class<FileUtility>(L, "FileUtility")
      .staticProperty("streamingAssetsPathInWWW", [] { return FileUtility::streamingAssetsPathInWWW(); })
      .function("SaveFile",
                [w](const std::string& path, std::string_view content, std::optional<bool> append) {
                  // An omitted flag counts as false here and in DeleteDirectory and
                  // DirectoryDelete.
                  return FileUtility::SaveFile(w(path), content, append.value_or(false));
                })
      .function("GetFileName",
                [r](const std::string& path) {
                  std::vector<std::string> files;
                  // FileUtility fills a vector through a pointer; scripts have no out parameters,
                  // so the list becomes the return value.
                  FileUtility::GetFileName(r(path), &files);
                  return files;
                })
      .function("GetDirectoryFiles", [r](const std::string& path) { return FileUtility::GetDirectoryFiles(r(path)); })
      .function("GetDirectorFilesSize", [r](const std::string& path) { return FileUtility::GetDirectorFilesSize(r(path)); })
      .function("GetFilesSize", [r](const std::string& path) { return FileUtility::GetFilesSize(r(path)); })
      .function("GetDirectories", [r](const std::string& path) { return FileUtility::GetDirectories(r(path)); })
      .function("DeleteDirectory",
                [w](const std::string& path, std::optional<bool> self) {
                  return FileUtility::DeleteDirectory(w(path), self.value_or(false));
                })
      .function("DirectoryMove",
                [w](const std::string& from, const std::string& to) { return FileUtility::DirectoryMove(w(from), w(to)); })
      .function("DirectoryExists", [r](const std::string& path) { return FileUtility::DirectoryExists(r(path)); })
      .function("DirectoryDelete",
                [w](const std::string& path, std::optional<bool> recursive) {
                  return FileUtility::DirectoryDelete(w(path), recursive.value_or(false));
                })
      .function("DirectoryCreate", [w](const std::string& path) { FileUtility::DirectoryCreate(w(path)); })
      .function("Exists", [r](const std::string& path) { return FileUtility::Exists(r(path)); })
      .function("Delete", [w](const std::string& path) { return FileUtility::Delete(w(path)); })
      .function("Copy",
                [r, w](const std::string& from, const std::string& to) { return FileUtility::Copy(r(from), w(to)); })
      // A file that is not there or cannot be read or written is an expected failure: the script
      // gets nil and the message. A path outside the application's folders stays an error.
      .function("WriteAllText",
                [w](const std::string& path, std::string_view content) -> lua::Expected<void> {
                  std::string error;
                  if (!FileUtility::WriteAllText(w(path), content, &error)) return lua::Failure{error};
                  return {};
                })
      .function("ReadAllText",
                [r](const std::string& path) -> lua::Expected<std::string> {
                  std::string error;
                  auto text = FileUtility::ReadAllText(r(path), &error);
                  if (!text) return lua::Failure{error};
                  // *text is not a plain local variable, so return would copy it; the explicit
                  // move hands the file's content over without duplicating it.
                  return std::move(*text);
                })
      .function("ReadAllBytes",
                [r](const std::string& path) -> lua::Expected<std::string> {
                  std::string error;
                  auto bytes = FileUtility::ReadAllBytes(r(path), &error);
                  if (!bytes) return lua::Failure{error};
                  return std::move(*bytes);
                })
      // Scripts get the scrambled copy back: Lua strings cannot change in place.
      .function("TextProcess", [](std::string data, std::string_view key) {
        FileUtility::TextProcess(data, key);
        return data;
      });
}

}  // namespace lifeshell
