#include "platform/settings/settings.h"

#include <gtest/gtest.h>

using platform::Settings;

TEST(Settings, ReadsValuesByDottedPathWithFallbacks) {
  auto s = Settings::parse(R"({"app":{"version":"1.0.5","fps":60},
      "servers":{"gateway":"http://127.0.0.1:1/gateway"},"debug":{"on":true},
      "device":{"metadata":{"TOVIX_GAMEID":"g1","TOVIX_PLATFORM":"p2"}}})");
  ASSERT_TRUE(s);
  EXPECT_EQ(s->text("app.version"), "1.0.5");
  EXPECT_EQ(s->text("app.fps"), "60");
  EXPECT_EQ(s->integer("app.fps"), 60);
  EXPECT_EQ(s->text("servers.gateway"), "http://127.0.0.1:1/gateway");
  EXPECT_EQ(s->text("servers.missing", "none"), "none");
  EXPECT_EQ(s->text("app.version.deeper", "x"), "x");
  EXPECT_TRUE(s->flag("debug.on"));
  EXPECT_FALSE(s->flag("debug.off"));
  EXPECT_EQ(s->keys("device.metadata"), (std::vector<std::string>{"TOVIX_GAMEID", "TOVIX_PLATFORM"}));
  EXPECT_EQ(s->json("device.metadata"), R"({"TOVIX_GAMEID":"g1","TOVIX_PLATFORM":"p2"})");
}

TEST(Settings, RejectsMalformedTextWithAMessage) {
  for (const char* bad : {"{", "[1,2]", "", "{\"a\":}"}) {
    std::string error;
    EXPECT_FALSE(Settings::parse(bad, &error)) << bad;
    EXPECT_FALSE(error.empty()) << bad;
  }
  std::string error;
  EXPECT_FALSE(Settings::loadFile("/nonexistent/settings.json", &error));
  EXPECT_NE(error.find("/nonexistent/settings.json"), std::string::npos);
}
