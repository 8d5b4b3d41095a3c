#pragma once
// Scene objects and their components.
//
// The engine owns every object and component; code holds plain pointers for the length of a call
// and Weak<T> (or a Handle) across frames. A destroyed object's handle turns null at once, while
// its memory lives on until the current frame is over, so a component may destroy its own object
// from inside one of its calls.
#include "platform/engine/handle.h"
#include "platform/engine/math.h"
#include "platform/engine/routine.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <typeindex>
#include <vector>

namespace platform {

class Component;
class Engine;
class SceneObject;
class Object;

namespace detail {
struct ObjectTable;
Object* lookup(const ObjectTable& table, Handle h);
// Stamps of transform changes: every change takes the next number, so the largest stamp along an
// object's parent chain changes whenever its world transform may have (main thread only).
inline std::uint64_t transformCounter = 0;
// Goes up whenever objects are taken out of an engine's table (destroyed, or the engine torn
// down): a plain pointer checked against a Weak<T> at one count stays good while the count stays
// (main thread only).
inline std::uint64_t removalCounter = 0;
}  // namespace detail

// Pointer events over an object's collider, seen through a camera.
enum class MouseEvent { Down, Up, Enter, Exit };
// A collider entering, staying in or leaving a trigger volume.
enum class TriggerEvent { Enter, Stay, Exit };

// The root of scene objects and components: an engine, a handle and a destroyed check.
class Object {
 public:
  virtual ~Object();
  Object(const Object&) = delete;
  Object& operator=(const Object&) = delete;

  Engine& engine() const { return *engine_; }
  Handle handle() const { return handle_; }
  // True once the object was destroyed (its handle no longer resolves).
  bool destroyed() const { return destroyed_; }
  // True from the moment its destruction began (its onDisable / onDestroy may still be running).
  bool destroying() const { return destroying_; }

 protected:
  Object() = default;

 private:
  friend class Engine;
  Engine* engine_ = nullptr;
  Handle handle_;
  bool destroyed_ = false;
  bool destroying_ = false;
};

// A handle to an object that may outlive it; get() is null once the object is destroyed.
template <class T>
class Weak {
 public:
  Weak() = default;
  Weak(T* object);  // NOLINT: implicit, like a pointer
  T* get() const;
  T* operator->() const { return get(); }
  explicit operator bool() const { return get() != nullptr; }
  bool isDestroyed() const { return get() == nullptr; }
  Handle handle() const { return handle_; }
  bool operator==(const Weak& o) const { return handle_ == o.handle_ && table_ == o.table_; }

 private:
  std::shared_ptr<const detail::ObjectTable> table_;
  Handle handle_;
};

class SceneObject final : public Object {
 public:
  ~SceneObject() override;

  const std::string& name() const { return name_; }
  void setName(std::string name) { name_ = std::move(name); }

  // Own flag and the effective one (own flag of this object and of every ancestor).
  bool activeSelf() const { return activeSelf_; }
  bool activeInHierarchy() const { return activeInHierarchy_; }
  // Activating wakes components that wait for it (awake, enable) down the hierarchy; deactivating
  // disables them.
  void setActive(bool active);

  // Layer 0-31: cameras draw and ray casts see objects by layer masks. Out of range is refused.
  int layer() const { return layer_; }
  bool setLayer(int layer);
  // A free label ("Untagged" unless set); the main camera is the camera tagged "MainCamera".
  const std::string& tag() const { return tag_; }
  void setTag(std::string tag) { tag_ = std::move(tag); }
  bool compareTag(std::string_view tag) const { return tag_ == tag; }

  // A persistent object survives Engine::clearScene (it applies to the object's root).
  bool persistent() const;
  void setPersistent(bool persistent) { persistent_ = persistent; }

  // --- hierarchy ---
  SceneObject* parent() const { return parent_; }
  SceneObject* root();
  // Re-parents under `parent` (null: a root), as the last child. With worldPositionStays the
  // world position, rotation and scale are kept, otherwise the local ones. Refused (false) when
  // `parent` is this object or one of its descendants, or is destroyed.
  bool setParent(SceneObject* parent, bool worldPositionStays = true);
  std::size_t childCount() const { return children_.size(); }
  SceneObject* child(std::size_t index) const;
  const std::vector<SceneObject*>& children() const { return children_; }
  // First direct child of that name, active or not.
  SceneObject* findChild(std::string_view name) const;
  // Slash path below this object ("Camera/windows"), active or not; "" gives this object.
  SceneObject* find(std::string_view path) const;
  int siblingIndex() const;
  void setSiblingIndex(int index);  // clamped to the sibling range
  void setAsFirstSibling() { setSiblingIndex(0); }
  void setAsLastSibling();
  // True when `ancestor` is this object or one of its ancestors.
  bool isChildOf(const SceneObject& ancestor) const;
  // "Root/Child/This".
  std::string path() const;

  // --- transform ---
  Vector3 localPosition() const { return localPosition_; }
  void setLocalPosition(Vector3 p) { localPosition_ = p; touch(); }
  Vector3 localScale() const { return localScale_; }
  void setLocalScale(Vector3 s) { localScale_ = s; touch(); }
  Quaternion localRotation() const { return localRotation_; }
  void setLocalRotation(Quaternion r) { localRotation_ = r; touch(); }
  Vector3 localEulerAngles() const { return localRotation_.eulerAngles(); }
  void setLocalEulerAngles(Vector3 deg) { localRotation_ = Quaternion::euler(deg); touch(); }
  Vector3 position() const;
  void setPosition(Vector3 world);
  Quaternion rotation() const;
  void setRotation(Quaternion world);
  Vector3 lossyScale() const;
  Vector3 transformPoint(Vector3 local) const;
  Vector3 inverseTransformPoint(Vector3 world) const;
  Vector3 transformDirection(Vector3 local) const { return rotation() * local; }
  Vector3 inverseTransformDirection(Vector3 world) const { return rotation().inverse() * world; }
  Vector3 forward() const { return rotation() * Vector3::forward(); }
  Vector3 up() const { return rotation() * Vector3::up(); }
  Vector3 right() const { return rotation() * Vector3::right(); }
  Matrix4x4 localToWorldMatrix() const;
  Matrix4x4 worldToLocalMatrix() const { return localToWorldMatrix().inverse(); }
  // Changes when this object's world transform may have changed (see detail::transformCounter).
  std::uint64_t transformStamp() const {
    std::uint64_t stamp = 0;
    for (const SceneObject* at = this; at; at = at->parent_) stamp = stamp < at->stamp_ ? at->stamp_ : stamp;
    return stamp;
  }

  // --- components ---
  // Adds a component. On an active object it is awoken (and enabled) before this returns; on an
  // inactive one that waits until the object becomes active in the hierarchy. Null on a destroyed
  // object (whose memory lives to the end of the frame).
  template <class T, class... Args>
  T* addComponent(Args&&... args) {
    if (destroyed()) return nullptr;
    auto owned = std::make_unique<T>(std::forward<Args>(args)...);
    T* raw = owned.get();
    attach(std::move(owned));
    return raw;
  }
  // Adds a component of a registered type; null (and a warning) for an unknown name.
  Component* addComponent(std::string_view typeName);
  // First component that is a T (or derives from it); destroyed ones are skipped.
  template <class T>
  T* getComponent() const {
    for (Component* c : components_)
      if (auto* t = dynamic_cast<T*>(c); t && !isGone(c)) return t;
    return nullptr;
  }
  template <class T>
  std::vector<T*> getComponents() const {
    std::vector<T*> out;
    for (Component* c : components_)
      if (auto* t = dynamic_cast<T*>(c); t && !isGone(c)) out.push_back(t);
    return out;
  }
  // This object first, then its descendants depth first.
  template <class T>
  T* getComponentInChildren(bool includeInactive = false) const {
    if (includeInactive || activeInHierarchy_)
      if (T* t = getComponent<T>()) return t;
    for (SceneObject* c : children_)
      if (T* t = c->getComponentInChildren<T>(includeInactive)) return t;
    return nullptr;
  }
  // First component whose registered type name is `typeName`.
  Component* getComponent(std::string_view typeName) const;
  const std::vector<Component*>& components() const { return components_; }

  // Calls onMessage(method, argument) on every component; true when one of them handled it.
  bool sendMessage(std::string_view method, std::string_view argument);
  // Tells every live component of a pointer event over this object's collider.
  void sendMouseEvent(MouseEvent event);
  // Tells every live component that `other` (a collider) entered, stays in or left one of this
  // object's triggers (or this object's collider entered another's trigger). `other` is null
  // for the exit of a contact whose other side has been disabled or destroyed.
  void sendTriggerEvent(TriggerEvent event, Component* other);

  // Destroys at the end of the frame (Engine::destroy).
  void destroy();

 private:
  friend class Engine;
  friend class Component;
  explicit SceneObject(std::string name) : name_(std::move(name)) {}
  void attach(std::unique_ptr<Component> component);
  static bool isGone(const Component* c);
  void touch() { stamp_ = ++detail::transformCounter; }

  std::string name_;
  std::string tag_ = "Untagged";
  int layer_ = 0;
  std::uint64_t stamp_ = ++detail::transformCounter;
  bool activeSelf_ = true;
  bool activeInHierarchy_ = true;
  bool persistent_ = false;
  SceneObject* parent_ = nullptr;
  std::vector<SceneObject*> children_;
  std::vector<Component*> components_;
  Vector3 localPosition_;
  Vector3 localScale_ = Vector3::one();
  Quaternion localRotation_;
};

// Identifies a delayed or repeating call.
struct InvokeHandle {
  Handle handle;
  constexpr explicit operator bool() const { return bool(handle); }
  constexpr bool operator==(const InvokeHandle&) const = default;
};

// A behaviour attached to a scene object. The engine calls, in this order:
//   awake      when the object is (or becomes) active in the hierarchy, once;
//   onEnable   after awake, and whenever it becomes enabled and active again;
//   start      once, before its first update (at the start of the next frame);
//   update     every frame while enabled and active;
//   lateUpdate every frame after every component's update (and the frame's routines);
//   onDisable  when disabled, deactivated or destroyed while enabled;
//   onDestroy  when destroyed, if it was ever awoken.
// The base update and lateUpdate do nothing and tell the engine so: a component that does not
// override them is not called again (an override must not call them).
class Component : public Object {
 public:
  ~Component() override;

  SceneObject& sceneObject() const { return *sceneObject_; }
  // The registered type name ("" for a type that was never registered).
  const std::string& typeName() const;
  bool enabled() const { return enabled_; }
  void setEnabled(bool enabled);
  bool isActiveAndEnabled() const { return live_; }

  // Frame-stepped routines owned by this component; they end with it.
  RoutineHandle startRoutine(Routine routine);
  void stopRoutine(RoutineHandle routine);
  void stopAllRoutines();

  // Calls `fn` once after `delay` seconds of engine time, or first after `delay` and then every
  // `rate` seconds. `name` groups calls for cancelInvoke(name) / isInvoking(name). The calls
  // continue while the component is disabled and end when it is destroyed.
  InvokeHandle invoke(std::function<void()> fn, double delay, std::string name = {});
  InvokeHandle invokeRepeating(std::function<void()> fn, double delay, double rate,
                               std::string name = {});
  void cancelInvoke(InvokeHandle call);
  void cancelInvoke(std::string_view name);
  void cancelInvokes();
  bool isInvoking(std::string_view name) const;
  bool isInvoking() const;

  // Destroys this component at the end of the frame.
  void destroy();

 protected:
  Component() = default;

  virtual void awake() {}
  virtual void onEnable() {}
  virtual void start() {}
  virtual void update() { noUpdate_ = true; }
  virtual void lateUpdate() { noLateUpdate_ = true; }
  virtual void onDisable() {}
  virtual void onDestroy() {}
  virtual void onApplicationFocus(bool focused) {}
  virtual void onApplicationPause(bool paused) {}
  // A named message with one text argument (SceneObject::sendMessage); true when handled.
  virtual bool onMessage(std::string_view method, std::string_view argument) { return false; }
  // Pointer events over the object's collider through a camera (SceneObject::sendMouseEvent).
  virtual void onMouseEvent(MouseEvent event) {}
  // Trigger contacts; `other` is the other side's collider, null when it is gone
  // (SceneObject::sendTriggerEvent).
  virtual void onTriggerEvent(TriggerEvent event, Component* other) {}

 private:
  friend class Engine;
  friend class SceneObject;
  // The flags first: they share a cache line with the object's start, which a frame's update
  // pass reads for the virtual call anyway.
  bool enabled_ = true;
  bool awoken_ = false;
  bool started_ = false;
  bool live_ = false;  // onEnable delivered and onDisable still due
  bool noUpdate_ = false, noLateUpdate_ = false;  // set by the base update / lateUpdate
  SceneObject* sceneObject_ = nullptr;
  // The name of the engine registry's type (types stay until the registry goes); null for none.
  // A pointer keeps the component's start short: a derived type's first fields fit in its line.
  const std::string* typeName_ = nullptr;
};

// --- Weak<T> ---
namespace detail {
std::shared_ptr<const ObjectTable> tableOf(const Object& object);
}

template <class T>
Weak<T>::Weak(T* object) {
  if (object && !object->destroyed()) {
    table_ = detail::tableOf(*object);
    handle_ = object->handle();
  }
}

template <class T>
T* Weak<T>::get() const {
  if (!table_) return nullptr;
  return static_cast<T*>(detail::lookup(*table_, handle_));
}

}  // namespace platform
