#pragma once
// BlockCompressor: encodes a sequence of blocks in the format CDecompress decodes. Copies refer
// to absolute stream positions and may reach into earlier blocks, never further back than the
// decoder's window, so a decoder made with the same window decodes the sequence in order.
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace compressor {

class BlockCompressor {
 public:
  // searchDepth: how many earlier candidates are tried per position (1 is fastest).
  explicit BlockCompressor(std::uint32_t window, int searchDepth = 16);

  // Compresses the next block of the sequence.
  std::vector<std::uint8_t> Compress(std::span<const std::uint8_t> input);
  void Compress(std::span<const std::uint8_t> input, std::vector<std::uint8_t>& out);
  void Reset();

  std::uint64_t position() const { return base_ + data_.size(); }  // bytes taken so far

  // Token writers, for hand-made blocks.
  static void EmitLiteral(std::vector<std::uint8_t>& out, std::span<const std::uint8_t> bytes);
  // A copy of `length` (at least 3) bytes from absolute position `from`.
  static void EmitCopy(std::vector<std::uint8_t>& out, std::uint32_t length, std::uint32_t from);

 private:
  void Trim();

  std::uint32_t window_;
  int depth_;
  std::uint64_t base_ = 0;            // absolute position of data_[0]
  std::vector<std::uint8_t> data_;    // the reachable history, then the current block
  std::vector<std::uint32_t> prev_;   // per byte of data_: previous position with the same hash + 1
  std::vector<std::uint32_t> head_;   // per hash: last position + 1 (absolute, 0 = none)
};

}  // namespace compressor
