/*
 * Runs an outside peer process, makes TLS certificates with the openssl command, and pumps a step
 * function until a condition holds. The peer picks its port and prints it as its first line; the
 * constructor blocks on a pipe until that line or the end of output arrives. A failed start leaves
 * the port at 0 and throws nothing, so callers must ask started() first. Failure to make a
 * certificate does throw.
 */
#include "support.h"

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <thread>

extern char** environ;

namespace testing_ws {

PythonPeer::PythonPeer() {
  int out[2];
  if (pipe(out) != 0) return;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
  posix_spawn_file_actions_addclose(&actions, out[0]);
  const std::string script = std::string(LIFESHELL_SOURCE_DIR) + "/tests/platform/websocket/autobahn_peer.py";
  char python[] = "/usr/bin/python3";
  char unbuffered[] = "-u";
  std::string scriptArg = script;
  char* argv[] = {python, unbuffered, scriptArg.data(), nullptr};
  const int rc = posix_spawn(&pid_, python, &actions, nullptr, argv, environ);
  posix_spawn_file_actions_destroy(&actions);
  // The parent must give up its write end: otherwise a child that dies without printing would
  // never produce an end of file, and the read loop would hang.
  close(out[1]);
  if (rc != 0) {
    pid_ = -1;
    close(out[0]);
    return;
  }
  std::string line;
  char c;
  while (read(out[0], &c, 1) == 1 && c != '\n') line += c;
  close(out[0]);
  // Empty or non-numeric output gives 0, which leaves port_ unset.
  const int port = std::atoi(line.c_str());
  if (port > 0 && port < 65536) port_ = static_cast<unsigned short>(port);
}

PythonPeer::~PythonPeer() { kill(); }

void PythonPeer::kill() {
  if (pid_ <= 0) return;
  ::kill(pid_, SIGKILL);
  int status = 0;
  // Collects the dead child so that no zombie remains. Clearing pid_ afterwards turns a second
  // call, such as the destructor's, into a no-op.
  waitpid(pid_, &status, 0);
  pid_ = -1;
}

std::string makeTempDir(const std::string& prefix) {
  static std::atomic<int> counter{0};
  const auto dir = std::filesystem::temp_directory_path() /
                   (prefix + "_" + std::to_string(getpid()) + "_" + std::to_string(counter++));
  // Clears leftovers from an earlier process that had the same id.
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir);
  return dir.string();
}

namespace {

TlsFiles makeCertificate(const std::string& dir, const std::string& name, const std::string& altNames) {
  TlsFiles files{dir + "/" + name + ".crt", dir + "/" + name + ".key"};
  const std::string command = "openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -days 2"
                              " -subj /CN=" + name + " -addext subjectAltName=" + altNames +
                              " -keyout " + files.key + " -out " + files.certificate + " 2>/dev/null";
  if (std::system(command.c_str()) != 0) throw std::runtime_error("openssl failed: " + command);
  return files;
}

}  // namespace

const Certificates& certificates() {
  // Built on the first call and shared afterwards; C++ makes this initialisation thread-safe.
  static const Certificates made = [] {
    const std::string dir = makeTempDir("lifeshell_ws_certs");
    return Certificates{makeCertificate(dir, "localhost", "DNS:localhost,IP:127.0.0.1"),
                        makeCertificate(dir, "other.test", "DNS:other.test")};
  }();
  return made;
}

bool waitUntil(const std::function<void()>& step, const std::function<bool()>& done, double seconds) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
  // The condition is tested before the clock, so success at the deadline still counts, and step is
  // not called if the condition already holds.
  while (!done()) {
    if (std::chrono::steady_clock::now() > end) return false;
    step();
  }
  return true;
}

}  // namespace testing_ws
