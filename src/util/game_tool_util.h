#pragma once
// Object templates of the window package "UIGo" for the scripts, with a cache of their own, and
// the screen's shape against the 750 x 1334 design size.
#include <map>
#include <memory>
#include <string>

namespace platform {
class SceneObject;
}

namespace lifeshell {

class SceneObjectTemplate;

class GameToolUtil {
 public:
  // Templates found through findPrefabs, by path; emptied by Reset (the end of a run).
  static std::map<std::string, std::shared_ptr<SceneObjectTemplate>> prefabsDic;

  // The template "UIGo/<path>" (asset "UIGo/<path>.prefab"); null when missing.
  static std::shared_ptr<SceneObjectTemplate> loadPrefabs(const std::string& path);
  // A copy of that template as a new root object; null when missing.
  static platform::SceneObject* loadGameObject(const std::string& path);
  static std::shared_ptr<SceneObjectTemplate> findPrefabs(const std::string& path);
  // (height * 750 / width) / 1334; 0 for a screen without a width.
  static double getTimes(int screenWidth, int screenHeight);
  static void Reset() { prefabsDic.clear(); }
};

}  // namespace lifeshell
