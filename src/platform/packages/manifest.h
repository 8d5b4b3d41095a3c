#pragma once
// The text manifest beside every package file, and the dependency manifest that the main
// manifest package carries as its asset "AssetBundleManifest".
//
// A package's text manifest:            The main manifest (beside the main package):
//   ManifestVersion: 1                    ManifestVersion: 1
//   CRC: 2215275283                       CRC: 394411028
//   Assets:                               Packages:
//   - assets/app/assetbundles/x.png         Package_0:
//   Dependencies:                             Info:
//   - fonts                                     Name: fonts
//                                                Dependencies: []
// CRC is the CRC-32 of the package file in decimal. Readers take only the "CRC: " line and,
// in the main manifest, the "      Name: " lines (key "Name" at depth 3).
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace platform::packages {

// The signed files of a package set: each kind is signed apart ("<file>.sig" beside it, see
// platform/crypto/signing.h).
inline constexpr std::string_view kBundleInfoListKind = "bundle-info list";
inline constexpr std::string_view kMainManifestKind = "main manifest";
inline constexpr std::string_view kSignatureSuffix = ".sig";

// The rest of the line after the first occurrence of (two blanks per depth) + key + ": ";
// "" when there is none. A line's trailing '\r' is not part of its value.
std::string manifestValue(std::string_view text, std::string_view key, int depth);
// The same for every line that holds the prefix, in order.
std::vector<std::string> manifestValues(std::string_view text, std::string_view key, int depth);

std::optional<std::uint32_t> crc32OfFile(const std::filesystem::path& file, std::string* error = nullptr);
std::uint32_t crc32Of(std::string_view bytes);
// The CRC-32 of what came before (0 to begin with) followed by `bytes`: a body in pieces.
std::uint32_t crc32Update(std::uint32_t crcSoFar, std::string_view bytes);

struct PackageInfo {
  std::string name;                       // lowercased package name ("texts/chinese_config")
  std::string crc;                        // decimal CRC-32 of its file
  std::vector<std::string> dependencies;  // direct, by package name
};

std::string packageManifestText(std::uint32_t crc, const std::vector<std::string>& assets,
                                const std::vector<std::string>& dependencies);
std::string mainManifestText(std::uint32_t crc, const std::vector<PackageInfo>& packages);

// The dependency graph of every package.
class DependencyManifest {
 public:
  static constexpr const char* kAssetName = "AssetBundleManifest";

  DependencyManifest() = default;
  explicit DependencyManifest(std::vector<PackageInfo> packages);

  // JSON: {"version":1,"packages":[{"name":..,"crc":..,"dependencies":[..]}, ...]}.
  static std::optional<DependencyManifest> parse(std::string_view json, std::string* error = nullptr);
  std::string toJson() const;

  const std::vector<PackageInfo>& packages() const { return packages_; }
  const PackageInfo* find(std::string_view name) const;  // case-insensitive
  std::vector<std::string> directDependencies(std::string_view name) const;
  // Every package the named one needs, directly or through others: each once, a package's
  // own dependencies before it, never the package itself; cycles are cut. Empty for an
  // unknown name.
  std::vector<std::string> allDependencies(std::string_view name) const;

 private:
  void index();
  std::vector<PackageInfo> packages_;
  std::unordered_map<std::string, std::size_t> byName_;
};

}  // namespace platform::packages
