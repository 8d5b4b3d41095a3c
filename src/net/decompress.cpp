#include "net/decompress.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <limits>

namespace {

constexpr std::uint64_t kU32Max = std::numeric_limits<std::uint32_t>::max();

enum class Parse { kToken, kIncomplete, kBad };

inline std::uint64_t Load64(const std::uint8_t* p) {
  std::uint64_t v;
  std::memcpy(&v, p, 8);
  if constexpr (std::endian::native == std::endian::big) v = __builtin_bswap64(v);
  return v;
}

// Gathers the low 7 bits of the first bytes of m into one number (byte j lands at bit 7j).
inline std::uint64_t Gather7(std::uint64_t m) {
  return (m & 0x7F) | ((m >> 1) & (0x7Full << 7)) | ((m >> 2) & (0x7Full << 14)) | ((m >> 3) & (0x7Full << 21)) |
         ((m >> 4) & (0x7Full << 28));
}

// The token byte and its length field: continuation groups at shifts 6, 13, 20, 27, the last
// one at most 3. Fast path with 8 readable bytes; byte by byte near the end of the block.
inline Parse ParseHeader(const std::uint8_t*& ip, const std::uint8_t* end, bool& copy, std::uint64_t& L) {
  const std::uint8_t c = *ip;
  copy = c & 0x80;
  L = c & 0x3Fu;
  if (!(c & 0x40)) {
    ++ip;
    return Parse::kToken;
  }
  if (end - ip >= 8) {
    const std::uint64_t groups = Load64(ip) >> 8;
    const std::uint64_t stop = ~groups & 0x80808080ull;
    if (!stop) return Parse::kBad;  // a fourth group that goes on is above 3
    const unsigned k = (static_cast<unsigned>(std::countr_zero(stop)) >> 3) + 1;
    const std::uint64_t m = groups & ((std::uint64_t{1} << (8 * k)) - 1);
    if (k == 4 && (m >> 24) > 3) return Parse::kBad;
    L += Gather7(m) << 6;
    ip += 1 + k;
    return Parse::kToken;
  }
  const std::uint8_t* p = ip + 1;
  for (unsigned shift = 6;; shift += 7) {
    if (shift > 32) return Parse::kBad;
    if (p >= end) return Parse::kIncomplete;
    const std::uint8_t b = *p++;
    if (shift == 27 && b > 3) return Parse::kBad;
    L += std::uint64_t{b & 0x7Fu} << shift;
    if (!(b & 0x80)) break;
  }
  ip = p;
  return Parse::kToken;
}

// A copy's position: groups at shifts 0, 7, 14, 21, 28, the last one at most 7.
inline Parse ParsePosition(const std::uint8_t*& ip, const std::uint8_t* end, std::uint64_t& P) {
  if (end - ip >= 8) {
    const std::uint64_t v = Load64(ip);
    const std::uint64_t stop = ~v & 0x8080808080ull;
    if (!stop) return Parse::kBad;  // a fifth group that goes on is above 7
    const unsigned k = (static_cast<unsigned>(std::countr_zero(stop)) >> 3) + 1;
    const std::uint64_t m = v & ((std::uint64_t{1} << (8 * k)) - 1);
    if (k == 5 && (m >> 32) > 7) return Parse::kBad;
    P = Gather7(m);
    ip += k;
    return Parse::kToken;
  }
  P = 0;
  const std::uint8_t* p = ip;
  for (unsigned shift = 0;; shift += 7) {
    if (shift > 32) return Parse::kBad;
    if (p >= end) return Parse::kIncomplete;
    const std::uint8_t b = *p++;
    if (shift == 28 && b > 7) return Parse::kBad;
    P += std::uint64_t{b & 0x7Fu} << shift;
    if (!(b & 0x80)) break;
  }
  ip = p;
  return Parse::kToken;
}

// A copy position from the low bytes of v (8 readable bytes): its byte count, or 0 when it is
// malformed (the general path then reports it).
inline unsigned FastPosition(std::uint64_t v, std::uint64_t& P) {
  const std::uint64_t stop = ~v & 0x8080808080ull;
  if (!stop) return 0;
  const unsigned k = (static_cast<unsigned>(std::countr_zero(stop)) >> 3) + 1;
  const std::uint64_t m = v & ((std::uint64_t{1} << (8 * k)) - 1);
  if (k == 5 && (m >> 32) > 7) return 0;
  P = Gather7(m);
  return k;
}

// 1 + k, through branches: a block's positions mostly have the same number of groups, so the
// next token's load can start on the predicted step instead of waiting for k.
inline std::size_t StepOver(unsigned k) {
  if (k == 3) return 4;
  if (k == 4) return 5;
  if (k == 2) return 3;
  return 1 + k;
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

// Copies n bytes (a multiple of 16) in 16-byte steps; source and destination may overlap as
// long as the source runs at least 16 bytes ahead.
inline void Copy16(std::uint8_t* dst, const std::uint8_t* src, std::uint64_t n) {
  for (std::uint64_t k = 0; k < n; k += 16) std::memcpy(dst + k, src + k, 16);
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
    // Fast path: a one-byte length field and a valid copy position, read from one 8-byte
    // load. Anything unusual goes through the general path below, which reports it.
    if (end - ip >= 16) {
      const std::uint64_t w = Load64(ip);
      const auto c = static_cast<unsigned>(w & 0xFF);
      if (!(c & 0x40)) {
        const std::uint64_t count = (c & 0x3Fu) + ((c & 0x80) ? 3 : 1);
        std::size_t step = 0;
        if (c & 0x80) {
          std::uint64_t P;
          const unsigned k = FastPosition(w >> 8, P);
          if (k && P < produced + decoded && P >= oldest) step = StepOver(k);
        } else if (static_cast<std::uint64_t>(end - ip - 1) >= count) {
          step = 1 + count;
        }
        if (step && produced + decoded + count <= kU32Max) {
          ip += step;
          decoded += count;
          shiyongchangdu = static_cast<std::uint32_t>(ip - begin);
          jieyachangdu = static_cast<std::uint32_t>(decoded);
          continue;
        }
      }
    }
    bool copy;
    std::uint64_t L;
    switch (ParseHeader(ip, end, copy, L)) {
      case Parse::kToken: break;
      case Parse::kIncomplete: return kOk;
      case Parse::kBad: return kMalformed;
    }
    std::uint64_t count;
    if (copy) {
      count = L + 3;
      if (count > kU32Max || decoded + count > kU32Max) return kMalformed;
      std::uint64_t P;
      switch (ParsePosition(ip, end, P)) {
        case Parse::kToken: break;
        case Parse::kIncomplete: return kOk;
        case Parse::kBad: return kMalformed;
      }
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
    // Fast path while both arrays have room for whole 16-byte chunks of the longest token a
    // one-byte length field gives (66 bytes); the general path below handles the rest.
    if (iend - ip >= 80 && oend - op >= 80) {
      const std::uint64_t w = Load64(ip);
      const auto c = static_cast<unsigned>(w & 0xFF);
      if (!(c & 0x40)) {
        if (!(c & 0x80)) {
          const std::size_t n = (c & 0x3Fu) + 1;
          Copy16(op, ip + 1, (n + 15) & ~std::size_t{15});
          ip += 1 + n;
          op += n;
          continue;
        }
        std::uint64_t P;
        const unsigned k = FastPosition(w >> 8, P);
        const std::uint64_t here = start + static_cast<std::uint64_t>(op - o);
        if (k && P < here && P >= oldest) {
          const std::size_t n = (c & 0x3Fu) + 3;
          const std::size_t whole = (n + 15) & ~std::size_t{15};
          bool done = true;
          if (P >= start) {
            const auto d = static_cast<std::size_t>(here - P);
            if (d >= 16)
              Copy16(op, op - d, whole);
            else
              CopyWithin(op, d, n);
          } else if (whole <= start - P) {
            Copy16(op, hist + (P - oldest), whole);
          } else {
            done = false;  // runs from the history into the output
          }
          if (done) {
            ip += StepOver(k);
            op += n;
            continue;
          }
        }
      }
    }
    bool copy;
    std::uint64_t L;
    if (ParseHeader(ip, iend, copy, L) != Parse::kToken) return 0;
    const auto room = static_cast<std::uint64_t>(oend - op);
    if (!copy) {
      const std::uint64_t n = L + 1;
      if (n > static_cast<std::uint64_t>(iend - ip) || n > room) return 0;
      // Whole 16-byte chunks where both arrays have room for the overshoot; the extra bytes
      // written are overwritten by the tokens that follow.
      const std::uint64_t rounded = (n + 15) & ~std::uint64_t{15};
      if (rounded <= static_cast<std::uint64_t>(iend - ip) && rounded <= room) {
        Copy16(op, ip, rounded);
      } else {
        std::memcpy(op, ip, n);
      }
      ip += n;
      op += n;
      continue;
    }
    std::uint64_t n = L + 3;
    std::uint64_t P;
    if (ParsePosition(ip, iend, P) != Parse::kToken) return 0;
    const std::uint64_t here = start + static_cast<std::uint64_t>(op - o);
    if (P >= here || P < oldest || n > room) return 0;
    if (P < start) {
      const std::uint64_t inHistory = start - P;
      const std::uint8_t* from = hist + (P - oldest);
      const std::uint64_t whole = (n + 15) & ~std::uint64_t{15};
      if (whole <= inHistory && whole <= room) {
        // All from the history, with room there and in the output for whole chunks.
        Copy16(op, from, whole);
        op += n;
        continue;
      }
      const std::uint64_t k = std::min(n, inHistory);
      std::memcpy(op, from, k);
      op += k;
      P += k;
      n -= k;
      if (n == 0) continue;
    }
    const auto d = static_cast<std::size_t>(start + static_cast<std::uint64_t>(op - o) - P);
    const std::uint64_t rounded = (n + 15) & ~std::uint64_t{15};
    if (d >= 16 && rounded <= static_cast<std::uint64_t>(oend - op)) {
      // Chunks never overlap at a distance of 16 or more, and each reads only bytes written
      // before it, so this equals the byte-by-byte copy.
      Copy16(op, op - d, rounded);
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
