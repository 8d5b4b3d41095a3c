#pragma once
// A program run by a test as its own child: standard output and error go to files (never to
// the test's own streams), the child dies with the test (also when the test crashes), and
// every wait is bounded in wall time, after which the child is killed.
//
//   testsupport::ChildProcess server;
//   ASSERT_TRUE(server.start(path, {"--http-port", "0"}, dir / "server.out", dir / "server.err"));
//   ...
//   server.stop();                       // SIGTERM, then SIGKILL after the grace time
//   int code = child.wait(std::chrono::seconds(60));   // exit code; kTimedOut after a kill
#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

namespace testsupport {

class ChildProcess {
 public:
  // wait() results other than an exit code (0...255).
  static constexpr int kTimedOut = -1;  // still running at the limit: killed
  static constexpr int kNotStarted = -2;
  // 128 + signal number when the child died of a signal.

  ChildProcess() = default;
  ~ChildProcess();
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;

  // Starts `program` with `args`. False when it could not be started (the reason is in the
  // error file: an exec failure exits with 127).
  bool start(const std::filesystem::path& program, const std::vector<std::string>& args,
             const std::filesystem::path& stdoutFile, const std::filesystem::path& stderrFile);
  bool running();
  pid_t pid() const { return pid_; }

  // Waits for the child to end on its own; kills it when `limit` passes first.
  int wait(std::chrono::milliseconds limit);
  // SIGTERM, then SIGKILL when it has not ended after `grace`. Returns as wait().
  int stop(std::chrono::milliseconds grace = std::chrono::seconds(5));
  // SIGKILL at once.
  void kill();
  // The exit result of a child that has ended (kNotStarted before).
  int result() const { return result_; }

 private:
  bool reap(bool block);
  pid_t pid_ = -1;
  int result_ = kNotStarted;
};

// A port on 127.0.0.1 that was free a moment ago, and whether something accepts on a port.
int freeLoopbackPort();
bool acceptsOnLoopback(int port);

}  // namespace testsupport
