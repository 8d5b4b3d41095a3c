#pragma once
// The room view's fruit harvest: the player sweeps a finger (or holds the mouse button) over the
// fruits; each one touched turns to its harvested picture, floats up while fading out and plays
// "shouguo", and the scripts hear of it when its animation ends. The street strip that the
// player drags sideways with inertia sits beside it.
#include <map>
#include <string>
#include <vector>

#include "platform/engine/object.h"

namespace platform {
class ComponentRegistry;
namespace physics {
class World;
}
}  // namespace platform

namespace lifeshell {

// The collision world the mini-games cast their rays into; set by the start-up.
platform::physics::World* MiniGamePhysics();
void SetMiniGamePhysics(platform::physics::World* world);

class Joyfulfruit : public platform::Component {
 public:
  static constexpr const char* kTypeName = "Joyfulfruit";
  static constexpr int kFruitCount = 20;
  static constexpr int kFruitLayer = 9;
  static constexpr float kRayDistance = 100;

  // Harvested fruits by object name (key and value alike); never cleared while this lives.
  std::map<std::string, std::string> dictFruitDic;
  bool enableCountdown = false;
  float beginX = 0;
  platform::Vector3 beginVector;
  static inline int leftX = -378;
  static inline int rightX = -1122;

  // Tries the fruit under a screen point; true when its harvest started.
  bool isShouGuo(platform::Vector3 origin);
  void TweenFruit(platform::SceneObject* go);
  void ComputeGuoFinish();
  void ResetTime();
  // Reports a harvest order to the server.
  static void HarvestGuo(const std::string& orderCode);
  // The reply handler of every HarvestGuo request.
  static void OnHarvestGuo(const std::string& reply);
  void Move(float, platform::Vector3) {}

  // The fruit objects "Joyfulfruit/fruit1" .. "fruit20" that exist and are active themselves.
  int ShowingFruits() const;

 protected:
  void start() override;
  void update() override;
};

// The street strip the player drags sideways; released, it coasts and slows down.
class HuaDongTest : public platform::Component {
 public:
  static constexpr const char* kTypeName = "HuaDongTest";
  static constexpr int kEnableEvent = -1;

  bool enabledDrag = true;
  bool isDown = false;
  float Speed = 0;
  float SpeedRate = 1;
  float decelerationRate = 0.1f;
  float xLeftBoundary = 0;
  float yRightBoundary = -14023;
  platform::Vector2 prevMousePos;
  platform::Vector3 startMousePosition;
  platform::Vector3 offSet;
  std::vector<std::string> ignoreUIList;

  void HandleMouseInput();
  // True when a window other than those the ignore list names covers the street, or the
  // street's own description panel shows.
  bool Covered() const;

 protected:
  void start() override;
  void onEnable() override;
  void update() override;
  void onDestroy() override;
};

void RegisterMiniGames(platform::ComponentRegistry& registry);

}  // namespace lifeshell
