/*
 * Helpers for scripts: building animated characters, choosing language-dependent sprites, adding
 * components by name and small string work. Both LoadAnim forms work out a path, a data name and
 * an animation, then hand over to buildCharacter, which loads the armature and puts the player
 * controller under it. The form with a figure number gets these names from ResolveAnim, using the
 * session player's role and gender. Apart from the DEBUG switch nothing is stored here; player,
 * language and assets are read from their shared instances at each call.
 */
#include "util/tool_utils.h"

#include <algorithm>

#include "core/lua_behaviour.h"
#include "core/main.h"
#include "core/script_call.h"
#include "i18n/language_process.h"
#include "minigames/movie_clip.h"
#include "net/http_msg_type.h"
#include "platform/engine/engine.h"
#include "platform/log/log.h"
#include "platform/ui/widgets.h"
#include "session/main_player.h"
#include "update/asset_manager.h"

namespace lifeshell {

bool ToolUtils::DEBUG = false;

namespace {

// The suffix of the four actions that have files of their own; empty for any other action.
std::string actionSuffix(std::string_view anim, int figure) {
  if (anim == AnimationType::eat.key) return "-eat-back";
  if (anim == AnimationType::sleep.key) return "-sleep";
  if (anim == AnimationType::drinktea.key) return "-drinktea";
  // Figures from 3 up use the sleep files for this action.
  if (anim == AnimationType::cold.key) return figure < 3 ? "-cold" : "-sleep";
  return {};
}

// The session player's role and whether the player is male; no profile: no own role.
std::pair<std::int64_t, bool> sessionPlayer() {
  const MainPlayer* player = MainPlayer::it;
  // Role 0 and "not male" stand in for a missing profile. ResolveAnim then treats any role other
  // than 0 as male, being the opposite of the own gender.
  if (!player || !player->userProfile) return {0, false};
  return {player->userProfile->roleId, player->userProfile->gender == GenderType::MAIL};
}

std::string dataNameFor(int figuretype, const std::string& name) {
  // Type 1 has no number in its names: "01-male" stays as it is for type 1 and becomes "01-male_2"
  // for type 2. Folder follows the same rule.
  return figuretype == 1 ? name : name + "_" + std::to_string(figuretype);
}

std::string objectName(const platform::SceneObject* object) { return object ? object->name() : std::string(); }

// Builds the armature and puts the player controller inside it.
platform::SceneObject* buildCharacter(const std::string& path, const std::string& dataName, const std::string& animation,
                                      platform::SceneObject* parent, platform::Vector3 localPos, std::int64_t roleId,
                                      int order) {
  platform::SceneObject* armature = Main::LoadArmature(path, dataName, animation, "Armature", parent, localPos,
                                                       {100, 100, 0}, order, ToolUtils::kSortByOrder);
  // Only a failed armature gives null. If the controller cannot be loaded or copied, the bare
  // armature is still returned.
  if (!armature) return nullptr;
  AssetManager* assets = AssetManager::Instance;
  auto controller = assets ? assets->LoadTemplate("prefabs", "PlayerController") : nullptr;
  if (!controller) return armature;
  platform::SceneObject* copy = armature->engine().instantiate(controller->objectTemplate(), armature);
  if (!copy) return armature;
  copy->setLocalPosition({0, 0, 0});
  copy->setLocalScale({1, 1, 1});
  // The script is called only when its environment is valid and really has the function, so a
  // controller without it is simply left alone.
  if (auto* script = copy->getComponent<LuaBehaviour>(); script && script->scriptEnv.valid() &&
                                                         script->scriptEnv.field("ShowEffByRoleId").isFunction())
    CallScript(script->scriptEnv, ToolUtils::kPlayerController, "ShowEffByRoleId", {roleId});
  return armature;
}

}  // namespace

std::string ToolUtils::Folder(int figuretype) {
  if (figuretype == 1) return std::string(kArmatureRoot) + "/animation-hedgehog/";
  return std::string(kArmatureRoot) + "/animation-hedgehog_" + std::to_string(figuretype) + "/";
}

// Works from its arguments alone, with the session's role and gender passed in. For type 2, figure
// 1 and the sleep action of the own male role, the full name is "01-sleep-male", the data name
// "01-sleep-male_2", and the folder ends in "animation-hedgehog_2/".
ToolUtils::CharacterAnim ToolUtils::ResolveAnim(int figuretype, int figure, std::string_view anim, std::int64_t roleId,
                                                std::int64_t ownRoleId, bool ownGenderIsMale) {
  CharacterAnim out;
  const std::string suffix = actionSuffix(anim, figure);
  out.fullName = "0" + std::to_string(figure) + suffix;
  // Any role but the own one is taken to have the opposite gender.
  const bool male = roleId == ownRoleId ? ownGenderIsMale : !ownGenderIsMale;
  out.fullName += male ? "-male" : "-female";
  // The four actions with files of their own use the full name as their animation; any other
  // action keeps its text and plays from the common file, such as "01-male".
  out.animation = suffix.empty() ? std::string(anim) : out.fullName;
  out.folder = Folder(figuretype);
  out.dataName = dataNameFor(figuretype, out.fullName);
  return out;
}

platform::SceneObject* ToolUtils::LoadAnim(int figuretype, int figure, const std::string& anim,
                                           platform::SceneObject* parent, platform::Vector3 localPos,
                                           std::int64_t roleId, int order) {
  const auto [ownRole, ownMale] = sessionPlayer();
  const CharacterAnim c = ResolveAnim(figuretype, figure, anim, roleId, ownRole, ownMale);
  platform::log::Warning("LoadAnim:" + c.folder + c.fullName + ":" + c.dataName + ":" + c.animation + ":" +
                         objectName(parent) + ":");
  return buildCharacter(c.folder + c.fullName, c.dataName, c.animation, parent, localPos, roleId, order);
}

platform::SceneObject* ToolUtils::LoadAnim(int figuretype, const std::string& name, const std::string& anim,
                                           platform::SceneObject* parent, platform::Vector3 localPos,
                                           std::int64_t roleId, int order) {
  // The name is used as given, without a gender or action suffix, so the caller must pass the
  // complete file name.
  const std::string path = Folder(figuretype) + name;
  const std::string dataName = dataNameFor(figuretype, name);
  platform::log::Warning("LoadAnim2:" + path + ":" + name + ":" + anim + ":" + objectName(parent) + ":");
  return buildCharacter(path, dataName, anim, parent, localPos, roleId, order);
}

// Changes nothing: it tells whether the sprite's present atlas sits on an object of exactly the
// given name. A missing sprite, atlas or path gives false.
bool ToolUtils::ChangeAtlas(const platform::ui::Sprite* ui, const std::optional<std::string>& atlaspath) {
  if (!ui || !atlaspath) return false;
  const platform::ui::Atlas* atlas = ui->atlas.get();
  return atlas && atlas->sceneObject().name() == *atlaspath;
}

void ToolUtils::LoadLanguageSprite(platform::ui::Sprite* uiSprite, const std::string& name, const std::string& atlasName,
                                   const std::string& atlasPath) {
  if (!uiSprite) return;
  const std::string language = LanguageProcess::getLanguage();
  const std::string folder = "UISprites/" + atlasPath + "/" + language;
  // An atlas "main" in the language "en" is looked for as "main_en_atlas".
  const std::string atlas = atlasName + "_" + language + "_atlas";
  const platform::ui::Atlas* current = uiSprite->atlas.get();
  // Loads only when the atlas differs from the wanted one, as after a change of language; repeated
  // calls just set the sprite name.
  if (!current || current->sceneObject().name() != atlas) {
    platform::log::Log(folder + ":" + atlas);
    AssetManager* assets = AssetManager::Instance;
    platform::ui::Atlas* loaded = assets ? assets->UIAtlasInstance(folder, atlas) : nullptr;
    if (!loaded) platform::log::Warningf("no atlas {} in {}", atlas, folder);
    // After a failed load the sprite has no atlas, so the next call does not match above and tries
    // again.
    uiSprite->atlas = platform::Weak<platform::ui::Atlas>(loaded);
  }
  uiSprite->spriteName = name;
}

std::string ToolUtils::Format(const std::optional<std::string>& src, const std::string& s, const std::string& r) {
  if (!src) return {};
  const std::string key = "{" + s + "}";
  std::string out;
  std::size_t from = 0;
  // The search goes on in the source behind each match, never in the inserted text. With
  // "{0}-{0}", "0" and "{0}!" the result is "{0}!-{0}!", and a replacement containing the key
  // cannot loop forever.
  for (std::size_t at = src->find(key); at != std::string::npos; at = src->find(key, from)) {
    out.append(*src, from, at - from).append(r);
    from = at + key.size();
  }
  // Adds what follows the last match, or the whole source when the key does not occur.
  out.append(*src, from, std::string::npos);
  return out;
}

bool ToolUtils::CheckStringStartWith(std::string_view raw, std::string_view target) {
  if (raw.empty()) return target.empty();
  return raw.starts_with(target);
}

void ToolUtils::ShowDebugByError(std::string_view content) {
  if (DEBUG) platform::log::Error(content);
}

platform::Component* ToolUtils::AddComponent(platform::SceneObject* go, const std::string& type, const std::string& dll) {
  if (!go) return nullptr;
  // Only types the shell registered can be made from a script's text: nothing else is looked up.
  if (!go->engine().registry().find(type)) {
    // The `dll` argument serves only this message; it plays no part in finding the type.
    platform::log::Warningf("AddComponent: no component type {}{}{}", type, dll.empty() ? "" : " in ", dll);
    return nullptr;
  }
  return go->addComponent(type);
}

std::string ToolUtils::TrimString(const std::optional<std::string>& value) {
  if (!value) return {};
  static constexpr std::string_view kBlanks = " \t\r\n\f\v";
  const std::size_t first = value->find_first_not_of(kBlanks);
  // A text of blanks alone has no first character to keep, so it ends here, before the positions
  // are used for the cut.
  if (first == std::string::npos) return {};
  const std::size_t last = value->find_last_not_of(kBlanks);
  return value->substr(first, last - first + 1);
}

}  // namespace lifeshell
