// The collision world against bare Bullet doing the same work, side by side:
//   - a frame of 1,000 ray casts with a layer mask into 10,000 box colliders on 8 layers;
//   - a frame of trigger updates for 1,000 moving balls (with kinematic rigid bodies) over a
//     field of 1,000 trigger boxes.
// The shell's side runs whole engine frames (its per-frame passes included); the bare side
// calls Bullet directly with the same shapes, filters and positions.
#include "platform/physics/physics.h"

#include <benchmark/benchmark.h>
#include <btBulletCollisionCommon.h>

#include <chrono>
#include <cmath>
#include <memory>
#include <random>
#include <vector>

using namespace platform;

namespace {

constexpr int kColliders = 10000;
// The ray count is also the number of casts in one measured iteration, so the reported time is for
// 1,000 casts and not for one.
constexpr int kRays = 1000;
constexpr int kMovers = 1000;
// The zone grid has 40 columns, so 1,000 zones fill exactly 25 rows. moverPosition wraps its rows
// at 25 to match, so changing this count means looking at both functions.
constexpr int kZones = 1000;
constexpr std::uint32_t kRayMask = 0x0f;  // layers 0-3 of the 8 in use

// A 100 x 100 grid of unit boxes, 2 apart, at depths 0-9; layer i % 8.
Vector3 boxPosition(int i) { return {float(i % 100) * 2, float(i / 100) * 2, float(i % 10)}; }

// The fixed seed gives every benchmark the same rays, which is what makes their hit counts
// comparable. The origins lie at z = -20, in front of the boxes at depths 0 to 9, and spread over
// 0 to 200 in x and y, about the extent of the grid.
struct Rays {
  std::vector<Vector3> origins;
  Rays() {
    std::mt19937 rng(7);
    std::uniform_real_distribution<float> across(0, 200);
    for (int i = 0; i < kRays; ++i) origins.push_back({across(rng), across(rng), -20});
  }
};

// Zones on a 40 x 25 grid, 5 apart; balls circle around their start.
Vector3 zonePosition(int i) { return {float(i % 40) * 5, float(i / 40) * 5, 0}; }
// Ball i circles the centre of zone i at a distance of 1.2, moving 0.05 radians a frame, with i as
// a phase offset so the balls do not move in step. At frame 0 ball 0 is at x = 1.2; with radius
// 0.5 it reaches in to 0.7, inside a zone whose half size is 1. The next zone starts 4 away,
// beyond the ball's farthest reach of 1.7, so a ball only ever meets its own zone.
Vector3 moverPosition(int i, int frame) {
  const float a = float(frame) * 0.05f + float(i);
  return {float(i % 40) * 5 + 1.2f * std::cos(a), float(i / 40 % 25) * 5 + 1.2f * std::sin(a), 0};
}

void BM_RaycastFrame_Shell(benchmark::State& state) {
  Engine engine;
  // The world is built on the engine, so it is declared after it and destroyed before it.
  physics::World world(engine);
  for (int i = 0; i < kColliders; ++i) {
    SceneObject* o = engine.createObject("box");
    o->setLocalPosition(boxPosition(i));
    o->setLayer(i % 8);
    o->addComponent<physics::BoxCollider>(world);
  }
  const Rays rays;
  long hits = 0;
  const bool frames = state.range(0) != 0;
  // One frame runs before timing, so the engine's first pass over 10,000 new objects is not
  // charged to the first iteration.
  engine.runFrame();
  for (auto _ : state) {
    if (frames) engine.runFrame();
    for (const Vector3& o : rays.origins) {
      auto hit = world.raycast(Ray(o, {0, 0, 1}), {100, LayerMask{kRayMask}});
      hits += hit.has_value();
    }
  }
  benchmark::DoNotOptimize(hits);
  // Boxes cover about a quarter of the ray area and half of them are on masked layers, so roughly
  // an eighth of the 1,000 rays should hit. The bare benchmark reports the same counter; a
  // difference between the two means they are not doing the same work.
  state.counters["hits/frame"] = double(hits) / double(state.iterations());
  // The objects go while the world their colliders were created with still exists. The loop walks
  // a copy of the root list, so destroying a root cannot disturb the iteration.
  for (SceneObject* r : std::vector<SceneObject*>(engine.roots())) engine.destroyImmediate(r);
}

// Owns a Bullet collision world and all that is put into it. The world keeps pointers to the
// configuration, dispatcher and broadphase, so they are declared before it and outlive it.
struct BareWorld {
  btDefaultCollisionConfiguration configuration;
  btCollisionDispatcher dispatcher{&configuration};
  btDbvtBroadphase broadphase;
  btCollisionWorld world{&dispatcher, &broadphase, &configuration};
  std::vector<std::unique_ptr<btCollisionObject>> objects;
  std::vector<std::unique_ptr<btCollisionShape>> shapes;

  // Takes ownership of shape and keeps ownership of the returned object, whose address stays valid
  // as more are added because the vector moves only the owning pointers. Bullet pairs two objects
  // only if each one's group is in the other's mask.
  btCollisionObject* add(btCollisionShape* shape, Vector3 at, int group, int mask, int flags = 0) {
    shapes.emplace_back(shape);
    auto o = std::make_unique<btCollisionObject>();
    o->setCollisionShape(shape);
    btTransform t;
    t.setIdentity();
    t.setOrigin({at.x, at.y, at.z});
    o->setWorldTransform(t);
    o->setCollisionFlags(flags);
    // Bullet skips a pair when neither object is active, so no object may be allowed to fall
    // asleep.
    o->setActivationState(DISABLE_DEACTIVATION);
    // The shape and transform must be set by now, since Bullet computes the object's bounding box
    // from them when it is added.
    world.addCollisionObject(o.get(), group, mask);
    objects.push_back(std::move(o));
    return objects.back().get();
  }
  ~BareWorld() {
    // The object list is destroyed before the world, whose own destructor still visits any object
    // registered with it, so they are all taken out first.
    for (auto& o : objects) world.removeCollisionObject(o.get());
  }
};

void BM_RaycastFrame_Bare(benchmark::State& state) {
  BareWorld bare;
  for (int i = 0; i < kColliders; ++i) {
    // Bullet takes half extents, so 0.5 gives a box one unit wide.
    auto* shape = new btBoxShape({0.5f, 0.5f, 0.5f});
    shape->setMargin(0);
    // The layer becomes a group bit: box 10 is on layer 2 and gets group 4, which the ray mask
    // 0x0f accepts, while box 13 is on layer 5 and gets group 32, which it rejects.
    bare.add(shape, boxPosition(i), 1 << (i % 8), -1);
  }
  const Rays rays;
  long hits = 0;
  for (auto _ : state) {
    for (const Vector3& o : rays.origins) {
      const btVector3 from(o.x, o.y, o.z), to(o.x, o.y, o.z + 100);
      btCollisionWorld::ClosestRayResultCallback cb(from, to);
      // With every group bit set the ray passes each box's own mask, leaving the ray mask as the
      // only filter.
      cb.m_collisionFilterGroup = -1;
      cb.m_collisionFilterMask = int(kRayMask);
      bare.world.rayTest(from, to, cb);
      hits += cb.hasHit();
    }
  }
  benchmark::DoNotOptimize(hits);
  state.counters["hits/frame"] = double(hits) / double(state.iterations());
}

void BM_TriggerFrame_Shell(benchmark::State& state) {
  Engine engine;
  physics::World world(engine);
  for (int i = 0; i < kZones; ++i) {
    SceneObject* o = engine.createObject("zone");
    o->setLocalPosition(zonePosition(i));
    o->setLocalScale({2, 2, 2});
    o->addComponent<physics::BoxCollider>(world)->isTrigger = true;
  }
  std::vector<SceneObject*> movers;
  for (int i = 0; i < kMovers; ++i) {
    SceneObject* o = engine.createObject("ball");
    o->setLocalPosition(moverPosition(i, 0));
    o->addComponent<physics::SphereCollider>(world)->radius = 0.5f;
    o->addComponent<physics::Rigidbody>();
    movers.push_back(o);
  }
  int frame = 0;
  for (auto _ : state) {
    ++frame;
    // All balls move before the frame runs, so the engine sees one consistent set of positions.
    // frame is already 1 on the first pass, so the balls leave their starting places at once.
    for (int i = 0; i < kMovers; ++i) movers[std::size_t(i)]->setLocalPosition(moverPosition(i, frame));
    engine.runFrame();
  }
  // Read after the last frame, so it is that frame's count and not a sum over the run.
  state.counters["contacts"] = double(world.contactCount());
  for (SceneObject* r : std::vector<SceneObject*>(engine.roots())) engine.destroyImmediate(r);
}

void BM_TriggerFrame_Bare(benchmark::State& state) {
  BareWorld bare;
  for (int i = 0; i < kZones; ++i) {
    auto* shape = new btBoxShape({0.5f, 0.5f, 0.5f});
    shape->setMargin(0);
    // Scaling the half extent of 0.5 by 2 gives 1, in step with the local scale of 2 on the
    // shell's zones.
    shape->setLocalScaling({2, 2, 2});
    // Zones are in group 2 and accept group 1, and balls the reverse, so zones never pair with
    // zones nor balls with balls.
    bare.add(shape, zonePosition(i), 2, 1, btCollisionObject::CF_NO_CONTACT_RESPONSE);
  }
  std::vector<btCollisionObject*> movers;
  for (int i = 0; i < kMovers; ++i) {
    auto* shape = new btSphereShape(1);
    shape->setMargin(0);
    shape->setLocalScaling({0.5f, 0.5f, 0.5f});
    movers.push_back(bare.add(shape, moverPosition(i, 0), 1, 2));
  }
  int frame = 0;
  std::vector<std::pair<const btCollisionObject*, const btCollisionObject*>> touching;
  btManifoldArray manifolds;
  for (auto _ : state) {
    ++frame;
    for (int i = 0; i < kMovers; ++i) {
      const Vector3 p = moverPosition(i, frame);
      btTransform t;
      t.setIdentity();
      t.setOrigin({p.x, p.y, p.z});
      movers[std::size_t(i)]->setWorldTransform(t);
      // Setting the transform does not move the object's bounding box in the broadphase; without
      // this call pairs would be searched at the old positions.
      bare.world.updateSingleAabb(movers[std::size_t(i)]);
    }
    btOverlappingPairCache* pairs = bare.broadphase.getOverlappingPairCache();
    // The order matters: first the broadphase finds overlapping bounding boxes, then the
    // dispatcher runs the exact tests on those pairs, and only then do the manifolds hold this
    // frame's contacts.
    bare.broadphase.calculateOverlappingPairs(&bare.dispatcher);
    bare.dispatcher.dispatchAllCollisionPairs(pairs, bare.world.getDispatchInfo(), &bare.dispatcher);
    touching.clear();
    btBroadphasePairArray& all = pairs->getOverlappingPairArray();
    for (int i = 0; i < all.size(); ++i) {
      // A pair has no algorithm if the dispatcher never ran an exact test for it, so there are no
      // manifolds to ask for.
      if (!all[i].m_algorithm) continue;
      // getAllContactManifolds appends, so the reused array is emptied or it would still hold the
      // previous pair's manifolds.
      manifolds.resize(0);
      all[i].m_algorithm->getAllContactManifolds(manifolds);
      // Overlapping bounding boxes are not yet a touch, and Bullet can keep points that are
      // slightly apart, so a distance of zero or less is required. The break records a pair once
      // however many manifolds it has.
      for (int m = 0; m < manifolds.size(); ++m)
        if (manifolds[m]->getNumContacts() > 0 && manifolds[m]->getContactPoint(0).getDistance() <= 0) {
          touching.emplace_back(manifolds[m]->getBody0(), manifolds[m]->getBody1());
          break;
        }
    }
    benchmark::DoNotOptimize(touching.data());
  }
  state.counters["contacts"] = double(touching.size());
}

// Both worlds in one benchmark, frame by frame in turn, each frame timed on its own: on a busy
// machine the load changes slowly, so the ratio of the sums is steadier than two separate runs.
// Arg 0: ray casts alone; 1: an engine frame and the ray casts; 2: trigger frames.
void BM_ShellOverBare(benchmark::State& state) {
  using Clock = std::chrono::steady_clock;
  const int kind = int(state.range(0));
  Engine engine;
  physics::World world(engine);
  BareWorld bare;
  std::vector<SceneObject*> movers;
  std::vector<btCollisionObject*> bareMovers;
  // Kinds 0 and 1 share the box scene and differ only in the timed part. Each pass adds the same
  // box to both worlds, so the two cannot drift apart in position, layer or count.
  if (kind < 2) {
    for (int i = 0; i < kColliders; ++i) {
      SceneObject* o = engine.createObject("box");
      o->setLocalPosition(boxPosition(i));
      o->setLayer(i % 8);
      o->addComponent<physics::BoxCollider>(world);
      auto* shape = new btBoxShape({0.5f, 0.5f, 0.5f});
      shape->setMargin(0);
      bare.add(shape, boxPosition(i), 1 << (i % 8), -1);
    }
  } else {
    for (int i = 0; i < kZones; ++i) {
      SceneObject* o = engine.createObject("zone");
      o->setLocalPosition(zonePosition(i));
      o->setLocalScale({2, 2, 2});
      o->addComponent<physics::BoxCollider>(world)->isTrigger = true;
      auto* shape = new btBoxShape({0.5f, 0.5f, 0.5f});
      shape->setMargin(0);
      shape->setLocalScaling({2, 2, 2});
      bare.add(shape, zonePosition(i), 2, 1, btCollisionObject::CF_NO_CONTACT_RESPONSE);
    }
    for (int i = 0; i < kMovers; ++i) {
      SceneObject* o = engine.createObject("ball");
      o->setLocalPosition(moverPosition(i, 0));
      o->addComponent<physics::SphereCollider>(world)->radius = 0.5f;
      o->addComponent<physics::Rigidbody>();
      movers.push_back(o);
      auto* shape = new btSphereShape(1);
      shape->setMargin(0);
      shape->setLocalScaling({0.5f, 0.5f, 0.5f});
      bareMovers.push_back(bare.add(shape, moverPosition(i, 0), 1, 2));
    }
  }
  const Rays rays;
  // Run for every kind, so the shell's first pass over the new scene stays outside the sums.
  engine.runFrame();
  double shellSeconds = 0, bareSeconds = 0;
  long shellHits = 0, bareHits = 0;
  std::size_t bareContacts = 0;
  btManifoldArray manifolds;
  int frame = 0;
  for (auto _ : state) {
    ++frame;
    auto t0 = Clock::now();
    if (kind == 2) {
      // Computing the new positions is timed on both sides, so its cost weighs on the two alike.
      for (int i = 0; i < kMovers; ++i) movers[std::size_t(i)]->setLocalPosition(moverPosition(i, frame));
      engine.runFrame();
    } else {
      if (kind == 1) engine.runFrame();
      for (const Vector3& o : rays.origins) shellHits += world.raycast(Ray(o, {0, 0, 1}), {100, LayerMask{kRayMask}}).has_value();
    }
    // This one reading ends the shell's span and starts the bare one.
    auto t1 = Clock::now();
    if (kind == 2) {
      for (int i = 0; i < kMovers; ++i) {
        const Vector3 p = moverPosition(i, frame);
        btTransform t;
        t.setIdentity();
        t.setOrigin({p.x, p.y, p.z});
        bareMovers[std::size_t(i)]->setWorldTransform(t);
        bare.world.updateSingleAabb(bareMovers[std::size_t(i)]);
      }
      btOverlappingPairCache* pairs = bare.broadphase.getOverlappingPairCache();
      bare.broadphase.calculateOverlappingPairs(&bare.dispatcher);
      bare.dispatcher.dispatchAllCollisionPairs(pairs, bare.world.getDispatchInfo(), &bare.dispatcher);
      // Cleared every frame so that the counter ends as the last frame's number, like
      // contactCount, whereas the hit counts add up over the whole run.
      bareContacts = 0;
      btBroadphasePairArray& all = pairs->getOverlappingPairArray();
      for (int i = 0; i < all.size(); ++i) {
        if (!all[i].m_algorithm) continue;
        manifolds.resize(0);
        all[i].m_algorithm->getAllContactManifolds(manifolds);
        for (int m = 0; m < manifolds.size(); ++m)
          if (manifolds[m]->getNumContacts() > 0 && manifolds[m]->getContactPoint(0).getDistance() <= 0) {
            ++bareContacts;
            break;
          }
      }
    } else {
      for (const Vector3& o : rays.origins) {
        const btVector3 from(o.x, o.y, o.z), to(o.x, o.y, o.z + 100);
        btCollisionWorld::ClosestRayResultCallback cb(from, to);
        cb.m_collisionFilterGroup = -1;
        cb.m_collisionFilterMask = int(kRayMask);
        bare.world.rayTest(from, to, cb);
        bareHits += cb.hasHit();
      }
    }
    auto t2 = Clock::now();
    shellSeconds += std::chrono::duration<double>(t1 - t0).count();
    bareSeconds += std::chrono::duration<double>(t2 - t1).count();
  }
  // Seconds over the whole run become microseconds per frame: 0.5 s over 1,000 iterations gives
  // 500.
  state.counters["shell_us"] = shellSeconds / double(state.iterations()) * 1e6;
  state.counters["bare_us"] = bareSeconds / double(state.iterations()) * 1e6;
  state.counters["ratio"] = bareSeconds > 0 ? shellSeconds / bareSeconds : 0;
  if (kind == 2) {
    state.counters["contacts"] = double(world.contactCount());
    state.counters["bare_contacts"] = double(bareContacts);
  } else if (shellHits != bareHits) {
    // A ratio means nothing if the two sides did different work, so unequal hit totals turn the
    // run into an error. Contacts are only reported side by side, not compared.
    state.SkipWithError("the two worlds hit differently");
  }
  for (SceneObject* r : std::vector<SceneObject*>(engine.roots())) engine.destroyImmediate(r);
}

}  // namespace

// Arg 1: a whole engine frame before the casts; 0: the casts alone.
BENCHMARK(BM_RaycastFrame_Shell)->Arg(1)->Arg(0)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_RaycastFrame_Bare)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_TriggerFrame_Shell)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_TriggerFrame_Bare)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ShellOverBare)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMicrosecond);
