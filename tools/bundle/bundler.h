#pragma once
// Builds resource packages from a content folder.
//
// Content layout: every folder holding a "package.txt" is a package; its label is the folder's
// path below the content folder ("Texts/chinese_config"), its package file the label in
// lowercase. Its assets are the files below it (nested package folders excepted), stored as
// lowercase("Assets/App/AssetBundles/" + root + "/" + path below the package folder), where
// root is the label unless package.txt says otherwise. package.txt holds lines "key: value"
// and '#' comments:
//   depends: Fonts, Texts/common     packages this one needs (repeatable, comma-separated)
//   root: Texts                      asset path prefix instead of the label
// Object templates (".prefab") must be JSON; a value {"include": "Window.lua"} in one is
// replaced by the text of that file (relative to the template, inside the package folder),
// which is then not stored as an asset of its own. Scripts stay readable files that way.
//
// Output, below `output`: the folder named after the platform with every package file and
// its text manifest, the main manifest package (named after the platform, holding
// "AssetBundleManifest") and its manifest; beside that folder the bundle-info list
// (platform + "bundleInfos", every package with its CRC-32, MD5, SHA-256, its manifest's SHA-256
// and its size; the main manifest package under "main"), and with a signing key the
// signatures of that list and of the main manifest. The same content always gives the same
// bytes (Ed25519 signatures are deterministic too).
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "platform/packages/manifest.h"

namespace lifeshell::bundle {

struct Options {
  std::filesystem::path content;
  std::filesystem::path output;
  std::string platform = "Android";
  std::filesystem::path bundleInfo;  // empty: output / (platform + "bundleInfos")
  // An Ed25519 private key (PEM): the bundle-info list and the main manifest are signed with
  // it, each signature in "<file>.sig" beside its file. Empty: nothing is signed.
  std::string signingKeyPem;
  // Per-package progress lines are written once the content is at least this large.
  std::uint64_t progressThreshold = 16ull * 1024 * 1024;
  std::function<void(const std::string&)> progress;
  // The component type names templates may use (lifeshell --list-components): a template with
  // any other fails the bundle. Empty: types are not checked.
  std::vector<std::string> componentTypes;
};

struct Result {
  bool ok = false;
  std::string error;
  std::vector<platform::packages::PackageInfo> packages;  // sorted by name
  std::uint32_t mainCrc = 0;
  std::uint64_t contentBytes = 0;
  std::size_t assetCount = 0;
  // What looks wrong but does not stop the bundle (a folder of files without package.txt).
  std::vector<std::string> warnings;
};

Result build(const Options& options);

}  // namespace lifeshell::bundle
