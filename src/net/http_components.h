#pragma once
// Small components of the HTTP side that object templates may carry.
#include <mutex>
#include <string>

#include "platform/engine/object.h"

namespace platform {
class ComponentRegistry;
}

namespace lifeshell {

// Holds the key prefix of the stored gold amounts and the lock that guards them; the first one
// created becomes `it`.
class GoldStore final : public platform::Component {
 public:
  static GoldStore* it;
  ~GoldStore() override;

  std::string _key = "goldNum_";
  std::mutex lockObject;

 protected:
  void awake() override;
  void onDestroy() override;
};

// A marker component with no fields and no behaviour of its own.
class ZtTool final : public platform::Component {};

// Registers the types above by name, for templates and scripts.
void RegisterHttpComponents(platform::ComponentRegistry& registry);

}  // namespace lifeshell
