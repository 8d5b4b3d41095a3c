/*
 * Reads the update check's JSON reply into plain structs.
 */
#include "update/update_models.h"

#include "platform/json/mapping.h"

namespace lifeshell {

// A member left out of these lists is invisible to Boost.Describe, and so to the JSON mapping.
BOOST_DESCRIBE_STRUCT(UpdateInfo, (),
                      (appAssetVersion, appVersion, updateContent, forceUpgrade, url, wsserver, downloadUrl))
BOOST_DESCRIBE_STRUCT(UpdateResponse, (), (clientIp, success, map))
BOOST_DESCRIBE_STRUCT(UpdateVerData, (), (resultcode, message, result))

std::optional<UpdateVerData> UpdateVerData::Read(std::string_view json, std::string* error) {
  return platform::json::read<UpdateVerData>(json, error);
}

}  // namespace lifeshell
