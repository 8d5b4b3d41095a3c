#pragma once
// An object template taken from a package (".prefab" entries: the engine's JSON tree).
#include <memory>

#include "update/asset.h"

namespace platform {
class ObjectTemplate;
struct TemplateComponent;
}  // namespace platform

namespace lifeshell {

class SceneObjectTemplate final : public Asset {
 public:
  static constexpr const char* kTypeName = "SceneObject";
  SceneObjectTemplate(std::string name, std::shared_ptr<const platform::ObjectTemplate> objectTemplate)
      : Asset(std::move(name)), template_(std::move(objectTemplate)) {}
  const char* typeName() const override { return kTypeName; }
  const platform::ObjectTemplate& objectTemplate() const { return *template_; }
  const std::shared_ptr<const platform::ObjectTemplate>& shared() const { return template_; }
  // The root's first component of that type name, null when it has none.
  const platform::TemplateComponent* rootComponent(std::string_view type) const;

  // Adds the ".prefab" decoder to AssetDecoders (called once by start-up code and tests).
  static void RegisterDecoder();

 private:
  std::shared_ptr<const platform::ObjectTemplate> template_;
};

}  // namespace lifeshell
