#include "start_scene.h"

#include "platform/engine/engine.h"
#include "platform/log/log.h"

#include <string>

namespace lifeshell {

void buildStartScene(platform::Engine& engine) {
  platform::GameObject* gameManager = engine.createObject("GameManager");
  gameManager->setPersistent(true);
  platform::GameObject* windowsRoot = engine.createObject("WindowsRoot");
  platform::GameObject* camera = engine.createObject("Camera", windowsRoot);
  engine.createObject("windows", camera);
  platform::log::Logf("start scene: \"GameManager\", \"{}\"", kWindowsRoot);
}

bool windowOpen(const platform::Engine& engine, const char* name) {
  return engine.find(std::string(kWindowsRoot) + "/" + name) != nullptr;
}

}  // namespace lifeshell
