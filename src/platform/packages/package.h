#pragma once
// One resource package: a ZIP archive whose entries are lowercased asset paths. Opening reads
// the archive's directory; assets are read on demand (from any thread: reads of one package
// are serialised). libzip stays behind this header.
#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace platform::packages {

class Package {
 public:
  // Assets above this size are refused rather than read (a damaged or hostile size field).
  static constexpr std::uint64_t kMaxAssetSize = 512ull * 1024 * 1024;

  // Null with `error` set when the file is missing or not a readable archive.
  static std::shared_ptr<Package> open(const std::filesystem::path& file, std::string* error = nullptr);
  // The same from bytes in memory (kept by the package).
  static std::shared_ptr<Package> openBytes(std::string bytes, std::string* error = nullptr);

  ~Package();
  Package(const Package&) = delete;
  Package& operator=(const Package&) = delete;

  const std::filesystem::path& file() const { return file_; }

  // Lookups lowercase the asset path first, so "Assets/App/X.png" finds "assets/app/x.png".
  bool contains(std::string_view assetPath) const;
  // Every usable entry, lowercased, in archive order. Entries whose names could leave a folder
  // ("../x", "/x", "a\\b") are not assets and are left out.
  const std::vector<std::string>& assetNames() const { return names_; }
  std::optional<std::uint64_t> assetSize(std::string_view assetPath) const;

  // The asset's bytes; nullopt with `error` when it is missing, damaged (checksum) or the
  // package was unloaded.
  std::optional<std::string> read(std::string_view assetPath, std::string* error = nullptr) const;

  // Closes the archive; later reads fail. Bytes already read stay valid.
  void unload();
  bool loaded() const;

 private:
  struct Archive;
  Package() = default;
  static std::shared_ptr<Package> adopt(std::unique_ptr<Archive> archive, std::filesystem::path file,
                                        std::string* error);

  std::filesystem::path file_;
  mutable std::mutex mutex_;
  std::unique_ptr<Archive> archive_;
  std::unordered_map<std::string, std::uint64_t> index_;  // lowercased name -> entry index
  std::vector<std::string> names_;
};

}  // namespace platform::packages
