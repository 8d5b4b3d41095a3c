#pragma once
// CDecompress: the streaming decoder of the server's LZ77-style compressed blocks. One instance
// decodes a sequence of blocks in order; a block may copy bytes produced by earlier blocks, as
// far back as the window. Positions in a block are absolute stream positions.
//
// Token: one byte c. Bit 7: 0 literal run, 1 copy. Bit 6: the length field continues in 7-bit
// groups (shifts 6, 13, 20, 27; bit 7 of a group byte says another follows). Bits 0-5: the low
// bits of the length field L. A literal run is L + 1 bytes as they are; a copy is L + 3 bytes
// from position P, a little-endian 7-bit-group number (shifts 0, 7, 14, 21, 28) after the
// length, and may overlap the bytes it produces.
//
// Use: PreDecompress checks a block against the current state without changing it; only a block
// it accepted whole (status 0 and every byte used) may be given to Decompress, into an output
// of exactly the reported size.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>

class CDecompress {
 public:
  // Check pass results.
  static constexpr int kOk = 0;            // read to its end or to an incomplete last token
  static constexpr int kNotProduced = -1;  // a copy from a position not decoded yet
  static constexpr int kTooOld = -2;       // a copy from a position older than the history
  static constexpr int kMalformed = -3;    // a malformed or overflowing number

  explicit CDecompress(std::uint32_t chuangkoudaxiao);
  CDecompress(const CDecompress&) = delete;
  CDecompress& operator=(const CDecompress&) = delete;
  ~CDecompress();

  void Reset(std::uint32_t chuangkoudaxiao);

  // jieyachangdu: decoded size of the complete tokens; shiyongchangdu: block bytes they use.
  int PreDecompress(std::span<const std::uint8_t> yuanshishuju, std::uint32_t& jieyachangdu,
                    std::uint32_t& shiyongchangdu) const;
  // Decodes an accepted block into shuchuhuancun, sized as the check pass reported (the work
  // array takes room for the whole output), and returns the number of bytes written. Returns 0
  // with the state unchanged for a block that does not decode whole into the output.
  std::uint32_t Decompress(std::span<const std::uint8_t> yuanshishuju, std::span<std::uint8_t> shuchuhuancun);

  // True when the block is accepted whole; then `size` is its decoded size.
  bool Check(std::span<const std::uint8_t> block, std::uint32_t& size) const;

  std::uint32_t m_dangjianlizhi() const { return position_; }  // bytes decoded so far
  std::uint32_t m_chuangkoudaxiao() const { return window_; }
  std::size_t historyLength() const { return historyEnd_ - historyBegin_; }
  // The history, oldest byte first.
  std::span<const std::uint8_t> m_zhijiandeshuju() const {
    return {history_.get() + historyBegin_, historyEnd_ - historyBegin_};
  }

 private:
  int Scan(std::span<const std::uint8_t> block, std::uint64_t& decoded, std::size_t& used) const;
  static constexpr std::size_t kRefused = ~std::size_t{0};     // the block is bad
  static constexpr std::size_t kNoRoom = ~std::size_t{0} - 1;  // the output does not fit
  // An array grown past this for one large block is given back by the next one.
  static constexpr std::size_t kShrinkAbove = std::size_t{8} << 20;
  bool MakeRoom(std::size_t room) const;
  std::size_t DecodeBlock(std::span<const std::uint8_t> block, const std::uint8_t* base, std::uint64_t oldest,
                          std::uint8_t* o, std::uint8_t* oend) const;
  // Decodes the block behind the history; the decoded size, kRefused or kNoRoom.
  std::size_t DecodeBehindHistory(std::span<const std::uint8_t> block, std::size_t room) const;
  static std::uint64_t Fingerprint(std::span<const std::uint8_t> block);

  std::uint32_t position_ = 0;
  std::uint32_t window_ = 0;
  // The history lives in [historyBegin_, historyEnd_) of an array of about twice the window;
  // a block is decoded right behind it. Dropping old bytes is an index move, and the history is
  // moved to the front once the array is full, about once per window of output.
  // The array is scratch beyond the history, so the check pass may use it (mutable): it decodes
  // the block there as it checks it, and Decompress of the same block, unchanged and against the
  // same state, only copies that out. Compaction moves the history without changing it.
  mutable std::unique_ptr<std::uint8_t[]> history_;
  mutable std::size_t historyCapacity_ = 0;
  mutable std::size_t historyBegin_ = 0;
  mutable std::size_t historyEnd_ = 0;

  struct Decoded {
    const std::uint8_t* block = nullptr;
    std::size_t blockSize = 0;
    std::uint64_t fingerprint = 0;
    std::uint32_t position = 0;
    std::size_t size = 0;
    bool valid = false;
  };
  mutable Decoded decoded_;
  mutable std::uint64_t lastRatio_ = 8;  // output bytes per block byte of the last good block
};
