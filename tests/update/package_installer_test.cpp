#include "update/package_installer.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include <unistd.h>

#include "support/update_fixture.h"

namespace {

using lifeshell::AssetBundles::InstallJob;
using lifeshell::AssetBundles::PackageInstaller;
using namespace updatetest;

bool waitFor(const InstallJob& job) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (!job.finished()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

std::size_t filesIn(const fs::path& folder) {
  std::size_t count = 0;
  for (const auto& entry : fs::recursive_directory_iterator(folder)) count += entry.is_regular_file() ? 1 : 0;
  return count;
}

// One round holds packages that install and packages that cannot: each job gets its own
// outcome, a failed package never gets its manifest, and no temporary file is left behind.
TEST(PackageInstaller, EachJobOfARoundSucceedsOrFailsOnItsOwn) {
  TempDir dir;
  const fs::path root = dir.path() / "assetbundles";
  writeFile(root / "blocked", "a file where a folder is needed");
  writeFile(root / "texts/a", "old a");
  writeFile(root / "texts/a.manifest", "old a manifest");
  const std::string bytesA = "new a", manifestA = "CRC: 1", bytesD = "new d", manifestD = "CRC: 2";
  const std::string bytesX = "x", manifestX = "CRC: 3";
  fs::create_directories(root / "folder-named-like-a-manifest.manifest");

  struct Case {
    const char* name;
    fs::path package, manifest;
    std::string_view bytes, manifestBytes;
    std::string error;  // start of the expected error; "" for success
  };
  const std::string longName(250, 'n');  // with the temporary suffix past a name's 255 bytes
  const Case cases[] = {
      {"replaces an installed package", root / "texts/a", root / "texts/a.manifest", bytesA, manifestA, ""},
      {"creates sub-folders", root / "sub/deep/d", root / "sub/deep/d.manifest", bytesD, manifestD, ""},
      {"folder blocked by a file", root / "blocked/x", root / "blocked/x.manifest", bytesX, manifestX,
       "Cannot create folder "},
      {"manifest cannot replace a folder", root / "folder-named-like-a-manifest", root / "folder-named-like-a-manifest.manifest",
       bytesX, manifestX, "Cannot replace " + (root / "folder-named-like-a-manifest.manifest").string() + ": Is a directory"},
      {"name too long", root / longName, root / "long.manifest", bytesX, manifestX,
       "Cannot create " + (root / longName).string() + "."},
  };
  std::vector<std::shared_ptr<InstallJob>> jobs;
  {
    PackageInstaller installer;
    for (const Case& c : cases) jobs.push_back(installer.queue(c.package, c.bytes, c.manifest, c.manifestBytes, {}));
    for (const auto& job : jobs) ASSERT_TRUE(waitFor(*job));
    EXPECT_FALSE(installer.busy());
  }
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    const Case& c = cases[i];
    SCOPED_TRACE(c.name);
    EXPECT_EQ(jobs[i]->error().rfind(c.error, 0), 0u) << jobs[i]->error();
    if (c.error.empty()) {
      EXPECT_EQ(readFile(c.package), c.bytes);
      EXPECT_EQ(readFile(c.manifest), c.manifestBytes);
    }
  }
  // The reason is the failed call's own (the temporary name's suffix varies).
  EXPECT_TRUE(jobs[4]->error().ends_with(": File name too long")) << jobs[4]->error();
  EXPECT_FALSE(fs::exists(root / "blocked/x.manifest"));
  EXPECT_TRUE(fs::is_directory(root / "folder-named-like-a-manifest.manifest"));
  // texts/a, texts/a.manifest, sub/deep/d, its manifest, blocked, and the last package, which
  // was installed before its manifest failed (the next check finds it different and fetches it).
  EXPECT_EQ(filesIn(root), 6u);
}

// Jobs queued right before the installer goes are still written, from bytes whose owner only
// the job still holds.
TEST(PackageInstaller, QueuedJobsAreWrittenBeforeItStops) {
  TempDir dir;
  const std::string expected(100 * 1024, 'p');
  std::vector<std::shared_ptr<InstallJob>> jobs;
  std::weak_ptr<const std::string> firstBody;
  {
    PackageInstaller installer;
    for (int i = 0; i < 20; ++i) {
      std::string name = "p";
      name += std::to_string(i);
      const fs::path package = dir.path() / name;
      auto body = std::make_shared<const std::string>(expected);
      auto manifest = std::make_shared<const std::string>("CRC: 9");
      if (i == 0) firstBody = body;
      jobs.push_back(installer.queue(package, *body, package.string() + ".manifest", *manifest,
                                     std::make_shared<const std::pair<std::shared_ptr<const std::string>,
                                                                      std::shared_ptr<const std::string>>>(body, manifest)));
    }
  }
  for (const auto& job : jobs) {
    ASSERT_TRUE(job->finished());
    EXPECT_EQ(job->error(), "");
  }
  EXPECT_TRUE(firstBody.expired()) << "a finished job lets go of its bytes";
  EXPECT_EQ(readFile(dir.path() / "p0"), expected);
  EXPECT_EQ(readFile(dir.path() / "p19"), expected);
  EXPECT_EQ(filesIn(dir.path()), 40u);
}

// A held job replaces nothing, even after jobs queued behind it are installed, until its owner
// releases it; dropped, or never decided before the installer goes, it leaves the old files
// and nothing else.
TEST(PackageInstaller, HeldJobsWaitForReleaseAndDroppedOnesLeaveNothing) {
  enum class Decision { Release, Drop, None };
  const struct {
    const char* name;
    Decision decision;
    bool installed;
  } cases[] = {
      {"released", Decision::Release, true},
      {"dropped", Decision::Drop, false},
      {"never decided", Decision::None, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    writeFile(dir.path() / "main", "old main");
    writeFile(dir.path() / "main.manifest", "CRC: 1");
    std::shared_ptr<InstallJob> held, other;
    {
      PackageInstaller installer;
      held = installer.queue(dir.path() / "main", "new main", dir.path() / "main.manifest", "CRC: 2", {}, true);
      other = installer.queue(dir.path() / "other", "other", dir.path() / "other.manifest", "CRC: 3", {});
      ASSERT_TRUE(waitFor(*other));
      EXPECT_FALSE(held->finished());
      EXPECT_TRUE(installer.busy()) << "a held job is unfinished";
      EXPECT_EQ(readFile(dir.path() / "main"), "old main");
      if (c.decision == Decision::Release) installer.release(held);
      if (c.decision == Decision::Drop) installer.drop(held);
      if (c.decision != Decision::None) {
        ASSERT_TRUE(waitFor(*held));
        installer.drop(held);  // too late: the first decision stands
      }
    }
    ASSERT_TRUE(held->finished());
    EXPECT_EQ(held->error(), c.installed ? "" : "Not installed: " + (dir.path() / "main").string());
    EXPECT_EQ(readFile(dir.path() / "main"), c.installed ? "new main" : "old main");
    EXPECT_EQ(readFile(dir.path() / "main.manifest"), c.installed ? "CRC: 2" : "CRC: 1");
    EXPECT_EQ(filesIn(dir.path()), 4u) << "no temporary file is left";
  }
}

// A round whose files live on two file systems makes both durable and installs both.
TEST(PackageInstaller, ARoundSpanningTwoFileSystemsInstallsBoth) {
  TempDir dir;
  const fs::path other = fs::path("/dev/shm") / ("lifeshell-up-" + std::to_string(::getpid()));
  std::error_code ec;
  if (!fs::is_directory("/dev/shm")) GTEST_SKIP() << "no second file system";
  fs::create_directories(other, ec);
  if (ec) GTEST_SKIP() << "no second file system: " << ec.message();
  const std::string bytes = "package", manifest = "CRC: 4";
  std::vector<std::shared_ptr<InstallJob>> jobs;
  {
    PackageInstaller installer;
    for (const fs::path& folder : {dir.path(), other})
      jobs.push_back(installer.queue(folder / "p", bytes, folder / "p.manifest", manifest, {}));
  }
  for (const auto& job : jobs) EXPECT_EQ(job->error(), "");
  for (const fs::path& folder : {dir.path(), other}) {
    EXPECT_EQ(readFile(folder / "p"), bytes);
    EXPECT_EQ(readFile(folder / "p.manifest"), manifest);
    EXPECT_EQ(filesIn(folder), 2u) << "no temporary file is left in " << folder;
  }
  fs::remove_all(other);
}

}  // namespace
