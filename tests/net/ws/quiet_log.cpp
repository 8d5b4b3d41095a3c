// The client logs a warning per received frame; on the console only errors are worth seeing
// here. Captures still see every line.
#include <gtest/gtest.h>

#include "platform/log/log.h"

namespace {

class QuietLog : public ::testing::Environment {
 public:
  void SetUp() override { platform::log::configure({.console = true, .minimum = platform::log::Level::Error}); }
};

const auto* const kQuiet = ::testing::AddGlobalTestEnvironment(new QuietLog);

}  // namespace
