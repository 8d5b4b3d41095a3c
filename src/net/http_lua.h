#pragma once
// Scripts' view of the signed-HTTP pieces: the global tables DataForm, SecurityUtil,
// ZtToolHelper, HttpProcess, HttpMsgType, ErrorCode, the shared constant tables and GongGao.
#include <string>
#include <vector>

struct lua_State;

namespace lifeshell {

struct HttpLuaSettings {
  // The fixed initialisation vector of SecurityUtil.DESDecode (settings "secrets.aesIv").
  std::string aesIv;
  // Folders whose files scripts may hash; downloads from scripts may only write inside
  // `writableFolder`. Paths from scripts that leave these folders are refused.
  std::vector<std::string> readableFolders;
  std::string writableFolder;
};

// Binds everything into the runtime of `L` (with the component GongGao, so the engine's classes
// must be bound first). Call once, from the start-up code.
void RegisterHttpLua(lua_State* L, HttpLuaSettings settings);

// The path `path` (relative paths are taken from `folder`) as an absolute, normalised path
// when it stays inside `folder`, symbolic links resolved as far as they exist; "" otherwise.
std::string PathInsideFolder(const std::string& folder, const std::string& path);

}  // namespace lifeshell
