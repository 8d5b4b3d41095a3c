#pragma once
// The server's bundle-info list: every package with its checksum and content hash.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace lifeshell {

struct BundleInfo {
  std::string bundleName;
  std::string CRC;
  std::string Hash32;
};

struct BundleInfos {
  std::vector<BundleInfo> crcs;

  // {"crcs":[{"bundleName":..,"CRC":..,"Hash32":..}]}; nullopt with `error` for anything else.
  static std::optional<BundleInfos> Read(std::string_view json, std::string* error = nullptr);
  std::string Write() const;
};

}  // namespace lifeshell
