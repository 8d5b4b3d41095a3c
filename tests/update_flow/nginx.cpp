#include "nginx.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <thread>

namespace updateflow {

namespace {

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

bool accepts(int port) {
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = htons(static_cast<std::uint16_t>(port));
  const bool ok = ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
  ::close(fd);
  return ok;
}

}  // namespace

Nginx::Nginx(std::filesystem::path root, std::filesystem::path workDir, std::string extra)
    : root_(std::move(root)), work_(std::move(workDir)), extra_(std::move(extra)) {}

Nginx::~Nginx() { stop(); }

std::string Nginx::url(const std::string& path) const {
  return "http://127.0.0.1:" + std::to_string(port_) + path;
}

bool Nginx::start() {
  stop();
  std::filesystem::create_directories(work_);
  port_ = freeLoopbackPort();
  const std::string w = work_.string();
  {
    std::ofstream conf(work_ / "nginx.conf", std::ios::trunc);
    conf << "daemon off;\nmaster_process off;\nworker_processes 1;\n"
         << "pid " << w << "/nginx.pid;\nerror_log " << w << "/error.log;\n"
         << "events { worker_connections 256; }\n"
         << "http {\n  access_log off;\n  client_body_temp_path " << w << "/body;\n"
         << "  types { application/octet-stream bin; }\n  default_type application/octet-stream;\n"
         << "  server {\n    listen 127.0.0.1:" << port_ << ";\n    root " << root_.string() << ";\n"
         << extra_ << "\n  }\n}\n";
  }
  // Built before the fork: the child of a threaded process may only make async-signal-safe calls.
  const std::string prefix = w + "/";
  const std::string conf = w + "/nginx.conf";
  const std::string log = w + "/error.log";
  const pid_t parent = ::getpid();
  const pid_t child = ::fork();
  if (child == 0) {
    // Ends with the test even when the test is killed (a time-out), so no server is left behind.
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (::getppid() != parent) ::_exit(127);
    // The test owns this process: nothing of ctest's pipes may outlive it in nginx's hands, so
    // its standard streams go to /dev/null (nginx writes its own log to error.log).
    const int null = ::open("/dev/null", O_RDWR | O_CLOEXEC);
    if (null >= 0) {
      ::dup2(null, STDIN_FILENO);
      ::dup2(null, STDOUT_FILENO);
      ::dup2(null, STDERR_FILENO);
    }
    ::close_range(3, ~0U, 0);  // sockets and pipes of the test stay with the test
    ::execl("/usr/sbin/nginx", "nginx", "-p", prefix.c_str(), "-c", conf.c_str(), "-e", log.c_str(),
            static_cast<char*>(nullptr));
    ::_exit(127);
  }
  if (child < 0) return false;
  pid_ = child;
  for (int i = 0; i < 500; ++i) {
    if (accepts(port_)) return true;
    int status = 0;
    if (::waitpid(pid_, &status, WNOHANG) == pid_) {
      pid_ = -1;
      return false;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  kill();
  return false;
}

void Nginx::stop() {
  if (pid_ <= 0) return;
  ::kill(pid_, SIGTERM);
  int status = 0;
  ::waitpid(pid_, &status, 0);
  pid_ = -1;
}

void Nginx::kill() {
  if (pid_ <= 0) return;
  ::kill(pid_, SIGKILL);
  int status = 0;
  ::waitpid(pid_, &status, 0);
  pid_ = -1;
}

}  // namespace updateflow
