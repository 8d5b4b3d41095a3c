/*
 * Builds a scene in which window code can run against packages made on the spot. The constructor
 * sets the paths, registers the component types, packages an empty set and then creates the window
 * root, manager, loader, sound and analytics objects. A test calls package() with its own windows
 * and sounds, which replaces the packages and the asset manager over them. What happened is then
 * read back through calls(), from a Lua table, and events(), from the analytics lines.
 */
#include "support/ui_fixture.h"

#include <algorithm>

namespace lifeshell::testing {

namespace fs = std::filesystem;

namespace {

// Both functions look up _G.calls at each call, so they go on recording after clearCalls() has put
// a new table there.
const char* kLuaManager = R"(
  _G.calls = _G.calls or {}
  function AddPanel(go) table.insert(_G.calls, "AddPanel " .. go.name) end
  function closeWindow(name) table.insert(_G.calls, "closeWindow " .. name) end
)";

}  // namespace

WindowsFixture::WindowsFixture() {
  packaged = dir.path() / "packaged";
  fs::create_directories(dir.path() / "data");
  AppUtil::Facts facts;
  facts.dataPath = packaged.string();
  facts.packagedDataPath = packaged.string();
  facts.persistentDataPath = (dir.path() / "data").string();
  facts.temporaryCachePath = (dir.path() / "tmp").string();
  AppUtil::Configure(facts);
  FileUtility::persistentDataPath = (dir.path() / "data").string();
  SceneObjectTemplate::RegisterDecoder();

  auto& registry = engine->registry();
  platform::ui::registerToolkit(registry);
  platform::audio::registerAudio(registry);
  platform::animation::registerAnimation(registry);
  WindowsManager::Register(registry);
  SceneLoad::Register(registry);
  SoundProcess::Register(registry);
  SplashUtil::Register(registry);

  package({});

  platform::SceneObject* root = engine->createObject("WindowsRoot");
  platform::SceneObject* camera = engine->createObject("Camera", root);
  windowRoot = engine->createObject("windows", camera);
  platform::SceneObject* ui = engine->createObject("UIRoot");
  manager = ui->addComponent<WindowsManager>();
  manager->mWindowRoot = windowRoot;
  loader = ui->addComponent<SceneLoad>();
  SoundProcess::Create(*engine);
  analytics.init("test-key", "test-channel");
  engine->createObject("SdkManager")->addComponent<SdkManager>(&analytics);
  addMain();
  addScript("LuaManager(Clone)", kLuaManager);
  engine->runFrame();  // the loader takes its instance before its first frame
}

WindowsFixture::~WindowsFixture() {
  // The engine must go first: SdkManager holds a pointer to analytics, and this class's members
  // are destroyed before those of the base that owns the engine.
  engine.reset();
  // This table is static and would carry its entries over into the next fixture.
  SoundProcess::m_hsSoundObjDB.clear();
}

// Lays the content out as a source tree in a scratch folder, bundles that into packaged and starts
// a new asset manager on the result. Each call replaces the earlier packages rather than adding to
// them.
void WindowsFixture::package(const std::vector<WindowSpec>& windows,
                             const std::vector<std::pair<std::string, double>>& sounds,
                             const std::vector<std::pair<std::string, std::string>>& files) {
  updatetest::TempDir content;
  updatetest::writeFile(content.path() / "Placeholder/package.txt", "");
  updatetest::writeFile(content.path() / "Placeholder/readme.txt", "keeps the package list non-empty");
  for (const auto& w : windows) {
    const fs::path folder = content.path() / "UIGo" / w.name;
    updatetest::writeFile(folder / "package.txt", "root: UIGo\n");
    std::string components = w.components;
    // A given component list wins over the script; a script alone becomes the field of one
    // LuaBehaviour, and with neither the list is empty.
    if (components.empty() && !w.script.empty()) {
      std::string escaped;
      for (char c : w.script) {
        // The script goes inside a JSON string: x = "a" becomes x = \"a\", and a line break
        // becomes the two characters \n.
        if (c == '"' || c == '\\') escaped += '\\';
        if (c == '\n') { escaped += "\\n"; continue; }
        escaped += c;
      }
      components = R"([{"type":"LuaBehaviour","fields":{"luaScript":")" + escaped + R"("}}])";
    } else if (components.empty()) {
      components = "[]";
    }
    // The name, components and extraChildren are pasted in unescaped, so they must already be
    // valid JSON text.
    updatetest::writeFile(folder / (w.name + ".prefab"),
                          R"({"name":")" + w.name + R"(","components":)" + components + R"(,"children":[)" +
                              w.extraChildren + "]}");
  }
  for (const auto& [name, seconds] : sounds) {
    const fs::path folder = content.path() / "Audios/Sound";
    updatetest::writeFile(folder / "package.txt", "");
    updatetest::writeFile(folder / (name + ".mp3"), updatetest::wav(seconds));
  }
  for (const auto& [path, bytes] : files) {
    const fs::path file = content.path() / path;
    // An existing package.txt is kept, so files can add to a window's folder without emptying its
    // "root: UIGo" line.
    if (!fs::exists(file.parent_path() / "package.txt")) updatetest::writeFile(file.parent_path() / "package.txt", "");
    updatetest::writeFile(file, bytes);
  }
  // Without this, packages of an earlier call could remain beside the new ones.
  fs::remove_all(packaged);
  updatetest::bundle(content.path(), packaged);
  // A fresh asset manager over the new packages.
  if (assets) engine->destroyImmediate(&assets->sceneObject());
  platform::SceneObject* store = engine->createObject("AssetManager");
  store->addComponent<AssetBundles::AssetBundleClient>()->UseLoader(
      std::make_unique<platform::packages::Loader>(platform::packages::Loader::Mode::OnPoll));
  assets = store->addComponent<AssetManager>();
  assets->prefs = prefs.get();
  SoundProcess::m_hsSoundObjDB.clear();
}

platform::Camera* WindowsFixture::addMainCamera() {
  platform::SceneObject* cam = engine->createObject("Main Camera");
  cam->setTag("MainCamera");
  auto* camera = cam->addComponent<platform::Camera>();
  camera->orthographic = true;
  // The size is half the visible height: a screen 720 pixels high gives 360, so y runs from -360
  // to 360.
  camera->orthographicSize = static_cast<float>(engine->application().screenHeight()) / 2;
  camera->nearClipPlane = -10;
  camera->farClipPlane = 100;
  return camera;
}

// Gives an empty list when the global is not a table, and "?" for an entry that is neither string
// nor number. Each pushed value is popped again, which leaves the Lua stack as it was found.
std::vector<std::string> WindowsFixture::calls() {
  std::vector<std::string> out;
  platform::lua::Runtime& runtime = scripts->runtime();
  lua_State* L = runtime.state();
  lua_getglobal(L, "calls");
  if (lua_istable(L, -1)) {
    const auto n = luaL_len(L, -1);
    for (lua_Integer i = 1; i <= n; ++i) {
      lua_rawgeti(L, -1, i);
      out.emplace_back(lua_tostring(L, -1) ? lua_tostring(L, -1) : "?");
      lua_pop(L, 1);
    }
  }
  lua_pop(L, 1);
  return out;
}

// The parts may stand in any order or overlap within a line. Each matching line adds true, which
// counts as 1; with no parts every line matches.
std::size_t WindowsFixture::events(std::initializer_list<std::string_view> parts) const {
  std::size_t n = 0;
  for (const std::string& line : analytics.lines())
    n += std::all_of(parts.begin(), parts.end(), [&](std::string_view p) { return line.find(p) != std::string::npos; });
  return n;
}

void WindowsFixture::clearCalls() { eval("calls = {} return 0"); }

}  // namespace lifeshell::testing
