/*
 * Keeps the clock of a particle system and names the fields of scene parts for the component
 * registry. play(), pause() and stop() only set flags and the clock; update() then advances time_
 * on each call while the system is playing and not paused. start() plays the system first if
 * playOnAwake is set.
 */
#include "platform/engine/renderers.h"

#include "platform/engine/engine.h"

#include <cmath>

namespace platform {

void ParticleSystem::play() {
  // The clock restarts only from a stopped system, so play() after pause() goes on where it was.
  if (!playing_) time_ = 0;
  playing_ = true;
  paused_ = false;
}

void ParticleSystem::pause() {
  if (playing_) paused_ = true;
}

void ParticleSystem::stop(bool clearToo) {
  playing_ = false;
  paused_ = false;
  if (clearToo) time_ = 0;
}

void ParticleSystem::start() {
  if (playOnAwake) play();
}

void ParticleSystem::update() {
  if (!isPlaying()) return;
  time_ += float(engine().deltaTime()) * simulationSpeed;
  if (time_ < duration) return;
  // A zero duration takes the other branch even when looping, since fmod by 0 gives NaN.
  if (loop && duration > 0) {
    // Keeps the overshoot so cycles don't drift: with duration 5, a time of 5.25 becomes 0.25.
    time_ = std::fmod(time_, duration);
  } else {
    time_ = duration;
    playing_ = false;
  }
}

void registerSceneParts(ComponentRegistry& registry) {
  // Renderer's own fields are named in both renderer lists, as neither list refers to the other.
  registry.add<MeshRenderer>("MeshRenderer")
      .field("sortingOrder", &MeshRenderer::sortingOrder)
      .field("sortingLayerName", &MeshRenderer::sortingLayerName)
      .field("color", &MeshRenderer::color)
      .field("renderQueue", &MeshRenderer::renderQueue)
      .field("width", &MeshRenderer::width)
      .field("height", &MeshRenderer::height);
  registry.add<SpriteRenderer>("SpriteRenderer")
      .field("sortingOrder", &SpriteRenderer::sortingOrder)
      .field("sortingLayerName", &SpriteRenderer::sortingLayerName)
      .field("color", &SpriteRenderer::color)
      .field("renderQueue", &SpriteRenderer::renderQueue)
      .field("sprite", &SpriteRenderer::sprite)
      .field("flipX", &SpriteRenderer::flipX)
      .field("flipY", &SpriteRenderer::flipY);
  registry.add<Light>("Light")
      .field("color", &Light::color)
      .field("intensity", &Light::intensity)
      .field("range", &Light::range)
      .field("spotAngle", &Light::spotAngle);
  registry.add<ParticleSystem>("ParticleSystem")
      .field("duration", &ParticleSystem::duration)
      .field("loop", &ParticleSystem::loop)
      .field("playOnAwake", &ParticleSystem::playOnAwake)
      .field("startColor", &ParticleSystem::startColor)
      .field("startSize", &ParticleSystem::startSize)
      .field("startSpeed", &ParticleSystem::startSpeed)
      .field("startLifetime", &ParticleSystem::startLifetime)
      .field("simulationSpeed", &ParticleSystem::simulationSpeed);
}

}  // namespace platform
