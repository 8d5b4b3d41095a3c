#pragma once
// The one way tests read a value out of the Lua runtime: a chunk run as a function body in the
// globals, its first result given through tostring.
#include <string>
#include <string_view>

namespace platform::lua {
class Runtime;
}

namespace testsupport {

// RunForText(runtime, "return 1 + 1") is "2"; "<error>" when the chunk does not compile or fails
// (the error is logged as every script error is).
std::string RunForText(platform::lua::Runtime& runtime, std::string_view body, std::string_view chunkName = "test");

}  // namespace testsupport
