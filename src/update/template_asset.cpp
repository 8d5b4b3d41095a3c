/*
 * Finds components on the root of a parsed object template and registers the decoder that turns
 * ".prefab" bytes into such a template.
 */
#include "update/template_asset.h"

#include "platform/engine/object_template.h"

namespace lifeshell {

const platform::TemplateComponent* SceneObjectTemplate::rootComponent(std::string_view type) const {
  for (const auto& component : template_->root().components)
    if (component.type == type) return &component;
  return nullptr;
}

void SceneObjectTemplate::RegisterDecoder() {
  AssetDecoders::add(".prefab", [](const std::string& name, std::string bytes, std::string* error) -> std::shared_ptr<Asset> {
    std::string why;
    auto parsed = platform::ObjectTemplate::parse(bytes, &why);
    if (!parsed) {
      // The parser's reason goes into the caller's message; a caller that passes no error string
      // just gets null.
      if (error) *error = "not an object template (" + why + "): " + name;
      return nullptr;
    }
    return std::make_shared<SceneObjectTemplate>(
        name, std::make_shared<const platform::ObjectTemplate>(std::move(*parsed)));
  });
}

}  // namespace lifeshell
