#pragma once
// The known keys of a settings file and the check of a file against them. The table itself is
// the application's (one array of SettingKey); this is the machinery that reads it: a typo is
// named with the closest known key, a value of the wrong type is refused, a missing key that
// something needs is logged, and the README's list of keys is written from the same table.
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

class Settings;

enum class SettingType {
  Text,     // a JSON string
  Integer,  // a JSON number without a fraction
  Number,   // any JSON number
  Flag,     // true or false
  Address,  // a string holding an http:// or https:// address with a host
  File,     // a string naming a file
  Object,   // an object whose members are free (names may hold dots); not looked into
};

const char* SettingTypeName(SettingType type);

struct SettingKey {
  std::string_view name;      // dotted path: "servers.gateway"
  SettingType type;
  std::string_view fallback;  // what is used when the key is absent, as text ("" for nothing)
  std::string_view meaning;
  // When not empty, a missing key is logged as a warning with this text: what then goes wrong.
  std::string_view whenMissing = {};
};

struct SettingsReport {
  std::vector<std::string> errors;    // the file must not be used
  std::vector<std::string> warnings;  // unknown keys, missing keys that something needs
  bool ok() const { return errors.empty(); }
};

// Checks every value of the file against the table: members of objects that lead to known keys
// are looked into; any other member is an unknown key (a warning naming the closest known key).
SettingsReport CheckSettings(const Settings& settings, std::span<const SettingKey> table);

// The closest known key to `name` by edit distance, "" when none is reasonably close.
std::string ClosestSettingKey(std::string_view name, std::span<const SettingKey> table);

// The table as a Markdown table: key, type, default, meaning (the README holds this text).
std::string SettingKeysMarkdown(std::span<const SettingKey> table);

}  // namespace platform
