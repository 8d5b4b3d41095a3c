/*
 * Builds the version and User-Agent strings from the LIFESHELL_VERSION macro.
 */
#include "shell_version.h"

namespace lifeshell {

const char* shellVersion() { return LIFESHELL_VERSION; }

std::string UserAgent() { return std::string("lifeshell/") + shellVersion(); }

}  // namespace lifeshell
