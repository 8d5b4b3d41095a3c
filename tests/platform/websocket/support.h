#pragma once
// Helpers shared by the WebSocket tests: a peer process we did not write, test certificates,
// and a bounded wait that pumps an event loop.
#include "test_server.h"

#include <functional>
#include <string>

namespace testing_ws {

// Debian's python3-autobahn serving autobahn_peer.py on a loopback port. /usr/bin/python3 is
// named explicitly: another python3 earlier on PATH lacks the package.
class PythonPeer {
 public:
  PythonPeer();
  ~PythonPeer();  // kills the process if it still runs
  PythonPeer(const PythonPeer&) = delete;
  PythonPeer& operator=(const PythonPeer&) = delete;

  bool started() const { return port_ != 0; }
  unsigned short port() const { return port_; }
  std::string url() const { return "ws://127.0.0.1:" + std::to_string(port_) + "/"; }
  void kill();  // SIGKILL, as when the server machine dies

 private:
  int pid_ = -1;
  unsigned short port_ = 0;
};

// Self-signed certificates made once per run with the openssl command line.
struct Certificates {
  TlsFiles localhost;  // CN and subjectAltName localhost, 127.0.0.1
  TlsFiles other;      // for "other.test" only
};
const Certificates& certificates();

// A fresh empty folder under the system's temporary folder.
std::string makeTempDir(const std::string& prefix);

// Calls `step` until `done` holds or `seconds` of wall time pass (a safety net for a broken
// build, not a timing assertion). Returns `done()`.
bool waitUntil(const std::function<void()>& step, const std::function<bool()>& done, double seconds = 10);

}  // namespace testing_ws
