#include "config.h"

#include <boost/json.hpp>

#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>

namespace devserver {
namespace {

namespace json = boost::json;

// Reads one section with a fixed set of keys; an unknown key is an error, since a typo
// would otherwise silently keep a default.
class Reader {
 public:
  Reader(std::string section, std::string* error) : section_(std::move(section)), error_(error) {}

  bool object(const json::value& v, const json::object** out) {
    if (!v.is_object()) return fail(section_ + " must be an object");
    *out = &v.as_object();
    return true;
  }

  bool keys(const json::object& o, std::initializer_list<const char*> allowed) {
    std::set<std::string_view> names(allowed.begin(), allowed.end());
    for (const auto& kv : o) {
      if (!names.count(std::string_view(kv.key()))) {
        return fail("unknown key \"" + std::string(kv.key()) + "\" in " + section_);
      }
    }
    return true;
  }

  bool text(const json::object& o, const char* key, std::string* out) {
    const json::value* v = o.if_contains(key);
    if (!v) return true;
    if (!v->is_string()) return fail(where(key) + " must be a text");
    *out = std::string(v->as_string());
    return true;
  }

  bool flag(const json::object& o, const char* key, bool* out) {
    const json::value* v = o.if_contains(key);
    if (!v) return true;
    if (!v->is_bool()) return fail(where(key) + " must be true or false");
    *out = v->as_bool();
    return true;
  }

  template <class Int>
  bool integer(const json::object& o, const char* key, Int* out) {
    const json::value* v = o.if_contains(key);
    if (!v) return true;
    if (v->is_int64()) {
      *out = static_cast<Int>(v->as_int64());
      return true;
    }
    if (v->is_uint64() && v->as_uint64() <= static_cast<std::uint64_t>(INT64_MAX)) {
      *out = static_cast<Int>(v->as_uint64());
      return true;
    }
    return fail(where(key) + " must be an integer");
  }

  bool raw(const json::object& o, const char* key, bool wantObject, std::string* out) {
    const json::value* v = o.if_contains(key);
    if (!v) return true;
    if (wantObject ? !v->is_object() : !v->is_array()) {
      return fail(where(key) + (wantObject ? " must be an object" : " must be an array"));
    }
    *out = json::serialize(*v);
    return true;
  }

  bool fail(const std::string& message) {
    if (error_) *error_ = message;
    return false;
  }

  std::string where(const char* key) const { return section_ + "." + key; }

 private:
  std::string section_;
  std::string* error_;
};

bool readDownloads(const json::value& v, const std::string& baseDir, Config& c, std::string* error) {
  Reader r("downloads", error);
  const json::object* o = nullptr;
  if (!r.object(v, &o) || !r.keys(*o, {"root", "prefix", "platform", "mainManifest"})) return false;
  std::string root;
  if (!r.text(*o, "root", &root) || !r.text(*o, "prefix", &c.downloadsPrefix) ||
      !r.text(*o, "platform", &c.platformFolder) || !r.text(*o, "mainManifest", &c.mainManifest)) {
    return false;
  }
  if (!root.empty()) {
    std::filesystem::path p(root);
    if (p.is_relative() && !baseDir.empty()) p = std::filesystem::path(baseDir) / p;
    c.downloadsRoot = p.lexically_normal().string();
  }
  if (c.downloadsPrefix.empty() || c.downloadsPrefix.front() != '/') {
    return r.fail("downloads.prefix must start with \"/\"");
  }
  while (c.downloadsPrefix.size() > 1 && c.downloadsPrefix.back() == '/') c.downloadsPrefix.pop_back();
  if (c.platformFolder.empty() || c.platformFolder.find('/') != std::string::npos ||
      c.platformFolder == "..") {
    return r.fail("downloads.platform must be a plain folder name");
  }
  return true;
}

bool readGateway(const json::value& v, Config& c, std::string* error) {
  Reader r("gateway", error);
  const json::object* o = nullptr;
  if (!r.object(v, &o) || !r.keys(*o, {"centerId", "centerUrl", "queue"})) return false;
  if (!r.integer(*o, "centerId", &c.centerId) || !r.text(*o, "centerUrl", &c.centerUrl)) return false;
  if (const json::value* q = o->if_contains("queue")) {
    if (!q->is_array() || q->as_array().empty()) return r.fail("gateway.queue must be a non-empty array");
    c.queueRanks.clear();
    for (const auto& rank : q->as_array()) {
      if (!rank.is_int64()) return r.fail("gateway.queue must hold integers");
      c.queueRanks.push_back(static_cast<int>(rank.as_int64()));
    }
  }
  return true;
}

bool readLogin(const json::value& v, Config& c, std::string* error) {
  Reader r("login", error);
  const json::object* o = nullptr;
  return r.object(v, &o) && r.keys(*o, {"code", "serverUrl"}) && r.integer(*o, "code", &c.lookupCode) &&
         r.text(*o, "serverUrl", &c.serverUrl);
}

bool readGame(const json::value& v, Config& c, std::string* error) {
  Reader r("game", error);
  const json::object* o = nullptr;
  if (!r.object(v, &o) || !r.keys(*o, {"heartbeatMs", "loginCode", "messages"}) ||
      !r.integer(*o, "heartbeatMs", &c.heartbeatMs) || !r.integer(*o, "loginCode", &c.gameLoginCode) ||
      !r.raw(*o, "messages", true, &c.messagesJson)) {
    return false;
  }
  if (c.heartbeatMs < 0) return r.fail("game.heartbeatMs must not be negative");
  return true;
}

bool readFaults(const json::value& v, Config& c, std::string* error) {
  Reader r("faults", error);
  if (!v.is_array()) return r.fail("faults must be an array");
  for (const auto& item : v.as_array()) {
    const json::object* o = nullptr;
    Fault f;
    if (!r.object(item, &o) || !r.keys(*o, {"path", "status", "times"}) || !r.text(*o, "path", &f.path) ||
        !r.integer(*o, "status", &f.status) || !r.integer(*o, "times", &f.times)) {
      return false;
    }
    if (f.path.empty() || f.status < 400 || f.status > 599) {
      return r.fail("a fault needs a path and a status from 400 to 599");
    }
    c.faults.push_back(f);
  }
  return true;
}

}  // namespace

std::optional<Config> parseConfig(const std::string& text, const std::string& baseDir, std::string* error) {
  json::parse_options options;
  options.allow_comments = true;
  options.allow_trailing_commas = true;
  boost::system::error_code ec;
  json::value doc = json::parse(text, ec, {}, options);
  if (ec) {
    if (error) *error = "not valid JSON: " + ec.message();
    return std::nullopt;
  }
  Config c;
  Reader r("the config", error);
  const json::object* o = nullptr;
  if (!r.object(doc, &o) ||
      !r.keys(*o, {"signingKey", "checkToken", "publicPaths", "downloads", "gateway", "update", "news",
                   "login", "api", "game", "faults", "control"})) {
    return std::nullopt;
  }
  if (!r.text(*o, "signingKey", &c.signingKey) || !r.flag(*o, "checkToken", &c.checkToken) ||
      !r.flag(*o, "control", &c.control) || !r.raw(*o, "update", true, &c.updateJson) ||
      !r.raw(*o, "news", false, &c.newsJson) || !r.raw(*o, "api", true, &c.apiJson)) {
    return std::nullopt;
  }
  if (const json::value* p = o->if_contains("publicPaths")) {
    if (!p->is_array()) {
      r.fail("publicPaths must be an array of texts");
      return std::nullopt;
    }
    c.publicPaths.clear();
    for (const auto& item : p->as_array()) {
      if (!item.is_string()) {
        r.fail("publicPaths must be an array of texts");
        return std::nullopt;
      }
      c.publicPaths.emplace_back(item.as_string());
    }
  }
  if (const json::value* d = o->if_contains("downloads"); d && !readDownloads(*d, baseDir, c, error)) {
    return std::nullopt;
  }
  if (const json::value* g = o->if_contains("gateway"); g && !readGateway(*g, c, error)) return std::nullopt;
  if (const json::value* l = o->if_contains("login"); l && !readLogin(*l, c, error)) return std::nullopt;
  if (const json::value* g = o->if_contains("game"); g && !readGame(*g, c, error)) return std::nullopt;
  if (const json::value* f = o->if_contains("faults"); f && !readFaults(*f, c, error)) return std::nullopt;
  return c;
}

std::optional<Config> loadConfig(const std::string& path, std::string* error) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    if (error) *error = "cannot read " + path;
    return std::nullopt;
  }
  std::ostringstream text;
  text << in.rdbuf();
  std::string base = std::filesystem::path(path).parent_path().string();
  std::string inner;
  auto config = parseConfig(text.str(), base, &inner);
  if (!config && error) *error = path + ": " + inner;
  return config;
}

}  // namespace devserver
