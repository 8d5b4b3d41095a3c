#pragma once
// The download of what a version check found: every changed package and its manifest are
// fetched (the package's body straight into a temporary file beside it, never held whole in
// memory), checked against the manifest's CRC (and the bundle-info list's, when known; and
// the signed list's SHA-256 for a signed set), and
// installed into the writable package folder: each file through a temporary file that is
// flushed and renamed over the old one, the manifest after its package. The main manifest
// package goes last, once every other package of the set is installed, so that a set that
// fails half-way is found different again at the next launch.
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/web/web_client.h"
#include "update/request_base.h"

namespace lifeshell::AssetBundles {

class CheckUpdateRequest;
class CheckUpdatesRequest;
class InstallJob;
class PackageInstaller;

class DownloadRequest : public RequestBase {
 public:
  // Packages known to be at most this large are taken in memory; others stream to a file.
  static constexpr std::uint64_t kInMemoryBytes = 1024 * 1024;
  // With `holdInstall` the request ends once both files are downloaded and checked, and
  // replaces nothing until Install() is called; through an installer, its files are queued
  // held at once and installed once Installing() is called.
  DownloadRequest(AssetBundleClient* client, std::shared_ptr<CheckUpdateRequest> asset, bool holdInstall = false);
  // Stops a transfer still running and removes a body file not handed to an installer.
  ~DownloadRequest() override;

  std::shared_ptr<CheckUpdateRequest> asset;
  platform::web::WebRequest download;
  platform::web::WebRequest downloadManifest;
  bool isSaveAsset = false;
  bool holdInstall = false;

  const std::string& name() const;
  float progress() const override;
  // Bytes of the package received so far.
  std::uint64_t downloadedSize() const;
  // The package's own GET has completed successfully.
  bool packageDownloaded() const;
  // Both files downloaded and checked, not yet written.
  bool readyToInstall() const { return verified_ && !isSaveAsset && error.empty() && !install_; }
  // Writes the package, then its manifest. False with `error` set when it cannot.
  bool Install();
  // The same through `installer` (a thread of its own): true while the files are being
  // written; then isSaveAsset or `error` tells the outcome. Releases files queued held.
  bool Installing(const std::shared_ptr<PackageInstaller>& installer);
  // Stops transfers still running; the request writes nothing afterwards, though files
  // already handed to an installer are still written (held ones are dropped).
  void Abort();
  // While only its files are being written, the request no longer counts against
  // maxDownloadCount.
  bool holdsSlot() const override { return !install_; }

  // Set by the set that drives this request; without it, Install() runs in the frame.
  std::shared_ptr<PackageInstaller> installer;

 protected:
  bool step() override;

 private:
  bool failFile(std::string text, const std::string& url);
  void dropBody();
  void queueFiles(PackageInstaller& installer, bool hold);
  bool verify();
  bool finishInstall(std::string failure);

  struct Digests;
  std::string url_, manifestUrl_;
  // The package body streams into this file beside its target (named in the install journal
  // first); it is the installer's once handed over.
  std::filesystem::path bodyFile_;
  std::shared_ptr<Digests> digests_;  // CRC-32 and SHA-256 of the body as it arrives
  std::filesystem::path packagePath_, manifestPath_;
  bool verified_ = false;
  bool aborted_ = false;
  std::uint64_t receivedBytes_ = 0;  // kept when the bodies are released after installing
  bool packageDone_ = false;
  std::shared_ptr<InstallJob> install_;  // files handed to the installer, not yet written
};

class UpdateAllRequest : public RequestBase {
 public:
  UpdateAllRequest(AssetBundleClient* client, std::shared_ptr<CheckUpdatesRequest> updateInfo);

  std::shared_ptr<CheckUpdatesRequest> updateInfo;
  std::vector<std::shared_ptr<DownloadRequest>> downloads;
  bool isStartDownload = false;

  std::uint64_t allSize() const;
  std::uint64_t currentSize() const;
  int currentDownloadCount() const;
  float progress() const override;

 protected:
  bool step() override;

 private:
  bool failSet(std::string text);
  std::shared_ptr<DownloadRequest> main_;
  std::shared_ptr<PackageInstaller> installer_;
  std::string failure_;  // the set failed; reported once the files being written are written
};

}  // namespace lifeshell::AssetBundles
