#pragma once
// A packaged data folder built from a small content tree, a writable data folder, an engine on
// the manual clock and the asset manager with its package client.
#include <filesystem>
#include <memory>
#include <string>

#include "platform/engine/engine.h"
#include "support/temp_dir.h"
#include "platform/log/log.h"
#include "platform/packages/loader.h"
#include "platform/prefs/prefs.h"
#include "update/asset_bundle_client.h"
#include "update/asset_manager.h"

namespace updatetest {

namespace fs = std::filesystem;

// Named "lifeshell-up-<pid>-...".
class TempDir : public testsupport::TempDir {
 public:
  TempDir() : testsupport::TempDir("lifeshell-up") {}
};

using testsupport::readFile;
using testsupport::writeFile;
// A w x h PNG of one colour.
std::string png(int w, int h, unsigned char r);
// A PCM WAVE of `seconds` at 8000 Hz, mono, 16 bits.
std::string wav(double seconds);

// Builds packages from `content` into `packaged`/Android.
void bundle(const fs::path& content, const fs::path& packaged);
// The standard content: text tables, a script, a template with dependencies, pictures, audio.
void writeStandardContent(const fs::path& content);

struct Shell {
  explicit Shell(platform::packages::Loader::Mode mode = platform::packages::Loader::Mode::OnPoll);
  ~Shell();

  TempDir dir;
  fs::path packaged;
  fs::path data;
  std::unique_ptr<platform::Engine> engine;
  std::unique_ptr<platform::Prefs> prefs;
  lifeshell::AssetManager* manager = nullptr;
  lifeshell::AssetBundles::AssetBundleClient* client = nullptr;

  // A fresh engine and manager over the same folders (the next run of the application).
  void restart(platform::packages::Loader::Mode mode = platform::packages::Loader::Mode::OnPoll);
  fs::path writable() const { return data / "assetbundles"; }
};

}  // namespace updatetest
