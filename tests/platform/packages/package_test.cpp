/*
 * Writes real ZIP files into temporary folders and opens them as packages, directly or through a
 * loader. The package tests cover name lookup, unloading and damaged archives; the loader tests
 * cover requests that finish when polled, on a worker, or because the loader goes away. A request
 * is polled until done before its package or bytes are used, and a failure shows as a null or
 * empty result, not as an exception.
 */
#include <gtest/gtest.h>
#include <zip.h>

#include <utility>
#include <vector>

#include "platform/packages/loader.h"
#include "platform/packages/package.h"
#include "test_files.h"

namespace {

namespace pp = platform::packages;
using testfiles::TempDir;

// A ZIP written straight through libzip, so entry names can be anything.
void writeZip(const std::filesystem::path& file, const std::vector<std::pair<std::string, std::string>>& entries,
              zip_int32_t method = ZIP_CM_DEFLATE) {
  int code = 0;
  zip_t* zip = zip_open(file.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &code);
  // A failed ASSERT leaves just this helper, and the calling test runs on; this form of ASSERT
  // also needs a function that returns void.
  ASSERT_NE(zip, nullptr);
  for (const auto& [name, bytes] : entries) {
    // The final 0 leaves the buffer with the caller. libzip reads it as late as zip_close, so the
    // entries must live until then, which the reference parameter ensures.
    zip_source_t* source = zip_source_buffer(zip, bytes.data(), bytes.size(), 0);
    // On success the archive takes over the source, so it is not freed here.
    const zip_int64_t index = zip_file_add(zip, name.c_str(), source, ZIP_FL_ENC_RAW | ZIP_FL_OVERWRITE);
    ASSERT_GE(index, 0) << name;
    zip_set_file_compression(zip, static_cast<zip_uint64_t>(index), method, 0);
  }
  // The file is written at this point, so an error in the data or the path can show up here first.
  ASSERT_EQ(zip_close(zip), 0);
}

TEST(Package, ReadsAssetsCaseInsensitivelyAndSkipsHostileEntries) {
  TempDir dir;
  const auto file = dir.path() / "pk";
  // Two entries have usable names, one of them in mixed case. The others climb out of the folder,
  // start at the root, use a backslash or name a folder, and must not be listed.
  writeZip(file, {{"assets/app/assetbundles/texts/a.json", R"({"k":1})"},
                  {"Assets/App/AssetBundles/UI/Big.PNG", std::string(5000, 'x')},
                  {"../escape.txt", "no"},
                  {"/abs/path", "no"},
                  {"a\\b", "no"},
                  {"dir/", ""},
                  {"a/../b", "no"}});
  std::string error;
  const auto package = pp::Package::open(file, &error);
  ASSERT_TRUE(package) << error;
  EXPECT_EQ(package->assetNames(),
            (std::vector<std::string>{"assets/app/assetbundles/texts/a.json", "assets/app/assetbundles/ui/big.png"}));
  EXPECT_EQ(package->read("ASSETS/app/assetbundles/Texts/A.json"), R"({"k":1})");
  EXPECT_EQ(package->read("assets/app/assetbundles/ui/big.png")->size(), 5000u);
  EXPECT_EQ(package->assetSize("assets/app/assetbundles/ui/big.png"), 5000u);
  // The skipped entries must look just like "missing", an entry that was never written.
  for (const char* hostile : {"../escape.txt", "/abs/path", "a\\b", "a/../b", "missing"}) {
    SCOPED_TRACE(hostile);
    EXPECT_FALSE(package->contains(hostile));
    EXPECT_FALSE(package->read(hostile, &error));
  }

  // Unloading closes the archive; bytes taken before stay usable.
  const auto kept = package->read("assets/app/assetbundles/texts/a.json");
  package->unload();
  EXPECT_FALSE(package->loaded());
  EXPECT_FALSE(package->read("assets/app/assetbundles/texts/a.json", &error));
  EXPECT_EQ(error, "package unloaded: " + file.string());
  EXPECT_EQ(kept, R"({"k":1})");
}

TEST(Package, BadArchivesGiveNullNeverACrash) {
  TempDir dir;
  const auto good = dir.path() / "good";
  writeZip(good, {{"a.txt", std::string(4000, 'a') + "tail"}, {"b.txt", "bee"}});
  const std::string bytes = testfiles::read(good);

  struct Case {
    const char* name;
    std::string content;
  };
  // A ZIP keeps its directory and end record at the back. Half the file has lost that record, and
  // cutting 10 bytes breaks into it, as it is at least 22 bytes long.
  const Case cases[] = {
      {"empty", ""},
      {"garbage", "this is not an archive at all, just text\n"},
      {"truncated", bytes.substr(0, bytes.size() / 2)},
      {"tail cut", bytes.substr(0, bytes.size() - 10)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    testfiles::write(dir.path() / c.name, c.content);
    std::string error;
    EXPECT_EQ(pp::Package::open(dir.path() / c.name, &error), nullptr);
    EXPECT_FALSE(error.empty());
    // The same bytes must be refused from memory as well as from a file.
    EXPECT_EQ(pp::Package::openBytes(c.content, &error), nullptr);
  }
  std::string error;
  EXPECT_EQ(pp::Package::open(dir.path() / "none", &error), nullptr);
  EXPECT_EQ(error, "no such package file: " + (dir.path() / "none").string());
  EXPECT_EQ(pp::Package::open(dir.path(), &error), nullptr);  // a folder is not a package

  // Damaged data inside an intact directory: the entry's checksum catches it.
  TempDir stored;
  // Stored without compression, the 64 letters appear as they are in the file, so the search below
  // can find them.
  writeZip(stored.path() / "s", {{"a.txt", std::string(64, 'a')}}, ZIP_CM_STORE);
  std::string damaged = testfiles::read(stored.path() / "s");
  const auto at = damaged.find(std::string(64, 'a'));
  ASSERT_NE(at, std::string::npos);
  // One byte changes but no length does, so the offsets in the directory still fit and opening
  // succeeds; the fault shows when the entry is read.
  damaged[at + 10] = 'b';
  const auto package = pp::Package::openBytes(damaged, &error);
  ASSERT_TRUE(package) << error;
  EXPECT_FALSE(package->read("a.txt", &error));
  EXPECT_NE(error.find("damaged entry a.txt"), std::string::npos) << error;
}

TEST(Loader, OnPollLoadsCompleteInTheFirstPoll) {
  TempDir dir;
  writeZip(dir.path() / "pk", {{"x.txt", "ex"}});
  pp::Loader loader(pp::Loader::Mode::OnPoll);
  const auto missing = loader.loadPackage(dir.path() / "nothing");
  const auto request = loader.loadPackage(dir.path() / "pk");
  // No waiting loop is used: in this mode a single call must be enough.
  EXPECT_TRUE(request->isDone());
  ASSERT_TRUE(request->package()) << request->error();
  EXPECT_FLOAT_EQ(request->progress(), 1.0f);
  EXPECT_TRUE(missing->isDone());
  EXPECT_EQ(missing->package(), nullptr);
  EXPECT_FALSE(missing->error().empty());

  const auto asset = loader.loadAsset(request->package(), "X.TXT");
  const auto absent = loader.loadAsset(request->package(), "y.txt");
  // A null package is accepted and gives a finished request without bytes, so a failed package
  // load can be passed straight on.
  const auto orphan = loader.loadAsset(nullptr, "x.txt");
  EXPECT_TRUE(asset->isDone() && absent->isDone() && orphan->isDone());
  EXPECT_EQ(asset->bytes(), "ex");
  EXPECT_FALSE(absent->bytes());
  EXPECT_FALSE(orphan->bytes());
}

std::string entryName(int i) {
  std::string name = "a";
  name += std::to_string(i);
  return name;
}

TEST(Loader, BackgroundLoadsFinishOffTheCallingThread) {
  TempDir dir;
  std::vector<std::pair<std::string, std::string>> entries;
  // The fill letter marks the entry: entry 1 holds "b", and so does entry 27, since 27 % 26 is 1.
  for (int i = 0; i < 50; ++i) entries.emplace_back(entryName(i), std::string(10000, char('a' + i % 26)));
  writeZip(dir.path() / "pk", entries);
  pp::Loader loader;
  auto request = loader.loadPackage(dir.path() / "pk");
  while (!request->isDone()) std::this_thread::yield();
  ASSERT_TRUE(request->package()) << request->error();
  std::vector<std::shared_ptr<pp::AssetRequest>> reads;
  // All the reads are queued before the first is awaited, so the worker can be busy while this
  // thread reads below.
  for (int i = 0; i < 50; ++i) reads.push_back(loader.loadAsset(request->package(), entryName(i)));
  for (int i = 0; i < 50; ++i) {
    // The main thread may read the same package while the worker does.
    EXPECT_EQ(request->package()->read(entryName(49 - i))->size(), 10000u);
    while (!reads[i]->isDone()) std::this_thread::yield();
    ASSERT_TRUE(reads[i]->bytes());
    // The first letter shows that a request got its own entry's bytes and not a neighbour's.
    EXPECT_EQ(reads[i]->bytes()->front(), char('a' + i % 26));
  }
}

TEST(Loader, StoppingEndsQueuedLoads) {
  TempDir dir;
  // Declared outside the block so that the requests outlive their loader.
  std::vector<std::shared_ptr<pp::PackageRequest>> requests;
  {
    pp::Loader loader;
    for (int i = 0; i < 200; ++i) requests.push_back(loader.loadPackage(dir.path() / "none"));
  }
  // A request left unfinished would keep a caller that polls it waiting for ever. The package is
  // null whether the load was tried or dropped, as the file does not exist.
  for (auto& request : requests) {
    EXPECT_TRUE(request->isDone());
    EXPECT_EQ(request->package(), nullptr);
  }
}

}  // namespace
