#pragma once
// A fixture owning the engine (manual clock), a preference store in a temporary folder and the
// script host, with every shell singleton reset between tests.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <unistd.h>

#include "core/core_components.h"
#include "core/game_manager.h"
#include "core/lua_behaviour.h"
#include "core/main.h"
#include "core/script_host.h"
#include "core/preferences.h"
#include "net/message_fix.h"
#include "platform/engine/engine.h"
#include "platform/log/log.h"
#include "platform/lua/binding.h"
#include "platform/prefs/prefs.h"
#include "session/main_player.h"
#include "support/script_eval.h"

namespace lifeshell::testing {

class CoreFixture : public ::testing::Test {
 protected:
  CoreFixture() {
    static int counter = 0;
    dir_ = std::filesystem::temp_directory_path() /
           ("lifeshell-core-" + std::to_string(::getpid()) + "-" + std::to_string(++counter));
    std::filesystem::remove_all(dir_);
    prefs = std::make_unique<platform::Prefs>((dir_ / "prefs.db").string());
    SetPreferences(prefs.get());
    MessageFix::GetInstance().clear();
    GameManager::startup = {};
    engine = std::make_unique<platform::Engine>();
    RegisterCoreComponents(engine->registry());
    scripts = std::make_unique<ScriptHost>(*engine, prefs.get());
  }

  ~CoreFixture() override {
    engine.reset();
    scripts.reset();
    GameManager::startup = {};
    MainPlayer::Destroy();
    MessageFix::GetInstance().clear();
    SetPreferences(nullptr);
    prefs.reset();
    std::filesystem::remove_all(dir_);
  }

  // An object with a script component whose script runs when the object becomes active.
  LuaBehaviour* addScript(const std::string& name, const std::string& script,
                          platform::SceneObject* parent = nullptr) {
    platform::SceneObject* go = engine->createObject(name, parent);
    go->setActive(false);
    auto* behaviour = go->addComponent<LuaBehaviour>();
    behaviour->luaScript = script;
    go->setActive(true);
    return behaviour;
  }

  Main* addMain() { return engine->createObject("Main")->addComponent<Main>(); }

  // Runs Lua text in the globals and gives its value through tostring.
  std::string eval(const std::string& code) { return testsupport::RunForText(scripts->runtime(), code); }

  platform::log::Capture log;
  std::unique_ptr<platform::Prefs> prefs;
  std::unique_ptr<platform::Engine> engine;
  // The script host of the test's scene: a fresh runtime per test.
  std::unique_ptr<ScriptHost> scripts;

 private:
  std::filesystem::path dir_;
};

}  // namespace lifeshell::testing
