// Asset loading costs: a cached template hit, assets from a loaded package, and opening a
// content set of packages and loading every asset once against a bare libzip + stb loop.
//
// The content set stands in for the demo's shipped packages: 12 packages of text tables,
// scripts, object templates and 64x64 to 256x256 pictures (about 4 MB of input).
#include <benchmark/benchmark.h>
#include <unistd.h>
#include <zip.h>

#include <filesystem>
#include <fstream>
#include <random>

#include "bundler.h"
#include "platform/engine/engine.h"
#include "platform/packages/loader.h"
#include "platform/packages/names.h"
#include "platform/packages/package.h"
#include "sdk/app_util.h"
#include "update/asset_bundle_client.h"
#include "update/asset_manager.h"
#include "update/template_asset.h"

#define STB_IMAGE_WRITE_IMPLEMENTATION
#define STB_IMAGE_WRITE_STATIC
#define STBI_WRITE_NO_STDIO
#include <stb/stb_image_write.h>
// The bare loop gets its own private copy of the decoder.
#define STB_IMAGE_IMPLEMENTATION
#define STB_IMAGE_STATIC
#define STBI_NO_STDIO
#include <stb/stb_image.h>

namespace {

namespace fs = std::filesystem;

void writeFile(const fs::path& file, const std::string& bytes) {
  fs::create_directories(file.parent_path());
  std::ofstream(file, std::ios::binary) << bytes;
}

std::string picture(int size, std::mt19937& random) {
  // Smooth gradients with noise: compresses like real artwork rather than like a flat colour.
  std::vector<unsigned char> pixels(static_cast<std::size_t>(size * size * 4));
  for (int y = 0; y < size; ++y)
    for (int x = 0; x < size; ++x) {
      unsigned char* p = &pixels[static_cast<std::size_t>((y * size + x) * 4)];
      p[0] = static_cast<unsigned char>(x * 255 / size);
      p[1] = static_cast<unsigned char>(y * 255 / size);
      p[2] = static_cast<unsigned char>(random() & 0x3f);
      p[3] = 255;
    }
  std::string out;
  stbi_write_png_to_func(
      [](void* c, void* d, int n) { static_cast<std::string*>(c)->append(static_cast<char*>(d), static_cast<std::size_t>(n)); },
      &out, size, size, 4, pixels.data(), size * 4);
  return out;
}

struct Content {
  fs::path root;
  fs::path packaged;
  std::vector<std::pair<std::string, std::string>> assets;  // (label, asset path)
  std::vector<std::string> packageNames;

  Content() {
    root = fs::temp_directory_path() / ("lifeshell-bench-" + std::to_string(::getpid()));
    fs::remove_all(root);
    const fs::path content = root / "content";
    std::mt19937 random(7);
    for (int p = 0; p < 12; ++p) {
      const std::string label = "UI/Screen" + std::to_string(p);
      writeFile(content / label / "package.txt", p > 0 ? "depends: UI/Screen0\n" : "");
      for (int a = 0; a < 10; ++a) {
        const std::string name = "text" + std::to_string(a) + ".json";
        std::string json = "{\"data\":[";
        for (int i = 0; i < 40; ++i) json += "{\"name\":\"key_" + std::to_string(i) + "\",\"value\":\"文本内容 " + std::to_string(random()) + "\"},";
        json += "{}]}";
        writeFile(content / label / name, json);
        assets.emplace_back(label, "Assets/App/AssetBundles/" + label + "/" + name);
      }
      for (int a = 0; a < 3; ++a) {
        const std::string name = "Panel" + std::to_string(a) + ".prefab";
        writeFile(content / label / name, R"({"name":"Panel","children":[{"name":"Title"},{"name":"Body"}]})");
        assets.emplace_back(label, "Assets/App/AssetBundles/" + label + "/" + name);
      }
      for (int a = 0; a < 6; ++a) {
        const std::string name = "pic" + std::to_string(a) + ".png";
        writeFile(content / label / name, picture(64 << (a % 3), random));
        assets.emplace_back(label, "Assets/App/AssetBundles/" + label + "/" + name);
      }
      packageNames.push_back(platform::packages::lowercase(label));
    }
    packaged = root / "packaged";
    lifeshell::bundle::Options options;
    options.content = content;
    options.output = packaged;
    const auto result = lifeshell::bundle::build(options);
    if (!result.ok) std::abort();
    lifeshell::SceneObjectTemplate::RegisterDecoder();
    lifeshell::AppUtil::Facts facts;
    facts.packagedDataPath = packaged.string();
    facts.persistentDataPath = (root / "data").string();
    lifeshell::AppUtil::Configure(facts);
  }
  ~Content() { fs::remove_all(root); }
};

Content& content() {
  static Content instance;
  return instance;
}

struct Scene {
  platform::Engine engine;
  lifeshell::AssetBundles::AssetBundleClient* client;
  lifeshell::AssetManager* manager;
  Scene() {
    content();
    auto* object = engine.createObject("AssetManager");
    client = object->addComponent<lifeshell::AssetBundles::AssetBundleClient>();
    client->UseLoader(std::make_unique<platform::packages::Loader>(platform::packages::Loader::Mode::OnPoll));
    manager = object->addComponent<lifeshell::AssetManager>();
  }
};

void BM_TemplateCacheHit(benchmark::State& state) {
  // The cache addresses the package path + "/" + id; this content keeps its templates inside
  // the screen packages, so the entry is put in place as a first LoadTemplate would.
  Scene scene;
  auto* m = scene.manager;
  m->mAssetCashe["UI/Screen3/Panel1"] = lifeshell::AssetCashData{
      "UI/Screen3/Panel1", m->LoadAsset<lifeshell::SceneObjectTemplate>("UI/Screen3", "UI/Screen3/Panel1.prefab"), 1e9,
      "UI/Screen3", "Panel1"};
  for (auto _ : state) benchmark::DoNotOptimize(m->LoadTemplate("UI/Screen3", "Panel1"));
}
BENCHMARK(BM_TemplateCacheHit);

void BM_SyncAssetLoadCached(benchmark::State& state) {
  Scene scene;
  const auto& [label, asset] = content().assets[5];
  scene.client->LoadAsset(label, asset);
  for (auto _ : state) benchmark::DoNotOptimize(scene.client->LoadAsset(label, asset));
}
BENCHMARK(BM_SyncAssetLoadCached);

// A first load of an asset from a package that is already loaded: read, inflate, decode.
void BM_SyncAssetLoadFromLoadedPackage(benchmark::State& state, std::size_t which) {
  Scene scene;
  const auto& [label, asset] = content().assets[which];
  scene.client->LoadAsset(label, asset);
  auto& cache = scene.client->cacheRes.at(platform::packages::lowercase(label));
  for (auto _ : state) {
    cache.assets.clear();
    benchmark::DoNotOptimize(scene.client->LoadAsset(label, asset));
  }
}
BENCHMARK_CAPTURE(BM_SyncAssetLoadFromLoadedPackage, json2KB, 1);
BENCHMARK_CAPTURE(BM_SyncAssetLoadFromLoadedPackage, template, 10);
BENCHMARK_CAPTURE(BM_SyncAssetLoadFromLoadedPackage, png64, 13);

void BM_OpenAndLoadAll_Shell(benchmark::State& state) {
  Scene scene;
  for (auto _ : state) {
    for (const auto& [label, asset] : content().assets)
      if (!scene.client->LoadAsset(label, asset)) state.SkipWithError("asset missing");
    for (const auto& name : content().packageNames) scene.client->UnloadAsset(name);
  }
  state.counters["assets"] = static_cast<double>(content().assets.size());
}
BENCHMARK(BM_OpenAndLoadAll_Shell)->Unit(benchmark::kMillisecond);

// The same work without the shell: open each package file with libzip, read every entry,
// decode the pictures with stb.
void BM_OpenAndLoadAll_BareLibzip(benchmark::State& state) {
  content();
  for (auto _ : state) {
    for (const auto& name : content().packageNames) {
      const std::string file = (content().packaged / "Android" / name).string();
      int error = 0;
      zip_t* zip = zip_open(file.c_str(), ZIP_RDONLY, &error);
      const zip_int64_t count = zip_get_num_entries(zip, 0);
      for (zip_int64_t i = 0; i < count; ++i) {
        zip_stat_t st;
        zip_stat_index(zip, static_cast<zip_uint64_t>(i), 0, &st);
        std::string bytes(st.size, '\0');
        zip_file_t* entry = zip_fopen_index(zip, static_cast<zip_uint64_t>(i), 0);
        zip_fread(entry, bytes.data(), st.size);
        zip_fclose(entry);
        if (std::string_view(st.name).ends_with(".png")) {
          int w, h, c;
          stbi_uc* pixels = stbi_load_from_memory(reinterpret_cast<const stbi_uc*>(bytes.data()),
                                                  static_cast<int>(bytes.size()), &w, &h, &c, 4);
          benchmark::DoNotOptimize(pixels);
          stbi_image_free(pixels);
        }
        benchmark::DoNotOptimize(bytes);
      }
      zip_discard(zip);
    }
  }
}
BENCHMARK(BM_OpenAndLoadAll_BareLibzip)->Unit(benchmark::kMillisecond);

}  // namespace
