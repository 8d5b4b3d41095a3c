/*
 * Checks how package names are judged safe to join to a folder, how values are picked out of
 * manifest text by key and nesting level, and how a dependency graph is flattened, written as JSON
 * and read back. The tests pass literal text or package lists in and compare the results. What the
 * manifest writers produce goes straight to the readers, so both sides of a format must change
 * together.
 */
#include <gtest/gtest.h>

#include "platform/packages/manifest.h"
#include "platform/packages/names.h"

namespace {

namespace pp = platform::packages;

TEST(PackageNames, OnlyNamesThatStayInsideTheirFolderAreSafe) {
  struct Case {
    const char* name;
    bool safe;
  };
  // Dots matter when they make up a whole segment: "..a" and "d..e" pass, ".." and "." fail. An
  // empty segment, as in "a//b" or "a/", fails too.
  const Case cases[] = {
      {"texts/chinese_config", true}, {"android", true},    {"a/b.c/d..e", true}, {"..a", true},
      {"", false},                    {"../x", false},      {"a/../../x", false}, {"/etc/passwd", false},
      {"a//b", false},                {"a/./b", false},     {"a/", false},        {"..", false},
      {"a\\..\\b", false},            {"C:\\x", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(pp::isSafeRelativeName(c.name), c.safe);
    EXPECT_EQ(pp::resolveInside("/data/assetbundles", c.name).has_value(), c.safe);
  }
  // The explicit length keeps the NUL in the string; a plain literal would end there and test just
  // "a".
  EXPECT_FALSE(pp::isSafeRelativeName(std::string("a\0b", 3)));
  EXPECT_EQ(pp::resolveInside("/data/ab", "texts/x")->generic_string(), "/data/ab/texts/x");
  EXPECT_EQ(pp::lowercase("Texts/Chinese_CONFIG.Json 铲"), "texts/chinese_config.json 铲");
}

TEST(ManifestLines, CrcAndNameLines) {
  // The line ends are mixed on purpose: a "\r" left on a value would give "fonts\r". Names sit six
  // spaces deep, which is level 3 at two spaces a level.
  const std::string main =
      "ManifestVersion: 1\r\nCRC: 394411028\r\nPackages:\r\n  Package_0:\r\n    Info:\r\n"
      "      Name: fonts\r\n      Dependencies: []\r\n  Package_1:\r\n    Info:\r\n      Name: texts/a\n";
  EXPECT_EQ(pp::manifestValue(main, "CRC", 0), "394411028");
  EXPECT_EQ(pp::manifestValues(main, "Name", 3), (std::vector<std::string>{"fonts", "texts/a"}));
  EXPECT_EQ(pp::manifestValue(main, "Name", 3), "fonts");
  EXPECT_EQ(pp::manifestValues(main, "Name", 4), std::vector<std::string>{});
  EXPECT_EQ(pp::manifestValue("<html>404 Not Found</html>", "CRC", 0), "");
  EXPECT_EQ(pp::manifestValue("CRC: ", "CRC", 0), "");
  EXPECT_EQ(pp::manifestValue("CRC: 12", "CRC", 0), "12");
  EXPECT_EQ(pp::manifestValues("", "Name", 3), std::vector<std::string>{});

  // What the writers produce reads back.
  const std::vector<pp::PackageInfo> packages{{"fonts", "1", {}}, {"ui/main", "2", {"fonts"}}};
  const std::string text = pp::mainManifestText(42, packages);
  EXPECT_EQ(pp::manifestValue(text, "CRC", 0), "42");
  EXPECT_EQ(pp::manifestValues(text, "Name", 3), (std::vector<std::string>{"fonts", "ui/main"}));
  const std::string one = pp::packageManifestText(7, {"assets/app/assetbundles/x.png"}, {"fonts"});
  EXPECT_EQ(pp::manifestValue(one, "CRC", 0), "7");
  EXPECT_EQ(pp::crc32Of("123456789"), 0xCBF43926u);  // the CRC-32 check value
}

TEST(DependencyManifest, TransitiveListsDependenciesFirstOnceAndSurvivesCycles) {
  const pp::DependencyManifest manifest({
      {"ui/main", "1", {"ui/common", "fonts"}},
      {"ui/common", "2", {"fonts", "atlas/base"}},
      {"atlas/base", "3", {"fonts"}},
      {"fonts", "4", {}},
      {"loop/a", "5", {"loop/b"}},
      {"loop/b", "6", {"loop/a", "ghost"}},
  });
  // Depth first, ui/main reaches ui/common, which needs fonts and then atlas/base; atlas/base
  // needs fonts again, already listed. Each name follows what it needs, and the package asked
  // about is left out.
  EXPECT_EQ(manifest.allDependencies("UI/Main"), (std::vector<std::string>{"fonts", "atlas/base", "ui/common"}));
  EXPECT_EQ(manifest.allDependencies("fonts"), std::vector<std::string>{});
  EXPECT_EQ(manifest.allDependencies("unknown"), std::vector<std::string>{});
  // The way back from loop/b to loop/a ends the walk there. "ghost" has no package of its own but
  // is still listed.
  EXPECT_EQ(manifest.allDependencies("loop/a"), (std::vector<std::string>{"ghost", "loop/b"}));
  EXPECT_EQ(manifest.directDependencies("ui/main"), (std::vector<std::string>{"ui/common", "fonts"}));

  const auto back = pp::DependencyManifest::parse(manifest.toJson());
  ASSERT_TRUE(back);
  ASSERT_EQ(back->packages().size(), 6u);
  EXPECT_EQ(back->find("Atlas/Base")->crc, "3");
  EXPECT_EQ(back->allDependencies("ui/main"), manifest.allDependencies("ui/main"));

  std::string error;
  EXPECT_FALSE(pp::DependencyManifest::parse("not json", &error));
  EXPECT_FALSE(pp::DependencyManifest::parse(R"({"packages":[{"name":1}]})", &error));
  // The same string served the failed parse before, so its old text must be replaced, not added
  // to.
  EXPECT_EQ(error, "packages[0].name: expected a string, found an integer");
}

}  // namespace
