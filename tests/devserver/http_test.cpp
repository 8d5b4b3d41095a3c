// The HTTP routes of a dev server running in-process, reached over loopback with libcurl.
#include <gtest/gtest.h>

#include <sys/socket.h>

#include <boost/asio/connect.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/write.hpp>
#include <boost/json.hpp>

#include <fstream>

#include "harness.h"
#include "platform/log/log.h"
#include "signature.h"

namespace devserver {
namespace {

namespace json = boost::json;
using test::postForm;
using test::request;

constexpr const char* kKey = "testSigningKey16";
constexpr const char* kPackage = "zip bytes of the ui package";

// Failures here are non-fatal, so the test goes on. A body that is not a JSON object comes back as
// an empty object, which codeOf() then turns into a value that matches no expected code.
json::object envelopeOf(const test::Response& r) {
  EXPECT_EQ(r.error, "");
  boost::system::error_code ec;
  json::value v = json::parse(r.body, ec);
  EXPECT_FALSE(ec) << r.body;
  if (ec || !v.is_object()) return {};
  const json::object& o = v.as_object();
  EXPECT_TRUE(o.contains("resultcode") && o.contains("message") && o.contains("result")) << r.body;
  return o;
}

// The tests expect 1, 0 or -401, so -9999 makes a missing or non-integer code fail the comparison
// instead of throwing.
std::int64_t codeOf(const json::object& o) {
  const json::value* v = o.if_contains("resultcode");
  return v && v->is_int64() ? v->as_int64() : -9999;
}

// The fallback text lets a comparison fail with a readable message where as_string() would throw
// on another JSON type.
std::string text(const json::value& v) { return v.is_string() ? std::string(v.as_string()) : "(not a text)"; }

class DevServerHttp : public ::testing::Test {
 protected:
  DevServerHttp() {
    // This CRC is the one the upgrade reply must report as appAssetVersion.
    dir_.write("served/Android/Android.manifest", "ManifestFileVersion: 0\nCRC: 3735928559\nAssetBundleManifest:\n"
                                                 "  AssetBundleInfos:\n    Info_0:\n      Name: ui/main\n");
    dir_.write("served/Android/ui/main", kPackage);
    dir_.write("served/AndroidbundleInfos", R"({"crcs":[{"bundleName":"ui/main","CRC":"42","Hash32":"x"}]})");
    // Lies beside "served", outside the downloads root, so its content can only show up in a reply
    // if a request path climbs out of the root.
    dir_.write("secret", "SECRET-CONTENT");
  }

  Config config() const {
    Config c;
    c.signingKey = kKey;
    c.downloadsRoot = (dir_.path() / "served").string();
    // A device that polls the queue gets these ranks in order: 2, then 0, then -1.
    c.queueRanks = {2, 0, -1};
    c.heartbeatMs = 0;
    return c;
  }

  // Posts a signed form to `path` and returns the envelope.
  json::object call(test::RunningServer& s, const std::string& path, const Form& form) {
    return envelopeOf(postForm(s.http() + path, form, std::string(kKey)));
  }

  // Logs `username` in at the user center; returns {token, uid}.
  std::pair<std::string, std::string> lookup(test::RunningServer& s, const std::string& username) {
    // The result object has a code of its own inside the envelope: 1 outside and 0 inside both
    // mean success here.
    auto o = call(s, "/center/auth/tovixLogin", {{"username", username}, {"channel", "demo-game"}});
    EXPECT_EQ(codeOf(o), 1);
    const json::object& r = o["result"].as_object();
    EXPECT_EQ(r.at("code"), 0);
    EXPECT_EQ(text(r.at("serverUrl")), s.http());
    return {text(r.at("token")), text(r.at("uid"))};
  }

  // The fixture outlives the test body, so the served folder stays in place until the test's local
  // server has stopped.
  test::TempDir dir_;
};

TEST_F(DevServerHttp, GatewayAndUserCenterAnswerWithTheirPayloads) {
  test::RunningServer s(config());
  auto routing = call(s, "/gateway/gateway/routing/getCenterInfo/", {{"platform", "android"}, {"version", "1.0.5"}});
  EXPECT_EQ(codeOf(routing), 1);
  EXPECT_EQ(routing["result"].at("centerId"), 1);
  EXPECT_EQ(text(routing["result"].at("centerUrl")), s.http() + "/center");

  auto update = call(s, "/center/tool/upgrade/getAppUpgradeInfo",
                     {{"platform", "android"}, {"appversion", "1.0.5"}, {"appAssetVersion", "1"}, {"show", "1"}});
  EXPECT_EQ(codeOf(update), 1);
  const json::object& map = update["result"].at("map").as_object();
  EXPECT_EQ(text(map.at("appAssetVersion")), "3735928559");  // read from the served main manifest
  // The placeholder is expected back literally: the server does not fill it in, although the form
  // names android.
  EXPECT_EQ(text(map.at("url")), s.http() + "/download/[platform]");
  EXPECT_EQ(text(map.at("wsserver")), "ws://127.0.0.1:" + std::to_string(s.wsPort()));
  EXPECT_EQ(text(map.at("forceUpgrade")), "0");

  auto news = call(s, "/center/tool/gamenews/getByVersion", {{"channel", "0"}});
  EXPECT_EQ(codeOf(news), 1);
  ASSERT_TRUE(news["result"].is_array());
  ASSERT_FALSE(news["result"].as_array().empty());
  EXPECT_TRUE(news["result"].as_array()[0].as_object().at("updatetime").is_int64());

  EXPECT_EQ(codeOf(call(s, "/center/stats/base/deviceStats", {{"phoneUid", "d"}, {"channel", "c"}})), 1);
}

TEST_F(DevServerHttp, QueueGivesTheConfiguredRanksToEachDevice) {
  test::RunningServer s(config());
  // Each call is one poll and moves that device one step along the configured ranks, so the order
  // of the expectations below matters.
  auto rank = [&](const std::string& device) {
    auto o = call(s, "/gateway/gateway/logic/queue", {{"centerId", "1"}, {"deviceId", device}});
    EXPECT_EQ(codeOf(o), 1);
    return o["result"].at("rank").as_int64();
  };
  EXPECT_EQ(rank("A"), 2);
  EXPECT_EQ(rank("A"), 0);
  // B starts at 2 although A has already moved on, and A then continues with its own third rank.
  EXPECT_EQ(rank("B"), 2);
  EXPECT_EQ(rank("A"), -1);
  // Once the list is used up, the last rank repeats.
  EXPECT_EQ(rank("A"), -1);
  // Without a deviceId there is no queue position to track, and the call is refused.
  EXPECT_EQ(codeOf(call(s, "/gateway/gateway/logic/queue", {{"centerId", "1"}})), 0);
}

TEST_F(DevServerHttp, RefusesRequestsWithoutAValidSignature) {
  test::RunningServer s(config());
  platform::log::Capture capture;
  const std::string url = s.http() + "/gateway/gateway/routing/getCenterInfo/";
  const Form form = {{"platform", "android"}, {"version", "1.0.5"}};
  const std::string body = encodeForm(form);
  // `recorded` is the signature state expected in the server's record, and the expected result
  // code follows from it: "ok" gives 1, everything else 0. In the third case the header is
  // computed over the original form while the body carries an extra field, so the two no longer
  // agree.
  struct Case {
    const char* name;
    const char* method;
    std::vector<std::string> headers;
    std::string body;
    const char* recorded;
  };
  const Case cases[] = {
      {"signed", "POST", {"Authorization: " + signForm(form, kKey)}, body, "ok"},
      {"other key", "POST", {"Authorization: " + signForm(form, "someOtherKey1234")}, body, "bad"},
      {"field changed after signing", "POST", {"Authorization: " + signForm(form, kKey)}, body + "&extra=1", "bad"},
      {"no header", "POST", {}, body, "missing"},
      {"a GET carries no signature", "GET", {}, "", "missing"},
  };
  for (const auto& c : cases) {
    auto r = request(c.method, url, c.body, c.headers);
    auto o = envelopeOf(r);
    // A refusal still answers with HTTP 200; the client learns of it from the result code alone.
    EXPECT_EQ(r.status, 200) << c.name;
    EXPECT_EQ(codeOf(o), std::string(c.recorded) == "ok" ? 1 : 0) << c.name;
    ASSERT_FALSE(s.records().empty());
    // Requests run one after another, so the last record belongs to the request just made.
    EXPECT_NE(s.records().back().find(std::string("\"signature\":\"") + c.recorded + "\""), std::string::npos)
        << c.name << ": " << s.records().back();
  }
  EXPECT_TRUE(capture.contains(platform::log::Level::Error,
                               "[devserver] POST /gateway/gateway/routing/getCenterInfo/: bad signature, request refused"));
  // The signing key must not leak into the log, not even through the lines that report a bad
  // signature.
  for (const auto& line : capture.texts()) EXPECT_EQ(line.find(kKey), std::string::npos) << line;
}

TEST_F(DevServerHttp, WithoutAKeySignaturesAreNotChecked) {
  Config c = config();
  // With an empty key the server accepts an unsigned post and records its signature as "unchecked"
  // rather than "ok".
  c.signingKey.clear();
  test::RunningServer s(c);
  auto r = request("POST", s.http() + "/gateway/gateway/routing/getCenterInfo/", "platform=android");
  EXPECT_EQ(codeOf(envelopeOf(r)), 1);
  EXPECT_NE(s.records().back().find("\"signature\":\"unchecked\""), std::string::npos);
}

TEST_F(DevServerHttp, LoginIssuesASessionThatTheGameApiChecks) {
  test::RunningServer s(config());
  auto [token, uid] = lookup(s, "10001");
  EXPECT_EQ(token.size(), 32u);
  // Uids are handed out in sequence, so the next new user gets the number right after the first
  // one's.
  EXPECT_EQ(lookup(s, "10002").second, std::to_string(std::stoll(uid) + 1));

  auto login = call(s, "/app/account/resloginUnqiue",
                    {{"openid", "10001"}, {"uid", "10001"}, {"cUid", uid}, {"cToken", token}, {"time", "0"},
                     {"vsign", "dev_x"}, {"deviceType", "android"}});
  EXPECT_EQ(codeOf(login), 1);
  EXPECT_EQ(text(login["result"].at("wsserver")), "ws://127.0.0.1:" + std::to_string(s.wsPort()));
  EXPECT_EQ(text(login["result"].at("token")), token);

  auto task = call(s, "/app/task/getTask", {{"access_token", token}, {"language", "chinese"}});
  EXPECT_EQ(codeOf(task), 1);
  EXPECT_EQ(text(task["result"].at("taskCode")), "0004");
  auto user = call(s, "/app/user/get", {{"access_token", token}});
  EXPECT_EQ(codeOf(user), 1);
  EXPECT_TRUE(user["result"].at("userName").is_string());

  // These calls are correctly signed, so the refusal comes from the session check: a missing and
  // an unknown access_token both give -401.
  EXPECT_EQ(codeOf(call(s, "/app/task/getTask", {{"language", "chinese"}})), -401);
  EXPECT_EQ(codeOf(call(s, "/app/task/getTask", {{"access_token", "0123"}})), -401);
  // The uid and token must belong together. A right uid with a wrong token and a right token with
  // another uid are both refused, here with 0 and not with -401.
  EXPECT_EQ(codeOf(call(s, "/app/account/resloginUnqiue", {{"cUid", uid}, {"cToken", "forged"}})), 0);
  EXPECT_EQ(codeOf(call(s, "/app/account/resloginUnqiue", {{"cUid", "1"}, {"cToken", token}})), 0);

  // A new login of the same user ends the old session.
  auto [fresh, sameUid] = lookup(s, "10001");
  // The uid belongs to the user and survives a new login; only the token is replaced.
  EXPECT_EQ(sameUid, uid);
  EXPECT_EQ(codeOf(call(s, "/app/task/getTask", {{"access_token", token}})), -401);
  EXPECT_EQ(codeOf(call(s, "/app/task/getTask", {{"access_token", fresh}})), 1);
}

TEST_F(DevServerHttp, OrderReplyKeepsItsOrderKeysFlat) {
  test::RunningServer s(config());
  auto token = lookup(s, "10001").first;
  auto first = call(s, "/app/pay/unifie", {{"tuid", "2"}, {"payType", "1"}, {"access_token", token}});
  auto second = call(s, "/app/pay/unifie", {{"tuid", "2"}, {"payType", "1"}, {"access_token", token}});
  EXPECT_EQ(codeOf(first), 1);
  // The order keys are read from the envelope itself, not from an object under "result", which
  // here holds the bill number as plain text.
  EXPECT_EQ(text(first.at("productId")), "2");
  EXPECT_EQ(text(first.at("billNo")), text(first.at("result")));
  // Two identical orders must still get different bill numbers.
  EXPECT_NE(text(first.at("billNo")), text(second.at("billNo")));
  // The payment side splits the reply at commas and colons after dropping braces, so every
  // order value must be a plain text free of them.
  for (const char* key : {"productId", "billNo", "roleId", "roleName", "level", "vip", "balance", "currency"}) {
    ASSERT_TRUE(first.contains(key)) << key;
    std::string value = text(first.at(key));
    EXPECT_EQ(value.find_first_of(",:{}\""), std::string::npos) << key << "=" << value;
  }
  // The session is valid, so this refusal is about the order fields left out.
  EXPECT_EQ(codeOf(call(s, "/app/pay/unifie", {{"access_token", token}})), 0);
}

TEST_F(DevServerHttp, HarvestOrdersAreTakenOnce) {
  test::RunningServer s(config());
  auto token = lookup(s, "10001").first;
  auto first = call(s, "/app/fruit/harvestGuo", {{"orderCode", "G1"}, {"access_token", token}});
  EXPECT_EQ(codeOf(first), 1);
  EXPECT_EQ(text(first.at("result").at("orderCode")), "G1");
  // The same order code is accepted once. Repeating it gives 0, as does leaving it out in the next
  // call.
  EXPECT_EQ(codeOf(call(s, "/app/fruit/harvestGuo", {{"orderCode", "G1"}, {"access_token", token}})), 0);
  EXPECT_EQ(codeOf(call(s, "/app/fruit/harvestGuo", {{"access_token", token}})), 0);
}

// Feedback is counted in characters: a blank text, one past 2000 characters and one that is not
// UTF-8 are refused with their codes; the rest is kept and numbered.
TEST_F(DevServerHttp, FeedbackRefusesBlankLongAndMalformedTexts) {
  test::RunningServer s(config());
  const std::string token = lookup(s, "10001").first;
  // Each character takes two bytes, so this text is 4000 bytes long but sits exactly on the limit
  // of 2000 characters. A limit counted in bytes would refuse it.
  std::string eAcute2000;
  for (int i = 0; i < 2000; ++i) eAcute2000 += "\xC3\xA9";
  // `message` is the refusal code as text and stays empty on success. The malformed cases cover
  // stray and missing continuation bytes, sequences cut short, overlong forms, surrogates, values
  // past U+10FFFF and lead bytes that UTF-8 does not have.
  const struct {
    std::string content;
    std::int64_t code;
    const char* message;
  } cases[] = {
      {"The town is lovely", 1, ""},
      {"h\xC3\xA9llo \xE4\xBD\xA0\xE5\xA5\xBD \xF0\x9F\x98\x80", 1, ""},  // two, three and four bytes
      {eAcute2000, 1, ""},                                                // 4000 bytes, 2000 characters
      {std::string(2001, 'a'), 0, "1202"},
      {"", 0, "1201"},
      {" \t\r\n", 0, "1201"},
      {"stray \x80 continuation", 0, "1203"},
      {"cut off \xC3", 0, "1203"},
      {"cut off \xE4\xBD", 0, "1203"},
      {"missing \xC3( continuation", 0, "1203"},
      {"overlong \xC0\x80 nul", 0, "1203"},
      {"overlong \xE0\x80\xAF slash", 0, "1203"},
      {"surrogate \xED\xA0\x80", 0, "1203"},
      {"past the last \xF4\x90\x80\x80", 0, "1203"},
      {"five bytes \xF8\x88\x80\x80\x80", 0, "1203"},
      {"\xFF", 0, "1203"},
  };
  std::int64_t kept = 0;
  for (const auto& c : cases) {
    auto o = call(s, "/app/feedback/insert", {{"content", c.content}, {"access_token", token}});
    // Cutting the content to 40 bytes keeps a failure message readable for the texts of 2000
    // characters and more.
    EXPECT_EQ(codeOf(o), c.code) << c.content.substr(0, 40);
    EXPECT_EQ(text(o.at("message")), c.message) << c.content.substr(0, 40);
    // The counter moves only for accepted texts, so the three of them must be numbered 1, 2 and 3.
    if (c.code == 1) EXPECT_EQ(o.at("result").at("id"), ++kept);
  }
}

TEST_F(DevServerHttp, CannedAndUnknownOperations) {
  Config c = config();
  // The first entry has no result code and is expected to get 1, with {http} replaced by the
  // server's own address. The second brings its own code and message, which must come through
  // unchanged.
  c.apiJson = R"({"/app/shop/getAll": {"result": [{"tuid": 1, "nameEn": "{http}/x"}]},
                  "/app/pay/googleplay": {"resultcode": 0, "message": "1011"}})";
  test::RunningServer s(c);
  auto token = lookup(s, "10001").first;
  auto shop = call(s, "/app/shop/getAll", {{"access_token", token}});
  EXPECT_EQ(codeOf(shop), 1);
  EXPECT_EQ(text(shop["result"].as_array()[0].as_object().at("nameEn")), s.http() + "/x");
  auto google = call(s, "/app/pay/googleplay", {{"access_token", token}});
  EXPECT_EQ(codeOf(google), 0);
  EXPECT_EQ(text(google.at("message")), "1011");
  auto charge = call(s, "/app/pay/getCapAll2", {{"access_token", token}});
  EXPECT_TRUE(charge["result"].at("data").is_array());
  // Sent without an access_token, so this operation has to answer without a session.
  EXPECT_TRUE(call(s, "/app/system/getNowTime", {})["result"].is_int64());

  // An unknown operation under a known prefix still gets an envelope, with code 0 and message
  // "1013". A path outside those prefixes gets a plain HTTP 404, as the last check shows.
  for (const char* path : {"/app/no/such", "/center/no/such", "/gateway/no/such"}) {
    auto o = call(s, path, {{"access_token", token}});
    EXPECT_EQ(codeOf(o), 0) << path;
    EXPECT_EQ(text(o.at("message")), "1013") << path;
  }
  EXPECT_EQ(request("GET", s.http() + "/elsewhere").status, 404);
}

TEST_F(DevServerHttp, DownloadsServeTheFolderWithItsLengths) {
  test::RunningServer s(config());
  const std::string base = s.http() + "/download";
  auto head = request("HEAD", base + "/Android/ui/main");
  EXPECT_EQ(head.status, 200);
  // HEAD must announce the length a GET would deliver, 27 bytes here, while its own body stays
  // empty.
  EXPECT_EQ(head.headers["content-length"], std::to_string(std::string(kPackage).size()));
  EXPECT_EQ(head.body, "");
  auto get = request("GET", base + "/Android/ui/main");
  EXPECT_EQ(get.status, 200);
  EXPECT_EQ(get.body, kPackage);
  // There is no slash after "Android": this is a file next to the platform folder, not inside it.
  EXPECT_NE(request("GET", base + "/AndroidbundleInfos").body.find("\"crcs\""), std::string::npos);

  struct Case {
    const char* method;
    const char* path;
    long status;
  };
  // A folder answers 404 rather than a listing. Paths that climb out of the root answer 403
  // whether the dots and slashes are plain or percent-encoded: "/Android%2F..%2F..%2Fsecret"
  // decodes to "/Android/../../secret", one level above the root. The file itself exists in the
  // last case, so 405 is about the method.
  const Case cases[] = {
      {"GET", "/Android/ui/missing", 404},  {"HEAD", "/Android/ui/missing", 404},
      {"GET", "/Android", 404},             {"GET", "/../secret", 403},
      {"GET", "/%2e%2e/secret", 403},       {"GET", "/Android/%2E%2E/../secret", 403},
      {"GET", "/Android%2F..%2F..%2Fsecret", 403}, {"POST", "/Android/ui/main", 405},
  };
  for (const auto& c : cases) {
    auto r = request(c.method, base + c.path);
    EXPECT_EQ(r.status, c.status) << c.method << " " << c.path;
    // Checked for each case apart from the status, because an error reply could still carry the
    // file's content.
    EXPECT_EQ(r.body.find("SECRET-CONTENT"), std::string::npos) << c.path;
  }
}

TEST_F(DevServerHttp, TelemetryKeepsTheRecordsItAccepts) {
  test::RunningServer s(config());
  const std::string url = s.http() + "/api";
  const std::string record = R"({"logType":"active","platform":"android","appId":"1000001"})";
  auto r = test::postForm(url, {{"data", record}});  // unsigned, as the shell sends it
  // The fixture's server has a signing key, yet this route accepts a post without a signature.
  EXPECT_EQ(codeOf(envelopeOf(r)), 1);
  // A missing data field and data that is not JSON are both refused with 400, and neither may add
  // to the list read below.
  EXPECT_EQ(request("POST", url, "nodata=1").status, 400);
  EXPECT_EQ(request("POST", url, "data=not%20json").status, 400);
  auto list = json::parse(request("GET", s.http() + "/_dev/telemetry").body);
  ASSERT_EQ(list.as_array().size(), 1u);
  // Compares parsed values, so key order and spacing in the stored record do not matter.
  EXPECT_EQ(list.as_array()[0], json::parse(record));
}

TEST_F(DevServerHttp, FaultsAnswerWithErrorsThenRecover) {
  Config c = config();
  // Path, status and number of times: the first two requests get 503 and the third is answered
  // normally.
  c.faults.push_back({"/gateway/gateway/routing/getCenterInfo/", 503, 2});
  test::RunningServer s(c);
  const std::string path = "/gateway/gateway/routing/getCenterInfo/";
  const Form form = {{"platform", "android"}};
  EXPECT_EQ(postForm(s.http() + path, form, std::string(kKey)).status, 503);
  EXPECT_EQ(postForm(s.http() + path, form, std::string(kKey)).status, 503);
  EXPECT_EQ(postForm(s.http() + path, form, std::string(kKey)).status, 200);

  // Faults can also be added while running, for example to take a package away.
  EXPECT_EQ(codeOf(envelopeOf(postForm(s.http() + "/_dev/faults",
                                       {{"path", "/download/Android/ui/main"}, {"status", "500"}, {"times", "1"}}))),
            1);
  // The fault added above was for one time, so this request uses it up and the next one gets the
  // file again.
  EXPECT_EQ(request("GET", s.http() + "/download/Android/ui/main").status, 500);
  EXPECT_EQ(request("GET", s.http() + "/download/Android/ui/main").status, 200);
}

TEST_F(DevServerHttp, RecordsShowRequestsWithoutCredentials) {
  test::TempDir out;
  test::RunningServer s(config());
  // Opened before the first request, so that the file holds the same three records as the list in
  // memory.
  ASSERT_TRUE(s.server().recorder().open((out.path() / "requests.jsonl").string()));
  auto [token, uid] = lookup(s, "10001");
  // The token is also hidden inside vsign here, so masking cToken alone would not be enough.
  call(s, "/app/account/resloginUnqiue", {{"cUid", uid}, {"cToken", token}, {"vsign", "dev_" + token}});
  call(s, "/app/task/getTask", {{"access_token", token}, {"language", ""}});

  auto all = json::parse(request("GET", s.http() + "/_dev/records").body).as_array();
  // Login, account login and task make three; the request that fetches the records is not among
  // them.
  ASSERT_EQ(all.size(), 3u);
  EXPECT_EQ(text(all[0].at("route")), "center.login");
  EXPECT_EQ(text(all[1].at("form").at("cToken")), "***");
  EXPECT_EQ(text(all[1].at("form").at("vsign")), "***");
  EXPECT_EQ(text(all[2].at("form").at("access_token")), "***");
  // An empty field that is no credential stays as it was sent and is not masked.
  EXPECT_EQ(text(all[2].at("form").at("language")), "");
  EXPECT_EQ(all[2].at("resultcode"), 1);
  EXPECT_LT(all[0].at("seq").as_int64(), all[2].at("seq").as_int64());

  // The server is still running at this point, so each record must have reached the file by the
  // time its request was answered.
  std::ifstream file(out.path() / "requests.jsonl");
  std::string line, everything;
  int lines = 0;
  while (std::getline(file, line)) {
    ++lines;
    everything += line;
  }
  EXPECT_EQ(lines, 3);
  // The token was handed out in the login reply and sent back in three fields, so searching the
  // whole file covers all of these places.
  EXPECT_EQ(everything.find(token), std::string::npos);
}

}  // namespace
}  // namespace devserver

namespace devserver {
namespace {

// A client that announces its body with "Expect: 100-continue" (libcurl does for larger
// bodies) must be told to go on before it sends it.
TEST(DevServerHttpWire, AnswersExpectContinueBeforeTheBody) {
  namespace net = boost::asio;
  Config c;
  c.heartbeatMs = 0;
  test::RunningServer s(c);
  net::io_context ioc;
  net::ip::tcp::socket socket(ioc);
  socket.connect({net::ip::make_address_v4("127.0.0.1"), static_cast<unsigned short>(std::stoi(s.http().substr(17)))});
  timeval tv{5, 0};
  ::setsockopt(socket.native_handle(), SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
  std::string body = "data=" + std::string(2000, 'x');
  std::string head = "POST /gateway/gateway/routing/getCenterInfo/ HTTP/1.1\r\nHost: 127.0.0.1\r\n"
                     "Content-Type: application/x-www-form-urlencoded\r\nExpect: 100-continue\r\n"
                     "Content-Length: " + std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n";
  // Only the head goes out at first. The body is held back until the interim reply has been read,
  // so a server that waited for the body first would never get it.
  net::write(socket, net::buffer(head));
  std::string got(64, '\0');
  std::size_t n = socket.read_some(net::buffer(got));
  // A single read may return fewer bytes than the buffer holds, so only the start of what arrived
  // is compared.
  EXPECT_EQ(got.substr(0, n).rfind("HTTP/1.1 100 Continue\r\n", 0), 0u) << got.substr(0, n);
  net::write(socket, net::buffer(body));
  // The request asks for "Connection: close", so the server ends the stream after its reply and
  // reading until end of file collects all of it.
  std::string reply;
  boost::system::error_code ec;
  char chunk[4096];
  while ((n = socket.read_some(net::buffer(chunk), ec)) > 0 && !ec) reply.append(chunk, n);
  EXPECT_NE(reply.find("\"resultcode\":1"), std::string::npos) << reply;
}

}  // namespace
}  // namespace devserver
