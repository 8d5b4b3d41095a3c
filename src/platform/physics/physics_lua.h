#pragma once
// Colliders and ray casts for scripts (library platform_physics_lua): Physics.Raycast(ray or
// origin and direction, maxDistance, layerMask) gives `hit, RaycastHit`, Physics.RaycastAll a list
// of hits nearest first, Physics.OverlapSphere the colliders in a ball; the classes Collider,
// BoxCollider3D, SphereCollider, Rigidbody and RaycastHit. Needs the engine's classes bound first.
struct lua_State;

namespace platform::physics {
class World;

// `world` must outlive the runtime's use of it.
void bindPhysics(lua_State* L, World& world);

}  // namespace platform::physics
