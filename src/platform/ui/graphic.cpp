#include "platform/ui/graphic.h"

namespace platform::ui {

namespace {
template <class T>
auto& graphicFields(ComponentRegistry::Builder<T>& b) {
  // Members of the base class: name the member type so the pointer converts to T's.
  return b.template field<Color>("color", &T::color)
      .template field<bool>("raycastTarget", &T::raycastTarget)
      .template field<float>("width", &T::width)
      .template field<float>("height", &T::height);
}
}  // namespace

void registerGraphics(ComponentRegistry& registry) {
  {
    auto b = registry.add<Image>("Image");
    graphicFields(b).field("sprite", &Image::sprite);
  }
  {
    auto b = registry.add<Text>("Text");
    graphicFields(b).field("text", &Text::text).field("font", &Text::font).field("fontSize", &Text::fontSize);
  }
}

}  // namespace platform::ui
