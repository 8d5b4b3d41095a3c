// HttpProcess against a real loopback server (fixture in http_fixture.h).
#include "net/http_process.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <mutex>

#include "net/http_components.h"
#include "net/http_msg_type.h"
#include "net/message_fix.h"
#include "net/security_util.h"
#include "platform/engine/engine.h"
#include "platform/log/log.h"
#include "platform/ui/widgets.h"
#include "platform/web/web_client.h"
#include "support/http_test_server.h"
#include "http_fixture.h"

namespace lifeshell {
namespace {

using namespace testing_http;

// The body keeps the order in which the fields were added and then appends access_token, platform
// and deviceType, while the signature sorts the fields by name. That is why the two expected
// strings below list the same values in different orders, and why motto appears in the first but
// not in the second.
TEST_F(HttpProcessTest, PostSendsTheSignedFormWithStandardFields) {
  server.route("POST", "/app/user/get", HttpReply::json(std::string(kOk)));
  DataForm form;
  form.AddField("roleId", std::int64_t{42});
  form.AddField("motto", "");             // sent, but not signed
  form.AddField("language", "english");  // the caller's own value stays
  HttpProcess::Post(HttpMsgType::GetUser, form, record());
  frames(6);

  // Must be fatal: the next line indexes element 0, which needs at least one recorded request.
  ASSERT_EQ(server.requestCount(), 1u);
  const auto sent = server.requests()[0];
  EXPECT_EQ(sent.path, "/app/user/get");
  EXPECT_EQ(sent.body,
            "roleId=42&motto=&language=english&access_token=tok-1&platform=android&"
            "deviceType=android");
  // md5 of key + access_tokentok-1 deviceTypeandroid languageenglish platformandroid roleId42 + key,
  // worked out independently with md5sum.
  EXPECT_EQ(sent.header("Authorization"),
            SecurityUtil::GetMd5HashFromStr(
                std::string(kKey) +
                "access_tokentok-1deviceTypeandroidlanguageenglishplatformandroidroleId42" +
                std::string(kKey)));
  EXPECT_EQ(sent.header("Content-Type"), "application/x-www-form-urlencoded");
  EXPECT_FALSE(sent.hasHeader("token"));
  EXPECT_FALSE(sent.hasHeader("uid"));
  EXPECT_EQ(replies, std::vector<std::string>{std::string(kOk)});
  EXPECT_FALSE(http->isServerClosed);
}

// The fifth argument of Post asks for the waiting overlay, the sixth picks the new-work route.
// That route takes its host from the instance when the request is made, so calling setNewWorkHost
// between the two posts moves the second from /center to /other.
TEST_F(HttpProcessTest, NewWorkRequestsGoToTheUserCenterWithTokenAndUid) {
  server.route("POST", "/center/app/task/getTask", HttpReply::json(std::string(kOk)));
  server.route("POST", "/other/app/task/getTask", HttpReply::json(std::string(kOk)));
  HttpProcess::Post(HttpMsgType::GetTask, std::nullopt, record(), nullptr, false, true);
  frames(6);
  http->setNewWorkHost(server.url("/other"));
  HttpProcess::Post(HttpMsgType::GetTask, std::nullopt, record(), nullptr, true, true);
  frames(6);

  const auto sent = server.requests();
  ASSERT_EQ(sent.size(), 2u);
  EXPECT_EQ(sent[0].path, "/center/app/task/getTask");
  EXPECT_EQ(sent[1].path, "/other/app/task/getTask");
  for (const auto& r : sent) {
    EXPECT_EQ(r.header("token"), "tok-1");
    EXPECT_EQ(r.header("uid"), "10086");
  }
  // The list below holds a single true for two requests, so a plain request that succeeds at the
  // first attempt must not show the overlay.
  EXPECT_EQ(replies.size(), 2u);
  // The waiting variant shows the overlay for its request and hides it after queueing.
  EXPECT_EQ(waiting, (std::vector<bool>{false, true, false}));
}

// Both variants: the plain one (process false) and the one with the waiting overlay.
class HttpRetryTest : public HttpProcessTest, public ::testing::WithParamInterface<bool> {};

// A failed attempt is repeated by the process itself. The caller hears nothing of the two 503
// replies and gets one callback for the whole sequence.
TEST_P(HttpRetryTest, TwoFailuresThenASuccessCallBackOnceFiveSecondsLater) {
  const bool process = GetParam();
  std::atomic<int> calls{0};
  server.handle("POST", "/app/system/getNowTime", [&](const HttpRequestRecord&) {
    // The counter is raised before the comparison, so calls 1 and 2 answer 503 and call 3 answers
    // with the good envelope.
    return ++calls <= 2 ? HttpReply::text("busy", 503) : HttpReply::json(std::string(kOk));
  });
  platform::log::Capture capture;
  HttpProcess::Post(HttpMsgType::GetNowTime, std::nullopt, record(), nullptr, process);
  // Taken before any frame runs. With the overlay variant the overlay is up from the beginning and
  // cannot mark the failure, so this time stands in for it; the plain variant shows the overlay on
  // failure, which gives firstShow.
  const double start = engine.time();
  seconds(8);

  EXPECT_EQ(calls.load(), 3);
  ASSERT_EQ(replies.size(), 1u);
  // The first failure shows up in the first frames; then waits of 2 and 3 seconds, then at
  // most three frames to the delivery.
  const double firstFailure = process ? start : firstShow;
  // Fatal because a negative time would make both differences below meaningless.
  ASSERT_GE(firstFailure, 0);
  EXPECT_GE(replyTimes[0] - firstFailure, 5.0);
  // The upper limit is 5 seconds plus five frames of 1/60 s, about 5.083 s. It leaves room for the
  // frames before the first failure is noticed and for the delivery slot.
  EXPECT_LT(replyTimes[0] - firstFailure, 5.0 + 5.0 / 60);
  const std::string error = process ? "/app/system/getNowTimePost2Err:HTTP/1.1 503 Service Unavailable"
                                    : "/app/system/getNowTimePostErr:HTTP/1.1 503 Service Unavailable";
  // One line for each failed attempt and none for the success. The label differs by variant,
  // Post2Err with the overlay and PostErr without, so the text also shows which path ran.
  EXPECT_EQ(capture.count(error), 2u);
  EXPECT_FALSE(waiting.back());  // hidden once the reply is queued
  EXPECT_TRUE(offline.empty());
}

// Bool() supplies false and true, so the test body runs once for each variant.
INSTANTIATE_TEST_SUITE_P(Variants, HttpRetryTest, ::testing::Bool());

TEST_F(HttpProcessTest, TenFailuresOpenOfflineAndLaterRequestsAreDropped) {
  server.route("POST", "/app/user/get", HttpReply::text("down", 500));
  HttpProcess::Post(HttpMsgType::GetUser, std::nullopt, record());
  // Stops half a second before the tenth attempt: the waits of 2 to 9 seconds add up to 44, and a
  // tenth-attempt wait of 10 makes 54. The further second below moves the clock to 54.5.
  seconds(53.5);
  EXPECT_EQ(server.requestCount(), 9u);  // 1 + waits of 2..9 seconds = 44 s, the tenth at 54 s
  EXPECT_TRUE(offline.empty());
  seconds(1);
  EXPECT_EQ(server.requestCount(), 10u);
  // The offline handler gets 0 when the retries run out; a closed session passes its result code
  // instead, as the next test shows with -401.
  EXPECT_EQ(offline, std::vector<int>{0});
  EXPECT_TRUE(http->isServerClosed);
  EXPECT_FALSE(waiting.back());

  // With the flag set, both entry points drop the request before it is sent and without calling
  // back. Three seconds is longer than the first retry wait of 2, so a request that had merely
  // been postponed would show up in the count.
  HttpProcess::Post(HttpMsgType::GetUser, std::nullopt, record());
  http->SendHttp(server.url("/app/user/get"), [&](bool, const std::string&) { FAIL(); });
  seconds(3);
  EXPECT_EQ(server.requestCount(), 10u);
  EXPECT_TRUE(replies.empty());
}

TEST_F(HttpProcessTest, ClosedSessionReplyOpensOfflineOnceAndIsStillDelivered) {
  const std::string closed = R"({"resultcode":-401,"message":"elsewhere","result":null})";
  server.route("POST", "/app/user/get", HttpReply::json(closed));
  platform::log::Capture capture;
  HttpProcess::Post(HttpMsgType::GetUser, std::nullopt, record());
  // Both posts go out before a frame runs. A second post made after the first reply had set
  // isServerClosed would be dropped, and the test could not show that two such replies open
  // offline once.
  HttpProcess::Post(HttpMsgType::GetUser, std::nullopt, record());
  // Replies leave the queue one every third frame, so two deliveries need at least six frames;
  // nine leave room for the requests to finish.
  frames(9);

  EXPECT_EQ(replies, (std::vector<std::string>{closed, closed}));
  // The second reply finds the flag already set and does not open offline again, yet it is still
  // logged and handed to its callback.
  EXPECT_EQ(offline, std::vector<int>{-401});
  EXPECT_EQ(capture.count("========ErrorCod:-401=====elsewhere"), 2u);
  EXPECT_TRUE(http->isServerClosed);

  // Any other envelope clears the flag; a body that is no envelope leaves it alone.
  http->checkIsServerCloseed("<html>gateway</html>");
  EXPECT_TRUE(http->isServerClosed);
  // The decision rests on resultcode, here 0, not on the message. The envelope counts even though
  // it has no result field.
  http->checkIsServerCloseed(R"({"resultcode":0,"message":"1001"})");
  EXPECT_FALSE(http->isServerClosed);
}

TEST_F(HttpProcessTest, ReplyThatIsNotJsonIsDeliveredUnchanged) {
  server.route("POST", "/app/user/get", HttpReply::text("plain words"));
  HttpProcess::Post(HttpMsgType::GetUser, std::nullopt, record());
  // Text that does not parse as an envelope must not block the delivery or touch the flag; the
  // caller gets the same characters the server sent.
  frames(6);
  EXPECT_EQ(replies, std::vector<std::string>{"plain words"});
  EXPECT_FALSE(http->isServerClosed);
}

TEST_F(HttpProcessTest, AttemptsTimeOutAfterThirtySeconds) {
  server.route("POST", "/app/user/get", {.neverAnswer = true});
  platform::log::Capture capture;
  HttpProcess::Post(HttpMsgType::GetUser, std::nullopt, record());
  // The clock is stepped around the limit: 29.9 s has no error yet, 30.1 s has one, and 32.2 s
  // lies just past the retry that is due 2 seconds after the timeout.
  seconds(29.9, false);
  EXPECT_FALSE(capture.containsPart("PostErr:"));
  seconds(0.2, false);
  EXPECT_TRUE(capture.containsPart("/app/user/getPostErr:"));
  seconds(2.1, false);
  ASSERT_TRUE(server.waitForRequests(2));  // the retry after 2 seconds
}

// SendHttp takes a complete address and calls back with a success flag and the raw text. Without a
// form it sends an unsigned GET, with a form a signed POST. Two frames are enough here, fewer than
// the three a queued reply may have to wait.
TEST_F(HttpProcessTest, WholeUrlRequestsCallBackAtOnce) {
  server.route("GET", "/gateway/routing/getCenterInfo/", HttpReply::json(std::string(kOk)));
  server.route("POST", "/gateway/logic/queue", HttpReply::json(R"({"resultcode":1,"result":{"rank":3}})"));
  std::vector<std::string> got;
  http->SendHttp(server.url(std::string(ShellHttpPath::CenterInfo)),
                 [&](bool ok, const std::string& text) { got.push_back((ok ? "ok " : "no ") + text); });
  DataForm form{{"uid", "7"}};
  http->SendHttp(server.url(std::string(ShellHttpPath::LoginQueue)),
                 [&](bool ok, const std::string& text) { got.push_back((ok ? "ok " : "no ") + text); },
                 form, true);
  frames(2);
  EXPECT_EQ(got, (std::vector<std::string>{"ok " + std::string(kOk),
                                           R"(ok {"resultcode":1,"result":{"rank":3}})"}));
  EXPECT_EQ(MessageFix::GetInstance().size(), 0u);  // not through the queue
  const auto sent = server.requests();
  ASSERT_EQ(sent.size(), 2u);
  EXPECT_EQ(sent[0].method, "GET");
  EXPECT_FALSE(sent[0].hasHeader("Authorization"));
  EXPECT_EQ(sent[1].method, "POST");
  // The form goes out as given. Unlike Post, this path adds no access_token, platform or
  // deviceType, so the signature below covers uid alone.
  EXPECT_EQ(sent[1].body, "uid=7");
  EXPECT_EQ(sent[1].header("Authorization"),
            SecurityUtil::SignRequestByMd5Method(form, kKey));
  EXPECT_EQ(sent[1].header("token"), "tok-1");
}

TEST_F(HttpProcessTest, WholeUrlFailureLogsCodeErrorAndAddress) {
  platform::log::Capture capture;
  const std::string address = server.url("/missing");
  // On a 404 this callback must not run, so the log line is the caller's sole trace of the
  // failure. Its parts are joined without separators: code, error text, address.
  http->SendHttp(address, [&](bool, const std::string&) { FAIL(); });
  frames(2);
  EXPECT_TRUE(capture.contains(platform::log::Level::Error,
                               "StartPostOrGetErrorCod:404HTTP/1.1 404 Not Found" + address));
}

TEST_F(HttpProcessTest, RequestsWhileTheInstanceIsInactiveAreDropped) {
  platform::log::Capture capture;
  // The instance still exists but its object is switched off. Post then logs the path and returns
  // without sending or queueing a retry that these three frames would reveal.
  http->sceneObject().setActive(false);
  HttpProcess::Post(HttpMsgType::GetUser, std::nullopt, record());
  frames(3);
  EXPECT_EQ(server.requestCount(), 0u);
  EXPECT_TRUE(capture.containsPart(
      "Instance is null or active self == false,please send wait/app/user/get"));
}

TEST_F(HttpProcessTest, ButtonColliderIsOffWhileItsRequestRuns) {
  server.route("POST", "/app/user/get", HttpReply::json(std::string(kOk)));
  std::vector<std::string> switches;
  // Records the object's name and the new state, so the test sees the order of the switches as
  // well as their number.
  http->hooks().setCollider = [&](platform::SceneObject& o, bool on) {
    switches.push_back(o.name() + (on ? " on" : " off"));
  };
  platform::SceneObject* button = engine.createObject("BuyButton");
  // The fourth argument ties the button to the request: its collider goes off when the request
  // starts and on again when it has finished, once each.
  HttpProcess::Post(HttpMsgType::GetUser, std::nullopt, record(), button);
  frames(3);
  EXPECT_EQ(switches, (std::vector<std::string>{"BuyButton off", "BuyButton on"}));
}

TEST(HttpDelivery, OneReplyEveryThirdFrameInFinishingOrderSkippingDestroyedOwners) {
  // The queue is a singleton shared by the tests in this process, so leftovers from an earlier one
  // would shift the frames expected below.
  MessageFix::GetInstance().clear();
  std::vector<std::string> got;
  bool ownerAlive = false;
  MessageFix::GetInstance().RecivedDeal({"/a", "1", [&](const std::string& t) { got.push_back(t); }});
  // The second function tells whether the callback's owner still lives. It answers false here, so
  // text 2 is taken off the queue without being passed on.
  MessageFix::GetInstance().RecivedDeal(
      {"/b", "2", HttpCallBack([&](const std::string& t) { got.push_back(t); }, [&] { return ownerAlive; })});
  MessageFix::GetInstance().RecivedDeal({"/c", "3", HttpCallBack()});
  MessageFix::GetInstance().RecivedDeal({"/d", "4", [&](const std::string& t) { got.push_back(t); }});
  platform::log::Capture capture;
  std::vector<std::int64_t> delivered;
  for (std::int64_t frame = 1; frame <= 12; ++frame) {
    // PumpReply returns true when it takes a reply off the queue, even if nobody receives it. The
    // dead owner and the empty callback therefore use up frames 6 and 9, and text 4 arrives at
    // frame 12.
    if (HttpProcess::PumpReply(frame)) delivered.push_back(frame);
  }
  EXPECT_EQ(delivered, (std::vector<std::int64_t>{3, 6, 9, 12}));
  EXPECT_EQ(got, (std::vector<std::string>{"1", "4"}));
  EXPECT_TRUE(capture.contains(platform::log::Level::Warning,
                               "Object was destroyed\xEF\xBC\x8C but it always wanna to be handle"));
}

class HttpDownloadTest : public HttpProcessTest {
 protected:
  HttpDownloadTest() {
    // The process id and the object's address make the directory name distinct, so test processes
    // running side by side do not delete each other's files.
    dir = std::filesystem::temp_directory_path() /
          ("lifeshell-http-" + std::to_string(::getpid()) + "-" + std::to_string(reinterpret_cast<std::uintptr_t>(this)));
    std::filesystem::create_directories(dir);
  }
  ~HttpDownloadTest() override { std::filesystem::remove_all(dir); }
  // Binary mode keeps the bytes unchanged. A file that cannot be opened reads as an empty string,
  // so a match with non-empty content also proves that the file exists.
  static std::string read(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  std::filesystem::path dir;
};

TEST_F(HttpDownloadTest, FileDownloadReplacesTheFileOrLogsTheError) {
  // The explicit length of 7 is needed because the data begins with a zero byte; built from the
  // bare literal, the string would be empty.
  server.route("GET", "/files/a.bin", HttpReply::text(std::string("\0bytes\xff", 7)));
  const auto target = (dir / "a.bin").string();
  // The temporary stream closes at the end of the statement, so the old content is on disk before
  // the download starts.
  std::ofstream(target) << "old";
  std::vector<std::string> done;
  http->DownloadFile(server.url("/files/a.bin"), target,
                     [&](bool ok, const std::string& path) { done.push_back((ok ? "ok " : "no ") + path); });
  frames(2);
  EXPECT_EQ(done, std::vector<std::string>{"ok " + target});
  EXPECT_EQ(read(target), std::string("\0bytes\xff", 7));

  platform::log::Capture capture;
  // The second callback argument changes its meaning with the result: the target path on success,
  // the error text on failure. A failed download must leave no file behind.
  http->DownloadFile(server.url("/files/missing"), (dir / "b.bin").string(),
                     [&](bool ok, const std::string& error) { done.push_back((ok ? "ok " : "no ") + error); });
  frames(2);
  EXPECT_TRUE(capture.contains(platform::log::Level::Error, "DownloadFileError:HTTP/1.1 404 Not Found"));
  // The caller hears of the failure, with its reason.
  EXPECT_EQ(done, (std::vector<std::string>{"ok " + target, "no HTTP/1.1 404 Not Found"}));
  EXPECT_FALSE(std::filesystem::exists(dir / "b.bin"));
}

TEST_F(HttpDownloadTest, InstallerDownloadReportsProgressThenInstalls) {
  const std::string body(1000, 'x');
  // The server keeps back the last of 1000 bytes until release(), which holds the download at 99.9
  // percent long enough to be observed.
  server.route("GET", "/app.apk", {.body = body, .holdAfterBytes = 999});
  const auto target = (dir / "app.apk").string();
  std::vector<std::string> progress;
  platform::log::Capture capture;
  http->DownloadFileApk(server.url("/app.apk"), target, [&](const std::string& p) { progress.push_back(p); });
  // Let the first 999 bytes arrive, then watch a frame.
  for (int i = 0; i < 200 && (progress.empty() || progress.back() != "99%..."); ++i) {
    // The condition is never true, so this polls the client for the full 2 milliseconds and gives
    // the bytes time to arrive. At most 200 rounds are made; the loop ends sooner once 99%... is
    // reported.
    testsupport::pollUntil([&] { web.poll(); }, [] { return false; }, std::chrono::milliseconds(2));
    engine.runFrame();
  }
  ASSERT_FALSE(progress.empty());
  EXPECT_EQ(progress.back(), "99%...");  // 0.999 is cut, not rounded
  EXPECT_TRUE(capture.contains("downloadOperation:99.9"));
  server.release();
  frames(3);
  EXPECT_EQ(read(target), body);
  // The order matters: flags are cleared before the installer is started, and the installer gets
  // the finished file's path.
  EXPECT_EQ(events, (std::vector<std::string>{"clear flags", "install " + target}));
  EXPECT_TRUE(capture.contains("DownloadFile2:" + target));

  // A failed installer download is reported through the progress callback as the word error, with
  // no reason attached.
  http->DownloadFileApk(server.url("/nothing.apk"), (dir / "x.apk").string(),
                        [&](const std::string& p) { progress.push_back(p); });
  frames(3);
  EXPECT_EQ(progress.back(), "error");
}

}  // namespace
}  // namespace lifeshell

namespace lifeshell {
namespace {

TEST(GoldStoreComponent, FirstCreatedIsTheInstanceUntilDestroyed) {
  platform::Engine engine;
  RegisterHttpComponents(engine.registry());
  // Creating a component by name needs the registration above and returns a base pointer, hence
  // the cast.
  auto* first = dynamic_cast<GoldStore*>(engine.createObject("a")->addComponent("GoldStore"));
  ASSERT_NE(first, nullptr);
  auto* second = engine.createObject("b")->addComponent<GoldStore>();
  EXPECT_EQ(GoldStore::it, first);
  EXPECT_EQ(first->_key, "goldNum_");
  engine.destroyImmediate(&first->sceneObject());
  // The second store is still alive here but does not take over: destroying the first leaves the
  // shared pointer null.
  EXPECT_EQ(GoldStore::it, nullptr);
  engine.destroyImmediate(&second->sceneObject());
  EXPECT_NE(engine.createObject("c")->addComponent("ZtTool"), nullptr);
}

}  // namespace
}  // namespace lifeshell

namespace lifeshell {
namespace {

// The notice line runs left at 100 units a second and re-enters from the right once it has
// passed the background's width; each frame puts it back on the line (y = 0).
TEST(GongGaoComponent, TextRunsLeftAndReentersFromTheRight) {
  platform::Engine engine;
  RegisterHttpComponents(engine.registry());
  platform::SceneObject* line = engine.createObject("GongGao");
  auto* bg = line->addComponent<platform::ui::Widget>();
  bg->width = 300;
  platform::SceneObject* textObject = engine.createObject("content", line);
  auto* text = textObject->addComponent<platform::ui::Label>();
  text->width = 200;
  auto* notice = dynamic_cast<GongGao*>(line->addComponent("GongGao"));
  ASSERT_NE(notice, nullptr);
  // Fields are set by name with an object handle. The notice and its background widget sit on the
  // same object, so bg points back to line itself.
  ASSERT_TRUE(engine.registry().set(*notice, "bg", platform::Value::object(line->handle())));
  ASSERT_TRUE(engine.registry().set(*notice, "content", platform::Value::object(textObject->handle())));
  notice->SetContent("news");
  EXPECT_EQ(text->text, "news");

  // Each frame moves the text 100/60, about 1.67 units. Six frames take it from -289 to -299, and
  // the seventh to about -300.67, past the background's width of 300, so x jumps to the text width
  // of 200. The starting y of 7 must be reset, while z stays 3.
  textObject->setLocalPosition({-289, 7, 3});
  engine.runFrames(6);  // 1/60 s each
  EXPECT_NEAR(textObject->localPosition().x, -299, 0.01);
  EXPECT_EQ(textObject->localPosition().y, 0);
  EXPECT_EQ(textObject->localPosition().z, 3);
  engine.runFrame();  // past -300: back at the text's own width
  EXPECT_EQ(textObject->localPosition().x, 200);
  engine.runFrame();
  EXPECT_NEAR(textObject->localPosition().x, 200 - 100.0 / 60, 0.01);
}

}  // namespace
}  // namespace lifeshell
