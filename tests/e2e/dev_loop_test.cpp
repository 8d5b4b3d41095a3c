// The script author's run loop, scripts/dev, as an author uses it: a window added to a copy of the
// demo content, opened right after the login with --open, and with --watch every saved change
// rebundled and the shell restarted; a syntax error is shown with its file and line and the loop
// waits for the fix; a change in the overlay reaches the shell as a download.
#include <gtest/gtest.h>

#include <string>
#include <thread>

#include "harness.h"

namespace e2e {
namespace {

using namespace std::chrono_literals;

// The window of the author's first steps, saying `word` when it starts.
std::string helloScript(const std::string& word) {
  return "-- A first window: says hello when it starts.\n"
         "if common then common.skin(self.transform) end\n"
         "\n"
         "function start()\n"
         "  common.say(\"hello " + word + " from \" .. self.sceneObject.name)\n"
         "end\n";
}

// A copy of the demo content as it is edited (WAVE clips, before the build's staging) with the
// window UIGo/HelloUI in it; gives the script's path.
fs::path contentWithHello(const fs::path& dir) {
  const fs::path content = dir / "content";
  fs::copy(LIFESHELL_SOURCE_CONTENT_DIR, content, fs::copy_options::recursive);
  testsupport::writeFile(content / "UIGo/HelloUI/package.txt", "root: UIGo\n");
  testsupport::writeFile(content / "UIGo/HelloUI/HelloUI.prefab", R"({
  "name": "HelloUI",
  "components": [ { "type": "Panel", "fields": { "depth": 1 } },
                  { "type": "LuaBehaviour", "fields": { "luaScript": { "include": "HelloUI.lua" } } } ],
  "children": [ { "name": "title", "components": [ { "type": "Label", "fields": { "text": "Hello" } } ] } ]
}
)");
  const fs::path script = content / "UIGo/HelloUI/HelloUI.lua";
  testsupport::writeFile(script, helloScript("one"));
  return script;
}

// scripts/dev as a child of the test, its output read as it grows. It is always stopped with
// SIGTERM (never killed), so that it stops the shell and the dev server it started.
class Dev {
 public:
  Dev(const fs::path& dir, const fs::path& content, std::vector<std::string> args) : out_(dir / "dev.out"), err_(dir / "dev.err") {
    args.insert(args.begin(), {LIFESHELL_DEV_SCRIPT, "--content", content.string(), "--build", LIFESHELL_BUILD_DIR,
                               "--logs", (dir / "logs").string()});
    started_ = process_.start("/bin/bash", args, out_, err_);
  }
  ~Dev() { process_.stop(); }
  bool started() const { return started_; }
  testsupport::ChildProcess& process() { return process_; }

  // True once the output holds `part` after what an earlier wait took; the wait is bounded.
  bool waitFor(const std::string& part, std::chrono::seconds limit = 60s) {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < end) {
      const std::string text = readAll(out_);
      if (const auto at = text.find(part, seen_); at != std::string::npos) {
        seen_ = at + part.size();
        return true;
      }
      if (!process_.running()) return false;
      std::this_thread::sleep_for(20ms);
    }
    return false;
  }
  // The output from the last match on.
  std::string rest() const { return readAll(out_).substr(seen_); }
  std::string all() const { return readAll(out_) + "\n--- stderr ---\n" + readAll(err_); }

 private:
  fs::path out_, err_;
  testsupport::ChildProcess process_;
  bool started_ = false;
  std::size_t seen_ = 0;
};

TEST(DevLoop, WatchRebundlesAndRestartsTheShellOnEverySavedChange) {
  testsupport::TempDir dir("lifeshell-e2e-dev-watch");
  const fs::path script = contentWithHello(dir.path());
  const fs::path content = dir.path() / "content";
  // The dev server's newer set: the content with this folder laid over it, empty for a start.
  const fs::path overlay = dir.path() / "server";
  fs::create_directories(overlay);
  Dev dev(dir.path(), content, {"--watch", "--open", "HelloUI", "--overlay", overlay.string()});
  ASSERT_TRUE(dev.started()) << dev.all();

  ASSERT_TRUE(dev.waitFor("dev: dev server on http://127.0.0.1:")) << dev.all();
  const int port = std::stoi(dev.rest());
  ASSERT_TRUE(dev.waitFor("window MainUI opened")) << dev.all();
  ASSERT_TRUE(dev.waitFor("hello one from HelloUI")) << dev.all();
  ASSERT_TRUE(dev.waitFor("window HelloUI opened")) << dev.all();
  ASSERT_TRUE(dev.waitFor("packages fetched: 0\n")) << dev.all();
  EXPECT_NE(readAll(dir.path() / "logs/lifeshell.log").find("opened via --open: HelloUI"), std::string::npos);

  // A saved change: the one package rebundled, the shell started again with it.
  testsupport::writeFile(script, helloScript("two"));
  // The running shell's own lines may come between the loop's, so each is waited for by itself.
  ASSERT_TRUE(dev.waitFor("dev: changed: UIGo/HelloUI/HelloUI.lua\n")) << dev.all();
  ASSERT_TRUE(dev.waitFor("dev: rebundled UIGo/HelloUI, restarting")) << dev.all();
  ASSERT_TRUE(dev.waitFor("window MainUI opened")) << dev.all();
  ASSERT_TRUE(dev.waitFor("hello two from HelloUI")) << dev.all();

  // A syntax error: its file and line as the editor finds them, and no restart.
  testsupport::writeFile(script, helloScript("three") + "function broken( end\n");
  const std::string where = "dev: " + content.string() + "/UIGo/HelloUI/HelloUI.lua:7: ";
  ASSERT_TRUE(dev.waitFor(where)) << dev.all();
  EXPECT_TRUE(dev.rest().starts_with("<name> or '...' expected near 'end' (a Lua syntax error)\n")) << dev.all();
  ASSERT_TRUE(dev.waitFor("dev: the bundle failed;")) << dev.all();

  // The fix brings the shell back with it.
  testsupport::writeFile(script, helloScript("three"));
  ASSERT_TRUE(dev.waitFor("dev: rebundled UIGo/HelloUI, restarting")) << dev.all();
  ASSERT_TRUE(dev.waitFor("hello three from HelloUI")) << dev.all();

  // A newer script in the overlay: the launch downloads the window's package from the dev server.
  testsupport::writeFile(overlay / "UIGo/HelloUI/HelloUI.lua", helloScript("four"));
  ASSERT_TRUE(dev.waitFor("dev: changed: " + overlay.string() + "/UIGo/HelloUI/HelloUI.lua\n")) << dev.all();
  ASSERT_TRUE(dev.waitFor("dev: rebundled UIGo/HelloUI, restarting")) << dev.all();
  ASSERT_TRUE(dev.waitFor("hello four from HelloUI")) << dev.all();
  ASSERT_TRUE(dev.waitFor("packages fetched: 1 (uigo/helloui)")) << dev.all();

  const std::string out = readAll(dir.path() / "dev.out");
  EXPECT_EQ(out.find("hello two from HelloUI"), out.rfind("hello two from HelloUI"))
      << "the broken script restarted the shell:\n" << dev.all();

  // Stopped, the loop takes the dev server (and any shell) with it.
  EXPECT_EQ(dev.process().stop(), 143) << dev.all();
  EXPECT_FALSE(testsupport::acceptsOnLoopback(port));
}

TEST(DevLoop, OpenNamesTheKnownWindowsForOneThatDoesNotExist) {
  testsupport::TempDir dir("lifeshell-e2e-dev-open");
  contentWithHello(dir.path());
  Dev dev(dir.path(), dir.path() / "content", {"--open", "HeloUI"});
  ASSERT_TRUE(dev.started()) << dev.all();
  EXPECT_EQ(dev.process().wait(120s), 2) << dev.all();
  const std::string err = readAll(dir.path() / "dev.err");
  EXPECT_NE(err.find("lifeshell: --open: there is no window \"HeloUI\"; the packages hold these windows: AboutUSUI, "),
            std::string::npos)
      << err;
  EXPECT_NE(err.find(", HelloUI, "), std::string::npos) << err;
  EXPECT_NE(err.find(", MainUI, "), std::string::npos) << err;
}

}  // namespace
}  // namespace e2e
