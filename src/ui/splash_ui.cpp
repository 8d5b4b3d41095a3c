/*
 * Runs two kinds of launch splash as chains of finish callbacks. SplashUI goes from its
 * animation's end through a short fade to CLose, which releases the callbacks that other code
 * queued through the static instance. Splash2UI opens the launch window first, then lets the
 * second logo's end show the notice and the notice's end start the update. ShowSplash2UI creates
 * that second splash from an asset one frame after its own start.
 */
#include "ui/splash_ui.h"

#include "platform/animation/armature.h"
#include "platform/audio/audio.h"
#include "platform/engine/engine.h"
#include "platform/engine/object_template.h"
#include "platform/log/log.h"
#include "platform/ui/tweens.h"
#include "update/asset_manager.h"
#include "update/template_asset.h"
#include "update/update_ui.h"

namespace lifeshell {

// --- SplashUI ---

SplashUI* SplashUI::instance = nullptr;

// An empty delegate is dropped. A splash that is closed or inactive does not hold the delegate
// back, so it runs inside this call.
void SplashUI::TryToRunEventAfterClose(DestroyDelegate delegate) {
  if (!delegate) return;
  if (instance != nullptr && !instance->closed_ && instance->sceneObject().activeInHierarchy()) {
    instance->destroyDelegates.push_back(std::move(delegate));
    return;
  }
  delegate();
}

void SplashUI::awake() {
  instance = this;
  if (platform::animation::Armature* armature = anim.get()) {
    armature->addEventListener("complete", [this](const platform::animation::ArmatureEvent&) { fadeOut(); });
  } else {
    fadeOut();  // nothing to wait for
  }
}

// The splash closes about 0.4 s after this call: 0.2 s of delay, then 0.2 s of fading from 1 to 0.
void SplashUI::fadeOut() {
  auto* tween = sceneObject().addComponent<platform::ui::AlphaTween>();
  tween->from = 1;
  tween->to = 0;
  tween->delay = 0.2f;
  tween->duration = 0.2f;
  tween->onFinished.add([this] { CLose(); });
  tween->resetToBeginning();
  tween->playForward();
}

void SplashUI::CLose() {
  // A direct call and the end of the fade can both arrive here; the flag lets the queued callbacks
  // run once.
  if (closed_) return;
  closed_ = true;
  sceneObject().setActive(false);
  engine().destroy(&sceneObject());
  // Callbacks may queue others or open windows: take the list first.
  std::vector<DestroyDelegate> queued;
  queued.swap(destroyDelegates);
  // Cleared before the callbacks run, so that one which calls TryToRunEventAfterClose runs its
  // delegate at once. The comparison keeps a newer splash that has taken over the pointer.
  if (instance == this) instance = nullptr;
  for (auto& delegate : queued)
    if (delegate) delegate();
}

void SplashUI::onDestroy() {
  if (instance == this) instance = nullptr;
}

// --- Splash2UI ---

std::function<platform::SceneObject*(const std::string&, int)> Splash2UI::openWnd;

void Splash2UI::awake() {
  if (platform::animation::Armature* armature = aniLogo2.get())
    armature->addEventListener("complete", [this](const platform::animation::ArmatureEvent&) { OnLogo2Complete(); });
  if (platform::ui::AlphaTween* logo1 = twaLogo1.get()) logo1->onFinished.add([this] { OnLogo1Playend(); });
  if (platform::ui::AlphaTween* notice = twaGameNotice.get())
    notice->onFinished.add([this] { OnGameNoticePlayend(); });
}

// Without openWnd or an UpdateUI on the window, the splash still plays, but its end has no update
// to start.
void Splash2UI::start() {
  platform::SceneObject* window = openWnd ? openWnd(UpdateUI::kTypeName, 0) : nullptr;
  if (window != nullptr) uiUpdateUI = window->getComponent<UpdateUI>();
  if (!uiUpdateUI) platform::log::Warning("Splash2UI: the launch screen did not open");
  if (platform::SceneObject* logo = goLogo2.get()) logo->setActive(true);
  if (logo2audio) {
    invoke(
        [this] {
          // Looked up again because the audio source may be gone after the delay.
          if (platform::audio::AudioSource* audio = logo2audio.get()) audio->play();
        },
        audioDelaytime, "logo2audio");
  }
}

void Splash2UI::OnLogo2Complete() {
  if (platform::ui::AlphaTween* notice = twaGameNotice.get()) notice->sceneObject().setActive(true);
}

void Splash2UI::OnLogo1Playend() {
  if (platform::SceneObject* logo = goLogo2.get()) logo->setActive(true);
}

void Splash2UI::OnGameNoticePlayend() {
  sceneObject().setActive(false);
  engine().destroy(&sceneObject());
  if (UpdateUI* update = uiUpdateUI.get()) update->GetUpdateInfo();
}

// --- ShowSplash2UI ---

void ShowSplash2UI::start() { startRoutine(showNextFrame()); }

platform::Routine ShowSplash2UI::showNextFrame() {
  co_await platform::NextFrame{};
  AssetManager* manager = AssetManager::Instance;
  // A null manager is handled like a missing template: one error in the log and no splash.
  auto found = manager ? manager->LoadAsset<SceneObjectTemplate>(kLabel, kAsset) : nullptr;
  if (!found) {
    platform::log::Error(std::string("ShowSplash2UI: no template ") + kAsset);
    co_return;
  }
  platform::SceneObject* splash = engine().instantiate(found->objectTemplate(), &sceneObject());
  if (splash != nullptr) splash->setName("Splash2UI");
}

void RegisterSplashComponents(platform::ComponentRegistry& registry) {
  registry.add<SplashUI>(SplashUI::kTypeName).field("anim", &SplashUI::anim);
  registry.add<Splash2UI>(Splash2UI::kTypeName)
      .field("twaLogo1", &Splash2UI::twaLogo1)
      .field("twaGameNotice", &Splash2UI::twaGameNotice)
      .field("goLogo2", &Splash2UI::goLogo2)
      .field("aniLogo2", &Splash2UI::aniLogo2)
      .field("logo2audio", &Splash2UI::logo2audio)
      .field("audioDelaytime", &Splash2UI::audioDelaytime);
  registry.add<ShowSplash2UI>(ShowSplash2UI::kTypeName);
}

}  // namespace lifeshell
