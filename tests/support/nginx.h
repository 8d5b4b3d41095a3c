#pragma once
// nginx from the system serving one folder on a loopback port picked free just before, in one
// foreground process (no master, no daemon) so a test can also kill it outright.
#include <filesystem>
#include <string>

#include "support/child_process.h"

namespace testsupport {

class Nginx {
 public:
  // `extra` goes into the server block (for example locations answering 500).
  Nginx(std::filesystem::path root, std::filesystem::path workDir, std::string extra = {});
  ~Nginx();
  Nginx(const Nginx&) = delete;
  Nginx& operator=(const Nginx&) = delete;

  bool start();      // false when it did not come up
  void stop();       // SIGTERM, then waits
  void kill();       // SIGKILL, then waits: the server vanishes mid-transfer
  bool running() { return process_.running(); }
  int port() const { return port_; }
  std::string url(const std::string& path = "/") const;

 private:
  std::filesystem::path root_, work_;
  std::string extra_;
  int port_ = 0;
  ChildProcess process_;
};

}  // namespace testsupport
