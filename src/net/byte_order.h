#pragma once
// Fixed-size integers in and out of byte arrays, in network (big-endian) and little-endian order,
// as the binary buffers read and write them.
#include <cstddef>
#include <cstdint>
#include <type_traits>

namespace lifeshell::byte_order {

template <class T>
T LoadBig(const std::uint8_t* p) {
  using U = std::make_unsigned_t<T>;
  U v = 0;
  for (std::size_t i = 0; i < sizeof(T); ++i) v = static_cast<U>((v << 8) | p[i]);
  return static_cast<T>(v);
}

template <class T>
T LoadLittle(const std::uint8_t* p) {
  using U = std::make_unsigned_t<T>;
  U v = 0;
  for (std::size_t i = sizeof(T); i-- > 0;) v = static_cast<U>((v << 8) | p[i]);
  return static_cast<T>(v);
}

template <class T>
void StoreBig(std::uint8_t* p, T value) {
  using U = std::make_unsigned_t<T>;
  U v = static_cast<U>(value);
  for (std::size_t i = sizeof(T); i-- > 0;) {
    p[i] = static_cast<std::uint8_t>(v & 0xFF);
    v = static_cast<U>(v >> 8);
  }
}

}  // namespace lifeshell::byte_order
