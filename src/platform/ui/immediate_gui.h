#pragma once
// The engine's immediate-mode interface: boxes and labels that components draw each frame over
// the whole scene, in screen pixels from the top-left corner. Each component draws into a layer
// of its own, which keeps the last frame's elements until the component draws again, so a
// picture of the screen taken in the middle of a frame shows the whole of the last pass.
//
// The screen draws the layers of its engine after every camera: by depth, a lower depth over a
// higher one (layers of one depth in the order they were made), the elements of a layer in the
// order they were added. A box is a translucent dark panel with its text in the top left
// corner; a label is its text alone. Texts are set in the engine's default font on one line
// each (a line break starts another) and cut at their element's rectangle.
#include <string>
#include <vector>

#include "platform/engine/math.h"

namespace platform {
class Engine;
}

namespace platform::ui {

struct GuiStyle {
  int fontSize = 14;
  Color textColor{1, 1, 1, 1};
};

struct GuiElement {
  enum class Kind { Box, Label };
  Kind kind = Kind::Box;
  float x = 0, y = 0, width = 0, height = 0;
  std::string text;
  Color textColor{1, 1, 1, 1};
  int fontSize = 14;
  bool operator==(const GuiElement&) const = default;
};

class GuiLayer {
 public:
  explicit GuiLayer(const Engine& engine, int depth = 0);
  ~GuiLayer();
  GuiLayer(const GuiLayer&) = delete;
  GuiLayer& operator=(const GuiLayer&) = delete;

  int depth() const { return depth_; }
  // Starts the next pass: the last one's elements go.
  void clear() { elements_.clear(); }
  void box(float x, float y, float width, float height, std::string text, const GuiStyle& style = {});
  void label(float x, float y, float width, float height, std::string text, const GuiStyle& style = {});
  const std::vector<GuiElement>& elements() const { return elements_; }

  // The layers of `engine` in drawing order: the highest depth first.
  static std::vector<const GuiLayer*> layersOf(const Engine& engine);

 private:
  const Engine& engine_;
  int depth_;
  std::vector<GuiElement> elements_;
};

}  // namespace platform::ui
