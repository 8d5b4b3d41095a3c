#pragma once
// A device and a download server for update tests: the shipped packages (version 1) in a
// packaged data folder, the server's packages (version 2) in a folder that nginx serves, a
// writable data folder, and an engine on the manual clock with a real web client and the
// package client.
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <string>

#include "support/nginx.h"
#include "support/temp_dir.h"
#include "platform/engine/engine.h"
#include "platform/web/web_client.h"
#include "update/asset_bundle_client.h"
#include "update/request_base.h"

namespace updateflow {

namespace fs = std::filesystem;
using testsupport::Nginx;

// Named "lifeshell-flow-<pid>-...".
class TempDir : public testsupport::TempDir {
 public:
  TempDir() : testsupport::TempDir("lifeshell-flow") {}
};

using testsupport::readFile;
using testsupport::writeFile;

// Package label -> text of its one asset "data.txt"; a text starting with "{" is an object
// template instead, "<last part of the label>.prefab" under the label's first folder.
using Content = std::map<std::string, std::string>;
// Builds `content` into `output` (output/Android/... and output/AndroidbundleInfos), signed
// with `signingKeyPem` when given.
void bundle(const Content& content, const fs::path& output, const std::string& signingKeyPem = {});

// Four packages shipped; the server changes two (one in sub-folders) and adds one.
Content shippedContent();
Content serverContent();

// The stall time-out of the package client in these tests (engine seconds).
inline constexpr double kStallSeconds = 3600;

struct Site {
  // `both` is added to the shipped and the server's content.
  explicit Site(std::string nginxExtra = {}, const Content& both = {});
  ~Site();

  TempDir dir;
  fs::path packaged, server, data;
  Nginx nginx;
  std::unique_ptr<platform::Engine> engine;
  std::unique_ptr<platform::web::WebClient> web;
  lifeshell::AssetBundles::AssetBundleClient* client = nullptr;
  // With `withAssetManager` the client belongs to the asset manager (AssetManager::Instance).
  bool withAssetManager = false;

  // A fresh engine, web client and package client over the same folders (the next launch):
  // the client's localMainCrc is the main checksum on the device.
  void launch();
  fs::path writable() const { return data / "assetbundles"; }
  std::string serverMainCrc() const;
  // The server's bundle-info list.
  std::vector<lifeshell::BundleInfo> serverInfos() const;
  // Polls `request` once per frame (after the frame ran) until it ends; `each` sees every
  // frame. False when it did not end within the wall-clock bound.
  bool drive(lifeshell::AssetBundles::RequestBase& request, const std::function<void()>& each = {});
  // The text asset of a package as the client loads it now ("" when missing).
  std::string load(const std::string& label);
};

}  // namespace updateflow
