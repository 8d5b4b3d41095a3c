#pragma once
// The parsed file behind Settings, for the files of this folder only.
#include <boost/json/value.hpp>

#include "platform/settings/settings.h"

namespace platform {

struct Settings::Tree {
  boost::json::value root;
};

}  // namespace platform
