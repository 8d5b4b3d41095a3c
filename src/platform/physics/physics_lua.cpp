/*
 * Binds the collider classes, ray hits and the Physics functions to Lua. The two helpers sort out
 * the argument forms a ray cast accepts and build the Ray and RayQuery, which the bound functions
 * pass to the world. Those functions capture a pointer to that one world, so every query and the
 * queriesHitTriggers switch act on it.
 */
#include "platform/physics/physics_lua.h"

#include "platform/engine/object_lua.h"
#include "platform/physics/physics.h"

#include <limits>
#include <optional>
#include <tuple>
#include <vector>

namespace platform::physics {

namespace lua = platform::lua;

namespace {

// The ray of a call: a Ray at `first`, or an origin and a direction; the index after it.
std::pair<Ray, int> rayArgument(lua_State* L, int first) {
  // The returned index lets the optional arguments follow either form: after a Ray at 1 the
  // distance is at 2 and the mask at 3, after an origin and a direction they are at 3 and 4.
  if (auto* box = lua::detail::toBox(L, first); box && box->type == &lua::typeInfo<Ray>())
    return {lua::Stack<Ray>::get(L, first), first + 1};
  const Vector3 origin = lua::Stack<Vector3>::get(L, first);
  const Vector3 direction = lua::Stack<Vector3>::get(L, first + 1);
  return {Ray(origin, direction), first + 2};
}

// An argument that is absent or nil keeps RayQuery's default, so a script can pass nil for the
// distance and still give a mask. hitTriggers stays unset, which leaves the choice to the world's
// queriesHitTriggers.
RayQuery queryArguments(lua_State* L, int at) {
  RayQuery q;
  if (lua_gettop(L) >= at && !lua_isnil(L, at)) q.maxDistance = lua::Stack<float>::get(L, at);
  if (lua_gettop(L) >= at + 1 && !lua_isnil(L, at + 1)) {
    // A mask may be a LayerMask object or a plain number. A number is cut to its low 32 bits, so
    // -1 sets every bit.
    if (auto* box = lua::detail::toBox(L, at + 1); box && box->type == &lua::typeInfo<LayerMask>())
      q.mask = lua::Stack<LayerMask>::get(L, at + 1);
    else
      q.mask = LayerMask{std::uint32_t(lua::Stack<long long>::get(L, at + 1))};
  }
  return q;
}

}  // namespace

void bindPhysics(lua_State* L, World& world) {
  World* w = &world;
  lua::Class<Collider>(L, "Collider")
      .base<Component>()
      .field("isTrigger", &Collider::isTrigger)
      .field("center", &Collider::center)
      .property("bounds", &Collider::bounds)
      .property("attachedRigidbody",
                [](Collider& c) -> Rigidbody* {
                  // Starts at the collider's own object and climbs, so the nearest Rigidbody wins.
                  for (SceneObject* at = &c.sceneObject(); at; at = at->parent())
                    if (auto* r = at->getComponent<Rigidbody>()) return r;
                  return nullptr;
                })
      .method("ClosestPoint", &Collider::closestPoint);
  lua::Class<BoxCollider>(L, "BoxCollider3D").base<Collider>().field("size", &BoxCollider::size);
  lua::Class<SphereCollider>(L, "SphereCollider").base<Collider>().field("radius", &SphereCollider::radius);
  lua::Class<Rigidbody>(L, "Rigidbody")
      .base<Component>()
      .field("isKinematic", &Rigidbody::isKinematic)
      .field("useGravity", &Rigidbody::useGravity);

  // The collider and object are looked up through weak references at each access, so a hit that a
  // script keeps does not keep them alive; point, normal and distance are values stored in the
  // hit.
  lua::Class<RaycastHit>(L, "RaycastHit")
      .property("collider", [](const RaycastHit& h) { return h.collider.get(); })
      .property("transform", [](const RaycastHit& h) { return h.object.get(); })
      .property("sceneObject", [](const RaycastHit& h) { return h.object.get(); })
      .property("point", [](const RaycastHit& h) { return h.point; })
      .property("normal", [](const RaycastHit& h) { return h.normal; })
      .property("distance", [](const RaycastHit& h) { return h.distance; });

  // An empty type that only gives the static members a class to hang on.
  struct PhysicsStatics {};
  lua::Class<PhysicsStatics>(L, "Physics")
      .constant("DefaultRaycastLayers", static_cast<long long>(kDefaultRaycastLayers.value))
      .constant("AllLayers", static_cast<long long>(LayerMask::everything().value))
      .constant("IgnoreRaycastLayer", static_cast<long long>(LayerMask::of(kIgnoreRaycastLayer).value))
      .staticProperty("queriesHitTriggers", [w] { return w->queriesHitTriggers; },
                      [w](bool on) { w->queriesHitTriggers = on; })
      // hit, RaycastHit (nil without a hit)
      .function("Raycast",
                [w](lua_State* S) {
                  auto [ray, next] = rayArgument(S, 1);
                  auto hit = w->raycast(ray, queryArguments(S, next));
                  // std::move is only a cast here, so has_value still sees the hit.
                  return std::tuple<bool, std::optional<RaycastHit>>(hit.has_value(), std::move(hit));
                })
      .function("RaycastAll",
                [w](lua_State* S) {
                  auto [ray, next] = rayArgument(S, 1);
                  return w->raycastAll(ray, queryArguments(S, next));
                })
      .function("OverlapSphere", [w](const Vector3& center, float radius, std::optional<long long> mask) {
        // Without a mask this takes all layers, whereas the ray casts fall back to
        // kDefaultRaycastLayers.
        return w->overlapSphere(center, radius, mask ? LayerMask{std::uint32_t(*mask)} : LayerMask::everything());
      });
}

}  // namespace platform::physics
