/*
 * Turns JSON text into a read-only tree and answers typed lookups in it by dotted path. parse()
 * builds the tree and loadFile() feeds it a file's contents; the getters then walk the tree
 * through find() and convert what they meet. A lookup reports no error: a missing path, or a value
 * the getter does not convert, gives the caller's fallback or an empty result. Copies of a
 * Settings share one const tree.
 */
#include "platform/settings/settings.h"

#include <boost/json.hpp>

#include "platform/settings/settings_tree.h"

#include <cctype>
#include <fstream>
#include <sstream>

namespace platform {

namespace {

// Takes one key off the front of the path in each round: "servers.gateway" looks up "servers",
// then "gateway" inside it. An empty path gives the root itself. A dot always splits, so a member
// whose own name holds a dot cannot be reached.
const boost::json::value* find(const boost::json::value& root, std::string_view path) {
  const boost::json::value* at = &root;
  while (!path.empty()) {
    const auto dot = path.find('.');
    const std::string_view key = path.substr(0, dot);
    const auto* object = at->if_object();
    if (!object) return nullptr;
    const auto it = object->find(key);
    if (it == object->end()) return nullptr;
    at = &it->value();
    path = dot == std::string_view::npos ? std::string_view{} : path.substr(dot + 1);
  }
  return at;
}

}  // namespace

Settings::Settings() = default;

std::optional<Settings> Settings::parse(std::string_view json, std::string* error) {
  boost::json::error_code ec;
  boost::json::stream_parser parser;
  // write_some stops at the first byte it cannot take, which gives the error's place.
  std::size_t used = parser.write_some(json.data(), json.size(), ec);
  if (!ec) {
    while (used < json.size() && std::isspace(static_cast<unsigned char>(json[used]))) ++used;
    if (used < json.size()) ec = boost::json::error::extra_data;
  }
  // Only finish() tells the parser that no more text follows, so a text cut off before its closing
  // brace is refused here, with the error placed at its end.
  if (!ec) parser.finish(ec);
  if (ec) {
    if (error) {
      std::size_t line = 1, column = 1;
      for (std::size_t i = 0; i < used && i < json.size(); ++i) {
        if (json[i] == '\n') {
          ++line;
          column = 1;
        } else if ((static_cast<unsigned char>(json[i]) & 0xC0) != 0x80) {
          // UTF-8 continuation bytes are passed over, so a two-byte letter moves the column by
          // one.
          ++column;
        }
      }
      *error = "line " + std::to_string(line) + ", column " + std::to_string(column) + ": " + ec.message();
    }
    return std::nullopt;
  }
  boost::json::value root = parser.release();
  if (!root.is_object()) {
    if (error) *error = "settings must be a JSON object";
    return std::nullopt;
  }
  Settings settings;
  settings.tree_ = std::make_shared<Tree>(Tree{std::move(root)});
  return settings;
}

std::optional<Settings> Settings::loadFile(const std::string& path, std::string* error) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    if (error) *error = "cannot open settings file " + path;
    return std::nullopt;
  }
  std::ostringstream text;
  text << in.rdbuf();
  std::string parseError;
  auto settings = parse(text.str(), &parseError);
  if (!settings && error) *error = path + ": " + parseError;
  return settings;
}

bool Settings::has(std::string_view path) const {
  // A member holding null is present here, although text() gives the fallback for it.
  return tree_ && find(tree_->root, path) != nullptr;
}

std::string Settings::text(std::string_view path, std::string_view fallback) const {
  const auto* v = tree_ ? find(tree_->root, path) : nullptr;
  if (!v || v->is_null() || v->is_structured()) return std::string(fallback);
  if (const auto* s = v->if_string()) return std::string(s->data(), s->size());
  return boost::json::serialize(*v);
}

long long Settings::integer(std::string_view path, long long fallback) const {
  const auto* v = tree_ ? find(tree_->root, path) : nullptr;
  if (!v) return fallback;
  if (v->is_int64()) return v->get_int64();
  if (v->is_uint64()) return static_cast<long long>(v->get_uint64());
  // The fraction is cut off towards zero: 2.9 gives 2.
  if (v->is_double()) return static_cast<long long>(v->get_double());
  if (const auto* s = v->if_string()) {
    try {
      // stoll reads a leading number and ignores what follows, so "42px" gives 42. Text without
      // one, or with one out of range, throws and ends in the fallback.
      return std::stoll(std::string(s->c_str()));
    } catch (...) {
      return fallback;
    }
  }
  return fallback;
}

double Settings::number(std::string_view path, double fallback) const {
  const auto* v = tree_ ? find(tree_->root, path) : nullptr;
  if (!v) return fallback;
  // Unlike in integer(), a number inside a string is not converted.
  if (v->is_number()) return v->to_number<double>();
  return fallback;
}

bool Settings::flag(std::string_view path, bool fallback) const {
  const auto* v = tree_ ? find(tree_->root, path) : nullptr;
  if (!v) return fallback;
  if (v->is_bool()) return v->get_bool();
  // Whole numbers serve as flags, 0 being false; a text such as "true" gives the fallback.
  if (v->is_int64()) return v->get_int64() != 0;
  return fallback;
}

std::vector<std::string> Settings::keys(std::string_view path) const {
  std::vector<std::string> out;
  const auto* v = tree_ ? find(tree_->root, path) : nullptr;
  if (const auto* o = v ? v->if_object() : nullptr)
    for (const auto& member : *o) out.emplace_back(member.key());
  return out;
}

std::string Settings::json(std::string_view path) const {
  const auto* v = tree_ ? find(tree_->root, path) : nullptr;
  return v ? boost::json::serialize(*v) : std::string();
}

}  // namespace platform
