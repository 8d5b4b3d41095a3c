/*
 * Runs the feedback window: it switches between two submit objects as the player types, posts the
 * text to the server and shows the outcome as a notice. Text changes reach OnChangeValue, and a
 * click on the send button reaches OnSubmit, which checks the text again before posting. The reply
 * is handled later, and a successful one closes the window.
 */
#include "sdk/feedback_ui.h"

#include <string>
#include <string_view>

#include "core/config_loader.h"
#include "core/data_form.h"
#include "net/http_models.h"
#include "net/http_process.h"
#include "platform/engine/registry.h"
#include "platform/log/log.h"
#include "platform/ui/controls.h"
#include "platform/ui/text_input.h"
#include "sdk/sdk_hooks.h"

namespace lifeshell {

namespace {

// Empty, or only white space: ASCII blanks, the no-break space and the ideographic space an
// input method types.
bool isBlank(std::string_view text) {
  // Each step moves on by the encoded length of the blank it matched. Near the end substr returns
  // fewer bytes, so a cut-off sequence matches nothing and counts as text.
  for (std::size_t i = 0; i < text.size();) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    if (c == ' ' || (c >= '\t' && c <= '\r')) {
      ++i;
    } else if (text.substr(i, 2) == "\xC2\xA0") {
      i += 2;
    } else if (text.substr(i, 3) == "\xE3\x80\x80") {
      i += 3;
    } else {
      return false;
    }
  }
  return true;
}

platform::ui::Button* buttonAt(platform::SceneObject& window, std::string_view path) {
  platform::SceneObject* child = window.find(path);
  return child ? child->getComponent<platform::ui::Button>() : nullptr;
}

// The notice of "CommonUI", which is opened first when it is not up yet.
void notice(const std::string& text) {
  if (WindowsManager::Instance) WindowsManager::Instance->OpenWnd("CommonUI", WindowType::ROOT);
  if (sdkHooks().showNotifyDialog) sdkHooks().showNotifyDialog(text, nullptr);
}

}  // namespace

// --- FeedBackUI ---

FeedBackUI* FeedBackUI::OpenWindow() { return WindowBase::OpenWindowAs<FeedBackUI>("FeedBackUI", WindowType::MainType); }

void FeedBackUI::start() {
  // A second start() must not add the listeners again, or one click would post the text twice.
  if (bound_) return;
  bound_ = true;
  platform::SceneObject& w = sceneObject();
  if (platform::ui::Button* send = buttonAt(w, "content/SubmitBtn")) send->onClick.add([this] { OnSubmit(); });
  if (platform::ui::Button* close = buttonAt(w, "close")) close->onClick.add([] { WindowBase::CloseWindow("FeedBackUI"); });
  if (platform::ui::TextInput* input = uiinput.get()) input->onChange.add([this] { OnChangeValue(); });
  // Sets the submit objects for the text present at the start, before any change event has come.
  OnChangeValue();
}

void FeedBackUI::onDisable() {
  if (platform::ui::TextInput* input = uiinput.get()) input->setValue("");
}

void FeedBackUI::OnChangeValue() {
  platform::SceneObject& w = sceneObject();
  platform::SceneObject* submit = w.find("content/SubmitBtn");
  platform::SceneObject* submit2 = w.find("content/SubmitBtn2");
  // Both are hidden before one is shown, so the two are not left visible together. A missing input
  // counts as blank.
  if (submit) submit->setActive(false);
  if (submit2) submit2->setActive(false);
  const platform::ui::TextInput* input = uiinput.get();
  const bool blank = !input || isBlank(input->value());
  if (platform::SceneObject* shown = blank ? submit2 : submit) shown->setActive(true);
}

void FeedBackUI::OnSubmit() {
  const platform::ui::TextInput* input = uiinput.get();
  if (!input || isBlank(input->value())) return;
  DataForm form;
  form.AddField("content", input->value());
  HttpProcess::Post("/app/feedback/insert", std::move(form), [](const std::string& reply) {
    // The handler captures no window pointer, so it can run after the window is gone. A reply that
    // does not parse is dropped without a notice.
    const auto map = BaseModelMap::Parse(reply);
    if (!map) return;
    if (map->CheckCode()) {
      sdkHooks().callLuaMng("onFeedbacksubmited", "");
      notice(sdkHooks().getText("FeedBackUI_desc_02"));
      WindowBase::CloseWindow("FeedBackUI");
    } else if (!map->message.empty()) {
      // The server's message serves as a key for the configured tip; when there is none, the
      // message itself is shown.
      const std::string tip = ConfigLoader::It().getErrorTip(map->message).value_or(map->message);
      notice(tip);
    }
  });
}

// --- AboutUSUI ---

AboutUSUI* AboutUSUI::OpenWindow() { return WindowBase::OpenWindowAs<AboutUSUI>("AboutUSUI", WindowType::MainType); }

void RegisterFeedbackWindows(platform::ComponentRegistry& registry) {
  registry.add<FeedBackUI>(FeedBackUI::kTypeName).field("uiinput", &FeedBackUI::uiinput);
  registry.add<AboutUSUI>(AboutUSUI::kTypeName);
}

}  // namespace lifeshell
