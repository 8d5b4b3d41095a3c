#include "update/bundle_info.h"

#include "platform/json/mapping.h"

namespace lifeshell {

BOOST_DESCRIBE_STRUCT(BundleInfo, (), (bundleName, CRC, Hash32))
BOOST_DESCRIBE_STRUCT(BundleInfos, (), (crcs))

std::optional<BundleInfos> BundleInfos::Read(std::string_view json, std::string* error) {
  return platform::json::read<BundleInfos>(json, error);
}

std::string BundleInfos::Write() const { return platform::json::write(*this); }

}  // namespace lifeshell
