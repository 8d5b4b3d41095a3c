#pragma once
// What scripts set on the drawn parts of a scene, kept as state: renderers (sorting, colour,
// sprite), lights and particle systems. The renderer library reads this state; without it the
// parts only keep time (a particle system plays for its duration, as it would on screen).
#include "platform/engine/math.h"
#include "platform/engine/object.h"

#include <map>
#include <memory>
#include <string>

namespace platform {

class ComponentRegistry;
namespace ui {
struct Texture;
}

class Renderer : public Component {
 public:
  int sortingOrder = 0;
  std::string sortingLayerName = "Default";
  Color color;  // the material's colour
  // The material's render queue: higher queues draw later (3000 is the transparent queue,
  // where the toolkit's widgets draw).
  int renderQueue = 3000;
  // The material's texture properties by name ("_MainTex"), for what draws into them (a video).
  std::map<std::string, std::shared_ptr<const ui::Texture>> textures;
  bool isVisible() const { return isActiveAndEnabled(); }
};

class MeshRenderer : public Renderer {
 public:
  std::string mainTexture;  // the name of the material's main texture
  // The quad it draws, centred on its object, in the object's units (the engine's quad mesh
  // is 1 x 1). The screen draws the picture on "_MainTex" stretched over it.
  float width = 1, height = 1;
};

class SpriteRenderer : public Renderer {
 public:
  std::string sprite;  // the sprite's name
  bool flipX = false;
  bool flipY = false;
};

enum class LightType { Spot = 0, Directional = 1, Point = 2 };

class Light : public Component {
 public:
  LightType type = LightType::Directional;
  Color color;
  float intensity = 1;
  float range = 10;
  float spotAngle = 30;
};

// Emits nothing without pixels, but plays, pauses and stops on engine time.
class ParticleSystem : public Component {
 public:
  float duration = 5;
  bool loop = true;
  bool playOnAwake = true;
  Color startColor;
  float startSize = 1;
  float startSpeed = 5;
  float startLifetime = 5;
  float simulationSpeed = 1;

  void play();
  void pause();
  // Stops emitting; `clear` also drops what was emitted.
  void stop(bool clear = false);
  void clear() { time_ = 0; }
  bool isPlaying() const { return playing_ && !paused_; }
  bool isPaused() const { return paused_; }
  bool isStopped() const { return !playing_; }
  // Seconds into the current cycle.
  float time() const { return time_; }
  int particleCount() const { return 0; }

 protected:
  void start() override;
  void update() override;

 private:
  bool playing_ = false;
  bool paused_ = false;
  float time_ = 0;
};

// Registers "MeshRenderer", "SpriteRenderer", "Light" and "ParticleSystem".
void registerSceneParts(ComponentRegistry& registry);

}  // namespace platform
