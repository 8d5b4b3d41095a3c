// The web view stand-in from a script: a page loads through the web client with its progress,
// a failed page, a refused address, a message of a registered scheme, a turn of the screen and
// the close question.
#include "platform/webview/webview.h"

#include <gtest/gtest.h>

#include "platform/engine/engine_lua.h"
#include "platform/engine/object_lua.h"
#include "platform/log/log.h"
#include "platform/lua/runtime.h"
#include "platform/web/table_transport.h"
#include "platform/webview/webview_lua.h"

namespace {

namespace lua = platform::lua;
using platform::web::TableTransport;

TEST(WebView, AScriptOpensAPageAndHearsEveryEvent) {
  platform::Engine engine;
  auto table = std::make_shared<TableTransport>();
  // 4000 bytes in chunks of 1000 make four chunks. The script notes progress only at 100, so the
  // steps between do not appear in the list.
  table->answer("https://news.test/board", {.body = std::string(4000, 'x'), .chunkSize = 1000});
  table->answer("https://news.test/gone", {.status = 404});
  table->answer("https://down.test/", {.networkError = true});
  // Takes its time from the engine, which is declared first and so outlives it.
  platform::web::WebClient web([&engine] { return engine.time(); }, table);
  // The client is polled from the frame hook, so a page loads only while frames are run; that is
  // why each batch of Load() calls is followed by runFrames().
  engine.addFrameHook([&web] { web.poll(); });
  lua::Runtime runtime;
  platform::bindEngine(runtime.state(), engine);
  platform::webview::bindWebView(runtime.state(), web);
  platform::log::Capture log;
  // heard, view and asked are globals on purpose: the later scripts and the C++ code below reach
  // them by name.
  ASSERT_TRUE(runtime.run(R"(
    heard = {}
    local function note(text) heard[#heard + 1] = text end
    view = WebView.Create(SceneObject("Board"))
    view:AddUrlScheme("game")
    view:AddOnPageStarted(function(v, url) note("started " .. url) end)
    view:AddOnPageProgressChanged(function(v, p) if p == 100 then note("progress 100") end end)
    view:AddOnPageFinished(function(v, code, url) note("finished " .. code .. " " .. url) end)
    view:AddOnPageErrorReceived(function(v, code, message) note("error " .. code .. " " .. message) end)
    view:AddOnMessageReceived(function(v, m) note("message " .. m.path .. " " .. m.args.reward .. " " .. m.scheme) end)
    view:AddOnOrientationChanged(function(v, o) note("turned " .. o) end)
    asked = 0
    view:AddOnShouldClose(function(v) asked = asked + 1 return asked > 1 end)
    view:AddOnClosed(function(v) note("closed") end)
    view:Load("https://news.test/board")
    view:Show()
  )", "board"));
  engine.runFrames(8);
  engine.application().setOrientation(platform::Application::Orientation::LandscapeLeft);
  engine.runFrame();
  // The first address has the registered scheme, so it becomes a message and not a request:
  // "30%25+gold" decodes to "30% gold".
  ASSERT_TRUE(runtime.run(R"(
    view:Load("game://close?reward=30%25+gold")
    view:Load("https://news.test/gone")
  )", "board"));
  engine.runFrames(3);
  ASSERT_TRUE(runtime.run(R"(
    view:Load("file:///etc/passwd")
    view:Load("https://down.test/")
  )", "board"));
  engine.runFrames(3);
  // The handler agrees only when asked is above 1, so the first Close() is turned down and the
  // second goes through.
  ASSERT_TRUE(runtime.run(R"(
    first = view:Close()
    second = view:Close()
  )", "board"));
  engine.runFrame();
  lua_State* L = runtime.state();
  lua_getglobal(L, "heard");
  // Copied into C++ strings while the table is still on the Lua stack, then popped.
  const auto heard = lua::Stack<std::vector<std::string>>::get(L, -1);
  lua_pop(L, 1);
  // Comparing the whole list checks the order too. A 404 still finishes as a page, while a refused
  // address and a failed connection are errors.
  EXPECT_EQ(heard, (std::vector<std::string>{
                       "started https://news.test/board", "progress 100", "finished 200 https://news.test/board",
                       "turned 3", "message close 30% gold game", "started https://news.test/gone",
                       "progress 100", "finished 404 https://news.test/gone", "started file:///etc/passwd",
                       "error -1 unsupported address: file:///etc/passwd", "started https://down.test/",
                       "error -2 Cannot connect to destination host", "closed"}));
  EXPECT_EQ(engine.find("Board/WebView"), nullptr) << "a closed view goes";
  // The three are board, gone and down; the message did not go out as a request either.
  EXPECT_EQ(table->sent().size(), 3u) << "the local file was never read";
}

TEST(WebView, MessagesParseTheirAddress) {
  // One address covers several rules: the scheme is lowered, host and path join into
  // "share/photo", %20 becomes a space, and a key without "=" is kept.
  auto m = platform::webview::WebViewMessage::parse("Game://share/photo?id=7&note=a%20b&flag");
  ASSERT_TRUE(m);
  EXPECT_EQ(m->scheme, "game");
  EXPECT_EQ(m->path, "share/photo");
  EXPECT_EQ(m->args, (std::map<std::string, std::string>{{"id", "7"}, {"note", "a b"}, {"flag", ""}}));
  // Text without a scheme gives no message at all, not an empty one.
  EXPECT_FALSE(platform::webview::WebViewMessage::parse("no scheme here"));
}

}  // namespace
