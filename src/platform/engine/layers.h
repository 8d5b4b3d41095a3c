#pragma once
// Layers and layer masks. Every scene object is on one layer (0-31); cameras and ray casts pick
// objects by a mask, a bit set of layers. Layers may carry names; the first few are named as
// usual ("Default", "TransparentFX", "Ignore Raycast", "Water", "UI").
#include <array>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>

namespace platform {

struct LayerMask {
  std::uint32_t value = 0;

  static constexpr LayerMask everything() { return {0xffffffffu}; }
  static constexpr LayerMask nothing() { return {0}; }
  static constexpr LayerMask of(int layer) {
    return layer >= 0 && layer <= 31 ? LayerMask{1u << layer} : LayerMask{};
  }
  constexpr bool contains(int layer) const { return layer >= 0 && layer <= 31 && (value >> layer) & 1u; }
  constexpr LayerMask operator|(LayerMask o) const { return {value | o.value}; }
  constexpr LayerMask operator&(LayerMask o) const { return {value & o.value}; }
  constexpr LayerMask operator~() const { return {~value}; }
  constexpr bool operator==(const LayerMask&) const = default;
};

constexpr int kIgnoreRaycastLayer = 2;
constexpr int kUILayer = 5;
// What a ray cast sees unless told otherwise: every layer but "Ignore Raycast".
constexpr LayerMask kDefaultRaycastLayers = ~LayerMask::of(kIgnoreRaycastLayer);

class LayerNames {
 public:
  LayerNames();
  // -1 for a name no layer has.
  int nameToLayer(std::string_view name) const;
  // "" for an unnamed or out-of-range layer.
  std::string layerToName(int layer) const;
  // False for a layer out of range.
  bool setName(int layer, std::string name);
  // The mask of the named layers; unknown names add nothing.
  LayerMask getMask(std::initializer_list<std::string_view> names) const;
  template <class Range>
  LayerMask getMaskOf(const Range& names) const {
    LayerMask m;
    for (const auto& n : names)
      if (int l = nameToLayer(n); l >= 0) m = m | LayerMask::of(l);
    return m;
  }

 private:
  std::array<std::string, 32> names_;
};

}  // namespace platform
