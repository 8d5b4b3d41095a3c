/*
 * Plays sprite-frame clips, runs an action after a bird has flown between two objects, and defines
 * the table of character action names. Each play call goes through begin, which resets the
 * animator and drops the old end callback before a new one is set. Clips with a pause keep
 * themselves going: the end callback calls finish, which starts a routine that waits, restarts the
 * animator and hooks the callback again. The callbacks that wait for an animation or a flight to
 * end hold weak references, because the objects may be gone when they run.
 */
#include "minigames/movie_clip.h"

#include "platform/engine/engine.h"
#include "platform/ui/sprite_animation.h"
#include "platform/ui/tweens.h"

namespace lifeshell {

using platform::SceneObject;
using platform::Weak;
using platform::ui::SpriteAnimation;

// --- MovieClip ---

void MovieClip::awake() { animObj = sceneObject().getComponent<SpriteAnimation>(); }

// Puts the animator into a known state for all play variants and returns it, or null without one,
// so that callers set their own end callback last. The old callback is cleared before the restart,
// so one left by an earlier play cannot run for the new clip.
SpriteAnimation* MovieClip::begin(int framesPerSecond, bool loop) {
  SpriteAnimation* anim = animObj.get();
  if (!anim) return nullptr;
  anim->setEnabled(true);
  anim->namePrefix = namePrefix;
  anim->loop = loop;
  anim->onFinished = nullptr;
  anim->resetToBeginning();
  anim->framesPerSecond = framesPerSecond;
  anim->play();
  return anim;
}

void MovieClip::play(bool) { begin(15, true); }

// With sleep 0 the animator loops by itself and gets no callback. With sleep 0.5 it plays once and
// the callback leads to the wait in restartAfter. A negative sleep fails both tests, so the clip
// plays once and stops.
void MovieClip::play(bool, int framesPerSecond, float sleep) {
  SpriteAnimation* anim = begin(framesPerSecond, sleep == 0);
  if (anim && sleep > 0) {
    Weak<MovieClip> self(this);
    Weak<SceneObject> obj(&anim->sceneObject());
    anim->onFinished = [self, obj] {
      if (auto* m = self.get()) m->finish(obj.get());
    };
  }
}

void MovieClip::play2(bool, int framesPerSecond, bool loop, std::function<void()> callBack) {
  if (SpriteAnimation* anim = begin(framesPerSecond, loop)) anim->onFinished = std::move(callBack);
}

void MovieClip::stop() {
  if (auto* anim = animObj.get()) anim->pause();
}

void MovieClip::finish(SceneObject* obj) { startFinish(1, obj); }

// The object is held weakly across the wait and looked up again afterwards, so a clip whose object
// or animator has gone simply ends its cycle here.
platform::Routine MovieClip::restartAfter(float waitTime, Weak<SceneObject> obj) {
  co_await platform::WaitForSeconds{waitTime};
  SceneObject* go = obj.get();
  SpriteAnimation* anim = go ? go->getComponent<SpriteAnimation>() : nullptr;
  if (!anim) co_return;
  anim->resetToBeginning();
  anim->play();
  Weak<MovieClip> self(this);
  // Hooking the callback again makes the cycle endless: the end of this run calls finish, which
  // starts the next wait.
  anim->onFinished = [self, obj] {
    if (auto* m = self.get()) m->finish(obj.get());
  };
}

void MovieClip::startFinish(float waitTime, SceneObject* obj) {
  if (obj) startRoutine(restartAfter(waitTime, Weak<SceneObject>(obj)));
}

// --- AnimationManager ---

AnimationManager* AnimationManager::instance = nullptr;

void AnimationManager::PlayBirdFly(SceneObject* bird, SceneObject* start, SceneObject* end,
                                   std::function<void()> action) {
  onaction = std::move(action);
  // Tested before the null check, so two null ends also count as equal and the action still runs
  // after 2 seconds.
  if (start == end) {
    invoke([this] { StartAction(); }, 2);
    return;
  }
  // Here the action is already stored but nothing is scheduled, so it runs only if something else
  // calls StartAction.
  if (!bird || !start || !end) return;
  bird->setActive(true);
  auto* tween = bird->addComponent<platform::ui::PositionTween>();
  tween->worldSpace = true;
  tween->from = start->position();
  tween->to = end->position();
  tween->duration = 1.5f;
  Weak<AnimationManager> self(this);
  Weak<SceneObject> flier(bird);
  tween->onFinished.add([self, flier] {
    auto* m = self.get();
    if (!m) return;
    m->invoke([m] { m->StartAction(); }, 1);
    if (auto* b = flier.get()) b->setActive(false);
  });
  tween->resetToBeginning();
  tween->playForward();
}

void AnimationManager::StartAction() {
  if (onaction) {
    auto action = onaction;  // the action may start another flight
    action();
  }
}

// --- AnimationType ---

const AnimationTypeProperty AnimationType::sit{"sit", "sit"};
const AnimationTypeProperty AnimationType::room_tiao{"room_tiao", "tiao"};
const AnimationTypeProperty AnimationType::floor_tiao{"floor_tiao", "tiao"};
const AnimationTypeProperty AnimationType::bed_tiao{"bed_tiao", "tiao"};
const AnimationTypeProperty AnimationType::swing{"swing", "swing"};
const AnimationTypeProperty AnimationType::eat{"eat", "eat"};
const AnimationTypeProperty AnimationType::hungrycry{"hungrycry", "hungrycry"};
const AnimationTypeProperty AnimationType::hungry{"hungry", "hungry"};
// Some actions borrow another's animation: famished plays "hungry" and newspapertea plays
// "sofareadbook", while their keys stay distinct.
const AnimationTypeProperty AnimationType::famished{"famished", "hungry"};
const AnimationTypeProperty AnimationType::dohomework{"dohomework", "dohomework"};
const AnimationTypeProperty AnimationType::staremap{"staremap", "staremap"};
const AnimationTypeProperty AnimationType::sofareadbook{"sofareadbook", "sofareadbook"};
const AnimationTypeProperty AnimationType::sewclothes{"sewclothes", "sewclothes"};
const AnimationTypeProperty AnimationType::newspapertea{"newspapertea", "sofareadbook"};
// The one entry whose key differs from its field name, which is why the table below carries the
// field name separately.
const AnimationTypeProperty AnimationType::lookadvertisement{"starestone", "starestone"};
const AnimationTypeProperty AnimationType::drinktea{"drinktea", "drinktea"};
const AnimationTypeProperty AnimationType::sleep{"sleep", "sleep"};
const AnimationTypeProperty AnimationType::cold{"cold", "cold"};

// A new action needs its declaration, its definition, a row here and a larger array size. A size
// raised without a row would leave a null property, which the script binding dereferences when
// that name is read.
const AnimationType::Entry AnimationType::kAll[18] = {
    {"sit", &sit},
    {"room_tiao", &room_tiao},
    {"floor_tiao", &floor_tiao},
    {"bed_tiao", &bed_tiao},
    {"swing", &swing},
    {"eat", &eat},
    {"hungrycry", &hungrycry},
    {"hungry", &hungry},
    {"famished", &famished},
    {"dohomework", &dohomework},
    {"staremap", &staremap},
    {"sofareadbook", &sofareadbook},
    {"sewclothes", &sewclothes},
    {"newspapertea", &newspapertea},
    {"lookadvertisement", &lookadvertisement},
    {"drinktea", &drinktea},
    {"sleep", &sleep},
    {"cold", &cold},
};

void RegisterMovieClips(platform::ComponentRegistry& registry) {
  registry.add<MovieClip>(MovieClip::kTypeName).field("namePrefix", &MovieClip::namePrefix);
  registry.add<AnimationManager>(AnimationManager::kTypeName);
}

}  // namespace lifeshell
