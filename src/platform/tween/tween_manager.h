#pragma once
// Creates and runs the tweens of one engine: every frame (in the engine's frame hooks, before
// the components' updates) it advances the playing tweens by the frame's engine time.
//
//   TweenManager tweens(engine);
//   auto seq = tweens.sequence();
//   seq->append(tweens.localMove(*go, {0, 100, 0}, 0.5f));
//   seq->append(tweens.fade(*image, 0, 0.3f)).onComplete([] { ... });
//
// The steady state allocates nothing: a frame only walks the list of tweens made before it.
#include "platform/tween/tween.h"

#include "platform/engine/engine.h"

#include <cstddef>
#include <memory>
#include <memory_resource>
#include <type_traits>
#include <utility>
#include <vector>

namespace platform::ui {
class Widget;
class Panel;
class Graphic;
}  // namespace platform::ui

namespace platform::tween {

class TweenManager {
 public:
  // Runs on `engine`'s frame hooks until destroyed. It may outlive the engine (a start scene's
  // services do); its hook then stays behind as a no-op, and its tweens become inert.
  explicit TweenManager(Engine& engine);
  ~TweenManager();
  TweenManager(const TweenManager&) = delete;
  TweenManager& operator=(const TweenManager&) = delete;

  Engine& engine() const { return engine_; }

  // --- factories: every tween plays at once unless paused or put into a sequence ---
  std::shared_ptr<Tweener> localMove(SceneObject& object, Vector3 end, float duration);
  std::shared_ptr<Tweener> move(SceneObject& object, Vector3 end, float duration);
  std::shared_ptr<Tweener> scale(SceneObject& object, Vector3 end, float duration);
  // Euler angles in degrees.
  std::shared_ptr<Tweener> localRotate(SceneObject& object, Vector3 end, float duration,
                                       RotateMode mode = RotateMode::Fast);
  std::shared_ptr<Tweener> rotate(SceneObject& object, Vector3 end, float duration,
                                  RotateMode mode = RotateMode::Fast);
  std::shared_ptr<Tweener> fade(ui::Widget& widget, float end, float duration);
  std::shared_ptr<Tweener> fade(ui::Panel& panel, float end, float duration);
  std::shared_ptr<Tweener> fade(ui::Graphic& graphic, float end, float duration);
  std::shared_ptr<Tweener> color(ui::Widget& widget, Color end, float duration);
  std::shared_ptr<Tweener> color(ui::Graphic& graphic, Color end, float duration);
  // A plain float through a getter and a setter.
  std::shared_ptr<Tweener> to(Tweener::Getter get, Tweener::Setter set, float end, float duration);
  // An empty sequence, playing (it starts in the next frame, so fill it in this one).
  std::shared_ptr<Sequence> sequence();

  // --- all tweens ---
  // Kills the tweens (not the ones inside sequences) registered under `target`; with `complete`
  // they first go to their ends. Returns how many.
  int kill(const Object* target, bool complete = false);
  int kill(std::string_view id, bool complete = false);
  int killAll(bool complete = false);
  int pause(const Object* target);
  int play(const Object* target);
  // Live tweens that are not inside a sequence, and how many of them play.
  std::size_t activeCount() const;
  std::size_t playingCount() const;
  // Counted in frames: a tween made during this frame counts from the next.
  void update();

  // Capacity reserved up front so that a scene of this many tweens runs without growing lists.
  void reserve(std::size_t tweens);

 private:
  friend class Tween;
  friend class Sequence;
  template <class T, class... Args>
  std::shared_ptr<T> make(Args&&... args) {
    // Sequences in a pool of their own: their lines, which a frame reads, lie side by side.
    const TweenPool& pool = std::is_same_v<T, Sequence> ? sequencePool_ : pool_;
    return std::allocate_shared<T>(PoolAllocator<T>(pool), *this, std::forward<Args>(args)...);
  }
  template <class T>
  std::shared_ptr<T> adopt(std::shared_ptr<T> tween);
  template <class Match>
  int killWhere(Match match, bool complete);
  void compact();
  std::shared_ptr<Tweener> property(Tweener::Property p, Object& target, const float* end, int size,
                                    float duration);

  Engine& engine_;
  TweenPool pool_ = std::make_shared<std::pmr::unsynchronized_pool_resource>();
  TweenPool sequencePool_ = std::make_shared<std::pmr::unsynchronized_pool_resource>();
  std::shared_ptr<bool> live_ = std::make_shared<bool>(true);
  std::vector<TweenPtr> active_;
  // The same tweens for the frame's walk, as plain pointers (half the memory to go through);
  // made anew before a walk after the list changed.
  std::vector<Tween*> order_;
  bool orderStale_ = false;
  std::vector<TweenPtr> pending_;  // made while the list is being walked
  double lastTime_ = 0;
  bool updating_ = false;
};

}  // namespace platform::tween
