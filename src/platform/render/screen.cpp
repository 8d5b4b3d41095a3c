/*
 * Draws an engine's scene into a canvas in memory, hands the result out as textures and saves
 * pictures to disk. Screen keeps one canvas and one renderer from frame to frame: draw() clears
 * the canvas, renders the roots through the cameras and puts the GUI layers on top, and capture()
 * redraws before it reads pixels. The renderToTexture() functions use a canvas of their own and
 * draw no GUI layers. The write functions encode first and leave the file handling to
 * writeBytes().
 */
#include "platform/render/screen.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <system_error>

#include "platform/images/images.h"
#include "platform/log/log.h"
#include "platform/ui/immediate_gui.h"

namespace platform::render {

Screen::Screen(Engine& engine) : Screen(engine, engine.application().screenWidth(), engine.application().screenHeight()) {}

// The engine is held by reference and must outlive the screen. The canvas gets its size here, and
// width() and height() read it back.
Screen::Screen(Engine& engine, int width, int height) : engine_(engine), canvas_(width, height) {}

const Canvas& Screen::draw() {
  canvas_.clear(background);
  // Roots may be destroyed while drawing is logged: walk a copy of the list.
  const std::vector<SceneObject*> roots = engine_.roots();
  const std::vector<Camera*> cameras = Camera::allCameras(engine_);
  if (cameras.empty()) {
    for (const SceneObject* root : roots) renderer_.render(*root, canvas_, view);
    drawGui();
    return canvas_;
  }
  // Each camera by depth over the ones before it, in its viewport, seeing its layers.
  for (const Camera* camera : cameras) {
    if (!camera->orthographic) {
      // The flag lasts as long as the screen, so one warning is logged in all, naming the first
      // perspective camera met.
      if (!perspectiveTold_) log::Warningf("camera {}: only orthographic cameras are drawn", camera->sceneObject().name());
      perspectiveTold_ = true;
      continue;
    }
    const View seen = cameraView(*camera, width(), height());
    // The negated test also skips a NaN scale, which a test for <= 0 would let through.
    if (seen.viewport.empty() || !(seen.pixelsPerUnit > 0)) continue;
    for (const SceneObject* root : roots) renderer_.render(*root, canvas_, seen);
  }
  drawGui();
  return canvas_;
}

void Screen::drawGui() {
  const std::vector<const ui::GuiLayer*> layers = ui::GuiLayer::layersOf(engine_);
  if (layers.empty()) return;
  const ui::FontLibrary* fonts = ui::FontLibrary::of(engine_);
  std::shared_ptr<const text::Font> font = fonts ? fonts->find("") : nullptr;  // the default one
  // Without a default font the library's first one serves; with no fonts at all renderGui() gets a
  // null pointer.
  if (!font && fonts && !fonts->fonts().empty()) font = fonts->fonts().front();
  renderer_.renderGui(layers, canvas_, font.get());
}

Texture Screen::capture() {
  draw();
  return canvas_.read();
}

Texture Screen::capture(IntRect rect) {
  // Bottom-left origin to the frame's top-left one.
  const IntRect frame{rect.x, height() - rect.y - rect.height, rect.width, rect.height};
  const IntRect on = frame.intersect({0, 0, width(), height()});
  if (on.empty()) {
    log::Warningf("screen capture of {}x{} at ({}, {}) lies outside the {}x{} screen", rect.width, rect.height, rect.x,
                  rect.y, width(), height());
    return {};
  }
  // Drawn only after the check, so a rectangle off the screen leaves the last frame as it was.
  draw();
  return canvas_.read(on);
}

Texture renderToTexture(const Engine& engine, const Camera& camera, int width, int height) {
  if (width <= 0 || height <= 0) return {};
  Canvas canvas(width, height);
  canvas.clear(camera.backgroundColor);
  SceneRenderer renderer;
  View seen = cameraView(camera, width, height);
  // A perspective camera or an unusable scale gives a picture of plain background colour, not an
  // empty texture.
  if (!camera.orthographic || !(seen.pixelsPerUnit > 0)) return canvas.read();
  const std::vector<SceneObject*> roots = engine.roots();
  for (const SceneObject* root : roots) renderer.render(*root, canvas, seen);
  return canvas.read();
}

Texture renderToTexture(const SceneObject& root, const View& view, int width, int height, Color background) {
  if (width <= 0 || height <= 0) return {};
  Canvas canvas(width, height);
  canvas.clear(background);
  SceneRenderer renderer;
  renderer.render(root, canvas, view);
  return canvas.read();
}

std::string encodePng(const Texture& picture) {
  return images::encodePng(picture.pixels.data(), picture.width, picture.height);
}

std::string encodeJpeg(const Texture& picture, int quality) {
  return images::encodeJpeg(picture.pixels.data(), picture.width, picture.height, quality);
}

namespace {

bool writeBytes(const std::string& bytes, const std::string& path, std::string* error) {
  namespace fs = std::filesystem;
  const auto fail = [error](std::string why) {
    if (error) *error = std::move(why);
    return false;
  };
  if (bytes.empty()) return fail("empty picture");
  const fs::path target(path);
  std::error_code ec;
  // The error code is not looked at here: if the folder could not be made, opening the file below
  // fails and reports it.
  if (target.has_parent_path()) fs::create_directories(target.parent_path(), ec);
  const fs::path part = target.string() + ".part";
  {
    std::ofstream out(part, std::ios::binary | std::ios::trunc);
    if (!out) return fail("cannot write " + part.string());
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    // Pushes buffered bytes out now, so that a full disk shows in the stream's state before the
    // old file is replaced.
    out.flush();
    if (!out) {
      out.close();
      fs::remove(part, ec);
      return fail("cannot write " + part.string());
    }
  }
  // The block above has closed the stream by now. An existing target is replaced, and until then
  // it keeps its old contents.
  fs::rename(part, target, ec);
  if (ec) {
    fs::remove(part, ec);
    return fail("cannot write " + target.string());
  }
  return true;
}

}  // namespace

bool writePng(const Texture& picture, const std::string& path, std::string* error) {
  return writeBytes(encodePng(picture), path, error);
}

bool writeJpeg(const Texture& picture, int quality, const std::string& path, std::string* error) {
  return writeBytes(encodeJpeg(picture, quality), path, error);
}

}  // namespace platform::render
