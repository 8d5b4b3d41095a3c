// A package file that is not what it claims must give null or readable assets, never a crash.
// The seed is a small valid archive so that the fuzzer starts from real ZIP structure.
#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/packages/names.h"
#include "platform/packages/package.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string bytes(reinterpret_cast<const char*>(data), size);
  const auto package = platform::packages::Package::openBytes(std::move(bytes));
  if (!package) return 0;
  for (const auto& name : package->assetNames()) {
    if (!platform::packages::isSafeRelativeName(name)) __builtin_trap();
    (void)package->assetSize(name);
    (void)package->read(name);
  }
  return 0;
}
