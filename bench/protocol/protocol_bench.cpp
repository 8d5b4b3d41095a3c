// Decoder throughput beside liblz4 on the same data, and body write+read costs with the number
// of heap allocations per iteration (operator new is counted).
#include <benchmark/benchmark.h>
#include <lz4.h>

#include <atomic>
#include <cstdlib>
#include <new>
#include <random>
#include <string>
#include <vector>

#include "compressor/block_compressor.h"
#include "net/byte_buffer.h"
#include "net/decompress.h"
#include "net/messages/bodies.h"
#include "core/lua_bindings.h"
#include "platform/lua/runtime.h"

namespace {
// Covers the whole process and only ever grows, since the deletes below do not take anything back.
// A benchmark therefore reads it before its loop and uses the difference, which is a count of
// allocations, not of live memory.
std::atomic<long> g_allocations{0};
}

// Out of line, so that the compiler does not pair the malloc and free across inlined calls.
[[gnu::noinline]] void* operator new(std::size_t n) {
  // Relaxed order is enough, as the number guards no other data. Only memory asked for through
  // operator new is seen; a library that calls malloc or realloc itself adds nothing here.
  g_allocations.fetch_add(1, std::memory_order_relaxed);
  // malloc(0) may return null, which would be taken for lack of memory on the next line, so a
  // request for 0 bytes asks for 1.
  if (void* p = std::malloc(n ? n : 1)) return p;
  throw std::bad_alloc();
}
// Both forms must end in free because the memory came from malloc above.
[[gnu::noinline]] void operator delete(void* p) noexcept { std::free(p); }
[[gnu::noinline]] void operator delete(void* p, std::size_t) noexcept { std::free(p); }

namespace {

using Bytes = std::vector<std::uint8_t>;
// 4 MiB in blocks of 64 KiB makes exactly 64 full blocks. Ours relies on there being no short last
// block, so keep kTotal a multiple of kBlock.
constexpr std::size_t kTotal = 4u << 20;
constexpr std::size_t kBlock = 64u << 10;
constexpr std::uint32_t kWindow = 1u << 20;

// Text-like: JSON-ish records of words drawn with a skewed distribution, numbers and names.
Bytes TextLike() {
  static const char* words[] = {"family", "marry", "child", "food", "gold", "role", "event", "remind", "asset",
                                "photo", "content", "product", "friend", "rank", "shop", "salary", "house",
                                "garden", "kitchen", "school", "the", "a", "of", "and", "to", "in"};
  // The fixed seed gives the same sequence on each run, so ratios and speeds can be compared
  // between runs.
  std::mt19937 rng(42);
  std::string s;
  while (s.size() < kTotal) {
    s += "{\"id\":" + std::to_string(rng() % 100000) + ",\"name\":\"";
    const int n = 3 + static_cast<int>(rng() % 12);
    for (int i = 0; i < n; ++i) {
      const auto r = rng() % 1000;
      // Squaring favours the front of the list: r from 0 to 31 gives index 0, "family", while r =
      // 100 gives 10, "content". Larger values wrap round the 26 words, so r = 900 gives 810 % 26
      // = 4, "gold".
      s += words[(r * r / 1000) % std::size(words) ];
      s += ' ';
    }
    s += "\",\"gold\":" + std::to_string(rng() % 5000) + "}\n";
  }
  // The last record usually runs past kTotal, so the text may end in the middle of one.
  s.resize(kTotal);
  return Bytes(s.begin(), s.end());
}

// Repetitive: long runs and a short pattern repeated with rare changes.
Bytes Repetitive() {
  std::mt19937 rng(7);
  Bytes out;
  const std::string pattern = "ABCDABCDXYZ0123456789";
  while (out.size() < kTotal) {
    // Either a run of 200 to 2199 equal letters, or 50 copies of the 21-byte pattern, 1050 bytes.
    if (rng() % 2)
      out.insert(out.end(), 200 + rng() % 2000, static_cast<std::uint8_t>('a' + rng() % 3));
    else
      for (int k = 0; k < 50; ++k) out.insert(out.end(), pattern.begin(), pattern.end());
    // One random byte after each piece breaks up the repetition.
    out.push_back(static_cast<std::uint8_t>(rng()));
  }
  out.resize(kTotal);
  return out;
}

// ours[i] and lz4[i] come from the same 64 KiB of input; the sizes are the sums over the
// compressed blocks.
struct Compressed {
  std::vector<Bytes> ours, lz4;
  std::size_t oursSize = 0, lz4Size = 0;
};

Compressed Compress(const Bytes& data) {
  Compressed c;
  // A single encoder takes the blocks in order, so the decoder must be given them in the same
  // order, starting from a reset. The LZ4 blocks are compressed independently of each other.
  compressor::BlockCompressor enc(kWindow, 16);
  for (std::size_t at = 0; at < data.size(); at += kBlock) {
    const std::size_t n = std::min(kBlock, data.size() - at);
    c.ours.push_back(enc.Compress({data.data() + at, n}));
    c.oursSize += c.ours.back().size();
    // compressBound is the worst case for n bytes, so the output has room even for data that does
    // not shrink; the vector is then cut to the bytes written.
    Bytes l(static_cast<std::size_t>(LZ4_compressBound(static_cast<int>(n))));
    const int got = LZ4_compress_default(reinterpret_cast<const char*>(data.data() + at), reinterpret_cast<char*>(l.data()),
                                         static_cast<int>(n), static_cast<int>(l.size()));
    l.resize(static_cast<std::size_t>(got));
    c.lz4Size += l.size();
    c.lz4.push_back(std::move(l));
  }
  return c;
}

const Bytes& Data(int which) {
  // Both sets are built on the first call, whichever is asked for, and then shared. The callers
  // reach this before their timed loops, so the building is not measured.
  static const Bytes text = TextLike(), rep = Repetitive();
  return which == 0 ? text : rep;
}

const Compressed& Packed(int which) {
  static const Compressed text = Compress(Data(0)), rep = Compress(Data(1));
  return which == 0 ? text : rep;
}

void Ours(benchmark::State& state, bool check) {
  const int which = static_cast<int>(state.range(0));
  const Compressed& c = Packed(which);
  CDecompress d(kWindow);
  Bytes out(kBlock);
  for (auto _ : state) {
    // The first block was made by a fresh encoder, so each pass over the list has to start from a
    // fresh window too.
    d.Reset(kWindow);
    for (const Bytes& block : c.ours) {
      // Without the check, size stays at kBlock, which fits because each block holds a full 64 KiB
      // of data.
      std::uint32_t size = static_cast<std::uint32_t>(kBlock), used = 0;
      if (check && (d.PreDecompress(block, size, used) != 0 || used != block.size())) state.SkipWithError("refused");
      d.Decompress(block, {out.data(), size});
    }
    benchmark::DoNotOptimize(out.data());
  }
  // Each block overwrites out, so after the loop it holds the last one, and that is compared with
  // the last 64 KiB of the input.
  if (!std::equal(out.begin(), out.end(), Data(which).end() - static_cast<std::ptrdiff_t>(kBlock)))
    state.SkipWithError("wrong output");
  // Throughput is counted in decoded bytes: 10 iterations are 40 MiB, however small the blocks
  // were. The ratio is compressed over original size, so 1 MiB left of 4 gives 0.25 and lower is
  // better.
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kTotal));
  state.counters["ratio"] = static_cast<double>(c.oursSize) / kTotal;
}

// The two cases share one loop, so the difference between them is the cost of PreDecompress.
void BM_Decompress_CheckAndDecode(benchmark::State& state) { Ours(state, true); }
void BM_Decompress_DecodeOnly(benchmark::State& state) { Ours(state, false); }

void BM_LZ4_decompress_safe(benchmark::State& state) {
  const Compressed& c = Packed(static_cast<int>(state.range(0)));
  Bytes out(kBlock);
  for (auto _ : state) {
    for (const Bytes& block : c.lz4)
      LZ4_decompress_safe(reinterpret_cast<const char*>(block.data()), reinterpret_cast<char*>(out.data()),
                          static_cast<int>(block.size()), static_cast<int>(out.size()));
    benchmark::DoNotOptimize(out.data());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kTotal));
  state.counters["ratio"] = static_cast<double>(c.lz4Size) / kTotal;
}

// Argument 0: text-like data, 1: repetitive data.
BENCHMARK(BM_Decompress_CheckAndDecode)->ArgName("repetitive")->Arg(0)->Arg(1);
BENCHMARK(BM_Decompress_DecodeOnly)->ArgName("repetitive")->Arg(0)->Arg(1);
BENCHMARK(BM_LZ4_decompress_safe)->ArgName("repetitive")->Arg(0)->Arg(1);

void BM_LoginCm_WriteRead(benchmark::State& state) {
  LoginCm login;
  login.userId = 100234567;
  login.nickname = "a player's nickname";
  login.roleId = 2001;
  login.familyId = 30000001;
  login.marryId = 0;
  login.token = "0123456789abcdef0123456789abcdef";
  LoginCm read;
  ByteBuffer buffer(256);
  login.WriteTo(buffer);
  read.ReadFrom(buffer);  // warm: the read body's texts have their capacity
  // Taken after the warm-up, so that what the first write and read allocate is left out of the
  // count.
  const long before = g_allocations.load();
  for (auto _ : state) {
    buffer.Clear();
    login.WriteTo(buffer);
    if (!read.ReadFrom(buffer)) state.SkipWithError(buffer.error().c_str());
    benchmark::DoNotOptimize(read.userId);
  }
  state.counters["allocs/iter"] = static_cast<double>(g_allocations.load() - before) / static_cast<double>(state.iterations());
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_LoginCm_WriteRead);

// The same body built, written and read back by a script through the generic body binding:
// the cost of a script's request and reply decoding, field by field.
void BM_LoginCm_WriteRead_FromScript(benchmark::State& state) {
  // The bindings have to be in place before the script runs, since its first line already creates
  // bodies and a buffer. These are locals captured by step, so they are made once and each call
  // reuses them.
  platform::lua::Runtime lua;
  lifeshell::bindBuffers(lua.state());
  lifeshell::bindMessageBodies(lua.state());
  lifeshell::bindNetProcess(lua.state());
  lua.run(R"(
    local login, read, buffer = LoginCm(), LoginCm(), ByteBuffer(256)
    function step()
      buffer:Clear()
      login.userId = 100234567
      login.nickname = "a player's nickname"
      login.roleId = 2001
      login.familyId = 30000001
      login.marryId = 0
      login.token = "0123456789abcdef0123456789abcdef"
      login:WriteTo(buffer)
      read:ReadFrom(buffer)
      return read.userId + read.roleId + read.familyId + read.marryId + #read.nickname + #read.token
    end
  )", "bench.lua");
  lua_State* L = lua.state();
  // step has not been called yet, so whatever its first call allocates through operator new is
  // spread over the iterations.
  const long before = g_allocations.load();
  for (auto _ : state) {
    lua_getglobal(L, "step");
    // On failure the error message is on top of the stack in place of the result.
    if (lua_pcall(L, 0, 1, 0) != LUA_OK) {
      state.SkipWithError(lua_tostring(L, -1));
      break;
    }
    benchmark::DoNotOptimize(lua_tointeger(L, -1));
    // Without the pop the Lua stack would grow by one value per iteration.
    lua_pop(L, 1);
  }
  state.counters["allocs/iter"] = static_cast<double>(g_allocations.load() - before) / static_cast<double>(state.iterations());
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_LoginCm_WriteRead_FromScript);

// 1,000 fields: ids, ints, texts and bools in turn.
struct MixedFields {
  // The parentheses matter: vector(250) is 250 zeros, while {250} would be a single element of
  // value 250.
  std::vector<std::int64_t> ids = std::vector<std::int64_t>(250);
  std::vector<std::int32_t> ints = std::vector<std::int32_t>(250);
  std::vector<std::optional<std::string>> texts = std::vector<std::optional<std::string>>(250);
  std::vector<std::uint8_t> bools = std::vector<std::uint8_t>(250);
  template <class V>
  void Fields(V& v) {
    // 250 rounds of four fields make the 1,000. V is a template parameter, so one walk can serve
    // different visitors with the fields in the same order.
    for (std::size_t i = 0; i < 250; ++i) {
      v.Id("id", ids[i]);
      v.Int("int", ints[i]);
      v.Text("text", texts[i]);
      // The flag goes through a real bool and is stored back afterwards, so that a visitor which
      // changes it, as a reader does, reaches the vector.
      bool b = bools[i] != 0;
      v.Bool("bool", b);
      bools[i] = b;
    }
  }
};
class MixedBody final : public Body<MixedBody, MixedFields> {
 public:
  static constexpr char kClassName[] = "MixedBody";
};

void BM_MixedBody1000_WriteRead(benchmark::State& state) {
  MixedBody body, read;
  std::mt19937 rng(1);
  for (std::size_t i = 0; i < 250; ++i) {
    // The product is formed in 64 bits and mostly exceeds 32, so the ids use the wider range; the
    // ints below come out negative about half the time.
    body.ids[i] = static_cast<std::int64_t>(rng()) * 1000;
    body.ints[i] = static_cast<std::int32_t>(rng());
    // Each fifth text is null, 50 of the 250; the others have 0 to 39 characters, so an empty text
    // can occur as well as a null one.
    body.texts[i] = i % 5 == 0 ? std::nullopt : std::optional<std::string>(std::string(rng() % 40, 'x'));
    body.bools[i] = rng() % 2;
  }
  ByteBuffer buffer;
  body.WriteTo(buffer);
  read.ReadFrom(buffer);
  const long before = g_allocations.load();
  for (auto _ : state) {
    buffer.Clear();
    body.WriteTo(buffer);
    if (!read.ReadFrom(buffer)) state.SkipWithError(buffer.error().c_str());
    benchmark::DoNotOptimize(read.ids.data());
  }
  state.counters["allocs/iter"] = static_cast<double>(g_allocations.load() - before) / static_cast<double>(state.iterations());
  state.counters["bytes"] = buffer.length();
  // An item here is one field, not one body as in the LoginCm benchmarks, so the two item rates do
  // not compare directly.
  state.SetItemsProcessed(state.iterations() * 1000);
}
BENCHMARK(BM_MixedBody1000_WriteRead);

}  // namespace
