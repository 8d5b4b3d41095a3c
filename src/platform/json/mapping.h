#pragma once
// Typed records <-> JSON, on Boost.JSON with Boost.Describe. Heavy: include it only from the
// .cpp files that read or write models, never from a widely included header.
//
// A record is a struct described with BOOST_DESCRIBE_STRUCT (bases included). Reading matches
// object keys to member names exactly as spelled; keys without a member are ignored; members
// without a key (or with a null value) keep their default; a value of the wrong type fails the
// whole read with a message naming the path ("result.items[2].id: expected an integer, found a
// string") and leaves the target untouched.
//
// Member types: bool; every integer type (exact to 64 bits, range-checked; 3.0 is accepted,
// 3.5 is not); float and double (any number); std::string; enums (as their integer, or by name
// for described enums); std::optional; std::vector; std::map, std::unordered_map and
// OrderedMap with string or integer keys; nested records; boost::json::value, object and array
// (taken as they stand). Anything else can be taught with a Codec<T> specialisation.
//
// Writing emits members in declaration order (bases first), maps in their own order, empty
// optionals as null, enums as integers; compact text.
#include <boost/describe/class.hpp>
#include <boost/describe/enum.hpp>
#include <boost/describe/enum_from_string.hpp>
#include <boost/describe/members.hpp>
#include <boost/describe/modifiers.hpp>
#include <boost/json/parse.hpp>
#include <boost/json/serialize.hpp>
#include <boost/json/value.hpp>
#include <boost/mp11/algorithm.hpp>

#include <charconv>
#include <cmath>
#include <limits>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <unordered_map>
#include <utility>
#include <vector>

#include "platform/json/json.h"
#include "platform/json/ordered_map.h"

namespace platform::json {

// Where a read failed and why; paths are built while the failure unwinds.
struct ReadFailure {
  std::string path;
  std::string message;

  bool fail(std::string text) {
    message = std::move(text);
    return false;
  }
  // Out of line: called only on the failure path, so it needs no inlining into every model.
  void inField(std::string_view name);
  void inIndex(std::size_t index);
  std::string text() const;
};

// Specialise for a type the mapper does not know:
//   static bool read(const boost::json::value&, T&, ReadFailure&);
//   static void write(const T&, boost::json::value&);
template <class T, class Enable = void>
struct Codec {};

// "a string", "a number", ... for messages.
const char* kindName(const boost::json::value& value);

namespace detail {

template <class T, class = void>
struct has_codec : std::false_type {};
template <class T>
struct has_codec<T, std::void_t<decltype(Codec<T>::read)>> : std::true_type {};

template <class T>
struct is_optional : std::false_type {};
template <class T>
struct is_optional<std::optional<T>> : std::true_type {};

template <class T>
struct is_vector : std::false_type {};
template <class T, class A>
struct is_vector<std::vector<T, A>> : std::true_type {};

template <class T>
struct is_map : std::false_type {};
template <class K, class V, class C, class A>
struct is_map<std::map<K, V, C, A>> : std::true_type {};
template <class K, class V, class H, class E, class A>
struct is_map<std::unordered_map<K, V, H, E, A>> : std::true_type {};
template <class K, class V>
struct is_map<OrderedMap<K, V>> : std::true_type {};

template <class T>
constexpr bool is_record = boost::describe::has_describe_members<T>::value && std::is_class_v<T>;

template <class T>
using members_of =
    boost::describe::describe_members<T, boost::describe::mod_any_access | boost::describe::mod_inherited>;

template <class T>
constexpr bool dependent_false = false;

template <class M>
void putEntry(M& map, typename M::key_type key, typename M::mapped_type value) {
  if constexpr (std::is_same_v<M, OrderedMap<typename M::key_type, typename M::mapped_type>>)
    map.set(std::move(key), std::move(value));
  else
    map.insert_or_assign(std::move(key), std::move(value));
}

template <class K>
bool readKey(std::string_view text, K& key, ReadFailure& failure) {
  if constexpr (std::is_same_v<K, std::string>) {
    key.assign(text.data(), text.size());
    return true;
  } else if constexpr (std::is_integral_v<K> && !std::is_same_v<K, bool>) {
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), key);
    if (ec != std::errc{} || end != text.data() + text.size() || text.empty())
      return failure.fail("key \"" + std::string(text) + "\" is not an integer in range");
    return true;
  } else {
    static_assert(dependent_false<K>, "map keys must be strings or integers");
  }
}

template <class K>
std::string writeKey(const K& key) {
  if constexpr (std::is_same_v<K, std::string>)
    return key;
  else
    return std::to_string(key);
}

template <class I>
bool readInteger(const boost::json::value& v, I& out, ReadFailure& failure) {
  if (v.is_int64()) {
    const std::int64_t x = v.get_int64();
    if (!std::in_range<I>(x)) return failure.fail("number " + std::to_string(x) + " out of range");
    out = static_cast<I>(x);
    return true;
  }
  if (v.is_uint64()) {
    const std::uint64_t x = v.get_uint64();
    if (!std::in_range<I>(x)) return failure.fail("number " + std::to_string(x) + " out of range");
    out = static_cast<I>(x);
    return true;
  }
  if (v.is_double()) {
    const double d = v.get_double();
    // The upper bound is max + 1, exact as a power of two for every integer width.
    constexpr double low = static_cast<double>(std::numeric_limits<I>::min());
    constexpr double high = static_cast<double>(std::numeric_limits<I>::max()) + 1.0;
    if (!std::isfinite(d) || std::trunc(d) != d) return failure.fail("expected an integer, found a fraction");
    if (d < low || d >= high) return failure.fail("number out of range");
    out = static_cast<I>(d);
    return true;
  }
  return failure.fail(std::string("expected an integer, found ") + kindName(v));
}

template <class T>
bool read(const boost::json::value& v, T& out, ReadFailure& failure);

template <class T>
bool readRecord(const boost::json::value& v, T& out, ReadFailure& failure) {
  const boost::json::object* object = v.if_object();
  if (!object) return failure.fail(std::string("expected an object, found ") + kindName(v));
  bool ok = true;
  boost::mp11::mp_for_each<members_of<T>>([&](auto member) {
    if (!ok) return;
    const boost::json::value* found = object->if_contains(member.name);
    if (!found || found->is_null()) return;
    if (!read(*found, out.*member.pointer, failure)) {
      failure.inField(member.name);
      ok = false;
    }
  });
  return ok;
}

template <class T>
bool read(const boost::json::value& v, T& out, ReadFailure& failure) {
  if constexpr (has_codec<T>::value) {
    return Codec<T>::read(v, out, failure);
  } else if constexpr (std::is_same_v<T, bool>) {
    if (!v.is_bool()) return failure.fail(std::string("expected a boolean, found ") + kindName(v));
    out = v.get_bool();
    return true;
  } else if constexpr (std::is_integral_v<T>) {
    return readInteger(v, out, failure);
  } else if constexpr (std::is_floating_point_v<T>) {
    if (!v.is_number()) return failure.fail(std::string("expected a number, found ") + kindName(v));
    out = static_cast<T>(v.to_number<double>());
    return true;
  } else if constexpr (std::is_same_v<T, std::string>) {
    if (!v.is_string()) return failure.fail(std::string("expected a string, found ") + kindName(v));
    const auto& s = v.get_string();
    out.assign(s.data(), s.size());
    return true;
  } else if constexpr (std::is_enum_v<T>) {
    if constexpr (boost::describe::has_describe_enumerators<T>::value) {
      if (const auto* name = v.if_string()) {
        if (!boost::describe::enum_from_string(std::string(name->data(), name->size()).c_str(), out))
          return failure.fail("unknown name \"" + std::string(name->data(), name->size()) + "\"");
        return true;
      }
    }
    std::underlying_type_t<T> raw{};
    if (!readInteger(v, raw, failure)) return false;
    out = static_cast<T>(raw);
    return true;
  } else if constexpr (std::is_same_v<T, boost::json::value>) {
    out = v;
    return true;
  } else if constexpr (std::is_same_v<T, boost::json::object>) {
    if (!v.is_object()) return failure.fail(std::string("expected an object, found ") + kindName(v));
    out = v.get_object();
    return true;
  } else if constexpr (std::is_same_v<T, boost::json::array>) {
    if (!v.is_array()) return failure.fail(std::string("expected an array, found ") + kindName(v));
    out = v.get_array();
    return true;
  } else if constexpr (is_optional<T>::value) {
    if (v.is_null()) {
      out.reset();
      return true;
    }
    typename T::value_type inner{};
    if (!read(v, inner, failure)) return false;
    out = std::move(inner);
    return true;
  } else if constexpr (is_vector<T>::value) {
    const boost::json::array* array = v.if_array();
    if (!array) return failure.fail(std::string("expected an array, found ") + kindName(v));
    T items;
    items.reserve(array->size());
    for (std::size_t i = 0; i < array->size(); ++i) {
      typename T::value_type item{};
      if (!read((*array)[i], item, failure)) {
        failure.inIndex(i);
        return false;
      }
      items.push_back(std::move(item));
    }
    out = std::move(items);
    return true;
  } else if constexpr (is_map<T>::value) {
    const boost::json::object* object = v.if_object();
    if (!object) return failure.fail(std::string("expected an object, found ") + kindName(v));
    T entries;
    for (const auto& member : *object) {
      const std::string_view name(member.key().data(), member.key().size());
      typename T::key_type key{};
      typename T::mapped_type value{};
      if (!readKey(name, key, failure) || !read(member.value(), value, failure)) {
        failure.inField(name);
        return false;
      }
      putEntry(entries, std::move(key), std::move(value));
    }
    out = std::move(entries);
    return true;
  } else if constexpr (is_record<T>) {
    return readRecord(v, out, failure);
  } else {
    static_assert(dependent_false<T>, "no JSON mapping for this type: describe it or specialise Codec");
  }
}

template <class T>
void write(const T& in, boost::json::value& out) {
  if constexpr (has_codec<T>::value) {
    Codec<T>::write(in, out);
  } else if constexpr (std::is_same_v<T, bool>) {
    out = in;
  } else if constexpr (std::is_integral_v<T> && std::is_signed_v<T>) {
    out = static_cast<std::int64_t>(in);
  } else if constexpr (std::is_integral_v<T>) {
    out = static_cast<std::uint64_t>(in);
  } else if constexpr (std::is_floating_point_v<T>) {
    out = static_cast<double>(in);
  } else if constexpr (std::is_same_v<T, std::string>) {
    out = boost::json::string_view(in.data(), in.size());
  } else if constexpr (std::is_enum_v<T>) {
    write(static_cast<std::underlying_type_t<T>>(in), out);
  } else if constexpr (std::is_same_v<T, boost::json::value> || std::is_same_v<T, boost::json::object> ||
                       std::is_same_v<T, boost::json::array>) {
    out = in;
  } else if constexpr (is_optional<T>::value) {
    if (in)
      write(*in, out);
    else
      out = nullptr;
  } else if constexpr (is_vector<T>::value) {
    boost::json::array& array = out.emplace_array();
    array.reserve(in.size());
    for (const auto& item : in) {
      boost::json::value element;
      write(item, element);
      array.push_back(std::move(element));
    }
  } else if constexpr (is_map<T>::value) {
    boost::json::object& object = out.emplace_object();
    for (const auto& [key, value] : in) {
      boost::json::value element;
      write(value, element);
      object.insert_or_assign(writeKey(key), std::move(element));
    }
  } else if constexpr (is_record<T>) {
    boost::json::object& object = out.emplace_object();
    boost::mp11::mp_for_each<members_of<T>>([&](auto member) {
      boost::json::value element;
      write(in.*member.pointer, element);
      object.insert_or_assign(member.name, std::move(element));
    });
  } else {
    static_assert(dependent_false<T>, "no JSON mapping for this type: describe it or specialise Codec");
  }
}

bool parseText(std::string_view text, boost::json::value& out, std::string& error);

}  // namespace detail

// Reads a parsed value into `out`; `out`'s current values are the defaults. On failure `out`
// is unchanged and `error` (when given) says where and why.
template <class T>
bool fromValue(const boost::json::value& value, T& out, std::string* error = nullptr) {
  T staged = out;
  ReadFailure failure;
  if (!detail::read(value, staged, failure)) {
    if (error) *error = failure.text();
    return false;
  }
  out = std::move(staged);
  return true;
}

// Parses `text` and reads it into `out` (same rules as fromValue).
template <class T>
bool readInto(std::string_view text, T& out, std::string* error = nullptr) {
  boost::json::value value;
  std::string parseError;
  if (!detail::parseText(text, value, parseError)) {
    if (error) *error = std::move(parseError);
    return false;
  }
  return fromValue(value, out, error);
}

// Parses `text` into a default-constructed T; nullopt on failure.
template <class T>
std::optional<T> read(std::string_view text, std::string* error = nullptr) {
  boost::json::value value;
  std::string parseError;
  if (!detail::parseText(text, value, parseError)) {
    if (error) *error = std::move(parseError);
    return std::nullopt;
  }
  std::optional<T> out(std::in_place);
  ReadFailure failure;
  if (!detail::read(value, *out, failure)) {
    if (error) *error = failure.text();
    return std::nullopt;
  }
  return out;
}

template <class T>
boost::json::value toValue(const T& in) {
  boost::json::value out;
  detail::write(in, out);
  return out;
}

// Compact JSON text.
template <class T>
std::string write(const T& in) {
  return boost::json::serialize(toValue(in));
}

}  // namespace platform::json
