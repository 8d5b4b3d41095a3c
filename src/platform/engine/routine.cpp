// The routine scheduler and the delayed calls of components.
#include "platform/engine/engine.h"
#include "platform/engine/engine_internal.h"

#include <algorithm>

namespace platform {

// Returning normally from here takes the coroutine to its final suspension, so resumeRoutine()
// sees done() and finishes it, and its waiters go on as after a normal end.
void detail::RoutinePromise::unhandled_exception() noexcept {
  platform::log::Errorf("routine failed: {}", describeException(std::current_exception()));
}

// Called from the awaiters' await_suspend(), where false resumes the coroutine at once. It only
// records what to wait for; routineReady() later decides when that is over.
bool detail::suspend(RoutinePromise& promise, Wait wait) {
  Engine& e = *promise.engine;
  Engine::Impl& im = *e.impl_;
  RoutineRecord* r = im.routines.get(promise.self);
  if (!r) return false;
  if (wait.kind == Wait::Kind::Routine) {
    RoutineRecord* target = im.routines.get(wait.routine);
    // An ended target would never set routineDone again, and a routine waiting for itself would
    // never end, so neither suspends.
    if (!target || target->finished || wait.routine == promise.self) return false;
  }
  r->wait = std::move(wait);
  r->suspendFrame = e.frame_;
  r->routineDone = false;
  switch (r->wait.kind) {
    case Wait::Kind::NextFrame:
      r->targetFrame = e.frame_ + 1;
      break;
    case Wait::Kind::Seconds:
      r->deadline = e.time_ + r->wait.seconds;
      break;
    case Wait::Kind::EndOfFrame:
      // Asked for before the end-of-frame phase of a running frame 7, the target is frame 7; asked
      // for during that phase or between frames, it is frame 8.
      r->targetFrame =
          im.inFrame && im.phase != Phase::None && im.phase < Phase::EndOfFrame ? e.frame_ : e.frame_ + 1;
      break;
    case Wait::Kind::Condition:
    case Wait::Kind::Routine:
      break;
  }
  return true;
}

bool detail::suspendOnChild(RoutinePromise& promise, Routine&& child) {
  Engine& e = *promise.engine;
  RoutineRecord* r = e.impl_->routines.get(promise.self);
  if (!r) return false;
  Component* owner = r->owner ? e.resolve<Component>(r->owner) : nullptr;
  if (r->owner && !owner) return false;
  // The child runs here up to its first wait. If it ends within that, suspend() no longer finds it
  // and returns false, so the parent goes on without losing a frame.
  const RoutineHandle started = e.startRoutine(std::move(child), owner);
  Wait w;
  w.kind = Wait::Kind::Routine;
  w.routine = started.handle;
  return suspend(promise, std::move(w));
}

RoutineHandle Engine::startRoutine(Routine routine, Component* owner) {
  if (!routine) return {};
  // The coroutine has not been released yet, so the Routine parameter destroys it on this return.
  if (owner && (owner->destroying() || &owner->engine() != this)) return {};
  auto record = std::make_unique<RoutineRecord>();
  record->coroutine = routine.release();
  record->owner = owner ? owner->handle() : Handle{};
  auto& promise = record->coroutine.promise();
  const Handle id = impl_->routines.add(std::move(record));
  // Both must be set before the first resume, because suspend() finds the engine and the record
  // through the promise.
  promise.engine = this;
  promise.self = id;
  impl_->routineOrder.push_back(id);
  resumeRoutine(id);
  return RoutineHandle{id};
}

// A coroutine may not be destroyed while it executes, so a routine that stops itself is only
// flagged and runs on to its next wait or its end. A suspended one is destroyed at once.
void Engine::stopRoutine(RoutineHandle routine) {
  RoutineRecord* r = impl_->routines.get(routine.handle);
  if (!r || r->finished) return;
  if (r->running)
    r->cancelled = true;  // ended by resumeRoutine once the routine is back
  else
    finishRoutine(routine.handle);
}

bool Engine::isRunning(RoutineHandle routine) const {
  const RoutineRecord* r = impl_->routines.get(routine.handle);
  return r && !r->finished && !r->cancelled;
}

// Resuming a coroutine that is not suspended is undefined, so the running flag turns away nested
// calls for the same routine.
void Engine::resumeRoutine(Handle id) {
  RoutineRecord* r = impl_->routines.get(id);
  if (!r || r->finished || r->running) return;
  r->running = true;
  // Drops the finished wait, so that a routine that ends later is not matched against an old
  // Routine wait.
  r->wait = {};
  r->coroutine.resume();
  r->running = false;
  if (r->coroutine.done() || r->cancelled) finishRoutine(id);
}

void Engine::finishRoutine(Handle id) {
  Impl& im = *impl_;
  RoutineRecord* r = im.routines.get(id);
  if (!r || r->finished) return;
  // Set before the frame is destroyed: destructors of the routine's locals may call stopRoutine()
  // on it, which then returns early.
  r->finished = true;
  if (r->coroutine) r->coroutine.destroy();
  r->coroutine = {};
  // Whoever waits for this routine goes on in the next routine phase (the running one, if any).
  for (Handle other : im.routineOrder)
    if (RoutineRecord* w = im.routines.get(other);
        w && w->wait.kind == detail::Wait::Kind::Routine && w->wait.routine == id)
      w->routineDone = true;
  // The record itself may be in use further up the stack (a poll function being called), so it
  // is freed only after the frame.
  im.deadRoutines.push_back(im.routines.remove(id));
}

// Tells whether a wait is over in this pass. Time, next-frame and condition waits end only in the
// ordinary pass, EndOfFrame waits only in the end-of-frame pass, and waits for a routine in
// either.
bool Engine::routineReady(RoutineRecord& r, Handle id, bool endOfFrame) {
  using Kind = detail::Wait::Kind;
  switch (r.wait.kind) {
    case Kind::NextFrame:
      return !endOfFrame && frame_ >= r.targetFrame;
    case Kind::Seconds:
      // Even a wait of 0 seconds takes until a later frame. The epsilon accepts a clock that
      // rounding left just short of the deadline, which would otherwise cost one more frame.
      return !endOfFrame && frame_ > r.suspendFrame && time_ + kTimeEpsilon >= r.deadline;
    case Kind::EndOfFrame:
      return endOfFrame && frame_ >= r.targetFrame;
    case Kind::Condition: {
      // runRoutines() may sweep several times in a frame; polledFrame keeps the condition to one
      // call per frame.
      if (endOfFrame || frame_ <= r.suspendFrame || r.polledFrame == frame_) return false;
      r.polledFrame = frame_;
      if (!r.wait.keepWaiting) return true;
      // Starts as false, so a poll that never assigns it ends the wait instead of blocking the
      // routine for good.
      bool keep = false;
      detail::guarded("routine wait condition", [&] { keep = r.wait.keepWaiting(); });
      // The condition may have stopped this very routine, which takes its record out of the table;
      // it must not be resumed then.
      return !keep && impl_->routines.get(id) != nullptr;
    }
    case Kind::Routine:
      return r.routineDone;
  }
  return false;
}

void Engine::runRoutines(bool endOfFrame) {
  Impl& im = *impl_;
  // Until nothing more moves: a routine that ends lets its waiters go on in the same phase.
  for (bool progressed = true; progressed;) {
    progressed = false;
    // Goes by index and rereads the size, since a resumed routine may start others and grow the
    // list. If A waits for B and stands before it, B ends in the first sweep and A goes on in the
    // second.
    for (std::size_t i = 0; i < im.routineOrder.size(); ++i) {
      const Handle id = im.routineOrder[i];
      RoutineRecord* r = im.routines.get(id);
      if (!r || r->running || r->finished) continue;
      if (r->owner && !resolve(r->owner)) {
        finishRoutine(id);
        continue;
      }
      if (!routineReady(*r, id, endOfFrame)) continue;
      resumeRoutine(id);
      progressed = true;
    }
  }
  // Handles of ended routines stay in place during the sweeps, so that no index shifts, and are
  // dropped only here.
  std::erase_if(im.routineOrder, [&](Handle h) { return !im.routines.get(h); });
}

void Engine::runInvokes() {
  Impl& im = *impl_;
  // The count is taken once, so calls added by a callback wait for the next run. The records are
  // held by pointer and stay put when the vector grows.
  for (std::size_t i = 0, n = im.invokes.size(); i < n; ++i) {
    InvokeRecord* call = im.invokes[i].get();
    if (call->cancelled) continue;
    if (!resolve(call->owner)) {
      call->cancelled = true;
      continue;
    }
    if (time_ + kTimeEpsilon < call->due) continue;
    // Settled before the call, so a one-shot call no longer counts in isInvoking() while it runs.
    // Adding the rate to due, not to the current time, keeps the rhythm: due 1.0 at rate 0.5, run
    // at 1.2, is next due at 1.5. A late call is made once per run, not several times to catch up.
    if (call->rate > 0)
      call->due += call->rate;
    else
      call->cancelled = true;
    auto fn = call->fn;  // the call may cancel itself
    detail::guarded("delayed call", fn);
  }
  std::erase_if(im.invokes, [](const std::unique_ptr<InvokeRecord>& c) { return c->cancelled; });
}

// --- Component's side ---

RoutineHandle Component::startRoutine(Routine routine) {
  return engine().startRoutine(std::move(routine), this);
}

// Handles of routines that belong to another component are ignored.
void Component::stopRoutine(RoutineHandle routine) {
  const auto& im = *engine().impl_;
  if (const RoutineRecord* r = im.routines.get(routine.handle); r && r->owner == handle())
    engine().stopRoutine(routine);
}

void Component::stopAllRoutines() {
  Engine& e = engine();
  // Works on a copy, because ending a routine runs destructors that may start new ones and grow
  // the list.
  const std::vector<Handle> order = e.impl_->routineOrder;
  for (Handle id : order)
    if (const RoutineRecord* r = e.impl_->routines.get(id); r && r->owner == handle())
      e.stopRoutine(RoutineHandle{id});
}

// A rate of 0 marks a call that is made once.
InvokeHandle Component::invoke(std::function<void()> fn, double delay, std::string name) {
  return invokeRepeating(std::move(fn), delay, 0, std::move(name));
}

InvokeHandle Component::invokeRepeating(std::function<void()> fn, double delay, double rate,
                                        std::string name) {
  if (!fn || destroying()) return {};
  if (rate < 0) {
    platform::log::Warningf("repeating call \"{}\": negative rate {}", name, rate);
    return {};
  }
  Engine& e = engine();
  auto call = std::make_unique<InvokeRecord>();
  call->id = e.impl_->nextInvoke++;
  // After a wrap the counter skips 0, so 0 is not given out as an id.
  if (e.impl_->nextInvoke == 0) e.impl_->nextInvoke = 1;
  call->owner = handle();
  call->name = std::move(name);
  call->fn = std::move(fn);
  // A negative delay counts as 0.
  call->due = e.time_ + std::max(0.0, delay);
  call->rate = rate;
  const InvokeHandle out{Handle{call->id, 1}};
  e.impl_->invokes.push_back(std::move(call));
  return out;
}

// Cancelling only sets a flag, since runInvokes() may be walking the list at that moment; it
// removes flagged records at its end.
void Component::cancelInvoke(InvokeHandle id) {
  for (auto& c : engine().impl_->invokes)
    if (c->owner == handle() && c->id == id.handle.index) c->cancelled = true;
}

// Cancels each of this component's calls that has the name, as names need not be unique.
void Component::cancelInvoke(std::string_view name) {
  for (auto& c : engine().impl_->invokes)
    if (c->owner == handle() && c->name == name) c->cancelled = true;
}

void Component::cancelInvokes() {
  for (auto& c : engine().impl_->invokes)
    if (c->owner == handle()) c->cancelled = true;
}

bool Component::isInvoking(std::string_view name) const {
  for (const auto& c : engine().impl_->invokes)
    if (c->owner == handle() && !c->cancelled && c->name == name) return true;
  return false;
}

bool Component::isInvoking() const {
  for (const auto& c : engine().impl_->invokes)
    if (c->owner == handle() && !c->cancelled) return true;
  return false;
}

}  // namespace platform
