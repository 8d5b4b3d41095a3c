// The scripts' JSON module. Decoding drives Boost.JSON's event parser straight into Lua tables
// (no intermediate document); encoding walks the Lua value and writes text into one reused
// buffer. See docs/rapidjson.md for the interface.
#include "platform/lua/rapidjson.h"

#include <boost/json/basic_parser_impl.hpp>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <string>
#include <string_view>
#include <vector>

#include "platform/lua/runtime.h"

namespace platform::lua {

namespace {

namespace json = boost::json;

// Upvalues shared by the module's functions: the marks that tell objects from arrays.
constexpr int kObjectMark = 1;
constexpr int kArrayMark = 2;
constexpr int kMaxDepth = 1000;

void pushNull(lua_State* L) { lua_pushlightuserdata(L, nullptr); }

bool isNull(lua_State* L, int index) {
  return lua_type(L, index) == LUA_TLIGHTUSERDATA && lua_touserdata(L, index) == nullptr;
}

// ---------------------------------------------------------------------------------------------
// Decoding

class TableBuilder {
 public:
  static constexpr std::size_t max_object_size = std::size_t(-1);
  static constexpr std::size_t max_array_size = std::size_t(-1);
  static constexpr std::size_t max_key_size = std::size_t(-1);
  static constexpr std::size_t max_string_size = std::size_t(-1);

  explicit TableBuilder(lua_State* L) : L_(L) { frames_.reserve(32); }

  bool on_document_begin(json::error_code&) { return true; }
  bool on_document_end(json::error_code&) { return true; }

  bool on_array_begin(json::error_code& ec) { return open(true, ec); }
  bool on_array_end(std::size_t, json::error_code& ec) { return close(ec); }
  bool on_object_begin(json::error_code& ec) { return open(false, ec); }
  bool on_object_end(std::size_t, json::error_code& ec) { return close(ec); }

  bool on_string_part(json::string_view s, std::size_t, json::error_code&) {
    part_.append(s.data(), s.size());
    return true;
  }
  bool on_string(json::string_view s, std::size_t, json::error_code& ec) {
    pushText(s);
    return store(ec);
  }
  bool on_key_part(json::string_view s, std::size_t, json::error_code&) {
    part_.append(s.data(), s.size());
    return true;
  }
  bool on_key(json::string_view s, std::size_t, json::error_code& ec) {
    pushText(s);
    return room(ec);
  }

  bool on_number_part(json::string_view s, json::error_code&) {
    part_.append(s.data(), s.size());
    return true;
  }
  bool on_int64(std::int64_t i, json::string_view, json::error_code& ec) {
    part_.clear();
    lua_pushinteger(L_, static_cast<lua_Integer>(i));
    return store(ec);
  }
  bool on_uint64(std::uint64_t u, json::string_view, json::error_code& ec) {
    part_.clear();
    // Lua integers are signed; beyond their range only a float can hold the value.
    if (u <= static_cast<std::uint64_t>(std::numeric_limits<lua_Integer>::max())) {
      lua_pushinteger(L_, static_cast<lua_Integer>(u));
    } else {
      lua_pushnumber(L_, static_cast<lua_Number>(u));
    }
    return store(ec);
  }
  bool on_double(double d, json::string_view s, json::error_code& error) {
    // Re-read the text with from_chars, which rounds correctly, so every float that encode
    // wrote comes back bit for bit.
    std::string_view text(s.data(), s.size());
    if (!part_.empty()) {
      part_.append(s.data(), s.size());
      text = part_;
    }
    double exact = d;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), exact);
    if (ec != std::errc() || end != text.data() + text.size()) exact = d;
    part_.clear();
    // A number beyond the range of a double (1e400) has no Lua value that could be written
    // back: the text is refused rather than read as infinity.
    if (!std::isfinite(exact)) {
      error = json::error::exponent_overflow;
      return false;
    }
    lua_pushnumber(L_, exact);
    return store(error);
  }
  bool on_bool(bool b, json::error_code& ec) {
    lua_pushboolean(L_, b ? 1 : 0);
    return store(ec);
  }
  bool on_null(json::error_code& ec) {
    pushNull(L_);
    return store(ec);
  }
  bool on_comment_part(json::string_view, json::error_code&) { return true; }
  bool on_comment(json::string_view, json::error_code&) { return true; }

 private:
  // An open container. Its values (key and value pairs for an object) wait on the stack above
  // the container's slot, so the table is made at its close with its final size instead of
  // growing step by step; a long one is moved into its table every kChunk values.
  struct Frame {
    bool array;
    bool made;          // the slot holds the table (else a placeholder)
    int slot;           // stack index of the container
    lua_Integer count;  // array elements already in the table
  };
  // With at most kMaxDepth open containers, kChunk keeps the waiting values within Lua's stack.
  static constexpr int kChunk = 512;
  static constexpr int kRoom = 64;

  bool open(bool array, json::error_code& ec) {
    lua_pushnil(L_);
    frames_.push_back({array, false, lua_gettop(L_), 0});
    return room(ec);
  }

  bool close(json::error_code& ec) {
    flush(frames_.back());
    frames_.pop_back();
    return store(ec);
  }

  // Moves the values waiting above the frame's slot into its table (made on the first call).
  void flush(Frame& frame) {
    const int waiting = lua_gettop(L_) - frame.slot;
    if (!frame.made) {
      if (frame.array) {
        lua_createtable(L_, waiting, 0);
      } else {
        lua_createtable(L_, 0, waiting / 2);
      }
      lua_pushvalue(L_, lua_upvalueindex(frame.array ? kArrayMark : kObjectMark));
      lua_setmetatable(L_, -2);
      lua_replace(L_, frame.slot);
      frame.made = true;
    }
    if (frame.array) {
      for (int i = waiting; i > 0; --i) lua_rawseti(L_, frame.slot, frame.count + i);
      frame.count += waiting;
    } else {
      // In document order, so a repeated key keeps its last value.
      for (int i = frame.slot + 1; i < frame.slot + waiting; i += 2) {
        lua_pushvalue(L_, i);
        lua_pushvalue(L_, i + 1);
        lua_rawset(L_, frame.slot);
      }
      lua_settop(L_, frame.slot);
    }
  }

  // Room on the stack for the next value. Space once granted stays (Lua keeps the stack of a
  // running C function at least as tall as it asked for), so the check is made once per batch.
  bool room(json::error_code& ec) {
    const int top = lua_gettop(L_);
    if (top + 4 <= granted_) return true;
    if (!lua_checkstack(L_, kRoom)) {
      ec = json::error::too_deep;
      return false;
    }
    granted_ = top + kRoom;
    return true;
  }

  void pushText(json::string_view s) {
    if (part_.empty()) {
      lua_pushlstring(L_, s.data(), s.size());
    } else {
      part_.append(s.data(), s.size());
      lua_pushlstring(L_, part_.data(), part_.size());
      part_.clear();
    }
  }

  // The value on top joins the open container's waiting values (the document's value stays on
  // the stack).
  bool store(json::error_code& ec) {
    if (frames_.empty()) return true;
    Frame& frame = frames_.back();
    if (lua_gettop(L_) - frame.slot >= kChunk) flush(frame);
    return room(ec);
  }

  lua_State* L_;
  std::vector<Frame> frames_;
  std::string part_;
  int granted_ = 0;  // stack indices up to here are known to be usable
};

bool onlySpace(const char* p, const char* end) {
  return std::all_of(p, end, [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; });
}

int decode(lua_State* L) {
  std::size_t size = 0;
  const char* text = lua_type(L, 1) == LUA_TSTRING ? lua_tolstring(L, 1, &size) : nullptr;
  if (!text) {
    lua_pushnil(L);
    lua_pushfstring(L, "expected a JSON text, got %s", luaL_typename(L, 1));
    return 2;
  }
  lua_settop(L, 1);
  json::parse_options options;
  options.max_depth = kMaxDepth;
  options.allow_invalid_utf8 = true;  // texts pass through as bytes, as Lua strings do
  json::error_code ec;
  std::size_t used = 0;
  {
    json::basic_parser<TableBuilder> parser(options, L);
    used = parser.write_some(false, text, size, ec);
  }
  if (!ec && used < size && !onlySpace(text + used, text + size)) ec = json::error::extra_data;
  if (ec) {
    lua_settop(L, 1);
    lua_pushnil(L);
    std::string message = ec.message();
    lua_pushfstring(L, "%s at offset %d", message.c_str(), static_cast<int>(used));
    return 2;
  }
  return 1;
}

// ---------------------------------------------------------------------------------------------
// Encoding

struct EscapeTable {
  char code[256];  // 0: as is; 'u': \u00XX; else the letter after the backslash
  constexpr EscapeTable() : code() {
    for (int c = 0; c < 0x20; ++c) code[c] = 'u';
    code[static_cast<unsigned char>('\b')] = 'b';
    code[static_cast<unsigned char>('\f')] = 'f';
    code[static_cast<unsigned char>('\n')] = 'n';
    code[static_cast<unsigned char>('\r')] = 'r';
    code[static_cast<unsigned char>('\t')] = 't';
    code[static_cast<unsigned char>('"')] = '"';
    code[static_cast<unsigned char>('\\')] = '\\';
  }
};
constexpr EscapeTable kEscape;

// The text being written: bytes go straight into the storage, which grows only when a write
// does not fit (the storage is reused from call to call, so after the first calls it never does).
class Buffer {
 public:
  explicit Buffer(std::string& storage) : s_(storage) {
    if (s_.size() < 256) s_.resize(256);
  }

  // Room for n more bytes at the returned position; commit() says how far was written.
  char* ensure(std::size_t n) {
    if (n > s_.size() - size_) [[unlikely]] grow(n);
    return s_.data() + size_;
  }
  void commit(const char* end) { size_ = static_cast<std::size_t>(end - s_.data()); }

  void append(const char* p, std::size_t n) {
    std::memcpy(ensure(n), p, n);
    size_ += n;
  }
  void append(const char* p, const char* end) { append(p, static_cast<std::size_t>(end - p)); }
  void append(std::size_t n, char c) {
    std::memset(ensure(n), c, n);
    size_ += n;
  }
  template <std::size_t N>
  Buffer& operator+=(const char (&text)[N]) {
    append(text, N - 1);
    return *this;
  }
  Buffer& operator+=(char c) {
    *ensure(1) = c;
    ++size_;
    return *this;
  }

  std::size_t size() const { return size_; }
  const char* data() const { return s_.data(); }
  bool endsWith(std::string_view tail) const {
    return size_ >= tail.size() && std::string_view(s_.data() + size_ - tail.size(), tail.size()) == tail;
  }
  void truncate(std::size_t n) { size_ = n; }

 private:
  [[gnu::noinline]] void grow(std::size_t n) { s_.resize(std::max(s_.size() * 2, size_ + n)); }

  std::string& s_;
  std::size_t size_ = 0;
};

// True when one of the 8 bytes of `word` needs an escape (below 0x20, '"' or '\\').
constexpr bool needsEscape(std::uint64_t word) {
  constexpr std::uint64_t kOnes = 0x0101010101010101u;
  constexpr std::uint64_t kHigh = 0x8080808080808080u;
  auto hasZero = [](std::uint64_t v) { return ((v - kOnes) & ~v & kHigh) != 0; };
  const bool control = ((word - kOnes * 0x20) & ~word & kHigh) != 0;
  return control || hasZero(word ^ (kOnes * '"')) || hasZero(word ^ (kOnes * '\\'));
}

struct EncodeOptions {
  bool pretty = false;
  bool sortKeys = false;
  bool emptyAsArray = false;
};

class Encoder {
 public:
  // `path` is scratch space for the tables being written (emptied here).
  Encoder(lua_State* L, Buffer& out, std::vector<const void*>& path, EncodeOptions options)
      : L_(L), out_(out), options_(options), path_(path) {
    path_.clear();
  }

  // False with `error()` set when some value cannot be written.
  bool value(int index, int depth) {
    switch (lua_type(L_, index)) {
      case LUA_TNIL:
        out_ += "null";
        return true;
      case LUA_TBOOLEAN:
        if (lua_toboolean(L_, index)) {
          out_ += "true";
        } else {
          out_ += "false";
        }
        return true;
      case LUA_TNUMBER:
        return number(index);
      case LUA_TSTRING: {
        std::size_t n = 0;
        const char* s = lua_tolstring(L_, index, &n);
        string(s, n);
        return true;
      }
      case LUA_TLIGHTUSERDATA:
        if (isNull(L_, index)) {
          out_ += "null";
          return true;
        }
        break;
      case LUA_TTABLE:
        return table(index, depth);
      default:
        break;
    }
    return fail(std::string("cannot encode a ") + luaL_typename(L_, index) + " value");
  }

  const std::string& error() const { return error_; }

 private:
  bool fail(std::string message) {
    if (error_.empty()) error_ = std::move(message);
    return false;
  }

  bool number(int index) {
    constexpr std::size_t kLongest = 40;
    if (lua_isinteger(L_, index)) {
      char* w = out_.ensure(kLongest);
      out_.commit(std::to_chars(w, w + kLongest, lua_tointeger(L_, index)).ptr);
      return true;
    }
    double d = lua_tonumber(L_, index);
    if (!std::isfinite(d)) return fail("cannot encode NaN or infinity");
    char* w = out_.ensure(kLongest + 2);
    char* end = std::to_chars(w, w + kLongest, d).ptr;
    // A float stays a float: "2.0" rather than "2", so decoding gives the float back.
    if (std::find_if(w, end, [](char c) { return c == '.' || c == 'e'; }) == end) {
      *end++ = '.';
      *end++ = '0';
    }
    out_.commit(end);
    return true;
  }

  void string(const char* s, std::size_t n) {
    const char* end = s + n;
    char* w = out_.ensure(n + 2);
    *w++ = '"';
    const char* p = s;
    // Eight bytes at a time while none of them needs an escape.
    while (end - p >= 8) {
      std::uint64_t word;
      std::memcpy(&word, p, 8);
      if (needsEscape(word)) break;
      std::memcpy(w, p, 8);
      p += 8;
      w += 8;
    }
    for (; p != end; ++p) {
      char code = kEscape.code[static_cast<unsigned char>(*p)];
      if (!code) {
        *w++ = *p;
        continue;
      }
      out_.commit(w);
      w = out_.ensure(static_cast<std::size_t>(end - p) + 7);
      *w++ = '\\';
      if (code == 'u') {
        static constexpr char kHex[] = "0123456789abcdef";
        *w++ = 'u';
        *w++ = '0';
        *w++ = '0';
        *w++ = kHex[(*p >> 4) & 0xf];
        *w++ = kHex[*p & 0xf];
      } else {
        *w++ = code;
      }
    }
    *w++ = '"';
    out_.commit(w);
  }

  void newline(int depth) {
    if (!options_.pretty) return;
    out_ += '\n';
    out_.append(static_cast<std::size_t>(depth) * 2, ' ');
  }

  enum class Shape { Object, Array, Unmarked };

  Shape markOf(int index) {
    if (!lua_getmetatable(L_, index)) return Shape::Unmarked;
    Shape shape = Shape::Unmarked;
    if (lua_rawequal(L_, -1, lua_upvalueindex(kArrayMark))) {
      shape = Shape::Array;
    } else if (lua_rawequal(L_, -1, lua_upvalueindex(kObjectMark))) {
      shape = Shape::Object;
    }
    lua_pop(L_, 1);
    return shape;
  }

  // For an unmarked table: the length when its keys are exactly 1..n, else -1 (an object).
  lua_Integer sequenceLength(int index) {
    lua_Integer count = 0;
    lua_Integer max = 0;
    lua_pushnil(L_);
    while (lua_next(L_, index) != 0) {
      lua_pop(L_, 1);
      if (!lua_isinteger(L_, -1) || lua_tointeger(L_, -1) < 1) {
        lua_pop(L_, 1);
        return -1;
      }
      max = std::max(max, lua_tointeger(L_, -1));
      ++count;
    }
    return count == max ? count : -1;
  }

  bool table(int index, int depth) {
    if (depth >= kMaxDepth) return fail("cannot encode a table nested too deep (or a cycle)");
    const void* self = lua_topointer(L_, index);
    if (std::find(path_.begin(), path_.end(), self) != path_.end()) {
      return fail("cannot encode a table that contains itself");
    }
    if (!lua_checkstack(L_, 6)) return fail("cannot encode: out of stack space");
    path_.push_back(self);
    bool ok = false;
    Shape shape = markOf(index);
    if (shape == Shape::Array) {
      // A marked array may have holes; they are written as null.
      lua_Integer n = 0;
      lua_pushnil(L_);
      while (lua_next(L_, index) != 0) {
        lua_pop(L_, 1);
        if (lua_isinteger(L_, -1)) n = std::max(n, lua_tointeger(L_, -1));
      }
      ok = array(index, n, depth);
    } else if (shape == Shape::Object) {
      ok = object(index, depth);
    } else {
      lua_Integer n = sequenceLength(index);
      if (n > 0 || (n == 0 && options_.emptyAsArray)) {
        ok = array(index, n, depth);
      } else {
        ok = object(index, depth);
      }
    }
    path_.pop_back();
    return ok;
  }

  bool array(int index, lua_Integer n, int depth) {
    out_ += '[';
    const int item = lua_gettop(L_) + 1;  // where each element is pushed
    for (lua_Integer i = 1; i <= n; ++i) {
      if (i > 1) out_ += ',';
      newline(depth + 1);
      lua_rawgeti(L_, index, i);
      bool ok = value(item, depth + 1);
      lua_pop(L_, 1);
      if (!ok) return false;
    }
    if (n > 0) newline(depth);
    out_ += ']';
    return true;
  }

  // Writes the key at `index` (a string or a number, which JSON keeps as its text).
  bool key(int index) {
    if (lua_type(L_, index) == LUA_TSTRING) {
      std::size_t n = 0;
      const char* s = lua_tolstring(L_, index, &n);
      string(s, n);
      return true;
    }
    if (lua_type(L_, index) == LUA_TNUMBER) {
      out_ += '"';
      std::size_t mark = out_.size();
      if (!number(index)) return false;
      if (!lua_isinteger(L_, index) && out_.endsWith(".0") && out_.size() - mark > 2) {
        out_.truncate(out_.size() - 2);  // a float key 3.0 is the same key as 3
      }
      out_ += '"';
      return true;
    }
    return fail(std::string("cannot encode a table key of type ") + luaL_typename(L_, index));
  }

  bool member(int keyIndex, int valueIndex, bool first, int depth) {
    if (!first) out_ += ',';
    newline(depth + 1);
    if (!key(keyIndex)) return false;
    if (options_.pretty) {
      out_ += ": ";
    } else {
      out_ += ':';
    }
    return value(valueIndex, depth + 1);
  }

  bool object(int index, int depth) {
    out_ += '{';
    bool first = true;
    if (!options_.sortKeys) {
      lua_pushnil(L_);
      const int top = lua_gettop(L_) + 1;  // where lua_next leaves each value, its key below
      while (lua_next(L_, index) != 0) {
        if (!member(top - 1, top, first, depth)) {
          lua_pop(L_, 2);
          return false;
        }
        first = false;
        lua_pop(L_, 1);
      }
    } else {
      // Keys in byte order; number keys by their text, like the keys they become.
      struct Entry {
        std::string text;
        lua_Integer slot;
      };
      std::vector<Entry> entries;
      lua_createtable(L_, 0, 0);  // slot -> key, keeping the keys reachable by index
      const int keys = lua_gettop(L_);
      lua_pushnil(L_);
      while (lua_next(L_, index) != 0) {
        lua_pop(L_, 1);
        int t = lua_type(L_, -1);
        if (t != LUA_TSTRING && t != LUA_TNUMBER) {
          lua_pop(L_, 2);
          return fail(std::string("cannot encode a table key of type ") + luaL_typename(L_, -1));
        }
        std::string text;
        if (t == LUA_TSTRING) {
          std::size_t n = 0;
          const char* s = lua_tolstring(L_, -1, &n);
          text.assign(s, n);
        } else {
          lua_pushvalue(L_, -1);
          text = lua_tostring(L_, -1);
          lua_pop(L_, 1);
        }
        auto slot = static_cast<lua_Integer>(entries.size()) + 1;
        lua_pushvalue(L_, -1);
        lua_rawseti(L_, keys, slot);
        entries.push_back({std::move(text), slot});
      }
      std::sort(entries.begin(), entries.end(),
                [](const Entry& a, const Entry& b) { return a.text < b.text; });
      for (const Entry& entry : entries) {
        lua_rawgeti(L_, keys, entry.slot);
        lua_pushvalue(L_, -1);
        lua_rawget(L_, index);
        int top = lua_gettop(L_);
        bool ok = member(top - 1, top, first, depth);
        lua_pop(L_, 2);
        if (!ok) {
          lua_pop(L_, 1);
          return false;
        }
        first = false;
      }
      lua_pop(L_, 1);
    }
    if (!first) newline(depth);
    out_ += '}';
    return true;
  }

  lua_State* L_;
  Buffer& out_;
  EncodeOptions options_;
  std::vector<const void*>& path_;
  std::string error_;
};

bool flag(lua_State* L, int options, const char* name) {
  lua_getfield(L, options, name);
  bool on = lua_toboolean(L, -1) != 0;
  lua_pop(L, 1);
  return on;
}

int encode(lua_State* L) {
  EncodeOptions options;
  if (lua_type(L, 2) == LUA_TTABLE) {
    options.pretty = flag(L, 2, "pretty");
    options.sortKeys = flag(L, 2, "sort_keys");
    options.emptyAsArray = flag(L, 2, "empty_table_as_array");
  }
  lua_settop(L, 1);
  // One buffer for all calls keeps encoding free of repeated growth; a very large one is let go.
  static thread_local std::string storage;
  static thread_local std::vector<const void*> path;
  Buffer buffer(storage);
  bool ok = false;
  std::string error;
  {
    Encoder encoder(L, buffer, path, options);
    ok = encoder.value(1, 0);
    if (!ok) error = encoder.error();
  }
  lua_settop(L, 1);
  if (!ok) {
    lua_pushnil(L);
    lua_pushlstring(L, error.data(), error.size());
    return 2;
  }
  lua_pushlstring(L, buffer.data(), buffer.size());
  if (storage.size() > (std::size_t{4} << 20)) std::string().swap(storage);
  return 1;
}

// object(t) / array(t): marks t (a new table when nil) and returns it.
int mark(lua_State* L, int which) {
  if (lua_isnoneornil(L, 1)) {
    lua_settop(L, 0);
    lua_newtable(L);
  } else {
    luaL_checktype(L, 1, LUA_TTABLE);
    lua_settop(L, 1);
    if (lua_getmetatable(L, 1)) {
      bool isMark = lua_rawequal(L, -1, lua_upvalueindex(kObjectMark)) ||
                    lua_rawequal(L, -1, lua_upvalueindex(kArrayMark));
      lua_pop(L, 1);
      if (!isMark) return luaL_argerror(L, 1, "table already has a metatable");
    }
  }
  lua_pushvalue(L, lua_upvalueindex(which));
  lua_setmetatable(L, 1);
  return 1;
}

int markObject(lua_State* L) { return mark(L, kObjectMark); }
int markArray(lua_State* L) { return mark(L, kArrayMark); }

void pushMark(lua_State* L, const char* kind) {
  lua_createtable(L, 0, 2);
  lua_pushstring(L, kind);
  lua_setfield(L, -2, "__jsontype");
  lua_pushliteral(L, "rapidjson mark");
  lua_setfield(L, -2, "__name");
}

}  // namespace

int openRapidjson(lua_State* L) {
  lua_createtable(L, 0, 5);
  pushMark(L, "object");
  pushMark(L, "array");
  static const luaL_Reg functions[] = {{"decode", &decode},
                                       {"encode", &encode},
                                       {"object", &markObject},
                                       {"array", &markArray},
                                       {nullptr, nullptr}};
  luaL_setfuncs(L, functions, 2);
  pushNull(L);
  lua_setfield(L, -2, "null");
  return 1;
}

void addRapidjson(Runtime& runtime) { runtime.addModule("rapidjson", &openRapidjson); }

}  // namespace platform::lua
