#pragma once
// Base64 of UTF-8 text for the scripts. Unlike SecurityUtil.DecryptBase64, a malformed input is
// an error the caller sees.
#include <string>
#include <string_view>

#include "net/security_util.h"

namespace lifeshell {

class ZtToolHelper {
 public:
  static std::string Base64Encode(std::string_view str);
  static SecurityResult Base64Decode(std::string_view str);
};

}  // namespace lifeshell
