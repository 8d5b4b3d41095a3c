#pragma once
// Engine internals shared by the engine's own .cpp files.
#include "platform/engine/engine.h"
#include "platform/log/log.h"

#include <exception>
#include <memory>
#include <string>
#include <vector>

namespace platform {
namespace detail {

// Owning table with generation-checked slots. Removing bumps the generation at once, so stale
// handles fail; the caller keeps the removed value alive until it is safe to free.
template <class T>
class SlotMap {
 public:
  Handle add(std::unique_ptr<T> value) {
    std::uint32_t index;
    if (!free_.empty()) {
      index = free_.back();
      free_.pop_back();
    } else {
      index = std::uint32_t(slots_.size());
      slots_.push_back({});
    }
    Slot& s = slots_[index];
    s.value = std::move(value);
    return Handle{index, s.generation};
  }
  T* get(Handle h) const {
    if (!h || h.index >= slots_.size()) return nullptr;
    const Slot& s = slots_[h.index];
    return s.generation == h.generation ? s.value.get() : nullptr;
  }
  std::unique_ptr<T> remove(Handle h) {
    if (!get(h)) return nullptr;
    Slot& s = slots_[h.index];
    std::unique_ptr<T> out = std::move(s.value);
    if (++s.generation == 0) s.generation = 1;  // 0 is the null handle
    free_.push_back(h.index);
    return out;
  }

 private:
  struct Slot {
    std::unique_ptr<T> value;
    std::uint32_t generation = 1;
  };
  std::vector<Slot> slots_;
  std::vector<std::uint32_t> free_;
};

struct ObjectTable : SlotMap<Object> {
  std::unique_ptr<Object> remove(Handle h) {
    ++removalCounter;
    return SlotMap<Object>::remove(h);
  }
};

inline std::string describeException(std::exception_ptr e) {
  try {
    std::rethrow_exception(e);
  } catch (const std::exception& ex) {
    return ex.what();
  } catch (...) {
    return "unknown exception";
  }
}

// Runs a callback of engine users; an exception is logged and goes no further.
template <class F>
void guarded(const char* what, F&& f) {
  try {
    f();
  } catch (...) {
    platform::log::Errorf("{}: {}", what, describeException(std::current_exception()));
  }
}

}  // namespace detail

struct RoutineRecord {
  Routine::Coroutine coroutine;
  Handle owner;  // component; null for an ownerless routine
  detail::Wait wait;
  std::int64_t suspendFrame = -1;
  std::int64_t targetFrame = 0;
  std::int64_t polledFrame = -2;
  double deadline = 0;
  bool running = false;
  bool cancelled = false;
  bool finished = false;
  bool routineDone = false;  // the awaited routine has ended
};

struct InvokeRecord {
  std::uint32_t id = 0;
  Handle owner;
  std::string name;
  std::function<void()> fn;
  double due = 0;
  double rate = 0;  // 0: once
  bool cancelled = false;
};

enum class Phase { None, Hooks, Start, Update, Routines, LateUpdate, EndOfFrame, Destroy };

struct Engine::Impl {
  std::shared_ptr<detail::ObjectTable> objects = std::make_shared<detail::ObjectTable>();
  std::vector<Handle> components;  // in creation order: start and update visit them so
  bool componentsDirty = false;
  // What the frame walks, in the same order: the components not started yet, and those whose
  // update / lateUpdate may do something (one that reached the base version leaves its list at
  // the end of the frame). 10,000 colliders cost a frame nothing this way.
  std::vector<Handle> unstarted;
  // The update lists hold the components themselves, so a pass reads nothing but each component:
  // a destroyed one stays in the graveyard (its destroyed flag set) until the end of the frame,
  // where these lists drop it before the graveyard is cleared.
  std::vector<Component*> updating, lateUpdating;
  bool updatingDirty = false;
  std::vector<std::unique_ptr<Object>> graveyard;
  std::vector<Handle> pendingDestroy;
  std::vector<std::pair<Handle, double>> timedDestroy;  // object, due time

  struct Hook {
    HookId id;
    std::shared_ptr<std::function<void()>> fn;  // shared: a hook may remove itself while running
    FrameStage stage = FrameStage::Start;
  };
  std::vector<Hook> hooks;
  HookId nextHook = 1;

  detail::SlotMap<RoutineRecord> routines;
  std::vector<Handle> routineOrder;
  std::vector<std::unique_ptr<RoutineRecord>> deadRoutines;
  bool drainingRoutines = false;

  std::vector<std::unique_ptr<InvokeRecord>> invokes;
  std::uint32_t nextInvoke = 1;

  struct SceneHandler {
    std::uint64_t id;
    std::shared_ptr<std::function<void(const std::string&)>> fn;
  };
  std::vector<SceneHandler> sceneHandlers;
  std::uint64_t nextSceneHandler = 1;
  // A scene load asked for during a frame.
  bool sceneChangePending = false;
  std::string pendingSceneName;
  std::function<void()> pendingSceneBuild;

  Phase phase = Phase::None;
  bool inFrame = false;
};

// Engine time comparisons allow for the rounding of frame-time sums.
constexpr double kTimeEpsilon = 1e-9;

}  // namespace platform
