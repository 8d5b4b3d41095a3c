#pragma once
// The version check: which packages on the device differ from the download server's. One
// CheckUpdateRequest compares one package (against the bundle-info list's checksum, or against
// the server's manifest, with a HEAD for its size); a CheckUpdatesRequest compares the set.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/web/web_client.h"
#include "update/bundle_info.h"
#include "update/request_base.h"

namespace lifeshell::AssetBundles {

// Reads a local manifest's CRC line: through a web request on the phone platform (the shipped
// data lie inside the application archive there), directly elsewhere. Polled.
class LocalCrcRead {
 public:
  // Starts the read; a direct read is done at once.
  void start(AssetBundleClient* client, const std::string& path);
  bool started() const { return started_; }
  // True once the value is known; `value` is "" when nothing could be read.
  bool poll();
  const std::string& value() const { return value_; }

 private:
  platform::web::WebRequest read_;
  std::string value_;
  bool started_ = false;
  bool done_ = false;
};

class CheckUpdateRequest : public RequestBase {
 public:
  // `serverCrc` empty: manifest mode (the server's manifest is fetched and compared).
  CheckUpdateRequest(AssetBundleClient* client, std::string assetLabel, std::string serverCrc = {});

  std::string assetLabel;
  std::string serverCrc;
  // SHA-256 (hex) of the package and of its manifest from a signed list; empty otherwise.
  std::string serverSha256, serverManifestSha256;
  // The package's size from the list ("Size"), 0 when unknown; informs how it is downloaded.
  std::uint64_t listedSize = 0;
  std::string localCrc;
  std::string manifest;  // the server's manifest text (manifest mode)
  bool isCrcRight = false;
  std::uint64_t fileSize = 0;
  platform::web::WebRequest download;
  platform::web::WebRequest head;
  bool isCheckCrc = false;
  bool isReadCrc = false;

  std::string manifestFileName() const { return assetLabel + ".manifest"; }
  std::uint64_t downloadedSize() const { return download.isValid() ? download.downloadedBytes() : 0; }
  float progress() const override { return download.isValid() ? download.progress() : 0.0f; }

 protected:
  bool step() override;

 private:
  bool stepWithServerCrc();
  bool stepManifest();
  bool failDownload(std::string text);

  LocalCrcRead local_;
  std::string manifestUrl_;
};

class CheckUpdatesRequest : public RequestBase {
 public:
  CheckUpdatesRequest(AssetBundleClient* client, std::string serverMainCrc);

  std::string serverMainCrc;
  bool isMainCrcRight = false;
  std::shared_ptr<CheckUpdateRequest> downloadMainManifest;
  bool isStartDownload = false;
  std::vector<std::shared_ptr<CheckUpdateRequest>> downloads;

  std::vector<std::shared_ptr<CheckUpdateRequest>> needUpdateAssets() const;
  std::uint64_t downloadSize() const;
  float progress() const override;

 protected:
  bool step() override;

 private:
  // Builds `downloads`; false with the request failed when a server-given name is unsafe.
  bool buildDownloads();
  bool addEntry(const std::string& label, const std::string& crc, const BundleInfo* info = nullptr);
};

}  // namespace lifeshell::AssetBundles
