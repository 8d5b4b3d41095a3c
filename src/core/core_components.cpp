/*
 * Fills the engine's component registry: LuaBehaviour, Main and GameManager go through their own
 * Register functions, while the other four types are added here under a name, GlobalProcess
 * together with two of its fields.
 */
#include "core/core_components.h"

#include "core/app_quit_tips.h"
#include "core/datas_manager.h"
#include "core/game_manager.h"
#include "core/global_process.h"
#include "core/lua_behaviour.h"
#include "core/main.h"
#include "core/task_manager.h"
#include "platform/engine/registry.h"

namespace lifeshell {

void RegisterCoreComponents(platform::ComponentRegistry& registry) {
  LuaBehaviour::Register(registry);
  Main::Register(registry);
  GameManager::Register(registry);
  registry.add<GlobalProcess>(GlobalProcess::kTypeName)
      .field("isDebug", &GlobalProcess::isDebug)
      .field("isNetWork", &GlobalProcess::isNetWork);
  registry.add<TaskManager>(TaskManager::kTypeName);
  registry.add<AppQuitTips>(AppQuitTips::kTypeName);
  registry.add<DatasManager>("DatasManager");
}

}  // namespace lifeshell
