/*
 * Serves deliberately bad HTTP replies on loopback, with one accepting thread and one more thread
 * per connection. A connection answers ordinary file requests in a loop until the first hostile
 * request, which leaves the loop for the reply chosen by the mode. Shutdown depends on stop_,
 * which the loops check between short polls, and on shutting the sockets down before the threads
 * are joined.
 */
#include "support/hostile_server.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <stdexcept>

namespace testsupport {

HostileServer::HostileServer(Mode mode, Options options) : mode_(mode), options_(options) {
  listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (listener_ < 0) throw std::runtime_error("HostileServer: no socket");
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = 0;
  socklen_t length = sizeof address;
  if (::bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || ::listen(listener_, 16) != 0 ||
      ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length) != 0)
    throw std::runtime_error("HostileServer: cannot listen");
  port_ = ntohs(address.sin_port);
  // Started last, because the thread uses the listener and a failed setup must throw before any
  // thread exists.
  acceptor_ = std::thread([this] { acceptLoop(); });
}

HostileServer::~HostileServer() {
  stop_ = true;
  // Once the acceptor has ended, no socket or thread can be added to the lists walked below.
  acceptor_.join();
  {
    std::lock_guard lock(mutex_);
    // Wakes a thread blocked in send() or recv(), which would not see stop_ by itself.
    for (const int fd : sockets_) ::shutdown(fd, SHUT_RDWR);
  }
  for (auto& thread : connections_) thread.join();
  // Closed only after the joins, so a descriptor number cannot be reused while a thread still
  // works with it.
  for (const int fd : sockets_) ::close(fd);
  ::close(listener_);
}

std::string HostileServer::url(const std::string& path) const {
  return "http://127.0.0.1:" + std::to_string(port_) + path;
}

void HostileServer::acceptLoop() {
  while (!stop_) {
    pollfd ready{listener_, POLLIN, 0};
    // The 20 ms limit bounds how long the destructor waits for this loop to notice stop_.
    if (::poll(&ready, 1, 20) <= 0) continue;
    const int fd = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) continue;
    std::lock_guard lock(mutex_);
    sockets_.push_back(fd);
    connections_.emplace_back([this, fd] { serve(fd); });
  }
}

void HostileServer::serve(int fd) {
  std::string pending;
  char buffer[4096];
  for (;;) {
    // The next request head; a body, if any, is never read.
    while (!stop_ && pending.find("\r\n\r\n") == std::string::npos) {
      pollfd ready{fd, POLLIN, 0};
      if (::poll(&ready, 1, 20) <= 0) continue;
      const ssize_t got = ::recv(fd, buffer, sizeof buffer, 0);
      if (got <= 0) return;
      pending.append(buffer, static_cast<std::size_t>(got));
    }
    if (stop_) return;
    // The 4 takes in the blank line that ends the head. Bytes after it stay in pending as the
    // start of the next request.
    const std::size_t end = pending.find("\r\n\r\n") + 4;
    const std::string head = pending.substr(0, end);
    pending.erase(0, end);
    // "GET /a/b?x=1 HTTP/1.1" gives the target "/a/b?x=1" and the path "/a/b".
    const std::size_t start = head.find(' ') + 1;
    const std::string target = head.substr(start, head.find(' ', start) - start);
    const std::string path = target.substr(0, target.find('?'));
    if (options_.hostilePath.empty() || path == options_.hostilePath) break;
    ++requests_;
    std::string body;
    int status = 404;
    // The leading slash is dropped because appending an absolute path would replace root instead
    // of extending it.
    const std::filesystem::path file = options_.root / path.substr(path.empty() ? 0 : 1);
    if (path.find("..") == std::string::npos && std::filesystem::is_regular_file(file)) {
      std::ifstream in(file, std::ios::binary);
      body.assign(std::istreambuf_iterator<char>(in), {});
      status = 200;
    }
    // A HEAD reply states the file's size but carries no body.
    const bool headOnly = head.rfind("HEAD ", 0) == 0;
    const std::string reply = "HTTP/1.1 " + std::to_string(status) + (status == 200 ? " OK" : " Not Found") +
                              "\r\nContent-Length: " + std::to_string(body.size()) + "\r\n\r\n" +
                              (headOnly ? std::string() : body);
    std::string_view rest = reply;
    while (!rest.empty() && !stop_) {
      const ssize_t wrote = ::send(fd, rest.data(), rest.size(), MSG_NOSIGNAL);
      if (wrote <= 0) return;
      rest.remove_prefix(static_cast<std::size_t>(wrote));
    }
  }
  ++requests_;
  // Returns true only when all bytes went out. Just these sends add to sent_, headers included, so
  // file replies are not in bytesSent().
  const auto sendAll = [&](std::string_view bytes) {
    while (!bytes.empty() && !stop_) {
      pollfd ready{fd, POLLOUT, 0};
      if (::poll(&ready, 1, 20) <= 0) continue;
      const ssize_t wrote = ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
      if (wrote <= 0) return false;
      sent_ += static_cast<std::uint64_t>(wrote);
      bytes.remove_prefix(static_cast<std::size_t>(wrote));
    }
    return bytes.empty();
  };
  const std::string chunk(64 * 1024, 'x');
  const auto sendBody = [&](std::uint64_t total) {
    while (total > 0 && !stop_) {
      // The last piece may be short: 100000 bytes go out as 65536 and then 34464.
      const std::size_t now = static_cast<std::size_t>(std::min<std::uint64_t>(total, chunk.size()));
      if (!sendAll(std::string_view(chunk).substr(0, now))) return;
      total -= now;
    }
  };
  switch (mode_) {
    // After the prefix the thread idles until the destructor sets stop_, even if the client has
    // already left.
    case Mode::Stall:
      sendAll("HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(options_.declared) + "\r\n\r\n");
      sendBody(options_.prefix);
      while (!stop_) ::usleep(10000);
      break;
    case Mode::Endless:
      sendAll("HTTP/1.1 200 OK\r\nConnection: close\r\n\r\n");
      sendBody(options_.cap);
      break;
    case Mode::Overlong:
      // Closed afterwards, so the surplus never reads as the answer to a later request.
      sendAll("HTTP/1.1 200 OK\r\nConnection: close\r\nContent-Length: " + std::to_string(options_.declared) +
              "\r\n\r\n");
      // With the default of 1 MiB declared, up to 2 MiB are sent.
      sendBody(options_.declared * 2);
      break;
  }
}

}  // namespace testsupport
