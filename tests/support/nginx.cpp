/*
 * Runs nginx as a child process on a configuration written afresh at each start. start() ends an
 * earlier process, takes a new free port, writes nginx.conf into the work folder, launches nginx
 * and returns once the port accepts connections. A url() taken before a restart may therefore name
 * an old port.
 */
#include "support/nginx.h"

#include <chrono>
#include <fstream>
#include <thread>

namespace testsupport {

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
    // The inner block closes the file, and so flushes it, before nginx reads it.
    std::ofstream conf(work_ / "nginx.conf", std::ios::trunc);
    conf << "daemon off;\nmaster_process off;\nworker_processes 1;\n"
         << "pid " << w << "/nginx.pid;\nerror_log " << w << "/error.log;\n"
         << "events { worker_connections 256; }\n"
         << "http {\n  access_log off;\n  client_body_temp_path " << w << "/body;\n"
         << "  types { application/octet-stream bin; }\n  default_type application/octet-stream;\n"
         << "  server {\n    listen 127.0.0.1:" << port_ << ";\n    root " << root_.string() << ";\n"
         << extra_ << "\n  }\n}\n";
  }
  if (!process_.start("/usr/sbin/nginx", {"-p", w + "/", "-c", w + "/nginx.conf", "-e", w + "/error.log"},
                      work_ / "nginx.out", work_ / "nginx.err"))
    return false;
  // Up to 500 tries 10 ms apart, about 5 seconds; a child that exits early ends the wait at once.
  for (int i = 0; i < 500; ++i) {
    if (acceptsOnLoopback(port_)) return true;
    if (!process_.running()) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  kill();
  return false;
}

void Nginx::stop() { process_.stop(); }

void Nginx::kill() { process_.kill(); }

}  // namespace testsupport
