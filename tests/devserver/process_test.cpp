// The executable: the ready line on standard output, and a clean exit on SIGTERM.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>

#include "harness.h"

namespace devserver {
namespace {

const char* kExecutable = LIFESHELL_BINARY_DIR "/tools/devserver/lifeshell-devserver";

struct Child {
  pid_t pid = -1;
  FILE* out = nullptr;
};

// Starts the executable with its standard output connected to a pipe that the returned Child reads
// from.
Child spawn(std::vector<std::string> args) {
  int fds[2];
  if (pipe(fds) != 0) return {};
  Child child;
  child.pid = fork();
  if (child.pid == 0) {
    dup2(fds[1], STDOUT_FILENO);
    close(fds[0]);
    close(fds[1]);
    // execv() needs a null-terminated array. The pointers refer to the strings in `args`, which
    // stay alive until the process image is replaced.
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(kExecutable));
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    execv(kExecutable, argv.data());
    // Reached only when execv() fails. _exit() skips the exit handlers and buffered output
    // inherited from the test process.
    _exit(127);
  }
  // The parent's copy of the write end must be closed, or reading would never reach end of file
  // after the child exits.
  close(fds[1]);
  child.out = fdopen(fds[0], "r");
  return child;
}

// Death by signal is mapped to 128 plus its number, so a child killed by an unhandled SIGTERM
// gives 143 and not 0.
int waitFor(Child& child) {
  int status = 0;
  waitpid(child.pid, &status, 0);
  if (child.out) fclose(child.out);
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

TEST(DevServerProcess, PrintsItsPortsAndStopsOnSigterm) {
  test::TempDir dir;
  dir.write("served/Android/Android.manifest", "CRC: 77\n");
  auto settings = dir.write("settings.json", R"({"secrets": {"signingKey": "processSignKey16"}})");
  Child child = spawn({"--config", LIFESHELL_SOURCE_DIR "/content/devserver/config.json", "--downloads",
                       (dir.path() / "served").string(), "--settings", settings.string(), "--http-port", "0",
                       "--ws-port", "0", "--quiet", "--ports-file", (dir.path() / "ports.json").string()});
  ASSERT_GT(child.pid, 0);
  char line[256] = {};
  // Blocks until the server reports the ports the system picked for the two zeros above.
  ASSERT_TRUE(fgets(line, sizeof line, child.out));
  unsigned http = 0, ws = 0;
  ASSERT_EQ(std::sscanf(line, "lifeshell-devserver ready http=%u ws=%u", &http, &ws), 2) << line;
  EXPECT_NE(http, 0u);
  EXPECT_NE(ws, 0u);

  std::string base = "http://127.0.0.1:" + std::to_string(http);
  auto head = test::request("HEAD", base + "/download/Android/Android.manifest");
  // "CRC: 77\n" is 8 bytes long, and its number must come back below as the asset version.
  EXPECT_EQ(head.headers["content-length"], "8");
  Form form = {{"platform", "android"}};
  EXPECT_NE(test::postForm(base + "/center/tool/upgrade/getAppUpgradeInfo", form, std::string("processSignKey16"))
                .body.find("\"appAssetVersion\":\"77\""),
            std::string::npos);
  EXPECT_NE(test::postForm(base + "/center/tool/upgrade/getAppUpgradeInfo", form, std::string("wrongSigningKey1"))
                .body.find("\"resultcode\":0"),
            std::string::npos);

  kill(child.pid, SIGTERM);
  EXPECT_EQ(waitFor(child), 0);
}

TEST(DevServerProcess, RefusesABadConfig) {
  test::TempDir dir;
  auto config = dir.write("bad.json", R"({"gateway": {"queue": "2,0,-1"}})");
  Child child = spawn({"--config", config.string(), "--quiet"});
  ASSERT_GT(child.pid, 0);
  // A refused config exits with 2, which differs from the 127 of an executable that could not be
  // started.
  EXPECT_EQ(waitFor(child), 2);
}

}  // namespace
}  // namespace devserver
