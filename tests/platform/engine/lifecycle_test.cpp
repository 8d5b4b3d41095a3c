/*
 * Checks when the engine calls components and when objects really go away. Recorders write their
 * calls to a shared journal, which the tests compare with the expected order; onAwake and onUpdate
 * let a test act from inside a call. Awake and enable come at once on an active object, start and
 * the updates only with a frame. Deferred destruction waits for the end of a frame, immediate
 * destruction does not. The journal is declared before the engine, because tearing the engine down
 * still writes to it.
 */
#include "platform/log/log.h"
#include "recorder.h"

#include <gtest/gtest.h>

#include <stdexcept>

using namespace platform;
using enginetest::Journal;
using enginetest::Recorder;

TEST(Lifecycle, RunsTheCallsInTheEnginesOrder) {
  Journal j;
  Engine engine;
  SceneObject* go = engine.createObject("A");
  Recorder* r = go->addComponent<Recorder>(&j, "a");
  EXPECT_EQ(j, (Journal{"a.awake", "a.enable"}));  // at once on an active object
  engine.runFrames(2);
  r->setEnabled(false);
  engine.runFrame();  // no update while disabled
  r->setEnabled(true);
  // Destroying an enabled component disables it first, hence the second a.disable in the journal.
  engine.destroyImmediate(go);
  EXPECT_EQ(j, (Journal{"a.awake", "a.enable", "a.start", "a.update", "a.update", "a.disable",
                        "a.enable", "a.disable", "a.destroy"}));
}

TEST(Lifecycle, ComponentsOnAnInactiveObjectWaitUntilItIsActivated) {
  Journal j;
  Engine engine;
  SceneObject* parent = engine.createObject("P");
  parent->setActive(false);
  SceneObject* child = engine.createObject("C", parent);
  Recorder* a = parent->addComponent<Recorder>(&j, "a");
  Recorder* b = child->addComponent<Recorder>(&j, "b");
  Recorder* off = child->addComponent<Recorder>(&j, "off");
  // Writes nothing to the journal, as the component has not been awoken or enabled yet.
  off->setEnabled(false);
  engine.runFrames(3);
  EXPECT_TRUE(j.empty());
  EXPECT_FALSE(child->activeInHierarchy());
  // The child's own switch is still on; only its parent holds it back.
  EXPECT_TRUE(child->activeSelf());

  // Fields linked while waiting are there when awake runs.
  a->tag_ = "a";
  // The whole hierarchy must already count as active when a child's awake runs.
  b->onAwake = [&](Recorder& self) { EXPECT_TRUE(self.sceneObject().activeInHierarchy()); };
  parent->setActive(true);
  // Parents first; a disabled component is awoken but neither enabled nor started.
  EXPECT_EQ(j, (Journal{"a.awake", "a.enable", "b.awake", "b.enable", "off.awake"}));
  j.clear();
  engine.runFrame();
  // All starts come before the first update, so an update can rely on what another component's
  // start has set up.
  EXPECT_EQ(j, (Journal{"a.start", "b.start", "a.update", "b.update"}));

  j.clear();
  parent->setActive(false);
  parent->setActive(true);  // awake only once
  // The object's switch does not override the component's own: off is still disabled and appears
  // in neither half.
  EXPECT_EQ(j, (Journal{"a.disable", "b.disable", "a.enable", "b.enable"}));
}

TEST(Lifecycle, DeferredDestroyDuringAFrameEndsAfterTheFrame) {
  Journal j;
  Engine engine;
  SceneObject* a = engine.createObject("A");
  SceneObject* b = engine.createObject("B");
  SceneObject* bChild = engine.createObject("BC", b);
  Recorder* ra = a->addComponent<Recorder>(&j, "a");
  b->addComponent<Recorder>(&j, "b");
  bChild->addComponent<Recorder>(&j, "bc");
  // Weak handles can be asked about an object after it is gone, where the plain pointers could not
  // be used.
  Weak<SceneObject> weakB(b), weakChild(bChild);
  engine.runFrame();
  j.clear();

  ra->onUpdate = [&](Recorder&) {
    // Called from an update that runs before b's, yet b and its child still get their update in
    // this frame.
    engine.destroy(b);
    EXPECT_FALSE(weakB.isDestroyed());  // still there for the rest of the frame
  };
  engine.runFrame();
  // The whole subtree is disabled before any of it is destroyed, parent before child in both
  // passes.
  EXPECT_EQ(j, (Journal{"a.update", "b.update", "bc.update", "b.disable", "bc.disable", "b.destroy",
                        "bc.destroy"}));
  EXPECT_TRUE(weakB.isDestroyed());
  EXPECT_TRUE(weakChild.isDestroyed());
  EXPECT_EQ(engine.find("B"), nullptr);
  ASSERT_EQ(engine.roots().size(), 1u);
}

TEST(Lifecycle, DestroyAfterADelayOfEngineTime) {
  Engine engine;
  Weak<SceneObject> go(engine.createObject("A"));
  engine.runFrame();  // frame 0
  // The delay counts from frame 0, whose time is still the engine's current time here.
  engine.destroy(go.get(), 0.5);
  // Frame 29 is at 29/60 = 0.483 s, just short of the delay. An object is due as soon as the delay
  // is reached, not only once it is exceeded.
  engine.runFrames(29);  // frames 1..29
  EXPECT_FALSE(go.isDestroyed());
  engine.runFrame();  // frame 30 is 0.5 s after frame 0
  EXPECT_TRUE(go.isDestroyed());
}

TEST(Lifecycle, ImmediateDestroyOfItsOwnObjectInsideUpdateIsSafe) {
  Journal j;
  Engine engine;
  SceneObject* a = engine.createObject("A");
  Recorder* first = a->addComponent<Recorder>(&j, "first");
  a->addComponent<Recorder>(&j, "second");
  engine.createObject("Other")->addComponent<Recorder>(&j, "other");
  engine.runFrame();
  j.clear();
  first->onUpdate = [&](Recorder& self) {
    engine.destroyImmediate(&self.sceneObject());
    // The component's memory must last until its running update returns, even though its destroy
    // call is already over.
    EXPECT_TRUE(self.destroyed());
  };
  engine.runFrame();
  // The second component loses its update in this very frame, while the other object keeps its
  // own.
  EXPECT_EQ(j, (Journal{"first.update", "first.disable", "second.disable", "first.destroy",
                        "second.destroy", "other.update"}));
  engine.runFrame();
  EXPECT_EQ(j.back(), "other.update");
}

// The update lists hold the components themselves: one destroyed at once, between frames or by an
// earlier component's update, is passed over and leaves the lists before its memory goes.
TEST(Lifecycle, ComponentsDestroyedAtOnceBetweenOrDuringFramesGetNoMoreCalls) {
  Journal j;
  Engine engine;
  Recorder* a = engine.createObject("A")->addComponent<Recorder>(&j, "a");
  Recorder* b = engine.createObject("B")->addComponent<Recorder>(&j, "b");
  Recorder* c = engine.createObject("C")->addComponent<Recorder>(&j, "c");
  b->recordLateUpdate = c->recordLateUpdate = true;
  engine.runFrame();
  engine.destroyImmediate(b);
  // Holds c weakly because this update runs again in the second frame, when c is already gone; the
  // call then writes nothing.
  a->onUpdate = [&engine, later = Weak<Recorder>(c)](Recorder&) { engine.destroyImmediate(later.get()); };
  j.clear();
  engine.runFrames(2);
  // The entries for b were cleared with the journal. c gets neither its update nor its late update
  // in the frame that destroys it.
  EXPECT_EQ(j, (Journal{"a.update", "c.disable", "c.destroy", "a.update"}));
}

TEST(Lifecycle, AComponentAddedDuringUpdateStartsNextFrame) {
  Journal j;
  Engine engine;
  SceneObject* a = engine.createObject("A");
  Recorder* r = a->addComponent<Recorder>(&j, "a");
  engine.runFrame();
  j.clear();
  r->onUpdate = [&](Recorder& self) {
    self.onUpdate = nullptr;
    self.sceneObject().addComponent<Recorder>(&j, "late");
  };
  engine.runFrame();
  engine.runFrame();
  // Awake and enable run at once, inside a's update. Start waits for the next frame, where it
  // comes before the updates.
  EXPECT_EQ(j, (Journal{"a.update", "late.awake", "late.enable", "late.start", "a.update", "late.update"}));
}

TEST(Lifecycle, DestroyingAComponentLeavesItsObject) {
  Journal j;
  Engine engine;
  SceneObject* a = engine.createObject("A");
  Recorder* r = a->addComponent<Recorder>(&j, "a");
  Recorder* keep = a->addComponent<Recorder>(&j, "keep");
  r->destroy();
  // Destroying a component is deferred outside a frame too, so it is still the first match until
  // the next frame has ended.
  EXPECT_EQ(a->getComponent<Recorder>(), r);  // until the end of the frame
  engine.runFrame();
  EXPECT_EQ(a->getComponent<Recorder>(), keep);
  EXPECT_EQ(a->components().size(), 1u);
  EXPECT_FALSE(a->destroyed());
}

TEST(Lifecycle, NeverAwokenComponentsGetNoDestroyCall) {
  Journal j;
  Engine engine;
  SceneObject* a = engine.createObject("A");
  a->setActive(false);
  a->addComponent<Recorder>(&j, "a");
  engine.destroyImmediate(a);
  // Destroy is the counterpart of awake: a component that never had the one does not get the
  // other.
  EXPECT_TRUE(j.empty());
}

TEST(Lifecycle, StaleHandlesAreRejectedAfterTheSlotIsReused) {
  Engine engine;
  SceneObject* first = engine.createObject("first");
  const Handle old = first->handle();
  Weak<SceneObject> weak(first);
  engine.destroyImmediate(first);
  // The test counts on the slot being free for reuse once this frame has run.
  engine.runFrame();
  SceneObject* second = engine.createObject("second");
  EXPECT_EQ(second->handle().index, old.index);  // the slot is reused...
  EXPECT_EQ(engine.resolve(old), nullptr);       // ...but the old handle stays dead
  EXPECT_TRUE(weak.isDestroyed());
  EXPECT_EQ(engine.resolve(second->handle()), second);
}

TEST(Lifecycle, WeakHandlesOutliveTheEngine) {
  Weak<SceneObject> weak;
  {
    Engine engine;
    weak = engine.createObject("A");
    EXPECT_FALSE(weak.isDestroyed());
  }
  // The handle has to answer without reaching into the engine, which no longer exists here.
  EXPECT_TRUE(weak.isDestroyed());
}

TEST(Lifecycle, EngineTeardownDestroysEverythingInReverseOrder) {
  Journal j;
  {
    Engine engine;
    engine.createObject("A")->addComponent<Recorder>(&j, "a");
    engine.createObject("B")->addComponent<Recorder>(&j, "b");
  }
  // B was created last and goes first, each component being disabled and destroyed before the next
  // one's turn.
  EXPECT_EQ(j, (Journal{"a.awake", "a.enable", "b.awake", "b.enable", "b.disable", "b.destroy",
                        "a.disable", "a.destroy"}));
}

TEST(Lifecycle, AnExceptionInACallIsLoggedAndTheFrameGoesOn) {
  Journal j;
  Engine engine;
  // Has to exist before the frame runs, so that it collects the error logged there.
  log::Capture capture;
  Recorder* bad = engine.createObject("A")->addComponent<Recorder>(&j, "bad");
  engine.createObject("B")->addComponent<Recorder>(&j, "good");
  bad->onUpdate = [](Recorder&) { throw std::runtime_error("boom"); };
  engine.runFrame();
  // The log entry names the call that failed together with the exception's text.
  EXPECT_TRUE(capture.contains(log::Level::Error, "update: boom"));
  EXPECT_EQ(j.back(), "good.update");
}

TEST(Lifecycle, MessagesReachComponentsByName) {
  Journal j;
  Engine engine;
  SceneObject* go = engine.createObject("GameManager");
  go->addComponent<Recorder>(&j, "pay");
  // The result tells whether a component took the message; the argument reaches it unchanged as
  // one string.
  EXPECT_TRUE(go->sendMessage("Ping", "{\"code\":1}"));
  EXPECT_FALSE(go->sendMessage("Unknown", ""));
  // Ping is still the last entry, so the unknown message left no trace.
  EXPECT_EQ(j.back(), "pay.Ping({\"code\":1})");
}
