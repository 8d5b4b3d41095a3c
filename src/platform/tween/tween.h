#pragma once
// Tweens on engine time: a tween moves one property of one object (position, scale, rotation,
// colour, alpha, or a plain float) from its value when the tween starts to an end value, along an
// easing curve; a sequence plays tweens, intervals and callbacks on one timeline.
//
// Rules the library keeps:
//  - A tween's value is a function of the engine time that has passed since it was played, not of
//    the number of frames: the same value at the same engine time at any frame rate.
//  - Start values are read when a tween first starts (after its delay; in a sequence, when the
//    sequence reaches it), so a tween follows whatever moved its object before.
//  - A tween whose object is destroyed ends quietly: no callbacks, no error.
//  - A finished or killed tween is inert; its handle stays safe to use.
//  - Callbacks may kill any tween (their own too) and start new ones; a new tween first moves in
//    the next frame.
//  - Settings change a tween until it starts; a sequence takes no new items once it has started.
#include "platform/tween/ease.h"

#include "platform/engine/math.h"
#include "platform/engine/object.h"

#include <cstdint>
#include <functional>
#include <limits>
#include <memory>
#include <memory_resource>
#include <string>
#include <vector>

namespace platform::tween {

// Restart: every loop runs from the start to the end. Yoyo: every second loop runs back.
// Incremental: every loop goes on from where the last one ended.
enum class LoopType : std::uint8_t { Restart, Yoyo, Incremental };
// Fast: rotations take the shortest way to the end angles. FastBeyond360: the angles are tweened
// as given, so (0, 0, 720) turns twice.
enum class RotateMode : std::uint8_t { Fast, FastBeyond360 };

class TweenManager;
class Sequence;

class Tween;
using TweenPtr = std::shared_ptr<Tween>;

// The memory of a manager's tweens and of its sequences' item lists. A pool keeps blocks of one
// size side by side in the order they were handed out, so the objects a frame walks one after
// the other lie one after the other, instead of between each other's callbacks and names. Every
// block holds the pool, which lives until the last tween of its manager is gone.
using TweenPool = std::shared_ptr<std::pmr::memory_resource>;
template <class T>
struct PoolAllocator {
  using value_type = T;
  explicit PoolAllocator(TweenPool p) : pool(std::move(p)) {}
  template <class U>
  PoolAllocator(const PoolAllocator<U>& other) : pool(other.pool) {}
  T* allocate(std::size_t n) { return static_cast<T*>(pool->allocate(n * sizeof(T), alignof(T))); }
  void deallocate(T* p, std::size_t n) { pool->deallocate(p, n * sizeof(T), alignof(T)); }
  template <class U>
  bool operator==(const PoolAllocator<U>& other) const { return pool == other.pool; }
  TweenPool pool;
};

class Tween : public std::enable_shared_from_this<Tween> {
 public:
  using Callback = std::function<void()>;
  virtual ~Tween();
  Tween(const Tween&) = delete;
  Tween& operator=(const Tween&) = delete;

  // --- settings ---
  Tween& setEase(Ease curve);
  // `loops` cycles (-1 or any negative: endless; 0 is taken as 1).
  Tween& setLoops(int loops, LoopType type = LoopType::Restart);
  // Seconds of engine time before the tween starts (negative: none).
  Tween& setDelay(float seconds);
  // The end value is an offset from the start value.
  Tween& setRelative(bool relative = true);
  // The object this tween is registered under for TweenManager::kill(target); a property tween
  // starts out registered under the scene object it moves.
  Tween& setTarget(const Object* target);
  Tween& setId(std::string id);
  Tween& onStart(Callback cb);
  Tween& onUpdate(Callback cb);
  Tween& onStepComplete(Callback cb);  // end of every loop
  Tween& onComplete(Callback cb);      // end of the last loop
  Tween& onKill(Callback cb);

  // --- control ---
  void play();
  void pause();
  void togglePause();
  // From the beginning (delay included), playing.
  void restart();
  // Back to the start values, paused.
  void rewind();
  // Straight to the end: the end values and the completion callbacks (an endless tween ends its
  // current loop).
  void complete();
  // Stops for good; with `complete`, first goes to the end and runs the completion callbacks.
  void kill(bool complete = false);
  // Jumps to a time (delay excluded), running no callbacks; playing afterwards when `play`.
  void gotoTime(float seconds, bool play = false);

  // --- state ---
  bool isActive() const { return !killed_; }
  bool isPlaying() const { return !killed_ && playing_; }
  bool isComplete() const;
  bool hasStarted() const { return started_; }
  bool isNested() const { return parent_ != nullptr; }
  float duration() const { return duration_; }  // one loop
  // All loops (infinity for endless ones), without the delay.
  double fullDuration() const;
  double elapsed() const;  // without the delay
  int loops() const { return loops_; }
  LoopType loopType() const { return loopType_; }
  int completedLoops() const;
  Ease easing() const { return ease_; }
  float delay() const { return delay_; }
  const Object* target() const { return targetKey_; }
  const std::string& id() const;
  TweenManager& manager() const { return *manager_; }

 protected:
  Tween(TweenManager& manager, float duration);
  // Reads start values; called once, when the tween first starts.
  virtual void begin() {}
  // Shows the tween at `time` (0..duration) of its timeline in loop `cycle`.
  virtual void render(float time, int cycle, bool fire) = 0;
  // False once the object the tween moves is gone.
  virtual bool alive() const { return !targetKey_ || targetWatch_.get() != nullptr; }
  // The end value was refused: the tween is born dead.
  void refuse();
  // Drops the callbacks of a dead tween (and of its items): a script callback that holds its
  // own tween would otherwise keep both alive for ever.
  virtual void releaseCallbacks() { extras_.reset(); }
  // Ends without callbacks (the object is gone).
  void quietEnd();

 private:
  friend class TweenManager;
  friend class Sequence;
  // Advances the playing root tweens of `list` (the manager's, as plain pointers) by `dt`
  // seconds; true when one of them ended or was nested. Most frames of a running tween stay in
  // the quick window, where goTo() would do no more than show the loop's time: the walk shows
  // those itself, drawing sequences and tweeners without a virtual call, and sends the others
  // the long way.
  static bool advanceAll(const std::vector<Tween*>& list, double dt);
  // Sequences of only direct items wait to be walked, a few at a time, until other code is
  // about to run: the loops over the list and over the items then stay small, and what a
  // waiting sequence's walk reads is still in the cache.
  struct Walk;
  static constexpr int kWaiting = 16;
  [[gnu::noinline]] static void walkAll(const Walk* waiting, int count);
  static void flush(const Walk* waiting, int& count) {
    if (count > 0) walkAll(waiting, count);
    count = 0;
  }
  void slowFrame();
  // Goes to `position` (delay excluded) with the loop bookkeeping and callbacks.
  void goTo(double position, bool fire);
  void renderCycle(int cycle, double cycleTime, bool fire);
  // Opens the quick window for the current loop when it applies (closes it otherwise).
  void openQuick();
  void closeQuick() { quickEnd_ = -std::numeric_limits<double>::infinity(); }
  void finish(bool fire);
  static void call(const Callback& cb);
  // Callbacks and the id live apart: most tweens have none of them, and a frame walks tweens
  // faster when each is small.
  struct Extras {
    std::string id;
    Callback start, update, stepComplete, complete, kill;
  };
  Extras& extras();
  // A setting of a tween inside a started sequence changed: the sequence draws it the long way.
  void changedInSequence();
  void run(Callback Extras::*which) const {
    if (extras_) call((*extras_).*which);
  }

  // What is read when a tween is set up, starts, ends or is looked for, before the line of the
  // walk (the vtable pointer is not read by the walk either).
  std::unique_ptr<Extras> extras_;
  const Object* targetKey_ = nullptr;
  TweenManager* manager_;
  Weak<Object> targetWatch_;
  int loops_ = 1;
  Ease ease_ = Ease::OutQuad;
  LoopType loopType_ = LoopType::Restart;
  bool completed_ = false;
  bool listed_ = false;

 protected:
  bool relative_ = false;
  bool started_ = false;
  // Set by tweens whose render() finds their object itself (and ends quietly without it).
  bool renderChecksTarget_ = false;

 private:
  // What the manager's walk reads of every playing tween, in one cache line of its own; a
  // sequence's pointer to its items comes right after (it takes the line's last bytes).
  alignas(64) bool killed_ = false;
  bool playing_ = true;
  bool reversed_ = false;  // the quick loop runs back (an odd loop of a back-and-forth)
  bool sequence_ = false;  // a Sequence, else a Tweener (the only two kinds)
  float delay_ = 0;
  Sequence* parent_ = nullptr;
  double clock_ = 0;     // time played, delay included
  double position_ = 0;  // time on the tween's own timeline, all loops
  // The quick window: while the time stays in [loopStart_, quickEnd_) (it does not go back), it
  // is in loop cycle_, short of the end, with nothing to check or call (no callbacks, no target
  // of its own to watch), and advance() shows it straight away. -infinity: closed.
  double loopStart_ = 0;
  double quickEnd_ = -std::numeric_limits<double>::infinity();

 protected:
  float duration_;

 private:
  int cycle_ = 0;
};

// A tween of one property of one object.
class Tweener final : public Tween {
 public:
  enum class Property : std::uint8_t {
    LocalPosition, Position, LocalScale, LocalRotation, Rotation,
    WidgetColor, WidgetAlpha, PanelAlpha, GraphicColor, GraphicAlpha, Value
  };
  using Getter = std::function<float()>;
  using Setter = std::function<void(float)>;

  // Use TweenManager's factories.
  Tweener(TweenManager& manager, Property property, Object* target, const float* end, int size,
          float duration);
  Tweener(TweenManager& manager, Getter get, Setter set, float end, float duration);

  Tweener& setRotateMode(RotateMode mode) {
    rotateMode_ = mode;
    return *this;
  }
  // A fixed start value instead of the value when the tween starts.
  Tweener& setFrom(const float* from, int size);
  Property property() const { return property_; }
  // Start, end and current values (only the first size() floats mean something).
  const float* startValue() const { return from_; }
  const float* endValue() const { return to_; }
  int size() const { return size_; }

 protected:
  void begin() override;
  void render(float time, int cycle, bool fire) override;
  bool alive() const override;

 private:
  friend class Tween;
  friend class Sequence;
  bool read(float* out) const;
  // Writes an object property (not Property::Value).
  static void write(Property property, Object* object, const float* from, const float* change, float eased);
  struct Accessors {
    Getter get;
    Setter set;
  };
  // What render() reads first, in one cache line.
  Property property_;
  int size_;
  Weak<Object> object_;
  float from_[4] = {};
  float change_[4] = {};
  float to_[4] = {};
  float given_[4] = {};
  std::unique_ptr<Accessors> value_;  // plain float tweens only
  bool fromGiven_ = false;
  RotateMode rotateMode_ = RotateMode::Fast;
};

// Tweens, intervals and callbacks on one timeline.
class Sequence final : public Tween {
 public:
  explicit Sequence(TweenManager& manager);
  ~Sequence() override;

  // After the current end of the sequence.
  Sequence& append(const TweenPtr& tween);
  // At the start time of the item appended or inserted last (0 when there is none).
  Sequence& join(const TweenPtr& tween);
  // At `time` seconds from the sequence's start.
  Sequence& insert(float time, const TweenPtr& tween);
  Sequence& appendInterval(float seconds);
  Sequence& appendCallback(Callback cb);
  Sequence& insertCallback(float time, Callback cb);
  std::size_t itemCount() const { return links_.size(); }

 protected:
  void begin() override;
  void render(float time, int cycle, bool fire) override;
  bool alive() const override;
  void releaseCallbacks() override;

 private:
  friend class Tween;
  // Shows the timeline at `time`: walk<false> is render()'s body; walk<true> serves the
  // manager's walk when every item is a direct one (no callback, nothing the long way).
  struct Run;
  template <bool kAllDirect>
  static void walk(Sequence* self, Run& run, float time, bool fire);  // self: null for walk<true>
  // Once the sequence has started, its items live in one block of the manager's pool: a head
  // (Run), then the items (what every item's frame reads), then as many Draws (what drawing a
  // direct item reads besides). `links_` holds what only the long way and the controls need, from the first
  // item added on. The tweens are owned by `owned_` and the callbacks live in `callbacks_`. An
  // item whose tweener has started (one loop, no callbacks, an object property) is drawn from
  // its own copy of the tweener's curve, values and object, without touching the tweener:
  // "direct". The object pointer is checked against the tweener's handle whenever the engine's
  // removal count moved.
  struct Item {
    double shown = -1;  // the tween's time last shown; -1 before the first time
    // Floats, as the sequence sums them (a direct tweener's span is also its duration).
    float start = 0;
    float span = 0;  // the tween's length, fixed when the sequence starts
    // The latest end (start + span) of this item and those before it, rounded up.
    float ended = 0;
    bool cue : 1 = false;     // a callback, not a tween
    bool single : 1 = false;  // the tween is a tweener of one loop: shown directly
    bool fired : 1 = false;
    bool direct : 1 = false;
    // Set when direct drawing starts: the tweener's own time (elapsed, complete) is `shown`, not
    // yet stored in the tweener.
    bool lazy : 1 = false;
    Ease ease = Ease::Linear;
    Tweener::Property property = Tweener::Property::Value;  // of a direct item
  };
  struct Draw {
    Object* object = nullptr;
    float from[4] = {};
    float change[4] = {};
  };
  struct Link {
    Tween* tween = nullptr;  // null for a callback
    int callback = -1;       // index in callbacks_
    float start = 0;
  };
  // The head of the block: the walk's own state, in the cache line of the first items.
  struct Run {
    std::uint64_t removals = 0;  // detail::removalCounter when the direct items were checked
    float last = 0;              // timeline time last shown
    std::uint32_t count = 0;
    // The walks' ranges: the items before lo rest at their ends (going back, while the time is
    // past them all), going back the items from hi on rest at their starts.
    std::uint32_t lo = 0;
    std::uint32_t hi = 0;
    std::uint32_t direct = 0;  // items drawn directly
    bool shown = false;
    bool sorted = false;  // starts in item order: a forward walk stops at the first item not reached
    Item* items() { return reinterpret_cast<Item*>(this + 1); }
    Draw* draws() { return reinterpret_cast<Draw*>(items() + count); }
    static std::size_t bytes(std::size_t count) { return sizeof(Run) + count * (sizeof(Item) + sizeof(Draw)); }
  };
  static_assert(sizeof(Run) % alignof(Item) == 0 && sizeof(Item) % alignof(Draw) == 0);
  Item* items() const { return run_ ? run_->items() : nullptr; }
  std::uint32_t count() const { return run_ ? run_->count : 0; }
  std::size_t indexOf(const Item& item) const { return static_cast<std::size_t>(&item - run_->items()); }
  Tween* tweenOf(const Item& item) const { return links_[indexOf(item)].tween; }
  bool accepts(const TweenPtr& tween);
  void add(float start, const TweenPtr& tween);
  // Shows an item at its own time `local`, directly when it can.
  void step(Item& item, const Draw& draw, double local, bool fire);
  // step() for an item that is not drawn directly.
  void stepLong(Item& item, double local, bool fire);
  // The long way: through the item's own goTo (or the tweener's render).
  void show(Item& item, double local, bool fire);
  // Draws a direct item (its object checked by the walk).
  static void draw(const Item& item, const Draw& draw, double local);
  // Drops direct drawing of items whose object has gone, when any object was destroyed since the
  // last check.
  void checkObjects();
  // Takes the item's tweener over into direct drawing when it qualifies.
  void prepare(Item& item);
  // Drops direct drawing of items whose object has gone.
  void revalidate();
  // An item stops being drawn directly.
  void undirect(Item& item);
  // The tweener takes over the time drawn last.
  void settle(Item& item);
  // What a direct item's tweener would hold: at its end (within the tolerance) when `shown` is,
  // which goTo pins to the end.
  static bool lazyDone(const Item& item);
  static double lazyTime(const Item& item);
  // `tween` (an item) was killed or changed: it is drawn the long way from now on.
  void release(const Tween& tween);
  const Item* itemOf(const Tween& tween) const;
  Tweener* single(const Item& item) const { return static_cast<Tweener*>(tweenOf(item)); }
  // Null until the sequence starts; the walk reads it with the tween's own line.
  Run* run_ = nullptr;
  std::vector<Link> links_;
  std::vector<TweenPtr> owned_;
  std::vector<Callback> callbacks_;
  float lastStart_ = 0;
  TweenPool pool_;  // holds run_
};

}  // namespace platform::tween
