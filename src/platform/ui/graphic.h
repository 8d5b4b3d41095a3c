#pragma once
// The engine's own UI graphics, beside the toolkit's widgets: an image and a text, each with a
// colour whose alpha fades it, and the rectangle it fills. The renderer draws an image without
// a sprite as a plain rectangle of its colour and a text in the engine's fonts.
#include "platform/engine/engine.h"

#include <memory>
#include <string>

namespace platform::ui {

struct Texture;

class Graphic : public Component {
 public:
  Color color;
  bool raycastTarget = true;
  // The rectangle the graphic fills, centred on its object, in UI units (an image 100 x 100 and
  // a text 160 x 30 unless set).
  float width = 100;
  float height = 100;

  float alpha() const { return color.a; }
  void setAlpha(float a) { color.a = a; }
  // Active, enabled and not fully transparent.
  bool isVisible() const { return isActiveAndEnabled() && color.a > 0; }
};

class Image : public Graphic {
 public:
  std::string sprite;  // name of the sprite shown; empty for a plain rectangle
  // The picture of a sprite made at run time (a downloaded one); null for an atlas sprite.
  std::shared_ptr<const Texture> texture;
};

class Text : public Graphic {
 public:
  Text() {
    width = 160;
    height = 30;
  }
  std::string text;
  std::string font;
  int fontSize = 14;
};

// Registers "Image" and "Text" with their fields.
void registerGraphics(ComponentRegistry& registry);

}  // namespace platform::ui
