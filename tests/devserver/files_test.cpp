// The download folder: files inside are served, nothing outside ever is.
#include <gtest/gtest.h>

#include "files.h"
#include "harness.h"

namespace devserver {
namespace {

TEST(DownloadFolder, ServesOnlyRegularFilesInsideTheFolder) {
  test::TempDir dir;
  // The text is 13 bytes long, the size checked for each path that is found.
  dir.write("served/Android/ui/main", "package bytes");
  dir.write("secret.txt", "not for download");
  auto root = dir.path() / "served";
  // The path "escape" has no ".." in it, so only following the link shows that it leaves the
  // folder. "alias" is a link too, but its target lies inside and is served.
  std::filesystem::create_symlink(dir.path() / "secret.txt", root / "escape");
  std::filesystem::create_symlink(root / "Android" / "ui" / "main", root / "alias");

  struct Case {
    const char* path;
    FileLookup expected;
  };
  // A missing file or a folder is `NotFound`. The paths with ".." are `Refused`, even
  // "Android/..", which would end at the root itself, and the form with backslashes.
  const Case cases[] = {
      {"Android/ui/main", FileLookup::Found},
      {"/Android//ui/./main", FileLookup::Found},
      {"alias", FileLookup::Found},
      {"Android/ui/missing", FileLookup::NotFound},
      {"Android/ui", FileLookup::NotFound},
      {"", FileLookup::NotFound},
      {"../secret.txt", FileLookup::Refused},
      {"Android/../../secret.txt", FileLookup::Refused},
      {"Android/..", FileLookup::Refused},
      {"Android\\..\\..\\secret.txt", FileLookup::Refused},
      {"escape", FileLookup::Refused},
  };
  for (const auto& c : cases) {
    FileResult r = findFile(root, c.path);
    EXPECT_EQ(r.status, c.expected) << c.path;
    if (c.expected == FileLookup::Found) {
      EXPECT_EQ(r.size, 13u) << c.path;
    }
  }
  // The length is passed explicitly because a view made from the bare literal would stop at the
  // zero byte.
  EXPECT_EQ(findFile(root, std::string_view("a\0b", 3)).status, FileLookup::Refused);
}

}  // namespace
}  // namespace devserver
