#pragma once
// Puts the effects on an object (particles, meshes, sprites drawn by renderers) just above a
// widget: before the first frame the renderers' material queue becomes the widget's queue plus
// its depth plus one, or RenderQueue as set when there is no such widget.
#include "platform/engine/object.h"

namespace platform {
class ComponentRegistry;
}

namespace lifeshell {

class ShaderRenderQueue final : public platform::Component {
 public:
  static constexpr const char* kTypeName = "ShaderRenderQueue";
  platform::Weak<platform::SceneObject> Parent;
  int RenderQueue = 4500;
  bool includeChild = true;

 protected:
  void start() override;
};

void RegisterShaderRenderQueue(platform::ComponentRegistry& registry);

}  // namespace lifeshell
