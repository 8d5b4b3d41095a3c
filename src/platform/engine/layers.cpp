/*
 * Keeps a table of 32 layer names and turns names into layer numbers or mask bits, and back.
 */
#include "platform/engine/layers.h"

namespace platform {

LayerNames::LayerNames() {
  names_[0] = "Default";
  names_[1] = "TransparentFX";
  names_[kIgnoreRaycastLayer] = "Ignore Raycast";
  names_[4] = "Water";
  names_[kUILayer] = "UI";
}

int LayerNames::nameToLayer(std::string_view name) const {
  // Unnamed layers hold empty strings, so without this check "" would find one. When two layers
  // share a name, the lowest number wins.
  if (name.empty()) return -1;
  for (int i = 0; i < 32; ++i)
    if (names_[i] == name) return i;
  return -1;
}

std::string LayerNames::layerToName(int layer) const {
  return layer >= 0 && layer <= 31 ? names_[layer] : std::string();
}

bool LayerNames::setName(int layer, std::string name) {
  if (layer < 0 || layer > 31) return false;
  names_[layer] = std::move(name);
  return true;
}

LayerMask LayerNames::getMask(std::initializer_list<std::string_view> names) const {
  return getMaskOf(names);
}

}  // namespace platform
