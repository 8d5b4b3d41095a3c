#include "compressor/block_compressor.h"

#include <algorithm>
#include <cstring>

namespace compressor {

namespace {

constexpr unsigned kHashBits = 16;
constexpr std::size_t kMinMatch = 4;
// One token's length field stays well inside what the decoder's 29-bit field accepts.
constexpr std::uint64_t kMaxTokenLength = std::uint64_t{1} << 28;

std::uint32_t Hash4(const std::uint8_t* p) {
  std::uint32_t v;
  std::memcpy(&v, p, 4);
  return (v * 2654435761u) >> (32 - kHashBits);
}

void EmitToken(std::vector<std::uint8_t>& out, std::uint8_t kind, std::uint64_t L) {
  out.push_back(static_cast<std::uint8_t>(kind | (L & 0x3F) | (L >= 64 ? 0x40 : 0)));
  L >>= 6;
  while (L) {
    out.push_back(static_cast<std::uint8_t>((L & 0x7F) | (L >= 128 ? 0x80 : 0)));
    L >>= 7;
  }
}

void EmitNumber(std::vector<std::uint8_t>& out, std::uint32_t v) {
  do {
    out.push_back(static_cast<std::uint8_t>((v & 0x7F) | (v >= 128 ? 0x80 : 0)));
    v >>= 7;
  } while (v);
}

}  // namespace

BlockCompressor::BlockCompressor(std::uint32_t window, int searchDepth)
    : window_(window), depth_(std::max(searchDepth, 1)), head_(std::size_t{1} << kHashBits, 0) {}

void BlockCompressor::Reset() {
  base_ = 0;
  data_.clear();
  prev_.clear();
  std::fill(head_.begin(), head_.end(), 0);
}

void BlockCompressor::EmitLiteral(std::vector<std::uint8_t>& out, std::span<const std::uint8_t> bytes) {
  while (!bytes.empty()) {
    const auto n = std::min<std::uint64_t>(bytes.size(), kMaxTokenLength);
    EmitToken(out, 0x00, n - 1);
    out.insert(out.end(), bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(n));
    bytes = bytes.subspan(n);
  }
}

void BlockCompressor::EmitCopy(std::vector<std::uint8_t>& out, std::uint32_t length, std::uint32_t from) {
  EmitToken(out, 0x80, length - 3);
  EmitNumber(out, from);
}

std::vector<std::uint8_t> BlockCompressor::Compress(std::span<const std::uint8_t> input) {
  std::vector<std::uint8_t> out;
  Compress(input, out);
  return out;
}

void BlockCompressor::Compress(std::span<const std::uint8_t> input, std::vector<std::uint8_t>& out) {
  out.reserve(out.size() + input.size() + input.size() / 64 + 16);
  const std::uint64_t blockStart = position();
  // The decoder keeps min(decoded, window) bytes of history at the start of a block.
  const std::uint64_t oldest = blockStart - std::min<std::uint64_t>(blockStart, window_);
  data_.insert(data_.end(), input.begin(), input.end());
  prev_.resize(data_.size(), 0);

  const std::uint8_t* d = data_.data();
  const std::size_t endIdx = data_.size();
  std::size_t i = static_cast<std::size_t>(blockStart - base_);
  std::size_t literalStart = i;

  auto insert = [&](std::size_t at) {
    if (at + kMinMatch > endIdx) return;
    const std::uint32_t h = Hash4(d + at);
    prev_[at] = head_[h];
    head_[h] = static_cast<std::uint32_t>(base_ + at + 1);
  };

  // The longest earlier match at `at` that is worth a copy token, as (length, position).
  auto find = [&](std::size_t at) -> std::pair<std::size_t, std::uint64_t> {
    if (at + kMinMatch > endIdx) return {0, 0};
    std::size_t bestLen = 0;
    std::uint64_t bestPos = 0;
    std::uint32_t cand = head_[Hash4(d + at)];
    const std::size_t limit = std::min<std::uint64_t>(endIdx - at, kMaxTokenLength);
    for (int tries = 0; cand && tries < depth_; ++tries) {
      const std::uint64_t pos = cand - 1;
      if (pos < oldest || pos < base_) break;
      const std::size_t ci = static_cast<std::size_t>(pos - base_);
      std::size_t len = 0;
      while (len < limit && d[ci + len] == d[at + len]) ++len;
      if (len > bestLen) {
        bestLen = len;
        bestPos = pos;
        if (len == limit) break;
      }
      cand = prev_[ci];
    }
    // A copy costs its token byte and the position's 7-bit groups; shorter matches stay literal.
    std::size_t groups = 1;
    for (std::uint64_t v = bestPos >> 7; v; v >>= 7) ++groups;
    if (bestLen < std::max(kMinMatch, groups + 2)) return {0, 0};
    return {bestLen, bestPos};
  };

  while (i + kMinMatch <= endIdx) {
    auto [len, pos] = find(i);
    if (len == 0) {
      insert(i);
      ++i;
      continue;
    }
    // One step of lazy matching: a longer match at the next byte wins over this one.
    if (depth_ > 1) {
      insert(i);
      const auto [nextLen, nextPos] = find(i + 1);
      if (nextLen > len + 1) {
        ++i;
        len = nextLen;
        pos = nextPos;
      } else {
        // Undo the insertion: the copy below inserts every position it covers.
        head_[Hash4(d + i)] = prev_[i];
      }
    }
    EmitLiteral(out, {d + literalStart, i - literalStart});
    EmitCopy(out, static_cast<std::uint32_t>(len), static_cast<std::uint32_t>(pos));
    for (std::size_t k = 0; k < len; ++k) insert(i + k);
    i += len;
    literalStart = i;
  }
  EmitLiteral(out, {d + literalStart, endIdx - literalStart});
  Trim();
}

void BlockCompressor::Trim() {
  // Keep only what the next block may refer to: the last window bytes.
  if (data_.size() <= window_) return;
  const std::size_t drop = data_.size() - window_;
  data_.erase(data_.begin(), data_.begin() + static_cast<std::ptrdiff_t>(drop));
  prev_.erase(prev_.begin(), prev_.begin() + static_cast<std::ptrdiff_t>(drop));
  base_ += drop;
}

}  // namespace compressor
