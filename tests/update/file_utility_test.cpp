/*
 * Checks the static file helpers on real files in temporary folders, then the text scrambler and
 * its key setting. The helpers report failure through their return value and, in several cases, an
 * error line in the log, so captures are opened around calls that are expected to fail. Missing
 * files and folders are often not failures: deleting one succeeds and its size is 0. The scrambler
 * key is static state shared by the whole process, so a test that changes it must put it back.
 */
#include "update/file_utility.h"

#include <gtest/gtest.h>

#include "support/update_fixture.h"
#include "platform/settings/settings.h"

namespace {

using lifeshell::FileUtility;
using namespace updatetest;
namespace pl = platform::log;

TEST(FileUtility, SaveSizeCopyAndDelete) {
  TempDir dir;
  const std::string file = (dir.path() / "a/b/c.bin").string();
  // The folders a and a/b do not exist yet; SaveFile creates them on the way.
  EXPECT_TRUE(FileUtility::SaveFile(file, std::string_view("xy"), true));  // append creates it
  EXPECT_TRUE(FileUtility::SaveFile(file, std::string_view("z"), true));
  EXPECT_EQ(readFile(file), "xyz");
  // Without the append argument the old content is replaced, not extended.
  EXPECT_TRUE(FileUtility::SaveFile(file, std::string("new")));
  EXPECT_EQ(FileUtility::ReadAllText(file), "new");
  EXPECT_EQ(FileUtility::GetFilesSize(file), 3);
  EXPECT_EQ(FileUtility::GetFilesSize((dir.path() / "missing").string()), 0);
  // A path that goes through a regular file counts as missing, so the size is 0 and not -1.
  EXPECT_EQ(FileUtility::GetFilesSize(file + "/under-a-file"), 0);
  {
    pl::Capture capture;
    EXPECT_EQ(FileUtility::GetFilesSize((dir.path() / std::string(300, 'n')).string()), -1);  // name too long
    // A link to itself can never be resolved. That is an error other than "not found", so the size
    // is -1.
    fs::create_symlink(dir.path() / "loop", dir.path() / "loop");
    EXPECT_EQ(FileUtility::GetFilesSize((dir.path() / "loop").string()), -1);
    EXPECT_EQ(capture.lines().size(), 2u);
  }

  const std::string copy = (dir.path() / "copy.bin").string();
  // Longer than the source on purpose: a copy that did not cut the target off would leave the end
  // of this text behind.
  writeFile(copy, "old target, longer");
  EXPECT_TRUE(FileUtility::Copy(file, copy));
  EXPECT_EQ(readFile(copy), "new");
  {
    pl::Capture capture;
    EXPECT_FALSE(FileUtility::Copy((dir.path() / "none").string(), copy));
    EXPECT_EQ(capture.lines().size(), 1u);
    EXPECT_EQ(capture.lines()[0].level, pl::Level::Error);
    EXPECT_FALSE(FileUtility::SaveFile((dir.path() / "a").string(), std::string("a folder")));
  }
  EXPECT_TRUE(FileUtility::Exists(copy));
  EXPECT_TRUE(FileUtility::Delete(copy));
  EXPECT_FALSE(FileUtility::Exists(copy));
  EXPECT_TRUE(FileUtility::Delete(copy));  // nothing to delete is no failure

  std::string error;
  EXPECT_FALSE(FileUtility::ReadAllBytes((dir.path() / "none").string(), &error));
  EXPECT_FALSE(error.empty());
  // Unlike SaveFile, WriteAllText does not create missing parent folders.
  EXPECT_FALSE(FileUtility::WriteAllText((dir.path() / "no/such/folder/x").string(), "x", &error));
}

TEST(FileUtility, FolderWalksAndDeleteDirectory) {
  TempDir dir;
  const auto root = dir.path() / "root";
  writeFile(root / "top.txt", "1");
  writeFile(root / "sub/a.txt", "22");
  writeFile(root / "sub/deeper/b.txt", "333");
  writeFile(root / "other/c.txt", "4444");

  // The list starts with an entry to show that GetFileName appends and does not clear.
  std::vector<std::string> direct{"already"};
  EXPECT_TRUE(FileUtility::GetFileName(root.string(), &direct));
  EXPECT_EQ(direct, (std::vector<std::string>{"already", (root / "top.txt").string()}));
  // A null list returns true even though the folder does not exist, so the list is tested before
  // the folder.
  EXPECT_TRUE(FileUtility::GetFileName("/no/such/folder", nullptr));
  {
    pl::Capture capture;
    EXPECT_FALSE(FileUtility::GetFileName((dir.path() / "none").string(), &direct));
    EXPECT_TRUE(capture.contains(pl::Level::Error, "GetFileName文件失败：" + (dir.path() / "none").string()));
  }

  // A folder's own files come before its sub-folders' files.
  const auto all = FileUtility::GetDirectoryFiles(root.string());
  ASSERT_EQ(all.size(), 4u);
  EXPECT_EQ(all[0], (root / "top.txt").string());
  const auto at = [&](const fs::path& p) { return std::find(all.begin(), all.end(), p.string()) - all.begin(); };
  EXPECT_LT(at(root / "sub/a.txt"), at(root / "sub/deeper/b.txt"));
  EXPECT_TRUE(FileUtility::GetDirectoryFiles((dir.path() / "none").string()).empty());
  {
    pl::Capture capture;
    // The sizes 1, 2, 3 and 4 add up to 10, which includes the file two levels down.
    EXPECT_EQ(FileUtility::GetDirectorFilesSize(root.string()), 10);
    EXPECT_TRUE(capture.contains("Name:b.txt"));
  }
  EXPECT_EQ(FileUtility::GetDirectorFilesSize((dir.path() / "none").string()), 0);
  EXPECT_EQ(FileUtility::GetDirectories(root.string()).size(), 2u);

  // With true the folder and its own files stay and just the sub-folders are removed.
  EXPECT_TRUE(FileUtility::DeleteDirectory(root.string(), true));
  EXPECT_TRUE(fs::exists(root / "top.txt"));
  EXPECT_FALSE(fs::exists(root / "sub"));
  EXPECT_FALSE(fs::exists(root / "other"));
  EXPECT_TRUE(FileUtility::DeleteDirectory((dir.path() / "none").string(), false));

  FileUtility::DirectoryCreate((dir.path() / "x/y").string());
  EXPECT_TRUE(FileUtility::DirectoryExists((dir.path() / "x/y").string()));
  EXPECT_TRUE(FileUtility::DirectoryMove((dir.path() / "x").string(), (dir.path() / "moved").string()));
  EXPECT_TRUE(FileUtility::DirectoryExists((dir.path() / "moved/y").string()));
  // The first move took x away, so there is no source left.
  EXPECT_FALSE(FileUtility::DirectoryMove((dir.path() / "x").string(), (dir.path() / "again").string()));
  writeFile(dir.path() / "moved/y/f", "f");
  {
    pl::Capture capture;
    EXPECT_FALSE(FileUtility::DirectoryDelete((dir.path() / "moved").string(), false));  // not empty
  }
  EXPECT_TRUE(FileUtility::DirectoryDelete((dir.path() / "moved").string(), true));
  EXPECT_FALSE(FileUtility::DirectoryExists((dir.path() / "moved").string()));
}

TEST(FileUtility, TextProcessScramblesTheFirst400BytesWithARepeatingKey) {
  std::string data(500, 'a');
  FileUtility::TextProcess(data, "\x01\x02\x03");
  EXPECT_EQ(data[0], 'a' ^ 1);
  EXPECT_EQ(data[1], 'a' ^ 2);
  EXPECT_EQ(data[2], 'a' ^ 3);
  EXPECT_EQ(data[3], 'a' ^ 1);
  // Byte i is XORed with key byte i modulo the key length: 399 modulo 3 is 0, so the last changed
  // byte uses the first key byte, 1.
  EXPECT_EQ(data[399], 'a' ^ (399 % 3 + 1));
  EXPECT_EQ(data.substr(400), std::string(100, 'a'));
  // XOR with the same key twice gives the original back, so one function both scrambles and
  // restores.
  FileUtility::TextProcess(data, "\x01\x02\x03");
  EXPECT_EQ(data, std::string(500, 'a'));
  std::string empty;
  FileUtility::TextProcess(empty, "key");
  EXPECT_TRUE(empty.empty());

  const std::string before = FileUtility::text;
  // Five characters are too few, so Configure keeps the previous key; the 32-character key further
  // down is accepted.
  auto settings = platform::Settings::parse(R"({"secrets":{"scramblerKey":"short"}})");
  pl::Capture capture;
  FileUtility::Configure(*settings);
  EXPECT_EQ(FileUtility::text, before);
  EXPECT_FALSE(capture.containsPart("short"));  // the value is never logged
  settings = platform::Settings::parse(R"({"secrets":{"scramblerKey":"demoScramblerKeyOf32Characters!!"}})");
  FileUtility::Configure(*settings);
  EXPECT_EQ(FileUtility::text, "demoScramblerKeyOf32Characters!!");
  // Restores the shared key for the tests that run after this one in the same process.
  FileUtility::text = before;
}

}  // namespace
