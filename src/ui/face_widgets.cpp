#include "ui/face_widgets.h"

#include "platform/animation/armature.h"
#include "platform/engine/engine.h"
#include "platform/tween/tween_manager.h"
#include "platform/ui/widgets.h"
#include "ui/tween_components.h"

namespace lifeshell {

namespace {
void collectSprites(platform::SceneObject& go, std::vector<platform::Weak<platform::ui::Sprite>>& out) {
  for (auto* s : go.getComponents<platform::ui::Sprite>()) out.emplace_back(s);
  for (platform::SceneObject* child : go.children()) collectSprites(*child, out);
}
}  // namespace

void FaceBase::Init() {
  spL.clear();
  collectSprites(sceneObject(), spL);
  an = sceneObject().getComponent<platform::animation::Animator>();
  if (auto* a = an.get()) a->setEnabled(false);
}

void FaceBase::Play() {
  isPlay = true;
  for (const auto& s : spL)
    if (auto* sprite = s.get()) sprite->setEnabled(false);
  if (auto* a = an.get()) a->setEnabled(true);
}

void FaceBase::Stop() {
  isPlay = false;
  if (auto* a = an.get()) a->setEnabled(false);
}

void PuTong::start() {
  platform::tween::TweenManager* tweens = Tweens();
  if (!tweens) return;
  tweens->move(sceneObject(), {0, 0, 2}, 2.0f)
      ->setRelative()
      .setEase(platform::tween::Ease::OutElastic)
      .setLoops(-1, platform::tween::LoopType::Yoyo);
}

void RegisterFaceWidgets(platform::ComponentRegistry& registry) {
  registry.add<FaceBase>(FaceBase::kTypeName).field("isPlay", &FaceBase::isPlay);
  registry.add<PuTong>(PuTong::kTypeName);
}

}  // namespace lifeshell
