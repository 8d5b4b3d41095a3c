/*
 * Checks the engine's clock, its run limits and its dealings with other threads. By default the
 * clock is manual and moves 1/60 s per frame, so the expected frames and times are exact; one test
 * uses the real clock and checks only loose bounds. Threads hold the shared time source or task
 * queue, both of which outlive the engine, and a wait still pending when the engine goes away ends
 * with false.
 */
#include "recorder.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

using namespace platform;

TEST(EngineTime, ManualClockSteps) {
  Engine engine;
  EXPECT_EQ(engine.frameCount(), -1);
  // Counting starts at 0, so 121 frames end on frame 120, at 120/60 = 2 s.
  engine.runFrames(121);
  EXPECT_EQ(engine.frameCount(), 120);
  EXPECT_DOUBLE_EQ(engine.time(), 2.0);
  EXPECT_NEAR(engine.deltaTime(), 1.0 / 60, 1e-12);
  EXPECT_FALSE(engine.timeSource()->realTime());
  EXPECT_DOUBLE_EQ(engine.timeSource()->now(), 2.0);
}

TEST(EngineTime, ABackgroundThreadWaitsForEngineTime) {
  Engine engine;
  std::atomic<bool> done{false};
  std::atomic<bool> result{false};
  auto time = engine.timeSource();
  std::thread waiter([&] {
    result = time->waitUntil(0.5);
    done = true;
  });
  engine.runFrames(30);  // frames 0..29: up to 29/60 s
  // Real time for the waiter to finish too early. If it has not even begun to wait by now, the
  // test still holds, since the next frame reaches its deadline.
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_FALSE(done);
  engine.runFrame();  // frame 30: 0.5 s
  waiter.join();
  EXPECT_TRUE(result);
}

TEST(EngineTime, BackgroundWaitsEndWhenStoppedOrWhenTheEngineGoes) {
  std::shared_ptr<TimeSource> time;
  std::atomic<int> ended{0};
  std::jthread stopped;
  std::thread orphan;
  {
    Engine engine;
    // A shared pointer taken before the engine goes, so the orphan thread and the checks after the
    // block can still use the source.
    time = engine.timeSource();
    stopped = std::jthread([&](std::stop_token stop) {
      // No frame runs in this test, so engine time stands still and only a stop or the end of the
      // engine can end the wait.
      EXPECT_FALSE(time->waitFor(100, stop));
      ++ended;
    });
    // The request may arrive before the thread has begun to wait; the result has to be false
    // either way.
    stopped.request_stop();
    stopped.join();
    orphan = std::thread([&] {
      EXPECT_FALSE(time->waitFor(100));
      ++ended;
    });
  }
  orphan.join();
  EXPECT_EQ(ended, 2);
  EXPECT_TRUE(time->closed());
  // After closing, even a wait of no length fails.
  EXPECT_FALSE(time->waitFor(0));
}

TEST(EngineTime, RealClockFollowsTheWall) {
  Engine engine(std::make_unique<RealClock>());
  // A rate of 200 means 5 ms per frame, which keeps the test short.
  engine.application().setTargetFrameRate(200);
  engine.runFrames(3);
  EXPECT_TRUE(engine.timeSource()->realTime());
  EXPECT_GT(engine.time(), 0.0);
  EXPECT_TRUE(engine.waitFor(0.001));
}

TEST(EngineTime, FrameHooksRunFirstInEveryFrame) {
  enginetest::Journal j;
  Engine engine;
  engine.createObject("A")->addComponent<enginetest::Recorder>(&j, "a");
  j.clear();
  // Declared ahead of the hook, which captures it by reference and removes itself by it while the
  // hooks are being run.
  Engine::HookId second = 0;
  engine.addFrameHook([&] { j.push_back("hook1"); });
  second = engine.addFrameHook([&] {
    j.push_back("hook2");
    engine.removeFrameHook(second);
  });
  engine.runFrames(2);
  EXPECT_EQ(j, (enginetest::Journal{"hook1", "hook2", "a.start", "a.update", "hook1", "a.update"}));
}

TEST(EngineTime, RunStopsAtTheFirstLimit) {
  struct Case {
    RunLimits limits;
    // -1 means that nothing asks the engine to quit.
    int quitAtFrame;
    RunResult result;
    std::int64_t lastFrame;
  };
  // The limit reached first decides. Ten frames end on frame 9, 1 s is reached on frame 60, and
  // with 100 frames and 0.5 s the time runs out first, on frame 30.
  const Case cases[] = {
      {{.frames = 10}, -1, RunResult::FramesRanOut, 9},
      {{.seconds = 1.0}, -1, RunResult::TimeRanOut, 60},
      {{.frames = 100, .seconds = 0.5}, -1, RunResult::TimeRanOut, 30},
      {{.frames = 100}, 5, RunResult::Quit, 5},
  };
  for (const Case& c : cases) {
    Engine engine;
    if (c.quitAtFrame >= 0)
      engine.addFrameHook([&] {
        if (engine.frameCount() == c.quitAtFrame) engine.application().quit();
      });
    EXPECT_EQ(engine.run(c.limits), c.result);
    EXPECT_EQ(engine.frameCount(), c.lastFrame);
  }
  Engine engine;
  RunLimits limits{.frames = 50, .until = [&] { return engine.frameCount() == 7; }};
  EXPECT_EQ(engine.run(limits), RunResult::Until);
  EXPECT_EQ(engine.frameCount(), 7);
}

TEST(EngineTime, TasksPostedFromOtherThreadsRunOnTheNextFrame) {
  std::vector<int> ran;
  std::shared_ptr<MainQueue> queue;
  {
    Engine engine;
    queue = engine.mainQueue();
    std::thread worker([&] {
      for (int i = 0; i < 3; ++i) engine.post([&ran, i] { ran.push_back(i); });
    });
    // Joining first guarantees that all three tasks are queued, so the empty list shows that
    // posting runs nothing by itself.
    worker.join();
    EXPECT_TRUE(ran.empty());
    engine.addFrameHook([&] { ran.push_back(-1); });  // hooks first, then posted work
    engine.runFrame();
    EXPECT_EQ(ran, (std::vector<int>{-1, 0, 1, 2}));
  }
  queue->post([&] { ran.push_back(99); });  // the engine is gone: dropped
  EXPECT_EQ(queue->size(), 0u);
}
