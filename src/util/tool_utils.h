#pragma once
// Static operations the scripts call for work that is awkward in Lua: building a character's
// armature by figure, gender and action, language sprites, a few text helpers, and components
// added by name.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/engine/math.h"
#include "platform/engine/object.h"

namespace platform {
namespace ui {
class Sprite;
}
}  // namespace platform

namespace lifeshell {

// A component type too (templates may carry one), used through its static operations.
class ToolUtils : public platform::Component {
 public:
  static constexpr const char* kTypeName = "ToolUtils";
  // Error lines of ShowDebugByError are written only while this is set (the scripts set it).
  static bool DEBUG;
  // The folder of the skeletal animation packages; characters live in its subfolders
  // "animation-hedgehog/" (figure type 1) and "animation-hedgehog_<type>/".
  static constexpr const char* kArmatureRoot = "Armatures";
  static constexpr const char* kPlayerController = "prefabs/PlayerController";
  // The armature sorting mode of characters: by their sorting order (0 would sort by depth).
  static constexpr int kSortByOrder = 1;

  // The pieces of a character's armature address, worked out before anything is loaded.
  struct CharacterAnim {
    std::string folder;     // root + "/animation-hedgehog/" or root + "/animation-hedgehog_<t>/"
    std::string fullName;   // "0" + figure + action suffix + gender suffix
    std::string dataName;   // fullName, or fullName + "_<t>"
    std::string animation;  // fullName for the four actions with files of their own, else anim
  };
  // `ownRoleId` and `ownGenderIsMale` describe the session's player (no profile: no role is the
  // player's own and the player is not male).
  static CharacterAnim ResolveAnim(int figuretype, int figure, std::string_view anim, std::int64_t roleId,
                                   std::int64_t ownRoleId, bool ownGenderIsMale);
  static std::string Folder(int figuretype);

  // The character `figure` of the figure type playing `anim`, under `parent`, with the player
  // controller template inside it; null when its armature cannot be built.
  static platform::SceneObject* LoadAnim(int figuretype, int figure, const std::string& anim,
                                         platform::SceneObject* parent, platform::Vector3 localPos,
                                         std::int64_t roleId, int order);
  // The same with the file name given.
  static platform::SceneObject* LoadAnim(int figuretype, const std::string& name, const std::string& anim,
                                         platform::SceneObject* parent, platform::Vector3 localPos,
                                         std::int64_t roleId, int order);

  // True when the sprite uses an atlas whose name is `atlaspath`.
  static bool ChangeAtlas(const platform::ui::Sprite* ui, const std::optional<std::string>& atlaspath);
  // Points the sprite at the current language's atlas `atlasName` of "UISprites/<atlasPath>/<language>"
  // (unless it uses it already) and shows `name`.
  static void LoadLanguageSprite(platform::ui::Sprite* uiSprite, const std::string& name, const std::string& atlasName,
                                 const std::string& atlasPath);
  // `src` with every "{s}" replaced by `r`; "" without `src`.
  static std::string Format(const std::optional<std::string>& src, const std::string& s, const std::string& r);
  static bool CheckStringStartWith(std::string_view raw, std::string_view target);
  static void ShowDebugByError(std::string_view content);
  // Adds the registered component type `type`; null (and a log line) for a name the registry
  // does not know. `dll` only names where the type was asked from.
  static platform::Component* AddComponent(platform::SceneObject* go, const std::string& type,
                                           const std::string& dll = {});
  // Without blanks at either end; "" for none.
  static std::string TrimString(const std::optional<std::string>& value);
};

}  // namespace lifeshell
