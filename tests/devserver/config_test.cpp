// The config file: the shipped one loads, and mistakes are reported instead of ignored.
#include <gtest/gtest.h>

#include "config.h"
#include "harness.h"

namespace devserver {
namespace {

TEST(Config, ShippedConfigLoads) {
  std::string error;
  // The macro is a string literal joined to the path, so the test does not depend on the working
  // directory.
  auto config = loadConfig(LIFESHELL_SOURCE_DIR "/content/devserver/config.json", &error);
  ASSERT_TRUE(config) << error;
  EXPECT_EQ(config->queueRanks, (std::vector<int>{2, 0, -1}));
  EXPECT_EQ(config->heartbeatMs, 3000);
  EXPECT_TRUE(config->signingKey.empty());  // the key comes from the shell's settings
}

TEST(Config, ReadsValuesAndResolvesTheDownloadFolder) {
  std::string error;
  // The text also has a comma after its last entry, which the parser must accept along with the
  // comment. The second argument is the folder that a relative `root` is resolved against.
  auto config = parseConfig(R"({
      // comments are allowed
      "signingKey": "0123456789abcdef",
      "downloads": {"root": "server/set", "prefix": "/files/"},
      "gateway": {"centerId": 7, "queue": [5, -1]},
      "game": {"heartbeatMs": 0, "messages": {"4506": {"code": 4506, "body": [{"int": 1}, {"text": null}]},
                                             "4505": null},
               "after": [{"code": 4501, "nth": 2, "action": "drop"}]},
      "faults": [{"path": "/gateway/gateway/logic/queue", "status": 502, "times": 2}],
    })",
                            "/base", &error);
  ASSERT_TRUE(config) << error;
  EXPECT_EQ(config->signingKey, "0123456789abcdef");
  EXPECT_EQ(config->downloadsRoot, "/base/server/set");
  // The closing slash of "/files/" is cut off.
  EXPECT_EQ(config->downloadsPrefix, "/files");
  EXPECT_EQ(config->centerId, 7);
  EXPECT_EQ(config->queueRanks, (std::vector<int>{5, -1}));
  // Zero is a valid heartbeat setting; the mistakes below show that -1 is refused.
  EXPECT_EQ(config->heartbeatMs, 0);
  ASSERT_EQ(config->gameRules.size(), 1u);
  EXPECT_EQ(config->gameRules[0].nth, 2);
  EXPECT_EQ(config->gameRules[0].action, "drop");
  ASSERT_EQ(config->faults.size(), 1u);
  EXPECT_EQ(config->faults[0].status, 502);
  EXPECT_EQ(config->faults[0].times, 2);
}

// Each text holds one mistake, and the message must name the setting at fault. Keys are matched by
// exact case, so "signingkey" counts as unknown, and a wrong type such as "1" for an integer is
// refused, not converted.
TEST(Config, ReportsMistakes) {
  struct Case {
    const char* text;
    // Only this part is searched for, so the wording around it may change without breaking the
    // test.
    const char* error;  // part of the message
  };
  const Case cases[] = {
      {"{", "not valid JSON"},
      {"[]", "must be an object"},
      {R"({"signingkey": "x"})", "unknown key \"signingkey\""},
      {R"({"gateway": {"queue": []}})", "gateway.queue"},
      {R"({"gateway": {"centerId": "1"}})", "gateway.centerId must be an integer"},
      {R"({"downloads": {"prefix": "download"}})", "downloads.prefix"},
      {R"({"downloads": {"platform": "../x"}})", "downloads.platform"},
      {R"({"game": {"messages": {"abc": {}}}})", "game.messages.abc"},
      {R"({"game": {"messages": {"4505": {"body": [{"float": 1}]}}}})", "game.messages.4505.body"},
      {R"({"game": {"heartbeatMs": -1}})", "heartbeatMs"},
      {R"({"api": {"app/x": {}}})", "api.app/x"},
      {R"({"api": {"/app/x": {"results": 1}}})", "unknown key results"},
      {R"({"faults": [{"path": "/x", "status": 200}]})", "status from 400 to 599"},
      {R"({"game": {"after": [{"code": 4501, "action": "explode"}]}})", "game.after"},
  };
  for (const auto& c : cases) {
    std::string error;
    // A refused config yields no object at all, so a caller cannot go on with half of its
    // settings.
    EXPECT_FALSE(parseConfig(c.text, "", &error)) << c.text;
    EXPECT_NE(error.find(c.error), std::string::npos) << c.text << " gave: " << error;
  }
  std::string error;
  // A file that cannot be read is reported differently from one that is read but cannot be parsed.
  EXPECT_FALSE(loadConfig("/nonexistent/devserver.json", &error));
  EXPECT_NE(error.find("cannot read"), std::string::npos);
}

}  // namespace
}  // namespace devserver
