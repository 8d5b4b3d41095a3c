/*
 * Turns a content folder into ZIP packages with text manifests, a main manifest package and a JSON
 * list of checksums. The function build drives the run: scan finds the packages and their files,
 * resolveTemplates checks scripts and folds included files into templates, checkGraph settles the
 * dependencies, and then each package is written and read back for its checksums. Helpers throw
 * Failure on bad input, and build turns that into the error text of its result. Entries and
 * packages are sorted by name before writing, which keeps the output order stable.
 */
#include "bundler.h"

#include <lua.hpp>
#include <zip.h>

#include <boost/json.hpp>

#include <algorithm>
#include <fstream>
#include <cstdio>
#include <map>
#include <optional>
#include <set>
#include <sstream>

#include "platform/crypto/crypto.h"
#include "platform/crypto/signing.h"
#include "platform/json/mapping.h"
#include "platform/packages/names.h"

namespace lifeshell::bundle {

namespace fs = std::filesystem;
using platform::packages::lowercase;
using platform::packages::PackageInfo;

namespace {

constexpr const char* kMarker = "package.txt";
// Start of the asset names in the packages. With the default root, the file W.lua of the package
// UIGo/W is stored as assets/app/assetbundles/uigo/w/w.lua.
constexpr const char* kAssetRoot = "Assets/App/AssetBundles/";
// 1980-01-01 00:00:00, the first instant a ZIP can record: archives never carry build times.
constexpr zip_uint16_t kDosTime = 0;
// A DOS date holds the years since 1980 from bit 9 up, the month from bit 5 and the day in the low
// five bits, so this is 32 + 1 = 33.
constexpr zip_uint16_t kDosDate = (0 << 9) | (1 << 5) | 1;

// One package of the bundle-info list. Readers of the first lists knew only bundleName, CRC
// and Hash32 and ignore the rest; SHA256 (of the package), ManifestSHA256 (of its text
// manifest) and Size (of the package, decimal) let a client check a download against a
// signed list.
struct BundleInfoItem {
  std::string bundleName;
  std::string CRC;
  // MD5 of the package in hex, not a 32-bit hash; CRC above holds the 32-bit checksum as decimal
  // text.
  std::string Hash32;
  std::string SHA256;
  std::string ManifestSHA256;
  std::string Size;
};
// Reflection sees only the members named here, so a new field has to be added to this list as
// well.
BOOST_DESCRIBE_STRUCT(BundleInfoItem, (), (bundleName, CRC, Hash32, SHA256, ManifestSHA256, Size))

// "main" is the main manifest package, apart from "crcs" so that older readers, which fetch it
// anyway, do not see it twice.
struct BundleInfoList {
  std::vector<BundleInfoItem> crcs;
  BundleInfoItem main;
};
BOOST_DESCRIBE_STRUCT(BundleInfoList, (), (crcs, main))

BundleInfoItem describe(const std::string& name, const std::string& bytes, const std::string& manifest) {
  // The values follow the order of the fields. All of them are strings, so a swapped pair would
  // still compile.
  return BundleInfoItem{name,
                        std::to_string(platform::packages::crc32Of(bytes)),
                        platform::crypto::toHex(platform::crypto::md5(bytes)),
                        platform::crypto::toHex(platform::crypto::sha256(bytes)),
                        platform::crypto::toHex(platform::crypto::sha256(manifest)),
                        std::to_string(bytes.size())};
}

void writeSignature(const fs::path& file, std::string_view kind, const std::string& bytes,
                    const std::string& privateKeyPem);

struct Asset {
  std::string entry;  // lowercased path inside the package
  fs::path source;
  std::optional<std::string> bytes;  // set when the stored bytes differ from the file's
};

// Filled by scan and readMarker, then rewritten by resolveTemplates (assets) and checkGraph
// (depends). The label keeps the letter case of the folder path and appears in messages; the
// lowercased name is the key for dependencies and the file name in the output; root affects only
// the asset names.
struct PackagePlan {
  std::string label;
  std::string name;
  fs::path folder;
  std::string root;
  std::vector<std::string> depends;  // as written, resolved later
  std::vector<Asset> assets;
};

// Not derived from std::exception, so a handler for that type would miss it; build catches it by
// its own type.
struct Failure {
  std::string text;
};

// Carriage returns are stripped too, so a marker file with Windows line ends reads the same. Blank
// text gives an empty string.
std::string trim(std::string_view text) {
  const auto first = text.find_first_not_of(" \t\r");
  if (first == std::string_view::npos) return {};
  const auto last = text.find_last_not_of(" \t\r");
  return std::string(text.substr(first, last - first + 1));
}

std::string readFile(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  if (!in) throw Failure{"cannot read " + file.string()};
  std::ostringstream out;
  // For an empty file this insertion sets the fail bit of `out`, not of `in`, so an empty file
  // reads as an empty string and not as an error.
  out << in.rdbuf();
  if (in.bad()) throw Failure{"cannot read " + file.string()};
  return out.str();
}

void writeFile(const fs::path& file, std::string_view bytes) {
  fs::create_directories(file.parent_path());
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  // Closing flushes the buffer, so a write that fails only then, as on a full disk, still shows in
  // the check below.
  out.close();
  if (!out) throw Failure{"cannot write " + file.string()};
}

// Several depends lines add up, while a later root line replaces an earlier one. A '#' starts a
// comment only at the front of a line; after a value it is part of the value. Unknown keys fail,
// so a misspelt key cannot be passed over in silence.
void readMarker(PackagePlan& plan) {
  const fs::path file = plan.folder / kMarker;
  std::istringstream lines(readFile(file));
  std::string line;
  int number = 0;
  while (std::getline(lines, line)) {
    ++number;
    const std::string text = trim(line);
    if (text.empty() || text.front() == '#') continue;
    const auto colon = text.find(':');
    const std::string where = file.string() + ":" + std::to_string(number);
    if (colon == std::string::npos) throw Failure{where + ": expected \"key: value\""};
    const std::string key = trim(std::string_view(text).substr(0, colon));
    const std::string value = trim(std::string_view(text).substr(colon + 1));
    if (key == "depends") {
      std::istringstream names(value);
      std::string name;
      while (std::getline(names, name, ',')) {
        name = trim(name);
        if (!name.empty()) plan.depends.push_back(name);
      }
    } else if (key == "root") {
      // The root becomes part of each asset name in the package, so it has to pass the same kind
      // of check as the finished names do in scan.
      if (!platform::packages::isSafeRelativeName(value)) throw Failure{where + ": bad root \"" + value + "\""};
      plan.root = value;
    } else {
      throw Failure{where + ": unknown key \"" + key + "\""};
    }
  }
}

// Depth-first over the content folder in name order; `owner` indexes the package that the
// files of `folder` belong to (none above the first package folder).
void scan(const fs::path& folder, const fs::path& content, std::optional<std::size_t> owner,
          std::vector<PackagePlan>& plans, std::vector<std::string>& warnings) {
  // One warning covers all loose files of a folder. The flag belongs to this call, so a subfolder
  // gives a warning of its own.
  bool reported = false;
  std::vector<fs::directory_entry> entries;
  for (const auto& entry : fs::directory_iterator(folder)) entries.push_back(entry);
  // The directory iterator promises no order; sorting makes the order of packages and warnings
  // repeatable.
  std::sort(entries.begin(), entries.end(),
            [](const auto& a, const auto& b) { return a.path().filename() < b.path().filename(); });

  for (const auto& entry : entries) {
    // This test comes first because is_directory follows links: a link could otherwise bring in
    // files from elsewhere or lead the recursion in a circle.
    if (entry.is_symlink()) throw Failure{"symbolic links are not bundled: " + entry.path().string()};
    if (entry.is_directory()) {
      if (fs::exists(entry.path() / kMarker)) {
        // A package file cannot also be the folder of another package's file.
        if (owner)
          throw Failure{"package folder " + entry.path().string() + " lies inside package " + plans[*owner].label};
        PackagePlan plan;
        plan.folder = entry.path();
        plan.label = fs::relative(entry.path(), content).generic_string();
        plan.name = lowercase(plan.label);
        // A default that readMarker, called next, may replace. For the folder UIGo/W below the
        // content folder, label and root are "UIGo/W" and the name is "uigo/w".
        plan.root = plan.label;
        readMarker(plan);
        plans.push_back(std::move(plan));
        // An index stays right when a later push_back moves the plans in memory, which a pointer
        // or reference would not.
        scan(entry.path(), content, plans.size() - 1, plans, warnings);
      } else {
        scan(entry.path(), content, owner, plans, warnings);
      }
      continue;
    }
    if (!entry.is_regular_file()) throw Failure{"not a regular file: " + entry.path().string()};
    if (!owner) {
      // Files outside every package folder are not content; a folder of them most likely
      // lacks its package.txt (loose files at the top of the content folder are its notes).
      if (folder != content && !reported)
        warnings.push_back(fs::relative(folder, content).generic_string() + ": no " + kMarker +
                           " in this folder or above it: its files are not bundled");
      reported = true;
      continue;
    }
    PackagePlan& package = plans[*owner];
    if (entry.path() == package.folder / kMarker) continue;
    const std::string below = fs::relative(entry.path(), package.folder).generic_string();
    const std::string entryName = lowercase(std::string(kAssetRoot) + package.root + "/" + below);
    if (!platform::packages::isSafeRelativeName(entryName))
      throw Failure{"file name not usable as an asset path: " + entry.path().string()};
    package.assets.push_back(Asset{entryName, entry.path()});
  }
}

// Decides only between storing and deflating, since compressing such data again gains little. The
// endings are compared in lowercase, so callers have to pass a lowercased entry name.
bool isCompressed(const std::string& entry) {
  static const char* const kinds[] = {".png", ".jpg", ".jpeg", ".webp", ".ogg", ".mp3", ".zip", ".gz", ".lz4"};
  for (const char* kind : kinds) {
    const std::string_view k(kind);
    if (entry.size() >= k.size() && entry.compare(entry.size() - k.size(), k.size(), k) == 0) return true;
  }
  return false;
}

// Writes a ZIP with the given entries (already sorted) and nothing that varies between runs.
void writeArchive(const fs::path& file, const std::vector<std::pair<std::string, std::string>>& entries) {
  fs::create_directories(file.parent_path());
  std::error_code ec;
  // ZIP_EXCL refuses an existing file, so an old one is removed first. The error code is ignored
  // because a file that could not be removed makes the open below fail.
  fs::remove(file, ec);
  int code = 0;
  zip_t* zip = zip_open(file.c_str(), ZIP_CREATE | ZIP_EXCL, &code);
  if (!zip) {
    zip_error_t error;
    zip_error_init_with_code(&error, code);
    const std::string text = zip_error_strerror(&error);
    zip_error_fini(&error);
    throw Failure{"cannot create " + file.string() + ": " + text};
  }
  // Does not return. The message is copied before zip_discard, which frees the archive and the
  // error text with it.
  auto fail = [&](const std::string& what) {
    const std::string text = what + ": " + zip_strerror(zip);
    zip_discard(zip);
    throw Failure{text};
  };
  for (const auto& [name, bytes] : entries) {
    // The final 0 leaves ownership of the buffer with the caller. The library reads the bytes as
    // late as zip_close, so `entries` must stay alive and unchanged until then.
    zip_source_t* source = zip_source_buffer(zip, bytes.data(), bytes.size(), 0);
    if (!source) fail("cannot add " + name);
    const zip_int64_t index = zip_file_add(zip, name.c_str(), source, ZIP_FL_ENC_UTF_8);
    // A successful add hands the source over to the archive; after a failed one it still has to be
    // freed here.
    if (index < 0) {
      zip_source_free(source);
      fail("cannot add " + name);
    }
    const auto at = static_cast<zip_uint64_t>(index);
    // Level 9 is the strongest deflate setting. The attributes carry the Unix mode in their upper
    // 16 bits: 0100644 is a regular file that its owner may write and others may read, whatever
    // the mode of the source file.
    if (zip_set_file_compression(zip, at, isCompressed(name) ? ZIP_CM_STORE : ZIP_CM_DEFLATE, 9) != 0 ||
        zip_file_set_dostime(zip, at, kDosTime, kDosDate, 0) != 0 ||
        zip_file_set_external_attributes(zip, at, 0, ZIP_OPSYS_UNIX, 0100644u << 16) != 0)
      fail("cannot set attributes of " + name);
  }
  // Compression and writing happen here, so most disk errors surface at this point. A failed close
  // leaves the archive open, which is why `fail` may still discard it.
  if (zip_close(zip) != 0) fail("cannot write " + file.string());
}

// The kind goes into the signed message along with the bytes; build passes one kind for the main
// manifest and another for the bundle-info list. When no signature can be made, the run fails.
void writeSignature(const fs::path& file, std::string_view kind, const std::string& bytes,
                    const std::string& privateKeyPem) {
  std::string error;
  const auto signature =
      platform::crypto::ed25519Sign(privateKeyPem, platform::crypto::signedFileMessage(kind, bytes), &error);
  if (!signature) throw Failure{"cannot sign " + file.filename().string() + ": " + error};
  writeFile(file, platform::crypto::signatureFileText(*signature));
}

// Collects all names before resolving any dependency, as a package may depend on one that comes
// later. Afterwards depends holds lowercased names without repeats, in the order of first mention:
// "Common, UIGo/W, common" becomes "common", "uigo/w". The manifests are written from these names,
// so this has to run before them.
void checkGraph(std::vector<PackagePlan>& plans) {
  std::map<std::string, PackagePlan*> byName;
  for (auto& plan : plans) {
    if (!byName.emplace(plan.name, &plan).second)
      throw Failure{"two packages share the name " + plan.name + " (labels differ only in letter case)"};
  }
  for (auto& plan : plans) {
    std::vector<std::string> resolved;
    for (const auto& written : plan.depends) {
      const std::string name = lowercase(written);
      if (name == plan.name) throw Failure{plan.label + " depends on itself"};
      if (!byName.count(name)) throw Failure{plan.label + " depends on unknown package " + written};
      if (std::find(resolved.begin(), resolved.end(), name) == resolved.end()) resolved.push_back(name);
    }
    plan.depends = std::move(resolved);
  }
  // A cycle would make every loader walk forever; refuse it here.
  enum class Mark { None, Open, Done };
  // None is a package not yet seen, Open one on the current path, Done one whose dependencies are
  // all checked. A first lookup in the map yields None, the enum's zero value.
  std::map<std::string, Mark> marks;
  std::function<void(const PackagePlan&, std::vector<std::string>&)> visit = [&](const PackagePlan& plan,
                                                                                  std::vector<std::string>& path) {
    Mark& mark = marks[plan.name];
    if (mark == Mark::Done) return;
    path.push_back(plan.name);
    // Meeting an open package closes a cycle. Its name has already been added to the path, so for
    // a and b depending on each other the chain reads "a -> b -> a"; packages that led to the
    // cycle appear in front.
    if (mark == Mark::Open) {
      std::string chain;
      for (const auto& step : path) chain += (chain.empty() ? "" : " -> ") + step;
      throw Failure{"dependency cycle: " + chain};
    }
    mark = Mark::Open;
    for (const auto& dependency : plan.depends) visit(*byName.at(dependency), path);
    marks[plan.name] = Mark::Done;
    path.pop_back();
  };
  for (const auto& plan : plans) {
    std::vector<std::string> path;
    visit(plan, path);
  }
}

// Counts in units of 1024 * 1024 bytes, so 1572864 gives "1.5 MB".
std::string humanSize(std::uint64_t bytes) {
  char text[32];
  std::snprintf(text, sizeof text, "%.1f MB", static_cast<double>(bytes) / (1024.0 * 1024.0));
  return text;
}

// Replaces every value {"include": "file"} of a template by the text of that file, named
// relative to the template's folder and lying inside the package folder. The included files
// are marked, so they are not stored a second time as assets of their own.
void inlineIncludes(boost::json::value& value, const fs::path& prefab, const PackagePlan& plan,
                    std::set<fs::path>& included) {
  // Recurses through arrays and objects and rewrites them in place; other values are left alone.
  if (boost::json::array* items = value.if_array()) {
    for (auto& item : *items) inlineIncludes(item, prefab, plan, included);
    return;
  }
  boost::json::object* object = value.if_object();
  if (!object) return;
  // An object with further keys beside "include" is ordinary data and is walked like the rest.
  if (object->size() == 1 && object->contains("include")) {
    const boost::json::string* name = (*object)["include"].if_string();
    const std::string where = prefab.string() + ": include";
    if (!name) throw Failure{where + " needs a file name"};
    const std::string written(*name);
    const fs::path file = (prefab.parent_path() / written).lexically_normal();
    // This comparison works on the path text alone, so both sides must be normalized: build does
    // it for the package folder, resolveTemplates for the template path. A result starting with
    // ".." lies outside the package.
    const fs::path below = file.lexically_relative(plan.folder);
    if (!platform::packages::isSafeRelativeName(written) || below.empty() || *below.begin() == "..")
      throw Failure{where + " \"" + written + "\" leaves the package folder"};
    // symlink_status does not follow links, so a link is refused here just as it is in scan.
    if (!fs::is_regular_file(fs::symlink_status(file))) throw Failure{where + " \"" + written + "\": no such file"};
    included.insert(file);
    // The assignment destroys the object that `object` and `name` point into, so neither may be
    // used after it. The inserted text is not searched for further includes.
    value = boost::json::string(readFile(file));
    return;
  }
  // A script component's included script: its path in the packages goes beside it, for the
  // shell's error lines.
  std::string scriptPath;
  // Has to happen before the recursion below, which replaces the include by the script's text and
  // so loses the file name. For W.lua in the package UIGo/W the path is "UIGo/W/W.lua". A
  // scriptPath already in the template is kept.
  if (const boost::json::value* script = object->if_contains("luaScript"); script && !object->contains("scriptPath")) {
    if (const boost::json::object* include = script->if_object(); include && include->size() == 1) {
      if (const boost::json::string* name = include->contains("include") ? include->at("include").if_string() : nullptr) {
        const fs::path file = (prefab.parent_path() / std::string(*name)).lexically_normal();
        scriptPath = plan.label + "/" + file.lexically_relative(plan.folder).generic_string();
      }
    }
  }
  for (auto& member : *object) inlineIncludes(member.value(), prefab, plan, included);
  // Set after the loop, because inserting a key during the iteration could move the members and
  // invalidate the iterators.
  if (!scriptPath.empty()) (*object)["scriptPath"] = scriptPath;
}

bool endsWith(std::string_view text, std::string_view end) {
  return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

// "LINE:COLUMN" (from 1) of the byte `offset` of `text`.
std::string lineAndColumn(std::string_view text, std::size_t offset) {
  offset = std::min(offset, text.size());
  const std::string_view before = text.substr(0, offset);
  const std::size_t line = 1 + static_cast<std::size_t>(std::count(before.begin(), before.end(), '\n'));
  const std::size_t lineStart = before.rfind('\n');
  const std::size_t column = offset - (lineStart == std::string_view::npos ? 0 : lineStart + 1) + 1;
  return std::to_string(line) + ":" + std::to_string(column);
}

// A template's JSON; a syntax error fails with the file, line and column.
boost::json::value parseTemplate(const fs::path& file) {
  const std::string text = readFile(file);
  boost::json::stream_parser parser;
  boost::system::error_code ec;
  const std::size_t used = parser.write(text.data(), text.size(), ec);
  // The parser accepts a text that breaks off in the middle until finish is called. In that case
  // `used` covers the whole text, so the reported position is its end.
  if (!ec) parser.finish(ec);
  if (ec) {
    throw Failure{file.string() + ":" + lineAndColumn(text, ec ? used : text.size()) +
                  ": not a JSON object template (" + ec.message() + ")"};
  }
  return parser.release();
}

// Every script (".lua", ".lua.txt") must compile: a syntax error fails the bundle with the file
// and line, as the shell would report it only when the window opens.
// The script is named by its path in the packages ("UIGo/W/W.lua"), as the shell names it.
void checkScript(const fs::path& file, const PackagePlan& plan) {
  const std::string text = readFile(file);
  // A fresh state without libraries is enough, since the script is only compiled and never run.
  lua_State* L = luaL_newstate();
  if (!L) throw Failure{"out of memory checking " + file.string()};
  // The leading '@' tells Lua that the rest is a file name, so its messages begin with path and
  // line, as in "UIGo/W/W.lua:12:".
  const std::string chunk = "@" + plan.label + "/" + file.lexically_relative(plan.folder).generic_string();
  // Mode "t" accepts source text only; a precompiled chunk is reported as an error.
  const int status = luaL_loadbufferx(L, text.data(), text.size(), chunk.c_str(), "t");
  // The message belongs to the Lua state, so it is copied before lua_close frees it.
  std::string message = status == LUA_OK ? std::string() : std::string(lua_tostring(L, -1) ? lua_tostring(L, -1) : "?");
  lua_close(L);
  if (status != LUA_OK) throw Failure{message + " (a Lua syntax error)"};
}

// "LINE" of the first `"type": "<name>"` in a template's text (0 when not found).
std::size_t typeLine(std::string_view text, const std::string& name) {
  const std::string quoted = "\"" + name + "\"";
  for (std::size_t at = text.find("\"type\""); at != std::string_view::npos; at = text.find("\"type\"", at + 1)) {
    // The 6 steps over "type" with its two quotes; blanks and the colon are then skipped to reach
    // the value.
    std::size_t value = text.find_first_not_of(" \t\r\n:", at + 6);
    if (value != std::string_view::npos && text.compare(value, quoted.size(), quoted) == 0)
      return 1 + static_cast<std::size_t>(std::count(text.begin(), text.begin() + static_cast<std::ptrdiff_t>(at), '\n'));
  }
  return 0;
}

// Every component's "type" in a template must be one the shell registers: an unknown one would
// only be a warning when the window opens, and the window would lack that part.
void checkComponentTypes(const boost::json::value& node, const fs::path& file, const PackagePlan& plan,
                         const std::set<std::string>& known) {
  if (const auto* array = node.if_array()) {
    for (const auto& item : *array) checkComponentTypes(item, file, plan, known);
    return;
  }
  const auto* object = node.if_object();
  if (!object) return;
  if (const auto* components = object->if_contains("components"); components && components->is_array()) {
    for (const auto& component : components->get_array()) {
      const auto* type = component.is_object() ? component.get_object().if_contains("type") : nullptr;
      // A component without a textual type is passed over, not reported.
      if (!type || !type->is_string()) continue;
      const std::string name(type->get_string());
      if (known.count(name)) continue;
      // The parsed tree keeps no positions, so the file is read again to find the line. When none
      // is found, the message leaves the line out.
      const std::size_t line = typeLine(readFile(file), name);
      const auto* owner = object->if_contains("name");
      throw Failure{plan.label + "/" + file.lexically_relative(plan.folder).generic_string() +
                    (line ? ":" + std::to_string(line) : std::string()) + ": unknown component type \"" + name + "\"" +
                    (owner && owner->is_string() ? " on \"" + std::string(owner->get_string()) + "\"" : std::string()) +
                    " (not one the shell registers)"};
    }
  }
  // Descends into every member, whatever its key, so nodes nested at any depth are reached.
  for (const auto& [key, value] : *object) checkComponentTypes(value, file, plan, known);
}

// Templates are checked as JSON here, so a broken one fails the build rather than the game.
void resolveTemplates(PackagePlan& plan, const std::set<std::string>& componentTypes) {
  // Scripts are checked in a pass of their own, before the included ones are dropped from the
  // assets at the end.
  std::set<fs::path> included;
  for (auto& asset : plan.assets) {
    if (endsWith(asset.entry, ".lua") || endsWith(asset.entry, ".lua.txt")) checkScript(asset.source, plan);
  }
  for (auto& asset : plan.assets) {
    if (!endsWith(asset.entry, ".prefab")) continue;
    boost::json::value tree = parseTemplate(asset.source);
    // An empty set of known types turns this check off instead of rejecting every component.
    if (!componentTypes.empty()) checkComponentTypes(tree, asset.source, plan, componentTypes);
    // Kept per template to tell whether this one changed: a template without includes keeps its
    // bytes as written, any other is serialized anew from the tree.
    std::set<fs::path> mine;
    inlineIncludes(tree, asset.source.lexically_normal(), plan, mine);
    if (mine.empty()) continue;  // stored as written
    included.insert(mine.begin(), mine.end());
    asset.bytes = boost::json::serialize(tree);
  }
  // Runs after the loop, since erasing inside it would disturb the iteration. A file included by
  // one template loses its own entry for the whole package.
  std::erase_if(plan.assets, [&](const Asset& a) { return included.count(a.source.lexically_normal()) > 0; });
}

}  // namespace

// Failures of the helpers and of the file system end up in result.error; other exceptions reach
// the caller. Warnings and counts gathered before a failure stay in the result.
Result build(const Options& options) {
  Result result;
  try {
    std::error_code ec;
    if (!fs::is_directory(options.content, ec)) throw Failure{"no content folder " + options.content.string()};
    // The platform names both the output folder and the main package file in it, so it must be a
    // single path component.
    if (!platform::packages::isSafeRelativeName(options.platform) ||
        options.platform.find('/') != std::string::npos)
      throw Failure{"bad platform name \"" + options.platform + "\""};
    // Resolves links and dots once, so the relative paths computed from here on share one base.
    const fs::path content = fs::canonical(options.content);
    const std::set<std::string> componentTypes(options.componentTypes.begin(), options.componentTypes.end());

    std::vector<PackagePlan> plans;
    scan(content, content, std::nullopt, plans, result.warnings);
    if (plans.empty()) throw Failure{"no packages (folders with " + std::string(kMarker) + ") in " + content.string()};
    for (auto& plan : plans) {
      // The main package is written into the same folder under the platform's name and would take
      // the place of such a package. Letter case is ignored in the comparison.
      if (lowercase(plan.name) == lowercase(options.platform))
        throw Failure{"a package may not be named after the platform: " + plan.label};
      // Must precede resolveTemplates, which compares paths with this folder as text.
      plan.folder = plan.folder.lexically_normal();
      resolveTemplates(plan, componentTypes);
      // Sorting fixes the order in the archive and puts equal names side by side for the check
      // below. Files such as A.png and a.png collide, as asset names are lowercased.
      std::sort(plan.assets.begin(), plan.assets.end(),
                [](const Asset& a, const Asset& b) { return a.entry < b.entry; });
      for (std::size_t i = 1; i < plan.assets.size(); ++i)
        if (plan.assets[i].entry == plan.assets[i - 1].entry)
          throw Failure{plan.label + ": two files give the asset " + plan.assets[i].entry};
      // Sizes before compression; a template with includes counts at its rewritten size.
      for (const auto& asset : plan.assets)
        result.contentBytes += asset.bytes ? asset.bytes->size() : fs::file_size(asset.source);
      result.assetCount += plan.assets.size();
    }
    checkGraph(plans);
    std::sort(plans.begin(), plans.end(), [](const auto& a, const auto& b) { return a.name < b.name; });

    // Build into a fresh folder beside the target and swap it in at the end, so a failed run
    // leaves the previous output as it was.
    const fs::path target = options.output / options.platform;
    // Beside the target, so the final rename stays within one folder. Whatever an interrupted run
    // left there is removed first.
    const fs::path staging = options.output / (options.platform + ".building");
    fs::remove_all(staging);
    fs::create_directories(staging);

    // Needs the complete total, so the decision falls after all packages have been planned. Small
    // builds report no progress.
    const bool chatty = options.progress && result.contentBytes >= options.progressThreshold;
    BundleInfoList infos;
    std::size_t done = 0;
    std::uint64_t doneBytes = 0;
    for (const auto& plan : plans) {
      std::vector<std::pair<std::string, std::string>> entries;
      std::vector<std::string> assetNames;
      for (const auto& asset : plan.assets) {
        entries.emplace_back(asset.entry, asset.bytes ? *asset.bytes : readFile(asset.source));
        doneBytes += entries.back().second.size();
        assetNames.push_back(asset.entry);
      }
      const fs::path file = staging / plan.name;
      writeArchive(file, entries);
      // Reads the finished archive back, because the checksums are those of the compressed file
      // and not of its content.
      const std::string bytes = readFile(file);
      const std::uint32_t crc = platform::packages::crc32Of(bytes);
      // The order is forced: the manifest contains the package's CRC, and the list item below
      // contains the hash of the manifest.
      const std::string manifestText = platform::packages::packageManifestText(crc, assetNames, plan.depends);
      writeFile(staging / (plan.name + ".manifest"), manifestText);
      result.packages.push_back(PackageInfo{plan.name, std::to_string(crc), plan.depends});
      infos.crcs.push_back(describe(plan.name, bytes, manifestText));
      ++done;
      if (chatty)
        options.progress("[" + std::to_string(done) + "/" + std::to_string(plans.size()) + "] " + plan.name + " (" +
                         std::to_string(plan.assets.size()) + " assets, " + humanSize(doneBytes) + " of " +
                         humanSize(result.contentBytes) + ")");
    }

    // Built after the loop because it needs the CRC and dependencies of every package. Its package
    // holds a single entry, the JSON text.
    const platform::packages::DependencyManifest manifest(result.packages);
    const fs::path mainFile = staging / options.platform;
    writeArchive(mainFile, {{lowercase(platform::packages::DependencyManifest::kAssetName), manifest.toJson()}});
    const std::string mainBytes = readFile(mainFile);
    result.mainCrc = platform::packages::crc32Of(mainBytes);
    const std::string mainManifest = platform::packages::mainManifestText(result.mainCrc, result.packages);
    const fs::path mainManifestFile = staging / (options.platform + ".manifest");
    writeFile(mainManifestFile, mainManifest);
    infos.main = describe(options.platform, mainBytes, mainManifest);
    const std::string list = platform::json::write(infos);
    // Written into the staging folder, so the signature moves into place together with the
    // manifest it covers.
    if (!options.signingKeyPem.empty())
      writeSignature(mainManifestFile.string() + std::string(platform::packages::kSignatureSuffix),
                     platform::packages::kMainManifestKind, mainManifest, options.signingKeyPem);

    // By default, output "out" and platform "demo" give out/demobundleInfos. This lies outside the
    // target folder, so it is written separately after the swap.
    const fs::path infoFile =
        options.bundleInfo.empty() ? options.output / (options.platform + "bundleInfos") : options.bundleInfo;
    const fs::path infoSignature = infoFile.string() + std::string(platform::packages::kSignatureSuffix);
    // A rename cannot replace a folder that has files in it, so the old one is removed first.
    fs::remove_all(target);
    fs::rename(staging, target);
    writeFile(infoFile, list);
    // An unsigned build leaves no signature of an older list behind.
    if (options.signingKeyPem.empty())
      fs::remove(infoSignature);
    else
      writeSignature(infoSignature, platform::packages::kBundleInfoListKind, list, options.signingKeyPem);
    // Reached only when every step above has succeeded, as a failure jumps past it to a handler.
    result.ok = true;
  } catch (const Failure& failure) {
    result.error = failure.text;
  } catch (const fs::filesystem_error& error) {
    result.error = error.what();
  }
  return result;
}

}  // namespace lifeshell::bundle
