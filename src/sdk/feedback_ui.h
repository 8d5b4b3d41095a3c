#pragma once
// Three simple windows: FeedBackUI sends the player's text to the server, PlayVideoUI plays the
// sample video into its own renderer's texture, AboutUSUI has no behaviour of its own.
#include <memory>

#include "platform/engine/object.h"
#include "ui/windows_manager.h"

namespace platform {
class ComponentRegistry;
namespace ui {
class TextInput;
}
}  // namespace platform

namespace lifeshell {

class FeedBackUI final : public WindowBase {
 public:
  static constexpr const char* kTypeName = "FeedBackUI";
  platform::Weak<platform::ui::TextInput> uiinput;

  static FeedBackUI* OpenWindow();
  // Shows "content/SubmitBtn2" while the input is empty or blank, else "content/SubmitBtn".
  void OnChangeValue();
  // Posts the text to "/app/feedback/insert"; nothing for an empty or blank text.
  void OnSubmit();

 protected:
  // Binds the send button ("content/SubmitBtn"), the input's change event and "close".
  void start() override;
  void onDisable() override;

 private:
  bool bound_ = false;
};

class AboutUSUI final : public WindowBase {
 public:
  static constexpr const char* kTypeName = "AboutUSUI";
  static AboutUSUI* OpenWindow();
};

void RegisterFeedbackWindows(platform::ComponentRegistry& registry);

}  // namespace lifeshell
