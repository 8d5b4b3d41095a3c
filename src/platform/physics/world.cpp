// The collision world on Bullet: bodies of the enabled colliders in a dynamic AABB tree, ray tests
// with layer filters, and trigger contacts from the narrow phase of the pairs that involve a
// trigger. The only file that sees Bullet's headers.
#include "platform/physics/physics.h"

#include "platform/log/log.h"

#include <btBulletCollisionCommon.h>

#include <algorithm>
#include <cmath>
#include <unordered_map>

namespace platform::physics {

namespace {

// Rays longer than this are cut to it (float precision of the end point).
constexpr float kMaxRayDistance = 1e7f;

btVector3 bt(Vector3 v) { return {v.x, v.y, v.z}; }
Vector3 ours(const btVector3& v) { return {v.x(), v.y(), v.z()}; }
btQuaternion bt(Quaternion q) { return {q.x, q.y, q.z, q.w}; }

Vector3 absolute(Vector3 v) { return {std::fabs(v.x), std::fabs(v.y), std::fabs(v.z)}; }

enum class Shape { Box, Sphere };

}  // namespace

// One enabled collider in the collision world. What the per-frame check reads comes first, so
// that it shares a cache line with the collider's reference; Bullet's object comes last.
struct Body {
  Collider* owner = nullptr;  // alive while the body is in the world (the collider takes it out)
  Weak<Collider> collider;
  // What the body was last made from; a difference means the body must follow.
  std::uint64_t stamp = 0;
  Vector3 center, size;
  float radius = 0;
  int layer = -1;
  Shape kind = Shape::Box;
  bool trigger = false;
  bool rigid = false;  // the object or an ancestor has a Rigidbody
  const SceneObject* parent = nullptr;  // when `rigid` was worked out (re-parenting may change it)
  std::uint64_t id = 0;
  std::size_t slot = 0;  // index in World::Impl::order
  std::unique_ptr<btConvexInternalShape> shape;
  btCollisionObject object;
};

namespace {

Body* bodyOf(const btCollisionObject* o) { return static_cast<Body*>(o->getUserPointer()); }

bool hasRigidbody(const SceneObject& object) {
  for (const SceneObject* at = &object; at; at = at->parent())
    if (at->getComponent<Rigidbody>()) return true;
  return false;
}

// Pairs worth a narrow phase: a trigger and a collider, one of them with a rigid body.
struct TriggerPairFilter final : btOverlapFilterCallback {
  bool needBroadphaseCollision(btBroadphaseProxy* p0, btBroadphaseProxy* p1) const override {
    const Body* a = bodyOf(static_cast<const btCollisionObject*>(p0->m_clientObject));
    const Body* b = bodyOf(static_cast<const btCollisionObject*>(p1->m_clientObject));
    return (a->trigger || b->trigger) && (a->rigid || b->rigid);
  }
};

bool isTriggerProxy(const btBroadphaseProxy* proxy) {
  return bodyOf(static_cast<const btCollisionObject*>(proxy->m_clientObject))->trigger;
}

struct ClosestHit final : btCollisionWorld::ClosestRayResultCallback {
  using ClosestRayResultCallback::ClosestRayResultCallback;
  bool hitTriggers = true;
  bool needsCollision(btBroadphaseProxy* proxy) const override {
    return ClosestRayResultCallback::needsCollision(proxy) && (hitTriggers || !isTriggerProxy(proxy));
  }
};

struct AllHits final : btCollisionWorld::AllHitsRayResultCallback {
  using AllHitsRayResultCallback::AllHitsRayResultCallback;
  bool hitTriggers = true;
  bool needsCollision(btBroadphaseProxy* proxy) const override {
    return AllHitsRayResultCallback::needsCollision(proxy) && (hitTriggers || !isTriggerProxy(proxy));
  }
};

struct Contact {
  std::uint64_t a, b;  // body ids, a < b
  bool operator<(const Contact& o) const { return a != o.a ? a < o.a : b < o.b; }
  bool operator==(const Contact& o) const { return a == o.a && b == o.b; }
};

}  // namespace

struct World::Impl {
  btDefaultCollisionConfiguration configuration;
  btCollisionDispatcher dispatcher{&configuration};
  btDbvtBroadphase broadphase;
  btCollisionWorld world{&dispatcher, &broadphase, &configuration};
  TriggerPairFilter pairFilter;

  std::unordered_map<std::uint64_t, std::unique_ptr<Body>> bodies;
  std::vector<Body*> order;  // every body once, for the sync to walk (Body::slot is its place)
  std::uint64_t nextId = 1;
  // The transform counter and frame of the last full sync.
  std::uint64_t syncedCounter = 0;
  std::int64_t syncedFrame = -2;
  std::uint64_t rigidSeen = 0;
  bool structureChanged = true;

  std::vector<Contact> contacts;  // sorted
  std::vector<Contact> touching;  // this frame's, kept for its capacity
  struct Event {
    TriggerEvent kind;
    Contact contact;
  };
  std::vector<Event> events;
  std::size_t triggers = 0;  // trigger bodies in the world

  // The collider of a body still in the world; null once it left.
  Collider* colliderOf(std::uint64_t id) const {
    auto it = bodies.find(id);
    return it == bodies.end() ? nullptr : it->second->collider.get();
  }
  Weak<SceneObject> hovered, pressed;
  Engine::HookId pointerHook = 0, triggerHook = 0;

  Impl() {
    broadphase.getOverlappingPairCache()->setOverlapFilterCallback(&pairFilter);
    world.setForceUpdateAllAabbs(false);
  }

  // Brings a body up to its collider.
  void follow(Body& body, Collider& c, bool force) {
    const SceneObject& o = c.sceneObject();
    const std::uint64_t stamp = o.transformStamp();
    Vector3 size;
    float radius = 0;
    if (body.kind == Shape::Box)
      size = static_cast<BoxCollider&>(c).size;
    else
      radius = static_cast<SphereCollider&>(c).radius;
    if (o.layer() != body.layer) [[unlikely]] {
      body.layer = o.layer();
      if (auto* proxy = body.object.getBroadphaseHandle()) proxy->m_collisionFilterGroup = int(LayerMask::of(body.layer).value);
    }
    if (c.isTrigger != body.trigger) [[unlikely]] {
      body.trigger = c.isTrigger;
      triggers += body.trigger ? 1 : std::size_t(-1);
      body.object.setCollisionFlags(body.trigger ? btCollisionObject::CF_NO_CONTACT_RESPONSE : 0);
      readd(body);
    }
    if (!force && stamp == body.stamp && c.center == body.center && size == body.size && radius == body.radius)
      [[likely]] return;
    body.stamp = stamp;
    body.center = c.center;
    body.size = size;
    body.radius = radius;
    const Vector3 lossy = o.lossyScale();
    const Vector3 scale = absolute(lossy);
    btVector3 scaling;
    if (body.kind == Shape::Box) {
      scaling = bt(Vector3::scale(scale, absolute(size)));
    } else {
      const float s = std::max({scale.x, scale.y, scale.z}) * std::fabs(radius);
      scaling = btVector3(s, s, s);
    }
    if (scaling != body.shape->getLocalScaling()) body.shape->setLocalScaling(scaling);
    const Quaternion rotation = o.rotation();
    btTransform t;
    t.setOrigin(bt(o.position() + rotation * Vector3::scale(lossy, c.center)));
    t.setRotation(bt(rotation.normalized()));
    body.object.setWorldTransform(t);
    if (body.object.getBroadphaseHandle()) world.updateSingleAabb(&body.object);
  }

  // The pair filter is asked only when a pair first overlaps: a body whose trigger or rigid body
  // flag changed goes out of the world and back in, so that its pairs are asked again.
  void readd(Body& body) {
    if (!body.object.getBroadphaseHandle()) return;
    world.removeCollisionObject(&body.object);
    world.addCollisionObject(&body.object, int(LayerMask::of(body.layer).value), -1);
  }

  void sync(const Engine& engine, bool fullCheck) {
    if (!fullCheck && !structureChanged && syncedCounter == platform::detail::transformCounter &&
        syncedFrame == engine.frameCount())
      return;
    // Rigid bodies may have come or gone (the pair filter reads the flag): looked for again
    // after such a change, and for bodies that moved (a new parent may carry one).
    const bool rigidChanged = structureChanged || rigidSeen != detail::rigidbodyChanges;
    for (Body* b : order) {
      Collider* c = b->owner;
      follow(*b, *c, false);
      const SceneObject* parent = c->sceneObject().parent();
      if (!rigidChanged && parent == b->parent) continue;
      b->parent = parent;
      if (hasRigidbody(c->sceneObject()) != b->rigid) {
        b->rigid = !b->rigid;
        readd(*b);
      }
    }
    rigidSeen = detail::rigidbodyChanges;
    syncedCounter = platform::detail::transformCounter;
    syncedFrame = engine.frameCount();
    structureChanged = false;
  }
};

// --- colliders ---

Collider::~Collider() {
  // Normally gone with onDisable; a collider freed without it must not stay behind as a body.
  if (world_ && body_ != 0) world_->remove(*this);
}

void Collider::onEnable() {
  if (world_) world_->add(*this);
}
void Collider::onDisable() {
  if (world_) world_->remove(*this);
}

Bounds Collider::bounds() const {
  if (!world_) return {};
  auto it = world_->impl_->bodies.find(body_);
  if (body_ == 0 || it == world_->impl_->bodies.end()) return {};
  world_->syncTransforms();
  btVector3 lo, hi;
  it->second->object.getCollisionShape()->getAabb(it->second->object.getWorldTransform(), lo, hi);
  Bounds b;
  b.setMinMax(ours(lo), ours(hi));
  return b;
}

Vector3 Collider::closestPoint(Vector3 point) const {
  const SceneObject& o = sceneObject();
  const Vector3 scale = absolute(o.lossyScale());
  const Vector3 centre = o.transformPoint(center);
  if (auto* box = dynamic_cast<const BoxCollider*>(this)) {
    const Vector3 half = Vector3::scale(scale, absolute(box->size)) * 0.5f;
    const Quaternion r = o.rotation().normalized();
    Vector3 local = r.inverse() * (point - centre);
    local = {std::clamp(local.x, -half.x, half.x), std::clamp(local.y, -half.y, half.y), std::clamp(local.z, -half.z, half.z)};
    return centre + r * local;
  }
  const auto* sphere = static_cast<const SphereCollider*>(this);
  const float r = std::fabs(sphere->radius) * std::max({scale.x, scale.y, scale.z});
  const Vector3 d = point - centre;
  const float m = d.magnitude();
  return m <= r ? point : centre + d * (r / m);
}

// --- the world ---

World::World(Engine& engine)
    : engine_(&engine), engineAlive_(engine.timeSource()), impl_(std::make_unique<Impl>()) {
  impl_->pointerHook = engine.addFrameHook([this] { updatePointer(); }, FrameStage::AfterInput);
  impl_->triggerHook = engine.addFrameHook([this] { updateTriggers(); }, FrameStage::AfterLateUpdate);
}

World::~World() {
  if (!engineAlive_->closed()) {
    engine_->removeFrameHook(impl_->pointerHook);
    engine_->removeFrameHook(impl_->triggerHook);
  }
  for (Body* b : impl_->order) {
    impl_->world.removeCollisionObject(&b->object);
    b->owner->body_ = 0;
    b->owner->world_ = nullptr;
  }
}

void World::add(Collider& collider) {
  if (collider.body_ != 0) return;
  auto body = std::make_unique<Body>();
  body->id = impl_->nextId++;
  body->owner = &collider;
  body->collider = Weak<Collider>(&collider);
  if (dynamic_cast<SphereCollider*>(&collider)) {
    body->kind = Shape::Sphere;
    body->shape = std::make_unique<btSphereShape>(1.0f);
  } else {
    body->kind = Shape::Box;
    body->shape = std::make_unique<btBoxShape>(btVector3(0.5f, 0.5f, 0.5f));
  }
  body->shape->setMargin(0);
  body->object.setCollisionShape(body->shape.get());
  body->object.setUserPointer(body.get());
  body->trigger = collider.isTrigger;
  body->layer = collider.sceneObject().layer();
  body->rigid = hasRigidbody(collider.sceneObject());
  body->parent = collider.sceneObject().parent();
  body->object.setCollisionFlags(body->trigger ? btCollisionObject::CF_NO_CONTACT_RESPONSE : 0);
  // Bodies are never simulated, but stay awake so that the narrow phase looks at their pairs.
  body->object.setActivationState(DISABLE_DEACTIVATION);
  impl_->follow(*body, collider, true);
  impl_->world.addCollisionObject(&body->object, int(LayerMask::of(body->layer).value), -1);
  collider.body_ = body->id;
  body->slot = impl_->order.size();
  impl_->order.push_back(body.get());
  if (body->trigger) ++impl_->triggers;
  impl_->bodies.emplace(body->id, std::move(body));
  impl_->structureChanged = true;
}

void World::remove(Collider& collider) {
  auto it = impl_->bodies.find(collider.body_);
  collider.body_ = 0;
  if (it == impl_->bodies.end()) return;
  Body* body = it->second.get();
  if (body->trigger) --impl_->triggers;
  impl_->world.removeCollisionObject(&body->object);
  // Swapped out in constant time: a scene of thousands of colliders goes at once.
  Body* last = impl_->order.back();
  impl_->order[body->slot] = last;
  last->slot = body->slot;
  impl_->order.pop_back();
  impl_->bodies.erase(it);
  impl_->structureChanged = true;
}

void World::registerComponents(ComponentRegistry& registry) {
  registry.add<BoxCollider>("BoxCollider3D", [this] { return new BoxCollider(*this); })
      .field("isTrigger", &BoxCollider::isTrigger)
      .field("center", &BoxCollider::center)
      .field("size", &BoxCollider::size);
  registry.add<SphereCollider>("SphereCollider", [this] { return new SphereCollider(*this); })
      .field("isTrigger", &SphereCollider::isTrigger)
      .field("center", &SphereCollider::center)
      .field("radius", &SphereCollider::radius);
  registry.add<Rigidbody>("Rigidbody")
      .field("isKinematic", &Rigidbody::isKinematic)
      .field("useGravity", &Rigidbody::useGravity);
}

void World::syncTransforms() { impl_->sync(*engine_, false); }

std::size_t World::colliderCount() const { return impl_->order.size(); }
std::size_t World::contactCount() const { return impl_->contacts.size(); }

namespace {

bool usableRay(const Ray& ray, float& maxDistance, LayerMask mask) {
  if (mask.value == 0 || !(maxDistance > 0)) return false;  // also NaN
  const float len = ray.direction.magnitude();
  if (!(len > 0.5f) || !std::isfinite(ray.origin.x + ray.origin.y + ray.origin.z)) return false;
  maxDistance = std::min(maxDistance, kMaxRayDistance);
  return true;
}

template <class Callback>
void setFilter(Callback& cb, LayerMask mask, bool hitTriggers) {
  cb.m_collisionFilterGroup = -1;
  cb.m_collisionFilterMask = int(mask.value);
  cb.hitTriggers = hitTriggers;
}

}  // namespace

std::optional<RaycastHit> World::raycast(const Ray& ray, const RayQuery& query) {
  float distance = query.maxDistance;
  if (!usableRay(ray, distance, query.mask)) return std::nullopt;
  syncTransforms();
  const btVector3 from = bt(ray.origin), to = bt(ray.origin + ray.direction * distance);
  const bool hitTriggers = query.hitTriggers.value_or(queriesHitTriggers) || impl_->triggers == 0;
  // Bullet's own callback unless triggers must be told apart (one test less per candidate).
  btCollisionWorld::ClosestRayResultCallback plain(from, to);
  ClosestHit skipping(from, to);
  btCollisionWorld::ClosestRayResultCallback& cb = hitTriggers ? plain : skipping;
  cb.m_collisionFilterGroup = -1;
  cb.m_collisionFilterMask = int(query.mask.value);
  skipping.hitTriggers = hitTriggers;
  impl_->world.rayTest(from, to, cb);
  if (!cb.hasHit()) return std::nullopt;
  const Body* body = bodyOf(cb.m_collisionObject);
  RaycastHit hit;
  hit.collider = body->collider;
  if (Collider* c = body->collider.get()) hit.object = Weak<SceneObject>(&c->sceneObject());
  hit.point = ours(cb.m_hitPointWorld);
  hit.normal = ours(cb.m_hitNormalWorld).normalized();
  hit.distance = Vector3::dot(hit.point - ray.origin, ray.direction);
  return hit;
}

std::vector<RaycastHit> World::raycastAll(const Ray& ray, const RayQuery& query) {
  std::vector<RaycastHit> hits;
  float distance = query.maxDistance;
  if (!usableRay(ray, distance, query.mask)) return hits;
  syncTransforms();
  const btVector3 from = bt(ray.origin), to = bt(ray.origin + ray.direction * distance);
  AllHits cb(from, to);
  setFilter(cb, query.mask, query.hitTriggers.value_or(queriesHitTriggers));
  impl_->world.rayTest(from, to, cb);
  for (int i = 0; i < cb.m_collisionObjects.size(); ++i) {
    const Body* body = bodyOf(cb.m_collisionObjects[i]);
    RaycastHit hit;
    hit.collider = body->collider;
    if (Collider* c = body->collider.get()) hit.object = Weak<SceneObject>(&c->sceneObject());
    hit.point = ours(cb.m_hitPointWorld[i]);
    hit.normal = ours(cb.m_hitNormalWorld[i]).normalized();
    hit.distance = Vector3::dot(hit.point - ray.origin, ray.direction);
    hits.push_back(hit);
  }
  std::stable_sort(hits.begin(), hits.end(), [](const RaycastHit& a, const RaycastHit& b) { return a.distance < b.distance; });
  return hits;
}

std::vector<Collider*> World::overlapSphere(Vector3 center, float radius, LayerMask mask) {
  std::vector<Collider*> out;
  if (!(radius >= 0) || mask.value == 0) return out;
  syncTransforms();
  btSphereShape shape(std::max(radius, 1e-6f));
  btCollisionObject probe;
  probe.setCollisionShape(&shape);
  btTransform t;
  t.setIdentity();
  t.setOrigin(bt(center));
  probe.setWorldTransform(t);
  struct Result final : btCollisionWorld::ContactResultCallback {
    std::vector<const btCollisionObject*> hits;
    btScalar addSingleResult(btManifoldPoint& p, const btCollisionObjectWrapper* a, int, int,
                             const btCollisionObjectWrapper* b, int, int) override {
      if (p.getDistance() <= 0) hits.push_back(b->getCollisionObject());
      return 0;
    }
  } result;
  result.m_collisionFilterGroup = -1;
  result.m_collisionFilterMask = int(mask.value);
  impl_->world.contactTest(&probe, result);
  for (const btCollisionObject* o : result.hits)
    if (Collider* c = bodyOf(o)->collider.get(); c && std::find(out.begin(), out.end(), c) == out.end()) out.push_back(c);
  return out;
}

void World::updateTriggers() {
  Impl& im = *impl_;
  im.sync(*engine_, true);
  std::vector<Contact>& now = im.touching;
  now.clear();
  // Without triggers there are no contacts to look for, only old ones to end.
  if (im.triggers > 0) {
    btOverlappingPairCache* pairs = im.broadphase.getOverlappingPairCache();
    im.broadphase.calculateOverlappingPairs(&im.dispatcher);
    im.dispatcher.dispatchAllCollisionPairs(pairs, im.world.getDispatchInfo(), &im.dispatcher);
    btManifoldArray manifolds;
    btBroadphasePairArray& all = pairs->getOverlappingPairArray();
    for (int i = 0; i < all.size(); ++i) {
      btBroadphasePair& pair = all[i];
      if (!pair.m_algorithm) continue;
      manifolds.resize(0);
      pair.m_algorithm->getAllContactManifolds(manifolds);
      bool touching = false;
      for (int m = 0; m < manifolds.size() && !touching; ++m)
        for (int p = 0; p < manifolds[m]->getNumContacts() && !touching; ++p)
          touching = manifolds[m]->getContactPoint(p).getDistance() <= 0;
      if (!touching) continue;
      const Body* a = bodyOf(static_cast<btCollisionObject*>(pair.m_pProxy0->m_clientObject));
      const Body* b = bodyOf(static_cast<btCollisionObject*>(pair.m_pProxy1->m_clientObject));
      if (!(a->trigger || b->trigger) || !(a->rigid || b->rigid)) continue;
      now.push_back(a->id < b->id ? Contact{a->id, b->id} : Contact{b->id, a->id});
    }
    std::sort(now.begin(), now.end());
  }
  if (now.empty() && im.contacts.empty()) return;

  // Events after the lists are settled: handlers may move, disable or destroy colliders.
  auto& events = im.events;
  events.clear();
  std::size_t i = 0, j = 0;
  while (i < im.contacts.size() || j < now.size()) {
    if (j == now.size() || (i < im.contacts.size() && im.contacts[i] < now[j])) {
      events.push_back({TriggerEvent::Exit, im.contacts[i++]});
    } else if (i == im.contacts.size() || now[j] < im.contacts[i]) {
      events.push_back({TriggerEvent::Enter, now[j++]});
    } else {
      events.push_back({TriggerEvent::Stay, now[j]});
      ++i, ++j;
    }
  }
  std::swap(im.contacts, now);
  // Delivered from a list of its own, since a handler may run a pass itself.
  std::vector<Impl::Event> delivering;
  delivering.swap(events);
  for (const Impl::Event& e : delivering) {
    // A side that left the world (disabled or destroyed) hears nothing, and the other side
    // hears its exit without it.
    Collider* a = im.colliderOf(e.contact.a);
    Collider* b = im.colliderOf(e.contact.b);
    if (!a && !b) continue;
    if (e.kind != TriggerEvent::Exit && !(a && b)) continue;
    if (a) a->sceneObject().sendTriggerEvent(e.kind, b);
    a = im.colliderOf(e.contact.a);
    b = im.colliderOf(e.contact.b);
    if (b) b->sceneObject().sendTriggerEvent(e.kind, a);
  }
  delivering.clear();
  if (im.events.empty()) im.events.swap(delivering);  // keeps the capacity for the next frame
}

void World::updatePointer() {
  Impl& im = *impl_;
  const Input& in = engine_->input();
  if (!in.pointerSeen()) return;
  const Vector3 at = in.mousePosition();
  SceneObject* over = nullptr;
  std::vector<Camera*> cameras = Camera::allCameras(*engine_);
  for (auto it = cameras.rbegin(); it != cameras.rend() && !over; ++it) {
    Camera* cam = *it;
    if (!cam->pixelRect().contains({at.x, at.y})) continue;
    const Ray ray = cam->screenPointToRay(at);
    RayQuery q;
    q.maxDistance = cam->farClipPlane - cam->nearClipPlane;
    q.mask = cam->cullingMask & kDefaultRaycastLayers;
    if (auto hit = raycast(ray, q)) over = hit->object.get();
  }
  bool up = in.getMouseButtonUp(0);
  // A press of an earlier frame ends before the pointer moves on or presses again (a finger
  // lifted as another goes down).
  if (up && im.pressed.handle()) {
    if (SceneObject* p = im.pressed.get()) p->sendMouseEvent(MouseEvent::Up);
    im.pressed = {};
    up = false;
  }
  if (im.hovered.get() != over) {
    if (SceneObject* old = im.hovered.get()) old->sendMouseEvent(MouseEvent::Exit);
    im.hovered = Weak<SceneObject>(over);
    if (SceneObject* now = im.hovered.get()) now->sendMouseEvent(MouseEvent::Enter);
  }
  if (in.getMouseButtonDown(0)) {
    im.pressed = im.hovered;
    if (SceneObject* p = im.pressed.get()) p->sendMouseEvent(MouseEvent::Down);
  }
  if (up) {  // pressed and released within this frame
    if (SceneObject* p = im.pressed.get()) p->sendMouseEvent(MouseEvent::Up);
    im.pressed = {};
  }
}

}  // namespace platform::physics
