#pragma once
// The start scene's component that holds the Lua manager table (the environment native code
// calls into) and the small operations scripts call: the Lua manager calls, panels, object
// placement, announcement read marks.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "net/http_models.h"
#include "platform/engine/object.h"
#include "platform/lua/ref.h"

namespace platform {
class ComponentRegistry;
}

namespace lifeshell {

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

  // Re-parents under Root_2D / Root_3D, keeping the local transform.
  void AddGo_2D(platform::SceneObject* tf);
  void AddGo_3D(platform::SceneObject* tf);
  // `count` copies of `templateObject` under `parent` (world position kept), local scale one,
  // active.
  void LoadTemplateCopies(platform::SceneObject* templateObject, platform::SceneObject* parent, int count);

  static std::string GetAccountText(std::string content) { return content; }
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
