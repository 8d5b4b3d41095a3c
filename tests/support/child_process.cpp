/*
 * Forks a program with its output sent to files and tracks it by one pid and one result. start()
 * launches the child, and reap() is where waitpid() collects it and its status becomes the result;
 * running(), wait(), stop() and kill() all end up there. A positive pid_ means a child still has
 * to be collected, and once it has been, the stored result is returned. Two free functions find a
 * loopback port and probe one.
 */
#include "support/child_process.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <thread>

namespace testsupport {

namespace {

// A child killed by SIGKILL (9) gives 137, as in a shell.
int resultOf(int status) {
  if (WIFEXITED(status)) return WEXITSTATUS(status);
  if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
  return ChildProcess::kTimedOut;
}

// In the child between fork and exec: only async-signal-safe calls.
[[noreturn]] void execChild(const char* program, char* const* argv, const char* out, const char* err,
                            pid_t parent) {
  // The child must not outlive the test, even when the test crashes.
  ::prctl(PR_SET_PDEATHSIG, SIGKILL);
  // If the parent died before prctl() took effect, no death signal would come; a changed parent
  // pid reveals that case.
  if (::getppid() != parent) ::_exit(126);
  const int in = ::open("/dev/null", O_RDONLY);
  const int o = ::open(out, O_WRONLY | O_CREAT | O_TRUNC, 0644);
  const int e = ::open(err, O_WRONLY | O_CREAT | O_TRUNC, 0644);
  if (in < 0 || o < 0 || e < 0) ::_exit(126);
  ::dup2(in, STDIN_FILENO);
  ::dup2(o, STDOUT_FILENO);
  ::dup2(e, STDERR_FILENO);
  ::close_range(3, ~0U, 0);  // the test's sockets and pipes (ctest's among them) stay with the test
  ::execv(program, argv);
  ::_exit(127);
}

}  // namespace

ChildProcess::~ChildProcess() { kill(); }

bool ChildProcess::start(const std::filesystem::path& program, const std::vector<std::string>& args,
                         const std::filesystem::path& stdoutFile, const std::filesystem::path& stderrFile) {
  // A child from an earlier start() is killed and collected first, or its pid would be lost.
  kill();
  // Everything the child needs is prepared before fork: the child may not allocate.
  const std::string path = program.string(), out = stdoutFile.string(), err = stderrFile.string();
  std::vector<std::string> words = args;
  // These pointers lead into path and words, so both must stay unchanged until exec.
  std::vector<char*> argv;
  argv.push_back(const_cast<char*>(path.c_str()));
  for (auto& word : words) argv.push_back(word.data());
  argv.push_back(nullptr);
  const pid_t parent = ::getpid();
  const pid_t child = ::fork();
  if (child == 0) execChild(path.c_str(), argv.data(), out.c_str(), err.c_str(), parent);
  if (child < 0) return false;
  pid_ = child;
  result_ = kNotStarted;
  return true;
}

bool ChildProcess::reap(bool block) {
  if (pid_ <= 0) return true;
  int status = 0;
  const pid_t done = ::waitpid(pid_, &status, block ? 0 : WNOHANG);
  // With WNOHANG a running child gives 0, so pid_ is kept for the next try.
  if (done != pid_) return false;
  result_ = resultOf(status);
  pid_ = -1;
  return true;
}

bool ChildProcess::running() { return !reap(false); }

int ChildProcess::wait(std::chrono::milliseconds limit) {
  if (pid_ <= 0) return result_;
  const auto end = std::chrono::steady_clock::now() + limit;
  while (!reap(false)) {
    if (std::chrono::steady_clock::now() >= end) {
      kill();
      // Replaces the 137 that kill() has just stored through reap().
      result_ = kTimedOut;
      return result_;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return result_;
}

// A child that dies of SIGTERM (15) gives 143; one that outlasts the grace time gives kTimedOut.
int ChildProcess::stop(std::chrono::milliseconds grace) {
  if (pid_ <= 0) return result_;
  ::kill(pid_, SIGTERM);
  return wait(grace);
}

void ChildProcess::kill() {
  if (pid_ <= 0) return;
  ::kill(pid_, SIGKILL);
  reap(true);
}

// Binding to port 0 lets the kernel choose. The result is 0 on failure, and another process may
// take the port once it is closed here.
int freeLoopbackPort() {
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = 0;
  socklen_t length = sizeof address;
  int port = 0;
  if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
      ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) == 0)
    port = ntohs(address.sin_port);
  ::close(fd);
  return port;
}

bool acceptsOnLoopback(int port) {
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = htons(static_cast<std::uint16_t>(port));
  const bool ok = ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
  ::close(fd);
  return ok;
}

}  // namespace testsupport
