// What the shell says about its command line and its settings before it starts anything.
#include <gtest/gtest.h>

#include <fstream>

#include "harness.h"

namespace e2e {
namespace {

TEST(CommandLine, VersionAndOutOfRangeLimitsAreSaidPlainly) {
  testsupport::TempDir dir("lifeshell-e2e-cli");
  const CommandRun version = runCommand(dir.path(), {"--version"});
  EXPECT_EQ(version.exitCode, 0);
  // Compared as a whole, so nothing else may appear on standard output.
  EXPECT_EQ(version.out, "lifeshell " LIFESHELL_VERSION "\n");

  struct Case {
    std::vector<std::string> args;
    const char* said;
  };
  // Each option gets a negative value plus one that a lenient parser could let through: "1.5" for
  // a whole number, and "inf", which the standard floating-point parsers accept.
  const Case cases[] = {
      {{"--frames", "-1"}, "--frames: must be a whole number, 0 or more, not \"-1\""},
      {{"--frames", "1.5"}, "--frames: must be a whole number, 0 or more, not \"1.5\""},
      {{"--seconds", "-1"}, "--seconds: must be a number of seconds, 0 or more, not \"-1\""},
      {{"--seconds", "inf"}, "--seconds: must be a number of seconds, 0 or more, not \"inf\""},
  };
  for (const Case& c : cases) {
    const CommandRun run = runCommand(dir.path(), c.args);
    EXPECT_NE(run.exitCode, 0) << c.said;
    EXPECT_NE(run.err.find(c.said), std::string::npos) << run.err;
    // The limit keeps the answer to one short message instead of a full usage text.
    EXPECT_LT(run.err.size(), 200u) << run.err;
  }
}

TEST(CommandLine, AMissingOrEmptyPackagedFolderEndsTheStart) {
  testsupport::TempDir dir("lifeshell-e2e-cli");
  fs::create_directories(dir.path() / "empty");
  // Only "empty" is created; "missing" is just a path, so the two cases get different messages.
  const std::string missing = (dir.path() / "missing").string(), empty = (dir.path() / "empty").string();
  const std::string holds = "it should hold the packages shipped with the application: the folder \"Android\" with "
                            "the main manifest package \"Android/Android\"";
  struct Case {
    std::vector<std::string> args;
    std::string said;
  };
  // The last case passes the temporary folder itself. It contains "empty" and so is not empty, but
  // it has no Android/Android. The frame limit ends a run that wrongly gets past the check.
  const Case cases[] = {
      {{"--frames", "5"}, "lifeshell: no --packaged folder given; " + holds},
      {{"--packaged", missing, "--frames", "5"}, "lifeshell: the --packaged folder " + missing + " does not exist; " + holds},
      {{"--packaged", empty, "--frames", "5"}, "lifeshell: the --packaged folder " + empty + " is empty; " + holds},
      {{"--packaged", dir.path().string(), "--frames", "5"},
       "lifeshell: the --packaged folder " + dir.path().string() + " has no Android/Android; " + holds},
  };
  for (const Case& c : cases) {
    const CommandRun run = runCommand(dir.path(), c.args);
    // Exit code 2 marks a start that was refused because of its setup.
    EXPECT_EQ(run.exitCode, 2) << c.said;
    EXPECT_NE(run.err.find(c.said), std::string::npos) << run.err;
  }
}

TEST(CommandLine, SettingsOfTheWrongTypeOrWithATypoAreNamed) {
  testsupport::TempDir dir("lifeshell-e2e-cli");
  const fs::path settings = dir.path() / "settings.json";
  struct Case {
    const char* json;
    int exitCode;
    const char* said;  // on standard error, or in the log for a warning
  };
  const Case cases[] = {
      {R"({"servers":{"gateway":"file:///etc/passwd"}})", 2,
       "settings: servers.gateway must be an http:// or https:// address, not \"file:///etc/passwd\""},
      {R"({"servers":{"gateway":12}})", 2, "settings: servers.gateway must be a text holding an http:// or https:// address, not 12"},
      {"{\n  \"servers\": {\n    \"gateway\": \"http://127.0.0.1:1\",\n  }\n}", 2, "line 4, column 3: syntax error"},
      {R"({"servers":{"gatway":"http://127.0.0.1:1/gateway"}})", 0,
       "settings: unknown key \"servers.gatway\" is ignored (did you mean \"servers.gateway\"?)"},
  };
  for (const Case& c : cases) {
    {
      // The inner block closes and flushes the file before the shell reads it, and truncating
      // removes the previous case's text.
      std::ofstream out(settings, std::ios::binary | std::ios::trunc);
      out << c.json;
    }
    const fs::path log = dir.path() / "run.log";
    // The packaged folder is a usable one, so a non-zero exit points to the settings. The three
    // frames let the accepted case end by itself.
    const CommandRun run = runCommand(dir.path(), {"--settings", settings.string(), "--packaged", packagedFolder().string(),
                                                   "--data", (dir.path() / "data").string(), "--log", log.string(),
                                                   "--fast", "--frames", "3"});
    EXPECT_EQ(run.exitCode, c.exitCode) << c.json << "\n" << run.err;
    // Errors and warnings end up in different places, so both are searched together and the cases
    // need not say which one applies.
    EXPECT_NE((run.err + readAll(log)).find(c.said), std::string::npos) << run.err << readAll(log);
  }
}

}  // namespace
}  // namespace e2e
