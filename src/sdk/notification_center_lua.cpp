/*
 * Exposes the event hub to Lua: the event names, the hub's methods, and the shared EventManager as
 * a static property. Script handlers are wrapped as plain C++ functions, so the hub keeps and runs
 * them like native ones.
 */
#include "core/lua_bindings.h"
#include "platform/lua/binding.h"
#include "sdk/notification_center.h"

namespace lifeshell {

namespace lua = platform::lua;

void bindNotificationCenter(lua_State* L) {
  lua::bindEnum<SEventType>(L, "SEventType",
                            {{"None", SEventType::None},
                             {"changeLanguage", SEventType::changeLanguage},
                             {"showSelfEff", SEventType::showSelfEff},
                             {"updateGold", SEventType::updateGold},
                             {"loginOk", SEventType::loginOk}});
  lua::Class<INotificationCenter>(L, "INotificationCenter")
      .method("AddEventHandler",
              [](INotificationCenter& hub, std::int32_t name, lua::Function<void()> handler,
                 std::string_view tag) {
                // An empty Lua function leaves call empty. The hub still stores it, replacing an
                // earlier handler under that tag, and PostNotification skips it.
                INotificationCenter::NotificationDelete call;
                if (handler) call = [handler = std::move(handler)] { handler(); };
                hub.AddEventHandler(name, std::move(call), tag);
              })
      .method("PostNotification", [](INotificationCenter& hub, std::int32_t name) { hub.PostNotification(name); })
      .method("RemoveEventHandlerByName", &INotificationCenter::RemoveEventHandlerByName)
      .method("RemoveEventHandlerByTag", &INotificationCenter::RemoveEventHandlerByTag);
  // The base declaration gives EventManager the hub's methods without binding them twice.
  lua::Class<EventManager>(L, "EventManager")
      .base<INotificationCenter>()
      .staticProperty("Instance", [] { return &EventManager::Instance(); });
}

}  // namespace lifeshell
