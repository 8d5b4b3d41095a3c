#include "update/download_request.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "platform/packages/manifest.h"
#include "platform/packages/names.h"
#include "update/asset_bundle_client.h"
#include "update/check_update_request.h"
#include "update/yaml.h"

namespace lifeshell::AssetBundles {

namespace fs = std::filesystem;
namespace pp = platform::packages;

// --- atomic install ---

namespace {

std::string systemError(const std::string& what, const fs::path& path) {
  return what + " " + path.string() + ": " + std::strerror(errno);
}

bool writeAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t wrote = ::write(fd, bytes.data(), bytes.size());
    if (wrote < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    bytes.remove_prefix(static_cast<std::size_t>(wrote));
  }
  return true;
}

// The rename is durable only once the folder's entry is on disk too.
void syncFolder(const fs::path& folder) {
  const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  ::fsync(fd);
  ::close(fd);
}

std::string_view asText(std::span<const std::uint8_t> bytes) {
  return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

}  // namespace

bool InstallFileAtomically(const fs::path& target, std::string_view bytes, std::string* error) {
  auto failWith = [&](std::string text) {
    if (error) *error = std::move(text);
    return false;
  };
  std::error_code ec;
  const fs::path folder = target.parent_path();
  fs::create_directories(folder, ec);
  if (ec) return failWith("Cannot create folder " + folder.string() + ": " + ec.message());
  std::string temp = target.string() + ".XXXXXX";
  const int fd = ::mkstemp(temp.data());
  if (fd < 0) return failWith(systemError("Cannot create", temp));
  const bool written = writeAll(fd, bytes) && ::fsync(fd) == 0;
  std::string text = written ? std::string() : systemError("Cannot write", target);
  if (::close(fd) != 0 && written) text = systemError("Cannot write", target);
  if (text.empty() && ::rename(temp.c_str(), target.c_str()) != 0) text = systemError("Cannot replace", target);
  if (!text.empty()) {
    ::unlink(temp.c_str());
    return failWith(std::move(text));
  }
  syncFolder(folder);
  return true;
}

// --- DownloadRequest ---

DownloadRequest::DownloadRequest(AssetBundleClient* client, std::shared_ptr<CheckUpdateRequest> a, bool hold)
    : RequestBase(client), asset(std::move(a)), holdInstall(hold) {}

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
  if (AssetBundleClient* c = client()) c->LogError("Download file error: " + error + "\nUrl: " + url);
  return false;
}

bool DownloadRequest::step() {
  if (aborted_) return fail("Request aborted");
  AssetBundleClient* c = client();
  if (!c) return fail("package client is gone");
  const std::string& n = name();
  if (!download.isValid()) {
    const auto package = pp::resolveInside(AssetBundleClient::fullSaveUrl(), n);
    const auto manifest = pp::resolveInside(AssetBundleClient::fullSaveUrl(), n + ".manifest");
    url_ = UrlExtensions::CombineUrl(c->fullUrl(), n);
    if (!package || !manifest) {
      c->LogError("Unsafe package name: " + n);
      return fail("Unsafe package name: " + n);
    }
    packagePath_ = *package;
    manifestPath_ = *manifest;
    if (c->web == nullptr) return failFile("no web client for downloads", url_);
    c->Log("Download: " + n + "\nURL: " + url_);
    download = c->web->get(url_);
    return true;
  }
  if (!download.isDone()) return true;
  // An error status is a failure like a broken transfer: an error page is never installed.
  if (!download.succeeded()) return failFile(download.error(), url_);
  packageDone_ = true;
  if (!downloadManifest.isValid()) {
    manifestUrl_ = UrlExtensions::CombineUrl(c->fullUrl(), n + ".manifest");
    c->Log("DownloadManifest: " + n + "\nURL: " + manifestUrl_);
    downloadManifest = c->web->get(manifestUrl_);
    return true;
  }
  if (!downloadManifest.isDone()) return true;
  if (!downloadManifest.succeeded()) return failFile(downloadManifest.error(), manifestUrl_);
  if (!verified_ && !verify()) return false;
  if (holdInstall) return false;
  Install();
  return false;
}

bool DownloadRequest::verify() {
  const std::string actual = std::to_string(pp::crc32Of(asText(download.bytes())));
  const std::string expected = Yaml::GetValue(downloadManifest.text(), "CRC", 0);
  if (expected.empty()) return failFile("Download CRC is empty", manifestUrl_);
  if (actual != expected)
    return failFile("CRC mismatch: " + name() + " (manifest " + expected + ", file " + actual + ")", url_);
  if (!asset->serverCrc.empty() && actual != asset->serverCrc)
    return failFile("CRC mismatch: " + name() + " (list " + asset->serverCrc + ", file " + actual + ")", url_);
  verified_ = true;
  return true;
}

bool DownloadRequest::Install() {
  if (!readyToInstall()) return isSaveAsset;
  AssetBundleClient* c = client();
  std::string failure;
  if (!InstallFileAtomically(packagePath_, asText(download.bytes()), &failure) ||
      !InstallFileAtomically(manifestPath_, downloadManifest.text(), &failure)) {
    fail(failure);
    if (c) c->LogError("Update file error: " + failure);
    return false;
  }
  isSaveAsset = true;
  if (c)
    c->Log("Update: " + name() + "\nURL: " + manifestPath_.string() + "\nUpdate: " + name() + ".manifest" + "\nURL: ");
  // The bodies are on disk now; only their size is still needed (progress).
  receivedBytes_ = download.downloadedBytes();
  download = {};
  downloadManifest = {};
  return true;
}

void DownloadRequest::Abort() {
  aborted_ = true;
  if (download.isValid()) download.abort();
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
  return fail(std::move(text));
}

bool UpdateAllRequest::step() {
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
    for (const auto& asset : need) {
      const bool isMain = asset->assetLabel == c->platform();
      downloads.push_back(std::make_shared<DownloadRequest>(c, asset, isMain));
      if (isMain) main_ = downloads.back();
    }
    isStartDownload = true;
    return true;
  }
  if (downloads.empty()) return false;
  const ListProgress list = IsAllDownloadOrOneError(downloads, c->maxDownloadCount);
  if (!list.error.empty()) return failSet(list.error);
  if (!list.finished) return true;
  if (main_ && !main_->Install()) return failSet(main_->error);
  return false;
}

}  // namespace lifeshell::AssetBundles
