#pragma once
// The shell's own version (the project's version in CMake) and the product token it sends as
// the User-Agent of its web requests and WebSocket upgrades.
#include <string>

namespace lifeshell {

const char* shellVersion();
// "lifeshell/<version>"
std::string UserAgent();

}  // namespace lifeshell
