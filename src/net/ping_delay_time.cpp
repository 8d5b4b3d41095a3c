/*
 * Times TCP connection attempts without waiting for them. The Ping constructor parses the address
 * and starts a non-blocking connect, and isDone looks at the socket and records the outcome.
 * PingDelayTime asks once per update, copies the result to delayTime and schedules the next
 * attempt.
 */
#include "net/ping_delay_time.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "platform/log/log.h"

namespace lifeshell {

namespace {

// "a.b.c.d", "a.b.c.d:port", "::1" or "[::1]:port"; only literal addresses, so that no name
// lookup ever blocks the frame.
bool parseAddress(const std::string& text, sockaddr_storage& out, socklen_t& length) {
  std::string host = text;
  int port = 80;
  if (!host.empty() && host.front() == '[') {
    const auto close = host.find(']');
    if (close == std::string::npos) return false;
    if (close + 1 < host.size()) {
      if (host[close + 1] != ':') return false;
      // In "[::1]:8080" the bracket closes at index 4, so the port text starts at index 6 and the
      // host becomes "::1".
      port = std::atoi(host.c_str() + close + 2);
    }
    host = host.substr(1, close - 1);
  } else if (std::count(host.begin(), host.end(), ':') == 1) {
    // Exactly one colon means a host with a port. A bare IPv6 address has at least two, so it
    // skips this branch and keeps port 80.
    const auto colon = host.find(':');
    port = std::atoi(host.c_str() + colon + 1);
    host.resize(colon);
  }
  // atoi gives 0 for text that does not start with a number, so an empty or wordy port is refused
  // here too.
  if (port <= 0 || port > 65535) return false;
  std::memset(&out, 0, sizeof out);
  auto* v4 = reinterpret_cast<sockaddr_in*>(&out);
  if (inet_pton(AF_INET, host.c_str(), &v4->sin_addr) == 1) {
    v4->sin_family = AF_INET;
    v4->sin_port = htons(static_cast<std::uint16_t>(port));
    length = sizeof(sockaddr_in);
    return true;
  }
  auto* v6 = reinterpret_cast<sockaddr_in6*>(&out);
  if (inet_pton(AF_INET6, host.c_str(), &v6->sin6_addr) == 1) {
    v6->sin6_family = AF_INET6;
    v6->sin6_port = htons(static_cast<std::uint16_t>(port));
    length = sizeof(sockaddr_in6);
    return true;
  }
  return false;
}

}  // namespace

Ping::Ping(const std::string& address) : started_(std::chrono::steady_clock::now()) {
  sockaddr_storage target{};
  socklen_t length = 0;
  if (!parseAddress(address, target, length)) {
    platform::log::Warning("Ping: not an address: " + address);
    done_ = true;
    return;
  }
  fd_ = ::socket(target.ss_family, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  if (fd_ < 0) {
    done_ = true;
    return;
  }
  // An immediate answer counts as 0 ms. EINPROGRESS leaves the attempt open for isDone, and any
  // other error ends it with time_ still -1.
  if (::connect(fd_, reinterpret_cast<sockaddr*>(&target), length) == 0 || errno == ECONNREFUSED) {
    done_ = true;
    time_ = 0;
  } else if (errno != EINPROGRESS) {
    done_ = true;
  }
}

Ping::~Ping() {
  // Closes an attempt dropped midway, and also one that finished in the constructor, because
  // isDone then returns before its own close.
  if (fd_ >= 0) ::close(fd_);
}

bool Ping::isDone() {
  if (done_) return true;
  pollfd p{fd_, POLLOUT, 0};
  const auto elapsed = std::chrono::steady_clock::now() - started_;
  // The zero timeout makes this a mere look. A failed attempt also wakes poll, so SO_ERROR has to
  // tell success from failure.
  if (::poll(&p, 1, 0) > 0) {
    int error = 0;
    socklen_t size = sizeof error;
    ::getsockopt(fd_, SOL_SOCKET, SO_ERROR, &error, &size);
    done_ = true;
    // Accepted or refused, the peer answered: either is one round trip.
    if (error == 0 || error == ECONNREFUSED) {
      time_ = static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(elapsed).count());
    }
  } else if (elapsed > kGiveUp) {
    done_ = true;
  }
  if (done_) {
    ::close(fd_);
    // Forgetting the number keeps the destructor from closing a descriptor that may since have
    // been reused.
    fd_ = -1;
  }
  return done_;
}

void PingDelayTime::start() { StartPing(); }

void PingDelayTime::StartPing() { ping = std::make_unique<Ping>(IP); }

void PingDelayTime::update() {
  // ping is null between a result and the next StartPing, so nothing is measured in that pause.
  if (!ping || !ping->isDone()) return;
  delayTime = ping->time();
  ping.reset();
  invoke([this] { StartPing(); }, 1.0);
}

}  // namespace lifeshell
