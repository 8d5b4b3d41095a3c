#pragma once
// Names of packages and assets. Inside a package every entry is a lowercased asset path with
// '/' separators; names that arrive from outside (a server's package list, a script) are
// checked before they are used as a path, so that none can leave its folder.
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace platform::packages {

// ASCII lowercase; other bytes (UTF-8) unchanged.
std::string lowercase(std::string_view text);

// True for a relative '/'-separated path with no empty, "." or ".." segment, no backslash and
// no NUL: a name that stays inside whatever folder it is joined to.
bool isSafeRelativeName(std::string_view name);

// folder / name when the name is safe (above); nullopt otherwise.
std::optional<std::filesystem::path> resolveInside(const std::filesystem::path& folder, std::string_view name);

}  // namespace platform::packages
