#pragma once
// Generation-checked handles to engine objects (scene objects, components, routines).
// A handle stays valid as a value after its target is gone; looking it up then gives null, and
// a slot reused by a newer object is told apart by its generation.
#include <cstdint>
#include <functional>

namespace platform {

struct Handle {
  std::uint32_t index = 0;
  std::uint32_t generation = 0;  // 0: the null handle

  constexpr explicit operator bool() const { return generation != 0; }
  constexpr bool operator==(const Handle&) const = default;
};

}  // namespace platform

template <>
struct std::hash<platform::Handle> {
  std::size_t operator()(const platform::Handle& h) const noexcept {
    return std::hash<std::uint64_t>{}((std::uint64_t(h.generation) << 32) | h.index);
  }
};
