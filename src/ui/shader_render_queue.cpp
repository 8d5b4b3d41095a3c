/*
 * Lifts renderers over a widget once, at start: it works out one queue number and writes it to the
 * renderers of this object and, if asked, of its whole subtree.
 */
#include "ui/shader_render_queue.h"

#include <functional>

#include "platform/engine/registry.h"
#include "platform/engine/renderers.h"
#include "platform/render/scene_renderer.h"
#include "platform/ui/widgets.h"

namespace lifeshell {

void ShaderRenderQueue::start() {
  platform::SceneObject* parent = Parent.get();
  // A widget at queue 3000 with depth 5 gives 3006. With no Parent, or one without a widget, the
  // configured number stays.
  if (const auto* widget = parent ? parent->getComponent<platform::ui::Widget>() : nullptr)
    RenderQueue = platform::render::renderQueueOf(*widget) + widget->depth + 1;
  // Held in a std::function so that it can call itself for the children.
  const std::function<void(platform::SceneObject&, bool)> apply = [&](platform::SceneObject& object, bool children) {
    for (platform::Renderer* renderer : object.getComponents<platform::Renderer>()) renderer->renderQueue = RenderQueue;
    if (children)
      for (platform::SceneObject* child : object.children()) apply(*child, true);
  };
  apply(sceneObject(), includeChild);
}

void RegisterShaderRenderQueue(platform::ComponentRegistry& registry) {
  registry.add<ShaderRenderQueue>(ShaderRenderQueue::kTypeName)
      .field("Parent", &ShaderRenderQueue::Parent)
      .field("RenderQueue", &ShaderRenderQueue::RenderQueue)
      .field("includeChild", &ShaderRenderQueue::includeChild);
}

}  // namespace lifeshell
