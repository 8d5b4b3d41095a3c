#pragma once
// The start scene's component that holds the Lua manager table (the environment native code
// calls into) and the small operations scripts call: the Lua manager calls, panels, object
// placement, language pictures, atlas sprites, armatures, announcement read marks.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "net/http_models.h"
#include "platform/engine/math.h"
#include "platform/engine/object.h"
#include "platform/lua/ref.h"

namespace platform {
class ComponentRegistry;
namespace animation {
class Armature;
struct ArmatureEvent;
}  // namespace animation
namespace ui {
class Label;
class Sprite;
}  // namespace ui
}  // namespace platform

namespace lifeshell {

class GOUtil;
class Sprite;
class Texture2D;

class Main : public platform::Component {
 public:
  static constexpr const char* kTypeName = "Main";
  static Main* Instance;

  // A script-raised event with one text (the launch screen listens for "gonggaoIsClosed").
  class Event {
   public:
    using Handler = std::function<void(const std::string&)>;
    int add(Handler handler);
    void remove(int id);
    void operator()(const std::string& text) const;

   private:
    std::vector<std::pair<int, Handler>> handlers_;
    int next_ = 1;
  };

  platform::Weak<platform::SceneObject> Root_2D;
  platform::Weak<platform::SceneObject> Root_3D;
  // The picture download helper other services use (DatasManager::LoadHead); the start-up sets it.
  platform::Weak<GOUtil> goUtil;
  int payment = 2;
  int timeDiff = 0;
  Event MainEvent;
  // The Lua manager's environment; set by the script host when "LuaManager(Clone)" is made.
  platform::lua::Ref luaMng;
  // Announcements fetched by the launch screen; unset until then.
  std::optional<std::vector<GonggaoData>> GonggaoDatas;

  static void Register(platform::ComponentRegistry& registry);

  // luaMng[method](json); nothing at all before the Lua manager exists.
  static void CallLuaMng(std::string_view method, std::string_view json);
  // luaMng[method](json, t) and luaMng[method](str, json, go): these need the Lua manager, so
  // calling them before it exists is reported as an error.
  static void CallLuaMngTwo(std::string_view method, std::string_view json, platform::SceneObject* t);
  static void CallLuaMngThree(std::string_view method, std::string_view str, std::string_view json,
                              platform::SceneObject* go);
  // luaMng.OpenPanel(name, anim).
  void OpenPanel(std::string_view name, int anim);
  // WindowsManager::CloseWindow(name).
  void ClosePanel(std::string_view name);

  // Re-parents under Root_2D / Root_3D, keeping the local transform.
  void AddGo_2D(platform::SceneObject* tf);
  void AddGo_3D(platform::SceneObject* tf);
  // `count` copies of `templateObject` under `parent` (world position kept), local scale one,
  // active.
  void LoadTemplateCopies(platform::SceneObject* templateObject, platform::SceneObject* parent, int count);

  // The boolean `arg` of the object's animator.
  void SetBool(platform::SceneObject* obj, const std::string& arg, bool b);

  // The sprite `name` of the current language's package "UISprites/multilingual/<language>".
  std::shared_ptr<Sprite> LoadLanguageSprite(const std::string& name);
  // The picture name + ".png" of the package `path`, or of the current language's
  // multilingual package when `path` is empty.
  static std::shared_ptr<Texture2D> LoadLanguageSprite(const std::string& name, const std::string& path);
  // Points the sprite at the atlas `atlasName` of the package `atlasPath` unless it already
  // uses an atlas of that name (an empty name keeps the atlas), then shows the sprite `name`.
  static void LoadUISprite(platform::ui::Sprite* UISprite, const std::string& name, const std::string& atlasName,
                           const std::string& atlasPath);

  // Builds the armature `armature` of the skeleton data `name` + "_Data" in the package `path`
  // as a new object (under `parent` when given), places it, plays `anim` when non-empty with
  // the data's play count and sets its sorting. Null when the data or the armature is missing.
  static platform::SceneObject* LoadArmature(const std::string& path, const std::string& name, const std::string& anim,
                                            const std::string& armature, platform::SceneObject* parent,
                                            platform::Vector3 localPos, platform::Vector3 localScale,
                                            int sortingOrder, int sortingMode);
  // Calls listener(kind, event) for each armature event of kind `type`.
  using ArmatureListener = std::function<void(const std::string& kind, const platform::animation::ArmatureEvent& event)>;
  void AddArmatureEventListener(platform::animation::Armature* uac, const std::string& type, ArmatureListener listener);

  static std::string GetAccountText(std::string content) { return content; }
  // ConfigLoader::It().SetLabel(label, content).
  static void SetAccountLabel(platform::ui::Label* label, const std::string& content);
  void EnabledReporter(bool) {}
  void EnabledLoginUI(bool) {}

  // Announcement read marks, in the preference store under "billborad_" + channel.
  void markBillbroadData();
  bool checkIsNewByChannel(int channle) const;
  bool checkIsshowBillborad() const;

 protected:
  void awake() override;
  void onDestroy() override;
};

}  // namespace lifeshell
