// The web client over libcurl against the loopback test server.
#include "platform/web/web_client.h"

#include "support/http_test_server.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>

namespace fs = std::filesystem;
using platform::web::Fields;
using platform::web::Method;
using platform::web::WebClient;
using platform::web::WebRequest;
using testsupport::HttpReply;
using testsupport::HttpTestServer;

namespace {

// Reads in binary so that line ends arrive unchanged. A file that cannot be opened gives an empty
// string, which the callers' comparisons with real content then catch.
std::string readFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// Replaces what the file held. The stream closes on return, so the bytes can be read back straight
// after the call.
void writeFile(const fs::path& path, std::string_view text) {
  std::ofstream out(path, std::ios::binary);
  out << text;
}

// Gives each test its own client, loopback server and scratch folder. The client reads engine time
// through a lambda over now_, so a timeout can only be reached by a test that writes now_, however
// long the sockets take.
class WebClientTest : public ::testing::Test {
 protected:
  WebClientTest() : web_([this] { return now_; }) {}

  void SetUp() override {
    std::random_device rd;
    // The process id and a random number keep test processes that run side by side out of each
    // other's folders.
    dir_ = fs::temp_directory_path() / ("lifeshell_web_" + std::to_string(::getpid()) + "_" + std::to_string(rd()));
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }

  // Polls until the request is done (bounded in wall time: real sockets are involved).
  bool finish(const WebRequest& request) {
    // Polling drives the whole client, so other requests started on web_ also advance while this
    // one is awaited. It works for web_ only; tests with a client of their own write the loop out.
    return testsupport::pollUntil([&] { web_.poll(); }, [&] { return request.isDone(); });
  }

  double now_ = 0;  // engine seconds, moved by hand
  WebClient web_;
  HttpTestServer server_;
  fs::path dir_;
};

TEST_F(WebClientTest, GetDeliversBodyStatusAndHeadersOnlyInsidePoll) {
  // The route is given without the query. The server matches on the path alone and records the
  // query separately, as the checks on path and query below show.
  server_.route("GET", "/gateway/routing/getCenterInfo/",
                {.headers = {{"X-Server", "gate"}}, .body = "{\"resultcode\":1}"});
  WebRequest request = web_.get(server_.url("/gateway/routing/getCenterInfo/?v=1"),
                                {.headers = {{"Accept-Language", "zh"}}});
  EXPECT_FALSE(request.isDone());
  ASSERT_TRUE(finish(request));

  EXPECT_TRUE(request.succeeded());
  EXPECT_EQ(request.responseCode(), 200);
  EXPECT_EQ(request.error(), "");
  EXPECT_EQ(request.text(), "{\"resultcode\":1}");
  EXPECT_EQ(request.bytes().size(), request.text().size());
  EXPECT_EQ(request.responseHeader("x-server"), "gate");
  EXPECT_EQ(request.progress(), 1.0f);
  // The body {"resultcode":1} is 16 bytes long.
  EXPECT_EQ(request.downloadedBytes(), 16u);

  const auto received = server_.requests();
  ASSERT_EQ(received.size(), 1u);
  EXPECT_EQ(received[0].method, "GET");
  EXPECT_EQ(received[0].path, "/gateway/routing/getCenterInfo/");
  EXPECT_EQ(received[0].query, "v=1");
  EXPECT_EQ(received[0].header("Accept-Language"), "zh");
}

TEST_F(WebClientTest, HeadGivesContentLengthAndTheReusedConnectionServesAFullGetAfterIt) {
  const std::string package(12345, 'p');
  // The GET route serves the HEAD as well: the server records the method HEAD and still gives the
  // length of this body.
  server_.route("GET", "/assets/ui.pkg", {.body = package});

  WebRequest head = web_.head(server_.url("/assets/ui.pkg"));
  ASSERT_TRUE(finish(head));
  EXPECT_TRUE(head.succeeded()) << head.error();
  EXPECT_EQ(head.responseHeader("Content-Length"), "12345");
  EXPECT_EQ(head.text(), "");

  // The easy handle of the HEAD is recycled for this GET: it must fetch the body again.
  WebRequest get = web_.get(server_.url("/assets/ui.pkg"));
  ASSERT_TRUE(finish(get));
  EXPECT_EQ(get.text(), package);

  WebRequest again = web_.get(server_.url("/assets/ui.pkg"));
  ASSERT_TRUE(finish(again));
  EXPECT_EQ(again.text().size(), package.size());

  const auto received = server_.requests();
  ASSERT_EQ(received.size(), 3u);
  EXPECT_EQ(received[0].method, "HEAD");
  EXPECT_EQ(received[1].method, "GET");
  EXPECT_EQ(server_.connectionCount(), 1u) << "connections are kept alive and reused";
}

TEST_F(WebClientTest, FormPostSendsFieldsInOrderWithExactEncoding) {
  // Echoes the body it received, so the response text shows the encoding exactly as it was sent.
  server_.handle("POST", "/app/account/resloginUnqiue",
                 [](const testsupport::HttpRequestRecord& r) { return HttpReply::text(r.body); });
  const Fields form = {{"access_token", ""},
                       {"name", "王 小明"},
                       {"sign", "a+b=c&d"},
                       {"safe", "AZaz09-_.*"},
                       {"odd", "~!'()/?%\n"}};
  WebRequest request = web_.post(server_.url("/app/account/resloginUnqiue"), form,
                                 {.headers = {{"Authorization", "ABCDEF0123"}}, .timeout = 30});
  ASSERT_TRUE(finish(request));
  // A space becomes a plus, while a real plus becomes %2B so that the two stay distinct. Text
  // outside ASCII is escaped byte by byte from its UTF-8 form, so 王 turns into %E7%8E%8B. Of the
  // punctuation in this form only - _ . * stay bare; the tilde is escaped, unlike in ordinary URL
  // encoding. The empty access_token still sends its name and equals sign.
  const std::string expected =
      "access_token=&name=%E7%8E%8B+%E5%B0%8F%E6%98%8E&sign=a%2Bb%3Dc%26d&safe=AZaz09-_.*"
      "&odd=%7E%21%27%28%29%2F%3F%25%0A";
  EXPECT_EQ(request.text(), expected);

  const auto received = server_.requests();
  ASSERT_EQ(received.size(), 1u);
  EXPECT_EQ(received[0].method, "POST");
  EXPECT_EQ(received[0].body, expected);
  EXPECT_EQ(received[0].header("Content-Type"), "application/x-www-form-urlencoded");
  EXPECT_EQ(received[0].header("Authorization"), "ABCDEF0123");
  // libcurl can add an Expect header to a POST by itself and then hold the body back until the
  // server agrees; none may go out here.
  EXPECT_FALSE(received[0].hasHeader("Expect"));
}

TEST_F(WebClientTest, ServerErrorIsAnHttpErrorWithItsBodyStillReadable) {
  server_.route("POST", "/app/broken", HttpReply::text("oops", 500));
  WebRequest request = web_.post(server_.url("/app/broken"), {{"a", "1"}});
  ASSERT_TRUE(finish(request));
  // The exchange itself worked, so a 500 counts as an HTTP error and not as a network error. The
  // two are kept apart throughout, and error() then holds the status line.
  EXPECT_TRUE(request.isHttpError());
  EXPECT_FALSE(request.isNetworkError());
  EXPECT_FALSE(request.succeeded());
  EXPECT_EQ(request.responseCode(), 500);
  EXPECT_EQ(request.error(), "HTTP/1.1 500 Internal Server Error");
  EXPECT_EQ(request.text(), "oops");

  WebRequest missing = web_.get(server_.url("/nowhere"));
  ASSERT_TRUE(finish(missing));
  EXPECT_TRUE(missing.isHttpError());
  EXPECT_EQ(missing.error(), "HTTP/1.1 404 Not Found");
}

TEST_F(WebClientTest, RefusedConnectionIsANetworkError) {
  // Nothing listens on this port, so the connection fails before any HTTP is spoken and there is
  // no status to report: the code stays 0.
  const std::string url = "http://127.0.0.1:" + std::to_string(HttpTestServer::closedPort()) + "/x";
  WebRequest request = web_.get(url);
  ASSERT_TRUE(finish(request));
  EXPECT_TRUE(request.isNetworkError());
  EXPECT_FALSE(request.isHttpError());
  EXPECT_EQ(request.responseCode(), 0);
  EXPECT_FALSE(request.error().empty());
  EXPECT_EQ(request.text(), "");
}

TEST_F(WebClientTest, TimeOutRunsOnTheEngineClockAndZeroWaitsForever) {
  server_.route("*", "/hang", {.neverAnswer = true});
  now_ = 100;
  // Both requests start at engine time 100. The first is due at 130; the second gives no timeout
  // and so has no deadline.
  WebRequest timed = web_.post(server_.url("/hang"), {{"k", "v"}}, {.timeout = 30});
  WebRequest patient = web_.get(server_.url("/hang"));
  // Waits until the server holds both requests, so that the timeout below ends an exchange already
  // under way and not one still connecting.
  ASSERT_TRUE(
      testsupport::pollUntil([&] { web_.poll(); }, [&] { return server_.requestCount() == 2; }));

  // Wall time passes, engine time does not: nothing times out.
  now_ = 129.99;
  for (int i = 0; i < 20; ++i) web_.poll();
  EXPECT_FALSE(timed.isDone());

  // Exactly 100 + 30: the limit itself already counts as expired.
  now_ = 130;
  web_.poll();
  ASSERT_TRUE(timed.isDone());
  EXPECT_TRUE(timed.isNetworkError());
  EXPECT_EQ(timed.error(), "Request timeout");

  // Even a huge jump of the engine clock leaves the request without a timeout running, and it is
  // now the only active one.
  now_ = 1e9;
  web_.poll();
  EXPECT_FALSE(patient.isDone());
  EXPECT_EQ(web_.activeCount(), 1u);
  // Abort takes effect on the request at once, without a poll. The active count is read only after
  // one more poll.
  patient.abort();
  EXPECT_TRUE(patient.isDone());
  EXPECT_EQ(patient.error(), "Request aborted");
  web_.poll();
  EXPECT_EQ(web_.activeCount(), 0u);
}

TEST_F(WebClientTest, ProgressFollowsTheBytesReceived) {
  const std::string body(100000, 'z');
  // The server stops after 40000 of 100000 bytes until release() is called, so progress rests at
  // 0.4 and can be checked without racing the transfer.
  server_.route("GET", "/big.pkg", {.body = body, .holdAfterBytes = 40000});
  WebRequest request = web_.get(server_.url("/big.pkg"));
  EXPECT_EQ(request.progress(), 0.0f);
  ASSERT_TRUE(testsupport::pollUntil([&] { web_.poll(); },
                                     [&] { return request.downloadedBytes() == 40000; }));
  EXPECT_FALSE(request.isDone());
  EXPECT_FLOAT_EQ(request.progress(), 0.4f);

  server_.release();
  ASSERT_TRUE(finish(request));
  EXPECT_EQ(request.progress(), 1.0f);
  EXPECT_EQ(request.text(), body);
}

TEST_F(WebClientTest, DownloadToFileReplacesItOnlyOnSuccess) {
  server_.route("GET", "/Android/ui", {.body = "new package"});
  server_.route("GET", "/Android/gone", HttpReply::text("error page", 404));
  // Neither assetbundles nor sub exists yet, so the download has to create the folders on the way
  // to its target.
  const fs::path target = dir_ / "assetbundles" / "sub" / "ui";

  WebRequest ok = web_.get(server_.url("/Android/ui"), {.downloadPath = target.string()});
  ASSERT_TRUE(finish(ok));
  EXPECT_TRUE(ok.succeeded()) << ok.error();
  EXPECT_EQ(readFile(target), "new package");
  // A body saved to a file is not kept in memory as well: text() is empty, yet the 11 bytes are
  // counted.
  EXPECT_EQ(ok.text(), "");
  EXPECT_EQ(ok.downloadedBytes(), 11u);

  // Aims the 404 at the file just saved. The error page must not replace the good package, nor may
  // the .part file remain.
  WebRequest failed = web_.get(server_.url("/Android/gone"), {.downloadPath = target.string()});
  ASSERT_TRUE(finish(failed));
  EXPECT_TRUE(failed.isHttpError());
  EXPECT_EQ(readFile(target), "new package");
  EXPECT_FALSE(fs::exists(target.string() + ".part"));

  WebRequest head = web_.head(server_.url("/Android/ui"), {.downloadPath = target.string()});
  ASSERT_TRUE(finish(head));
  EXPECT_TRUE(head.succeeded());
  EXPECT_EQ(readFile(target), "new package") << "a HEAD has no body to save";
}

// A body of nothing to a file that cannot be created: a failed request, not a crash.
TEST_F(WebClientTest, AnEmptyDownloadToAPathThatCannotBeOpenedFails) {
  server_.route("GET", "/Android/empty", {.body = ""});
  writeFile(dir_ / "file", "a file, not a folder");
  // The parent of this path is a regular file, so neither a folder nor a file can be made there.
  // With no body bytes to trigger a write, the failure shows only if the client opens the file
  // even for an empty body.
  const fs::path target = dir_ / "file" / "ui";
  WebRequest request = web_.get(server_.url("/Android/empty"), {.downloadPath = target.string()});
  ASSERT_TRUE(finish(request));
  EXPECT_TRUE(request.isNetworkError());
  EXPECT_EQ(request.error(), "Cannot write file: " + target.string());
}

TEST_F(WebClientTest, RequestsCarryTheUserAgentGiven) {
  server_.route("GET", "/a", {.body = "x"});
  WebClient named([this] { return now_; }, platform::web::CurlOptions{.userAgent = "lifeshell/9.8.7"});
  // The named client goes first, so its request is record 0 and that of web_, made without
  // options, is record 1 with an empty User-Agent.
  for (WebClient* web : {&named, &web_}) {
    WebRequest request = web->get(server_.url("/a"));
    ASSERT_TRUE(testsupport::pollUntil([&] { web->poll(); }, [&] { return request.isDone(); }));
  }
  const auto received = server_.requests();
  ASSERT_EQ(received.size(), 2u);
  EXPECT_EQ(received[0].header("User-Agent"), "lifeshell/9.8.7");
  EXPECT_EQ(received[1].header("User-Agent"), "");
}

TEST_F(WebClientTest, RedirectsAreFollowedOnlyToTheWeb) {
  server_.route("GET", "/old", {.status = 302, .headers = {{"Location", "/new"}}});
  server_.route("GET", "/new", HttpReply::text("moved here"));
  // Following this redirect would let a web server make the client read a local file. It has to
  // end as a network error with no text.
  server_.route("GET", "/sneaky",
                {.status = 302, .headers = {{"Location", "file:///etc/hostname"}}});

  WebRequest moved = web_.get(server_.url("/old"));
  WebRequest sneaky = web_.get(server_.url("/sneaky"));
  ASSERT_TRUE(finish(moved));
  // This request may already have ended while the first was being polled; the wait then returns at
  // once.
  ASSERT_TRUE(finish(sneaky));
  EXPECT_EQ(moved.text(), "moved here");
  EXPECT_EQ(moved.responseCode(), 200);
  EXPECT_TRUE(sneaky.isNetworkError());
  EXPECT_EQ(sneaky.text(), "");
}

TEST_F(WebClientTest, HeaderWithLineBreakNeverReachesTheWire) {
  server_.route("GET", "/app", HttpReply::text("ok"));
  // The line break inside the value would start a second header, X-Admin, if it were sent as it
  // stands.
  WebRequest request = web_.get(server_.url("/app"), {.headers = {{"token", "abc\r\nX-Admin: 1"}}});
  EXPECT_FALSE(request.isDone());
  // The bad header is found without any network traffic, but the failure is still delivered by a
  // poll, as with other requests, and not by get() itself.
  web_.poll();
  ASSERT_TRUE(request.isDone());
  EXPECT_TRUE(request.isNetworkError());
  EXPECT_EQ(request.error(), "Invalid request header: token");
  EXPECT_EQ(server_.requestCount(), 0u);
}

TEST_F(WebClientTest, DestroyingTheClientAbortsWhatStillRuns) {
  server_.route("GET", "/hang", {.neverAnswer = true});
  // Declared outside the block so that it outlives its client: the handle must stay readable after
  // the client is gone.
  WebRequest request;
  {
    WebClient web([] { return 0.0; });
    request = web.get(server_.url("/hang"));
    // One poll lets the transfer begin, so the destructor meets a request in progress and not one
    // merely queued.
    web.poll();
  }
  EXPECT_TRUE(request.isDone());
  EXPECT_EQ(request.error(), "Request aborted");
  // A request that was never sent is not valid and reads as a network error, so code that checks
  // only for failure handles it too.
  EXPECT_FALSE(WebRequest().isValid());
  EXPECT_TRUE(WebRequest().isNetworkError());
}

TEST_F(WebClientTest, TestServerDelaysAndClosesConnectionsAsAsked) {
  server_.route("GET", "/slow", {.body = "slow", .delaySeconds = 0.3});
  server_.route("GET", "/fast", HttpReply::text("fast"));
  server_.route("GET", "/bye", {.body = "bye", .closeConnection = true});

  // A closed connection cannot be reused: the next request needs a new one.
  WebRequest bye = web_.get(server_.url("/bye"));
  ASSERT_TRUE(finish(bye));
  EXPECT_EQ(bye.responseHeader("Connection"), "close");
  WebRequest after = web_.get(server_.url("/fast"));
  ASSERT_TRUE(finish(after));
  EXPECT_EQ(server_.connectionCount(), 2u);
  // Connections are numbered from one, so the request after the closed connection came over the
  // second.
  EXPECT_EQ(server_.requests().back().connection, 2u);

  // Two requests at once travel on two connections; the delayed one ends last.
  WebRequest slow = web_.get(server_.url("/slow"));
  WebRequest fast = web_.get(server_.url("/fast"));
  ASSERT_TRUE(finish(fast));
  EXPECT_FALSE(slow.isDone());
  ASSERT_TRUE(finish(slow));
  EXPECT_EQ(slow.text(), "slow");
  // One of the two parallel requests could reuse the second connection, the other had to open a
  // third.
  EXPECT_EQ(server_.connectionCount(), 3u);
}

// Certificates and host names are checked: only a server whose certificate is trusted and
// names the host it was reached by gets an answer through.
TEST(WebClientTls, VerifiesTheCertificateAndTheHostName) {
  const auto identity = testsupport::makeSelfSignedIdentity("localhost");
  HttpTestServer server(identity);
  server.route("GET", "/secure", HttpReply::text("secret"));
  const std::string byName = server.url("/secure");
  const std::string byAddress = "https://127.0.0.1:" + std::to_string(server.port()) + "/secure";
  ASSERT_EQ(byName.rfind("https://localhost:", 0), 0u);

  struct Case {
    const char* what;
    bool trusted;
    std::string url;
    bool succeeds;
    const char* reason;  // part of the error text
  };
  // Each failing row breaks one condition only, so its reason can be matched against the error
  // text. The empty reason of the first row is found in any string, so that check passes there by
  // design.
  const Case cases[] = {
      {"trusted, right name", true, byName, true, ""},
      {"untrusted certificate", false, byName, false, "certificate"},
      {"trusted, other name", true, byAddress, false, "host name"},
  };
  for (const Case& c : cases) {
    platform::web::CurlOptions options;
    // The server's own certificate serves as the authority. It is self-signed, so without this it
    // has no chain to a known root.
    if (c.trusted) options.caPem = identity.certificatePem;
    // A new client for each row keeps a connection accepted under one row's options from serving
    // the next.
    WebClient web([] { return 0.0; }, options);
    WebRequest request = web.get(c.url);
    ASSERT_TRUE(testsupport::pollUntil([&] { web.poll(); }, [&] { return request.isDone(); }))
        << c.what;
    EXPECT_EQ(request.succeeded(), c.succeeds) << c.what << ": " << request.error();
    EXPECT_EQ(request.text(), c.succeeds ? "secret" : "") << c.what;
    // The refusal must come from the check itself, not from some other failure.
    EXPECT_NE(request.error().find(c.reason), std::string::npos)
        << c.what << ": " << request.error();
    EXPECT_EQ(request.isNetworkError(), !c.succeeds) << c.what;
  }
  // Only the first row got as far as HTTP; the other two ended in the handshake, before a request
  // was sent.
  EXPECT_EQ(server.requestCount(), 1u);
}

// File addresses and plain paths are read from disk, never through a socket.
TEST_F(WebClientTest, FileAddressesAndPlainPathsAreReadDirectly) {
  const fs::path file = dir_ / "Android.manifest";
  const fs::path spaced = dir_ / "with space.txt";
  writeFile(file, "ManifestFileVersion: 0\nCRC: 123\n");
  writeFile(spaced, "spaced");
  const std::string abs = file.string();

  struct Case {
    std::string url;
    std::string body;
  };
  // All spellings reach the same reader: the scheme in either case, an empty host or localhost,
  // and a bare absolute path. A space in a file address may stand as it is or as %20.
  const Case cases[] = {
      {"file://" + abs, "ManifestFileVersion: 0\nCRC: 123\n"},
      {"file://localhost" + abs, "ManifestFileVersion: 0\nCRC: 123\n"},
      {"FILE://" + abs, "ManifestFileVersion: 0\nCRC: 123\n"},
      {abs, "ManifestFileVersion: 0\nCRC: 123\n"},
      {"file://" + spaced.string(), "spaced"},
      {"file://" + (dir_ / "with%20space.txt").string(), "spaced"},
  };
  for (const Case& c : cases) {
    WebRequest request = web_.get(c.url);
    // Even a local file is not delivered inside get(); the result arrives with the next poll, so
    // callers see one order of events for disk and network.
    EXPECT_FALSE(request.isDone()) << c.url;
    web_.poll();
    ASSERT_TRUE(request.isDone()) << c.url;
    EXPECT_TRUE(request.succeeded()) << c.url << ": " << request.error();
    EXPECT_EQ(request.text(), c.body) << c.url;
    EXPECT_EQ(request.progress(), 1.0f) << c.url;
  }

  // These four requests share the single poll below, which must finish them all without waiting.
  WebRequest head = web_.head("file://" + abs);
  WebRequest missing = web_.get("file://" + (dir_ / "nope").string());
  WebRequest folder = web_.get(dir_.string());
  // Opening a FIFO for reading waits for a writer; the client must turn it away at once.
  const fs::path fifo = dir_ / "fifo";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  WebRequest pipe = web_.get("file://" + fifo.string());
  web_.poll();
  // The manifest is 23 + 9 = 32 bytes, line ends included.
  EXPECT_EQ(head.responseHeader("Content-Length"), "32");
  EXPECT_EQ(head.text(), "");
  EXPECT_TRUE(missing.isNetworkError());
  EXPECT_EQ(missing.error(), "Cannot read file: " + (dir_ / "nope").string());
  EXPECT_TRUE(folder.isNetworkError());
  EXPECT_EQ(pipe.error(), "Cannot read file: " + fifo.string());
  EXPECT_EQ(server_.requestCount(), 0u);
}

TEST(FormEncoding, EncodesComponentsAsFormsDo) {
  struct Case {
    std::string_view in;
    std::string_view out;
  };
  // Covers the empty string, each kind of character left bare, and those that must be escaped. The
  // last row passes its length explicitly, because a plain literal would end at the zero byte.
  const Case cases[] = {
      {"", ""},
      {"abcXYZ019", "abcXYZ019"},
      {"-_.*", "-_.*"},
      {" ", "+"},
      {"+", "%2B"},
      {"~", "%7E"},
      {"a=b&c", "a%3Db%26c"},
      {"\xe4\xb8\xad", "%E4%B8%AD"},
      {std::string_view("\0\x7f", 2), "%00%7F"},
  };
  for (const Case& c : cases) EXPECT_EQ(platform::web::encodeFormComponent(c.in), c.out) << c.in;
  // Fields keep their order and a repeated name is kept, so b appears twice. Sorting or a map
  // would change the text sent.
  EXPECT_EQ(platform::web::encodeForm({{"b", "2"}, {"a", "1"}, {"b", "3"}}), "b=2&a=1&b=3");
  EXPECT_EQ(platform::web::encodeForm({}), "");
}

}  // namespace
