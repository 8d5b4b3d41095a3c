// The manifest line reader and the dependency manifest parser take text from a download
// server: any bytes must give a value or nothing, never a crash.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "platform/packages/manifest.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  (void)platform::packages::manifestValue(text, "CRC", 0);
  const auto names = platform::packages::manifestValues(text, "Name", 3);
  for (const auto& name : names)
    if (name.find('\n') != std::string_view::npos) __builtin_trap();
  if (auto manifest = platform::packages::DependencyManifest::parse(text)) {
    for (const auto& package : manifest->packages()) (void)manifest->allDependencies(package.name);
  }
  return 0;
}
