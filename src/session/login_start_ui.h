#pragma once
// The login screen: starts the publisher SDK login, shows the age-rating notice, waits in the
// gateway's login queue and hands over to the session's login. And the debug entry screen that
// points the client at another user center before the launch screen runs.
#include <optional>
#include <string>

#include "platform/engine/object.h"
#include "platform/engine/routine.h"
#include "ui/windows_manager.h"

namespace platform {
class ComponentRegistry;
namespace ui {
class Label;
}
}  // namespace platform

namespace lifeshell {

class JsonValue;

class LoginStartUI : public WindowBase {
 public:
  static constexpr const char* kTypeName = "LoginStartUI";
  static constexpr const char* kWindowName = "LoginStartUI";

  // A server list entry.
  struct serverinfo {
    std::string host;
    std::string name;
    int id = 0;
    int sort = 0;
    int state = 0;  // key "status"
    // Nothing when the text is not a JSON object.
    static std::optional<serverinfo> FromJson(const std::string& json);
  };
  // What a script's click handler receives.
  struct InvokeClickArg {
    std::string name;
    bool isFromUpdate = false;
  };

  // Window content (linked by the window template).
  platform::Weak<platform::SceneObject> goProress, goAageNoticeNode, goAgeNotice, goAnim, gobtnEnter, queueEnterPanel,
      fixResourcesGo;
  platform::Weak<platform::ui::Label> labQueueDesc, labAgeTip;

  bool inCD = false;             // a queue poll is scheduled
  bool queueLoginServer = false;  // the player wants to enter
  float queueTime = 30;           // seconds until the next poll
  bool isUpdateResources = false;

  static void Register(platform::ComponentRegistry& registry);
  // Opens the window "LoginStartUI" as a login-type window; null when it cannot be made.
  static platform::SceneObject* OpenWindow();
  // The launch screen's hand-over: opens the window and passes isUpdateResources on.
  static platform::SceneObject* OpenWindow(bool updateResources);
  // The wait before the next poll for a queue position.
  static float QueueSeconds(int position);

  void onEnterClick();
  void onOpenAgeTipClick();
  void onCloseAgeTipclick();
  void OnCancelQueue();
  void CheckLoginQueue();
  void StartEnter();
  void onLoginSDKOK();

 protected:
  void start() override;
  void onDestroy() override;

 private:
  void onQueueReply(const std::string& text);
  platform::Routine pollAfter(double seconds);
  static LoginStartUI* subscriber_;  // the screen that holds the session's SDK login call
};

class DebugEnterServer : public platform::Component {
 public:
  static constexpr const char* kTypeName = "DebugEnterServer";

  platform::Weak<platform::SceneObject> UpdataUIGo;
  std::string ServerInput;
  std::string TokenInput;  // not read

  static void Register(platform::ComponentRegistry& registry);
  void OnConfirmClick();

 protected:
  void start() override;

 private:
  void handOver();
};

// Shows or hides an object held by a weak handle (nothing when it is gone).
void SetShown(const platform::Weak<platform::SceneObject>& object, bool shown);

}  // namespace lifeshell
