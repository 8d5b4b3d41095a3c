#pragma once
// Colliders, ray casts and triggers on a collision world.
//
// A `World` belongs to one engine and keeps a collision world of every enabled collider of it.
// Colliders follow their objects: before a query and once a frame the world takes up what moved
// (the object's world position, rotation and scale, the collider's centre and size, its layer).
// The rules:
//   - A ray cast sees colliders on the layers of its mask, up to its maximum distance; a zero
//     direction, a distance that is not positive or a mask of 0 hit nothing. Triggers are hit
//     unless `queriesHitTriggers` is off or the call says otherwise.
//   - Trigger contacts: a collider marked `isTrigger` touching another collider, where one of
//     the two objects (or an ancestor) carries a `Rigidbody`. Both objects hear "enter" in the
//     frame the contact begins, "stay" in every later frame it lasts and "exit" in the frame it
//     ends, also when one side was disabled or destroyed (then only the other side hears it).
//     Contacts are worked out after the late update of every frame, in a fixed order.
//   - Pointer events: the pointer (the mouse, or the first finger) is cast into the scene
//     through the cameras, highest depth first, each with its culling mask; the nearest collider
//     hit gets "enter" / "exit" as the pointer comes and goes, "down" on a press and, on release,
//     the object that was pressed gets "up". Nothing happens before the first pointer event.
//   - Objects destroyed during a frame are safe: hits and events hold weak references, and a
//     disabled or destroyed collider leaves the world at once.
// Main thread only. The collision library stays inside this library's .cpp files.
#include "platform/engine/engine.h"

#include <cstdint>
#include <limits>
#include <memory>
#include <optional>
#include <vector>

namespace platform::physics {

class World;

namespace detail {
// Counts rigid bodies coming and going (main thread only), so the world looks for them again
// only after a change.
inline std::uint64_t rigidbodyChanges = 0;
}  // namespace detail

class Collider : public Component {
 public:
  ~Collider() override;
  bool isTrigger = false;
  // Offset from the object's origin, in its local space.
  Vector3 center;

  // Null once the world has gone.
  World* world() const { return world_; }
  // The axis-aligned box around the collider in world space (empty while disabled).
  Bounds bounds() const;
  // The point on the collider's surface (or inside it) nearest to a world point.
  Vector3 closestPoint(Vector3 world) const;

 protected:
  explicit Collider(World& world) : world_(&world) {}
  void onEnable() override;
  void onDisable() override;

 private:
  friend class World;
  World* world_;
  std::uint64_t body_ = 0;  // the world's id of this collider's body; 0 while out of the world
};

// A box of `size` (in the object's local units) around `center`.
class BoxCollider : public Collider {
 public:
  explicit BoxCollider(World& world) : Collider(world) {}
  Vector3 size{1, 1, 1};
};

// A ball of `radius` around `center`, scaled by the largest axis of the object's scale.
class SphereCollider : public Collider {
 public:
  explicit SphereCollider(World& world) : Collider(world) {}
  float radius = 0.5f;
};

// Makes its object (and the colliders below it) take part in trigger contacts. Bodies are
// kinematic: they move where their objects are moved and are never pushed; `isKinematic` and
// `useGravity` are kept for the scripts that set them.
class Rigidbody : public Component {
 public:
  bool isKinematic = true;
  bool useGravity = false;

 protected:
  void onEnable() override { ++detail::rigidbodyChanges; }
  void onDisable() override { ++detail::rigidbodyChanges; }
};

struct RaycastHit {
  Weak<Collider> collider;
  Weak<SceneObject> object;  // the collider's object
  Vector3 point;
  Vector3 normal;
  float distance = 0;
};

struct RayQuery {
  float maxDistance = std::numeric_limits<float>::infinity();
  LayerMask mask = kDefaultRaycastLayers;
  // Unset: the world's queriesHitTriggers.
  std::optional<bool> hitTriggers;
};

class World {
 public:
  // Adds the pointer and trigger passes to `engine`'s frames. The world may go before or after
  // the engine and its colliders: colliders of a world that has gone are inert.
  explicit World(Engine& engine);
  ~World();
  World(const World&) = delete;
  World& operator=(const World&) = delete;

  Engine& engine() const { return *engine_; }
  // Registers "BoxCollider3D", "SphereCollider" and "Rigidbody" (fields isTrigger, center,
  // size, radius; isKinematic, useGravity) made for this world.
  void registerComponents(ComponentRegistry& registry);

  bool queriesHitTriggers = true;

  // The nearest hit, or nothing.
  std::optional<RaycastHit> raycast(const Ray& ray, const RayQuery& query = {});
  // Every hit, nearest first.
  std::vector<RaycastHit> raycastAll(const Ray& ray, const RayQuery& query = {});
  // Colliders whose shapes overlap a ball.
  std::vector<Collider*> overlapSphere(Vector3 center, float radius, LayerMask mask = LayerMask::everything());

  // Takes up what moved now (queries and the frame passes do this themselves).
  void syncTransforms();
  // The frame passes, run by the engine's frame hooks; public for tests.
  void updateTriggers();
  void updatePointer();

  std::size_t colliderCount() const;
  std::size_t contactCount() const;

  struct Impl;

 private:
  friend class Collider;
  void add(Collider& collider);
  void remove(Collider& collider);
  Engine* engine_;
  // Closed when the engine goes (then its hooks need no removing).
  std::shared_ptr<TimeSource> engineAlive_;
  std::unique_ptr<Impl> impl_;
};

}  // namespace platform::physics
