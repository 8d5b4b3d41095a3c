/*
 * Checks a parsed settings tree against a table of known keys and prints that table as Markdown.
 * CheckSettings() makes two passes: a Checker walks the file's members and looks each path up in
 * the table, then the table is walked to find keys the file lacks. Wrong types become errors,
 * while unknown and missing keys become warnings, so only the former make the report not ok.
 * Unknown paths go through ClosestSettingKey(), which ranks the table by edit distance.
 */
#include "platform/settings/settings_keys.h"

#include <boost/json.hpp>

#include <algorithm>
#include <cctype>

#include "platform/settings/settings.h"
#include "platform/settings/settings_tree.h"

namespace platform {

namespace {

namespace json = boost::json;

std::string lower(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

// Levenshtein distance: the fewest insertions, deletions and replacements that turn a into b, so
// "prt" to "port" is 1. One row is enough: after round i, row[j] is the distance from the first i
// characters of a to the first j of b.
std::size_t editDistance(std::string_view a, std::string_view b) {
  std::vector<std::size_t> row(b.size() + 1);
  for (std::size_t j = 0; j <= b.size(); ++j) row[j] = j;
  for (std::size_t i = 1; i <= a.size(); ++i) {
    std::size_t diagonal = row[0];
    row[0] = i;
    for (std::size_t j = 1; j <= b.size(); ++j) {
      // The old row[j] is saved before it is overwritten, as the next column needs it as its
      // diagonal.
      const std::size_t above = row[j];
      row[j] = std::min({row[j] + 1, row[j - 1] + 1, diagonal + (a[i - 1] == b[j - 1] ? 0 : 1)});
      diagonal = above;
    }
  }
  return row[b.size()];
}

// "http://host..." or "https://host...", the scheme in any case.
bool isWebAddress(std::string_view text) {
  // Eight characters hold the longer scheme, so the rest of a long address is not lowered.
  const std::string low = lower(text.substr(0, 8));
  std::size_t hostAt = 0;
  if (low.starts_with("http://")) hostAt = 7;
  else if (low.starts_with("https://")) hostAt = 8;
  else return false;
  return text.size() > hostAt && text[hostAt] != '/' && text[hostAt] != ':';
}

std::string shown(const json::value& value) {
  std::string text = json::serialize(value);
  // The cut text is 57 + 3 = 60 long, the same as the longest one shown whole.
  if (text.size() > 60) text = text.substr(0, 57) + "...";
  return text;
}

// What is wrong with `value` as a `type`, "" when nothing.
std::string typeProblem(const json::value& value, SettingType type) {
  switch (type) {
    case SettingType::Text:
    case SettingType::File:
      return value.is_string() ? "" : "must be a text";
    case SettingType::Integer:
      if (value.is_int64() || value.is_uint64()) return "";
      // A number written as 3.0 is held as a double but still counts as whole, since the cast to
      // an integer and back leaves it equal; 3.5 comes back as 3 and is refused.
      if (value.is_double() && value.get_double() == static_cast<double>(static_cast<long long>(value.get_double())))
        return "";
      return "must be a whole number";
    case SettingType::Number: return value.is_number() ? "" : "must be a number";
    case SettingType::Flag: return value.is_bool() ? "" : "must be true or false";
    case SettingType::Object: return value.is_object() ? "" : "must be an object";
    case SettingType::Address:
      if (!value.is_string()) return "must be a text holding an http:// or https:// address";
      if (!isWebAddress(value.get_string())) return "must be an http:// or https:// address";
      return "";
  }
  return "";
}

// Walks the file by mutual recursion: object() builds each member's dotted path and value() judges
// it, going back to object() for nested members. It refers to the caller's table and report, so
// both must outlive it.
class Checker {
 public:
  Checker(std::span<const SettingKey> table, SettingsReport& report) : table_(table), report_(report) {}

  void object(const json::object& members, const std::string& prefix) {
    for (const auto& member : members) {
      const std::string path = prefix.empty() ? std::string(member.key()) : prefix + "." + std::string(member.key());
      value(member.value(), path);
    }
  }

 private:
  const SettingKey* find(std::string_view path) const {
    for (const auto& key : table_)
      if (key.name == path) return &key;
    return nullptr;
  }
  bool leadsToKeys(const std::string& path) const {
    // The dot makes the match end at a whole name: "servers" leads to "servers.gateway", but
    // "serv" does not.
    const std::string prefix = path + ".";
    return std::any_of(table_.begin(), table_.end(), [&](const SettingKey& key) { return key.name.starts_with(prefix); });
  }

  void value(const json::value& v, const std::string& path) {
    // An exact key is tried before a prefix, so the members of a key of type Object are never
    // walked or reported as unknown.
    if (const SettingKey* key = find(path)) {
      if (v.is_null()) return;  // null: as if absent
      if (const std::string problem = typeProblem(v, key->type); !problem.empty())
        report_.errors.push_back("settings: " + path + " " + problem + ", not " + shown(v));
      return;
    }
    if (leadsToKeys(path)) {
      if (const auto* members = v.if_object()) return object(*members, path);
      if (!v.is_null()) report_.errors.push_back("settings: " + path + " must be an object, not " + shown(v));
      return;
    }
    std::string warning = "settings: unknown key \"" + path + "\" is ignored";
    if (const std::string closest = ClosestSettingKey(path, table_); !closest.empty())
      warning += " (did you mean \"" + closest + "\"?)";
    report_.warnings.push_back(std::move(warning));
  }

  std::span<const SettingKey> table_;
  SettingsReport& report_;
};

std::string escapeCell(std::string_view text) {
  std::string out;
  for (char c : text) {
    // A bare bar would end the table cell.
    if (c == '|') out += "\\|";
    else out += c;
  }
  return out;
}

}  // namespace

const char* SettingTypeName(SettingType type) {
  switch (type) {
    case SettingType::Text: return "text";
    case SettingType::Integer: return "integer";
    case SettingType::Number: return "number";
    case SettingType::Flag: return "flag";
    case SettingType::Address: return "http(s) address";
    case SettingType::File: return "file";
    case SettingType::Object: return "object";
  }
  return "text";
}

std::string ClosestSettingKey(std::string_view name, std::span<const SettingKey> table) {
  const std::string low = lower(name);
  std::string best;
  std::size_t bestDistance = std::string::npos;
  for (const auto& key : table) {
    // Both sides are lowered, so a difference in case alone costs nothing. On a tie the key that
    // comes first in the table wins.
    const std::size_t d = editDistance(low, lower(key.name));
    if (d < bestDistance) {
      bestDistance = d;
      best = key.name;
    }
  }
  // Past a third of the name it is another word, not a typo.
  if (best.empty() || bestDistance * 3 > std::max<std::size_t>(name.size(), 3)) return {};
  return best;
}

SettingsReport CheckSettings(const Settings& settings, std::span<const SettingKey> table) {
  SettingsReport report;
  const json::object* root = settings.tree_ ? settings.tree_->root.if_object() : nullptr;
  // A default-built Settings has no tree, so this walk is skipped, yet the pass below still warns
  // of its missing keys.
  if (root) Checker(table, report).object(*root, "");
  for (const auto& key : table)
    if (!key.whenMissing.empty() && !settings.has(key.name))
      report.warnings.push_back("settings: " + std::string(key.name) + " is missing: " + std::string(key.whenMissing));
  return report;
}

std::string SettingKeysMarkdown(std::span<const SettingKey> table) {
  std::string out = "| key | type | default | meaning |\n|---|---|---|---|\n";
  for (const auto& key : table) {
    out += "| `" + std::string(key.name) + "` | " + SettingTypeName(key.type) + " | ";
    out += key.fallback.empty() ? std::string("none") : "`" + escapeCell(key.fallback) + "`";
    out += " | " + escapeCell(key.meaning) + " |\n";
  }
  return out;
}

}  // namespace platform
