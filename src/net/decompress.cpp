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
// malformed (the general path then reports it). The count comes from branches rather than
// arithmetic on purpose: positions in a block mostly have the same length, so the branches
// predict well and the next token's load need not wait for this one to be worked out.
inline unsigned FastPosition(std::uint64_t v, std::uint64_t& P) {
  unsigned k;
  if (!(v & 0x80))
    k = 1;
  else if (!(v & 0x8000))
    k = 2;
  else if (!(v & 0x800000))
    k = 3;
  else if (!(v & 0x80000000))
    k = 4;
  else if (!(v & 0x8000000000))
    k = 5;
  else
    return 0;
  const std::uint64_t m = v & ((std::uint64_t{1} << (8 * k)) - 1);
  if (k == 5 && (m >> 32) > 7) return 0;
  P = Gather7(m);
  return k;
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

// Copies a token of up to 64 bytes as two or four 16-byte chunks, in order, without a loop
// whose exit the branch predictor would miss (a 65- or 66-byte copy adds one chunk). The caller
// keeps room for the bytes past the token's end, which the tokens that follow overwrite. The
// source may overlap the destination when it is at least 16 bytes behind, since each chunk then
// reads only bytes written before it.
inline void Copy64(std::uint8_t* dst, const std::uint8_t* src, std::size_t n) {
  std::memcpy(dst, src, 16);
  std::memcpy(dst + 16, src + 16, 16);
  if (n > 32) {
    std::memcpy(dst + 32, src + 32, 16);
    std::memcpy(dst + 48, src + 48, 16);
  }
}

}  // namespace

CDecompress::CDecompress(std::uint32_t chuangkoudaxiao) { Reset(chuangkoudaxiao); }

CDecompress::~CDecompress() = default;

void CDecompress::Reset(std::uint32_t chuangkoudaxiao) {
  position_ = 0;
  window_ = chuangkoudaxiao;
  historyBegin_ = historyEnd_ = 0;
  decoded_.valid = false;
}

int CDecompress::PreDecompress(std::span<const std::uint8_t> yuanshishuju, std::uint32_t& jieyachangdu,
                               std::uint32_t& shiyongchangdu) const {
  // Most blocks are good: decode at once behind the history (the decoder makes every check the
  // scan makes), so that Decompress only has to copy the result out. The room starts from the
  // last block's ratio; a block that runs out of it gets once the most room allowed (the
  // window, so that the work array stays about twice the window), and a block that fails, or
  // needs more still, gets the exact scan below.
  decoded_.valid = false;
  const std::size_t most = std::min<std::uint64_t>(std::max<std::size_t>(window_, 1 << 16), kU32Max - position_);
  const std::size_t room = std::min<std::uint64_t>(
      std::max<std::uint64_t>(yuanshishuju.size() * std::max<std::uint64_t>(8, 2 * lastRatio_), 4096), most);
  std::size_t n = DecodeBehindHistory(yuanshishuju, room);
  if (n == kNoRoom && room < most) n = DecodeBehindHistory(yuanshishuju, most);
  if (n != kRefused && n != kNoRoom) {
    lastRatio_ = n / std::max<std::size_t>(yuanshishuju.size(), 1) + 1;
    decoded_ = {yuanshishuju.data(), yuanshishuju.size(), Fingerprint(yuanshishuju), position_, n, true};
    jieyachangdu = static_cast<std::uint32_t>(n);
    shiyongchangdu = static_cast<std::uint32_t>(yuanshishuju.size());
    return kOk;
  }
  // The counts stay in locals while scanning: stores through the references could alias the
  // block's bytes and would keep the compiler from holding anything in registers.
  std::uint64_t decoded = 0;
  std::size_t used = 0;
  const int status = Scan(yuanshishuju, decoded, used);
  jieyachangdu = static_cast<std::uint32_t>(decoded);
  shiyongchangdu = static_cast<std::uint32_t>(used);
  return status;
}

int CDecompress::Scan(std::span<const std::uint8_t> yuanshishuju, std::uint64_t& decodedOut,
                      std::size_t& usedOut) const {
  const std::uint8_t* const begin = yuanshishuju.data();
  const std::uint8_t* const end = begin + yuanshishuju.size();
  const std::uint8_t* ip = begin;
  const std::uint64_t produced = position_;
  const std::uint64_t oldest = produced - historyLength();
  std::uint64_t decoded = 0;
  std::size_t used = 0;
  auto finish = [&](int status) {
    decodedOut = decoded;
    usedOut = used;
    return status;
  };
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
          if (k && P < produced + decoded && P >= oldest) step = 1 + k;
        } else if (static_cast<std::uint64_t>(end - ip - 1) >= count) {
          step = 1 + count;
        }
        if (step && produced + decoded + count <= kU32Max) {
          ip += step;
          decoded += count;
          used = static_cast<std::size_t>(ip - begin);
          continue;
        }
      }
    }
    bool copy;
    std::uint64_t L;
    switch (ParseHeader(ip, end, copy, L)) {
      case Parse::kToken: break;
      case Parse::kIncomplete: return finish(kOk);
      case Parse::kBad: return finish(kMalformed);
    }
    std::uint64_t count;
    if (copy) {
      count = L + 3;
      if (count > kU32Max || decoded + count > kU32Max) return finish(kMalformed);
      std::uint64_t P;
      switch (ParsePosition(ip, end, P)) {
        case Parse::kToken: break;
        case Parse::kIncomplete: return finish(kOk);
        case Parse::kBad: return finish(kMalformed);
      }
      if (P >= produced + decoded) return finish(kNotProduced);
      if (P < oldest) return finish(kTooOld);
    } else {
      count = L + 1;
      if (count > kU32Max || decoded + count > kU32Max) return finish(kMalformed);
      if (static_cast<std::uint64_t>(end - ip) < count) return finish(kOk);
      ip += count;
    }
    used = static_cast<std::size_t>(ip - begin);
    decoded += count;
    if (produced + decoded > kU32Max) return finish(kMalformed);
  }
  return finish(kOk);
}

bool CDecompress::Check(std::span<const std::uint8_t> block, std::uint32_t& size) const {
  std::uint32_t used = 0;
  const int status = PreDecompress(block, size, used);
  return status == kOk && used == block.size();
}

std::uint32_t CDecompress::Decompress(std::span<const std::uint8_t> yuanshishuju,
                                      std::span<std::uint8_t> shuchuhuancun) {
  const std::uint64_t start = position_;
  std::size_t n;
  if (decoded_.valid && decoded_.block == yuanshishuju.data() && decoded_.blockSize == yuanshishuju.size() &&
      decoded_.position == position_ && decoded_.size <= shuchuhuancun.size() &&
      decoded_.fingerprint == Fingerprint(yuanshishuju)) {
    n = decoded_.size;  // the check pass decoded this very block already
  } else {
    const std::size_t room = std::min<std::uint64_t>(shuchuhuancun.size(), kU32Max - start);
    n = DecodeBehindHistory(yuanshishuju, room);
  }
  decoded_.valid = false;
  if (n == kRefused || n == kNoRoom) return 0;
  if (n) std::memcpy(shuchuhuancun.data(), history_.get() + historyEnd_, n);
  position_ += static_cast<std::uint32_t>(n);
  lastRatio_ = n / std::max<std::size_t>(yuanshishuju.size(), 1) + 1;
  historyEnd_ += n;
  if (historyEnd_ - historyBegin_ > window_) historyBegin_ = historyEnd_ - window_;
  return static_cast<std::uint32_t>(n);
}

std::size_t CDecompress::DecodeBehindHistory(std::span<const std::uint8_t> block, std::size_t room) const {
  // The block is decoded right behind the history in one array, so that every copy, from the
  // history or from this block, is a copy from earlier in the same array.
  if (!MakeRoom(room)) return kRefused;
  std::uint8_t* const o = history_.get() + historyEnd_;
  return DecodeBlock(block, history_.get() + historyBegin_, position_ - historyLength(), o, o + room);
}

std::uint64_t CDecompress::Fingerprint(std::span<const std::uint8_t> block) {
  // Four independent lanes keep the multiplications from waiting on each other.
  std::uint64_t lane[4] = {block.size(), 0x9E3779B97F4A7C15ull, 0xC2B2AE3D27D4EB4Full, 0x165667B19E3779F9ull};
  const std::uint8_t* p = block.data();
  std::size_t left = block.size();
  for (; left >= 32; p += 32, left -= 32)
    for (int i = 0; i < 4; ++i) lane[i] = (lane[i] ^ Load64(p + 8 * i)) * 0xFF51AFD7ED558CCDull;
  std::uint64_t tail = 0;
  for (std::size_t i = 0; i < left; ++i) tail = (tail << 8) | p[i];
  std::uint64_t h = (lane[0] ^ tail) * 0xC4CEB9FE1A85EC53ull;
  for (int i = 1; i < 4; ++i) h = (h ^ lane[i] ^ (h >> 29)) * 0xFF51AFD7ED558CCDull;
  return h ^ (h >> 32);
}

bool CDecompress::MakeRoom(std::size_t room) const {
  const std::size_t keep = historyLength();
  if (historyEnd_ + room <= historyCapacity_) return true;
  if (keep + room <= historyCapacity_ && historyCapacity_ <= kShrinkAbove) {
    if (keep) std::memmove(history_.get(), history_.get() + historyBegin_, keep);
  } else {
    // Twice the window leaves room for many blocks between compactions; a block larger than
    // that gets an array of its own size, given back to twice the window by the next block.
    const std::size_t twice = 2 * static_cast<std::size_t>(window_);
    const std::size_t grown = std::max(keep + room, std::min(twice, std::max<std::size_t>(2 * (keep + room), 4096)));
    std::unique_ptr<std::uint8_t[]> fresh(new (std::nothrow) std::uint8_t[grown]);
    if (!fresh) return false;
    if (keep) std::memcpy(fresh.get(), history_.get() + historyBegin_, keep);
    history_ = std::move(fresh);
    historyCapacity_ = grown;
  }
  historyBegin_ = 0;
  historyEnd_ = keep;
  return true;
}

std::size_t CDecompress::DecodeBlock(std::span<const std::uint8_t> block, const std::uint8_t* base,
                                     std::uint64_t oldest, std::uint8_t* o, std::uint8_t* oend) const {
  // The checks are those of the check pass, kept so that a block that was not accepted can
  // never make this read or write outside its arrays; such a block decodes to nothing.
  const std::uint8_t* ip = block.data();
  const std::uint8_t* const iend = ip + block.size();
  std::uint8_t* op = o;
  const std::uint64_t start = position_;
  while (ip < iend) {
    // Fast path while both arrays have room for whole 16-byte chunks of the longest token a
    // one-byte length field gives (66 bytes); the general path below handles the rest.
    if (iend - ip >= 80 && oend - op >= 80) {
      const std::uint64_t w = Load64(ip);
      const auto c = static_cast<unsigned>(w & 0xFF);
      if (!(c & 0x40)) {
        if (!(c & 0x80)) {
          const std::size_t n = (c & 0x3Fu) + 1;
          Copy64(op, ip + 1, n);
          ip += 1 + n;
          op += n;
          continue;
        }
        std::uint64_t P;
        const unsigned k = FastPosition(w >> 8, P);
        if (k && P < start + static_cast<std::uint64_t>(op - o) && P >= oldest) {
          const std::size_t n = (c & 0x3Fu) + 3;
          const std::uint8_t* from = base + (P - oldest);
          const auto d = static_cast<std::size_t>(op - from);
          if (d >= 16) {
            Copy64(op, from, n);
            if (n > 64) std::memcpy(op + 64, from + 64, 16);
          } else if (d >= 8) {
            // Chunks no longer than the distance read only bytes written before them.
            for (std::size_t k = 0; k < n; k += 8) std::memcpy(op + k, from + k, 8);
          } else {
            for (std::size_t k = 0; k < n; ++k) op[k] = from[k];
          }
          ip += 1 + k;
          op += n;
          continue;
        }
      }
    }
    bool copy;
    std::uint64_t L;
    if (ParseHeader(ip, iend, copy, L) != Parse::kToken) return kRefused;
    const auto left = static_cast<std::uint64_t>(oend - op);
    if (!copy) {
      const std::uint64_t n = L + 1;
      if (n > static_cast<std::uint64_t>(iend - ip)) return kRefused;
      if (n > left) return kNoRoom;
      std::memcpy(op, ip, n);
      ip += n;
      op += n;
      continue;
    }
    const std::uint64_t n = L + 3;
    std::uint64_t P;
    if (ParsePosition(ip, iend, P) != Parse::kToken) return kRefused;
    if (P >= start + static_cast<std::uint64_t>(op - o) || P < oldest) return kRefused;
    if (n > left) return kNoRoom;
    const std::uint8_t* from = base + (P - oldest);
    CopyWithin(op, static_cast<std::size_t>(op - from), n);
    op += n;
  }
  return static_cast<std::size_t>(op - o);
}
