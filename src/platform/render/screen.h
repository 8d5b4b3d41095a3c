#pragma once
// The engine's screen, headless: a frame of the screen's size that the scene is drawn into on
// demand, screen capture of the whole screen or of a rectangle, render textures, and writing
// pictures to files.
//
// The screen is cleared to `background`, then every enabled orthographic camera draws, by
// depth, every root object's widgets on its layers into its viewport. With no camera at all,
// `view` is used (the world origin in the middle, a pixel per unit). Last come the engine's
// immediate-mode layers (ui/immediate_gui.h), in its default font. Screen rectangles have their
// origin at the screen's bottom-left corner (the engine's screen space); the textures that
// come out hold rows from the top.
#include <string>

#include "platform/engine/engine.h"
#include "platform/render/canvas.h"
#include "platform/render/scene_renderer.h"

namespace platform::render {

class Screen {
 public:
  // The screen of the engine's application (its screen width and height).
  explicit Screen(Engine& engine);
  Screen(Engine& engine, int width, int height);

  int width() const { return canvas_.width(); }
  int height() const { return canvas_.height(); }
  Color background{0, 0, 0, 1};
  View view;

  // Clears the frame and draws the scene; the frame stays until the next draw.
  const Canvas& draw();
  const Canvas& canvas() const { return canvas_; }
  SceneRenderer& renderer() { return renderer_; }

  // The scene drawn now, as a texture of the screen's size.
  Texture capture();
  // The part of the rectangle that lies on the screen; an empty texture (and a warning) when
  // none of it does.
  Texture capture(IntRect rect);

 private:
  void drawGui();

  Engine& engine_;
  Canvas canvas_;
  SceneRenderer renderer_;
  bool perspectiveTold_ = false;
};

// A camera's view of the scene rendered into a picture of its own of `width` x `height` (a
// render texture read back), cleared to the camera's background colour.
Texture renderToTexture(const Engine& engine, const Camera& camera, int width, int height);
// The same for `root` alone seen as `view` shows it.
Texture renderToTexture(const SceneObject& root, const View& view, int width, int height,
                        Color background = {0, 0, 0, 0});

// Writes a picture as PNG, or as JPEG of `quality`, to `path`: written beside it first and
// renamed into place, so a failed write leaves no partial file. False (with the reason) when
// the picture is empty or the file cannot be written.
bool writePng(const Texture& picture, const std::string& path, std::string* error = nullptr);
bool writeJpeg(const Texture& picture, int quality, const std::string& path, std::string* error = nullptr);
// The encoded bytes ("" for an empty picture).
std::string encodePng(const Texture& picture);
std::string encodeJpeg(const Texture& picture, int quality);

}  // namespace platform::render
