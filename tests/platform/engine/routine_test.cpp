/*
 * Starts coroutines and timed calls on a component, steps the engine frame by frame and compares
 * what ran with the exact frames expected. The fixture owns an engine, one object and a Recorder
 * on it; the Recorder gets no journal, so it serves only as an owner for routines and as a hook
 * into update. Text goes through Notes, which stamps each line with the current frame, so one list
 * comparison checks both order and timing. Frame n stands at n/60 s, and a routine started before
 * the first frame notes frame -1.
 */
#include "platform/log/log.h"
#include "recorder.h"

#include <gtest/gtest.h>

#include <stdexcept>

using namespace platform;
using enginetest::Journal;
using enginetest::Recorder;

namespace {

// Frame-stamped notes: "<frame>:<text>".
struct Notes {
  explicit Notes(Engine& e) : engine(e) {}
  Engine& engine;
  Journal lines;
  void operator()(const std::string& text) {
    lines.push_back(std::to_string(engine.frameCount()) + ":" + text);
  }
};

// Members are initialised in declaration order, and each of the later ones uses an earlier one:
// notes refers to engine, go is created by it, and owner is added to go. Keep engine first.
struct RoutineTest : ::testing::Test {
  Engine engine;
  Notes notes{engine};
  SceneObject* go = engine.createObject("Runner");
  Recorder* owner = go->addComponent<Recorder>();
};

Routine waitSeconds(Notes& notes, double seconds) {
  notes("begin");
  co_await WaitForSeconds{seconds};
  notes("end");
}

}  // namespace

// A wait ends on the first frame n with n/60 at or past the deadline, but takes at least one
// frame. For 0.02 s, frame 1 is at 0.0167 and too early, so it ends on frame 2; 0.01 s and 0 s
// both end on frame 1.
TEST_F(RoutineTest, SecondsWaitsEndOnTheFirstFrameAtOrPastTheDeadline) {
  struct Case {
    double seconds;
    std::int64_t endFrame;
  };
  for (const Case c : {Case{2.0, 120}, Case{0.5, 30}, Case{1.0 / 60, 1}, Case{0.01, 1}, Case{0.02, 2},
                       Case{0.0, 1}, Case{10.0, 600}}) {
    Engine e;
    Notes n{e};
    Recorder* r = e.createObject("R")->addComponent<Recorder>();
    r->onUpdate = [&](Recorder& self) {
      // Starting in frame 0 puts the beginning of the wait at time 0, so the deadline equals the
      // number of seconds in the table.
      if (e.frameCount() == 0) self.startRoutine(waitSeconds(n, c.seconds));
    };
    // The five extra frames would show a routine that ended late or was resumed twice.
    e.runFrames(c.endFrame + 5);
    EXPECT_EQ(n.lines, (Journal{"0:begin", std::to_string(c.endFrame) + ":end"})) << c.seconds;
  }
}

TEST_F(RoutineTest, FrameAndEndOfFrameWaitsKeepThePhaseOrder) {
  owner->onUpdate = [&](Recorder&) { notes("update"); };
  auto routine = [](Notes& n) -> Routine {
    n("started");
    co_await NextFrame{};
    n("next frame");
    co_await WaitForEndOfFrame{};
    n("end of frame");
    co_await WaitForEndOfFrame{};  // from the end-of-frame phase: the next frame's end
    n("end of next frame");
    co_await NextFrame{};
    n("done");
  };
  engine.runFrame();
  // startRoutine runs the body at once up to its first wait. The frame count is still 0 here,
  // hence "0:started" after "0:update".
  owner->startRoutine(routine(notes));  // between frames
  engine.runFrames(4);
  EXPECT_EQ(notes.lines, (Journal{"0:update", "0:started", "1:update", "1:next frame", "1:end of frame",
                                  "2:update", "2:end of next frame", "3:update", "3:done", "4:update"}));
}

// The first wait is read in frames 0, 1 and 2 and ends when steps reaches 3. The second is read in
// frames 3 and 4. The countdown is read with left at 2, 1 and 0 in frames 5, 6 and 7, and the last
// wait ends in frame 8.
TEST_F(RoutineTest, ConditionsArePolledOncePerFrameFromTheNextFrameOn) {
  struct Request {
    int steps = 0;
    bool keepWaiting() { return ++steps < 3; }  // each read advances one step
  } request;
  struct Countdown : CustomWait {
    int left = 2;
    bool keepWaiting() override { return left-- > 0; }
  } countdown;
  int polls = 0;
  // A coroutine reads captures through the lambda object and does not copy them into its own
  // frame, so the lambda has to stay alive for as long as the routine can be resumed.
  auto routine = [&]() -> Routine {
    notes("start");
    co_await poll(request);
    notes("request done");
    co_await WaitUntil{[&] { return ++polls == 2; }};
    notes("condition met");
    co_await countdown;
    notes("countdown over");
    co_await WaitWhile{[] { return false; }};  // over at the first read, a frame later
    notes("done");
  };
  owner->startRoutine(routine());
  engine.runFrames(10);
  // The conditions change when they are read, so these exact counts would expose a second read in
  // the same frame or one after the wait is over.
  EXPECT_EQ(request.steps, 3);
  EXPECT_EQ(polls, 2);
  EXPECT_EQ(notes.lines,
            (Journal{"-1:start", "2:request done", "4:condition met", "7:countdown over", "8:done"}));
}

// The handle's routine is resumed in frames 0, 1 and 2, and the outer one goes on within frame 2.
// The child started there needs frames 3 and 4, so its end, the outer routine's next step and the
// wait on the finished handle all fall in frame 4.
TEST_F(RoutineTest, WaitingForAnotherRoutineGoesOnInTheFrameItEnds) {
  auto inner = [&](int frames) -> Routine {
    for (int i = 0; i < frames; ++i) co_await NextFrame{};
    notes("inner done");
  };
  auto outer = [&]() -> Routine {
    RoutineHandle h = owner->startRoutine(inner(3));
    co_await h;
    notes("after handle");
    co_await inner(2);  // a child routine, run and awaited
    notes("after child");
    co_await h;  // already over: no wait
    notes("done");
  };
  owner->startRoutine(outer());
  engine.runFrames(8);
  EXPECT_EQ(notes.lines, (Journal{"2:inner done", "2:after handle", "4:inner done", "4:after child",
                                  "4:done"}));
}

TEST_F(RoutineTest, RoutinesEndWithTheirObject) {
  int resumed = 0;
  bool frameDestroyed = false;
  // Lives in the coroutine's frame. The loop has no exit, so its destructor runs only when the
  // engine destroys the suspended routine.
  struct Guard {
    bool* flag;
    ~Guard() { *flag = true; }
  };
  auto routine = [&]() -> Routine {
    Guard guard{&frameDestroyed};
    for (;;) {
      co_await NextFrame{};
      ++resumed;
    }
  };
  RoutineHandle h = owner->startRoutine(routine());
  engine.runFrames(3);
  EXPECT_EQ(resumed, 3);
  EXPECT_TRUE(engine.isRunning(h));
  go->destroy();
  engine.runFrame();
  EXPECT_TRUE(frameDestroyed);
  EXPECT_FALSE(engine.isRunning(h));
  engine.runFrames(3);
  // destroy() takes effect during the next frame, after routines have been resumed once more:
  // three resumes in frames 0 to 2 and a fourth in frame 3.
  EXPECT_EQ(resumed, 4);
}

TEST_F(RoutineTest, ARoutineMayDestroyItsOwnObjectWhileRunning) {
  bool after = false;
  auto routine = [&]() -> Routine {
    co_await NextFrame{};
    engine.destroyImmediate(go);
    after = true;  // the frame is still alive until the routine suspends
    co_await NextFrame{};
    ADD_FAILURE() << "resumed after its owner was destroyed";
  };
  // Frame 0 destroys the owner from inside the routine; frames 1 and 2 give a wrongly kept routine
  // the chance to reach the failure line.
  owner->startRoutine(routine());
  engine.runFrames(3);
  EXPECT_TRUE(after);
}

TEST_F(RoutineTest, StoppingAndFailing) {
  log::Capture capture;
  int ticks = 0;
  auto ticking = [&]() -> Routine {
    for (;;) {
      ++ticks;
      co_await NextFrame{};
    }
  };
  auto failing = [&]() -> Routine {
    co_await NextFrame{};
    throw std::runtime_error("boom");
  };
  RoutineHandle t = owner->startRoutine(ticking());
  // The exception leaves this routine in frame 0. It is logged and ends this routine alone, while
  // the ticking one goes on until it is stopped.
  RoutineHandle f = owner->startRoutine(failing());
  engine.runFrames(2);
  EXPECT_TRUE(capture.contains(log::Level::Error, "routine failed: boom"));
  EXPECT_FALSE(engine.isRunning(f));
  owner->stopRoutine(t);
  engine.runFrames(2);
  EXPECT_EQ(ticks, 3);  // once at the start, then frames 0 and 1
  EXPECT_FALSE(engine.isRunning(t));
}

TEST_F(RoutineTest, DelayedAndRepeatingCalls) {
  // Delays count from time 0 here: 0.5 s is frame 30 and each further 0.25 s is 15 frames, which
  // gives ticks at 30, 45 and 60. The single call is also due at frame 60.
  owner->invoke([&] { notes("once"); }, 1.0);
  owner->invokeRepeating([&] { notes("tick"); }, 0.5, 0.25, "ticker");
  owner->invoke([&] { notes("cancelled"); }, 0.1, "gone");
  EXPECT_TRUE(owner->isInvoking("gone"));
  owner->cancelInvoke("gone");
  EXPECT_FALSE(owner->isInvoking("gone"));
  engine.runFrames(61);
  EXPECT_EQ(notes.lines, (Journal{"30:tick", "45:tick", "60:once", "60:tick"}));

  // They go on while the component is disabled, and end with it.
  owner->setEnabled(false);
  notes.lines.clear();
  // Frames 61 to 75, just enough for the tick that follows frame 60.
  engine.runFrames(15);
  EXPECT_EQ(notes.lines, (Journal{"75:tick"}));
  owner->cancelInvoke("ticker");
  // Without a name the question covers whatever is still pending: the single call has run and both
  // named ones are cancelled.
  EXPECT_FALSE(owner->isInvoking());
  InvokeHandle later = owner->invoke([&] { notes("never"); }, 0.1);
  EXPECT_TRUE(later);
  engine.destroyImmediate(owner);
  engine.runFrames(30);
  EXPECT_EQ(notes.lines, (Journal{"75:tick"}));
}

TEST_F(RoutineTest, ARepeatingCallMayCancelItself) {
  int calls = 0;
  InvokeHandle h;
  // h is captured by reference because it gets its value only when invokeRepeating returns; by the
  // third call it holds the handle to cancel.
  h = owner->invokeRepeating([&] {
    if (++calls == 3) owner->cancelInvoke(h);
  }, 0, 1.0 / 60);
  engine.runFrames(10);
  EXPECT_EQ(calls, 3);
}
