#include "net/decompress.h"

#include <algorithm>
#include <cstring>
#include <limits>

namespace {

constexpr std::uint64_t kU32Max = std::numeric_limits<std::uint32_t>::max();

// Length field continuation: 7-bit groups at shifts 6, 13, 20, 27. Returns false when the block
// ends inside it (incomplete token); sets `bad` for a malformed group.
inline bool ReadLengthGroups(const std::uint8_t*& ip, const std::uint8_t* end, std::uint64_t& L, bool& bad) {
  for (unsigned shift = 6;; shift += 7) {
    if (shift > 32) {
      bad = true;
      return true;
    }
    if (ip >= end) return false;
    const std::uint8_t b = *ip++;
    if (shift == 27 && b > 3) {
      bad = true;
      return true;
    }
    L += std::uint64_t{b & 0x7Fu} << shift;
    if (!(b & 0x80)) return true;
  }
}

// Copy position: 7-bit groups at shifts 0, 7, 14, 21, 28.
inline bool ReadPosition(const std::uint8_t*& ip, const std::uint8_t* end, std::uint64_t& P, bool& bad) {
  P = 0;
  for (unsigned shift = 0;; shift += 7) {
    if (shift > 32) {
      bad = true;
      return true;
    }
    if (ip >= end) return false;
    const std::uint8_t b = *ip++;
    if (shift == 28 && b > 7) {
      bad = true;
      return true;
    }
    P += std::uint64_t{b & 0x7Fu} << shift;
    if (!(b & 0x80)) return true;
  }
}

// Copies n bytes that start d bytes behind dst inside one array. When the source overlaps the
// destination the bytes repeat with period d; doubling the chunk keeps every chunk a whole
// number of periods, so the result equals a byte-by-byte copy.
inline void CopyWithin(std::uint8_t* dst, std::size_t d, std::size_t n) {
  const std::uint8_t* src = dst - d;
  if (d >= n) {
    std::memcpy(dst, src, n);
    return;
  }
  if (d == 1) {
    std::memset(dst, *src, n);
    return;
  }
  std::size_t done = 0;
  while (done < n) {
    const std::size_t k = std::min(d + done, n - done);
    std::memcpy(dst + done, src, k);
    done += k;
  }
}

}  // namespace

CDecompress::CDecompress(std::uint32_t chuangkoudaxiao) { Reset(chuangkoudaxiao); }

CDecompress::~CDecompress() = default;

void CDecompress::Reset(std::uint32_t chuangkoudaxiao) {
  position_ = 0;
  window_ = chuangkoudaxiao;
  historyBegin_ = historyEnd_ = 0;
}

int CDecompress::PreDecompress(std::span<const std::uint8_t> yuanshishuju, std::uint32_t& jieyachangdu,
                               std::uint32_t& shiyongchangdu) const {
  jieyachangdu = 0;
  shiyongchangdu = 0;
  const std::uint8_t* const begin = yuanshishuju.data();
  const std::uint8_t* const end = begin + yuanshishuju.size();
  const std::uint8_t* ip = begin;
  const std::uint64_t produced = position_;
  const std::uint64_t oldest = produced - historyLength();
  std::uint64_t decoded = 0;
  while (ip < end) {
    const std::uint8_t c = *ip++;
    std::uint64_t L = c & 0x3Fu;
    bool bad = false;
    if (c & 0x40) {
      if (!ReadLengthGroups(ip, end, L, bad)) return kOk;
      if (bad) return kMalformed;
    }
    std::uint64_t count;
    if (c & 0x80) {
      count = L + 3;
      if (count > kU32Max || decoded + count > kU32Max) return kMalformed;
      std::uint64_t P;
      if (!ReadPosition(ip, end, P, bad)) return kOk;
      if (bad) return kMalformed;
      if (P >= produced + decoded) return kNotProduced;
      if (P < oldest) return kTooOld;
    } else {
      count = L + 1;
      if (count > kU32Max || decoded + count > kU32Max) return kMalformed;
      if (static_cast<std::uint64_t>(end - ip) < count) return kOk;
      ip += count;
    }
    shiyongchangdu = static_cast<std::uint32_t>(ip - begin);
    decoded += count;
    jieyachangdu = static_cast<std::uint32_t>(decoded);
    if (produced + decoded > kU32Max) return kMalformed;
  }
  return kOk;
}

bool CDecompress::Check(std::span<const std::uint8_t> block, std::uint32_t& size) const {
  std::uint32_t used = 0;
  const int status = PreDecompress(block, size, used);
  return status == kOk && used == block.size();
}

std::uint32_t CDecompress::Decompress(std::span<const std::uint8_t> yuanshishuju,
                                      std::span<std::uint8_t> shuchuhuancun) {
  // The checks below are the ones the check pass makes, kept so that a block that was not
  // accepted can never make this read or write outside its arrays; on such a block nothing
  // is decoded and the state stays as it was.
  const std::uint8_t* ip = yuanshishuju.data();
  const std::uint8_t* const iend = ip + yuanshishuju.size();
  std::uint8_t* const o = shuchuhuancun.data();
  std::uint8_t* op = o;
  std::uint8_t* const oend = o + std::min<std::size_t>(shuchuhuancun.size(), kU32Max - position_);
  const std::uint64_t start = position_;
  const std::size_t histLen = historyLength();
  const std::uint8_t* const hist = history_.get() + historyBegin_;
  const std::uint64_t oldest = start - histLen;

  while (ip < iend) {
    const std::uint8_t c = *ip++;
    std::uint64_t L = c & 0x3Fu;
    if (c & 0x40) {
      bool bad = false;
      if (!ReadLengthGroups(ip, iend, L, bad) || bad) return 0;
    }
    const auto room = static_cast<std::uint64_t>(oend - op);
    if (!(c & 0x80)) {
      const std::uint64_t n = L + 1;
      if (n > static_cast<std::uint64_t>(iend - ip) || n > room) return 0;
      if (n <= 16 && iend - ip >= 16 && room >= 16) {
        std::memcpy(op, ip, 16);  // fixed-size copy; the extra bytes are overwritten later
      } else {
        std::memcpy(op, ip, n);
      }
      ip += n;
      op += n;
      continue;
    }
    std::uint64_t n = L + 3;
    std::uint64_t P;
    bool bad = false;
    if (!ReadPosition(ip, iend, P, bad) || bad) return 0;
    const std::uint64_t here = start + static_cast<std::uint64_t>(op - o);
    if (P >= here || P < oldest || n > room) return 0;
    if (P < start) {
      const std::uint64_t k = std::min(n, start - P);
      std::memcpy(op, hist + (P - oldest), k);
      op += k;
      P += k;
      n -= k;
      if (n == 0) continue;
    }
    const auto d = static_cast<std::size_t>(start + static_cast<std::uint64_t>(op - o) - P);
    if (n <= 16 && d >= 16 && oend - op >= 16) {
      std::memcpy(op, op - d, 16);
    } else {
      CopyWithin(op, d, n);
    }
    op += n;
  }
  const auto out = static_cast<std::size_t>(op - o);
  position_ += static_cast<std::uint32_t>(out);
  AppendHistory(o, out);
  return static_cast<std::uint32_t>(out);
}

void CDecompress::AppendHistory(const std::uint8_t* data, std::size_t n) {
  if (window_ == 0 || n == 0) return;
  const std::size_t window = window_;
  std::size_t keep = std::min(historyLength(), window - std::min(n, window));
  if (n > window) {
    data += n - window;
    n = window;
  }
  historyBegin_ = historyEnd_ - keep;
  if (keep + n > historyCapacity_) {
    // Grows up to twice the window; past that, compaction below makes room.
    const std::size_t grown = std::min(2 * window, std::max<std::size_t>(2 * (keep + n), 4096));
    auto fresh = std::unique_ptr<std::uint8_t[]>(new std::uint8_t[grown]);
    if (keep) std::memcpy(fresh.get(), history_.get() + historyBegin_, keep);
    history_ = std::move(fresh);
    historyCapacity_ = grown;
    historyBegin_ = 0;
    historyEnd_ = keep;
  } else if (historyEnd_ + n > historyCapacity_) {
    if (keep) std::memmove(history_.get(), history_.get() + historyBegin_, keep);
    historyBegin_ = 0;
    historyEnd_ = keep;
  }
  std::memcpy(history_.get() + historyEnd_, data, n);
  historyEnd_ += n;
}
