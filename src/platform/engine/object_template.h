#pragma once
// Object templates: a tree of objects with their transforms and components, loaded from JSON and
// instantiated as deep copies (Engine::instantiate). The JSON shape:
//
//   { "name": "LuaManager", "active": true, "layer": 5, "tag": "MainCamera",
//     "transform": { "position": [0, 0, 0], "rotation": [0, 0, 0], "scale": [1, 1, 1] },
//     "components": [ { "type": "Spinner", "enabled": true,
//                       "fields": { "speed": 2, "target": { "ref": "Arm/Hand" } } } ],
//     "children": [ { "name": "Arm", "children": [ { "name": "Hand" } ] } ] }
//
// Every member but "name" is optional. "rotation" is Euler degrees [x, y, z] or a quaternion
// [x, y, z, w]. A field value {"ref": path} names another object of the same template by its
// slash path from the template's root ("" is the root); the copy refers to the copied object.
#include "platform/engine/math.h"
#include "platform/engine/value.h"

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace platform {

struct TemplateComponent {
  std::string type;
  bool enabled = true;
  std::vector<std::pair<std::string, Value>> fields;
};

struct TemplateNode {
  std::string name;
  bool active = true;
  int layer = 0;    // 0-31
  std::string tag;  // empty: "Untagged"
  Vector3 position;
  Quaternion rotation;
  Vector3 scale = Vector3::one();
  std::vector<TemplateComponent> components;
  std::vector<TemplateNode> children;
};

class ObjectTemplate {
 public:
  ObjectTemplate() = default;
  explicit ObjectTemplate(TemplateNode root) : root_(std::move(root)) {}

  // Null with `error` set when the text is not such a tree.
  static std::optional<ObjectTemplate> parse(std::string_view json, std::string* error = nullptr);
  static std::optional<ObjectTemplate> loadFile(const std::string& path, std::string* error = nullptr);

  const std::string& name() const { return root_.name; }
  const TemplateNode& root() const { return root_; }
  TemplateNode& root() { return root_; }

 private:
  TemplateNode root_;
};

}  // namespace platform
