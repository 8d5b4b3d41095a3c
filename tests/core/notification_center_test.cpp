// The event hub.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "sdk/notification_center.h"

namespace lifeshell {
namespace {

TEST(NotificationCenter, HandlersRunByEventAndTag) {
  INotificationCenter hub;
  std::vector<std::string> ran;
  // Each handler owns a copy of its `what` but only refers to `ran`, so it may run only while
  // `ran` exists.
  auto note = [&](std::string what) { return [&ran, what] { ran.push_back(what); }; };
  hub.AddEventHandler(SEventType::loginOk, note("a1"), "A");
  hub.AddEventHandler(SEventType::loginOk, note("b"), "B");
  hub.AddEventHandler(SEventType::loginOk, note("a2"), "A");  // same tag: replaced, place kept
  // Tag A under event 6 is a separate entry, so posting `loginOk` does not run "a6".
  hub.AddEventHandler(6, note("a6"), "A");
  hub.PostNotification(SEventType::loginOk);
  EXPECT_EQ(ran, (std::vector<std::string>{"a2", "b"}));

  ran.clear();
  hub.PostNotification(12345);  // nobody registered
  hub.RemoveEventHandlerByName(777);
  EXPECT_TRUE(ran.empty());

  hub.RemoveEventHandlerByTag("A");  // both events lose A; event 6 is left with nothing
  EXPECT_EQ(hub.eventTable().count(6), 0u);
  hub.PostNotification(SEventType::loginOk);
  EXPECT_EQ(ran, (std::vector<std::string>{"b"}));
  // B was the last handler left. Removing it must take away the event's entry as well, so the
  // table ends up empty instead of keeping an event with no handlers.
  hub.RemoveEventHandlerByName(static_cast<int>(SEventType::loginOk));
  EXPECT_TRUE(hub.eventTable().empty());
}

// Removal takes effect during the running post, but an addition waits for the next one. "second"
// is removed before its turn and never runs, while "added" first runs on the second post.
TEST(NotificationCenter, AHandlerMayChangeTheHandlersOfThePostedEvent) {
  INotificationCenter hub;
  std::vector<std::string> ran;
  hub.AddEventHandler(-1, [&] {
    ran.push_back("first");
    hub.RemoveEventHandlerByTag("second");
    hub.AddEventHandler(-1, [&] { ran.push_back("added"); }, "third");
  }, "first");
  hub.AddEventHandler(-1, [&] { ran.push_back("second"); }, "second");
  hub.PostNotification(-1);
  EXPECT_EQ(ran, (std::vector<std::string>{"first"}));
  ran.clear();
  // "first" adds "third" again here; the tag already exists, so "added" still runs once.
  hub.PostNotification(-1);
  EXPECT_EQ(ran, (std::vector<std::string>{"first", "added"}));
}

TEST(NotificationCenter, EventManagerIsOneSharedInstance) {
  EXPECT_EQ(&EventManager::Instance(), &EventManager::Instance());
}

}  // namespace
}  // namespace lifeshell
