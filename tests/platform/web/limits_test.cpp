// What a hostile or broken server can do to a request: stop sending, send without end, send
// more than it declared, redirect a form post elsewhere. Each ends the request with a bounded
// amount of memory held, on the engine clock.
#include "platform/web/table_transport.h"
#include "platform/web/web_client.h"

#include "support/hostile_server.h"
#include "support/http_test_server.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <fstream>

using platform::web::Method;
using platform::web::WebClient;
using platform::web::WebRequest;
using testsupport::HostileServer;
using testsupport::HttpReply;
using testsupport::HttpTestServer;

namespace {

constexpr std::uint64_t kMiB = 1024 * 1024;

// A client on a clock that tests set by hand. The lambda reads `now` through `this`, so a Polled
// must stay where it was built. Requests advance only through poll(), and finish() leaves `now`
// alone, so no engine time passes while it waits on the real socket.
struct Polled {
  double now = 0;
  WebClient web{[this] { return now; }};
  bool finish(const WebRequest& request) {
    return testsupport::pollUntil([&] { web.poll(); }, [&] { return request.isDone(); });
  }
};

TEST(WebLimits, AStalledTransferFailsAfterItsStallTimeOutOfEngineTime) {
  // The host announces 100000 bytes, sends 1000 and then holds the connection open.
  HostileServer server(HostileServer::Mode::Stall, {.declared = 100000, .prefix = 1000});
  Polled p;
  WebRequest request = p.web.get(server.url("/Android/ui"), {.stallTimeout = 30});
  ASSERT_TRUE(testsupport::pollUntil([&] { p.web.poll(); }, [&] { return request.downloadedBytes() == 1000; }));
  p.web.poll();
  // Wall time goes by while the host holds the rest back; only engine time counts.
  p.now = 29.9;
  // However often it is polled, the request lives at 29.9 s. At 30.0 s a single poll ends it, so
  // idle time equal to the limit already counts as a stall.
  for (int i = 0; i < 10; ++i) p.web.poll();
  EXPECT_FALSE(request.isDone());
  p.now = 30.0;
  p.web.poll();
  ASSERT_TRUE(request.isDone());
  EXPECT_TRUE(request.isNetworkError());
  EXPECT_EQ(request.error(), "Request timeout: nothing received for 30 s");
}

TEST(WebLimits, ATransferThatKeepsMovingIsNotAStall) {
  auto table = std::make_shared<platform::web::TableTransport>();
  // 1000 bytes in chunks of 10 make 100 deliveries, enough to stretch the transfer far past the
  // stall timeout.
  table->answer("http://cdn/big", {.body = std::string(1000, 'b'), .chunkSize = 10});
  double now = 0;
  WebClient web([&] { return now; }, table);
  WebRequest request = web.get("http://cdn/big", {.stallTimeout = 30});
  // 100 polls of 10 s each, every one bringing bytes: 1,000 s in all, never 30 s idle.
  for (int i = 0; i < 100 && !request.isDone(); ++i) {
    // Polling comes before the clock moves, so each chunk arrives 10 s after the one before, well
    // under 30.
    web.poll();
    now += 10;
  }
  ASSERT_TRUE(request.isDone());
  EXPECT_TRUE(request.succeeded()) << request.error();
}

// Each case: what the host does, the request's limit, what must come of it.
TEST(WebLimits, BodiesStopAtTheirLimitWithTheMemoryHeldBounded) {
  struct Case {
    const char* what;
    HostileServer::Mode mode;
    HostileServer::Options host;
    std::uint64_t maxBytes;  // 0: the client's limit for bodies in memory
    std::string error;
  };
  // The endless hosts have to be cut off while receiving. The last host declares 1 TiB (1 << 40)
  // but sends no body at all, so its error can only come from the declared length.
  const Case cases[] = {
      {"endless body, own limit", HostileServer::Mode::Endless, {}, 1 * kMiB,
       "Reply too large: more than 1048576 bytes"},
      {"endless body, the memory limit", HostileServer::Mode::Endless, {}, 0,
       "Reply too large: more than " + std::to_string(WebClient::kMemoryBodyLimit) + " bytes"},
      {"declared length over the limit", HostileServer::Mode::Stall, {.declared = 1ull << 40, .prefix = 0}, 1 * kMiB,
       "Reply too large: more than 1048576 bytes"},
  };
  for (const Case& c : cases) {
    HostileServer server(c.mode, c.host);
    Polled p;
    WebRequest request = p.web.get(server.url("/Android/ui"), {.maxBytes = c.maxBytes});
    ASSERT_TRUE(p.finish(request)) << c.what;
    EXPECT_TRUE(request.isNetworkError()) << c.what;
    EXPECT_EQ(request.error(), c.error) << c.what;
    // Mirrors the client's own fallback, where 0 selects kMemoryBodyLimit.
    const std::uint64_t limit = c.maxBytes ? c.maxBytes : WebClient::kMemoryBodyLimit;
    // The limit holds for the chunk that crosses it too: neither count may go over, even by part
    // of a chunk.
    EXPECT_LE(request.heldBytes(), limit) << c.what;
    EXPECT_LE(request.downloadedBytes(), limit) << c.what;
  }
}

TEST(WebLimits, NoMoreThanTheDeclaredLengthIsEverTaken) {
  // Over a socket libcurl reads exactly the declared length; the rest is never a body.
  HostileServer server(HostileServer::Mode::Overlong, {.declared = 5000});
  Polled p;
  WebRequest overSocket = p.web.get(server.url("/Android/ui"));
  ASSERT_TRUE(p.finish(overSocket));
  EXPECT_EQ(overSocket.text().size(), 5000u);

  // A transport that hands over more than it announced is refused.
  auto table = std::make_shared<platform::web::TableTransport>();
  // In chunks of 8 the second one would bring the total to 16 against the 10 announced, so the
  // request fails midway and must not hold the excess.
  table->answer("http://cdn/ui", {.headers = {{"Content-Length", "10"}}, .body = std::string(20, 'x'), .chunkSize = 8});
  // The clock stands at 0, so no timeout can be what ends this request.
  WebClient web([] { return 0.0; }, table);
  WebRequest overTable = web.get("http://cdn/ui");
  for (int i = 0; i < 5; ++i) web.poll();
  ASSERT_TRUE(overTable.isDone());
  EXPECT_EQ(overTable.error(), "Reply longer than its Content-Length of 10 bytes");
  EXPECT_LE(overTable.heldBytes(), 10u);
}

TEST(WebLimits, TheObserverSeesTheBodyThatGoesToAFile) {
  testsupport::TempDir dir;
  HttpTestServer server;
  server.route("GET", "/Android/ui", HttpReply::text(std::string(300000, 'p')));
  Polled p;
  std::uint64_t seen = 0;
  const std::string target = (dir.path() / "ui").string();
  WebRequest request =
      p.web.get(server.url("/Android/ui"), {.downloadPath = target, .observeBody = [&](std::string_view chunk) {
                                              // Adding up chunk sizes gives 300000 only if no
                                              // chunk is skipped or repeated. `seen` is captured
                                              // by reference and has to outlive the transfer.
                                              seen += chunk.size();
                                            }});
  ASSERT_TRUE(p.finish(request));
  EXPECT_TRUE(request.succeeded()) << request.error();
  EXPECT_EQ(seen, 300000u);
  EXPECT_EQ(request.heldBytes(), 0u) << "a body that goes to a file is not held";
  EXPECT_EQ(std::filesystem::file_size(target), 300000u);
}

// A form post carries the session's credentials: it follows a redirect on its own host only.
TEST(WebLimits, AFormPostNeverFollowsARedirectToAnotherHost) {
  HttpTestServer other;
  other.route("POST", "/steal", HttpReply::text("got it"));
  HttpTestServer server;
  // A 307 asks the client to repeat the method and the body, which would hand the token to the
  // other server.
  server.route("POST", "/away", {.status = 307, .headers = {{"Location", other.url("/steal")}}});
  server.route("POST", "/moved", {.status = 307, .headers = {{"Location", "/here"}}});
  server.handle("POST", "/here", [](const testsupport::HttpRequestRecord& r) { return HttpReply::text("posted " + r.body); });
  server.route("POST", "/seeOther", {.status = 303, .headers = {{"Location", "/result"}}});
  server.route("GET", "/result", HttpReply::text("result page"));
  Polled p;

  WebRequest away = p.web.post(server.url("/away"), {{"access_token", "t0ken"}});
  ASSERT_TRUE(p.finish(away));
  EXPECT_TRUE(away.isNetworkError());
  // The message names the target's scheme, host and port but leaves out its path.
  EXPECT_EQ(away.error(), "Redirect of a form post to another host refused: http://127.0.0.1:" +
                              std::to_string(other.port()));
  EXPECT_EQ(other.requestCount(), 0u) << "the form never reached the other host";

  // A relative Location stays on the same server, so the 307 is followed and the form is posted
  // again; /here echoes it to prove that the body came along.
  WebRequest moved = p.web.post(server.url("/moved"), {{"access_token", "t0ken"}});
  ASSERT_TRUE(p.finish(moved));
  EXPECT_EQ(moved.text(), "posted access_token=t0ken") << moved.error();
  EXPECT_EQ(moved.responseCode(), 200);

  // A 303 turns the post into a GET: /result has a route for GET only, so repeating the POST would
  // miss it.
  WebRequest seeOther = p.web.post(server.url("/seeOther"), {{"k", "v"}});
  ASSERT_TRUE(p.finish(seeOther));
  EXPECT_EQ(seeOther.text(), "result page") << seeOther.error();
}

TEST(WebLimits, ACaFileIsTrustedLikeTheSystemStore) {
  // A self-signed certificate is its own issuer, so the same PEM can serve as the server's
  // identity and as the client's CA file.
  const auto identity = testsupport::makeSelfSignedIdentity("localhost");
  testsupport::TempDir dir;
  const auto caFile = dir.path() / "ca.pem";
  // The temporary stream closes at the end of this statement, so the file is complete before the
  // client is given its path.
  std::ofstream(caFile) << identity.certificatePem;
  HttpTestServer server(identity);
  server.route("GET", "/secure", HttpReply::text("secret"));
  WebClient web([] { return 0.0; }, platform::web::CurlOptions{.caFile = caFile.string()});
  WebRequest request = web.get(server.url("/secure"));
  ASSERT_TRUE(testsupport::pollUntil([&] { web.poll(); }, [&] { return request.isDone(); }));
  EXPECT_EQ(request.text(), "secret") << request.error();
}

TEST(LogPreview, KeepsTextBoundedAndEscapesWhatIsNotText) {
  struct Case {
    std::string text;
    std::size_t limit;
    std::string preview;
  };
  // Valid UTF-8 passes unchanged, while control bytes and the stray 0xff become escapes. A
  // backslash is doubled, so literal text such as a\x41 can't be mistaken for an escaped byte. The
  // binary case gives its length of 6 because the embedded zero would otherwise end the string.
  // Past the limit, the preview keeps the first bytes and adds the full size: 4 of 3000.
  const Case cases[] = {
      {"{\"crcs\":[]}", 1024, "{\"crcs\":[]}"},
      {"line one\nline two", 1024, "line one\\nline two"},
      {std::string("PK\x03\x04\0\xff", 6), 1024, "PK\\x03\\x04\\x00\\xff"},
      {"资源更新", 1024, "资源更新"},
      {std::string(3000, 'a'), 4, "aaaa... (3000 bytes)"},
      {"a\\x41", 1024, "a\\\\x41"},
  };
  for (const Case& c : cases) EXPECT_EQ(platform::web::logPreview(c.text, c.limit), c.preview) << c.preview;
}

}  // namespace
