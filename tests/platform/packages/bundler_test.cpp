/*
 * Builds small content trees into packages and checks the files that come out. Each test writes
 * its tree below a temporary folder, sets the folders in Options and calls
 * lifeshell::bundle::build. The result carries an ok flag with an error text, and on success the
 * packages with their checksums, so ok is checked before the rest is used. Output is mostly read
 * back through the platform's own package, manifest and crypto functions, which ties the written
 * format to its readers. Refused builds must also leave earlier output untouched.
 */
#include "bundler.h"

#include <gtest/gtest.h>

#include <boost/json.hpp>

#include "platform/crypto/crypto.h"
#include "platform/crypto/signing.h"
#include "platform/packages/package.h"
#include "test_files.h"

namespace {

namespace fs = std::filesystem;
namespace pp = platform::packages;
using testfiles::TempDir;

void makeContent(const fs::path& root) {
  testfiles::write(root / "Fonts/package.txt", "# shared by every screen\n");
  testfiles::write(root / "Fonts/Main.ttf", "font bytes");
  testfiles::write(root / "UISprites/Common/package.txt", "depends: Fonts\n");
  // The explicit length covers all nine bytes, the first of which is not valid UTF-8, so assets
  // have to be handled as bytes and not as text.
  testfiles::write(root / "UISprites/Common/Btn.png", std::string("\x89PNG fake", 9));
  testfiles::write(root / "UISprites/Common/sub/Icon.png", "icon");
  // root: Texts places the assets directly below texts/ instead of texts/chinese_config/, while
  // the package itself keeps its folder's name.
  testfiles::write(root / "Texts/chinese_config/package.txt", "root: Texts\ndepends: fonts, UISprites/common\n");
  testfiles::write(root / "Texts/chinese_config/chinese_config.json", R"({"data":[{"name":"a","value":"你好"}]})");
  testfiles::write(root / "Texts/chinese_config/deeper/more.txt", "deeper");
  testfiles::write(root / "README.md", "not content");
}

TEST(Bundler, BuildsPackagesManifestsAndBundleInfo) {
  TempDir dir;
  makeContent(dir.path() / "content");
  std::vector<std::string> lines;
  lifeshell::bundle::Options options;
  options.content = dir.path() / "content";
  options.output = dir.path() / "out";
  // With the threshold at 0 even this small tree reports progress, one line for each package.
  options.progressThreshold = 0;
  options.progress = [&](const std::string& line) { lines.push_back(line); };
  const auto result = lifeshell::bundle::build(options);
  ASSERT_TRUE(result.ok) << result.error;
  EXPECT_EQ(result.assetCount, 5u);
  // Fatal, because the next line indexes the first entry. The 13 characters compared there end at
  // the opening bracket, so what follows it is left open.
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines[0].substr(0, 13), "[1/3] fonts (");

  const fs::path android = dir.path() / "out/Android";
  const auto texts = pp::Package::open(android / "texts/chinese_config");
  ASSERT_TRUE(texts);
  // The root line has removed the package folder from the first name, while the subfolder deeper
  // is kept. Stored names are lower case; the read below uses mixed case and still finds its
  // asset.
  EXPECT_EQ(texts->assetNames(), (std::vector<std::string>{"assets/app/assetbundles/texts/chinese_config.json",
                                                           "assets/app/assetbundles/texts/deeper/more.txt"}));
  EXPECT_EQ(texts->read("Assets/App/AssetBundles/Texts/chinese_config.json"),
            R"({"data":[{"name":"a","value":"你好"}]})");
  const auto sprites = pp::Package::open(android / "uisprites/common");
  ASSERT_TRUE(sprites);
  EXPECT_EQ(sprites->assetNames(), (std::vector<std::string>{"assets/app/assetbundles/uisprites/common/btn.png",
                                                             "assets/app/assetbundles/uisprites/common/sub/icon.png"}));

  // Each text manifest carries its package file's CRC-32; the main one lists every package.
  for (const auto& info : result.packages) {
    SCOPED_TRACE(info.name);
    const std::string manifest = testfiles::read(android / (info.name + ".manifest"));
    // The checksum is recomputed from the file on disk and compared as decimal text, then with the
    // value build returned, so file, manifest and result must all agree.
    EXPECT_EQ(pp::manifestValue(manifest, "CRC", 0), std::to_string(*pp::crc32OfFile(android / info.name)));
    EXPECT_EQ(pp::manifestValue(manifest, "CRC", 0), info.crc);
  }
  const std::string mainText = testfiles::read(android / "Android.manifest");
  EXPECT_EQ(pp::manifestValue(mainText, "CRC", 0), std::to_string(*pp::crc32OfFile(android / "Android")));
  EXPECT_EQ(pp::manifestValues(mainText, "Name", 3),
            (std::vector<std::string>{"fonts", "texts/chinese_config", "uisprites/common"}));

  // The main manifest is itself a package, and the dependency graph is an asset inside it.
  const auto main = pp::Package::open(android / "Android");
  ASSERT_TRUE(main);
  const auto graph = pp::DependencyManifest::parse(*main->read(pp::DependencyManifest::kAssetName));
  ASSERT_TRUE(graph);
  // Texts names both packages directly, and uisprites/common depends on fonts again, yet fonts is
  // listed once.
  EXPECT_EQ(graph->allDependencies("Texts/Chinese_Config"), (std::vector<std::string>{"fonts", "uisprites/common"}));
  // Packages are in name order: fonts is 0, texts/chinese_config 1 and uisprites/common 2. Later
  // tests rely on these indices too.
  EXPECT_EQ(graph->find("uisprites/common")->crc, result.packages[2].crc);

  const std::string infos = testfiles::read(dir.path() / "out/AndroidbundleInfos");
  const std::string fontsMd5 = platform::crypto::toHex(platform::crypto::md5(testfiles::read(android / "fonts")));
  EXPECT_EQ(infos.substr(0, 9), R"({"crcs":[)");
  const std::string fontsBytes = testfiles::read(android / "fonts");
  // The expected entry is put together by hand as text, which fixes the order of the fields and
  // the quotes around the numbers as well as the values. Hash32 is the MD5 in hex, so its 16 bytes
  // give 32 digits.
  std::string fontsInfo = R"({"bundleName":"fonts","CRC":")";
  fontsInfo.append(result.packages[0].crc).append(R"(","Hash32":")").append(fontsMd5);
  fontsInfo.append(R"(","SHA256":")").append(platform::crypto::toHex(platform::crypto::sha256(fontsBytes)));
  fontsInfo.append(R"(","ManifestSHA256":")")
      .append(platform::crypto::toHex(platform::crypto::sha256(testfiles::read(android / "fonts.manifest"))));
  fontsInfo.append(R"(","Size":")").append(std::to_string(fontsBytes.size())).append(R"("})");
  EXPECT_NE(infos.find(fontsInfo), std::string::npos) << infos;
  EXPECT_EQ(fontsMd5.size(), 32u);
  // The main manifest package comes apart from "crcs", which older readers take as it stands.
  const std::string mainSha = platform::crypto::toHex(platform::crypto::sha256(testfiles::read(android / "Android")));
  EXPECT_NE(infos.find(R"("main":{"bundleName":"Android","CRC":")" + std::to_string(result.mainCrc)), std::string::npos);
  EXPECT_NE(infos.find(mainSha), std::string::npos);
  EXPECT_FALSE(std::filesystem::exists(dir.path() / "out/AndroidbundleInfos.sig")) << "unsigned without a key";
}

// With a key the list and the main manifest are signed; a build without one takes the old
// signature away rather than leave it beside a list it does not sign.
TEST(Bundler, SignsTheListAndTheMainManifestWithTheKey) {
  testfiles::TempDir dir;
  makeContent(dir.path() / "content");
  const auto keys = platform::crypto::ed25519Generate();
  ASSERT_TRUE(keys);
  // The same options serve both builds of this test, so the second one writes over an output
  // folder that holds signatures.
  lifeshell::bundle::Options options{.content = dir.path() / "content", .output = dir.path() / "out"};
  options.signingKeyPem = keys->privateKeyPem;
  ASSERT_TRUE(lifeshell::bundle::build(options).ok);
  const std::string publicKey = platform::crypto::base64Encode(keys->publicKey);
  const auto out = dir.path() / "out";
  std::string error;
  // The public key is handed over in base64, and error is filled in so that a failed check
  // explains itself.
  EXPECT_TRUE(platform::crypto::verifySignedFile(publicKey, pp::kBundleInfoListKind,
                                                 testfiles::read(out / "AndroidbundleInfos"),
                                                 testfiles::read(out / "AndroidbundleInfos.sig"), &error))
      << error;
  EXPECT_TRUE(platform::crypto::verifySignedFile(publicKey, pp::kMainManifestKind,
                                                 testfiles::read(out / "Android/Android.manifest"),
                                                 testfiles::read(out / "Android/Android.manifest.sig"), &error))
      << error;
  // Each signature is for its own kind of file only.
  EXPECT_FALSE(platform::crypto::verifySignedFile(publicKey, pp::kMainManifestKind,
                                                  testfiles::read(out / "AndroidbundleInfos"),
                                                  testfiles::read(out / "AndroidbundleInfos.sig")));
  // An empty key means an unsigned build.
  options.signingKeyPem.clear();
  ASSERT_TRUE(lifeshell::bundle::build(options).ok);
  EXPECT_FALSE(std::filesystem::exists(out / "AndroidbundleInfos.sig"));
  EXPECT_FALSE(std::filesystem::exists(out / "Android/Android.manifest.sig"));
}

TEST(Bundler, SameContentGivesSameBytes) {
  TempDir dir;
  makeContent(dir.path() / "content");
  lifeshell::bundle::Options options;
  options.content = dir.path() / "content";
  options.output = dir.path() / "one";
  const auto first = lifeshell::bundle::build(options);
  ASSERT_TRUE(first.ok) << first.error;
  // Other timestamps, another output folder, a rebuilt output: nothing may change.
  fs::last_write_time(dir.path() / "content/Fonts/Main.ttf", fs::file_time_type::clock::now() - std::chrono::hours(50));
  options.output = dir.path() / "two";
  // The first build fills a new folder and the second replaces it, so the comparison covers a
  // rebuild over existing output as well.
  ASSERT_TRUE(lifeshell::bundle::build(options).ok);
  const auto again = lifeshell::bundle::build(options);
  ASSERT_TRUE(again.ok);
  EXPECT_EQ(first.mainCrc, again.mainCrc);
  // Compares byte for byte, manifests and bundle list included, since these lie in the same output
  // folder.
  for (const auto& entry : fs::recursive_directory_iterator(dir.path() / "one")) {
    if (!entry.is_regular_file()) continue;
    const auto rel = fs::relative(entry.path(), dir.path() / "one");
    SCOPED_TRACE(rel.string());
    EXPECT_EQ(testfiles::read(entry.path()), testfiles::read(dir.path() / "two" / rel));
  }
  // The working folder must be gone once a build has finished.
  EXPECT_FALSE(fs::exists(dir.path() / "two/Android.building"));

  // Changing one asset changes its package's CRC and the main CRC.
  testfiles::write(dir.path() / "content/Fonts/Main.ttf", "other font");
  const auto changed = lifeshell::bundle::build(options);
  ASSERT_TRUE(changed.ok);
  // Fonts changed and so did its checksum. UISprites/Common depends on fonts but keeps its own,
  // because a package's checksum covers its file and not its dependencies. The main checksum
  // changes since the main manifest records those of the packages.
  EXPECT_NE(changed.packages[0].crc, first.packages[0].crc);
  EXPECT_EQ(changed.packages[2].crc, first.packages[2].crc);
  EXPECT_NE(changed.mainCrc, first.mainCrc);
}

TEST(Bundler, TemplatesTakeTheirScriptsFromIncludedFiles) {
  TempDir dir;
  const fs::path content = dir.path() / "content";
  testfiles::write(content / "UIGo/W/package.txt", "root: UIGo\n");
  // Includes the same script twice, once as a plain field and once inside an array of a child, so
  // replacement has to reach every depth of the template.
  testfiles::write(content / "UIGo/W/W.prefab",
                   R"({"name":"W","components":[{"type":"LuaBehaviour","fields":{"luaScript":{"include":"lua/W.lua"}}}],)"
                   R"("children":[{"name":"c","components":[{"type":"T","fields":{"list":[{"include":"lua/W.lua"}]}}]}]})");
  // The quotes and line breaks have to be escaped when the script is put into the JSON text; the
  // parsed template must give them back unchanged.
  testfiles::write(content / "UIGo/W/lua/W.lua", "-- \"quoted\"\nfunction opened() end\n");
  testfiles::write(content / "UIGo/W/Plain.prefab", "{ \"name\": \"Plain\" }");
  lifeshell::bundle::Options options;
  options.content = content;
  options.output = dir.path() / "out";
  const auto result = lifeshell::bundle::build(options);
  ASSERT_TRUE(result.ok) << result.error;
  const auto package = pp::Package::open(dir.path() / "out/Android/uigo/w");
  ASSERT_TRUE(package);
  EXPECT_EQ(package->assetNames(), (std::vector<std::string>{"assets/app/assetbundles/uigo/plain.prefab",
                                                             "assets/app/assetbundles/uigo/w.prefab"}))
      << "the included script is not stored twice";
  // The odd spacing would be lost if the template were parsed and written again, so this shows
  // that its bytes are copied.
  EXPECT_EQ(package->read("assets/app/assetbundles/uigo/plain.prefab"), "{ \"name\": \"Plain\" }")
      << "a template without includes is stored as written";
  const auto stored = boost::json::parse(*package->read("assets/app/assetbundles/uigo/w.prefab"));
  const std::string script = "-- \"quoted\"\nfunction opened() end\n";
  EXPECT_EQ(stored.at_pointer("/components/0/fields/luaScript").as_string(), script);
  EXPECT_EQ(stored.at_pointer("/children/0/components/0/fields/list/0").as_string(), script);
  // The script component learns where its script lies, for the shell's error lines; other
  // includes get no such field.
  EXPECT_EQ(stored.at_pointer("/components/0/fields/scriptPath").as_string(), "UIGo/W/lua/W.lua");
  // list is the one field there, so nothing was added beside it.
  EXPECT_EQ(stored.at_pointer("/children/0/components/0/fields").as_object().size(), 1u);
}

TEST(Bundler, RefusesBadContentAndKeepsThePreviousOutput) {
  // error is looked for as a part of the message, so a path or other text may stand around it.
  struct Case {
    const char* name;
    std::vector<std::pair<std::string, std::string>> files;
    const char* error;
  };
  const Case cases[] = {
      {"unknown dependency", {{"A/package.txt", "depends: B"}}, "A depends on unknown package B"},
      {"self", {{"A/package.txt", "depends: a"}}, "A depends on itself"},
      {"cycle",
       {{"A/package.txt", "depends: B"}, {"B/package.txt", "depends: C"}, {"C/package.txt", "depends: A"}},
       "dependency cycle: a -> b -> c -> a"},
      {"case twins", {{"A/package.txt", ""}, {"a/package.txt", ""}}, "two packages share the name a"},
      {"unknown key", {{"A/package.txt", "dependz: B"}}, "unknown key \"dependz\""},
      {"escaping root", {{"A/package.txt", "root: ../../etc"}}, "bad root \"../../etc\""},
      {"backslash name", {{"A/package.txt", ""}, {"A/x\\y.txt", ""}}, "file name not usable as an asset path"},
      {"named like the platform", {{"android/package.txt", ""}}, "may not be named after the platform"},
      {"no packages", {{"loose.txt", ""}}, "no packages"},
      {"nested", {{"A/package.txt", ""}, {"A/B/package.txt", ""}}, "lies inside package A"},
      {"template not JSON", {{"A/package.txt", ""}, {"A/W.prefab", "{name"}}, "not a JSON object template"},
      {"template JSON error at its line and column",
       {{"A/package.txt", ""}, {"A/W.prefab", "{\n  \"name\": \"W\",\n  \"x\": tru\n}"}},
       "A/W.prefab:3:8: not a JSON object template"},
      {"script syntax error at its line",
       {{"A/package.txt", ""}, {"A/W.prefab", R"({"x":{"include":"ui/W.lua"}})"}, {"A/ui/W.lua", "local x = 1\nfunction f(\nend\n"}},
       "A/ui/W.lua:3: <name> or '...' expected near 'end' (a Lua syntax error)"},
      {"text script syntax error", {{"Texts/u.lua/package.txt", ""}, {"Texts/u.lua/u.lua.txt", "return {"}},
       "Texts/u.lua/u.lua.txt:1: unexpected symbol near <eof>"},
      {"include leaving the package",
       {{"A/package.txt", ""}, {"A/W.prefab", R"({"name":"W","x":{"include":"../B/s.lua"}})"}, {"B/package.txt", ""},
        {"B/s.lua", "x = 1"}},
       "leaves the package folder"},
      {"include of a missing file", {{"A/package.txt", ""}, {"A/W.prefab", R"({"x":{"include":"no.lua"}})"}},
       "\"no.lua\": no such file"},
      {"unknown component type in a child, at its line",
       {{"A/package.txt", ""},
        {"A/ui/W.prefab",
         "{\"name\": \"W\", \"components\": [{\"type\": \"Image\"}],\n \"children\": [\n  {\"name\": \"Bar\",\n"
         "   \"components\": [{\"type\": \"LuaBehaviour\"}, {\"type\":  \"Imgae\"}]}]}"}},
       "A/ui/W.prefab:4: unknown component type \"Imgae\" on \"Bar\" (not one the shell registers)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A new folder for each case, so files of one cannot change the outcome of another.
    TempDir dir;
    for (const auto& [name, text] : c.files) testfiles::write(dir.path() / "content" / name, text);
    // Stands for the output of an earlier build. It must still be there after the refusal, so
    // output may be replaced only once the content has been accepted.
    testfiles::write(dir.path() / "out/Android/previous", "kept");
    lifeshell::bundle::Options options;
    options.content = dir.path() / "content";
    options.output = dir.path() / "out";
    // Set for all the cases, though just the last one names a type outside the list; templates
    // without components are not affected by it.
    options.componentTypes = {"Image", "LuaBehaviour"};
    const auto result = lifeshell::bundle::build(options);
    EXPECT_FALSE(result.ok);
    EXPECT_NE(result.error.find(c.error), std::string::npos) << result.error;
    EXPECT_EQ(testfiles::read(dir.path() / "out/Android/previous"), "kept");
  }

  TempDir dir;
  testfiles::write(dir.path() / "content/A/package.txt", "");
  testfiles::write(dir.path() / "outside.txt", "secret");
  // The link points to a file that exists, so the refusal comes from its being a link and not from
  // a missing target. The case table can write only regular files, which is why this stands apart.
  fs::create_symlink(dir.path() / "outside.txt", dir.path() / "content/A/link.txt");
  lifeshell::bundle::Options options;
  options.content = dir.path() / "content";
  options.output = dir.path() / "out";
  const auto result = lifeshell::bundle::build(options);
  EXPECT_FALSE(result.ok);
  EXPECT_NE(result.error.find("symbolic links are not bundled"), std::string::npos) << result.error;
}

}  // namespace

// Known component types pass; a folder of files without package.txt is reported, once, and the
// rest still bundles.
TEST(Bundler, ReportsAFolderWithoutItsPackageFileAndPassesKnownTypes) {
  TempDir dir;
  testfiles::write(dir.path() / "content/README.md", "notes");
  testfiles::write(dir.path() / "content/A/package.txt", "");
  testfiles::write(dir.path() / "content/A/W.prefab", R"({"name":"W","components":[{"type":"Image"}]})");
  // Two files in one folder without a package.txt, to show that the folder is warned about once
  // and not once per file.
  testfiles::write(dir.path() / "content/UIGo/B/B.prefab", "{}");
  testfiles::write(dir.path() / "content/UIGo/B/B.lua", "return 1");
  lifeshell::bundle::Options options;
  options.content = dir.path() / "content";
  options.output = dir.path() / "out";
  options.componentTypes = {"Image"};
  const auto result = lifeshell::bundle::build(options);
  ASSERT_TRUE(result.ok) << result.error;
  // Comparing the whole list also shows that the README directly in the content folder draws no
  // warning.
  EXPECT_EQ(result.warnings,
            std::vector<std::string>{"UIGo/B: no package.txt in this folder or above it: its files are not bundled"});
}
