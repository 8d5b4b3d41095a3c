#pragma once
// The in-process event hub: parameterless handlers registered for a numbered event under a tag
// (usually the owner's class name); posting an event runs its handlers at once, in the order
// their tags were first registered. Main thread only.
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace lifeshell {

// The named event numbers. Two more are used without a name: 6 (a store purchase confirmed)
// and -1 (the slide game).
enum class SEventType : std::int32_t {
  None = 0,
  changeLanguage = 1,
  showSelfEff = 2,
  updateGold = 3,
  loginOk = 4,
};

class INotificationCenter {
 public:
  using NotificationDelete = std::function<void()>;
  // One event's handlers by tag, in first-registration order.
  using TagMap = std::vector<std::pair<std::string, std::shared_ptr<NotificationDelete>>>;

  virtual ~INotificationCenter() = default;

  // Registers `handler` for `name` under `tag`; a tag already registered for that event has its
  // handler replaced (keeping its place).
  void AddEventHandler(std::int32_t name, NotificationDelete handler, std::string_view tag);
  void AddEventHandler(SEventType name, NotificationDelete handler, std::string_view tag) {
    AddEventHandler(static_cast<std::int32_t>(name), std::move(handler), tag);
  }
  // Runs every handler of `name`, one after another: the tags registered when the post began,
  // each with its handler of the moment (one removed by an earlier handler is skipped).
  void PostNotification(std::int32_t name);
  void PostNotification(SEventType name) { PostNotification(static_cast<std::int32_t>(name)); }
  // Forgets every handler of `name`.
  void RemoveEventHandlerByName(std::int32_t name);
  // Forgets every handler registered under `tag`, for all events; events left without handlers
  // are dropped.
  void RemoveEventHandlerByTag(std::string_view tag);

  const std::map<std::int32_t, TagMap>& eventTable() const { return eventTable_; }

 private:
  std::map<std::int32_t, TagMap> eventTable_;
};

// The shared hub, made on first use and never replaced.
class EventManager : public INotificationCenter {
 public:
  static EventManager& Instance();
};

}  // namespace lifeshell
