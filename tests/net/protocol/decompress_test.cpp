#include "net/decompress.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>

#include "compressor/block_compressor.h"
#include "test_bytes.h"

using compressor::BlockCompressor;
using protocol_test::Ascii;
using protocol_test::Bytes;
using protocol_test::Hex;

namespace {

struct Checked {
  int status;
  std::uint32_t size, used;
};

Checked Check(const CDecompress& d, const Bytes& block) {
  Checked c{};
  c.status = d.PreDecompress(block, c.size, c.used);
  return c;
}

// Checks the block is accepted whole, then decodes it.
Bytes Decode(CDecompress& d, const Bytes& block) {
  const Checked c = Check(d, block);
  EXPECT_EQ(c.status, 0);
  EXPECT_EQ(c.used, block.size());
  Bytes out(c.size);
  EXPECT_EQ(d.Decompress(block, out), c.size);
  return out;
}

// Text-like data: words from a small vocabulary, so there are matches near and far.
Bytes TextLike(std::size_t n, unsigned seed) {
  static const char* words[] = {"family ", "marry ", "child ", "food ", "gold ", "role ", "event ",
                                "{\"id\":", "\"name\":\"", "\",", "12345", "\n"};
  std::mt19937 rng(seed);
  Bytes out;
  while (out.size() < n) {
    const char* w = words[rng() % std::size(words)];
    out.insert(out.end(), w, w + std::strlen(w));
    if (rng() % 7 == 0) out.push_back(static_cast<std::uint8_t>(rng()));
  }
  out.resize(n);
  return out;
}

Bytes Repeat(const Bytes& part, int times) {
  Bytes out;
  for (int i = 0; i < times; ++i) out.insert(out.end(), part.begin(), part.end());
  return out;
}

}  // namespace

TEST(CDecompress, HandMadeBlocksCheckAndDecode) {
  CDecompress d(1 << 20);
  // A literal run of abc, then a copy of 6 bytes from position 0 that overlaps its own output.
  const Checked first = Check(d, Hex("02 61 62 63 83 00"));
  EXPECT_EQ(first.status, 0);
  EXPECT_EQ(first.size, 9u);
  EXPECT_EQ(first.used, 6u);
  EXPECT_EQ(Decode(d, Hex("02 61 62 63 83 00")), Ascii("abcabcabc"));
  EXPECT_EQ(d.m_dangjianlizhi(), 9u);
  // A second block copies from the history of the first.
  EXPECT_EQ(Decode(d, Hex("80 00")), Ascii("abc"));
  EXPECT_EQ(d.m_dangjianlizhi(), 12u);
  EXPECT_EQ(d.historyLength(), 12u);
}

TEST(CDecompress, CheckPassStatuses) {
  struct Case {
    const char* name;
    std::uint32_t window;
    Bytes before;  // decoded first on the same instance
    Bytes block;
    int status;
    std::uint32_t size, used;
  } cases[] = {
      {"copy from a position not produced", 1 << 20, {}, Hex("80 05"), -1, 0, 0},
      {"copy from the next position", 1 << 20, Hex("02 61 62 63"), Hex("80 03"), -1, 0, 0},
      {"copy older than a 4-byte window", 4, Hex("02 61 62 63 83 00"), Hex("80 00"), -2, 0, 0},
      {"copy just inside a 4-byte window", 4, Hex("02 61 62 63 83 00"), Hex("80 05"), 0, 3, 2},
      {"literal run cut short", 1 << 20, {}, Hex("02 61"), 0, 0, 0},
      {"complete token then a cut one", 1 << 20, {}, Hex("00 61 02 62"), 0, 1, 2},
      {"length cut in its continuation", 1 << 20, {}, Hex("40"), 0, 0, 0},
      {"copy position cut", 1 << 20, Hex("00 61"), Hex("80 80"), 0, 0, 0},
      {"length group above 3 at shift 27", 1 << 20, {}, Hex("40 80 80 80 04"), -3, 0, 0},
      {"position group above 7 at shift 28", 1 << 20, Hex("00 61"), Hex("80 80 80 80 80 08"), -3, 0, 0},
      // Seven copies of 536,870,914 bytes fit in 32 bits, the eighth does not.
      {"decoded size past 32 bits", 1 << 20, Hex("00 61"), Repeat(Hex("FF FF FF FF 03 00"), 8), -3, 3758096398u, 42},
      {"a long literal length", 1 << 20, {}, Hex("40 01"), 0, 0, 0},
      {"empty block", 1 << 20, {}, {}, 0, 0, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    CDecompress d(c.window);
    if (!c.before.empty()) Decode(d, c.before);
    const auto position = d.m_dangjianlizhi();
    const Checked got = Check(d, c.block);
    EXPECT_EQ(got.status, c.status);
    EXPECT_EQ(got.size, c.size);
    EXPECT_EQ(got.used, c.used);
    EXPECT_EQ(d.m_dangjianlizhi(), position);  // the check changes nothing
    // Decoding a block that was not accepted whole writes nothing and keeps the state.
    if (got.status != 0 || got.used != c.block.size()) {
      Bytes out(64);
      EXPECT_EQ(d.Decompress(c.block, out), 0u);
      EXPECT_EQ(d.m_dangjianlizhi(), position);
    }
  }
}

TEST(CDecompress, DecodeFollowsTheBlockItIsGivenNotTheLastOneChecked) {
  // The check pass decodes ahead; a decode of other bytes (even in the same array) must not
  // hand out that result.
  struct Case {
    const char* name;
    Bytes decoded;  // the block given to Decompress after checking "abcabcabc"
    Bytes expected;
  } cases[] = {
      {"same array, other bytes", Hex("02 78 79 7A 83 00"), Ascii("xyzxyzxyz")},
      {"same array, a bad block", Hex("02 78 79 7A 83 09"), {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    CDecompress d(1 << 20);
    Bytes block = Hex("02 61 62 63 83 00");
    const Checked checked = Check(d, block);
    ASSERT_EQ(checked.size, 9u);
    std::copy(c.decoded.begin(), c.decoded.end(), block.begin());
    Bytes out(9);
    const auto n = d.Decompress(block, out);
    out.resize(n);
    EXPECT_EQ(out, c.expected);
    EXPECT_EQ(d.m_dangjianlizhi(), c.expected.size());
  }
  // Checked, then another block decoded first: each decodes as itself.
  CDecompress d(1 << 20);
  const Bytes a = Hex("02 61 62 63"), b = Hex("01 78 79");
  Check(d, a);
  Bytes out(3);
  EXPECT_EQ(d.Decompress(b, out), 2u);
  EXPECT_EQ(Bytes(out.begin(), out.begin() + 2), Ascii("xy"));
  EXPECT_EQ(Check(d, a).status, 0);
  EXPECT_EQ(d.Decompress(a, out), 3u);
  EXPECT_EQ(out, Ascii("abc"));
}

TEST(CDecompress, DecodeRefusesAnOutputSmallerThanTheBlock) {
  CDecompress d(1 << 20);
  Bytes small(5);
  EXPECT_EQ(d.Decompress(Hex("02 61 62 63 83 00"), small), 0u);
  EXPECT_EQ(d.m_dangjianlizhi(), 0u);
}

TEST(CDecompress, HistoryKeepsTheLastWindowBytes) {
  CDecompress d(4);
  Decode(d, Hex("02 61 62 63 83 00"));  // abcabcabc: longer than the window
  EXPECT_EQ(Bytes(d.m_zhijiandeshuju().begin(), d.m_zhijiandeshuju().end()), Ascii("cabc"));
  Decode(d, Hex("00 78"));
  EXPECT_EQ(Bytes(d.m_zhijiandeshuju().begin(), d.m_zhijiandeshuju().end()), Ascii("abcx"));
  // A copy that begins in the history and runs on into this block's own output.
  EXPECT_EQ(Decode(d, Hex("83 07")), Ascii("bcxbcx"));
  d.Reset(4);
  EXPECT_EQ(d.m_dangjianlizhi(), 0u);
  EXPECT_EQ(d.historyLength(), 0u);
  EXPECT_EQ(Check(d, Hex("80 00")).status, -1);
}

TEST(CDecompress, RoundTripsSequencesAcrossManyBlocks) {
  struct Case {
    const char* name;
    std::uint32_t window;
    std::size_t blocks, blockSize;
    int depth;
    bool repetitive;
  } cases[] = {
      {"small window, text", 64, 200, 97, 8, false},
      {"window smaller than a block", 16, 50, 300, 4, true},
      {"1 MiB window, text", 1 << 20, 40, 4096, 16, false},
      {"1 MiB window, runs", 1 << 20, 20, 10000, 1, true},
      {"tiny blocks", 256, 500, 3, 16, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    BlockCompressor enc(c.window, c.depth);
    CDecompress dec(c.window);
    std::mt19937 rng(7);
    std::size_t compressed = 0, original = 0;
    for (std::size_t i = 0; i < c.blocks; ++i) {
      const std::size_t n = c.blockSize + rng() % 5;
      Bytes data = c.repetitive ? Bytes(n, static_cast<std::uint8_t>('a' + i % 3)) : TextLike(n, static_cast<unsigned>(i % 4));
      if (c.repetitive && n > 2) data[n / 2] = 'z';
      const Bytes block = enc.Compress(data);
      compressed += block.size();
      original += data.size();
      ASSERT_EQ(Decode(dec, block), data) << "block " << i;
    }
    EXPECT_LT(compressed, original);
    EXPECT_EQ(dec.m_dangjianlizhi(), original);
  }
}

TEST(CDecompress, RandomTokenStreamsNeverEscapeTheirArrays) {
  // Blocks built from random tokens (positions anywhere, lengths of every size class): the check
  // pass sorts them out and whatever it accepts decodes to what a byte-by-byte model gives.
  std::mt19937 rng(11);
  for (int round = 0; round < 300; ++round) {
    const std::uint32_t window = 1u + rng() % 64;
    CDecompress d(window);
    Bytes model;  // everything decoded so far
    for (int blockNo = 0; blockNo < 6; ++blockNo) {
      Bytes block;
      Bytes expected;
      const std::uint64_t start = model.size();
      const std::size_t historyStart = start - std::min<std::size_t>(start, window);
      for (int t = 0; t < 4; ++t) {
        const std::uint64_t produced = start + expected.size();
        if (rng() % 2 || produced == 0) {
          Bytes lit(1 + rng() % 20);
          for (auto& b : lit) b = static_cast<std::uint8_t>(rng());
          BlockCompressor::EmitLiteral(block, lit);
          expected.insert(expected.end(), lit.begin(), lit.end());
        } else {
          const std::uint32_t len = 3 + rng() % 100;
          // From just older than the history to just past the produced bytes.
          const std::size_t low = historyStart - std::min<std::size_t>(historyStart, 2);
          const auto from = static_cast<std::uint32_t>(low + rng() % (produced - low + 2));
          BlockCompressor::EmitCopy(block, len, from);
          for (std::uint32_t k = 0; k < len; ++k) {
            const std::uint64_t at = from + k;
            if (at >= start + expected.size()) break;  // invalid: the check must refuse it
            expected.push_back(at < start ? model[at] : expected[at - start]);
          }
        }
      }
      std::uint32_t size = 0;
      if (!d.Check(block, size)) continue;
      Bytes out(size);
      ASSERT_EQ(d.Decompress(block, out), size);
      ASSERT_EQ(out, expected) << "round " << round << " block " << blockNo;
      model.insert(model.end(), out.begin(), out.end());
    }
  }
}
