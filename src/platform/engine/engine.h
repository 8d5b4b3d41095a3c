#pragma once
// The engine stand-in: owns the scene, runs the frame loop and keeps engine time.
//
// A frame runs these phases in order:
//   1. frame hooks (addFrameHook: web requests, socket polling ...), tasks posted to the main
//      thread, queued input
//   2. start: components that have not had their first frame
//      then the hooks of FrameStage::AfterInput (pointer events over colliders)
//   2. start: components that have not had their first frame
//   3. update: every live component, then the hooks of FrameStage::AfterUpdate
//   4. delayed and repeating calls, then routines whose wait is over
//   5. late update: every live component, then the hooks of FrameStage::AfterLateUpdate
//      (trigger contacts)
//   6. end of frame: routines waiting for it
//   7. deferred destroys, then a scene load asked for during the frame
// and then the clock may sleep until the next frame is due.
#include "platform/engine/application.h"
#include "platform/engine/camera.h"
#include "platform/engine/clock.h"
#include "platform/engine/input.h"
#include "platform/engine/layers.h"
#include "platform/engine/main_queue.h"
#include "platform/engine/object.h"
#include "platform/engine/registry.h"
#include "platform/engine/routine.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

class ObjectTemplate;
struct RoutineRecord;

struct RunLimits {
  std::int64_t frames = 0;  // stop after this many frames (0: no limit)
  double seconds = 0;       // stop once engine time reaches this (0: no limit)
  std::function<bool()> until;  // checked after every frame; true ends the run
};

enum class RunResult { Quit, Until, FramesRanOut, TimeRanOut };

// Where in a frame a frame hook runs.
enum class FrameStage { Start, AfterInput, AfterUpdate, AfterLateUpdate };

class Engine {
 public:
  // Without a clock the engine runs on a ManualClock at 60 frames per second.
  explicit Engine(std::unique_ptr<Clock> clock = nullptr, Application application = {});
  ~Engine();
  Engine(const Engine&) = delete;
  Engine& operator=(const Engine&) = delete;

  Application& application() { return application_; }
  const Application& application() const { return application_; }
  ComponentRegistry& registry() { return registry_; }
  const ComponentRegistry& registry() const { return registry_; }
  Input& input() { return input_; }
  const Input& input() const { return input_; }
  Clock& clock() { return *clock_; }
  LayerNames& layers() { return layers_; }
  const LayerNames& layers() const { return layers_; }
  // Enabled cameras in the order they were enabled (Camera::allCameras sorts them by depth).
  const std::vector<Camera*>& enabledCameras() const { return cameras_; }

  // --- scene ---
  // A new active object, a root or the last child of `parent`.
  SceneObject* createObject(std::string name, SceneObject* parent = nullptr);
  // Destroys an object (with its children and components) or a component at the end of the
  // frame; between frames, at the end of the next one.
  void destroy(Object* object);
  // Destroys in the destroy phase of the first frame at least `delay` seconds from now.
  void destroy(Object* object, double delay);
  // Destroys at once: onDisable / onDestroy run before this returns.
  void destroyImmediate(Object* object);
  // Active object by slash path from a root ("WindowsRoot/Camera/windows"); a path of one name
  // finds an active object of that name anywhere. Null when there is none.
  SceneObject* find(std::string_view path) const;
  const std::vector<SceneObject*>& roots() const { return roots_; }
  // Destroys every root that is not persistent (a scene change).
  void clearScene();
  // Changes the scene: every root that is not persistent goes, `build` makes the new scene's
  // objects, and the scene-loaded handlers are told the name. Asked for during a frame, this
  // happens after the frame's deferred destroys; otherwise at once.
  void loadScene(std::string name, std::function<void()> build = {});
  const std::string& sceneName() const { return sceneName_; }
  // Handlers of the scene-loaded event, called with the new scene's name.
  std::uint64_t addSceneLoadedHandler(std::function<void(const std::string&)> handler);
  void removeSceneLoadedHandler(std::uint64_t id);
  // Null for a null, stale or destroyed handle.
  Object* resolve(Handle h) const;
  template <class T>
  T* resolve(Handle h) const {
    return dynamic_cast<T*>(resolve(h));
  }

  // --- templates ---
  // A deep copy of the template named "<name>(Clone)", the last child of `parent` (local transform
  // as in the template). Components are created, their fields set and references resolved before
  // any of them is awoken.
  SceneObject* instantiate(const ObjectTemplate& objectTemplate, SceneObject* parent = nullptr);
  // A deep copy of a live object, also named "<name>(Clone)". Components of registered types are
  // copied field by field, references into the copied tree pointing at the copies; components of
  // unregistered types are left out with a warning.
  SceneObject* instantiate(const SceneObject& original, SceneObject* parent = nullptr,
                          bool worldPositionStays = false);

  // --- time ---
  // Number of the current (or last) frame; -1 before the first one.
  std::int64_t frameCount() const { return frame_; }
  double time() const { return time_; }
  double deltaTime() const { return deltaTime_; }
  // Seconds since the engine was made: wall time under the real clock, engine time under the
  // manual one (so tests stay deterministic). Unlike time(), it moves within a frame.
  double realtimeSinceStartup() const;
  const std::shared_ptr<TimeSource>& timeSource() const { return timeSource_; }
  // From any thread: blocks until `seconds` of engine time have passed (TimeSource::waitFor).
  bool waitFor(double seconds, std::stop_token stop = {}) const;

  // --- frame loop ---
  using HookId = std::uint64_t;
  // Runs in every frame at its stage (the start unless told), in the order added. Removing
  // from inside a hook is fine.
  HookId addFrameHook(std::function<void()> hook, FrameStage stage = FrameStage::Start);
  void removeFrameHook(HookId id);
  // Work from other threads for the main thread (see MainQueue); post() is safe from any thread.
  const std::shared_ptr<MainQueue>& mainQueue() const { return mainQueue_; }
  void post(std::function<void()> task) { mainQueue_->post(std::move(task)); }
  void runFrame();
  void runFrames(std::int64_t count);
  // Runs frames until quit is asked for, `until` holds, or a limit runs out.
  RunResult run(const RunLimits& limits);

  // --- routines ---
  // Starts a routine; it runs up to its first wait before this returns. Without an owner it
  // lives until it ends or the engine goes.
  RoutineHandle startRoutine(Routine routine, Component* owner = nullptr);
  void stopRoutine(RoutineHandle routine);
  bool isRunning(RoutineHandle routine) const;

  // --- application events ---
  void setFocus(bool focused);
  void setPause(bool paused);

  struct Impl;

 private:
  friend class SceneObject;
  friend class Component;
  friend class Camera;
  friend struct detail::RoutinePromise;
  friend bool detail::suspend(detail::RoutinePromise&, detail::Wait);
  friend bool detail::suspendOnChild(detail::RoutinePromise&, Routine&&);
  friend std::shared_ptr<const detail::ObjectTable> detail::tableOf(const Object&);

  void adopt(SceneObject* object, SceneObject* parent);
  void attachComponent(SceneObject& object, std::unique_ptr<Component> component);
  void propagateActive(SceneObject& object);
  void refreshLive(Component& component);
  void setComponentEnabled(Component& component, bool enabled);
  void destroyNow(Object& object);
  void runInvokes();
  void runHooks(FrameStage stage);
  void cameraEnabled(Camera& camera, bool enabled);
  void changeScene();
  void runRoutines(bool endOfFrame);
  void resumeRoutine(Handle id);
  void finishRoutine(Handle id);
  bool routineReady(RoutineRecord& record, Handle id, bool endOfFrame);

  Application application_;
  ComponentRegistry registry_;
  Input input_;
  LayerNames layers_;
  std::vector<Camera*> cameras_;
  std::string sceneName_;
  std::chrono::steady_clock::time_point created_ = std::chrono::steady_clock::now();
  std::unique_ptr<Clock> clock_;
  std::shared_ptr<TimeSource> timeSource_;
  std::shared_ptr<MainQueue> mainQueue_ = std::make_shared<MainQueue>();
  std::unique_ptr<Impl> impl_;
  std::vector<SceneObject*> roots_;
  std::int64_t frame_ = -1;
  double time_ = 0;
  double deltaTime_ = 0;
};

}  // namespace platform
