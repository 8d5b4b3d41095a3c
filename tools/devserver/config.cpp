/*
 * Turns JSON text into a Config, starting from the defaults in Config and overwriting what the
 * text names. loadConfig reads the file and hands its text and folder to parseConfig, which
 * handles the top-level keys itself and passes the downloads, gateway, login, game and faults
 * sections to one function each. These go through a Reader, which checks kinds and unknown keys
 * and writes a message to a shared error string. The first failure ends the parse, and the partly
 * filled Config is dropped. Canned replies are checked here but kept as JSON text for later
 * merging.
 */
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

  // On success `out` points into `v`, not to a copy, so the parsed document must outlive its use.
  // On failure `out` is untouched; callers therefore chain with || or && so that a null pointer is
  // not dereferenced.
  bool object(const json::value& v, const json::object** out) {
    if (!v.is_object()) return fail(section_ + " must be an object");
    *out = &v.as_object();
    return true;
  }

  // Stops at the first unknown key. Missing keys are no error here: the readers below treat an
  // absent key as success and leave the target alone, which is how defaults survive.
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

  // Goes by the kind the JSON parser chose, so 3000 is accepted while 3000.0, parsed as a double,
  // is refused.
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

  // Checks just the outer kind and stores the value as compact JSON text, without the comments or
  // layout of the source. An absent key leaves the string as it was, which is empty for the Config
  // fields read this way.
  bool raw(const json::object& o, const char* key, bool wantObject, std::string* out) {
    const json::value* v = o.if_contains(key);
    if (!v) return true;
    if (wantObject ? !v->is_object() : !v->is_array()) {
      return fail(where(key) + (wantObject ? " must be an object" : " must be an array"));
    }
    *out = json::serialize(*v);
    return true;
  }

  // Always returns false, so a check can set the message and leave in one statement.
  bool fail(const std::string& message) {
    if (error_) *error_ = message;
    return false;
  }

  // Builds the name shown in messages, for example "game" and "heartbeatMs" give
  // "game.heartbeatMs".
  std::string where(const char* key) const { return section_ + "." + key; }

 private:
  std::string section_;
  // Not owned and may be null, in which case failures are still reported through the return value
  // but without a text.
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
  // An empty root stays empty, meaning no folder is served. A relative one is joined to the
  // config's folder: with baseDir "conf", "../files" becomes "conf/../files" and then "files". The
  // normalising is purely textual, so a folder that doesn't exist is not noticed here.
  if (!root.empty()) {
    std::filesystem::path p(root);
    if (p.is_relative() && !baseDir.empty()) p = std::filesystem::path(baseDir) / p;
    c.downloadsRoot = p.lexically_normal().string();
  }
  // Runs on the default too when the key is absent. After this check trailing slashes are cut, so
  // "/files//" becomes "/files", while the size test keeps a lone "/" from becoming empty.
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
  // The list must not be empty because its last rank is the one that repeats.
  if (const json::value* q = o->if_contains("queue")) {
    if (!q->is_array() || q->as_array().empty()) return r.fail("gateway.queue must be a non-empty array");
    // The default holds one rank, -1; without clearing, it would stay in front of the configured
    // ones.
    c.queueRanks.clear();
    for (const auto& rank : q->as_array()) {
      if (!rank.is_int64()) return r.fail("gateway.queue must hold integers");
      c.queueRanks.push_back(static_cast<int>(rank.as_int64()));
    }
  }
  return true;
}

// Both keys are optional, and the && chain keeps the order needed: `o` is set by the first call
// before the others dereference it.
bool readLogin(const json::value& v, Config& c, std::string* error) {
  Reader r("login", error);
  const json::object* o = nullptr;
  return r.object(v, &o) && r.keys(*o, {"code", "serverUrl"}) && r.integer(*o, "code", &c.lookupCode) &&
         r.text(*o, "serverUrl", &c.serverUrl);
}

// A reply is {"code": n, "body": [items]} or null (no reply); items are single-key objects.
bool checkMessages(const json::object& messages, Reader& r) {
  // Validates without storing anything; readGame has already kept the text. Problems are reported
  // through the caller's Reader, with the full path of the entry in the message.
  for (const auto& kv : messages) {
    std::string key(kv.key());
    std::string where = "game.messages." + key;
    char* end = nullptr;
    long code = std::strtol(key.c_str(), &end, 10);
    // `end` must reach the terminator, so "1001" passes and "1001x" doesn't. A number too large
    // for long comes back from strtol as its limit and fails the range test.
    if (key.empty() || *end != '\0' || code < 1 || code > 32767) {
      return r.fail(where + ": a message code is a number from 1 to 32767");
    }
    if (kv.value().is_null()) continue;
    const json::object* o = nullptr;
    if (!kv.value().is_object()) return r.fail(where + " must be an object or null");
    o = &kv.value().as_object();
    for (const auto& part : *o) {
      if (part.key() != "code" && part.key() != "body") return r.fail(where + ": unknown key " + std::string(part.key()));
    }
    // The kind is tested before the value is taken, as as_int64 is valid only for that kind. A
    // reply without "code" is accepted.
    if (const json::value* c = o->if_contains("code"); c && (!c->is_int64() || c->as_int64() < 1 || c->as_int64() > 32767)) {
      return r.fail(where + ".code must be a number from 1 to 32767");
    }
    const json::value* body = o->if_contains("body");
    if (!body) continue;
    if (!body->is_array()) return r.fail(where + ".body must be an array");
    for (const auto& item : body->as_array()) {
      // The size test comes first because the next step takes the first field, which an empty
      // object lacks. {"int": 5} passes, {"int": 5, "bool": true} is refused.
      bool good = item.is_object() && item.as_object().size() == 1;
      if (good) {
        const auto& field = *item.as_object().begin();
        std::string_view kind = field.key();
        const json::value& value = field.value();
        // An id may be given as a number or a string, and a text may be null. A kind not listed
        // leaves `good` false.
        good = (kind == "int" && value.is_int64()) || (kind == "id" && (value.is_int64() || value.is_string())) ||
               (kind == "text" && (value.is_string() || value.is_null())) || (kind == "bool" && value.is_bool()) ||
               (kind == "echo" && value.is_bool()) || (kind == "hex" && value.is_string());
      }
      if (!good) {
        return r.fail(where + ".body items are {\"int\"}, {\"id\"}, {\"text\"}, {\"bool\"}, {\"hex\"} or {\"echo\"}");
      }
    }
  }
  return true;
}

// Each entry of "api" is a path with {"resultcode", "message", "result", "order"}.
bool checkApi(const json::object& api, Reader& r) {
  for (const auto& kv : api) {
    std::string where = "api." + std::string(kv.key());
    if (kv.key().empty() || kv.key()[0] != '/') return r.fail(where + ": a path starts with \"/\"");
    if (!kv.value().is_object()) return r.fail(where + " must be an object");
    // "result" is allowed but has no kind check below, so it can be any JSON value, null included.
    // All four parts may be left out.
    for (const auto& part : kv.value().as_object()) {
      std::string_view k = part.key();
      if (k != "resultcode" && k != "message" && k != "result" && k != "order") {
        return r.fail(where + ": unknown key " + std::string(k));
      }
      if (k == "resultcode" && !part.value().is_int64()) return r.fail(where + ".resultcode must be an integer");
      if (k == "message" && !part.value().is_string()) return r.fail(where + ".message must be a text");
      if (k == "order" && !part.value().is_object()) return r.fail(where + ".order must be an object");
    }
  }
  return true;
}

bool readGame(const json::value& v, Config& c, std::string* error) {
  Reader r("game", error);
  const json::object* o = nullptr;
  if (!r.object(v, &o) || !r.keys(*o, {"heartbeatMs", "loginCode", "messages", "after"}) ||
      !r.integer(*o, "heartbeatMs", &c.heartbeatMs) || !r.integer(*o, "loginCode", &c.gameLoginCode) ||
      !r.raw(*o, "messages", true, &c.messagesJson)) {
    return false;
  }
  if (c.heartbeatMs < 0) return r.fail("game.heartbeatMs must not be negative");
  // as_object is valid here because raw above has already refused a "messages" that isn't an
  // object.
  if (const json::value* m = o->if_contains("messages"); m && !checkMessages(m->as_object(), r)) return false;
  if (const json::value* a = o->if_contains("after")) {
    if (!a->is_array()) return r.fail("game.after must be an array");
    // A second Reader on the same error string, so that messages about a rule name "game.after"
    // instead of "game".
    Reader rule("game.after", error);
    for (const auto& item : a->as_array()) {
      const json::object* ro = nullptr;
      GameRule g;
      if (!rule.object(item, &ro) || !rule.keys(*ro, {"code", "nth", "action"}) || !rule.integer(*ro, "code", &g.code) ||
          !rule.integer(*ro, "nth", &g.nth) || !rule.text(*ro, "action", &g.action)) {
        return false;
      }
      // This also catches omitted keys: a missing code stays 0 and a missing action stays empty,
      // and both are refused. A missing nth stays 1, so the rule fires on the first message of
      // that code.
      if (g.code < 1 || g.code > 32767 || g.nth < 1 ||
          (g.action != "drop" && g.action != "close" && g.action != "otherlogin")) {
        return rule.fail("game.after: a rule needs a code, nth >= 1 and an action drop, close or otherlogin");
      }
      c.gameRules.push_back(g);
    }
  }
  return true;
}

bool readFaults(const json::value& v, Config& c, std::string* error) {
  Reader r("faults", error);
  if (!v.is_array()) return r.fail("faults must be an array");
  for (const auto& item : v.as_array()) {
    const json::object* o = nullptr;
    Fault f;
    // The Fault defaults fill what is left out, so {"path": "/x"} alone means status 503 every
    // time.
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

// A null `error` is allowed. Sections absent from the text keep their defaults, so "{}" yields a
// default Config.
std::optional<Config> parseConfig(const std::string& text, const std::string& baseDir, std::string* error) {
  json::parse_options options;
  options.allow_comments = true;
  options.allow_trailing_commas = true;
  boost::system::error_code ec;
  // With an error code passed in, a syntax error is reported through `ec` instead of being thrown.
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
  // `update`, `news` and `api` are kept as JSON text; of these, `api` alone has its content
  // checked, just below.
  if (!r.text(*o, "signingKey", &c.signingKey) || !r.flag(*o, "checkToken", &c.checkToken) ||
      !r.flag(*o, "control", &c.control) || !r.raw(*o, "update", true, &c.updateJson) ||
      !r.raw(*o, "news", false, &c.newsJson) || !r.raw(*o, "api", true, &c.apiJson)) {
    return std::nullopt;
  }
  if (const json::value* a = o->if_contains("api"); a && !checkApi(a->as_object(), r)) return std::nullopt;
  if (const json::value* p = o->if_contains("publicPaths")) {
    if (!p->is_array()) {
      r.fail("publicPaths must be an array of texts");
      return std::nullopt;
    }
    // The configured list replaces the built-in one instead of adding to it; an empty array leaves
    // no path exempt from the token.
    c.publicPaths.clear();
    for (const auto& item : p->as_array()) {
      if (!item.is_string()) {
        r.fail("publicPaths must be an array of texts");
        return std::nullopt;
      }
      c.publicPaths.emplace_back(item.as_string());
    }
  }
  // The one section that needs baseDir, for its root folder.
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
  // For a bare file name the parent path is empty, and a relative downloads root then stays
  // relative to the process's working directory.
  std::string base = std::filesystem::path(path).parent_path().string();
  // Collects the message locally, so that the file path can be put in front of it and the caller's
  // `error` may be null.
  std::string inner;
  auto config = parseConfig(text.str(), base, &inner);
  if (!config && error) *error = path + ": " + inner;
  return config;
}

}  // namespace devserver
