/*
 * Finds resource packages on disk, opens them and hands out decoded assets. A load lowercases the
 * package label, loads the dependencies listed in the main manifest, opens the package from the
 * writable folder or else the shipped one, and decodes the requested entry. Synchronous loads and
 * frame-stepped routines share cacheRes, so a routine looks its entry up again after a wait,
 * because other code may have changed the map meanwhile. An installed copy is compared with its
 * manifest's CRC on first use, and a damaged one is deleted so that the shipped copy takes over.
 */
#include "update/asset_bundle_client.h"

#include <sys/stat.h>

#include <ctime>
#include <filesystem>
#include <optional>
#include <thread>

#include "core/text_util.h"
#include "platform/log/log.h"
#include "platform/packages/loader.h"
#include "platform/packages/manifest.h"
#include "platform/packages/names.h"
#include "platform/packages/package.h"
#include "sdk/app_util.h"
#include "update/file_utility.h"
#include "update/install_journal.h"
#include "update/yaml.h"

namespace lifeshell::AssetBundles {

namespace fs = std::filesystem;
namespace pp = platform::packages;

std::string AssetBundleClient::saveUrl = "[persistentDataPath]/assetbundles";

// --- ResCache ---

bool ResCache::isDone() const { return !abcr || abcr->isDone(); }

float ResCache::progress() const { return abcr ? abcr->progress() : 1.0f; }

void ResCache::UnloadAssetBundle(bool unloadAllLoadedObjects) {
  if (ab) ab->unload();
  if (unloadAllLoadedObjects) assets.clear();
}

void ResCache::AssetBundleCreateRequestDone() {
  if (abcr && abcr->isDone()) ab = abcr->package();
}

// --- addresses ---

AssetBundleClient::AssetBundleClient() : loader_(std::make_unique<pp::Loader>(pp::Loader::Mode::Background)) {}
// Defined here because the header only forward-declares the loader and manifest types, and
// destroying a unique_ptr needs the complete type.
AssetBundleClient::~AssetBundleClient() = default;

void AssetBundleClient::awake() { RepairInstalled(); }

std::string AssetBundleClient::platform() const { return AppUtil::GetPlatformName(); }

namespace {

// "?" and the local date and time as "M/d/yyyy h:mm:ss AM".
std::string timeQuery() {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  // Hours 0 and 12 both leave remainder 0 and must show as 12: 0:05:00 gives 12:05:00 AM, 13:05:00
  // gives 1:05:00 PM.
  const int hour12 = local.tm_hour % 12 == 0 ? 12 : local.tm_hour % 12;
  char text[64];
  std::snprintf(text, sizeof text, "?%d/%d/%d %d:%02d:%02d %s", local.tm_mon + 1, local.tm_mday, local.tm_year + 1900,
                hour12, local.tm_min, local.tm_sec, local.tm_hour < 12 ? "AM" : "PM");
  return text;
}

}  // namespace

std::string AssetBundleClient::FillUrlValues(std::string url) {
  const auto& facts = AppUtil::facts();
  ReplaceAll(url, "[platform]", facts.platformName);
  ReplaceAll(url, "[version]", facts.version);
  ReplaceAll(url, "[dataPath]", facts.dataPath);
  ReplaceAll(url, "[streamingAssetsPath]", facts.packagedDataPath);
  ReplaceAll(url, "[temporaryCachePath]", facts.temporaryCachePath);
  ReplaceAll(url, "[persistentDataPath]", facts.persistentDataPath);
  // Tested first so that the clock is read only for urls that ask for it. The text brings its own
  // question mark.
  if (url.find("[time]") != std::string::npos) ReplaceAll(url, "[time]", timeQuery());
  return url;
}

std::string AssetBundleClient::fullUrl() const { return FillUrlValues(downloadUrl); }
std::string AssetBundleClient::fullSaveUrl() { return FillUrlValues(saveUrl); }

namespace {

// Plain text and one stat: a version check asks this for thousands of packages, and building
// filesystem paths cost more than the lookup itself.
std::optional<std::string> writableCopyOf(const std::string& name) {
  std::string path = UrlExtensions::CombineUrl(AssetBundleClient::fullSaveUrl(), name);
  struct stat info {};
  if (::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode)) return path;
  return std::nullopt;
}

// The shipped folder has a level named after the platform; the writable folder holds its packages
// without one.
std::string packagedPathOf(const std::string& name) {
  return AppUtil::facts().packagedDataPath + "/" + AppUtil::GetPlatformName() + "/" + name;
}

}  // namespace

AssetBundleClient::Location AssetBundleClient::Locate(const std::string& name) {
  Location location;
  if (!pp::isSafeRelativeName(name)) {
    // The refused name is kept as the path so that LogLoadFailure can print it; the loads test
    // valid before they open anything.
    location.path = name;
    return location;
  }
  location.valid = true;
  if (auto writable = writableCopyOf(name)) {
    location.path = std::move(*writable);
    location.writable = true;
  } else {
    location.path = packagedPathOf(name);
  }
  return location;
}

AssetBundleClient::Location AssetBundleClient::LocateChecked(const std::string& name) {
  Location location = Locate(name);
  // The order of the two tests matters: insert() runs only for a writable copy, so using the
  // shipped package does not use up the one check, and a copy installed later in the run is still
  // checked. insert().second is false when the name was there before.
  if (!location.writable || !checked_.insert(name).second) return location;
  const std::string manifest = location.path.string() + ".manifest";
  // A copy that the updater did not install (no manifest beside it) has nothing to be checked
  // against; one whose manifest lost its CRC line is as damaged as a wrong CRC.
  if (!FileUtility::Exists(manifest)) return location;
  const auto text = FileUtility::ReadAllText(manifest);
  // An unreadable manifest gives the same empty text as a missing CRC line, and both count as
  // damage below.
  const std::string expected = text ? Yaml::GetValue(*text, "CRC", 0) : std::string();
  std::string error;
  const auto actual = pp::crc32OfFile(location.path, &error);
  // The CRC is compared as decimal text, so the manifest must hold it without leading zeros: a
  // file whose CRC is 4660 matches "4660" but not "04660".
  if (actual && !expected.empty() && std::to_string(*actual) == expected) return location;
  LogError("Damaged package removed: " + name + " (manifest CRC " + (expected.empty() ? "missing" : expected) +
           ", file " + (actual ? std::to_string(*actual) : "unreadable") +
           "); the shipped copy is used and the set is downloaded again at the next check");
  // The error_code overloads keep a failed removal from throwing into a load. For the platform's
  // own package the last removal names the file just deleted, which is no error.
  std::error_code ec;
  fs::remove(location.path, ec);
  fs::remove(manifest, ec);
  // Without the writable main manifest the device's version is the shipped one again, which
  // differs from the server's: the next check compares every package.
  fs::remove(UrlExtensions::CombineUrl(fullSaveUrl(), platform() + ".manifest"), ec);
  return Locate(name);
}

void AssetBundleClient::RepairInstalled() {
  const std::string folder = fullSaveUrl();
  if (const int removed = InstallJournal::CleanUp(InstallJournal::PathFor(folder), folder); removed > 0)
    platform::log::Warning(std::string(kLogPrefix) + "Removed " + std::to_string(removed) +
                           " temporary files of an interrupted install");
  const std::string main = UrlExtensions::CombineUrl(folder, platform() + ".manifest");
  if (!FileUtility::Exists(main)) return;
  const auto text = FileUtility::ReadAllText(main);
  // Only the presence of a CRC line is tested here; LocateChecked compares the values when a
  // package is first opened. An unreadable file falls through to the removal.
  if (text && !Yaml::GetValue(*text, "CRC", 0).empty()) return;
  LogError("Unreadable main manifest removed: " + main + "; the shipped one counts until the set is downloaded again");
  std::error_code ec;
  fs::remove(main, ec);
}

std::shared_ptr<InstallJournal> AssetBundleClient::installJournal() {
  // Built on first use and then shared by all who ask. Its path is fixed at that moment, so a
  // later change of saveUrl does not move it.
  if (!journal_) journal_ = std::make_shared<InstallJournal>(InstallJournal::PathFor(fullSaveUrl()));
  return journal_;
}

// Callers must test for the empty result, which means the name was refused. The prefix goes only
// before the writable copy; the shipped path is returned bare.
std::string AssetBundleClient::GetAssetBundlePath(const std::string& bundle) {
  if (!pp::isSafeRelativeName(bundle)) return {};
  if (auto writable = writableCopyOf(bundle)) return (AppUtil::IsAndroid() ? "file:///" : "") + *writable;
  return packagedPathOf(bundle);
}

std::string AssetBundleClient::GetAssetBundlePath2(const std::string& bundle) {
  if (!pp::isSafeRelativeName(bundle)) return {};
  if (auto writable = writableCopyOf(bundle)) return std::move(*writable);
  return packagedPathOf(bundle);
}

// --- logging ---

void AssetBundleClient::Log(const std::string& str) const {
  if (enableLogger) platform::log::Log(kLogPrefix + str);
}

void AssetBundleClient::LogError(const std::string& err) const { platform::log::Error(kLogPrefix + err); }

void AssetBundleClient::LogTypeMismatch(const Asset& asset, const char* requested) {
  platform::log::Error(std::string(kLogPrefix) + "Asset type convert fail: asset type = " + asset.typeName() +
                       ", request type: " + requested);
}

pp::Loader& AssetBundleClient::loader() { return *loader_; }

void AssetBundleClient::UseLoader(std::unique_ptr<pp::Loader> loader) { loader_ = std::move(loader); }

// Exists or NotExists speaks of the writable copy only: a shipped package that is there but cannot
// be opened is logged as NotExists.
void AssetBundleClient::LogLoadFailure(const Location& location) {
  platform::log::Error(std::string("=======Bundle LoadFromFile failed(File ") +
                       (location.writable ? "Exists" : "NotExists") + ")path= " + location.path.string());
}

// --- dependency manifest ---

const pp::DependencyManifest* AssetBundleClient::mainManifest() {
  if (manifest_) return manifest_.get();
  const std::string name = platform();
  const Location location = LocateChecked(name);
  std::string error;
  auto package = location.valid ? pp::Package::open(location.path, &error) : nullptr;
  if (!package) {
    LogLoadFailure(location);
    return nullptr;  // tried again on the next load: a later download may bring it
  }
  auto json = package->read(pp::DependencyManifest::kAssetName, &error);
  package->unload();
  auto manifest = json ? pp::DependencyManifest::parse(*json, &error) : std::nullopt;
  if (!manifest) {
    LogError("AssetBundleManifest unreadable in " + location.path.string() + ": " + error);
    return nullptr;
  }
  // Kept only after a successful parse, so a failure leaves manifest_ null and the next call tries
  // again.
  manifest_ = std::make_unique<pp::DependencyManifest>(std::move(*manifest));
  return manifest_.get();
}

std::vector<std::string> AssetBundleClient::GetAllDependencies(const std::string& bundle) {
  const auto* manifest = mainManifest();
  // Returned without an entry in dependencies_: caching the empty list would make the package look
  // free of dependencies even after the manifest could be read.
  if (!manifest) return {};
  auto found = dependencies_.find(bundle);
  if (found == dependencies_.end()) found = dependencies_.emplace(bundle, manifest->allDependencies(bundle)).first;
  return found->second;
}

// --- synchronous loads ---

void AssetBundleClient::LoadDependencies(const std::string& path) {
  // Depth first, so what a package needs is loaded before it. If a needs b and c, and b needs c,
  // the first turn loads c and then b, and the second finds c and raises its count from 1 to 2. A
  // dependency that fails to open is logged and the others still load.
  for (const auto& dependency : GetAllDependencies(path)) {
    const auto found = cacheRes.find(dependency);
    if (found != cacheRes.end()) {
      found->second.AgainReferenced();
      continue;
    }
    LoadDependencies(dependency);
    LoadAssetBundle(dependency);
  }
}

bool AssetBundleClient::LoadAssetBundle(const std::string& bundle) {
  const Location location = LocateChecked(bundle);
  std::string error;
  auto package = location.valid ? pp::Package::open(location.path, &error) : nullptr;
  if (!package) {
    LogLoadFailure(location);
    return false;
  }
  // The entry is made only after the package opened, so a failure leaves cacheRes as it was and a
  // later load tries again.
  ResCache cache;
  cache.ab = std::move(package);
  cacheRes.insert_or_assign(bundle, std::move(cache));
  return true;
}

std::shared_ptr<Asset> AssetBundleClient::TakeAsset(ResCache& cache, const std::string& fileName) {
  if (!cache.ab) return nullptr;
  const std::string key = pp::lowercase(fileName);
  if (const auto found = cache.assets.find(key); found != cache.assets.end()) return found->second;
  // A bare name (without the asset root) finds the asset under the root as well.
  std::string path = key;
  if (!cache.ab->contains(path)) {
    // For ui/logo.png the second try is assets/app/assetbundles/ui/logo.png; an exact match wins
    // over it.
    const std::string rooted = "assets/app/assetbundles/" + key;
    if (!cache.ab->contains(rooted)) return nullptr;
    path = rooted;
  }
  std::string error;
  auto bytes = cache.ab->read(path, &error);
  if (!bytes) {
    LogError(error);
    return nullptr;
  }
  auto asset = AssetDecoders::decode(path, std::move(*bytes), &error);
  if (!asset) {
    LogError(error);
    return nullptr;
  }
  // Stored under the requested name rather than the path found, because the lookup above searches
  // by that name. Failures are not stored, so a later call reads again.
  cache.assets.emplace(key, asset);
  return asset;
}

std::shared_ptr<Asset> AssetBundleClient::LoadAsset(const std::string& assetLabel, const std::string& fileName, bool) {
  const std::string label = pp::lowercase(assetLabel);
  const std::string file = pp::lowercase(fileName);
  // Runs on every call, so the counts of dependencies already loaded rise with each asset asked
  // for, even when the package itself is open.
  LoadDependencies(label);
  auto found = cacheRes.find(label);
  if (found == cacheRes.end()) {
    if (!LoadAssetBundle(label)) return nullptr;
    found = cacheRes.find(label);
  }
  if (!found->second.ab && found->second.abcr) {
    // Still loading in a routine: this caller cannot wait, so it takes the package now.
    found->second.abcr->isDone();
    while (!found->second.abcr->isDone()) std::this_thread::yield();
    // Without this step ab would stay null although the load has finished. If the load brought no
    // package, TakeAsset gives null.
    found->second.AssetBundleCreateRequestDone();
  }
  return TakeAsset(found->second, file);
}

// --- asynchronous loads ---

void AssetBundleClient::LoadAssetAsync(const std::string& assetLabel, const std::string& fileName, AssetCallback cb,
                                       bool caching) {
  startRoutine(LoadAssetAsyncIE(assetLabel, fileName, std::move(cb), caching));
}

// The strings and the callback are taken by value because the routine goes on after its caller has
// returned, when references could dangle.
platform::Routine AssetBundleClient::LoadAssetAsyncIE(std::string assetLabel, std::string fileName, AssetCallback cb,
                                                      bool) {
  const std::string label = pp::lowercase(assetLabel);
  const std::string file = pp::lowercase(fileName);
  co_await LoadDependenciesAsync(label);
  if (cacheRes.count(label)) {
    // Another routine may still be loading it: wait for that load instead of starting a second.
    while (cacheRes.count(label) && !cacheRes.at(label).isDone()) co_await platform::WaitForEndOfFrame{};
    // Tested again because UnloadAsset may have erased the entry during a wait; the load then ends
    // with a null asset.
    if (cacheRes.count(label)) cacheRes.at(label).AssetBundleCreateRequestDone();
  } else {
    co_await LoadAssetBundleAsync(label);
  }
  std::shared_ptr<Asset> asset;
  const auto found = cacheRes.find(label);
  if (found != cacheRes.end() && found->second.ab) {
    ResCache& cache = found->second;
    const std::string key = file;
    if (const auto done = cache.assets.find(key); done != cache.assets.end()) {
      asset = done->second;
    } else {
      std::string path = key;
      if (!cache.ab->contains(path) && cache.ab->contains("assets/app/assetbundles/" + key))
        path = "assets/app/assetbundles/" + key;
      // From here on the cache reference may dangle, since the entry can be erased while the
      // routine waits; the code after the wait uses the request and local strings and finds the
      // entry anew.
      auto request = loader_->loadAsset(cache.ab, path);
      while (!request->isDone()) co_await platform::WaitForEndOfFrame{};
      if (request->bytes()) {
        std::string error;
        asset = AssetDecoders::decode(path, *request->bytes(), &error);
        if (!asset) LogError(error);
        // The package may have been unloaded or replaced while this routine waited.
        const auto again = cacheRes.find(label);
        if (asset && again != cacheRes.end()) again->second.assets.emplace(key, asset);
      }
    }
  }
  // Failed loads arrive here too, with a null asset, so the callback must test for it.
  if (cb) cb(asset);
}

platform::Routine AssetBundleClient::LoadDependenciesAsync(std::string path) {
  const std::vector<std::string> dependencies = GetAllDependencies(path);
  if (dependencies.empty()) {
    co_await platform::WaitForEndOfFrame{};
    co_return;
  }
  std::vector<std::pair<std::string, std::shared_ptr<pp::PackageRequest>>> started;
  for (const auto& dependency : dependencies) {
    if (const auto found = cacheRes.find(dependency); found != cacheRes.end()) {
      found->second.AgainReferenced();
      continue;
    }
    const Location location = LocateChecked(dependency);
    if (!location.valid) {
      LogLoadFailure(location);
      continue;
    }
    ResCache cache;
    cache.abcr = loader_->loadPackage(location.path);
    started.emplace_back(dependency, cache.abcr);
    // Entered before the nested call, so that it, and other routines running meanwhile, find the
    // package and count it instead of starting a second load. If b and c are listed and b needs c,
    // the nested call for b starts c, and the next turn here only counts it.
    cacheRes.insert_or_assign(dependency, std::move(cache));
    co_await LoadDependenciesAsync(dependency);
  }
  for (;;) {
    bool allDone = true;
    for (const auto& [name, request] : started) allDone = allDone && request->isDone();
    if (allDone) break;
    co_await platform::WaitForEndOfFrame{};
  }
  for (const auto& [name, request] : started) {
    const auto found = cacheRes.find(name);
    // While this routine waited the entry may have been unloaded, or unloaded and loaded again
    // under a new request; in both cases it is no longer this routine's to finish.
    if (found == cacheRes.end() || found->second.abcr != request) continue;
    found->second.AssetBundleCreateRequestDone();
    if (!found->second.ab) {
      // Forgotten so that a later load tries again rather than finding an empty entry.
      LogLoadFailure(Locate(name));
      cacheRes.erase(found);
    }
  }
  co_await platform::WaitForEndOfFrame{};
}

platform::Routine AssetBundleClient::LoadAssetBundleAsync(std::string bundle) {
  const Location location = LocateChecked(bundle);
  if (!location.valid) {
    LogLoadFailure(location);
    co_await platform::WaitForEndOfFrame{};
    co_return;
  }
  ResCache cache;
  cache.abcr = loader_->loadPackage(location.path);
  // Copied before the entry is moved into the map: this reference keeps the request alive if the
  // entry is erased, and later tells whether the entry still belongs to the same load.
  const auto request = cache.abcr;
  cacheRes.insert_or_assign(bundle, std::move(cache));
  while (!request->isDone()) co_await platform::WaitForEndOfFrame{};
  const auto found = cacheRes.find(bundle);
  if (found != cacheRes.end() && found->second.abcr == request) {
    found->second.AssetBundleCreateRequestDone();
    if (!found->second.ab) {
      LogLoadFailure(location);
      cacheRes.erase(found);
    }
  }
  co_await platform::WaitForEndOfFrame{};
}

void AssetBundleClient::UnloadAsset(const std::string& assetLabel) {
  const auto found = cacheRes.find(pp::lowercase(assetLabel));
  if (found == cacheRes.end()) return;
  // Closes the package; the erase then drops the client's references to its assets, and those held
  // elsewhere live on. An entry still loading has no package yet and is just erased, which the
  // waiting routine notices.
  found->second.UnloadAssetBundle(false);
  cacheRes.erase(found);
}

std::vector<std::string> AssetBundleClient::GetAllAssetBundleNames() const {
  const std::string file = UrlExtensions::CombineUrl(fullSaveUrl(), platform() + ".manifest");
  auto text = FileUtility::ReadAllText(file);
  // Only the writable folder is read, so without a main manifest there the list is empty, whatever
  // was shipped.
  if (!text) return {};
  return Yaml::GetValues(*text, "Name", 3);
}

void AssetBundleClient::DeleteSaveUrlFile() {
  const std::string folder = fullSaveUrl();
  LogError("startDelete:" + folder);
  std::error_code ec;
  if (!fs::is_directory(folder, ec)) return;
  try {
    for (const auto& entry : fs::directory_iterator(folder)) {
      // is_directory() follows links, so the second test sends a link to a directory to the plain
      // remove, which deletes the link and not its target.
      if (entry.is_directory() && !entry.is_symlink())
        fs::remove_all(entry.path());
      else
        fs::remove(entry.path());
    }
    platform::log::Log("已清空DeleteSaveUrlFile！");
  } catch (const std::exception& failure) {
    // The calls in the loop throw on failure, so the first entry that cannot be deleted ends the
    // pass and the rest stays. Packages already in cacheRes are not touched.
    platform::log::Error(std::string("清理失败+") + failure.what());
  }
}

}  // namespace lifeshell::AssetBundles
