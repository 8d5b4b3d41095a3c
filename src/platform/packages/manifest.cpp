/*
 * Computes CRC-32 checksums, writes and reads the line-based text manifests, and answers
 * dependency queries from a JSON manifest. The text readers share one prefix search, whose blanks
 * must match the indentation that the writers produce. The dependency graph is parsed into
 * lowercase names and indexed by name, and every lookup goes through that index.
 */
#include "platform/packages/manifest.h"

#include <zlib.h>

#include <fstream>
#include <unordered_map>
#include <unordered_set>

#include "platform/json/mapping.h"
#include "platform/packages/names.h"

namespace platform::packages {

BOOST_DESCRIBE_STRUCT(PackageInfo, (), (name, crc, dependencies))

namespace {

struct ManifestFile {
  int version = 1;
  std::vector<PackageInfo> packages;
};
BOOST_DESCRIBE_STRUCT(ManifestFile, (), (version, packages))

std::string prefixFor(std::string_view key, int depth) {
  // Key "Name" at depth 3 gives six blanks followed by "Name: ", which is how mainManifestText()
  // indents its name lines.
  std::string prefix(static_cast<std::size_t>(depth > 0 ? depth * 2 : 0), ' ');
  prefix.append(key);
  prefix.append(": ");
  return prefix;
}

std::string restOfLine(std::string_view text, std::size_t from, std::size_t* next) {
  std::size_t end = text.find('\n', from);
  // Hands back where the next search starts: just past the newline, or the end of the text on a
  // last line without one, which ends the loop in manifestValues().
  if (next) *next = end == std::string_view::npos ? text.size() : end + 1;
  if (end == std::string_view::npos) end = text.size();
  std::string_view value = text.substr(from, end - from);
  if (!value.empty() && value.back() == '\r') value.remove_suffix(1);
  return std::string(value);
}

}  // namespace

std::string manifestValue(std::string_view text, std::string_view key, int depth) {
  const std::string prefix = prefixFor(key, depth);
  const std::size_t at = text.find(prefix);
  if (at == std::string_view::npos) return {};
  return restOfLine(text, at + prefix.size(), nullptr);
}

std::vector<std::string> manifestValues(std::string_view text, std::string_view key, int depth) {
  const std::string prefix = prefixFor(key, depth);
  std::vector<std::string> values;
  std::size_t from = 0;
  while (from < text.size()) {
    const std::size_t at = text.find(prefix, from);
    if (at == std::string_view::npos) break;
    values.push_back(restOfLine(text, at + prefix.size(), &from));
  }
  return values;
}

std::uint32_t crc32Of(std::string_view bytes) { return crc32Update(0, bytes); }

std::uint32_t crc32Update(std::uint32_t crcSoFar, std::string_view bytes) {
  uLong crc = crcSoFar;
  const auto* data = reinterpret_cast<const Bytef*>(bytes.data());
  std::size_t left = bytes.size();
  // zlib takes the length as a uInt, so larger input goes in pieces of at most 1 GiB; 2.5 GiB
  // takes three rounds. Empty input skips the loop and returns crcSoFar unchanged, whereas zlib
  // given a null buffer would return its initial value.
  while (left > 0) {
    const uInt chunk = static_cast<uInt>(std::min<std::size_t>(left, 1u << 30));
    crc = crc32(crc, data, chunk);
    data += chunk;
    left -= chunk;
  }
  return static_cast<std::uint32_t>(crc);
}

std::optional<std::uint32_t> crc32OfFile(const std::filesystem::path& file, std::string* error) {
  std::ifstream in(file, std::ios::binary);
  if (!in) {
    if (error) *error = "cannot open " + file.string();
    return std::nullopt;
  }
  uLong crc = crc32(0L, Z_NULL, 0);
  char buffer[1 << 16];
  while (in) {
    in.read(buffer, sizeof buffer);
    const std::streamsize got = in.gcount();
    // The last read usually comes up short and sets the fail state, yet its bytes still count: a
    // file of 70000 bytes gives 65536, then 4464. An empty file yields 0.
    if (got > 0) crc = crc32(crc, reinterpret_cast<const Bytef*>(buffer), static_cast<uInt>(got));
  }
  // Reaching the end sets eof and fail but not bad, so bad() singles out a real read error.
  if (in.bad()) {
    if (error) *error = "cannot read " + file.string();
    return std::nullopt;
  }
  return static_cast<std::uint32_t>(crc);
}

std::string packageManifestText(std::uint32_t crc, const std::vector<std::string>& assets,
                                const std::vector<std::string>& dependencies) {
  std::string text = "ManifestVersion: 1\nCRC: " + std::to_string(crc) + "\nAssets:\n";
  for (const auto& asset : assets) text += "- " + asset + "\n";
  text += "Dependencies:\n";
  for (const auto& dependency : dependencies) text += "- " + dependency + "\n";
  return text;
}

std::string mainManifestText(std::uint32_t crc, const std::vector<PackageInfo>& packages) {
  std::string text = "ManifestVersion: 1\nCRC: " + std::to_string(crc) + "\nPackages:\n";
  for (std::size_t i = 0; i < packages.size(); ++i) {
    text += "  Package_" + std::to_string(i) + ":\n    Info:\n      Name: " + packages[i].name +
            "\n      Dependencies: [";
    for (std::size_t d = 0; d < packages[i].dependencies.size(); ++d)
      text += (d ? ", " : "") + packages[i].dependencies[d];
    text += "]\n";
  }
  return text;
}

// Names must arrive in lowercase, as parse() ensures, because find() lowercases only the name it
// is asked for.
DependencyManifest::DependencyManifest(std::vector<PackageInfo> packages) : packages_(std::move(packages)) { index(); }

void DependencyManifest::index() {
  byName_.clear();
  // Stores positions rather than pointers, so the index stays right when the manifest is copied or
  // moved. With duplicate names emplace keeps the first entry.
  for (std::size_t i = 0; i < packages_.size(); ++i) byName_.emplace(packages_[i].name, i);
}

std::optional<DependencyManifest> DependencyManifest::parse(std::string_view json, std::string* error) {
  auto file = platform::json::read<ManifestFile>(json, error);
  if (!file) return std::nullopt;
  // Names and dependencies are lowercased before construction, since the constructor builds the
  // index from them as they are.
  for (auto& package : file->packages) {
    package.name = lowercase(package.name);
    for (auto& dependency : package.dependencies) dependency = lowercase(dependency);
  }
  return DependencyManifest(std::move(file->packages));
}

std::string DependencyManifest::toJson() const {
  ManifestFile file;
  file.packages = packages_;
  return platform::json::write(file);
}

const PackageInfo* DependencyManifest::find(std::string_view name) const {
  const auto found = byName_.find(lowercase(name));
  // The pointer refers into packages_, so it is valid only while this manifest lives and is not
  // assigned to.
  return found == byName_.end() ? nullptr : &packages_[found->second];
}

std::vector<std::string> DependencyManifest::directDependencies(std::string_view name) const {
  const PackageInfo* package = find(name);
  return package ? package->dependencies : std::vector<std::string>{};
}

// Lists a package once all its dependencies have been handled. If a needs b and c, b needs c, and
// c needs a, the walk goes a, b, c, skips a as seen, and returns c, b.
std::vector<std::string> DependencyManifest::allDependencies(std::string_view name) const {
  const std::string root = lowercase(name);
  const PackageInfo* start = find(root);
  if (!start) return {};

  std::vector<std::string> order;
  std::unordered_set<std::string> seen{root};
  // Depth first with an explicit stack, so a long chain cannot exhaust the call stack.
  struct Frame {
    const PackageInfo* package;
    std::size_t next;
  };
  std::vector<Frame> stack{{start, 0}};
  while (!stack.empty()) {
    Frame& top = stack.back();
    if (top.next == top.package->dependencies.size()) {
      // The bottom frame is the package asked about, which is not part of its own result.
      if (stack.size() > 1) order.push_back(top.package->name);
      stack.pop_back();
      continue;
    }
    // Advance next before the push below, which may reallocate the stack and invalidate top. The
    // dependency reference points into the manifest, not the stack, so it is unaffected.
    const std::string& dependency = top.package->dependencies[top.next++];
    // Names are marked when first met, not when finished, so a cycle back to a package still on
    // the stack is skipped instead of followed forever.
    if (!seen.insert(dependency).second) continue;
    const PackageInfo* found = find(dependency);
    if (!found) {
      order.push_back(dependency);  // listed but not described: nothing further to follow
      continue;
    }
    stack.push_back({found, 0});
  }
  return order;
}

}  // namespace platform::packages
