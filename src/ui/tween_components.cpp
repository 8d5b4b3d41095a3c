/*
 * Turns settings loaded from templates into running animations and timers. The four tween
 * components build tweens on the shared manager, with the object as the sequences' target, and
 * their base class decides whether start or enable plays them. PopAnim instead drives toolkit
 * tweens step by step, each finish callback starting the next pair of values. OnEventNode keeps
 * one timer per key and uses ids to tell a running action from one that waits. The registration
 * code at the end maps fields to template values and rejects malformed step lists and loop types.
 */
#include "ui/tween_components.h"

#include "core/main.h"
#include "platform/engine/engine.h"
#include "platform/log/log.h"
#include "platform/tween/tween_manager.h"
#include "platform/ui/graphic.h"
#include "platform/ui/tweens.h"
#include "ui/scene_load.h"

#include <cmath>

namespace lifeshell {

namespace tw = platform::tween;
using platform::SceneObject;
using platform::Vector3;
using platform::Weak;

namespace {
// Shared by the tween components and not owned here, so whoever sets it must clear it before the
// manager goes away.
tw::TweenManager* gTweens = nullptr;

// The engine's "no tween manager" case: templates still load, nothing moves, and the log says
// why once per component call.
tw::TweenManager* tweensFor(const char* who) {
  if (!gTweens) platform::log::Warningf("{}: no tween manager, nothing is animated", who);
  return gTweens;
}
}  // namespace

tw::TweenManager* Tweens() { return gTweens; }
void SetTweens(tw::TweenManager* tweens) { gTweens = tweens; }

// --- common ---

void TweenComponentBase::start() {
  // With both flags set, onEnable does the playing; without the second test the animation would be
  // started twice.
  if (PlayOnStart && !PlayOnEnabled) Play();
}

void TweenComponentBase::onEnable() {
  if (PlayOnEnabled) Play();
}

void TweenComponentBase::Kill() {
  // Tests the pointer directly rather than through tweensFor, so killing without a manager is
  // silent.
  if (gTweens) gTweens->kill(&sceneObject(), false);
}

// With EnabledLoop off the tween is left as it was created, and Loops and LoopType have no effect.
void TweenComponentBase::applyLoops(tw::Tween& tween) const {
  if (EnabledLoop) tween.setLoops(Loops, LoopType);
}

// --- DOMoveComponent ---

void DOMoveComponent::awake() { StartV = IsLocal ? sceneObject().localPosition() : sceneObject().position(); }

// Replaces the base version so that a replay begins at the position taken in awake, not where the
// last run stopped. The reset must come before Play, and it happens even when there is no tween
// manager.
void DOMoveComponent::onEnable() {
  if (!PlayOnEnabled) return;
  if (IsEnabledResetPos) ResetPos();
  Play();
}

void DOMoveComponent::ResetPos() {
  if (IsLocal) sceneObject().setLocalPosition(StartV);
  else sceneObject().setPosition(StartV);
}

// Replaces both earlier callbacks; passing an empty function switches that notification off.
// Running tweens look the callbacks up when they finish, so a change also reaches them.
void DOMoveComponent::RegisterCallback(std::function<void(int)> once, std::function<void()> all) {
  onceCb = std::move(once);
  allCb = std::move(all);
}

// Uses gTweens unchecked, so callers must have passed tweensFor first. The step's own loops are
// set here; those of the component go on the whole sequence in Play.
std::shared_ptr<tw::Tweener> DOMoveComponent::moveTo(const EndData& step, float duration) {
  auto t = IsLocal ? gTweens->localMove(sceneObject(), step.EndV, duration)
                   : gTweens->move(sceneObject(), step.EndV, duration);
  if (step.EnabledLoop) t->setLoops(step.Loops, step.LoopType);
  return t;
}

void DOMoveComponent::Play() {
  if (!tweensFor(kTypeName)) return;
  auto seq = gTweens->sequence();
  // Kill looks tweens up by object, so the sequence has to carry this object as its target.
  seq->setTarget(&sceneObject());
  // The callbacks hold a weak reference because the component may be destroyed before a tween
  // completes.
  Weak<DOMoveComponent> self(this);
  for (std::size_t i = 0; i < EndDatas.size(); ++i) {
    auto t = moveTo(EndDatas[i], EndDatas[i].Duration);
    t->onComplete([self, i] {
      // Reports the zero-based index of the step in EndDatas, so the first step gives 0.
      if (auto* c = self.get(); c && c->onceCb) c->onceCb(static_cast<int>(i));
    });
    seq->append(t);
  }
  applyLoops(*seq);
  seq->onComplete([self] {
    if (auto* c = self.get(); c && c->allCb) c->allCb();
  });
}

// Plays one step by itself. A duration of -1 takes the step's own: with Duration 2, passing -1
// moves for 2 s and passing 0.5 for half a second. An index outside EndDatas does nothing, and cb
// is then not called.
void DOMoveComponent::MoveToPos(int posIndex, float duration, std::function<void()> cb) {
  if (posIndex < 0 || posIndex >= static_cast<int>(EndDatas.size())) return;
  if (!tweensFor(kTypeName)) return;
  const EndData& step = EndDatas[static_cast<std::size_t>(posIndex)];
  auto t = moveTo(step, duration == -1 ? step.Duration : duration);
  Weak<DOMoveComponent> self(this);
  t->onComplete([self, posIndex, cb = std::move(cb)] {
    // The caller's cb runs even if the component is gone. The weak reference is read after it,
    // since cb may destroy the component.
    if (cb) cb();
    if (auto* c = self.get(); c && c->onceCb) c->onceCb(posIndex);
  });
}

// --- DOScaleComponent ---

void DOScaleComponent::playSteps(const std::vector<const EndData*>& steps) {
  if (!tweensFor(kTypeName)) return;
  auto seq = gTweens->sequence();
  seq->setTarget(&sceneObject());
  for (const EndData* step : steps) {
    auto t = gTweens->scale(sceneObject(), step->EndV, step->Duration);
    if (step->EnabledLoop) t->setLoops(step->Loops, step->LoopType);
    seq->append(t);
  }
  // The component's loops are set only on a sequence that has steps to repeat.
  if (!steps.empty()) applyLoops(*seq);
}

void DOScaleComponent::Play() { Play(EndDatas); }

// The scale jumps to StartV before the manager is checked, so the object takes its start size even
// when nothing can be animated.
void DOScaleComponent::Play(const std::vector<EndData>& steps) {
  sceneObject().setLocalScale(StartV);
  std::vector<const EndData*> picked;
  for (const EndData& s : steps) picked.push_back(&s);
  playSteps(picked);
}

// Plays chosen steps in the order given, without going back to StartV first. Indices out of range
// are skipped and repeated ones play again: with three steps, {2, 5, 0, 0} plays steps 2, 0 and 0.
void DOScaleComponent::Play(const std::vector<int>& indexs) {
  std::vector<const EndData*> picked;
  for (int i : indexs)
    if (i >= 0 && i < static_cast<int>(EndDatas.size())) picked.push_back(&EndDatas[static_cast<std::size_t>(i)]);
  playSteps(picked);
}

// Plays one step from the current scale, outside a sequence. As in MoveToPos, a duration of -1
// means the step's own.
void DOScaleComponent::Scale(int scaleIndex, float duration) {
  if (scaleIndex < 0 || scaleIndex >= static_cast<int>(EndDatas.size())) return;
  if (!tweensFor(kTypeName)) return;
  const EndData& step = EndDatas[static_cast<std::size_t>(scaleIndex)];
  auto t = gTweens->scale(sceneObject(), step.EndV, duration == -1 ? step.Duration : duration);
  if (step.EnabledLoop) t->setLoops(step.Loops, step.LoopType);
}

// --- DOFadeComponent ---

void DOFadeComponent::awake() {
  image = sceneObject().getComponent<platform::ui::Image>();
  text = sceneObject().getComponent<platform::ui::Text>();
}

void DOFadeComponent::Play() {
  if (!tweensFor(kTypeName)) return;
  std::shared_ptr<tw::Tweener> last;
  // The casts give both pointers the common base type that the list needs, so one loop can fade
  // either.
  for (platform::ui::Graphic* g : {static_cast<platform::ui::Graphic*>(image.get()),
                                   static_cast<platform::ui::Graphic*>(text.get())}) {
    if (!g) continue;
    // The start alpha is set by hand, so each fade runs from StartA even after an earlier one left
    // the colour at EndA.
    g->color.a = StartA;
    last = gTweens->fade(*g, EndA, Duration);
  }
  if (last) applyLoops(*last);
}

void DOFadeComponent::Kill() {
  TweenComponentBase::Kill();
  if (auto* i = image.get()) i->color = platform::Color(1, 1, 1, 0);
  if (auto* t = text.get()) t->color = platform::Color(1, 1, 1, 0);
}

// --- DORotateComponent ---

void DORotateComponent::Play() {
  // The start angles are applied before the manager check, so the object stands at StartV even if
  // no tween follows.
  SceneObject& go = sceneObject();
  if (IsLoacl) go.setLocalEulerAngles(StartV);
  else go.setRotation(platform::Quaternion::euler(StartV));
  if (!tweensFor(kTypeName)) return;
  auto t = IsLoacl ? gTweens->localRotate(go, EndV, Duration) : gTweens->rotate(go, EndV, Duration);
  applyLoops(*t);
}

// --- PopAnim ---

void PopAnim::ClickJZ() {
  const bool was = isKai;
  isKai = !isKai;
  if (was) {
    if (auto* body = jzh.get()) body->setActive(true);
    OpenJZ(jbg.get());
  } else {
    if (auto* body = jzh.get()) body->setActive(false);
    CloseJZ(jbg.get());
  }
}

namespace {
// The chains stop silently on an object without these tweens, so they are added beforehand. They
// start disabled so that they do not run before chainStep has set their values.
void ensureToolkitTweens(SceneObject& go) {
  if (!go.getComponent<platform::ui::ScaleTween>()) go.addComponent<platform::ui::ScaleTween>()->setEnabled(false);
  if (!go.getComponent<platform::ui::PositionTween>()) go.addComponent<platform::ui::PositionTween>()->setEnabled(false);
}
}  // namespace

void PopAnim::OpenJZ(SceneObject* gameobj) {
  if (!gameobj) return;
  ensureToolkitTweens(*gameobj);
  // Three values make two steps of 0.25 s each. The y scale goes 1.5 to 0.8 and then to 1.0, while
  // y position goes -268 to -152 and settles at -185.
  OpenDlgTime(gameobj, {1.5f, 0.8f, 1.0f}, 0.5f / (3 - 1), 0, {-268, -152, -185});
}

void PopAnim::CloseJZ(SceneObject* gameobj) {
  if (!gameobj) return;
  ensureToolkitTweens(*gameobj);
  // Two steps of 0.24 s: the y scale ends at 0, so the background folds away, and y position ends
  // at -16. The object itself stays active.
  OpenDlgTime(gameobj, {1.5f, 0.9f, 0}, 0.48f / 2, 0, {-268, -169, -16});
}

platform::Routine PopAnim::openAfter(Weak<SceneObject> gameobj, std::vector<float> locationList, float dura,
                                     float sleep, std::vector<float> posF) {
  co_await platform::WaitForSeconds{sleep};
  // The target is held weakly across the wait; if it was destroyed meanwhile, nothing opens.
  SceneObject* go = gameobj.get();
  if (!go) co_return;
  go->setActive(true);
  PlayButtonAnima(go, std::move(locationList), dura, 0);
  PlayPos(go, std::move(posF), dura, 0);
}

// Scale and position run side by side, and dura is the time of one step, not of the whole chain.
// Lists of different length end at different times. The target needs its toolkit tweens already,
// because this method does not add them.
void PopAnim::OpenDlgTime(SceneObject* gameobj, std::vector<float> locationList, float dura, float sleep,
                          std::vector<float> posF) {
  if (!gameobj) return;
  if (sleep > 0) {
    startRoutine(openAfter(Weak<SceneObject>(gameobj), std::move(locationList), dura, sleep, std::move(posF)));
    return;
  }
  // No wait: both chains start in this frame.
  gameobj->setActive(true);
  PlayButtonAnima(gameobj, std::move(locationList), dura, 0);
  PlayPos(gameobj, std::move(posF), dura, 0);
}

namespace {
// One step of a fold-out chain on a toolkit tween of `gameobj`: from (1, list[k], z) to
// (1, list[k + 1], z) over `dura`, then `next` with k + 1 once the step has finished.
template <class TweenT>
void chainStep(SceneObject* gameobj, const std::vector<float>& list, float dura, int k, float z,
               std::function<void()> next) {
  // A list of n values gives n - 1 steps. With three values k = 0 and k = 1 play, and k = 2 ends
  // the chain because 2 + 1 reaches the size; empty and single-value lists play nothing.
  if (!gameobj || k < 0 || static_cast<std::size_t>(k) + 1 >= list.size()) return;
  auto* tween = gameobj->getComponent<TweenT>();
  if (!tween) return;
  tween->from = {1, list[static_cast<std::size_t>(k)], z};
  tween->to = {1, list[static_cast<std::size_t>(k) + 1], z};
  tween->duration = dura;
  // The same tween component serves every step, so callbacks from the step before must go or they
  // would fire again.
  tween->onFinished.clear();
  tween->onFinished.add(std::move(next));
  tween->resetToBeginning();
  tween->setEnabled(true);
  tween->playForward();
}
}  // namespace

// Here k is the step to play, 0 for the whole chain. The callback holds its own copy of the list
// and weak references, so a chain whose component or target is gone stops at the next step.
void PopAnim::PlayButtonAnima(SceneObject* gameobj, std::vector<float> list, float dura, int k) {
  Weak<PopAnim> self(this);
  Weak<SceneObject> target(gameobj);
  chainStep<platform::ui::ScaleTween>(gameobj, list, dura, k, 1, [self, target, list, dura, k] {
    if (auto* p = self.get()) p->PlayButtonAnima(target.get(), list, dura, k + 1);
  });
}

// Works like PlayButtonAnima on the position tween, with x fixed at 1 and z at 0.
void PopAnim::PlayPos(SceneObject* gameobj, std::vector<float> list, float dura, int k) {
  Weak<PopAnim> self(this);
  Weak<SceneObject> target(gameobj);
  chainStep<platform::ui::PositionTween>(gameobj, list, dura, k, 0, [self, target, list, dura, k] {
    if (auto* p = self.get()) p->PlayPos(target.get(), list, dura, k + 1);
  });
}

void PopAnim::ClickSign() {
  if (Main::Instance) Main::Instance->OpenPanel("SignUI", 0);
}
void PopAnim::ClickTask() {
  if (Main::Instance) Main::Instance->OpenPanel("TaskUI", 0);
}
void PopAnim::ClickAchieve() {
  if (Main::Instance) Main::Instance->OpenPanel("AchieveUI", 0);
}

// --- OnEventNode ---

OnEventNode* OnEventNode::AddOnEventNode(SceneObject* go) {
  if (!go) return nullptr;
  if (auto* node = go->getComponent<OnEventNode>()) return node;
  return go->addComponent<OnEventNode>();
}

platform::Routine OnEventNode::timer(float seconds, std::uint64_t id, Action action) {
  co_await platform::WaitForSeconds{seconds};
  // The id is published while the action runs, so that the stop methods do not stop the routine
  // they are being called from. The previous value is put back afterwards.
  const std::uint64_t outer = running_;
  running_ = id;
  action();
  running_ = outer;
}

// Writes over an entry under the same key without stopping its routine, so callers clear the key
// first. Ids start at 1, which leaves 0 in running_ to mean that no action runs.
void OnEventNode::startTimer(const std::string& key, float seconds, Action action) {
  const std::uint64_t id = nextId_++;
  Timer t;
  t.id = id;
  t.routine = startRoutine(timer(seconds, id, std::move(action)));
  mCoroutineList[key] = t;
}

void OnEventNode::StopAction(const std::string& key) {
  auto it = mCoroutineList.find(key);
  if (it == mCoroutineList.end()) return;
  // The timer whose action is running right now ends by itself when the action returns.
  if (it->second.id != running_ && it->second.routine) stopRoutine(it->second.routine);
  mCoroutineList.erase(it);
}

void OnEventNode::StopAllAction() {
  for (auto& [key, t] : mCoroutineList)
    if (t.id != running_ && t.routine) stopRoutine(t.routine);
  mCoroutineList.clear();
}

// Starting a key again cancels its earlier timer. An empty action returns before that, so the old
// timer goes on. With a delay of zero or less the action runs inside this call and no entry is
// made under the key.
void OnEventNode::StartAction(const std::string& key, Action action, float delay) {
  if (!action) return;
  StopAction(key);
  if (delay > 0) startTimer(key, delay, std::move(action));
  else action();
}

// Runs the action, then re-arms itself with one less. With time 3 the action gets 3, 2 and 1 and
// then stops; with 0 it gets 0 each time until the key is stopped. A negative time is passed once
// as it is and continues as 0.
void OnEventNode::StartRepeatAction(const std::string& key, float interval, int time, RepeatAction action,
                                    float delay) {
  if (!action) return;
  StopAction(key);
  Weak<OnEventNode> self(this);
  if (delay > 0) {
    // The first wait uses the same key, so StopAction can also cancel a repeat that has not begun.
    // It comes back with a delay of 0 to go past this branch.
    startTimer(key, delay, [self, key, interval, time, action] {
      if (auto* n = self.get()) n->StartRepeatAction(key, interval, time, action, 0);
    });
    return;
  }
  // Without a positive interval there is nothing to wait for: the action runs once with -1,
  // whatever time says.
  if (interval <= 0) {
    action(-1);
    return;
  }
  // A placeholder under the key while the action runs: when the action stops or replaces the
  // key, the count-down does not arm its next timer over that.
  const std::uint64_t mark = nextId_++;
  mCoroutineList[key] = Timer{{}, mark};
  action(time);
  if (!self.get()) return;  // the action destroyed the object
  auto it = mCoroutineList.find(key);
  // A missing entry means the action stopped the key, and another id means it started something
  // new there; either way this repeat ends.
  if (it == mCoroutineList.end() || it->second.id != mark) return;
  if (time == 1) {
    mCoroutineList.erase(it);
    return;
  }
  // Only a count of 2 or more goes down. Other values become 0, the endless case, since 1 has
  // already returned above.
  const int next = time >= 2 ? time - 1 : 0;
  startTimer(key, interval, [self, key, interval, next, action] {
    if (auto* n = self.get()) n->StartRepeatAction(key, interval, next, action, 0);
  });
}

void OnEventNode::OnClose() {
  StopAllAction();
  if (SceneLoad::instance) SceneLoad::instance->CloseUIElas(sceneObject().name());
}

// --- registration ---

namespace {

// The range is checked before the cast, so a number outside 0 to 2 is refused and the old setting
// stays.
bool readLoopType(const platform::Value& v, tw::LoopType& out) {
  auto n = v.asInt();
  if (!n || *n < 0 || *n > 2) return false;
  out = static_cast<tw::LoopType>(*n);
  return true;
}

// Writes the same member names that readEndDatas reads, so a saved list loads back; the two must
// change together.
platform::Value endDatasValue(const std::vector<EndData>& steps) {
  std::vector<platform::Value> items;
  for (const EndData& s : steps)
    items.push_back(platform::Value::record({{"EndV", platform::Value::vector(s.EndV)},
                                             {"Duration", platform::Value::number(s.Duration)},
                                             {"EnabledLoop", platform::Value::boolean(s.EnabledLoop)},
                                             {"Loops", platform::Value::integer(s.Loops)},
                                             {"LoopType", platform::Value::integer(static_cast<int>(s.LoopType))}}));
  return platform::Value::list(std::move(items));
}

// A template's step list: [{"EndV": [x, y, z], "Duration": 1, "EnabledLoop": false, "Loops": -1,
// "LoopType": 0}, ...]; missing members keep their defaults.
bool readEndDatas(const platform::Value& v, std::vector<EndData>& out) {
  if (v.kind() != platform::Value::Kind::List) return false;
  // Steps are collected aside and handed over only at the end, so one bad member leaves the
  // component's existing list untouched.
  std::vector<EndData> steps;
  for (const platform::Value& item : v.items()) {
    EndData s;
    if (const auto* m = item.member("EndV")) {
      auto e = m->asVector3();
      if (!e) return false;
      s.EndV = *e;
    }
    if (const auto* m = item.member("Duration")) {
      auto d = m->asNumber();
      if (!d) return false;
      s.Duration = static_cast<float>(*d);
    }
    if (const auto* m = item.member("EnabledLoop")) {
      auto b = m->asBool();
      if (!b) return false;
      s.EnabledLoop = *b;
    }
    if (const auto* m = item.member("Loops")) {
      auto n = m->asInt();
      if (!n) return false;
      s.Loops = static_cast<int>(*n);
    }
    if (const auto* m = item.member("LoopType"); m && !readLoopType(*m, s.LoopType)) return false;
    steps.push_back(s);
  }
  out = std::move(steps);
  return true;
}

// The caller gets the builder back and can chain its own fields. LoopType has its own reader and
// writer because it is stored as an integer and needs the range check.
template <class T>
auto& commonFields(platform::ComponentRegistry::Builder<T>& b) {
  return b.template field<bool>("EnabledLoop", &T::EnabledLoop)
      .template field<int>("Loops", &T::Loops)
      .field("LoopType",
             [](platform::Component& c, const platform::Value& v) { return readLoopType(v, static_cast<T&>(c).LoopType); },
             [](const platform::Component& c) {
               return platform::Value::integer(static_cast<int>(static_cast<const T&>(c).LoopType));
             })
      .template field<bool>("PlayOnStart", &T::PlayOnStart)
      .template field<bool>("PlayOnEnabled", &T::PlayOnEnabled);
}

// Shared by the mover and the scaler, the two components with an EndDatas list.
template <class T>
auto& stepsField(platform::ComponentRegistry::Builder<T>& b) {
  return b.field(
      "EndDatas",
      [](platform::Component& c, const platform::Value& v) { return readEndDatas(v, static_cast<T&>(c).EndDatas); },
      [](const platform::Component& c) { return endDatasValue(static_cast<const T&>(c).EndDatas); });
}

}  // namespace

void RegisterTweenComponents(platform::ComponentRegistry& registry) {
  {
    // The builder is named because the helpers take it by reference; the block ends it before the
    // next component is added.
    auto b = registry.add<DOMoveComponent>(DOMoveComponent::kTypeName);
    commonFields(b);
    // StartV is not a field here, unlike in the scaler, because awake takes it from the object's
    // position.
    stepsField(b).field("IsLocal", &DOMoveComponent::IsLocal).field("IsEnabledResetPos", &DOMoveComponent::IsEnabledResetPos);
  }
  {
    auto b = registry.add<DOScaleComponent>(DOScaleComponent::kTypeName);
    commonFields(b);
    stepsField(b).field("StartV", &DOScaleComponent::StartV);
  }
  {
    auto b = registry.add<DOFadeComponent>(DOFadeComponent::kTypeName);
    commonFields(b).field("StartA", &DOFadeComponent::StartA).field("EndA", &DOFadeComponent::EndA)
        .field("Duration", &DOFadeComponent::Duration);
  }
  {
    auto b = registry.add<DORotateComponent>(DORotateComponent::kTypeName);
    commonFields(b).field("StartV", &DORotateComponent::StartV).field("EndV", &DORotateComponent::EndV)
        .field("Duration", &DORotateComponent::Duration).field("IsLoacl", &DORotateComponent::IsLoacl);
  }
  registry.add<PopAnim>(PopAnim::kTypeName).field("jzh", &PopAnim::jzh).field("jbg", &PopAnim::jbg)
      .field("isKai", &PopAnim::isKai);
  // Has no template fields: its timers are created only by calls at run time.
  registry.add<OnEventNode>(OnEventNode::kTypeName);
}

}  // namespace lifeshell
