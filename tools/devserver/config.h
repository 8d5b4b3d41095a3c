#pragma once
// The dev server's behaviour and canned content, read from a small JSON file (see
// docs/devserver.md). Strings in replies may hold "{http}" and "{ws}", replaced by the
// server's own addresses once its ports are known.
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace devserver {

// A request path answered with an HTTP error instead of its reply, `times` times (-1: always).
struct Fault {
  std::string path;
  int status = 503;
  int times = -1;
};

// After the `nth` game message of `code` (over all connections) has been answered: "drop" the
// connection, "close" it cleanly or send "otherlogin" (4503) on it.
struct GameRule {
  int code = 0;
  int nth = 1;
  std::string action;
};

struct Config {
  // Shared key of the request signature; empty: signatures are not checked.
  std::string signingKey;
  // Game API requests must carry a session token issued by the user-center login.
  bool checkToken = true;
  // Game API paths that need no session token (logins and the clock).
  std::vector<std::string> publicPaths = {
      "/app/account/resloginUnqiue", "/app/account/weixinLogin", "/app/account/homeFaceBookLogin",
      "/app/account/homeGoogleLogin", "/app/account/accountLogin", "/app/account/register",
      "/app/system/getNowTime"};

  std::string downloadsRoot;           // folder served below `downloadsPrefix`; empty: none
  std::string downloadsPrefix = "/download";
  std::string platformFolder = "Android";
  std::string mainManifest;            // relative to the root; default "<platform>/<platform>.manifest"

  std::int64_t centerId = 1;
  std::string centerUrl = "{http}/center";
  std::vector<int> queueRanks = {-1};  // successive ranks per device; the last one repeats

  std::string updateJson;               // object merged over the built-in update information
  std::string newsJson;                 // array of announcements; empty: the built-in one
  int lookupCode = 0;                   // "code" of the user-center login result
  std::string serverUrl = "{http}";     // game API base handed out at login
  std::string apiJson;                  // object: path -> envelope parts, merged over built-ins

  int heartbeatMs = 3000;               // server heartbeats (1001); 0: none
  int gameLoginCode = 1;                // code of the login answer for a valid token
  std::string messagesJson;             // object: code -> reply, merged over built-ins
  std::vector<GameRule> gameRules;

  std::vector<Fault> faults;
  bool control = true;                  // the /_dev/ inspection and control routes
};

// Parses config text; relative paths are taken from `baseDir`. Nothing on error, with `error` set.
std::optional<Config> parseConfig(const std::string& text, const std::string& baseDir,
                                  std::string* error);
std::optional<Config> loadConfig(const std::string& path, std::string* error);

}  // namespace devserver
