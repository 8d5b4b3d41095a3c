// A package file that is not what it claims must give null or readable assets, never a crash.
// Random bytes rarely look like a ZIP, so most inputs are read as patches to a small valid
// archive (deflated and stored entries): pairs of a 16-bit offset and a byte XORed in there.
// Inputs starting with an odd byte are taken as the archive itself.
#include <zip.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

#include "platform/packages/names.h"
#include "platform/packages/package.h"

namespace {

std::string buildSeed() {
  zip_error_t error;
  zip_error_init(&error);
  zip_source_t* source = zip_source_buffer_create(nullptr, 0, 0, &error);
  zip_source_keep(source);
  zip_t* zip = zip_open_from_source(source, ZIP_TRUNCATE, &error);
  static const std::string text(300, 't');
  static const std::string raw = "stored bytes";
  zip_int64_t a = zip_file_add(zip, "assets/app/assetbundles/texts/a.json", zip_source_buffer(zip, text.data(), text.size(), 0), 0);
  zip_int64_t b = zip_file_add(zip, "assets/b.png", zip_source_buffer(zip, raw.data(), raw.size(), 0), 0);
  zip_set_file_compression(zip, static_cast<zip_uint64_t>(a), ZIP_CM_DEFLATE, 9);
  zip_set_file_compression(zip, static_cast<zip_uint64_t>(b), ZIP_CM_STORE, 0);
  zip_close(zip);
  std::string bytes;
  if (zip_source_open(source) == 0) {
    char chunk[4096];
    zip_int64_t got;
    while ((got = zip_source_read(source, chunk, sizeof chunk)) > 0) bytes.append(chunk, static_cast<std::size_t>(got));
    zip_source_close(source);
  }
  zip_source_free(source);
  zip_error_fini(&error);
  return bytes;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const std::string seed = buildSeed();
  std::string bytes;
  if (size > 0 && (data[0] & 1)) {
    bytes.assign(reinterpret_cast<const char*>(data) + 1, size - 1);
  } else {
    bytes = seed;
    for (std::size_t i = 1; i + 2 < size; i += 3) {
      const std::size_t at = (static_cast<std::size_t>(data[i]) << 8 | data[i + 1]) % bytes.size();
      bytes[at] = static_cast<char>(bytes[at] ^ data[i + 2]);
    }
  }
  const auto package = platform::packages::Package::openBytes(std::move(bytes));
  if (!package) return 0;
  for (const auto& name : package->assetNames()) {
    if (!platform::packages::isSafeRelativeName(name)) __builtin_trap();
    (void)package->assetSize(name);
    (void)package->read(name);
  }
  return 0;
}
