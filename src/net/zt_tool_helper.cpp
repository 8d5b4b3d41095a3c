/*
 * Wraps the platform's Base64 functions for text, passing decoded bytes through ReadUtf8 and
 * handing the reason for a failure back to the caller.
 */
#include "net/zt_tool_helper.h"

#include "platform/crypto/crypto.h"

namespace lifeshell {

std::string ZtToolHelper::Base64Encode(std::string_view str) {
  return platform::crypto::base64Encode(str);
}

SecurityResult ZtToolHelper::Base64Decode(std::string_view str) {
  auto decoded = platform::crypto::base64Decode(str);
  if (!decoded.ok()) return {{}, std::move(decoded.error)};
  return {ReadUtf8(decoded.data), {}};
}

}  // namespace lifeshell
