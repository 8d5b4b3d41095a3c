/*
 * Keeps the objects of a scene alive, calls their components and runs the frame loop. Objects live
 * in a table and are looked up by handle, so code that runs callbacks can tell afterwards whether
 * an object still exists. destroyNow moves removed objects to a graveyard, which runFrame empties
 * only after pruning the lists that hold raw component pointers. Requests made during a frame,
 * such as destroy and loadScene, are queued and carried out near its end.
 */
#include "platform/engine/engine.h"

#include "platform/engine/engine_internal.h"

#include <algorithm>

namespace platform {

namespace detail {
Object* lookup(const ObjectTable& table, Handle h) { return table.get(h); }
std::shared_ptr<const ObjectTable> tableOf(const Object& object) {
  return object.engine().impl_->objects;
}
Object* resolve(const Engine& engine, Handle h) { return engine.resolve(h); }
}  // namespace detail

// A null clock gives a ManualClock. timeSource_ asks clock_ for its kind, so clock_ has to be
// declared, and thereby initialised, before it.
Engine::Engine(std::unique_ptr<Clock> clock, Application application)
    : application_(std::move(application)),
      clock_(clock ? std::move(clock) : std::make_unique<ManualClock>()),
      timeSource_(std::make_shared<TimeSource>(clock_->realTime())),
      impl_(std::make_unique<Impl>()) {}

Engine::~Engine() {
  // Teardown in reverse order of creation, with the usual disable / destroy calls.
  // onDestroy calls may create objects of their own; those go in a further round.
  for (int round = 0; round < 8 && !roots_.empty(); ++round) {
    // Handles rather than pointers, since an onDestroy may destroy other roots on this list; those
    // then resolve to null and are skipped.
    std::vector<Handle> roots;
    for (SceneObject* root : roots_) roots.push_back(root->handle());
    for (auto it = roots.rbegin(); it != roots.rend(); ++it)
      if (Object* o = resolve(*it)) destroyNow(*o);
  }
  const std::vector<Handle> routines = impl_->routineOrder;
  for (Handle id : routines) stopRoutine(RoutineHandle{id});
  impl_->invokes.clear();
  impl_->graveyard.clear();
  impl_->deadRoutines.clear();
  ++detail::removalCounter;  // objects left in the table go with it
  timeSource_->close();
  mainQueue_->close();
}

// --- scene ---

SceneObject* Engine::createObject(std::string name, SceneObject* parent) {
  auto owned = std::unique_ptr<SceneObject>(new SceneObject(std::move(name)));
  SceneObject* raw = owned.get();
  raw->engine_ = this;
  raw->handle_ = impl_->objects->add(std::move(owned));
  // A destroyed parent, or one from another engine, counts as none and the new object becomes a
  // root.
  if (parent && (parent->destroyed() || &parent->engine() != this)) parent = nullptr;
  adopt(raw, parent);
  raw->activeInHierarchy_ = raw->activeSelf_ && (!parent || parent->activeInHierarchy_);
  return raw;
}

// Only adds the links. An object that already hangs somewhere must be taken out of that list
// first, or it would be in two.
void Engine::adopt(SceneObject* object, SceneObject* parent) {
  object->parent_ = parent;
  (parent ? parent->children_ : roots_).push_back(object);
}

Object* Engine::resolve(Handle h) const { return impl_->objects->get(h); }

// Only queues the handle, once per object. The destroy phase of runFrame does the work, so the
// object stays usable for the rest of the frame; a call made outside a frame waits for the next
// one.
void Engine::destroy(Object* object) {
  if (!object || object->destroyed() || &object->engine() != this) return;
  auto& pending = impl_->pendingDestroy;
  if (std::find(pending.begin(), pending.end(), object->handle()) == pending.end())
    pending.push_back(object->handle());
}

void Engine::destroy(Object* object, double delay) {
  if (delay <= 0) return destroy(object);
  if (!object || object->destroyed() || &object->engine() != this) return;
  impl_->timedDestroy.emplace_back(object->handle(), time_ + delay);
}

// Runs the teardown before returning. The memory stays in the graveyard until the end of a frame,
// so callers further up the stack can still read the object's flags.
void Engine::destroyImmediate(Object* object) {
  if (!object || object->destroyed() || &object->engine() != this) return;
  destroyNow(*object);
}

namespace {

// Lists parents before their children; walking the result backwards gives children first.
void collectSubtree(SceneObject& root, std::vector<SceneObject*>& out) {
  out.push_back(&root);
  for (SceneObject* c : root.children()) collectSubtree(*c, out);
}

}  // namespace

void Engine::destroyNow(Object& object) {
  if (object.destroyed_) return;
  auto* const table = impl_->objects.get();

  if (auto* component = dynamic_cast<Component*>(&object)) {
    // Set before any callback runs, so a component that destroys itself in onDisable or onDestroy
    // does not enter its teardown twice.
    if (component->destroying_) return;
    const Handle h = component->handle();
    component->destroying_ = true;
    // With destroying_ set the component can no longer be live, so this calls onDisable if it was,
    // ahead of onDestroy.
    refreshLive(*component);
    if (table->get(h) && component->awoken_)
      detail::guarded("onDestroy", [&] { component->onDestroy(); });
    // A callback may have destroyed the owning object, whose teardown removes this component as
    // well; nothing is left to do then.
    if (!table->get(h)) return;
    component->stopAllRoutines();
    component->cancelInvokes();
    auto& list = component->sceneObject_->components_;
    list.erase(std::remove(list.begin(), list.end(), component), list.end());
    component->destroyed_ = true;
    impl_->graveyard.push_back(table->remove(h));
    impl_->componentsDirty = true;
    return;
  }

  auto& root = static_cast<SceneObject&>(object);
  if (root.destroying_) return;

  // Callbacks may add components or children to the dying tree; they are swept up by the next
  // round until nothing new is found.
  for (;;) {
    std::vector<SceneObject*> tree;
    collectSubtree(root, tree);
    std::vector<Handle> fresh;
    for (SceneObject* go : tree) {
      go->destroying_ = true;
      for (Component* c : go->components_)
        if (!c->destroying_) {
          c->destroying_ = true;
          fresh.push_back(c->handle());
        }
    }
    if (fresh.empty()) break;
    // Three passes over the whole tree: every onDisable comes before the first onDestroy, and
    // routines and invokes end last. Each pass looks the handles up again, because a callback may
    // have removed a component.
    for (Handle h : fresh)
      if (auto* c = static_cast<Component*>(table->get(h))) refreshLive(*c);
    for (Handle h : fresh)
      if (auto* c = static_cast<Component*>(table->get(h)); c && c->awoken_)
        detail::guarded("onDestroy", [&] { c->onDestroy(); });
    for (Handle h : fresh)
      if (auto* c = static_cast<Component*>(table->get(h))) {
        c->stopAllRoutines();
        c->cancelInvokes();
      }
  }
  // A callback may have destroyed an ancestor, and that teardown took this subtree along.
  if (root.destroyed_) return;

  // Searched from the back: teardown and clearing go from the last object to the first, so a
  // scene of thousands of roots goes in linear time.
  auto& siblings = root.parent_ ? root.parent_->children_ : roots_;
  // A reverse iterator's base() lies one element further on, so std::next(it).base() is the
  // forward iterator to the element found.
  if (auto it = std::find(siblings.rbegin(), siblings.rend(), &root); it != siblings.rend())
    siblings.erase(std::next(it).base());

  std::vector<SceneObject*> tree;
  collectSubtree(root, tree);
  for (auto it = tree.rbegin(); it != tree.rend(); ++it) {
    SceneObject* go = *it;
    for (Component* c : go->components_) {
      if (c->destroyed_) continue;
      c->destroyed_ = true;
      impl_->graveyard.push_back(table->remove(c->handle()));
    }
    go->destroyed_ = true;
    impl_->graveyard.push_back(table->remove(go->handle()));
  }
  impl_->componentsDirty = true;
}

// A path with a slash inside starts at a root, with or without a leading slash: "A/B/C" looks for
// "B/C" below each root named "A" until an active object turns up. For a single name the leading
// slash matters: "/A" tries only roots, "A" the whole tree.
SceneObject* Engine::find(std::string_view path) const {
  bool fromRoot = false;
  if (!path.empty() && path.front() == '/') {
    fromRoot = true;
    path.remove_prefix(1);
  }
  if (path.empty()) return nullptr;
  const auto slash = path.find('/');
  if (slash == std::string_view::npos && !fromRoot) {
    // One name: any active object of that name, in hierarchy order.
    std::vector<SceneObject*> stack(roots_.rbegin(), roots_.rend());
    while (!stack.empty()) {
      SceneObject* go = stack.back();
      stack.pop_back();
      // Nothing below an inactive object is active in the hierarchy, so its whole subtree can be
      // skipped.
      if (!go->activeInHierarchy_) continue;
      if (go->name_ == path) return go;
      for (auto it = go->children_.rbegin(); it != go->children_.rend(); ++it) stack.push_back(*it);
    }
    return nullptr;
  }
  const std::string_view first = path.substr(0, slash);
  const std::string_view rest = slash == std::string_view::npos ? std::string_view{} : path.substr(slash + 1);
  for (SceneObject* root : roots_) {
    if (root->name_ != first) continue;
    SceneObject* found = root->find(rest);
    if (found && found->activeInHierarchy_) return found;
  }
  return nullptr;
}

// During a frame the change waits until the frame's end, and a later call replaces an earlier one
// still waiting. Outside a frame it happens before this returns.
void Engine::loadScene(std::string name, std::function<void()> build) {
  impl_->pendingSceneName = std::move(name);
  impl_->pendingSceneBuild = std::move(build);
  impl_->sceneChangePending = true;
  if (!impl_->inFrame) changeScene();
}

void Engine::changeScene() {
  if (!impl_->sceneChangePending) return;
  // The request is taken out before any callback runs, so that a loadScene made by an onDestroy,
  // the build or a handler is a new request and does not repeat this one.
  impl_->sceneChangePending = false;
  const std::function<void()> build = std::move(impl_->pendingSceneBuild);
  impl_->pendingSceneBuild = nullptr;
  sceneName_ = std::move(impl_->pendingSceneName);
  clearScene();
  if (build) detail::guarded("scene build", build);
  // The copy shares the functions, so a handler removed during this round is still called in it,
  // and one added has to wait for the next scene.
  const auto handlers = impl_->sceneHandlers;  // a handler may add or remove handlers
  for (const auto& h : handlers)
    if (h.fn && *h.fn) detail::guarded("scene loaded", [&] { (*h.fn)(sceneName_); });
}

std::uint64_t Engine::addSceneLoadedHandler(std::function<void(const std::string&)> handler) {
  const std::uint64_t id = impl_->nextSceneHandler++;
  if (handler) impl_->sceneHandlers.push_back({id, std::make_shared<std::function<void(const std::string&)>>(std::move(handler))});
  return id;
}

void Engine::removeSceneLoadedHandler(std::uint64_t id) {
  std::erase_if(impl_->sceneHandlers, [id](const Impl::SceneHandler& h) { return h.id == id; });
}

double Engine::realtimeSinceStartup() const {
  if (!clock_->realTime()) return time_;
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - created_).count();
}

// Erasing first keeps a camera from being listed twice and moves a newly enabled one to the back,
// which keeps the list in the order of enabling.
void Engine::cameraEnabled(Camera& camera, bool enabled) {
  std::erase(cameras_, &camera);
  if (enabled) cameras_.push_back(&camera);
}

void Engine::clearScene() {
  std::vector<Handle> doomed;
  for (SceneObject* root : roots_)
    if (!root->persistent_) doomed.push_back(root->handle());
  // Last first, as the engine's teardown goes.
  for (auto it = doomed.rbegin(); it != doomed.rend(); ++it)
    if (Object* o = resolve(*it)) destroyNow(*o);
}

// --- components and activation ---

void Engine::attachComponent(SceneObject& object, std::unique_ptr<Component> component) {
  Component* raw = component.get();
  raw->engine_ = this;
  raw->sceneObject_ = &object;
  if (!raw->typeName_)
    if (const auto* type = registry_.find(std::type_index(typeid(*raw)))) raw->typeName_ = &type->name;
  raw->handle_ = impl_->objects->add(std::move(component));
  object.components_.push_back(raw);
  // The first two lists hold handles, the update lists raw pointers. A destroyed component must
  // therefore leave the update lists before the graveyard is emptied.
  impl_->components.push_back(raw->handle_);
  impl_->unstarted.push_back(raw->handle_);
  impl_->updating.push_back(raw);
  impl_->lateUpdating.push_back(raw);
  // On an inactive object awake is put off until propagateActive first finds the object active.
  if (object.activeInHierarchy_ && !object.destroying_) {
    raw->awoken_ = true;
    const Handle h = raw->handle_;
    detail::guarded("awake", [&] { raw->awake(); });
    // awake may have destroyed the component, so the handle is checked before onEnable can follow.
    if (resolve(h)) refreshLive(*raw);
  }
}

// Compares the wanted state with live_ and calls back only on a change, so onEnable and onDisable
// alternate: disabling a component and then destroying it gives one onDisable. live_ is set before
// the callback, so nested calls see the new state.
void Engine::refreshLive(Component& c) {
  const SceneObject& go = *c.sceneObject_;
  const bool want = c.awoken_ && c.enabled_ && !c.destroying_ && go.activeInHierarchy_;
  if (want == c.live_) return;
  c.live_ = want;
  if (want)
    detail::guarded("onEnable", [&] { c.onEnable(); });
  else
    detail::guarded("onDisable", [&] { c.onDisable(); });
}

void Engine::setComponentEnabled(Component& c, bool enabled) {
  if (c.enabled_ == enabled) return;
  c.enabled_ = enabled;
  refreshLive(c);
}

void Engine::propagateActive(SceneObject& object) {
  // First the flags of the whole subtree, so that callbacks see a settled hierarchy; then the
  // callbacks, parents before children, each checked against the state of that moment.
  std::vector<Handle> changed;
  auto mark = [&](auto& self, SceneObject& go) -> void {
    const bool now = go.activeSelf_ && (!go.parent_ || go.parent_->activeInHierarchy_);
    // An object whose state stays the same cannot change its children either, so the walk stops
    // here: switching on a child of an inactive parent marks nothing.
    if (now == go.activeInHierarchy_) return;
    go.activeInHierarchy_ = now;
    changed.push_back(go.handle());
    for (SceneObject* c : go.children_) self(self, *c);
  };
  mark(mark, object);
  auto* const table = impl_->objects.get();
  for (Handle h : changed) {
    auto* go = static_cast<SceneObject*>(table->get(h));
    if (!go || go->destroying_) continue;
    std::vector<Handle> comps;
    for (Component* c : go->components_) comps.push_back(c->handle());
    for (Handle ch : comps) {
      auto* c = static_cast<Component*>(table->get(ch));
      if (!c || c->destroying_) continue;
      // The flag is read again for each component, as an earlier callback may have switched the
      // object off; awake is then left for a later activation.
      if (go->activeInHierarchy_ && !c->awoken_) {
        c->awoken_ = true;
        detail::guarded("awake", [&] { c->awake(); });
        if (!table->get(ch)) continue;
      }
      refreshLive(*c);
    }
  }
}

void Engine::setFocus(bool focused) {
  // A copy, since callbacks may add components; those are not told this time. Disabled components
  // are told too, provided they have been awake.
  const std::vector<Handle> comps = impl_->components;
  for (Handle h : comps)
    if (auto* c = resolve<Component>(h); c && c->awoken_ && !c->destroying_)
      detail::guarded("onApplicationFocus", [&] { c->onApplicationFocus(focused); });
}

void Engine::setPause(bool paused) {
  const std::vector<Handle> comps = impl_->components;
  for (Handle h : comps)
    if (auto* c = resolve<Component>(h); c && c->awoken_ && !c->destroying_)
      detail::guarded("onApplicationPause", [&] { c->onApplicationPause(paused); });
}

// --- frame loop ---

Engine::HookId Engine::addFrameHook(std::function<void()> hook, FrameStage stage) {
  const HookId id = impl_->nextHook++;
  if (hook) impl_->hooks.push_back({id, std::make_shared<std::function<void()>>(std::move(hook)), stage});
  return id;
}

void Engine::runHooks(FrameStage stage) {
  Impl& im = *impl_;
  // The count is taken once, so a hook added by a hook is not run by this call.
  for (std::size_t i = 0, n = im.hooks.size(); i < n; ++i) {
    if (!im.hooks[i].fn || im.hooks[i].stage != stage) continue;
    const auto fn = im.hooks[i].fn;  // a hook may add or remove hooks
    detail::guarded("frame hook", *fn);
  }
}

void Engine::removeFrameHook(HookId id) {
  // Only emptied, not erased, so the indices in runHooks stay valid; runFrame erases the empty
  // entries after the last stage.
  for (auto& hook : impl_->hooks)
    if (hook.id == id) hook.fn = nullptr;
}

// Not for the thread that runs the frames: under a manual clock it would wait for frames which
// that same thread has to run.
bool Engine::waitFor(double seconds, std::stop_token stop) const {
  return timeSource_->waitFor(seconds, std::move(stop));
}

void Engine::runFrame() {
  Impl& im = *impl_;
  ++frame_;
  const double t = clock_->beginFrame(frame_);
  const int fps = application_.targetFrameRate();
  // The first frame has no predecessor to measure from and gets a nominal step: 0.02 s at a target
  // of 50 fps, 1/60 s without a target.
  deltaTime_ = frame_ == 0 ? 1.0 / (fps > 0 ? fps : 60) : t - time_;
  time_ = t;
  timeSource_->publish(t);
  im.inFrame = true;

  im.phase = Phase::Hooks;
  runHooks(FrameStage::Start);
  mainQueue_->drain();
  input_.beginFrame();
  runHooks(FrameStage::AfterInput);

  // Components created during the start phase start in the same frame.
  im.phase = Phase::Start;
  // The size is read on each turn, so the list may grow meanwhile. Components that are not live
  // stay listed and get their start in a later frame.
  for (std::size_t i = 0; i < im.unstarted.size(); ++i) {
    auto* c = static_cast<Component*>(im.objects->get(im.unstarted[i]));
    if (!c || !c->live_ || c->started_) continue;
    c->started_ = true;
    detail::guarded("start", [&] { c->start(); });
  }
  if (!im.unstarted.empty())
    std::erase_if(im.unstarted, [&](Handle h) {
      auto* c = static_cast<Component*>(im.objects->get(h));
      return !c || c->started_;
    });

  // Components created during update get their first frame next time.
  im.phase = Phase::Update;
  // Goes by index because update may add components and reallocate the list. Components destroyed
  // on the way are no longer live, and the graveyard keeps them readable.
  for (std::size_t i = 0, n = im.updating.size(); i < n; ++i) {
    Component* c = im.updating[i];
    if (!c->live_ || !c->started_ || c->noUpdate_) continue;
    detail::guarded("update", [&] { c->update(); });
    if (c->noUpdate_) im.updatingDirty = true;
  }
  runHooks(FrameStage::AfterUpdate);

  im.phase = Phase::Routines;
  runInvokes();
  runRoutines(false);

  im.phase = Phase::LateUpdate;
  for (std::size_t i = 0, n = im.lateUpdating.size(); i < n; ++i) {
    Component* c = im.lateUpdating[i];
    if (!c->live_ || !c->started_ || c->noLateUpdate_) continue;
    detail::guarded("lateUpdate", [&] { c->lateUpdate(); });
    if (c->noLateUpdate_) im.updatingDirty = true;
  }
  runHooks(FrameStage::AfterLateUpdate);
  std::erase_if(im.hooks, [](const Impl::Hook& h) { return !h.fn; });

  im.phase = Phase::EndOfFrame;
  runRoutines(true);

  im.phase = Phase::Destroy;
  if (!im.timedDestroy.empty()) {
    // Objects that are due only move to pendingDestroy here, so no callback can touch timedDestroy
    // while it is being filtered.
    std::erase_if(im.timedDestroy, [&](const std::pair<Handle, double>& d) {
      if (!resolve(d.first)) return true;
      if (time_ + kTimeEpsilon < d.second) return false;
      im.pendingDestroy.push_back(d.first);
      return true;
    });
  }
  // The size is read on each turn, so objects passed to destroy by an onDestroy go in the same
  // frame.
  for (std::size_t i = 0; i < im.pendingDestroy.size(); ++i)
    if (Object* o = resolve(im.pendingDestroy[i])) destroyNow(*o);
  im.pendingDestroy.clear();

  im.phase = Phase::None;
  im.inFrame = false;
  // Comes before the pruning below, so the old scene's components leave the lists before their
  // memory is freed.
  changeScene();
  if (im.componentsDirty) {
    std::erase_if(im.components, [&](Handle h) { return !resolve(h); });
    im.componentsDirty = false;
    im.updatingDirty = true;
  }
  if (im.updatingDirty) {
    // Reads flags through raw pointers, so it has to run before the graveyard is cleared.
    std::erase_if(im.updating, [](const Component* c) { return c->destroyed_ || c->noUpdate_; });
    std::erase_if(im.lateUpdating, [](const Component* c) { return c->destroyed_ || c->noLateUpdate_; });
    im.updatingDirty = false;
  }
  im.graveyard.clear();
  im.deadRoutines.clear();
  clock_->endFrame(fps);
}

void Engine::runFrames(std::int64_t count) {
  for (std::int64_t i = 0; i < count; ++i) runFrame();
}

// Runs at least one frame, then checks the limits in this order, so a quit request wins over the
// others. A frame or time limit of zero or less is no limit. Frames are counted from this call,
// but seconds are compared with the engine's time: with a limit of 5 at time 7, one frame runs.
RunResult Engine::run(const RunLimits& limits) {
  std::int64_t ran = 0;
  for (;;) {
    runFrame();
    ++ran;
    if (application_.quitRequested()) return RunResult::Quit;
    if (limits.until && limits.until()) return RunResult::Until;
    if (limits.frames > 0 && ran >= limits.frames) return RunResult::FramesRanOut;
    if (limits.seconds > 0 && time_ + kTimeEpsilon >= limits.seconds) return RunResult::TimeRanOut;
  }
}

}  // namespace platform
