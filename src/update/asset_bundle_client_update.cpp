// The package client's side of the resource update: version checks, downloads, local checksums.
#include "platform/engine/routine.h"
#include "update/asset_bundle_client.h"
#include "update/check_update_request.h"
#include "update/download_request.h"

#include <algorithm>

#include "platform/web/web_client.h"

namespace lifeshell::AssetBundles {

namespace {

// A wait built outside the routine's own expression: the condition keeps its read alive.
platform::WaitWhile untilRead(std::shared_ptr<LocalCrcRead> read) {
  return platform::WaitWhile{[read] { return !read->poll(); }};
}

}  // namespace

platform::web::RequestOptions AssetBundleClient::transferOptions(std::uint64_t maxBytes) const {
  platform::web::RequestOptions options;
  options.stallTimeout = stallSeconds;
  options.maxBytes = maxBytes;
  return options;
}

platform::web::RequestOptions AssetBundleClient::textOptions() const {
  // The smaller bound wins: with the defaults a text may reach 16 MiB, but if maxPackageBytes is
  // lowered to 1 MiB, texts stop at 1 MiB too.
  return transferOptions(std::min(kMaxTextBytes, maxPackageBytes));
}

std::shared_ptr<CheckUpdatesRequest> AssetBundleClient::CheckUpdates(std::string mainCrc,
                                                                     const std::vector<BundleInfo>* infos) {
  // Copied, so the caller's list need not outlive the call; null keeps the list of an earlier
  // call.
  if (infos) bundleInfos = *infos;
  return std::make_shared<CheckUpdatesRequest>(this, std::move(mainCrc));
}

std::shared_ptr<UpdateAllRequest> AssetBundleClient::UpdateAll(std::shared_ptr<CheckUpdatesRequest> checkUpdateResult) {
  return std::make_shared<UpdateAllRequest>(this, std::move(checkUpdateResult));
}

platform::Routine AssetBundleClient::GetLocalCRC(std::string manifestFilePath,
                                                 std::function<void(const std::string&)> cb) {
  // Shared because the wait condition holds the read as well, and value() is still needed after
  // the wait.
  auto read = std::make_shared<LocalCrcRead>();
  read->start(this, manifestFilePath);
  // Polled once before waiting, so a read that is already finished reaches the callback without
  // going through the wait.
  if (!read->poll()) co_await untilRead(read);
  if (cb) cb(read->value());
  co_await platform::WaitForEndOfFrame{};
}

}  // namespace lifeshell::AssetBundles
