#pragma once
// The server's bundle-info list: every package with its checksum and content hash.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace lifeshell {

// SHA256 (of the package), ManifestSHA256 (of its manifest) and Size come with lists of newer
// bundlers; older lists leave them empty.
struct BundleInfo {
  std::string bundleName;
  std::string CRC;
  std::string Hash32;
  std::string SHA256;
  std::string ManifestSHA256;
  std::string Size;
};

struct BundleInfos {
  std::vector<BundleInfo> crcs;
  BundleInfo main;  // the main manifest package (newer bundlers)

  // {"crcs":[{"bundleName":..,"CRC":..,"Hash32":..}], "main": {..}}; nullopt with `error` for
  // anything else.
  static std::optional<BundleInfos> Read(std::string_view json, std::string* error = nullptr);
  std::string Write() const;
  // For a signed set: "" when every package (and the main one) has its hashes, else the reason.
  std::string MissingHashes() const;
};

}  // namespace lifeshell
