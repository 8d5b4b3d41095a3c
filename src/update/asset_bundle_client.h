#pragma once
// The package client: where packages are (the writable copy first, then the shipped one),
// which are loaded (with reference counts), their dependencies from the main manifest, and
// the assets taken out of them. Main thread only; asynchronous loads are frame-stepped.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "platform/engine/object.h"
#include "platform/engine/routine.h"
#include "update/asset.h"
#include "update/bundle_info.h"

namespace platform::packages {
class Package;
class PackageRequest;
class DependencyManifest;
class Loader;
}  // namespace platform::packages

namespace platform::web {
class WebClient;
struct RequestOptions;
}

namespace lifeshell::AssetBundles {

class CheckUpdatesRequest;
class InstallJournal;
class UpdateAllRequest;

// One loaded (or loading) package.
class ResCache {
 public:
  std::shared_ptr<platform::packages::Package> ab;           // null while an async load is pending
  std::shared_ptr<platform::packages::PackageRequest> abcr;  // the pending async load, if any
  int referencedCount = 1;

  bool isDone() const;
  float progress() const;
  void AgainReferenced() { ++referencedCount; }
  const std::shared_ptr<platform::packages::Package>& GetAssetBundle() const { return ab; }
  // Closes the package. Assets taken from it stay alive either way; without
  // `unloadAllLoadedObjects` the client's own references to them stay too.
  void UnloadAssetBundle(bool unloadAllLoadedObjects);
  // Takes the finished async load's package into `ab`.
  void AssetBundleCreateRequestDone();

  // Assets decoded so far, by asset path: a second load of the same asset returns the same one.
  std::unordered_map<std::string, std::shared_ptr<Asset>> assets;
};

class AssetBundleClient : public platform::Component {
 public:
  static constexpr const char* kLogPrefix = "[AsserBundleClient] ";
  using AssetCallback = std::function<void(std::shared_ptr<Asset>)>;

  AssetBundleClient();
  ~AssetBundleClient() override;
  // At start-up: RepairInstalled().
  void awake() override;
  AssetBundleClient(const AssetBundleClient&) = delete;
  AssetBundleClient& operator=(const AssetBundleClient&) = delete;

  bool loadAssetInEditor = true;
  bool enableLogger = false;
  std::string downloadUrl;
  int maxDownloadCount = 0;
  std::vector<BundleInfo> bundleInfos;
  // The signed list's entry of the main manifest package (its hashes), for signed sets.
  BundleInfo bundleMain;
  static std::string saveUrl;  // "[persistentDataPath]/assetbundles"
  std::string localMainCrc;
  std::unordered_map<std::string, ResCache> cacheRes;
  // The web client of the update requests (version check, downloads); the start-up code sets
  // it. Without one, local manifests are read directly and network steps fail.
  platform::web::WebClient* web = nullptr;
  // Bounds of every transfer of the update: a package body may not pass maxPackageBytes
  // ("update.maxPackageBytes"), a text (list, manifest, signature) not kMaxTextBytes, and a
  // transfer that receives nothing for stallSeconds ("update.stallSeconds") fails like a
  // network error.
  static constexpr std::uint64_t kDefaultMaxPackageBytes = 256ull * 1024 * 1024;
  static constexpr std::uint64_t kMaxTextBytes = 16ull * 1024 * 1024;
  std::uint64_t maxPackageBytes = kDefaultMaxPackageBytes;
  double stallSeconds = 30;
  // "secrets.packagePublicKey" (Base64 of an Ed25519 public key): when set, only a signed set
  // is installed (its bundle-info list and main manifest signed, every file's SHA-256 listed).
  std::string packagePublicKey;
  bool signedSets() const { return !packagePublicKey.empty(); }
  // The options of an update GET whose body may reach `maxBytes`.
  platform::web::RequestOptions transferOptions(std::uint64_t maxBytes) const;
  platform::web::RequestOptions textOptions() const;

  std::string platform() const;
  std::string fullUrl() const;
  static std::string fullSaveUrl();
  static std::string FillUrlValues(std::string url);
  // The newest copy of a package or manifest file: the writable one (with "file:///" in front
  // on the phone platform) or the shipped one. "" for a name that would leave the folder.
  static std::string GetAssetBundlePath(const std::string& bundle);
  static std::string GetAssetBundlePath2(const std::string& bundle);

  // Where a package file is read from. `valid` is false for a name that would leave the
  // package folder; `writable` tells whether the writable copy exists.
  struct Location {
    std::filesystem::path path;
    bool writable = false;
    bool valid = false;
  };
  static Location Locate(const std::string& name);
  // Locate for loading: an installed copy is checked against its manifest's CRC the first time
  // it is opened in a run (a copy without a manifest beside it is not the updater's and is
  // taken as it is); a damaged one is removed (with the writable main manifest, so the
  // next check downloads the set again) and the shipped copy is located instead.
  Location LocateChecked(const std::string& name);

  // Mends what a killed run or a damaged disk left in the writable folder: the temporary files
  // the install journal names are removed, and a main manifest without a CRC line is removed
  // (it counts as absent: the shipped one is read, and the next check downloads the set).
  void RepairInstalled();
  // The journal of this folder's installs (install_journal.h).
  std::shared_ptr<InstallJournal> installJournal();

  // Synchronous load of an asset and its package's dependencies; `caching` is ignored.
  std::shared_ptr<Asset> LoadAsset(const std::string& assetLabel, const std::string& fileName, bool caching = true);
  template <class T>
  std::shared_ptr<T> LoadAsset(const std::string& assetLabel, const std::string& fileName, bool caching = true) {
    return As<T>(LoadAsset(assetLabel, fileName, caching));
  }
  // Null for null; a mismatch logs the conversion failure and gives null.
  template <class T>
  static std::shared_ptr<T> As(const std::shared_ptr<Asset>& asset) {
    if (!asset) return nullptr;
    if (auto typed = std::dynamic_pointer_cast<T>(asset)) return typed;
    LogTypeMismatch(*asset, T::kTypeName);
    return nullptr;
  }

  // Starts LoadAssetAsyncIE on this component.
  void LoadAssetAsync(const std::string& assetLabel, const std::string& fileName, AssetCallback cb,
                      bool caching = true);
  // Frame-stepped: loads the package and its dependencies without blocking, then the asset;
  // `cb` gets the asset or null. Several may run at once; they share cacheRes.
  platform::Routine LoadAssetAsyncIE(std::string assetLabel, std::string fileName, AssetCallback cb,
                                     bool caching = true);
  platform::Routine LoadDependenciesAsync(std::string path);
  platform::Routine LoadAssetBundleAsync(std::string bundle);

  void LoadDependencies(const std::string& path);
  bool LoadAssetBundle(const std::string& bundle);
  void UnloadAsset(const std::string& assetLabel);

  std::vector<std::string> GetAllAssetBundleNames() const;

  // --- update (asset_bundle_client_update.cpp) ---
  // Keeps `infos` as the bundle-info list when given; a new version check for `mainCrc`.
  std::shared_ptr<CheckUpdatesRequest> CheckUpdates(std::string mainCrc, const std::vector<BundleInfo>* infos = nullptr);
  // The download of what `checkUpdateResult` found (a fresh version check when null).
  std::shared_ptr<UpdateAllRequest> UpdateAll(std::shared_ptr<CheckUpdatesRequest> checkUpdateResult);
  // Frame-stepped: `cb` gets the CRC line of the manifest file ("" when unreadable), then the
  // routine waits for the end of the frame.
  platform::Routine GetLocalCRC(std::string manifestFilePath, std::function<void(const std::string&)> cb);
  void DeleteSaveUrlFile();

  // Transitive dependencies from the main manifest (read on first use).
  std::vector<std::string> GetAllDependencies(const std::string& bundle);
  // Takes (and decodes once) an asset from a loaded package; null when missing or damaged.
  std::shared_ptr<Asset> TakeAsset(ResCache& cache, const std::string& fileName);

  void Log(const std::string& str) const;
  void LogError(const std::string& err) const;
  static void LogTypeMismatch(const Asset& asset, const char* requested);

  platform::packages::Loader& loader();
  // Background loads by default; tests pass a loader that completes in the polling frame.
  void UseLoader(std::unique_ptr<platform::packages::Loader> loader);

 private:
  const platform::packages::DependencyManifest* mainManifest();
  static void LogLoadFailure(const Location& location);

  std::unique_ptr<platform::packages::DependencyManifest> manifest_;
  // Dependency lists by package, worked out once: the manifest does not change during a run.
  std::unordered_map<std::string, std::vector<std::string>> dependencies_;
  std::unique_ptr<platform::packages::Loader> loader_;
  std::unordered_set<std::string> checked_;  // installed copies checked in this run
  std::shared_ptr<InstallJournal> journal_;
};

}  // namespace lifeshell::AssetBundles
