// Deep copies: of object templates and of live objects.
#include "platform/engine/engine.h"
#include "platform/engine/engine_internal.h"
#include "platform/engine/object_template.h"

#include <cxxabi.h>

#include <cstdlib>
#include <typeinfo>
#include <unordered_map>

namespace platform {

namespace {

// Gives a C++ type's name in readable form for log messages. If demangling fails, the raw name
// from type_info is used instead.
std::string readableTypeName(const std::type_info& type) {
  int status = 0;
  char* name = abi::__cxa_demangle(type.name(), nullptr, nullptr, &status);
  std::string out = status == 0 && name ? name : type.name();
  // The demangler allocates its result with malloc, so it is released with free after the copy
  // into out; free accepts the null of a failed call.
  std::free(name);
  return out;
}

// Replaces template paths by the copied objects' handles.
Value resolvePaths(const Value& v, const std::unordered_map<std::string, Handle>& byPath,
                   const std::string& templateName) {
  switch (v.kind()) {
    case Value::Kind::Path: {
      const auto it = byPath.find(v.pathText());
      // A path with no object gives an empty value and a warning, so one bad reference does not
      // stop the rest of the copy.
      if (it == byPath.end()) {
        platform::log::Warningf("template \"{}\": no object at \"{}\"", templateName, v.pathText());
        return {};
      }
      return Value::object(it->second);
    }
    case Value::Kind::List: {
      Value out = v;
      for (Value& item : out.items()) item = resolvePaths(item, byPath, templateName);
      return out;
    }
    case Value::Kind::Record: {
      Value out = v;
      for (auto& [k, item] : out.members()) item = resolvePaths(item, byPath, templateName);
      return out;
    }
    default:
      return v;
  }
}

// Points references into the original tree at the copies.
Value remap(const Value& v, const std::unordered_map<Handle, Handle>& copies) {
  switch (v.kind()) {
    case Value::Kind::Object: {
      const auto it = copies.find(*v.asObject());
      // A reference to something outside the copied tree has no entry in the map and stays as it
      // is, so the copy shares that target with the original.
      return it == copies.end() ? v : Value::object(it->second);
    }
    case Value::Kind::List: {
      Value out = v;
      for (Value& item : out.items()) item = remap(item, copies);
      return out;
    }
    case Value::Kind::Record: {
      Value out = v;
      for (auto& [k, item] : out.members()) item = remap(item, copies);
      return out;
    }
    default:
      return v;
  }
}

}  // namespace

// Builds the whole tree first, then sets the fields, then attaches the root to its parent, and
// activates it last. Fields wait for the full tree because a path may name an object that is built
// after the component holding it.
SceneObject* Engine::instantiate(const ObjectTemplate& objectTemplate, SceneObject* parent) {
  const TemplateNode& top = objectTemplate.root();
  struct Pending {
    Handle component;
    const TemplateComponent* source;
  };
  // Components are remembered by handle, so one that is gone when the fields are set resolves to
  // null and is skipped.
  std::vector<Pending> pending;
  std::unordered_map<std::string, Handle> byPath;

  // The root stays inactive while the tree is built, so that nothing wakes before every
  // component has its fields.
  auto build = [&](auto& self, const TemplateNode& node, SceneObject* under, const std::string& path) -> SceneObject* {
    SceneObject* go = createObject(node.name, under);
    if (under) go->activeSelf_ = node.active;
    go->activeInHierarchy_ = false;
    go->localPosition_ = node.position;
    go->localRotation_ = node.rotation;
    go->localScale_ = node.scale;
    go->layer_ = node.layer;
    if (!node.tag.empty()) go->tag_ = node.tag;
    // The root's path is empty, its child is "Arm" and the next level "Arm/Hand". When siblings
    // share a name, try_emplace keeps the first one built, and paths lead to that one.
    byPath.try_emplace(path, go->handle());
    for (const TemplateComponent& tc : node.components) {
      const ComponentRegistry::Type* type = registry_.find(tc.type);
      auto component = type ? type->create() : nullptr;
      if (!component) {
        platform::log::Warningf("template \"{}\": unknown component type \"{}\"", top.name, tc.type);
        continue;
      }
      // The raw pointer is taken before ownership moves into attachComponent, since the unique
      // pointer is empty afterwards.
      Component* raw = component.get();
      raw->typeName_ = &type->name;
      raw->enabled_ = tc.enabled;
      attachComponent(*go, std::move(component));
      pending.push_back({raw->handle(), &tc});
    }
    for (const TemplateNode& child : node.children)
      self(self, child, go, path.empty() ? child.name : path + "/" + child.name);
    return go;
  };
  SceneObject* root = build(build, top, nullptr, "");
  root->name_ = top.name + "(Clone)";
  root->activeSelf_ = false;

  for (const Pending& p : pending) {
    auto* c = resolve<Component>(p.component);
    if (!c) continue;
    for (const auto& [name, value] : p.source->fields)
      registry_.set(*c, name, resolvePaths(value, byPath, top.name));
  }

  // A parent that is null, destroyed or of another engine is passed over, and the copy stays a
  // root. Otherwise it leaves the root list before being adopted, keeping the template's local
  // placement.
  if (parent && !parent->destroyed() && &parent->engine() == this) {
    roots_.erase(std::find(roots_.begin(), roots_.end(), root));
    adopt(root, parent);
  }
  root->activeSelf_ = top.active;
  propagateActive(*root);
  return root;
}

// Copies a live object with its children and registered components; a destroyed original gives
// null. The copy is built apart from the original's tree and joins its parent at the end, so even
// the original itself can be the parent without the copy being walked again.
SceneObject* Engine::instantiate(const SceneObject& original, SceneObject* parent, bool worldPositionStays) {
  if (original.destroyed()) return nullptr;
  // Holds both objects and components, so that fields referring to either kind can be pointed at
  // the copies.
  std::unordered_map<Handle, Handle> copies;
  struct Pending {
    Handle copy;
    const Component* source;
  };
  std::vector<Pending> pending;

  auto build = [&](auto& self, const SceneObject& from, SceneObject* under) -> SceneObject* {
    SceneObject* go = createObject(from.name_, under);
    go->activeSelf_ = from.activeSelf_;
    go->activeInHierarchy_ = false;
    go->localPosition_ = from.localPosition_;
    go->localRotation_ = from.localRotation_;
    go->localScale_ = from.localScale_;
    go->layer_ = from.layer_;
    go->tag_ = from.tag_;
    copies.emplace(from.handle(), go->handle());
    for (const Component* c : from.components_) {
      if (c->destroyed()) continue;
      // The registered name is tried first, and the C++ type serves when that name finds nothing.
      // A component that neither finds is left out, but its object is still copied.
      const ComponentRegistry::Type* type = registry_.find(c->typeName());
      if (!type) type = registry_.find(std::type_index(typeid(*c)));
      if (!type) {
        platform::log::Warningf("\"{}\": component {} is not registered and is not copied", from.name_,
                                readableTypeName(typeid(*c)));
        continue;
      }
      auto component = type->create();
      Component* raw = component.get();
      raw->typeName_ = &type->name;
      raw->enabled_ = c->enabled_;
      attachComponent(*go, std::move(component));
      copies.emplace(c->handle(), raw->handle());
      pending.push_back({raw->handle(), c});
    }
    for (const SceneObject* child : from.children_) self(self, *child, go);
    return go;
  };
  SceneObject* root = build(build, original, nullptr);
  root->name_ = original.name_ + "(Clone)";
  root->activeSelf_ = false;

  for (const Pending& p : pending) {
    auto* c = resolve<Component>(p.copy);
    if (!c) continue;
    const ComponentRegistry::Type* type = registry_.find(c->typeName());
    if (!type) continue;
    // A field needs both a getter and a setter to be copied. If a component refers to child B, its
    // copy refers to B's copy.
    for (const auto& field : type->fields)
      if (field.get && field.set) field.set(*c, remap(field.get(*p.source), copies));
  }

  if (worldPositionStays) {
    // The copy has no parent yet, so its local values are its world values. With an unrotated,
    // unscaled parent at x = 10 and the original at local x = 1, the copy is placed at 11; without
    // the flag it keeps 1.
    root->localPosition_ = original.position();
    root->localRotation_ = original.rotation();
    root->localScale_ = original.lossyScale();
  }
  if (parent && !parent->destroyed() && &parent->engine() == this) root->setParent(parent, worldPositionStays);
  // The root was held inactive until now, so its own flag must be restored before propagateActive
  // works out the tree's state. A copy of an inactive original stays inactive.
  root->activeSelf_ = original.activeSelf_;
  propagateActive(*root);
  return root;
}

}  // namespace platform
