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
  // A handler may register or remove handlers (a window closing itself on an event): walk the
  // tags as they were when the post began, and run each tag's handler as it is when its turn
  // comes (skipped once removed).
  std::vector<std::string> tags;
  tags.reserve(found->second.size());
  for (const auto& entry : found->second) tags.push_back(entry.first);
  for (const std::string& tag : tags) {
    auto now = eventTable_.find(name);
    if (now == eventTable_.end()) return;
    auto entry = std::find_if(now->second.begin(), now->second.end(),
                              [&](const auto& e) { return e.first == tag; });
    if (entry == now->second.end()) continue;
    std::shared_ptr<NotificationDelete> handler = entry->second;  // kept alive while it runs
    if (handler && *handler) (*handler)();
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
