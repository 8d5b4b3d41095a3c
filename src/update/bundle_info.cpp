/*
 * Converts the package list to and from JSON through its described structs, and checks that the
 * hashes a signed set needs are present.
 */
#include "update/bundle_info.h"

#include "platform/json/mapping.h"

namespace lifeshell {

// The JSON mapping works from these member lists, so a new struct field must be added here too.
BOOST_DESCRIBE_STRUCT(BundleInfo, (), (bundleName, CRC, Hash32, SHA256, ManifestSHA256, Size))
BOOST_DESCRIBE_STRUCT(BundleInfos, (), (crcs, main))

std::optional<BundleInfos> BundleInfos::Read(std::string_view json, std::string* error) {
  return platform::json::read<BundleInfos>(json, error);
}

std::string BundleInfos::Write() const { return platform::json::write(*this); }

namespace {
// Uppercase hex digits are refused.
bool isSha256Hex(const std::string& text) {
  return text.size() == 64 && text.find_first_not_of("0123456789abcdef") == std::string::npos;
}
}  // namespace

std::string BundleInfos::MissingHashes() const {
  if (main.bundleName.empty() || !isSha256Hex(main.SHA256) || !isSha256Hex(main.ManifestSHA256))
    return "no SHA-256 of the main manifest package";
  // Stops at the first incomplete entry; an empty list passes.
  for (const auto& info : crcs)
    if (!isSha256Hex(info.SHA256) || !isSha256Hex(info.ManifestSHA256)) return "no SHA-256 of " + info.bundleName;
  return {};
}

}  // namespace lifeshell
