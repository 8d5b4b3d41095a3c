// The version check of many packages (local manifest reads only) against a bare read loop,
// and a package download from nginx against curl's own parallel transfers.
#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <thread>

#include "support/nginx.h"
#include "platform/engine/engine.h"
#include "platform/packages/manifest.h"
#include "platform/web/web_client.h"
#include "sdk/app_util.h"
#include "update/asset_bundle_client.h"
#include "update/check_update_request.h"
#include "update/download_request.h"
#include "update/file_utility.h"
#include "update/package_installer.h"
#include "update/yaml.h"

namespace {

namespace fs = std::filesystem;
using lifeshell::AssetBundles::AssetBundleClient;

fs::path scratch(const std::string& name) {
  const fs::path path = fs::temp_directory_path() / ("lifeshell-bench-" + name + "-" + std::to_string(::getpid()));
  fs::remove_all(path);
  fs::create_directories(path);
  return path;
}

void writeFile(const fs::path& file, const std::string& bytes) {
  fs::create_directories(file.parent_path());
  std::ofstream(file, std::ios::binary | std::ios::trunc) << bytes;
}

std::string readFile(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

std::string manifestText(std::uint32_t crc) {
  return platform::packages::packageManifestText(crc, {"assets/app/assetbundles/x/data.txt"}, {});
}

struct Device {
  explicit Device(const fs::path& root) {
    lifeshell::AppUtil::Facts facts;
    facts.dataPath = (root / "packaged").string();
    facts.packagedDataPath = facts.dataPath;
    facts.persistentDataPath = (root / "data").string();
    facts.temporaryCachePath = (root / "tmp").string();
    lifeshell::AppUtil::Configure(facts);
    lifeshell::FileUtility::persistentDataPath = facts.persistentDataPath;
    engine = std::make_unique<platform::Engine>();
    web = std::make_unique<platform::web::WebClient>([e = engine.get()] { return e->time(); });
    engine->addFrameHook([w = web.get()] { w->poll(); });
    client = engine->createObject("AssetManager")->addComponent<AssetBundleClient>();
    client->web = web.get();
    client->localMainCrc = "old";
  }
  // Fast clock: frames without sleeping; a request is read once per frame.
  void drive(lifeshell::AssetBundles::RequestBase& request) {
    while (request.keepWaiting()) engine->runFrame();
  }
  std::unique_ptr<platform::Engine> engine;
  std::unique_ptr<platform::web::WebClient> web;
  AssetBundleClient* client = nullptr;
};

constexpr int kCheckPackages = 5000;

struct CheckSite {
  CheckSite() : root(scratch("check")) {
    for (int i = 0; i < kCheckPackages; ++i) {
      const std::string name = "pkg" + std::to_string(i);
      writeFile(root / "packaged/Android" / (name + ".manifest"), manifestText(static_cast<std::uint32_t>(i)));
      infos.push_back({name, std::to_string(i % 2 ? i : i + 1), ""});
    }
  }
  ~CheckSite() { fs::remove_all(root); }
  fs::path root;
  std::vector<lifeshell::BundleInfo> infos;
};

void BM_CheckBundleInfo5000(benchmark::State& state) {
  CheckSite site;
  Device device(site.root);
  std::size_t need = 0;
  for (auto _ : state) {
    auto check = device.client->CheckUpdates("new", &site.infos);
    device.drive(*check);
    need = check->needUpdateAssets().size();
  }
  state.counters["need"] = static_cast<double>(need);
}
BENCHMARK(BM_CheckBundleInfo5000)->Unit(benchmark::kMillisecond);

void BM_BareManifestReads5000(benchmark::State& state) {
  CheckSite site;
  std::size_t differ = 0;
  for (auto _ : state) {
    differ = 0;
    for (const auto& info : site.infos) {
      const auto text = readFile(site.root / "packaged/Android" / (info.bundleName + ".manifest"));
      differ += lifeshell::Yaml::GetValue(text, "CRC", 0) != info.CRC;
    }
    benchmark::DoNotOptimize(differ);
  }
  state.counters["need"] = static_cast<double>(differ);
}
BENCHMARK(BM_BareManifestReads5000)->Unit(benchmark::kMillisecond);

constexpr int kDownloadPackages = 200;
constexpr std::size_t kPackageBytes = 100 * 1024;

struct DownloadSite {
  DownloadSite() : root(scratch("download")), nginx(root / "server", root / "nginx") {
    std::mt19937 random(7);
    auto add = [&](const std::string& name) {
      std::string bytes(kPackageBytes, '\0');
      for (auto& b : bytes) b = static_cast<char>(random());
      const std::uint32_t crc = platform::packages::crc32Of(bytes);
      writeFile(root / "server/Android" / name, bytes);
      writeFile(root / "server/Android" / (name + ".manifest"), manifestText(crc));
      return std::to_string(crc);
    };
    mainCrc = add("Android");
    for (int i = 0; i < kDownloadPackages - 1; ++i) {
      const std::string name = "pkg" + std::to_string(i);
      infos.push_back({name, add(name), ""});
      sizedInfos.push_back(infos.back());
      sizedInfos.back().Size = std::to_string(kPackageBytes);
    }
    ok = nginx.start();
  }
  ~DownloadSite() {
    nginx.stop();
    fs::remove_all(root);
  }
  fs::path root;
  testsupport::Nginx nginx;
  std::string mainCrc;
  // Without sizes (an older bundler's list) every package streams into its file; with them,
  // packages this small are taken in memory and written by the installer's writer.
  std::vector<lifeshell::BundleInfo> infos, sizedInfos;
  bool ok = false;
};

DownloadSite& downloadSite() {
  static DownloadSite site;
  return site;
}

long peakKilobytes() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_maxrss;
}

void BM_Download200Max8(benchmark::State& state) {
  DownloadSite& site = downloadSite();
  if (!site.ok) {
    state.SkipWithError("nginx did not start");
    return;
  }
  Device device(site.root);
  device.client->downloadUrl = site.nginx.url("/[platform]");
  device.client->maxDownloadCount = 8;
  for (auto _ : state) {
    state.PauseTiming();
    fs::remove_all(site.root / "data");
    // The last run's files are removed and their removal written out first: what a sync in
    // the timed part flushes is then the download's own.
    ::sync();
    state.ResumeTiming();
    auto check = device.client->CheckUpdates(site.mainCrc, state.range(0) ? &site.sizedInfos : &site.infos);
    device.drive(*check);
    auto all = device.client->UpdateAll(check);
    device.drive(*all);
    if (all->isError()) state.SkipWithError(all->error.c_str());
  }
  state.counters["peakRSS_KB"] = static_cast<double>(peakKilobytes());
}
// Arg 0: sizes unknown, bodies streamed to their files; 1: sizes listed, bodies in memory.
BENCHMARK(BM_Download200Max8)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

// curl's fetch, and with `durable` its files then flushed to disk as the shell's are (one
// syncfs of the folder's file system), the like-for-like reference.
void curlParallel8(benchmark::State& state, bool durable) {
  DownloadSite& site = downloadSite();
  if (!site.ok) {
    state.SkipWithError("nginx did not start");
    return;
  }
  const fs::path out = site.root / "curl";
  const fs::path config = site.root / "curl.conf";
  {
    std::ofstream conf(config, std::ios::trunc);
    auto entry = [&](const std::string& name) {
      for (const std::string& file : {name, name + ".manifest"})
        conf << "url = \"" << site.nginx.url("/Android/" + file) << "\"\noutput = \"" << (out / file).string()
             << "\"\n";
    };
    entry("Android");
    for (const auto& info : site.infos) entry(info.bundleName);
  }
  std::string command = "curl -s --fail --parallel --parallel-max 8 -K " + config.string();
  if (durable) command += " && sync -f " + out.string();
  for (auto _ : state) {
    state.PauseTiming();
    fs::remove_all(out);
    fs::create_directories(out);
    ::sync();
    state.ResumeTiming();
    if (std::system(command.c_str()) != 0) state.SkipWithError("curl failed");
  }
}
void BM_CurlParallel8(benchmark::State& state) { curlParallel8(state, false); }
void BM_CurlParallel8ThenSync(benchmark::State& state) { curlParallel8(state, true); }
BENCHMARK(BM_CurlParallel8)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_CurlParallel8ThenSync)->Unit(benchmark::kMillisecond)->UseRealTime();

// What the disk alone costs: the same 200 packages and manifests handed to the installer at
// once, from memory, until every file is installed and durable.
void BM_Install200FromMemory(benchmark::State& state) {
  const fs::path root = scratch("install");
  std::mt19937 random(7);
  std::vector<std::string> bodies(kDownloadPackages, std::string(kPackageBytes, '\0'));
  for (auto& body : bodies)
    for (auto& b : body) b = static_cast<char>(random());
  const std::string manifest = manifestText(1);
  for (auto _ : state) {
    state.PauseTiming();
    fs::remove_all(root / "data");
    ::sync();
    state.ResumeTiming();
    lifeshell::AssetBundles::PackageInstaller installer;
    std::vector<std::shared_ptr<lifeshell::AssetBundles::InstallJob>> jobs;
    for (int i = 0; i < kDownloadPackages; ++i) {
      const fs::path package = root / "data" / ("pkg" + std::to_string(i));
      jobs.push_back(installer.queue(package, bodies[static_cast<std::size_t>(i)], package.string() + ".manifest",
                                     manifest, {}));
    }
    while (installer.busy()) std::this_thread::sleep_for(std::chrono::microseconds(100));
    for (const auto& job : jobs)
      if (!job->error().empty()) state.SkipWithError(job->error().c_str());
  }
  fs::remove_all(root);
}
BENCHMARK(BM_Install200FromMemory)->Unit(benchmark::kMillisecond)->UseRealTime();

// What the first open of an installed package costs in a run: its CRC-32 against its manifest
// (LocateChecked), on the main thread, the file in the page cache; MiB per argument.
void BM_FirstOpenCheck(benchmark::State& state) {
  const fs::path root = scratch("first-open");
  const auto size = static_cast<std::size_t>(state.range(0)) << 20;
  std::string bytes(size, '\0');
  std::mt19937 random(3);
  for (std::size_t i = 0; i < size; i += 64) bytes[i] = static_cast<char>(random());
  const std::uint32_t crc = platform::packages::crc32Of(bytes);
  Device device(root);
  const fs::path package = root / "data/assetbundles/big";
  writeFile(package, bytes);
  writeFile(package.string() + ".manifest", manifestText(crc));
  bytes.clear();
  bytes.shrink_to_fit();
  for (auto _ : state) {
    // A fresh client each time: the check runs once per package and run.
    state.PauseTiming();
    auto* client = device.engine->createObject("Client")->addComponent<AssetBundleClient>();
    state.ResumeTiming();
    const auto location = client->LocateChecked("big");
    if (!location.writable) state.SkipWithError("the package was found damaged");
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(size));
  fs::remove_all(root);
}
BENCHMARK(BM_FirstOpenCheck)->Arg(1)->Arg(16)->Arg(256)->Unit(benchmark::kMillisecond);

}  // namespace
