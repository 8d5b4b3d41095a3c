// lifeshell-bundle: builds the resource packages, their manifests and the bundle-info list
// from a content folder (see bundler.h for the layout).
#include <CLI/CLI.hpp>

#include <cstdio>
#include <iostream>

#include "bundler.h"

int main(int argc, char** argv) {
  CLI::App app{"Builds resource packages from a content folder"};
  lifeshell::bundle::Options options;
  std::string content, output, bundleInfo;
  bool quiet = false;
  app.add_option("content", content, "content folder (a folder with package.txt per package)")->required();
  app.add_option("output", output, "output folder; receives <platform>/ and <platform>bundleInfos")->required();
  app.add_option("--platform", options.platform, "platform folder name")->capture_default_str();
  app.add_option("--bundle-info", bundleInfo, "where to write the bundle-info list");
  app.add_option("--progress-threshold", options.progressThreshold,
                 "content size in bytes from which a progress line is written per package")
      ->capture_default_str();
  app.add_flag("-q,--quiet", quiet, "no progress or summary lines");
  CLI11_PARSE(app, argc, argv);

  options.content = content;
  options.output = output;
  options.bundleInfo = bundleInfo;
  if (!quiet) options.progress = [](const std::string& line) { std::cout << line << std::endl; };

  const auto result = lifeshell::bundle::build(options);
  if (!result.ok) {
    std::cerr << "lifeshell-bundle: " << result.error << "\n";
    return 1;
  }
  if (!quiet)
    std::cout << "lifeshell-bundle: " << result.packages.size() << " packages, " << result.assetCount
              << " assets, main CRC " << result.mainCrc << "\n";
  return 0;
}
