// lifeshell-bundle: builds the resource packages, their manifests and the bundle-info list
// from a content folder (see bundler.h for the layout), optionally signed; and makes the key
// pair that signs them.
#include <CLI/CLI.hpp>
#include <sys/stat.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>

#include "bundler.h"
#include "platform/crypto/crypto.h"
#include "platform/crypto/signing.h"

namespace {

// Reads the whole file byte for byte. False means the file could not be opened, and `text` is then
// left as it was; an empty file gives true and an empty text.
bool readText(const std::string& path, std::string& text) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  std::ostringstream all;
  all << in.rdbuf();
  text = all.str();
  return true;
}

// A new private key at `keyFile` (readable by its owner only) and the Base64 public key, the
// value of the shell's "secrets.packagePublicKey", in `keyFile`.pub. An existing key is kept.
int generateKey(const std::string& keyFile) {
  std::string pem, error;
  // When the key file can be read, generation is skipped and only the public half is derived from
  // it again, so a second run rewrites the .pub file from the same key.
  if (!readText(keyFile, pem)) {
    auto keys = platform::crypto::ed25519Generate(&error);
    if (!keys) {
      std::cerr << "lifeshell-bundle: " << error << "\n";
      return 1;
    }
    // The mask has to be set before the stream creates the file: a new file's usual mode 0666
    // becomes 0600. It applies to the whole process, so it is put back before the .pub file is
    // made.
    const mode_t old = ::umask(077);
    std::ofstream out(keyFile, std::ios::binary | std::ios::trunc);
    out << keys->privateKeyPem;
    // Closed by hand so that an error while flushing shows in the stream state tested below.
    out.close();
    ::umask(old);
    if (!out) {
      std::cerr << "lifeshell-bundle: cannot write " << keyFile << "\n";
      return 1;
    }
    pem = keys->privateKeyPem;
  }
  // Both paths meet here. A file that holds no usable key fails at this point, before the .pub
  // file is touched.
  const auto publicKey = platform::crypto::ed25519PublicKey(pem, &error);
  if (!publicKey) {
    std::cerr << "lifeshell-bundle: " << keyFile << ": " << error << "\n";
    return 1;
  }
  std::ofstream pub(keyFile + ".pub", std::ios::binary | std::ios::trunc);
  pub << platform::crypto::base64Encode(*publicKey) << "\n";
  return pub ? 0 : 1;
}

}  // namespace

// Returns 0 on success, 1 when a step fails and 2 when a folder argument is missing; parse errors
// return the code CLI11 picks.
int main(int argc, char** argv) {
  CLI::App app{"Builds resource packages from a content folder"};
  lifeshell::bundle::Options options;
  std::string content, output, bundleInfo, signingKey, newKey, overlay, componentsFile;
  bool quiet = false;
  // The two folders are not marked as required, since --generate-key runs without them; they are
  // checked by hand after parsing.
  app.add_option("content", content, "content folder (a folder with package.txt per package)");
  app.add_option("output", output, "output folder; receives <platform>/ and <platform>bundleInfos");
  app.add_option("--platform", options.platform, "platform folder name")->capture_default_str();
  app.add_option("--bundle-info", bundleInfo, "where to write the bundle-info list");
  app.add_option("--signing-key", signingKey,
                 "Ed25519 private key (PEM) that signs the bundle-info list and the main manifest");
  app.add_option("--generate-key", newKey,
                 "make a key pair (unless the file exists): the private key in FILE, the Base64 public key in "
                 "FILE.pub; nothing is bundled");
  app.add_option("--progress-threshold", options.progressThreshold,
                 "content size in bytes from which a progress line is written per package")
      ->capture_default_str();
  app.add_option("--overlay", overlay,
                 "a folder laid over the content first: its files replace those at the same paths, new ones add");
  app.add_option("--components", componentsFile,
                 "file of the component type names templates may use, one a line (lifeshell --list-components)");
  app.add_flag("-q,--quiet", quiet, "no progress or summary lines");
  CLI11_PARSE(app, argc, argv);

  if (!newKey.empty()) return generateKey(newKey);
  if (content.empty() || output.empty()) {
    std::cerr << "lifeshell-bundle: give a content folder and an output folder (see --help)\n";
    return 2;
  }
  // Without the option the key text stays empty, which means nothing is signed.
  if (!signingKey.empty() && !readText(signingKey, options.signingKeyPem)) {
    std::cerr << "lifeshell-bundle: cannot read the signing key " << signingKey << "\n";
    return 1;
  }
  if (!componentsFile.empty()) {
    std::string text;
    if (!readText(componentsFile, text)) {
      std::cerr << "lifeshell-bundle: cannot read the component list " << componentsFile << "\n";
      return 1;
    }
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);)
      if (!line.empty()) options.componentTypes.push_back(line);
    // An empty list in the options means that types are not checked, so a file without names is
    // refused rather than silently turning the check off.
    if (options.componentTypes.empty()) {
      std::cerr << "lifeshell-bundle: the component list " << componentsFile << " is empty\n";
      return 1;
    }
  }
  // With an overlay, both folders are merged into one beside the output and that is bundled.
  std::filesystem::path merged;
  if (!overlay.empty()) {
    std::error_code ec;
    if (!std::filesystem::is_directory(overlay, ec)) {
      std::cerr << "lifeshell-bundle: no overlay folder " << overlay << "\n";
      return 1;
    }
    // Made absolute first so that a bare name has a parent too: "out" run in /work gives
    // /work/.out.content.
    const std::filesystem::path out = std::filesystem::absolute(output).lexically_normal();
    merged = out.parent_path() / ("." + out.filename().string() + ".content");
    // Files left by an interrupted run would otherwise end up in the packages.
    std::filesystem::remove_all(merged, ec);
    const auto copy = std::filesystem::copy_options::recursive | std::filesystem::copy_options::overwrite_existing |
                      std::filesystem::copy_options::copy_symlinks;
    // Each step runs only if the one before succeeded, so `ec` keeps the first failure. The
    // overlay must be copied second, because the later copy overwrites.
    std::filesystem::create_directories(merged, ec);
    if (!ec) std::filesystem::copy(content, merged, copy, ec);
    if (!ec) std::filesystem::copy(overlay, merged, copy, ec);
    if (ec) {
      std::cerr << "lifeshell-bundle: cannot merge " << overlay << " over " << content << ": " << ec.message() << "\n";
      return 1;
    }
    content = merged.string();
  }
  options.content = content;
  options.output = output;
  options.bundleInfo = bundleInfo;
  // With --quiet the callback stays empty. std::endl flushes, so each line shows while the work
  // goes on.
  if (!quiet) options.progress = [](const std::string& line) { std::cout << line << std::endl; };

  const auto result = lifeshell::bundle::build(options);
  // Done before the result is looked at, so the merged folder is removed after a failed bundle as
  // well.
  if (!merged.empty()) {
    std::error_code ec;
    std::filesystem::remove_all(merged, ec);
  }
  // Warnings are printed even with --quiet and also when the bundle failed, ahead of its error.
  for (const std::string& warning : result.warnings) std::cerr << "lifeshell-bundle: warning: " << warning << "\n";
  if (!result.ok) {
    std::cerr << "lifeshell-bundle: " << result.error << "\n";
    return 1;
  }
  if (!quiet)
    std::cout << "lifeshell-bundle: " << result.packages.size() << " packages, " << result.assetCount
              << " assets, main CRC " << result.mainCrc << (options.signingKeyPem.empty() ? "" : ", signed")
              << "\n";
  return 0;
}
