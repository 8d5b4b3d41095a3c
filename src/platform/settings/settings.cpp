#include "platform/settings/settings.h"

#include <boost/json.hpp>

#include <fstream>
#include <sstream>

namespace platform {

struct Settings::Tree {
  boost::json::value root;
};

namespace {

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
  boost::json::value root = boost::json::parse(json, ec);
  if (ec) {
    if (error) *error = ec.message();
    return std::nullopt;
  }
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
  if (v->is_double()) return static_cast<long long>(v->get_double());
  if (const auto* s = v->if_string()) {
    try {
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
  if (v->is_number()) return v->to_number<double>();
  return fallback;
}

bool Settings::flag(std::string_view path, bool fallback) const {
  const auto* v = tree_ ? find(tree_->root, path) : nullptr;
  if (!v) return fallback;
  if (v->is_bool()) return v->get_bool();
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
