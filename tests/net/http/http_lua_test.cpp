// Scripts calling the signed-HTTP pieces through the binding layer.
#include "core/lua_bindings.h"
#include "update/file_utility.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <unistd.h>

#include "http_fixture.h"
#include "net/http_msg_type.h"
#include "net/http_components.h"
#include "platform/engine/registry.h"
#include "platform/log/log.h"
#include "platform/engine/object_lua.h"
#include "platform/engine/engine_lua.h"
#include "platform/lua/runtime.h"
#include "platform/ui/widgets.h"

namespace lifeshell {
namespace {

using namespace testing_http;
namespace fs = std::filesystem;

// Adds a Lua runtime to the HTTP fixture and binds it to the fixture's engine, so scripts and C++
// code act on the same frames and requests. Reads and writes by scripts are limited to the data
// folder made here; secret.txt lies one level above it so that a test can try to reach it.
class HttpLuaTest : public HttpProcessTest {
 protected:
  HttpLuaTest() {
    // The process id and the fixture's address together keep folders apart when several test
    // processes run at once.
    folder = fs::temp_directory_path() /
             ("lifeshell-lua-" + std::to_string(::getpid()) + "-" +
              std::to_string(reinterpret_cast<std::uintptr_t>(this)));
    fs::create_directories(folder / "data");
    std::ofstream(folder / "data" / "f.txt", std::ios::binary) << "abc";
    std::ofstream(folder / "secret.txt") << "outside";
    platform::bindEngine(lua.state(), engine);
    bindHttp(lua.state(), {.aesIv = "fedcba9876543210",
                                  .readableFolders = {(folder / "data").string()},
                                  .writableFolder = (folder / "data").string()});
  }
  ~HttpLuaTest() override { fs::remove_all(folder); }

  // Runs a chunk; its errors come back as the test's failure message.
  void run(const std::string& script) {
    // lua.run reports only success or failure, so the script's error text has to be collected from
    // the log; the capture must therefore exist before the chunk runs.
    platform::log::Capture capture;
    const bool ok = lua.run(script, "test.lua");
    std::string errors;
    for (const auto& line : capture.texts()) errors += line + "\n";
    EXPECT_TRUE(ok) << errors;
  }

  // Declared in the derived class, so the runtime is destroyed before the engine it is bound to,
  // which is a member of the base.
  platform::lua::Runtime lua;
  fs::path folder;
};

TEST_F(HttpLuaTest, ScriptsSignHashAndCipher) {
  // A repeated name makes AddField return false, whereas a boolean or table value raises an error,
  // hence the pcall. The form (b, a, c) and the plain table give the same signature, so signing
  // cannot depend on insertion order. DESDecode leaves zero padding in place: the 5 bytes of
  // "hello" come back with 11 zero bytes, filling a 16-byte block. Malformed Base64 yields nil
  // from SecurityUtil but raises an error from ZtToolHelper.
  run(R"(
    local form = DataForm()
    assert(form:AddField("b", "2"))
    assert(form:AddField("a", 1))
    assert(form:AddField("c", ""))
    assert(not form:AddField("a", "again"))
    assert(not pcall(form.AddField, form, "flag", true))
    assert(not pcall(form.AddField, form, "t", {}))
    assert(form:Get() == "b=2&a=1&c=", form:Get())
    assert(form:GetDic().a == "1")
    local key = "K3y!signingKey16"
    assert(SecurityUtil.SignRequestByMd5Method(form, key) == "a87145961db7758c418e399764dd8cb0")
    assert(SecurityUtil.SignRequestByMd5Method({b = "2", a = 1, c = ""}, key) == "a87145961db7758c418e399764dd8cb0")
    assert(SecurityUtil.GetMd5HashFromStr("abc") == "900150983cd24fb0d6963f7d28e17f72")
    assert(SecurityUtil.GetMd5HashFromFile("f.txt") == "900150983cd24fb0d6963f7d28e17f72")
    assert(not pcall(SecurityUtil.GetMd5HashFromFile, "../secret.txt"))
    assert(not pcall(SecurityUtil.GetMd5HashFromFile, "missing.txt"))
    assert(SecurityUtil.DESEncode1("hello world", "12345678") == "0B2A92E81FB49CE1A43266AACAEA7B81")
    assert(SecurityUtil.DESDecode1("0b2a92e81fb49ce1a43266aacaea7b81", "12345678") == "hello world")
    assert(SecurityUtil.DESEncode1("x", "short") == "xxxx")
    assert(SecurityUtil.DESEncode("hello world", "0123456789abcdef") == "gWm+1O9JqIdFWcWyANqt5w==")
    local ok, err = pcall(SecurityUtil.DESEncode, "x", "bad key")
    assert(not ok and err:find("16, 24 or 32"), err)
    assert(SecurityUtil.DESDecode("HtsO5gRwNQBua8vlXwDMMQ==", "0123456789abcdef") == "hello" .. string.rep("\0", 11))
    assert(SecurityUtil.DESDecode("%%", "0123456789abcdef") == nil)
    assert(SecurityUtil.EncryptBase64("foob") == "Zm9vYg==")
    assert(SecurityUtil.DecryptBase64("Zg=") == nil)
    assert(ZtToolHelper.Base64Decode("Zm9vYg==") == "foob")
    assert(not pcall(ZtToolHelper.Base64Decode, "Zm9v!"))
    assert(HttpMsgType.auth_resloginUnique == "/app/account/resloginUnqiue")
    assert(HttpMsgType.EndGuide == "/app/system/endGuide")
    assert(ErrorCode.Success == 1 and ErrorCode.MoneyEnough == "1067")
    assert(UserSource.Google == 6 and MarryStatus.DivorceIng == 3 and RoleCode.wangfuguiId == 1000000)
  )");
}

TEST_F(HttpLuaTest, ScriptsPostWithLuaCallbacks) {
  server.route("POST", "/app/user/get", HttpReply::json(std::string(kOk)));
  server.route("POST", "/app/task/getTask", HttpReply::json(R"({"resultcode":1,"result":{"taskCode":"0001"}})"));
  server.route("GET", "/gateway/routing/getCenterInfo/", HttpReply::json(R"({"resultcode":1})"));
  // The callbacks fill a global table because they run later, during frames, and the second chunk
  // has to read what they collected.
  run(R"(
    got = {}
    local form = DataForm()
    form:AddField("roleId", 7)
    HttpProcess.Post(HttpMsgType.GetUser, form, function(text) got[#got + 1] = "user " .. text end)
    HttpProcess.Post(HttpMsgType.GetTask, function(text) got[#got + 1] = "task " .. text end)
    HttpProcess.SendHttp(")" + server.url("/gateway/routing/getCenterInfo/") + R"(",
        function(ok, text) got[#got + 1] = tostring(ok) .. " " .. text end)
  )");
  // Replies reach the callbacks only while frames run, and frames() waits for requests in flight
  // before each one.
  frames(9);
  // The three replies may arrive in any order, so the table is sorted first: "task" comes before
  // "true" ('a' before 'r'), and "user" is last.
  run(R"(
    table.sort(got)
    assert(#got == 3, #got)
    assert(got[1] == 'task {"resultcode":1,"result":{"taskCode":"0001"}}', got[1])
    assert(got[2] == 'true {"resultcode":1}', got[2])
    assert(got[3]:sub(1, 5) == "user ", got[3])
    HttpProcess.checkIsServerCloseed('{"resultcode":-401,"message":"x"}')
    assert(HttpProcess.IsServerClosed())
    HttpProcess.SetServerClosed(false)
    HttpProcess.SetNewWorkHost("http://center.example")
    assert(HttpProcess.GetNewWorkHost() == "http://center.example")
  )");
  const auto sent = server.requests();
  ASSERT_EQ(sent.size(), 3u);
  // Requests are matched by path because their order is not fixed. The caller's roleId stays in
  // front of the session fields, and the call made without a form sends a shorter set, with no
  // platform or deviceType.
  for (const auto& r : sent) {
    if (r.path == "/app/user/get") {
      EXPECT_EQ(r.body, "roleId=7&access_token=tok-1&platform=android&deviceType=android&language=chinese");
    } else if (r.path == "/app/task/getTask") {
      EXPECT_EQ(r.body, "access_token=tok-1&language=chinese");
    }
  }
}

TEST_F(HttpLuaTest, ScriptDownloadsStayInTheDataFolder) {
  // Both a relative path that climbs out of the folder and an absolute path elsewhere must raise
  // an error in the script.
  run(R"(
    assert(not pcall(HttpProcess.DownloadFile, "http://127.0.0.1:1/x", "../escape.bin", nil))
    assert(not pcall(HttpProcess.DownloadFileApk, "http://127.0.0.1:1/x", "/etc/passwd", nil))
  )");
  frames(3);
  EXPECT_EQ(server.requestCount(), 0u);
}

// PathInsideFolder reports refusal by returning an empty result, so each case only tests for
// emptiness.
TEST(PathInsideFolder, AcceptsOnlyPathsBelowTheFolder) {
  const fs::path root = fs::temp_directory_path() / "lifeshell-inside";
  fs::create_directories(root / "sub");
  const std::string r = root.string();
  struct Case {
    std::string path;
    bool inside;
  };
  // What counts is where the path ends up: "sub/../b.bin" returns to the root and passes, while
  // "sub/../../a.bin" goes one level too far. The folder itself is not below itself, so "" and "."
  // fail. The last case shares the root's leading characters but is a sibling, which a plain
  // string prefix test would wrongly accept.
  const Case cases[] = {
      {"a.bin", true},
      {"sub/../b.bin", true},
      {(root / "sub" / "c.bin").string(), true},
      {"../a.bin", false},
      {"sub/../../a.bin", false},
      {"/etc/passwd", false},
      {"", false},
      {".", false},
      {(root.parent_path() / "lifeshell-inside-other" / "x").string(), false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(!PathInsideFolder(r, c.path).empty(), c.inside) << c.path;
  }
  // A link inside that points outside does not count as inside.
  fs::remove(root / "link");
  // Creating a link over an existing one throws, so a leftover from an interrupted run has to be
  // removed first.
  fs::create_directory_symlink(fs::temp_directory_path(), root / "link");
  EXPECT_TRUE(PathInsideFolder(r, "link/x").empty());
  fs::remove_all(root);
}

// The notice line's script class: scripts reach it on its object and set its text.
TEST_F(HttpLuaTest, ScriptsSetTheNoticeText) {
  RegisterHttpComponents(engine.registry());
  platform::SceneObject* notice = engine.createObject("Notice");
  auto* text = engine.createObject("content", notice)->addComponent<platform::ui::Label>();
  auto* line = notice->addComponent<GongGao>();
  // SetContent writes through this weak reference to the label on the child object, so it must be
  // set before the script runs.
  line->content = platform::Weak<platform::ui::Label>(text);
  run(R"(
    local line = SceneObject.Find("Notice"):GetComponent("GongGao")
    line:SetContent("news")
    assert(line.sceneObject.name == "Notice")
  )");
  EXPECT_EQ(text->text, "news");
}

}  // namespace
}  // namespace lifeshell
