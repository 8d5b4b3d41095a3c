/*
 * Publishes the live component through a static pointer and withdraws it on destruction.
 */
#include "core/task_manager.h"

namespace lifeshell {

TaskManager* TaskManager::it = nullptr;

// The latest component to awake takes the pointer over from an earlier one.
void TaskManager::awake() { it = this; }

void TaskManager::onDestroy() {
  // Without this test, an older component destroyed after a newer one awoke would clear the newer
  // one's pointer.
  if (it == this) it = nullptr;
}

}  // namespace lifeshell
