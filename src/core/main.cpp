/*
 * Lets native code call the Lua manager's functions and does small scene, picture and announcement
 * jobs. awake publishes the component through Instance, and onDestroy withdraws it. The manager
 * calls go through that pointer to luaMng and hand the environment to CallScript, so they reach
 * the script only while both are set. Announcement marks are kept in the preference store, one key
 * per channel, and compared with the update times in GonggaoDatas.
 */
#include "core/main.h"

#include <charconv>

#include "core/config_loader.h"
#include "core/lua_behaviour.h"
#include "core/preferences.h"
#include "core/script_call.h"
#include "core/script_host.h"
#include "core/text_util.h"
#include "i18n/language_process.h"
#include "platform/animation/armature.h"
#include "platform/engine/engine.h"
#include "platform/log/log.h"
#include "platform/lua/rapidjson.h"
#include "platform/lua/runtime.h"
#include "platform/prefs/prefs.h"
#include "platform/ui/widgets.h"
#include "ui/windows_manager.h"
#include "update/asset.h"
#include "update/asset_manager.h"

namespace lifeshell {

Main* Main::Instance = nullptr;

namespace {

constexpr const char* kLuaManager = "the Lua manager";

// The stored mark of a channel; a missing or unreadable one counts as 0 (never seen).
std::int64_t storedMark(int channel) {
  // Channel 3 is looked up as "billborad_3", the same key that markBillbroadData writes; with no
  // store the text stays "0".
  platform::Prefs* prefs = Preferences();
  std::string text = prefs ? prefs->getString("billborad_" + std::to_string(channel), "0") : "0";
  return ParseInteger<std::int64_t>(text).value_or(0);
}

// Null when there is no Main or its luaMng is not valid; `required` decides whether that is also
// logged, so callers test the result either way. The pointer leads into the live Main, so use it
// at once and do not keep it.
const platform::lua::Ref* managerEnv(bool required, std::string_view method) {
  Main* main = Main::Instance;
  if (main && main->luaMng.valid()) return &main->luaMng;
  if (required) {
    platform::log::Errorf("the script function \"{}\" of the Lua manager cannot be called: there is no Lua manager yet",
                          method);
  }
  return nullptr;
}

}  // namespace

// Ids count up from 1 and belong to the entry, not its position, so removing one handler leaves
// the others' ids good.
int Main::Event::add(Handler handler) {
  handlers_.emplace_back(next_, std::move(handler));
  return next_++;
}

void Main::Event::remove(int id) {
  std::erase_if(handlers_, [id](const auto& entry) { return entry.first == id; });
}

// Handlers run in the order they were added. As the loop walks a copy, one added during a raise
// first runs at the next raise, and one removed meanwhile still gets the current text.
void Main::Event::operator()(const std::string& text) const {
  const auto snapshot = handlers_;  // a handler may unsubscribe itself
  for (const auto& [id, handler] : snapshot) {
    if (handler) handler(text);
  }
}

void Main::Register(platform::ComponentRegistry& registry) {
  registry.add<Main>(kTypeName)
      .field("Root_2D", &Main::Root_2D)
      .field("Root_3D", &Main::Root_3D)
      .field("payment", &Main::payment)
      .field("timeDiff", &Main::timeDiff);
}

void Main::awake() {
  Instance = this;
  if (ScriptHost* host = ScriptHost::Instance) platform::lua::addRapidjson(host->runtime());
  engine().application().setKeepScreenAwake(true);
}

void Main::onDestroy() {
  // The test matters when another Main has already taken over the pointer: the old one going away
  // must not clear it.
  if (Instance == this) Instance = nullptr;
}

void Main::CallLuaMng(std::string_view method, std::string_view json) {
  // Silent only while there is no manager: once it exists, a missing function is still logged by
  // CallScript.
  if (const platform::lua::Ref* env = managerEnv(false, method)) CallScript(*env, kLuaManager, method, {json});
}

void Main::CallLuaMngTwo(std::string_view method, std::string_view json, platform::SceneObject* t) {
  if (const platform::lua::Ref* env = managerEnv(true, method)) CallScript(*env, kLuaManager, method, {json, t});
}

void Main::CallLuaMngThree(std::string_view method, std::string_view str, std::string_view json,
                           platform::SceneObject* go) {
  if (const platform::lua::Ref* env = managerEnv(true, method)) {
    CallScript(*env, kLuaManager, method, {str, json, go});
  }
}

void Main::OpenPanel(std::string_view name, int anim) {
  if (const platform::lua::Ref* env = managerEnv(true, "OpenPanel")) {
    CallScript(*env, kLuaManager, "OpenPanel", {name, anim});
  }
}

void Main::ClosePanel(std::string_view name) { WindowsManager::CloseWindow(name); }

void Main::AddGo_2D(platform::SceneObject* tf) {
  if (tf) tf->setParent(Root_2D.get(), false);
}

void Main::AddGo_3D(platform::SceneObject* tf) {
  if (tf) tf->setParent(Root_3D.get(), false);
}

void Main::LoadTemplateCopies(platform::SceneObject* templateObject, platform::SceneObject* parent, int count) {
  if (!templateObject) return;
  for (int i = 0; i < count; ++i) {
    platform::SceneObject* copy = engine().instantiate(*templateObject);
    copy->setParent(parent, true);
    // Parenting with the world position kept may alter the local scale, so the reset has to follow
    // setParent.
    copy->setLocalScale(platform::Vector3::one());
    copy->setActive(true);
  }
}

void Main::SetBool(platform::SceneObject* obj, const std::string& arg, bool b) {
  auto* animator = obj ? obj->getComponent<platform::animation::Animator>() : nullptr;
  if (!animator) {
    platform::log::Errorf("SetBool {}: {} has no animator", arg, obj ? obj->name() : std::string("no object"));
    return;
  }
  animator->setBool(arg, b);
}

std::shared_ptr<Sprite> Main::LoadLanguageSprite(const std::string& name) {
  AssetManager* assets = AssetManager::Instance;
  return assets ? assets->LoadSprite("UISprites/multilingual/" + LanguageProcess::getLanguage(), name) : nullptr;
}

std::shared_ptr<Texture2D> Main::LoadLanguageSprite(const std::string& name, const std::string& path) {
  AssetManager* assets = AssetManager::Instance;
  if (!assets) return nullptr;
  return assets->LoadTexture(path.empty() ? "UISprites/multilingual/" + LanguageProcess::getLanguage() : path, name,
                             ".png");
}

void Main::LoadUISprite(platform::ui::Sprite* UISprite, const std::string& name, const std::string& atlasName,
                        const std::string& atlasPath) {
  if (!UISprite) return;
  const platform::ui::Atlas* current = UISprite->atlas.get();
  // The current atlas is recognised by its object's name alone; `atlasPath` serves only to load
  // another. If that load fails, the sprite is left with an empty atlas reference but still takes
  // the new sprite name.
  if (!atlasName.empty() && (!current || current->sceneObject().name() != atlasName)) {
    AssetManager* assets = AssetManager::Instance;
    platform::ui::Atlas* atlas = assets ? assets->UIAtlasInstance(atlasPath, atlasName) : nullptr;
    if (!atlas) platform::log::Warningf("no atlas {} in {}", atlasName, atlasPath);
    UISprite->atlas = platform::Weak<platform::ui::Atlas>(atlas);
  }
  UISprite->spriteName = name;
}

platform::SceneObject* Main::LoadArmature(const std::string& path, const std::string& name, const std::string& anim,
                                          const std::string& armature, platform::SceneObject* parent,
                                          platform::Vector3 localPos, platform::Vector3 localScale, int sortingOrder,
                                          int sortingMode) {
  namespace animation = platform::animation;
  // The data is loaded, parsed and searched for the armature before the object is created, so a
  // null return leaves no half-built object in the scene. For the name "Fish" the asset is
  // "Fish_Data".
  AssetManager* assets = AssetManager::Instance;
  auto asset = assets ? assets->LoadArmatureData(path, name + "_Data") : nullptr;
  if (!asset) {
    platform::log::Errorf("no skeleton data {}_Data in {}", name, path);
    return nullptr;
  }
  std::string why;
  auto parsed = animation::SkeletonData::parse(asset->bytes(), &why);
  if (!parsed) {
    platform::log::Errorf("skeleton data {}_Data in {} is unreadable: {}", name, path, why);
    return nullptr;
  }
  auto data = std::make_shared<const animation::SkeletonData>(std::move(*parsed));
  if (!data->find(armature)) {
    platform::log::Errorf("skeleton data {}_Data has no armature {}", name, armature);
    return nullptr;
  }
  platform::SceneObject* object = assets->engine().createObject(armature, parent);
  auto* built = object->addComponent<animation::Armature>();
  built->build(data, armature);
  object->setLocalPosition(localPos);
  object->setLocalScale(localScale);
  // A missing animation is only a warning: the armature still gets its sorting and is returned.
  if (!anim.empty() && !built->play(anim)) platform::log::Warningf("armature {} has no animation {}", armature, anim);
  built->sortingOrder = sortingOrder;
  built->sortingMode = sortingMode;
  return object;
}

void Main::AddArmatureEventListener(platform::animation::Armature* uac, const std::string& type,
                                    ArmatureListener listener) {
  if (!uac || !listener) return;
  // The wrapper owns the listener, moved into it, and splits the one event into the kind and event
  // pair that ArmatureListener expects.
  uac->addEventListener(type, [listener = std::move(listener)](const platform::animation::ArmatureEvent& event) {
    listener(event.type, event);
  });
}

void Main::markBillbroadData() {
  platform::Prefs* prefs = Preferences();
  if (!GonggaoDatas || !prefs) return;
  // Stores the announcement's own update time, not the current time, so a later change with a
  // higher updatetime counts as new again.
  for (const GonggaoData& data : *GonggaoDatas) {
    prefs->setString("billborad_" + std::to_string(data.channel), std::to_string(data.updatetime));
  }
}

bool Main::checkIsNewByChannel(int channle) const {
  if (!GonggaoDatas) return false;
  const std::int64_t seen = storedMark(channle);
  for (const GonggaoData& data : *GonggaoDatas) {
    // Strictly greater: with a stored mark of 100, an entry at 100 counts as read and one at 101
    // as new. Without a mark, a time above 0 is new.
    if (data.channel == channle && data.updatetime > seen) return true;
  }
  return false;
}

bool Main::checkIsshowBillborad() const {
  if (!GonggaoDatas) return false;
  for (const GonggaoData& data : *GonggaoDatas) {
    // The mark is read per entry since each may belong to another channel; the first unread one
    // settles the answer.
    if (data.updatetime > storedMark(data.channel)) return true;
  }
  return false;
}

void Main::SetAccountLabel(platform::ui::Label* label, const std::string& content) {
  ConfigLoader::It().SetLabel(label, content);
}

}  // namespace lifeshell
