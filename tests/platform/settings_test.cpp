/*
 * Feeds JSON text to the settings reader and checks what comes out: typed values, error strings or
 * a report on the keys. The first three tests call Settings::parse and the getters directly. The
 * later ones pass their JSON through check(), which parses it and holds it against the small
 * kTable. Their expected strings quote that table's paths, so a changed row there changes the
 * messages expected further down.
 */
#include "platform/settings/settings.h"
#include "platform/settings/settings_keys.h"

#include <gtest/gtest.h>

using platform::Settings;

TEST(Settings, ReadsValuesByDottedPathWithFallbacks) {
  auto s = Settings::parse(R"({"app":{"version":"1.0.5","fps":60},
      "servers":{"gateway":"http://127.0.0.1:1/gateway"},"debug":{"on":true},
      "device":{"metadata":{"TOVIX_GAMEID":"g1","TOVIX_PLATFORM":"p2"}}})");
  ASSERT_TRUE(s);
  EXPECT_EQ(s->text("app.version"), "1.0.5");
  // A number can be read through either getter: 60 comes back as the text "60" and as the integer
  // 60.
  EXPECT_EQ(s->text("app.fps"), "60");
  EXPECT_EQ(s->integer("app.fps"), 60);
  EXPECT_EQ(s->text("servers.gateway"), "http://127.0.0.1:1/gateway");
  EXPECT_EQ(s->text("servers.missing", "none"), "none");
  // app.version holds a text, so a path that continues below it finds nothing and gives the
  // fallback, as a missing key does.
  EXPECT_EQ(s->text("app.version.deeper", "x"), "x");
  EXPECT_TRUE(s->flag("debug.on"));
  EXPECT_FALSE(s->flag("debug.off"));
  // The expected order is both the document's and the alphabetical one, so this line does not tell
  // the two apart.
  EXPECT_EQ(s->keys("device.metadata"), (std::vector<std::string>{"TOVIX_GAMEID", "TOVIX_PLATFORM"}));
  EXPECT_EQ(s->json("device.metadata"), R"({"TOVIX_GAMEID":"g1","TOVIX_PLATFORM":"p2"})");
}

TEST(Settings, RejectsMalformedTextWithAMessage) {
  // "[1,2]" is valid JSON; its refusal shows that the root has to be an object.
  for (const char* bad : {"{", "[1,2]", "", "{\"a\":}"}) {
    std::string error;
    EXPECT_FALSE(Settings::parse(bad, &error)) << bad;
    EXPECT_FALSE(error.empty()) << bad;
  }
  std::string error;
  EXPECT_FALSE(Settings::loadFile("/nonexistent/settings.json", &error));
  EXPECT_NE(error.find("/nonexistent/settings.json"), std::string::npos);
}

TEST(Settings, ASyntaxErrorNamesItsLineAndColumn) {
  struct Case {
    const char* text;
    const char* place;
  };
  for (const Case& c : {Case{"{\n  \"app\": {\"version\": 1,,}\n}", "line 2, column 24"},
                        Case{"{\"a\": 1}\n\n  x", "line 3, column 3"}, Case{"{\"a\":\n", "line 2, column 1"}}) {
    std::string error;
    EXPECT_FALSE(Settings::parse(c.text, &error));
    // rfind with position 0 can match only at the start, so the message has to begin with the
    // place.
    EXPECT_EQ(error.rfind(c.place, 0), 0u) << error;
  }
}

namespace {

using platform::SettingKey;
using platform::SettingType;

// Defaults are written as text whatever the type. The first row alone fills the fifth field, which
// ends the warning for a missing key; the absence of net.maxFrameBytes therefore passes silently
// in the next test.
constexpr SettingKey kTable[] = {
    {"servers.gateway", SettingType::Address, "https://127.0.0.1/gateway", "the gateway", "the placeholder is used"},
    {"servers.runMode", SettingType::Text, "Release", "which address"},
    {"net.maxFrameBytes", SettingType::Integer, "16777216", "largest frame"},
    {"device.screen.dpi", SettingType::Number, "480", "density"},
    {"debug.on", SettingType::Flag, "false", "debugging"},
    {"device.metadata", SettingType::Object, "", "manifest metadata"},
};

platform::SettingsReport check(const std::string& json) {
  auto s = Settings::parse(json);
  EXPECT_TRUE(s) << json;
  // After a failed parse the test is already marked failed; the empty report lets the caller go on
  // without dereferencing null.
  return s ? platform::CheckSettings(*s, kTable) : platform::SettingsReport{};
}

}  // namespace

TEST(SettingsKeys, UnknownKeysAreNamedWithTheClosestKnownOne) {
  // Names below device.metadata are free because its type is Object, so "any.name" draws no
  // warning. An unknown section is named once, without its children.
  const auto report = check(R"({"servers":{"gatway":"http://127.0.0.1/g","runMode":"Demo"},"nett":{"x":1},
      "device":{"metadata":{"any.name":"v"},"screen":{"dpi":2.5}},"debug":{"on":true}})");
  EXPECT_TRUE(report.ok());
  EXPECT_EQ(report.warnings,
            (std::vector<std::string>{
                "settings: unknown key \"servers.gatway\" is ignored (did you mean \"servers.gateway\"?)",
                "settings: unknown key \"nett\" is ignored",
                "settings: servers.gateway is missing: the placeholder is used"}));
}

TEST(SettingsKeys, WrongTypesAndNonWebAddressesAreRefused) {
  struct Case {
    const char* json;
    const char* error;
  };
  const Case cases[] = {
      {R"({"servers":{"gateway":12}})", "settings: servers.gateway must be a text holding an http:// or https:// address, not 12"},
      {R"({"servers":{"gateway":"file:///etc/passwd"}})", "settings: servers.gateway must be an http:// or https:// address, not \"file:///etc/passwd\""},
      {R"({"servers":{"gateway":"/tmp/gateway"}})", "settings: servers.gateway must be an http:// or https:// address, not \"/tmp/gateway\""},
      {R"({"servers":{"gateway":"http://"}})", "settings: servers.gateway must be an http:// or https:// address, not \"http://\""},
      {R"({"servers":"http://127.0.0.1"})", "settings: servers must be an object, not \"http://127.0.0.1\""},
      {R"({"net":{"maxFrameBytes":"big"}})", "settings: net.maxFrameBytes must be a whole number, not \"big\""},
      {R"({"net":{"maxFrameBytes":true}})", "settings: net.maxFrameBytes must be a whole number, not true"},
      {R"({"device":{"screen":{"dpi":"480"}}})", "settings: device.screen.dpi must be a number, not \"480\""},
      {R"({"debug":{"on":1}})", "settings: debug.on must be true or false, not 1"},
      {R"({"device":{"metadata":[]}})", "settings: device.metadata must be an object, not []"},
      {R"({"servers":{"runMode":0}})", "settings: servers.runMode must be a text, not 0"},
  };
  for (const Case& c : cases) {
    const auto report = check(c.json);
    // Comparing the whole vector also rules out a second error: a text in place of "servers" is
    // reported once, not again for the keys below it.
    EXPECT_EQ(report.errors, std::vector<std::string>{c.error}) << c.json;
  }
  // An upper-case scheme is accepted, 2e3 counts as the whole number 2000, and null is no type
  // error.
  for (const char* fine : {R"({"servers":{"gateway":"HTTPS://example.test:8/g"}})", R"({"net":{"maxFrameBytes":2e3}})",
                           R"({"servers":{"gateway":null}})"})
    EXPECT_TRUE(check(fine).ok()) << fine;
}

TEST(SettingsKeys, TheTableReadsAsMarkdown) {
  // first(2) keeps the gateway and runMode rows. The fifth field of the gateway row does not show
  // up in the Markdown.
  const std::string text = platform::SettingKeysMarkdown(std::span(kTable).first(2));
  EXPECT_EQ(text,
            "| key | type | default | meaning |\n|---|---|---|---|\n"
            "| `servers.gateway` | http(s) address | `https://127.0.0.1/gateway` | the gateway |\n"
            "| `servers.runMode` | text | `Release` | which address |\n");
}
