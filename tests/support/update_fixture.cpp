/*
 * Builds the inputs and surroundings for the update tests: pictures and sounds made in memory, a
 * content tree, and the packages bundled from it. Constructing a Shell writes the tree to a
 * temporary folder, bundles it, then calls restart to set up the engine, the package client and
 * the asset manager. Calling restart again gives a new engine over the same packaged and data
 * folders, so whatever the last run stored there is still present. The client and manager pointers
 * belong to the current engine and must be read again after each restart.
 */
#include "support/update_fixture.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <fstream>
#include <random>
#include <sstream>

#include "bundler.h"
#include "sdk/app_util.h"
#include "update/file_utility.h"
#include "update/template_asset.h"

#define STB_IMAGE_WRITE_IMPLEMENTATION
#define STBI_WRITE_NO_STDIO
#include <stb/stb_image_write.h>

namespace updatetest {

std::string png(int w, int h, unsigned char r) {
  // Four bytes a pixel, all starting at 255. The loop then sets just the first, so png(4, 2, 200)
  // is 32 bytes of opaque (200, 255, 255).
  std::vector<unsigned char> pixels(static_cast<std::size_t>(w * h * 4), 255);
  for (std::size_t i = 0; i < pixels.size(); i += 4) pixels[i] = r;
  std::string out;
  stbi_write_png_to_func(
      [](void* context, void* data, int size) {
        static_cast<std::string*>(context)->append(static_cast<const char*>(data), static_cast<std::size_t>(size));
      },
      &out, w, h, 4, pixels.data(), w * 4);
  return out;
}

std::string wav(double seconds) {
  // Half a second gives 4000 samples and 8000 data bytes.
  const std::uint32_t samples = static_cast<std::uint32_t>(seconds * 8000);
  const std::uint32_t dataBytes = samples * 2;
  std::string b;
  auto u32 = [&](std::uint32_t v) {
    // WAVE numbers are little-endian, so the low byte goes out first whatever the host's byte
    // order.
    for (int i = 0; i < 4; ++i) b.push_back(static_cast<char>(v >> (8 * i)));
  };
  auto u16 = [&](std::uint16_t v) {
    b.push_back(static_cast<char>(v));
    b.push_back(static_cast<char>(v >> 8));
  };
  b += "RIFF";
  // The RIFF size leaves out its own eight-byte header: 36 bytes of remaining headers plus the
  // samples, 8036 for half a second.
  u32(36 + dataBytes);
  b += "WAVEfmt ";
  u32(16);
  u16(1);
  u16(1);
  u32(8000);
  u32(16000);
  u16(2);
  u16(16);
  b += "data";
  u32(dataBytes);
  b.append(dataBytes, '\0');
  return b;
}

void bundle(const fs::path& content, const fs::path& packaged) {
  lifeshell::bundle::Options options;
  options.content = content;
  options.output = packaged;
  const auto result = lifeshell::bundle::build(options);
  // A fatal assertion returns from this function only, which must therefore be void. The caller
  // carries on after a failed build.
  ASSERT_TRUE(result.ok) << result.error;
}

void writeStandardContent(const fs::path& c) {
  writeFile(c / "Texts/chinese_config/package.txt", "root: Texts\n");
  writeFile(c / "Texts/chinese_config/chinese_config.json", R"({"data":[{"name":"hello","value":"你好"}]})");
  writeFile(c / "Texts/main.lua/package.txt", "root: Texts\n");
  writeFile(c / "Texts/main.lua/main.lua.txt", "return 42");
  writeFile(c / "Texts/notes/package.txt", "root: Texts\n");
  writeFile(c / "Texts/notes/notes.txt", "plain notes");
  writeFile(c / "Texts/notes/notes.json", R"({"json":true})");
  writeFile(c / "Font/package.txt", "");
  writeFile(c / "Font/Main.ttf", "font bytes");
  writeFile(c / "UISprites/common/package.txt", "depends: Font\n");
  writeFile(c / "UISprites/common/Btn.png", png(4, 2, 200));
  writeFile(c / "UISprites/common/Note.txt", "not a picture");
  writeFile(c / "Prefabs/Panel/package.txt", "root: Prefabs\ndepends: UISprites/common\n");
  writeFile(c / "Prefabs/Panel/Panel.prefab",
            R"({"name":"Panel","children":[{"name":"Title"}]})");
  writeFile(c / "UISprites/common/Atlas.prefab", R"({"name":"Atlas","components":[{"type":"UIAtlas"}]})");
  writeFile(c / "Sounds/package.txt", "");
  writeFile(c / "Sounds/click.wav", wav(0.5));
}

Shell::Shell(platform::packages::Loader::Mode mode) {
  packaged = dir.path() / "packaged";
  data = dir.path() / "data";
  fs::create_directories(data);
  TempDir content;
  writeStandardContent(content.path());
  bundle(content.path(), packaged);
  restart(mode);
}

Shell::~Shell() {
  // Members are destroyed in reverse order, which would take prefs before the engine while the
  // manager still holds a raw pointer to it.
  engine.reset();
  prefs.reset();
}

void Shell::restart(platform::packages::Loader::Mode mode) {
  engine.reset();
  lifeshell::SceneObjectTemplate::RegisterDecoder();
  lifeshell::AppUtil::Facts facts;
  facts.dataPath = packaged.string();
  facts.packagedDataPath = packaged.string();
  facts.persistentDataPath = data.string();
  facts.temporaryCachePath = (dir.path() / "tmp").string();
  lifeshell::AppUtil::Configure(facts);
  lifeshell::FileUtility::persistentDataPath = data.string();
  // Opened once and kept over restarts, so the new manager gets the same store.
  if (!prefs) prefs = std::make_unique<platform::Prefs>((data / "prefs.db").string());
  engine = std::make_unique<platform::Engine>();
  platform::SceneObject* object = engine->createObject("AssetManager");
  client = object->addComponent<lifeshell::AssetBundles::AssetBundleClient>();
  client->UseLoader(std::make_unique<platform::packages::Loader>(mode));
  manager = object->addComponent<lifeshell::AssetManager>();
  manager->prefs = prefs.get();
}

}  // namespace updatetest
