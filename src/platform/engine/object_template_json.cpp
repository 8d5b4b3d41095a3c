// Reading object templates from JSON. The only file of the engine that sees Boost.JSON.
#include "platform/engine/object_template.h"

#include <boost/json.hpp>

#include <fstream>
#include <sstream>

namespace platform {

namespace json = boost::json;

namespace {

// Walks a parsed JSON tree depth first and fills the TemplateNode it is given by reference. Each
// step stops at the first wrong shape and hands false up the call chain, so the output may be half
// filled on failure and must then be dropped, as parse does. Members with unknown names are
// ignored.
struct Reader {
  std::string error;

  // Keeps the first message, and returns false so that a check can end with `return fail(...)`.
  bool fail(const std::string& where, const std::string& what) {
    if (error.empty()) error = where + ": " + what;
    return false;
  }

  // Has no failure path: any JSON value is accepted here, and whether it suits the field is
  // decided later, when the field is set.
  Value toValue(const json::value& v) {
    switch (v.kind()) {
      case json::kind::null: return {};
      case json::kind::bool_: return Value::boolean(v.get_bool());
      case json::kind::int64: return Value::integer(v.get_int64());
      case json::kind::uint64: {
        const auto u = v.get_uint64();
        // Integers above INT64_MAX do not fit Value's integer, so they become doubles and lose
        // exactness: 18446744073709551615 turns into about 1.8446744073709552e19.
        return u <= std::uint64_t(INT64_MAX) ? Value::integer(std::int64_t(u)) : Value::number(double(u));
      }
      case json::kind::double_: return Value::number(v.get_double());
      case json::kind::string: return Value::text(std::string(v.get_string()));
      case json::kind::array: {
        std::vector<Value> items;
        for (const auto& item : v.get_array()) items.push_back(toValue(item));
        return Value::list(std::move(items));
      }
      case json::kind::object: {
        const auto& o = v.get_object();
        // Only an object whose single member is a text "ref" is a reference. {"ref": 3} or {"ref":
        // "Arm", "x": 1} stays an ordinary record. As toValue recurses, references inside lists
        // and records are recognised too.
        if (o.size() == 1 && o.begin()->key() == "ref" && o.begin()->value().is_string())
          return Value::path(std::string(o.begin()->value().get_string()));
        std::vector<std::pair<std::string, Value>> members;
        for (const auto& m : o) members.emplace_back(std::string(m.key()), toValue(m.value()));
        return Value::record(std::move(members));
      }
    }
    return {};
  }

  // Needs exactly n numbers, whole or fractional. `out` may be partly written when an element is
  // not a number, so callers use it only after true.
  bool numbers(const json::value& v, std::size_t n, float* out) {
    const auto* a = v.if_array();
    if (!a || a->size() != n) return false;
    for (std::size_t i = 0; i < n; ++i) {
      if (!(*a)[i].is_number()) return false;
      out[i] = float((*a)[i].to_number<double>());
    }
    return true;
  }

  // Members that are absent leave the node's defaults in place, so {} is a valid transform.
  bool transform(const json::value& v, TemplateNode& node, const std::string& where) {
    const auto* o = v.if_object();
    if (!o) return fail(where, "\"transform\" must be an object");
    float f[4];
    if (const auto* p = o->if_contains("position")) {
      if (!numbers(*p, 3, f)) return fail(where, "\"position\" must be [x, y, z]");
      node.position = {f[0], f[1], f[2]};
    }
    if (const auto* r = o->if_contains("rotation")) {
      // The array's length picks the form: [0, 90, 0] is read as Euler degrees, [0, 0, 0, 1] as a
      // quaternion stored as given, without normalising.
      if (numbers(*r, 3, f))
        node.rotation = Quaternion::euler(f[0], f[1], f[2]);
      else if (numbers(*r, 4, f))
        node.rotation = {f[0], f[1], f[2], f[3]};
      else
        return fail(where, "\"rotation\" must be [x, y, z] degrees or [x, y, z, w]");
    }
    if (const auto* s = o->if_contains("scale")) {
      if (!numbers(*s, 3, f)) return fail(where, "\"scale\" must be [x, y, z]");
      node.scale = {f[0], f[1], f[2]};
    }
    return true;
  }

  bool component(const json::value& v, TemplateComponent& out, const std::string& where) {
    const auto* o = v.if_object();
    if (!o) return fail(where, "a component must be an object");
    const auto* type = o->if_contains("type");
    // Only the presence of a non-empty name is checked; whether such a type is registered is not
    // known at this point.
    if (!type || !type->is_string() || type->get_string().empty())
      return fail(where, "a component needs a \"type\" name");
    out.type = std::string(type->get_string());
    if (const auto* e = o->if_contains("enabled")) {
      if (!e->is_bool()) return fail(where, "\"enabled\" must be true or false");
      out.enabled = e->get_bool();
    }
    if (const auto* fields = o->if_contains("fields")) {
      const auto* fo = fields->if_object();
      if (!fo) return fail(where, "\"fields\" must be an object");
      for (const auto& m : *fo) out.fields.emplace_back(std::string(m.key()), toValue(m.value()));
    }
    return true;
  }

  // `where` is the path of the parent, empty for the root. The depth limit bounds the recursion:
  // the root is at 0, so a node at depth 256 is read and one at 257 is refused.
  bool node(const json::value& v, TemplateNode& out, const std::string& where, int depth) {
    if (depth > 256) return fail(where, "nested too deeply");
    const auto* o = v.if_object();
    if (!o) return fail(where, "an object must be a JSON object");
    const auto* name = o->if_contains("name");
    if (!name || !name->is_string()) return fail(where, "an object needs a \"name\"");
    out.name = std::string(name->get_string());
    const std::string here = where.empty() ? out.name : where + "/" + out.name;
    // A slash separates the steps of a "ref" path, so a name containing one could not be reached
    // by it.
    if (out.name.find('/') != std::string::npos) return fail(here, "a name may not contain '/'");
    if (const auto* a = o->if_contains("active")) {
      if (!a->is_bool()) return fail(here, "\"active\" must be true or false");
      out.active = a->get_bool();
    }
    if (const auto* l = o->if_contains("layer")) {
      // The kind must be int64, so 5.0, which parses as a double, is refused as well as 32 or -1.
      if (!l->is_int64() || l->get_int64() < 0 || l->get_int64() > 31)
        return fail(here, "\"layer\" must be a whole number from 0 to 31");
      out.layer = int(l->get_int64());
    }
    if (const auto* t = o->if_contains("tag")) {
      if (!t->is_string()) return fail(here, "\"tag\" must be a text");
      out.tag = std::string(t->get_string());
    }
    if (const auto* t = o->if_contains("transform"))
      if (!transform(*t, out, here)) return false;
    if (const auto* cs = o->if_contains("components")) {
      const auto* a = cs->if_array();
      if (!a) return fail(here, "\"components\" must be an array");
      for (const auto& c : *a) {
        out.components.emplace_back();
        if (!component(c, out.components.back(), here)) return false;
      }
    }
    if (const auto* ch = o->if_contains("children")) {
      const auto* a = ch->if_array();
      if (!a) return fail(here, "\"children\" must be an array");
      for (const auto& c : *a) {
        // Filled in place. The reference stays valid during the recursive call because that call
        // grows only the child's own vectors, not this one.
        out.children.emplace_back();
        if (!node(c, out.children.back(), here, depth + 1)) return false;
      }
    }
    return true;
  }
};

}  // namespace

// `error` is written only on failure and may be null.
std::optional<ObjectTemplate> ObjectTemplate::parse(std::string_view text, std::string* error) {
  json::error_code ec;
  json::parse_options options;
  // Boost.JSON's default limit is 32 levels, too few here, as each nested object costs two: its
  // own braces and the "children" array. The 257 node levels that Reader allows take 513, which
  // leaves room for nested field values.
  options.max_depth = 1024;
  const json::value root = json::parse(text, ec, {}, options);
  if (ec) {
    if (error) *error = ec.message();
    return std::nullopt;
  }
  Reader reader;
  TemplateNode node;
  if (!reader.node(root, node, "", 0)) {
    if (error) *error = reader.error;
    return std::nullopt;
  }
  return ObjectTemplate(std::move(node));
}

// Adds the path to parse's message, so that a failure names the file. An empty file opens but then
// fails as JSON.
std::optional<ObjectTemplate> ObjectTemplate::loadFile(const std::string& path, std::string* error) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    if (error) *error = "cannot open template " + path;
    return std::nullopt;
  }
  std::ostringstream text;
  text << in.rdbuf();
  // A local text, because the caller's `error` may be null and the message still needs its prefix.
  std::string why;
  auto t = parse(text.str(), &why);
  if (!t && error) *error = path + ": " + why;
  return t;
}

}  // namespace platform
