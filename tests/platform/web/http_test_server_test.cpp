// The loopback test server spoken to over a raw socket, for what a polite client never does.
#include "support/http_test_server.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <string>

using testsupport::HttpReply;
using testsupport::HttpTestServer;

namespace {

// A blocking TCP client that sends bytes exactly as given, so a test can pipeline requests or hold
// back a body. `received_` grows over the whole connection, so readUntil() returns everything read
// so far, not just the latest reply.
class RawClient {
 public:
  explicit RawClient(std::uint16_t port) : fd_(::socket(AF_INET, SOCK_STREAM, 0)) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(port);
    // ASSERT macros can't be used in a constructor, so the result is kept for the test to check.
    connected_ = ::connect(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    timeval timeout{5, 0};
    // Without this a server that stays silent would block recv() for good; with it recv() returns
    // -1 after 5 s.
    setsockopt(fd_, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
  }
  ~RawClient() { ::close(fd_); }
  bool connected() const { return connected_; }
  void send(const std::string& bytes) {
    // A failed ASSERT returns from this method only; the calling test goes on.
    ASSERT_EQ(::send(fd_, bytes.data(), bytes.size(), 0), static_cast<ssize_t>(bytes.size()));
  }
  // Reads until `marker` has been seen `count` times, or the peer closes, or 5 s pass.
  std::string readUntil(const std::string& marker, int count = 1) {
    // Rescans all text received, so a marker split between two reads is still found.
    auto seen = [&] {
      int found = 0;
      for (auto at = received_.find(marker); at != std::string::npos;
           at = received_.find(marker, at + 1))
        ++found;
      return found;
    };
    char buffer[4096];
    while (seen() < count) {
      const ssize_t n = ::recv(fd_, buffer, sizeof buffer, 0);
      // 0 means the peer closed and a negative value an error or the timeout; in each case the
      // caller gets what has arrived.
      if (n <= 0) break;
      received_.append(buffer, static_cast<std::size_t>(n));
    }
    return received_;
  }
  // True only for an orderly close: a timeout gives -1. It consumes a waiting byte, so read the
  // reply to its end first.
  bool closedByPeer() {
    char byte;
    return ::recv(fd_, &byte, 1, 0) == 0;
  }

 private:
  int fd_;
  bool connected_ = false;
  std::string received_;
};

TEST(HttpTestServer, AnswersPipelinedRequestsInOrderAndRecordsThem) {
  HttpTestServer server;
  // The delay makes the first reply the slowest, so a server that answered as soon as each reply
  // was ready would break the order.
  server.route("GET", "/a", {.body = "first", .delaySeconds = 0.05});
  server.handle("POST", "/b", [](const testsupport::HttpRequestRecord& r) {
    return HttpReply::text("got " + r.body + " " + r.header("x-tag"));
  });
  RawClient client(server.port());
  ASSERT_TRUE(client.connected());
  // All three requests leave in one send. Content-Length: 5 is what separates "hello" from the GET
  // that follows it.
  client.send(
      "GET /a?x=1 HTTP/1.1\r\nHost: t\r\n\r\n"
      "POST /b HTTP/1.1\r\nHost: t\r\nX-Tag: two\r\nContent-Length: 5\r\n\r\nhello"
      "GET /missing HTTP/1.1\r\nHost: t\r\n\r\n");
  // Three blank lines mean three complete header blocks, with the first two bodies in between; the
  // last body may still be on its way.
  const std::string replies = client.readUntil("\r\n\r\n", 3);
  const auto first = replies.find("first");
  const auto second = replies.find("got hello two");
  const auto third = replies.find("HTTP/1.1 404 Not Found");
  ASSERT_NE(first, std::string::npos) << replies;
  ASSERT_NE(second, std::string::npos) << replies;
  ASSERT_NE(third, std::string::npos) << replies;
  EXPECT_LT(first, second);
  EXPECT_LT(second, third);

  const auto records = server.requests();
  ASSERT_EQ(records.size(), 3u);
  EXPECT_EQ(records[0].target, "/a?x=1");
  EXPECT_EQ(records[0].query, "x=1");
  EXPECT_EQ(records[1].body, "hello");
  EXPECT_EQ(records[2].path, "/missing");
  EXPECT_EQ(server.connectionCount(), 1u);
}

TEST(HttpTestServer, HonoursExpectContinueAndClosesForHttp10) {
  HttpTestServer server;
  server.handle("POST", "/up", [](const testsupport::HttpRequestRecord& r) {
    return HttpReply::text(std::to_string(r.body.size()));
  });
  {
    RawClient client(server.port());
    client.send(
        "POST /up HTTP/1.1\r\nHost: t\r\nContent-Length: 3\r\nExpect: 100-continue\r\n\r\n");
    // The body is held back until the interim reply arrives, so the server has to send it on the
    // headers alone.
    EXPECT_NE(client.readUntil("100 Continue").find("HTTP/1.1 100 Continue\r\n\r\n"),
              std::string::npos);
    client.send("abc");
    // The buffer still holds the 100 reply. The marker's trailing 3, the size of "abc", matches
    // only where the final reply's body begins.
    EXPECT_NE(client.readUntil("\r\n\r\n3").find("Content-Length: 1\r\n"), std::string::npos);
  }
  RawClient old(server.port());
  old.send("GET /up HTTP/1.0\r\n\r\n");
  EXPECT_NE(old.readUntil("not found").find("Connection: close"), std::string::npos);
  EXPECT_TRUE(old.closedByPeer());
}

}  // namespace
