#include "update/download_request.h"

#include <system_error>
#include <utility>

#include "platform/crypto/crypto.h"
#include "platform/crypto/signing.h"
#include "platform/packages/manifest.h"
#include "platform/packages/names.h"
#include "update/asset_bundle_client.h"
#include "update/check_update_request.h"
#include "update/install_journal.h"
#include "update/package_installer.h"
#include "update/yaml.h"

namespace lifeshell::AssetBundles {

namespace fs = std::filesystem;
namespace pp = platform::packages;


namespace {

// A value from a server in a log line: bounded and escaped.
std::string shown(std::string_view value) { return platform::web::logPreview(value, 256); }

}  // namespace

// --- DownloadRequest ---

struct DownloadRequest::Digests {
  std::uint32_t crc = 0;
  bool withSha = false;
  platform::crypto::Sha256 sha;
  std::string shaHex;  // once finished
};

DownloadRequest::DownloadRequest(AssetBundleClient* client, std::shared_ptr<CheckUpdateRequest> a, bool hold)
    : RequestBase(client), asset(std::move(a)), holdInstall(hold) {}

DownloadRequest::~DownloadRequest() { dropBody(); }

void DownloadRequest::dropBody() {
  // A dropped transfer would run on unseen and put its body in place after the file is gone.
  if (download.isValid()) download.abort();
  if (!bodyFile_.empty()) {
    std::error_code ec;
    fs::remove(bodyFile_, ec);
    bodyFile_.clear();
  }
}

const std::string& DownloadRequest::name() const { return asset->assetLabel; }

float DownloadRequest::progress() const {
  if (packageDone_) return 1;
  return download.isValid() ? download.progress() : 0.0f;
}

std::uint64_t DownloadRequest::downloadedSize() const {
  return download.isValid() ? download.downloadedBytes() : receivedBytes_;
}

bool DownloadRequest::packageDownloaded() const { return packageDone_; }

bool DownloadRequest::failFile(std::string text, const std::string& url) {
  fail(std::move(text));
  dropBody();
  if (AssetBundleClient* c = client()) c->LogError("Download file error: " + error + "\nUrl: " + url);
  return false;
}

bool DownloadRequest::step() {
  if (aborted_) return fail("Request aborted");
  AssetBundleClient* c = client();
  if (!c) return fail("package client is gone");
  // Handed to the installer: the bodies are gone from here, only the outcome is awaited.
  if (install_) return Installing(installer);
  const std::string& n = name();
  if (!download.isValid()) {
    const auto package = pp::resolveInside(AssetBundleClient::fullSaveUrl(), n);
    const auto manifest = pp::resolveInside(AssetBundleClient::fullSaveUrl(), n + ".manifest");
    url_ = UrlExtensions::CombineUrl(c->fullUrl(), n);
    if (!package || !manifest) {
      c->LogError("Unsafe package name: " + shown(n));
      return fail("Unsafe package name: " + shown(n));
    }
    packagePath_ = *package;
    manifestPath_ = *manifest;
    if (c->web == nullptr) return failFile("no web client for downloads", url_);
    c->Log("Download: " + n + "\nURL: " + url_);
    digests_ = std::make_shared<Digests>();
    digests_->withSha = c->signedSets();
    // A package the list (or a HEAD) says is small is taken in memory, bounded by kInMemoryBytes
    // (a host that sends more than it said fails): the installer's writer then makes its file
    // off the frame. Any other package streams into its file as it arrives, so no body of up
    // to maxPackageBytes is ever held whole.
    const std::uint64_t size = asset->listedSize > 0 ? asset->listedSize : asset->fileSize;
    const bool inMemory = size > 0 && size <= kInMemoryBytes;
    platform::web::RequestOptions options =
        c->transferOptions(inMemory ? std::min(kInMemoryBytes, c->maxPackageBytes) : c->maxPackageBytes);
    if (!inMemory) {
      bodyFile_ = c->installJournal()->reserve(packagePath_);
      if (bodyFile_.empty()) return failFile("Cannot write the install journal for " + packagePath_.string(), url_);
      options.downloadPath = bodyFile_.string();
      options.writeInPlace = true;  // the name is ours and journaled; the body is checked before use
    }
    options.observeBody = [digests = digests_](std::string_view chunk) {
      digests->crc = pp::crc32Update(digests->crc, chunk);
      if (digests->withSha) digests->sha.update(chunk);
    };
    download = c->web->get(url_, std::move(options));
    return true;
  }
  if (!download.isDone()) return true;
  // An error status is a failure like a broken transfer: an error page is never installed.
  if (!download.succeeded()) return failFile(download.error(), url_);
  packageDone_ = true;
  if (!downloadManifest.isValid()) {
    manifestUrl_ = UrlExtensions::CombineUrl(c->fullUrl(), n + ".manifest");
    c->Log("DownloadManifest: " + n + "\nURL: " + manifestUrl_);
    downloadManifest = c->web->get(manifestUrl_, c->textOptions());
    return true;
  }
  if (!downloadManifest.isDone()) return true;
  if (!downloadManifest.succeeded()) return failFile(downloadManifest.error(), manifestUrl_);
  if (!verified_ && !verify()) return false;
  if (holdInstall) {
    // Written and flushed now, put in place when the set says so.
    if (installer) queueFiles(*installer, true);
    return false;
  }
  if (installer) return Installing(installer);
  Install();
  return false;
}

bool DownloadRequest::verify() {
  const std::string actual = std::to_string(digests_->crc);
  const std::string expected = Yaml::GetValue(downloadManifest.text(), "CRC", 0);
  if (expected.empty()) return failFile("Download CRC is empty", manifestUrl_);
  if (actual != expected)
    return failFile("CRC mismatch: " + shown(name()) + " (manifest " + shown(expected) + ", file " + actual + ")", url_);
  if (!asset->serverCrc.empty() && actual != asset->serverCrc)
    return failFile("CRC mismatch: " + shown(name()) + " (list " + shown(asset->serverCrc) + ", file " + actual + ")",
                    url_);
  // A signed set: both files must be the ones the signed list names; a CRC can be forged.
  if (AssetBundleClient* c = client(); c != nullptr && c->signedSets()) {
    if (digests_->shaHex.empty()) digests_->shaHex = platform::crypto::toHex(digests_->sha.finish());
    const std::string& package = digests_->shaHex;
    const std::string manifest = platform::crypto::toHex(platform::crypto::sha256(downloadManifest.text()));
    if (package != asset->serverSha256)
      return failFile("SHA-256 mismatch: " + shown(name()) + " (signed list " +
                          (asset->serverSha256.empty() ? std::string("none") : shown(asset->serverSha256)) + ", file " +
                          package + ")",
                      url_);
    if (manifest != asset->serverManifestSha256)
      return failFile("SHA-256 mismatch: " + shown(name()) + ".manifest (signed list " +
                          (asset->serverManifestSha256.empty() ? std::string("none") : shown(asset->serverManifestSha256)) +
                          ", file " + manifest + ")",
                      manifestUrl_);
  }
  verified_ = true;
  return true;
}

bool DownloadRequest::Install() {
  if (!readyToInstall()) return isSaveAsset;
  std::string failure;
  const fs::path body = std::exchange(bodyFile_, {});
  const std::string_view bytes(reinterpret_cast<const char*>(download.bytes().data()), download.bytes().size());
  if (body.empty() ? InstallFileAtomically(packagePath_, bytes, &failure)
                   : InstallWrittenFile(packagePath_, body, &failure))
    InstallFileAtomically(manifestPath_, downloadManifest.text(), &failure);
  return finishInstall(std::move(failure));
}

void DownloadRequest::queueFiles(PackageInstaller& with, bool hold) {
  // A streamed package is in its file already, which is the installer's from now on; texts
  // stay in their web requests, which the job keeps, so they outlive this request.
  if (bodyFile_.empty()) {
    // Both bodies stay in their web requests, which the job keeps.
    auto bodies = std::make_shared<const std::pair<platform::web::WebRequest, platform::web::WebRequest>>(
        download, downloadManifest);
    const std::string_view bytes(reinterpret_cast<const char*>(download.bytes().data()), download.bytes().size());
    install_ = with.queue(packagePath_, bytes, manifestPath_, downloadManifest.text(), std::move(bodies), hold);
  } else {
    auto manifestBody = std::make_shared<const platform::web::WebRequest>(downloadManifest);
    install_ = with.queueFile(packagePath_, std::exchange(bodyFile_, {}), manifestPath_, downloadManifest.text(),
                              std::move(manifestBody), hold);
  }
  // The installer lets go of the bodies as soon as they are in files, long before they are
  // installed; only their size is still needed here (progress).
  receivedBytes_ = download.downloadedBytes();
  download = {};
  downloadManifest = {};
}

bool DownloadRequest::Installing(const std::shared_ptr<PackageInstaller>& with) {
  if (!install_) {
    if (!readyToInstall() || !with) return false;
    queueFiles(*with, false);
    return true;
  }
  if (with) with->release(install_);
  if (!install_->finished()) return true;
  std::string failure = install_->error();
  install_.reset();
  finishInstall(std::move(failure));
  return false;
}

bool DownloadRequest::finishInstall(std::string failure) {
  AssetBundleClient* c = client();
  if (!failure.empty()) {
    fail(failure);
    if (c) c->LogError("Update file error: " + failure);
    return false;
  }
  isSaveAsset = true;
  if (c)
    c->Log("Update: " + name() + "\nURL: " + manifestPath_.string() + "\nUpdate: " + name() + ".manifest" + "\nURL: ");
  // The bodies are on disk now; only their size is still needed (progress).
  if (download.isValid()) receivedBytes_ = download.downloadedBytes();
  download = {};
  downloadManifest = {};
  return true;
}

void DownloadRequest::Abort() {
  aborted_ = true;
  if (install_ && installer) installer->drop(install_);
  dropBody();
  if (downloadManifest.isValid()) downloadManifest.abort();
}

// --- UpdateAllRequest ---

UpdateAllRequest::UpdateAllRequest(AssetBundleClient* client, std::shared_ptr<CheckUpdatesRequest> info)
    : RequestBase(client), updateInfo(std::move(info)) {
  if (updateInfo && client) client->Log("Update Count: " + std::to_string(updateInfo->needUpdateAssets().size()));
}

std::uint64_t UpdateAllRequest::allSize() const {
  std::uint64_t total = 0;
  for (const auto& entry : downloads) total += entry->asset->fileSize;
  return total;
}

std::uint64_t UpdateAllRequest::currentSize() const {
  std::uint64_t total = 0;
  for (const auto& entry : downloads) total += entry->downloadedSize();
  return total;
}

int UpdateAllRequest::currentDownloadCount() const {
  int count = 0;
  for (const auto& entry : downloads) count += entry->packageDownloaded() ? 1 : 0;
  return count;
}

float UpdateAllRequest::progress() const {
  if (downloads.empty()) return 0;
  const std::uint64_t all = allSize();
  if (all > 0) return std::min(1.0f, static_cast<float>(static_cast<double>(currentSize()) / static_cast<double>(all)));
  return static_cast<float>(currentDownloadCount()) / static_cast<float>(downloads.size());
}

bool UpdateAllRequest::failSet(std::string text) {
  for (const auto& entry : downloads)
    if (!entry->isSaveAsset) entry->Abort();
  // Packages already handed to the installer are written before the set reports its failure,
  // so that what is on disk no longer changes once the request has ended.
  if (installer_ && installer_->busy()) {
    failure_ = std::move(text);
    return true;
  }
  return fail(std::move(text));
}

bool UpdateAllRequest::step() {
  if (!failure_.empty()) return installer_->busy() || fail(failure_);
  AssetBundleClient* c = client();
  if (!c) return fail("package client is gone");
  if (!updateInfo) {
    updateInfo = c->CheckUpdates("", nullptr);
    c->Log("Update Count: " + std::to_string(updateInfo->needUpdateAssets().size()));
    return true;
  }
  if (updateInfo->keepWaiting()) return true;
  if (updateInfo->isError()) return fail(updateInfo->error);
  if (!isStartDownload) {
    const auto need = updateInfo->needUpdateAssets();
    if (need.empty()) return false;
    installer_ = std::make_shared<PackageInstaller>(c->installJournal());
    for (const auto& asset : need) {
      const bool isMain = asset->assetLabel == c->platform();
      downloads.push_back(std::make_shared<DownloadRequest>(c, asset, isMain));
      downloads.back()->installer = installer_;
      if (isMain) main_ = downloads.back();
    }
    isStartDownload = true;
    return true;
  }
  if (downloads.empty()) return false;
  const ListProgress list = IsAllDownloadOrOneError(downloads, c->maxDownloadCount);
  if (!list.error.empty()) return failSet(list.error);
  if (!list.finished) return true;
  if (main_ && main_->Installing(installer_)) return true;
  if (main_ && !main_->isSaveAsset) return failSet(main_->error);
  return false;
}

}  // namespace lifeshell::AssetBundles
