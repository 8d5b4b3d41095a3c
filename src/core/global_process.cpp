/*
 * Holds the one instance through a weak handle: awake claims it when it is empty, and onDestroy
 * releases it only for its owner, so a destroyed duplicate leaves it intact.
 */
#include "core/global_process.h"

#include "platform/engine/engine.h"

namespace lifeshell {

namespace {
platform::Weak<GlobalProcess> globalInstance;
}

GlobalProcess* GlobalProcess::Instance() { return globalInstance.get(); }

void GlobalProcess::awake() {
  if (globalInstance && globalInstance.get() != this) {
    engine().destroy(&sceneObject());
    return;
  }
  globalInstance = platform::Weak<GlobalProcess>(this);
}

void GlobalProcess::onDestroy() {
  if (globalInstance.get() == this) globalInstance = {};
}

}  // namespace lifeshell
