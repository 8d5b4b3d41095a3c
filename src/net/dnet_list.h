#pragma once
// DNet::DNList: a small list over a public array, used for the pool of frame buffers. The array
// is kept across Clear so that a list refilled every frame does not allocate.
#include <algorithm>
#include <cstddef>
#include <optional>
#include <utility>
#include <vector>

namespace DNet {

template <class T>
class DNList {
 public:
  // buffer.size() is the array's length; the items are buffer[0 .. size).
  std::vector<T> buffer;
  int size = 0;

  T* begin() { return buffer.data(); }
  T* end() { return buffer.data() + size; }
  const T* begin() const { return buffer.data(); }
  const T* end() const { return buffer.data() + size; }

  // Precondition: 0 <= i < size.
  T& operator[](int i) { return buffer[static_cast<std::size_t>(i)]; }
  const T& operator[](int i) const { return buffer[static_cast<std::size_t>(i)]; }

  void Add(T item) {
    if (size == static_cast<int>(buffer.size())) AllocateMore();
    buffer[static_cast<std::size_t>(size++)] = std::move(item);
  }

  // At or past the end it adds; a negative index inserts at the front.
  void Insert(int index, T item) {
    if (index >= size) {
      Add(std::move(item));
      return;
    }
    index = std::max(index, 0);
    if (size == static_cast<int>(buffer.size())) AllocateMore();
    std::move_backward(buffer.begin() + index, buffer.begin() + size, buffer.begin() + size + 1);
    buffer[static_cast<std::size_t>(index)] = std::move(item);
    ++size;
  }

  bool Contains(const T& item) const { return std::find(begin(), end(), item) != end(); }

  // Removes the first equal item; later items shift down.
  bool Remove(const T& item) {
    const auto it = std::find(begin(), end(), item);
    if (it == end()) return false;
    RemoveAt(static_cast<int>(it - begin()));
    return true;
  }

  bool RemoveAt(int index) {
    if (index < 0 || index >= size) return false;
    std::move(buffer.begin() + index + 1, buffer.begin() + size, buffer.begin() + index);
    buffer[static_cast<std::size_t>(--size)] = T{};
    return true;
  }

  // Removes and returns the last item; nothing when empty.
  std::optional<T> Pop() {
    if (size == 0) return std::nullopt;
    T item = std::move(buffer[static_cast<std::size_t>(--size)]);
    buffer[static_cast<std::size_t>(size)] = T{};
    return item;
  }

  // Size 0, array kept (its slots emptied so that held objects are let go).
  void Clear() {
    std::fill(begin(), end(), T{});
    size = 0;
  }
  // Size 0, array dropped.
  void Release() {
    buffer = {};
    size = 0;
  }
  // The array cut to the items.
  void Trim() {
    buffer.resize(static_cast<std::size_t>(size));
    buffer.shrink_to_fit();
  }
  std::vector<T>& ToArray() {
    Trim();
    return buffer;
  }

  // Bubble sort: neighbours swap while comparison(earlier, later) > 0, so equal items keep
  // their order.
  template <class Comparison>
  void Sort(Comparison comparison) {
    for (bool changed = true; changed;) {
      changed = false;
      for (int i = 1; i < size; ++i) {
        auto& a = buffer[static_cast<std::size_t>(i - 1)];
        auto& b = buffer[static_cast<std::size_t>(i)];
        if (comparison(a, b) > 0) {
          std::swap(a, b);
          changed = true;
        }
      }
    }
  }

 private:
  void AllocateMore() {
    std::vector<T> grown(std::max<std::size_t>(32, buffer.size() * 2));
    std::move(begin(), end(), grown.begin());
    buffer = std::move(grown);
  }
};

}  // namespace DNet
