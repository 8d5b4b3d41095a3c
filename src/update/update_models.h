#pragma once
// The user center's update check reply. All of UpdateInfo is text as the server sends it.
#include <optional>
#include <string>
#include <string_view>

namespace lifeshell {

struct UpdateInfo {
  std::string appAssetVersion;  // the current resource version (main checksum)
  std::string appVersion;       // newest application version
  std::string updateContent;
  std::string forceUpgrade;  // decimal text; -1 skips the checks, 1 forces the application update
  std::string url;           // package download address template
  std::string wsserver;      // WebSocket server address
  std::string downloadUrl;   // application download address
};

struct UpdateResponse {
  std::string clientIp;
  std::string success;
  UpdateInfo map;
};

struct UpdateVerData {
  int resultcode = 0;
  std::string message;
  std::optional<UpdateResponse> result;

  // Nothing (with `error`) when the text is not such a reply.
  static std::optional<UpdateVerData> Read(std::string_view json, std::string* error = nullptr);
};

}  // namespace lifeshell
