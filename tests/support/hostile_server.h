#pragma once
// A download host that misbehaves on purpose, on 127.0.0.1 at a port the system picks, for
// tests of time-outs and size limits. Every request (whatever its path) gets the same answer:
//
//   testsupport::HostileServer server(testsupport::HostileServer::Mode::Endless);
//   auto request = web.get(server.url("/Android/ui"), {.maxBytes = 1 << 20});
//
// Stall:    headers with a Content-Length of `declared`, `prefix` bytes of it, then nothing
//           until the client gives up (a slow-loris host).
// Endless:  headers without a length, then bytes until the client closes (at most `cap`).
// Overlong: a Content-Length of `declared` and twice that many bytes.
// With `hostilePath` set, only requests for that path misbehave; the others get the file of
// that path below `root` (or a 404), so a host can serve a good list and one bad package.
// Each connection runs on a thread of its own; the destructor closes them all.
#include <atomic>
#include <cstdint>
#include <filesystem>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace testsupport {

class HostileServer {
 public:
  enum class Mode { Stall, Endless, Overlong };
  struct Options {
    std::uint64_t declared = 1 << 20;
    std::uint64_t prefix = 1000;
    std::uint64_t cap = 1ull << 30;  // bounds an endless body even if the client never stops
    std::string hostilePath;          // empty: every path
    std::filesystem::path root;       // files for the other paths
  };

  explicit HostileServer(Mode mode, Options options);
  explicit HostileServer(Mode mode) : HostileServer(mode, Options{}) {}
  ~HostileServer();
  HostileServer(const HostileServer&) = delete;
  HostileServer& operator=(const HostileServer&) = delete;

  std::string url(const std::string& path) const;
  std::uint16_t port() const { return port_; }
  int requestCount() const { return requests_.load(); }
  std::uint64_t bytesSent() const { return sent_.load(); }

 private:
  void acceptLoop();
  void serve(int fd);

  Mode mode_;
  Options options_;
  int listener_ = -1;
  std::uint16_t port_ = 0;
  std::atomic<bool> stop_{false};
  std::atomic<int> requests_{0};
  std::atomic<std::uint64_t> sent_{0};
  std::mutex mutex_;
  std::vector<std::thread> connections_;
  std::vector<int> sockets_;
  std::thread acceptor_;
};

}  // namespace testsupport
