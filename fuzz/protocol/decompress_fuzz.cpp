// Feeds a sequence of blocks to one decoder. Every accepted block is decoded and compared
// with a byte-at-a-time model of the format; refused blocks must decode to nothing.
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "net/decompress.h"

namespace {

struct Model {
  std::vector<std::uint8_t> all;  // everything decoded so far

  // Decodes a block the check accepted whole, the slow and obvious way.
  std::vector<std::uint8_t> Decode(const std::uint8_t* p, std::size_t n) {
    std::vector<std::uint8_t> out;
    std::size_t i = 0;
    while (i < n) {
      const std::uint8_t c = p[i++];
      std::uint64_t L = c & 0x3F;
      if (c & 0x40) {
        for (unsigned shift = 6;; shift += 7) {
          const std::uint8_t b = p[i++];
          L += std::uint64_t{b & 0x7Fu} << shift;
          if (!(b & 0x80)) break;
        }
      }
      if (c & 0x80) {
        std::uint64_t P = 0;
        for (unsigned shift = 0;; shift += 7) {
          const std::uint8_t b = p[i++];
          P += std::uint64_t{b & 0x7Fu} << shift;
          if (!(b & 0x80)) break;
        }
        for (std::uint64_t k = 0; k < L + 3; ++k, ++P)
          out.push_back(P < all.size() ? all[P] : out[P - all.size()]);
      } else {
        out.insert(out.end(), p + i, p + i + L + 1);
        i += L + 1;
      }
    }
    all.insert(all.end(), out.begin(), out.end());
    return out;
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 1) return 0;
  const std::uint32_t window = data[0] < 200 ? data[0] + 1u : 1u << 20;
  CDecompress d(window);
  Model model;
  std::size_t i = 1;
  while (i < size) {
    // Each block: a length byte, then that many bytes.
    const std::size_t declared = data[i++];
    const std::size_t n = std::min(declared, size - i);
    const std::uint8_t* block = data + i;
    i += n;
    std::uint32_t out = 0, used = 0;
    const int status = d.PreDecompress({block, n}, out, used);
    const auto position = d.m_dangjianlizhi();
    if (status != 0 || used != n || out > (1u << 16)) {
      // Refused (or too large for the scratch array): nothing decoded, nothing changed.
      std::vector<std::uint8_t> scratch(64);
      if (d.Decompress({block, n}, scratch) != 0 || d.m_dangjianlizhi() != position) std::abort();
      if (status == 0 && used == n) break;  // accepted but too large to model here
      continue;
    }
    std::vector<std::uint8_t> got(out);
    if (d.Decompress({block, n}, got) != out) std::abort();
    if (model.Decode(block, n) != got) std::abort();
    if (d.historyLength() != std::min<std::size_t>(model.all.size(), window)) std::abort();
  }
  return 0;
}
