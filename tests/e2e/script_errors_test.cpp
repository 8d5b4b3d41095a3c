// What a script author sees of an error in a window's script: the line names the script's file
// in the packages, and --strict ends the run with a non-zero exit code.
#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "harness.h"

namespace e2e {
namespace {

// The demo content with one line added to the login window's awake that fails, bundled and
// signed as the dev server serves it (the device ships the same set, so nothing downloads).
// Gives the failing line's number.
int bundleWithBrokenLogin(const fs::path& dir, const fs::path& out) {
  const fs::path content = dir / "content";
  fs::copy(LIFESHELL_CONTENT_DIR, content, fs::copy_options::recursive);
  const fs::path script = content / "UIGo/LoginStartUI/LoginStartUI.lua";
  std::string text = readAll(script);
  const std::string awake = "function awake()\n";
  const auto at = text.find(awake);
  if (at == std::string::npos) return -1;
  const int line = 2 + static_cast<int>(std::count(text.begin(), text.begin() + static_cast<long>(at), '\n'));
  text.insert(at + awake.size(), "  local missing = nil; missing.field = 1\n");
  std::ofstream(script, std::ios::binary | std::ios::trunc) << text;

  std::string key = LIFESHELL_PACKAGE_PUBLIC_KEY;
  key.resize(key.size() - 4);  // the private half beside "<key>.pub"
  const CommandRun bundled = [&] {
    testsupport::ChildProcess bundler;
    CommandRun run;
    if (bundler.start(LIFESHELL_BUNDLE, {content.string(), out.string(), "--signing-key", key, "-q"},
                      dir / "bundle.out", dir / "bundle.err"))
      run.exitCode = bundler.wait(std::chrono::seconds(60));
    run.err = readAll(dir / "bundle.err");
    return run;
  }();
  return bundled.exitCode == 0 ? line : -1;
}

TEST(ScriptErrors, NameTheScriptFileAndStrictEndsTheRun) {
  testsupport::TempDir dir("lifeshell-e2e-script-errors");
  const fs::path set = dir.path() / "set";
  const int line = bundleWithBrokenLogin(dir.path(), set);
  ASSERT_GT(line, 0) << readAll(dir.path() / "bundle.err");
  Device device(dir.path() / "device");
  DevServer server(dir.path() / "server", device.settings, {}, set);
  ASSERT_TRUE(server.start()) << server.errors();
  device.pointAt(server);

  const std::string where = "UIGo/LoginStartUI/LoginStartUI.lua:" + std::to_string(line) + ": LuaBehaviour_LoginStartUI";
  // Without --strict the error is logged and the run goes on to the login screen.
  const ShellRun lenient = runShell(device, "lenient", {.until = "login", .seconds = 120, .autoplay = true, .packaged = set});
  EXPECT_EQ(lenient.exitCode, 0) << lenient.log.text();
  EXPECT_GE(lenient.log.count(where), 1u) << lenient.log.text();

  const ShellRun strict = runShell(device, "strict", {.until = "login", .seconds = 120, .autoplay = true, .packaged = set, .strict = true});
  EXPECT_EQ(strict.exitCode, 3) << strict.log.text();
  const auto first = strict.log.first(where);
  ASSERT_TRUE(first) << strict.log.text();
  EXPECT_EQ(first->level, "error");
  EXPECT_NE(first->text.find("attempt to index a nil value (local 'missing')"), std::string::npos) << first->text;
  EXPECT_EQ(strict.log.count("--strict: the run ends at this script error"), 1u) << strict.log.text();
}

}  // namespace
}  // namespace e2e
