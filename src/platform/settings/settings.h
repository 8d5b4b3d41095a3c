#pragma once
// The deployment settings file (JSON): addresses, identifiers, secrets and device facts.
// Values are read by dotted path ("servers.gateway"). Boost.JSON stays behind this header.
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

struct SettingKey;
struct SettingsReport;

class Settings {
 public:
  Settings();  // empty: every lookup gives its fallback

  // Parses JSON text; on failure returns nullopt and sets `error` (with the line and column of
  // a syntax error).
  static std::optional<Settings> parse(std::string_view json, std::string* error = nullptr);
  static std::optional<Settings> loadFile(const std::string& path, std::string* error = nullptr);

  bool has(std::string_view path) const;
  // Strings as they stand; numbers and booleans as their JSON text.
  std::string text(std::string_view path, std::string_view fallback = {}) const;
  long long integer(std::string_view path, long long fallback = 0) const;
  double number(std::string_view path, double fallback = 0) const;
  bool flag(std::string_view path, bool fallback = false) const;
  // Member names of an object, in file order; empty when not an object.
  std::vector<std::string> keys(std::string_view path) const;
  // The JSON text of a value (object, array or scalar); empty when missing.
  std::string json(std::string_view path) const;

 private:
  friend SettingsReport CheckSettings(const Settings& settings, std::span<const SettingKey> table);
  struct Tree;
  std::shared_ptr<const Tree> tree_;
};

}  // namespace platform
