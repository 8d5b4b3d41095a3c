// The demo's shipped packages, as the build makes them, serve the start texts.
#include <gtest/gtest.h>

#include "core/config_loader.h"
#include "support/update_fixture.h"
#include "i18n/language_process.h"
#include "platform/settings/settings.h"
#include "sdk/app_util.h"
#include "update/asset_layer.h"

#ifdef LIFESHELL_DEMO_PACKAGES
namespace {

// The platform name scripts and the login see comes from the engine's name through the map of
// known players; an unknown engine platform gives "", never its own name.
TEST(DemoContent, TheStartMapsTheEnginePlatformName) {
  // The name the engine reports, and the name expected from AppUtil.
  struct Case {
    const char* engine;
    const char* name;
  };
  // Players and editors of one system share a name. "iOS" is a result of the map but not a key in
  // it, so as an engine name it gives an empty string.
  for (const Case& c : {Case{"Android", "Android"}, {"IPhonePlayer", "iOS"}, {"WindowsPlayer", "Windows"},
                        {"WindowsEditor", "Windows"}, {"OSXPlayer", "OSX"}, {"OSXEditor", "OSX"},
                        {"LinuxPlayer", ""}, {"iOS", ""}, {"", ""}}) {
    updatetest::TempDir data;
    platform::Application app;
    app.setPlatform(c.engine);
    app.setDataPath(LIFESHELL_DEMO_PACKAGES);
    app.setPersistentDataPath(data.path().string());
    app.setTemporaryCachePath((data.path() / "tmp").string());
    platform::Engine engine(nullptr, app);
    lifeshell::ConfigureApplication(engine, platform::Settings{});
    EXPECT_EQ(lifeshell::AppUtil::GetPlatformName(), c.name) << c.engine;
  }
  // The facts are static and would otherwise carry the last case into later tests.
  lifeshell::AppUtil::Configure({});
}

TEST(DemoContent, StartTextsLoadFromTheShippedPackages) {
  // Declared first and so destroyed last: the prefs database below lies in this directory.
  updatetest::TempDir data;
  platform::Application app;
  app.setDataPath(LIFESHELL_DEMO_PACKAGES);
  app.setPersistentDataPath(data.path().string());
  app.setTemporaryCachePath((data.path() / "tmp").string());
  platform::Engine engine(nullptr, app);
  platform::Prefs prefs((data.path() / "prefs.db").string());
  lifeshell::LanguageProcess::prefs = &prefs;
  lifeshell::ConfigureApplication(engine, platform::Settings{});
  lifeshell::StartAssetLayer(engine, platform::Settings{}, {.backgroundLoads = false});
  // Drops a loader left by an earlier test, now that the asset layer can serve the shipped
  // packages.
  lifeshell::ConfigLoader::Reset();
  auto& loader = lifeshell::ConfigLoader::It();
  EXPECT_EQ(loader.getText(lifeshell::TypeEnum::Commm_tip_01), "提示");
  EXPECT_EQ(loader.getTextList("Load_tip_").size(), 2u);
  EXPECT_EQ(loader.getModulePropValue("goods", "name", 1001), "spade");
  // Loads both languages before the switch. Until then only the Chinese texts are in use, and
  // SaveConfig alone loads no table.
  loader.LoadConfig();
  EXPECT_EQ(loader.mModel.size(), 2u);
  lifeshell::LanguageProcess::SaveConfig("english");
  EXPECT_EQ(loader.getText("ErrorCode_1001"), "Not enough gold");
  lifeshell::ConfigLoader::Reset();
  // prefs is a local object, so the static pointer has to be cleared before the test returns.
  lifeshell::LanguageProcess::prefs = nullptr;
}

}  // namespace
#endif
