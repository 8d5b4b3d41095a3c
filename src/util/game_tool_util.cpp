/*
 * Loads "UIGo" templates through the asset manager, makes objects from them and keeps the ones
 * asked for through findPrefabs; loadPrefabs and loadGameObject pass that cache by.
 */
#include "util/game_tool_util.h"

#include "platform/engine/engine.h"
#include "update/asset_manager.h"

namespace lifeshell {

std::map<std::string, std::shared_ptr<SceneObjectTemplate>> GameToolUtil::prefabsDic;

std::shared_ptr<SceneObjectTemplate> GameToolUtil::loadPrefabs(const std::string& path) {
  AssetManager* assets = AssetManager::Instance;
  return assets ? assets->LoadTemplate("UIGo", path) : nullptr;
}

platform::SceneObject* GameToolUtil::loadGameObject(const std::string& path) {
  auto found = loadPrefabs(path);
  if (!found || !AssetManager::Instance) return nullptr;
  return AssetManager::Instance->engine().instantiate(found->objectTemplate());
}

std::shared_ptr<SceneObjectTemplate> GameToolUtil::findPrefabs(const std::string& path) {
  if (auto hit = prefabsDic.find(path); hit != prefabsDic.end()) return hit->second;
  auto found = loadPrefabs(path);
  if (found) prefabsDic[path] = found;  // a missing template is asked for again next time
  return found;
}

double GameToolUtil::getTimes(int screenWidth, int screenHeight) {
  if (screenWidth <= 0) return 0;
  // A 750 x 1334 screen gives 1; 1500 x 3000 gives 1500 / 1334, about 1.12. The cast to double
  // comes first so that no fraction is lost.
  return (static_cast<double>(screenHeight) * 750.0 / screenWidth) / 1334.0;
}

}  // namespace lifeshell
