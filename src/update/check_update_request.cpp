/*
 * Decides, in small polled steps, which packages differ from the server's. CheckUpdatesRequest
 * first compares the main package and ends there if it matches; otherwise it builds one
 * CheckUpdateRequest per package and drives them together. An entry compares its local CRC with
 * the one it was given, or fetches the server's manifest when it was given none. A step returns
 * true while work remains and false at the end, where `error` tells failure from success.
 * needUpdateAssets() and downloadSize() then read isCrcRight and fileSize from the entries.
 */
#include "update/check_update_request.h"

#include <charconv>

#include "core/text_util.h"
#include "platform/packages/names.h"
#include "sdk/app_util.h"
#include "update/asset_bundle_client.h"
#include "update/file_utility.h"
#include "update/yaml.h"

namespace lifeshell::AssetBundles {

namespace pp = platform::packages;

// --- RequestBase ---

RequestBase::RequestBase(AssetBundleClient* client) : client_(client) {}
RequestBase::~RequestBase() = default;

AssetBundleClient* RequestBase::client() const { return client_.get(); }

// The first error is kept and later ones are ignored. An empty text becomes "unknown error", so a
// failed request always has a non-empty `error`. The constant false lets a step end with `return
// fail(...)`.
bool RequestBase::fail(std::string text) {
  if (error.empty()) error = text.empty() ? std::string("unknown error") : std::move(text);
  return false;
}

// --- LocalCrcRead ---

namespace {

constexpr std::string_view kFileScheme = "file://";

// Server and local manifests both go through this, so the two values compared are cut out in the
// same way.
std::string crcLine(std::string_view text) { return Yaml::GetValue(text, "CRC", 0); }

// A value from a server in a log line: bounded and escaped.
std::string shown(std::string_view value) { return platform::web::logPreview(value, 256); }

std::string readCrcDirectly(std::string path) {
  if (path.rfind(kFileScheme, 0) == 0) path.erase(0, kFileScheme.size());
  if (!FileUtility::Exists(path)) return {};
  const auto text = FileUtility::ReadAllText(path);
  return text ? crcLine(*text) : std::string();
}

}  // namespace

void LocalCrcRead::start(AssetBundleClient* client, const std::string& path) {
  started_ = true;
  // An empty path finishes at once with the value "", which equals no non-empty server CRC, so the
  // package counts as changed.
  if (path.empty()) {
    done_ = true;
    return;
  }
  if (AppUtil::IsAndroid() && client != nullptr && client->web != nullptr) {
    read_ = client->web->get(path, client->textOptions());
    return;
  }
  value_ = readCrcDirectly(path);
  done_ = true;
}

bool LocalCrcRead::poll() {
  if (done_) return true;
  if (!read_.isDone()) return false;
  // A failed read is no error here: the value stays "" and the package is simply found different.
  if (read_.succeeded()) value_ = crcLine(read_.text());
  read_ = {};
  done_ = true;
  return true;
}

// --- CheckUpdateRequest ---

CheckUpdateRequest::CheckUpdateRequest(AssetBundleClient* client, std::string label, std::string crc)
    : RequestBase(client), assetLabel(std::move(label)), serverCrc(std::move(crc)) {}

bool CheckUpdateRequest::step() {
  if (!client()) return fail("package client is gone");
  // Checked before the label becomes part of a path or URL, since it may come from a server's list
  // or manifest.
  if (!pp::isSafeRelativeName(assetLabel)) {
    client()->LogError("Unsafe package name: " + shown(assetLabel));
    return fail("Unsafe package name: " + shown(assetLabel));
  }
  return serverCrc.empty() ? stepManifest() : stepWithServerCrc();
}

bool CheckUpdateRequest::stepWithServerCrc() {
  AssetBundleClient& c = *client();
  // Such a label ends at once, without a read or an error, and counts as needing an update.
  if (assetLabel.find(".manifest") != std::string::npos) {
    isCrcRight = false;
    return false;
  }
  // started() keeps later steps from restarting the read. A direct read is complete when start()
  // returns, so the poll below succeeds in the same step.
  if (!local_.started()) local_.start(&c, AssetBundleClient::GetAssetBundlePath(manifestFileName()));
  if (!isCheckCrc && local_.poll()) {
    localCrc = local_.value();
    // Compared as text, not as numbers: "0123" and "123" would differ.
    isCrcRight = serverCrc == localCrc;
    isCheckCrc = true;
  }
  if (!isCheckCrc) return true;
  c.Log("对比crc:localCrc_" + shown(localCrc) + "_serverCrc_" + shown(serverCrc) + "_bundleName:" + shown(assetLabel));
  return false;
}

bool CheckUpdateRequest::failDownload(std::string text) {
  // Comes before the log line, which prints the `error` that was actually kept.
  fail(std::move(text));
  if (AssetBundleClient* c = client()) c->LogError("Download .manifest error: " + error + "\nUrl: " + manifestUrl_);
  return false;
}

// Moves through its stages over several calls: start the GET, compare, start the HEAD, read the
// size. Which stage comes next follows from `download`, isCheckCrc and `head`, so the order of the
// tests below matters.
bool CheckUpdateRequest::stepManifest() {
  AssetBundleClient& c = *client();
  if (!download.isValid()) {
    manifestUrl_ = UrlExtensions::CombineUrl(c.fullUrl(), manifestFileName());
    if (c.web == nullptr) return failDownload("no web client for downloads");
    c.Log("Download Text: " + manifestFileName() + "\nURL: " + manifestUrl_);
    download = c.web->get(manifestUrl_, c.textOptions());
    return true;
  }
  if (!download.isDone()) return true;
  if (download.isNetworkError()) return failDownload(download.error());
  if (!isCheckCrc) {
    manifest = download.text();
    const std::string remoteCrc = crcLine(manifest);
    // An empty server CRC would equal the "" of a missing local manifest and pass the package as
    // up to date, so it has to fail.
    if (remoteCrc.empty()) return failDownload("Download CRC is empty");
    // Only the writable copy counts: a package never downloaded is always fetched.
    const std::string localPath = UrlExtensions::CombineUrl(AssetBundleClient::fullSaveUrl(), manifestFileName());
    localCrc = readCrcDirectly(localPath);
    isCrcRight = remoteCrc == localCrc;
    isCheckCrc = true;
    c.Log("Load Text: " + manifestFileName() + "\nURL: " + localPath + "\nCrc: " +
          (localCrc.empty() ? std::string("Emtry") : shown(localCrc)) + " -> " + shown(remoteCrc) + " == " +
          (isCrcRight ? "True" : "False"));
    return true;
  }
  // A matching package is not downloaded, so its size is not asked for and fileSize stays 0.
  if (isCrcRight) return false;
  if (!head.isValid()) {
    head = c.web->head(UrlExtensions::CombineUrl(c.fullUrl(), assetLabel), c.transferOptions(c.maxPackageBytes));
    return true;
  }
  if (!head.isDone()) return true;
  // The size is only informative: after a failed HEAD or an unreadable Content-Length it stays 0
  // and the check still succeeds.
  fileSize = 0;
  if (head.succeeded()) {
    const std::string length = head.responseHeader("Content-Length");
    if (const auto parsed = ParseInteger<std::uint64_t>(length)) fileSize = *parsed;
  }
  return false;
}

// --- CheckUpdatesRequest ---

CheckUpdatesRequest::CheckUpdatesRequest(AssetBundleClient* client, std::string mainCrc)
    : RequestBase(client), serverMainCrc(std::move(mainCrc)) {}

// isCrcRight starts out false, so entries not yet checked are listed too; the answer is final only
// once the request has ended.
std::vector<std::shared_ptr<CheckUpdateRequest>> CheckUpdatesRequest::needUpdateAssets() const {
  std::vector<std::shared_ptr<CheckUpdateRequest>> result;
  for (const auto& entry : downloads)
    if (!entry->isCrcRight) result.push_back(entry);
  return result;
}

std::uint64_t CheckUpdatesRequest::downloadSize() const {
  std::uint64_t total = 0;
  for (const auto& entry : downloads)
    if (!entry->isCrcRight) total += entry->fileSize;
  return total;
}

// Every package weighs the same whatever its size: entries at 1.0, 0.5 and 0 give 0.5.
float CheckUpdatesRequest::progress() const {
  if (downloads.empty()) return 0;
  float sum = 0;
  for (const auto& entry : downloads) sum += entry->progress();
  return sum / static_cast<float>(downloads.size());
}

// When the main package matches, by CRC or by its fetched manifest, the check ends with
// `downloads` empty, and so nothing to update.
bool CheckUpdatesRequest::step() {
  AssetBundleClient* c = client();
  if (!c) return fail("package client is gone");
  if (!serverMainCrc.empty()) {
    if (c->localMainCrc.empty()) {
      // Without the local version the comparison can never be made; waiting would hold the
      // launch screen forever, so the check fails and the screen shows its failure state.
      c->LogError("localCrc is null");
      return fail("localCrc is null");
    }
    isMainCrcRight = serverMainCrc == c->localMainCrc;
    if (isMainCrcRight) return false;
  } else {
    if (!downloadMainManifest) {
      downloadMainManifest = std::make_shared<CheckUpdateRequest>(c, c->platform());
      return true;
    }
    if (downloadMainManifest->keepWaiting()) return true;
    if (downloadMainManifest->isError()) return fail(downloadMainManifest->error);
    isMainCrcRight = downloadMainManifest->isCrcRight;
    if (isMainCrcRight) return false;
  }
  if (!isStartDownload) {
    if (!c->bundleInfos.empty() || downloadMainManifest) return buildDownloads();
    // The main CRC differs but there is no list to go by. Clearing it sends the next step into the
    // manifest branch, which fetches the main manifest for the package names.
    serverMainCrc.clear();
    return true;
  }
  const ListProgress list = IsAllDownloadOrOneError(downloads, c->maxDownloadCount);
  if (!list.error.empty()) return fail(list.error);
  return !list.finished;
}

bool CheckUpdatesRequest::addEntry(const std::string& label, const std::string& crc, const BundleInfo* info) {
  if (!pp::isSafeRelativeName(label)) {
    if (AssetBundleClient* c = client()) c->LogError("Unsafe package name: " + shown(label));
    // One unsafe name rejects the whole set, so no half-built list is left for needUpdateAssets().
    downloads.clear();
    return fail("Unsafe package name: " + shown(label));
  }
  downloads.push_back(std::make_shared<CheckUpdateRequest>(client(), label, crc));
  if (info != nullptr) {
    downloads.back()->serverSha256 = info->SHA256;
    downloads.back()->serverManifestSha256 = info->ManifestSHA256;
    std::uint64_t size = 0;
    const auto [end, ec] = std::from_chars(info->Size.data(), info->Size.data() + info->Size.size(), size);
    // The whole text must be a number that fits: "1024" is taken, while "1024 KB", "" or an
    // overflowing value leaves listedSize at 0.
    if (ec == std::errc() && end == info->Size.data() + info->Size.size()) downloads.back()->listedSize = size;
  }
  return true;
}

bool CheckUpdatesRequest::buildDownloads() {
  AssetBundleClient& c = *client();
  // Set before building so that the list is built only once; later steps go on to drive the
  // entries.
  isStartDownload = true;
  if (!c.bundleInfos.empty()) {
    // The main package leads the list. If serverMainCrc is empty, its entry compares by manifest
    // instead.
    if (!addEntry(c.platform(), serverMainCrc, &c.bundleMain)) return false;
    for (const auto& info : c.bundleInfos)
      if (!addEntry(info.bundleName, info.CRC, &info)) return false;
    return true;
  }
  // Manifest mode gives no hash to check a download against.
  if (c.signedSets()) {
    c.LogError("A signed set needs its bundle-info list");
    return fail("A signed set needs its bundle-info list");
  }
  // The main manifest was fetched and compared already: it is the first entry as it stands.
  downloads.push_back(downloadMainManifest);
  // These entries get no CRC, so each one fetches its own manifest from the server.
  for (const auto& name : Yaml::GetValues(downloadMainManifest->manifest, "Name", 3))
    if (!addEntry(name, {})) return false;
  return true;
}

}  // namespace lifeshell::AssetBundles
