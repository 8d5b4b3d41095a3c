#include "net/http_components.h"

#include "platform/engine/registry.h"

namespace lifeshell {

GoldStore* GoldStore::it = nullptr;

GoldStore::~GoldStore() {
  if (it == this) it = nullptr;
}

void GoldStore::awake() {
  if (it == nullptr) it = this;
}

void GoldStore::onDestroy() {
  if (it == this) it = nullptr;
}

void RegisterHttpComponents(platform::ComponentRegistry& registry) {
  registry.add<GoldStore>("GoldStore");
  registry.add<ZtTool>("ZtTool");
}

}  // namespace lifeshell
