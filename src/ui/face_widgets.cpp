/*
 * Switches a face from still sprites to its animator, keeps a prop moving to and fro, and shows or
 * hides nodes by where their object falls on the screen. A face must have Init called before Play
 * or Stop can reach its sprites and animator. The node switch gathers cameras once in start and
 * then decides again on each update. Objects are held through weak pointers that are tested before
 * use, so a destroyed one is skipped.
 */
#include "ui/face_widgets.h"

#include "platform/animation/armature.h"
#include "platform/engine/camera.h"
#include "platform/engine/engine.h"
#include "platform/tween/tween_manager.h"
#include "platform/ui/widgets.h"
#include "ui/tween_components.h"

namespace lifeshell {

namespace {
// Depth first, the object itself before its children. It appends to `out`, so the caller must
// clear the list.
void collectSprites(platform::SceneObject& go, std::vector<platform::Weak<platform::ui::Sprite>>& out) {
  for (auto* s : go.getComponents<platform::ui::Sprite>()) out.emplace_back(s);
  for (platform::SceneObject* child : go.children()) collectSprites(*child, out);
}
}  // namespace

// Clearing first lets Init run again without listing a sprite twice.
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
  // The offset is relative: from z = 5 the object travels to 7 and back.
  tweens->move(sceneObject(), {0, 0, 2}, 2.0f)
      ->setRelative()
      .setEase(platform::tween::Ease::OutElastic)
      .setLoops(-1, platform::tween::LoopType::Yoyo);
}

// Cameras created after this point are not considered.
void ShowWithNodeIn::start() {
  cameras_.clear();
  for (platform::Camera* c : platform::Camera::allCameras(engine())) cameras_.emplace_back(c);
}

void ShowWithNodeIn::apply() {
  const float width = static_cast<float>(engine().application().screenWidth());
  for (const auto& weak : cameras_) {
    platform::Camera* camera = weak.get();
    if (!camera) continue;
    // Only the right edge counts: at width 1920, x = 1920 still shows and 1921 hides.
    const bool show = !isInvisible && camera->worldToScreenPoint(sceneObject().position()).x <= width;
    for (const auto& node : nodes)
      if (auto* n = node.get()) n->setActive(show);
  }
}

void ShowWithNodeIn::update() { apply(); }

bool ShowWithNodeIn::SetIsInvisible(bool b) {
  isInvisible = b;
  if (b) {
    // Hides directly, without apply, so it works even when no camera has been collected.
    for (const auto& node : nodes)
      if (auto* n = node.get()) n->setActive(false);
  } else {
    apply();
  }
  return b;
}

void RegisterFaceWidgets(platform::ComponentRegistry& registry) {
  registry.add<FaceBase>(FaceBase::kTypeName).field("isPlay", &FaceBase::isPlay);
  registry.add<PuTong>(PuTong::kTypeName);
  registry.add<ShowWithNodeIn>(ShowWithNodeIn::kTypeName)
      .field("isInvisible", &ShowWithNodeIn::isInvisible)
      .field("nodes",
             [](platform::Component& c, const platform::Value& v) {
               if (v.kind() != platform::Value::Kind::List) return false;
               std::vector<platform::Weak<platform::SceneObject>> out;
               for (const platform::Value& item : v.items()) {
                 auto h = item.asObject();
                 // One bad item rejects the whole list and leaves the old `nodes` in place, since
                 // `out` is assigned last.
                 if (!h) return false;
                 out.emplace_back(dynamic_cast<platform::SceneObject*>(c.engine().resolve(*h)));
               }
               static_cast<ShowWithNodeIn&>(c).nodes = std::move(out);
               return true;
             },
             [](const platform::Component& c) {
               // A dead node is written as an empty handle, which keeps the list's length.
               std::vector<platform::Value> items;
               for (const auto& n : static_cast<const ShowWithNodeIn&>(c).nodes)
                 items.push_back(platform::Value::object(n.get() ? n.handle() : platform::Handle{}));
               return platform::Value::list(std::move(items));
             });
}

}  // namespace lifeshell
