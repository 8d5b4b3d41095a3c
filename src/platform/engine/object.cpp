/*
 * Implements the scene tree: objects linked by parent pointers and child lists, with parentless
 * ones kept in the engine's root list. World position, rotation and scale aren't read from a store
 * but worked out by recursing up the parents, and world setters convert back into the parent's
 * space. Changes that reach beyond the object, such as activation, attachment and destruction, are
 * handed to the engine. Messages and events go to components through handles taken beforehand,
 * since a handler may change the component list.
 */
#include "platform/engine/engine.h"
#include "platform/engine/engine_internal.h"

#include <algorithm>

namespace platform {

Object::~Object() = default;
SceneObject::~SceneObject() = default;
Component::~Component() = default;

const std::string& Component::typeName() const {
  // Static, so the returned reference stays valid when no type name has been set.
  static const std::string none;
  return typeName_ ? *typeName_ : none;
}

// --- SceneObject ---

void SceneObject::setActive(bool active) {
  if (activeSelf_ == active || destroyed()) return;
  activeSelf_ = active;
  engine().propagateActive(*this);
}

bool SceneObject::setLayer(int layer) {
  if (layer < 0 || layer > 31) return false;
  layer_ = layer;
  return true;
}

Matrix4x4 SceneObject::localToWorldMatrix() const {
  const Matrix4x4 local = Matrix4x4::trs(localPosition_, localRotation_, localScale_);
  return parent_ ? parent_->localToWorldMatrix() * local : local;
}

bool SceneObject::persistent() const {
  // Only the root's flag counts; a flag set on an object lower down has no effect while it has a
  // parent.
  const SceneObject* at = this;
  while (at->parent_) at = at->parent_;
  return at->persistent_;
}

SceneObject* SceneObject::root() {
  SceneObject* at = this;
  while (at->parent_) at = at->parent_;
  return at;
}

bool SceneObject::setParent(SceneObject* parent, bool worldPositionStays) {
  if (destroyed()) return false;
  // isChildOf also returns true for the object itself, so this rejects self-parenting as well as
  // cycles, which would make the walks up the parents endless.
  if (parent && (parent->destroyed() || &parent->engine() != &engine() || parent->isChildOf(*this)))
    return false;
  // The world pose must be read before the relinking, while the parent chain is still the old one.
  const Vector3 worldPos = position();
  const Quaternion worldRot = rotation();
  const Vector3 worldScale = lossyScale();
  auto& from = parent_ ? parent_->children_ : engine().roots_;
  from.erase(std::remove(from.begin(), from.end(), this), from.end());
  engine().adopt(this, parent);
  touch();
  if (worldPositionStays) {
    setPosition(worldPos);
    setRotation(worldRot);
    // Per-axis division undoes the product in lossyScale: world scale 6 under a parent of scale 3
    // gives local scale 2.
    localScale_ = parent ? Vector3::divide(worldScale, parent->lossyScale()) : worldScale;
  }
  engine().propagateActive(*this);
  return true;
}

SceneObject* SceneObject::child(std::size_t index) const {
  return index < children_.size() ? children_[index] : nullptr;
}

SceneObject* SceneObject::findChild(std::string_view name) const {
  for (SceneObject* c : children_)
    if (c->name_ == name) return c;
  return nullptr;
}

SceneObject* SceneObject::find(std::string_view path) const {
  const SceneObject* at = this;
  while (!path.empty()) {
    const auto slash = path.find('/');
    const std::string_view part = path.substr(0, slash);
    path = slash == std::string_view::npos ? std::string_view{} : path.substr(slash + 1);
    // Empty parts are skipped, so "a//b" and "/a/b" find the same object as "a/b", and an empty
    // path returns this object.
    if (part.empty()) continue;
    at = at->findChild(part);
    if (!at) return nullptr;
  }
  return const_cast<SceneObject*>(at);
}

int SceneObject::siblingIndex() const {
  const auto& list = parent_ ? parent_->children_ : engine().roots_;
  const auto it = std::find(list.begin(), list.end(), this);
  return it == list.end() ? -1 : int(it - list.begin());
}

void SceneObject::setSiblingIndex(int index) {
  auto& list = parent_ ? parent_->children_ : engine().roots_;
  const auto it = std::find(list.begin(), list.end(), this);
  if (it == list.end()) return;
  list.erase(it);
  // The index refers to the list without this object. With A, B, C, moving A to 1 gives B, A, C;
  // an index of 5 is clamped to 2 and puts A last.
  index = std::clamp(index, 0, int(list.size()));
  list.insert(list.begin() + index, this);
}

// Relies on the clamp in setSiblingIndex to bring the huge index down to the end of the list.
void SceneObject::setAsLastSibling() { setSiblingIndex(1 << 30); }

bool SceneObject::isChildOf(const SceneObject& ancestor) const {
  for (const SceneObject* at = this; at; at = at->parent_)
    if (at == &ancestor) return true;
  return false;
}

std::string SceneObject::path() const {
  std::string out = name_;
  // The result begins with the root's own name, whereas find() starts matching at the children of
  // the object it is called on.
  for (const SceneObject* at = parent_; at; at = at->parent_) out = at->name_ + "/" + out;
  return out;
}

Vector3 SceneObject::position() const {
  return parent_ ? parent_->transformPoint(localPosition_) : localPosition_;
}

void SceneObject::setPosition(Vector3 world) {
  localPosition_ = parent_ ? parent_->inverseTransformPoint(world) : world;
  touch();
}

Quaternion SceneObject::rotation() const {
  return parent_ ? parent_->rotation() * localRotation_ : localRotation_;
}

void SceneObject::setRotation(Quaternion world) {
  // World rotation is parent * local, so the parent's inverse must be multiplied on the left;
  // quaternion products don't commute.
  localRotation_ = parent_ ? parent_->rotation().inverse() * world : world;
  touch();
}

Vector3 SceneObject::lossyScale() const {
  return parent_ ? Vector3::scale(parent_->lossyScale(), localScale_) : localScale_;
}

Vector3 SceneObject::transformPoint(Vector3 local) const {
  // Scale, then rotate, then translate; inverseTransformPoint undoes these in reverse. At x = 10
  // with scale 2 and no rotation, local x = 1 maps to 12, and back as (12 - 10) / 2 = 1.
  return position() + rotation() * Vector3::scale(lossyScale(), local);
}

Vector3 SceneObject::inverseTransformPoint(Vector3 world) const {
  return Vector3::divide(rotation().inverse() * (world - position()), lossyScale());
}

void SceneObject::attach(std::unique_ptr<Component> component) {
  // The component is owned by the parameter, so returning here deletes it.
  if (destroyed()) return;
  engine().attachComponent(*this, std::move(component));
}

bool SceneObject::isGone(const Component* c) { return c->destroyed(); }

Component* SceneObject::addComponent(std::string_view typeName) {
  if (destroyed()) return nullptr;
  const ComponentRegistry::Type* type = engine().registry().find(typeName);
  auto component = type ? type->create() : nullptr;
  if (!component) {
    platform::log::Warningf("unknown component type \"{}\"", typeName);
    return nullptr;
  }
  Component* raw = component.get();
  // Points at the registry entry's name instead of copying it, so that entry must outlive the
  // component. It is set before attach so that the name is already there for whatever attaching
  // runs.
  raw->typeName_ = &type->name;
  attach(std::move(component));
  return raw;
}

Component* SceneObject::getComponent(std::string_view typeName) const {
  for (Component* c : components_)
    if (!c->destroyed() && c->typeName() == typeName) return c;
  return nullptr;
}

bool SceneObject::sendMessage(std::string_view method, std::string_view argument) {
  // Handles are gathered first because a handler may add or destroy components, which would upset
  // a loop over the live list. Disabled components get messages too, unlike the events sent
  // through eachLiveComponent.
  std::vector<Handle> comps;
  for (Component* c : components_) comps.push_back(c->handle());
  bool handled = false;
  for (Handle h : comps)
    if (auto* c = engine().resolve<Component>(h); c && !c->destroying())
      detail::guarded("message", [&] { handled = c->onMessage(method, argument) || handled; });
  return handled;
}

namespace {
// Handlers may add or destroy components: the calls go by handle. Most objects have a few
// components, so the handles stay on the stack (events come by the thousand a frame).
template <class F>
void eachLiveComponent(SceneObject& object, const char* what, F&& f) {
  const auto& components = object.components();
  Handle small[8];
  std::vector<Handle> large;
  Handle* handles = small;
  // Up to 8 handles fit the stack array; a ninth component moves them all to the vector.
  if (components.size() > std::size(small)) {
    large.resize(components.size());
    handles = large.data();
  }
  // The count is fixed before any handler runs, so components added during the calls don't get
  // this event.
  const std::size_t n = components.size();
  for (std::size_t i = 0; i < n; ++i) handles[i] = components[i]->handle();
  for (std::size_t i = 0; i < n; ++i)
    if (auto* c = static_cast<Component*>(object.engine().resolve(handles[i])); c && c->isActiveAndEnabled())
      detail::guarded(what, [&] { f(*c); });
}
}  // namespace

void SceneObject::sendMouseEvent(MouseEvent event) {
  if (destroying()) return;
  eachLiveComponent(*this, "mouse event", [event](Component& c) { c.onMouseEvent(event); });
}

void SceneObject::sendTriggerEvent(TriggerEvent event, Component* other) {
  if (destroying()) return;
  const Weak<Component> alive(other);
  // Tells a null passed by the caller, which is forwarded as null, from a component that has since
  // gone.
  const bool given = other != nullptr;
  eachLiveComponent(*this, "trigger event", [&](Component& c) {
    Component* o = alive.get();
    if (given && !o) return;  // the other side went during the calls: its events end with it
    c.onTriggerEvent(event, o);
  });
}

void SceneObject::destroy() { engine().destroy(this); }

// --- Component ---

void Component::setEnabled(bool enabled) {
  if (destroyed()) return;
  engine().setComponentEnabled(*this, enabled);
}

void Component::destroy() { engine().destroy(this); }

}  // namespace platform
