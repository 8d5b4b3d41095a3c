#include "sdk/notification_center.h"

#include <algorithm>

namespace lifeshell {

void INotificationCenter::AddEventHandler(std::int32_t name, NotificationDelete handler,
                                          std::string_view tag) {
  TagMap& tags = eventTable_[name];
  auto shared = std::make_shared<NotificationDelete>(std::move(handler));
  for (auto& [existing, slot] : tags) {
    if (existing == tag) {
      slot = std::move(shared);
      return;
    }
  }
  tags.emplace_back(std::string(tag), std::move(shared));
}

void INotificationCenter::PostNotification(std::int32_t name) {
  auto found = eventTable_.find(name);
  if (found == eventTable_.end()) return;
  // A handler may register or remove handlers (a window closing itself on an event): walk a
  // copy, and skip entries that are no longer registered when their turn comes.
  const TagMap snapshot = found->second;
  for (const auto& [tag, handler] : snapshot) {
    auto now = eventTable_.find(name);
    if (now == eventTable_.end()) return;
    bool still = std::any_of(now->second.begin(), now->second.end(),
                             [&](const auto& entry) { return entry.second == handler; });
    if (still && handler && *handler) (*handler)();
  }
}

void INotificationCenter::RemoveEventHandlerByName(std::int32_t name) { eventTable_.erase(name); }

void INotificationCenter::RemoveEventHandlerByTag(std::string_view tag) {
  std::map<std::int32_t, TagMap> kept;
  for (auto& [name, tags] : eventTable_) {
    TagMap left;
    for (auto& entry : tags) {
      if (entry.first != tag) left.push_back(std::move(entry));
    }
    if (!left.empty()) kept.emplace(name, std::move(left));
  }
  eventTable_ = std::move(kept);
}

EventManager& EventManager::Instance() {
  static EventManager* instance = new EventManager;  // lives for the whole run
  return *instance;
}

}  // namespace lifeshell
