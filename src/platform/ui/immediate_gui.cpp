/*
 * Keeps each live GuiLayer listed under its engine, from constructor to destructor, so that a
 * screen can ask layersOf for what to draw while components fill their layers through box and
 * label.
 */
#include "platform/ui/immediate_gui.h"

#include <algorithm>
#include <unordered_map>

namespace platform::ui {

namespace {

// Every live layer by engine, in the order made. Main thread only, as the engine is.
std::unordered_map<const Engine*, std::vector<const GuiLayer*>>& layers() {
  static std::unordered_map<const Engine*, std::vector<const GuiLayer*>> all;
  return all;
}

}  // namespace

GuiLayer::GuiLayer(const Engine& engine, int depth) : engine_(engine), depth_(depth) {
  layers()[&engine_].push_back(this);
}

GuiLayer::~GuiLayer() {
  auto& all = layers();
  const auto it = all.find(&engine_);
  if (it == all.end()) return;
  std::erase(it->second, this);
  // Drops the engine's key with its last layer, so the map holds no pointers to engines without
  // layers.
  if (it->second.empty()) all.erase(it);
}

void GuiLayer::box(float x, float y, float width, float height, std::string text, const GuiStyle& style) {
  elements_.push_back({GuiElement::Kind::Box, x, y, width, height, std::move(text), style.textColor, style.fontSize});
}

void GuiLayer::label(float x, float y, float width, float height, std::string text, const GuiStyle& style) {
  elements_.push_back({GuiElement::Kind::Label, x, y, width, height, std::move(text), style.textColor, style.fontSize});
}

std::vector<const GuiLayer*> GuiLayer::layersOf(const Engine& engine) {
  const auto& all = layers();
  const auto it = all.find(&engine);
  if (it == all.end()) return {};
  std::vector<const GuiLayer*> out = it->second;
  // Sorts a copy, leaving creation order in the registry; layers made with depths 5, 0, 5 come out
  // first, third, second.
  std::stable_sort(out.begin(), out.end(), [](const GuiLayer* a, const GuiLayer* b) { return a->depth() > b->depth(); });
  return out;
}

}  // namespace platform::ui
