#pragma once
// Registers the component types of the bootstrap and the script host with the engine, so that
// object templates and scripts can create them by name: "LuaBehaviour", "Main", "GameManager",
// "GlobalProcess", "TaskManager", "AppQuitTips". Called once from start-up code.
namespace platform {
class ComponentRegistry;
}

namespace lifeshell {

void RegisterCoreComponents(platform::ComponentRegistry& registry);

}  // namespace lifeshell
