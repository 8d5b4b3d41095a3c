// The script-facing side of the bootstrap and the script host: LuaBehaviour, Main,
// GameManager, GlobalProcess, TaskManager / TaskCode, and the other shell classes bound with
// them when the runtime is made.
#include "core/app_quit_tips.h"
#include "core/game_manager.h"
#include "core/global_process.h"
#include "core/lua_behaviour.h"
#include "core/lua_bindings.h"
#include "core/script_host.h"
#include "core/main.h"
#include "core/task_manager.h"
#include "net/http_models.h"
#include "platform/animation/armature.h"
#include "platform/engine/engine.h"
#include "platform/engine/object_lua.h"
#include "platform/ui/widgets.h"
#include "update/asset.h"
#include "util/go_util.h"

namespace lifeshell {

namespace lua = platform::lua;

namespace {

using platform::SceneObject;

// The luaManager getter keeps the host's address and asks it at each read, so scripts see the
// manager it holds at that moment. The host must therefore outlive the scripts' use of this state.
void bindLuaBehaviour(lua_State* L, ScriptHost& host) {
  lua::Class<LuaBehaviour>(L, "LuaBehaviour")
      .base<platform::Component>()
      .field("luaScript", &LuaBehaviour::luaScript)
      .readonlyField("scriptEnv", &LuaBehaviour::scriptEnv)
      .property("injections",
                [](lua_State* S) -> int {
                  auto& self = lua::Stack<LuaBehaviour>::get(S, 1);
                  // Each read builds a new list of {name, value} tables. A script that changes the
                  // list or a record changes only its own copy, and one that needs many entries
                  // should read the property once.
                  lua_createtable(S, static_cast<int>(self.injections.size()), 0);
                  lua_Integer i = 0;
                  for (const LuaBehaviour::Injection& injection : self.injections) {
                    lua_createtable(S, 0, 2);
                    lua::push(S, injection.name);
                    lua_setfield(S, -2, "name");
                    lua::push(S, injection.value.get());
                    lua_setfield(S, -2, "value");
                    // The finished record is on top and the list just below it at -2. The index is
                    // raised before use because Lua lists start at 1; the call pops the record.
                    lua_rawseti(S, -2, ++i);
                  }
                  return 1;
                })
      .staticProperty("luaManager", [h = &host] { return h->luaManager.get(); })
      .method("DostringLuatxt", &LuaBehaviour::DostringLuatxt)
      .method("OpenInjectionDelay", &LuaBehaviour::OpenInjectionDelay)
      .method("OnClickToLua", &LuaBehaviour::OnClickToLua);
}

// Main.Instance:LoadLanguageSprite(name) gives the language's sprite; Main.LoadLanguageSprite(name,
// path) the picture of `path` (of the language's package when empty).
int loadLanguageSprite(lua_State* L) {
  // Main.Instance:LoadLanguageSprite("a") puts the object in slot 1 and the name in slot 2, while
  // Main.LoadLanguageSprite("a", "p") has the name in slot 1. A userdata in slot 1 tells the two
  // apart, so one function can serve both bindings below.
  const int first = lua_isuserdata(L, 1) ? 2 : 1;  // called as a method
  const std::string name = lua::Stack<std::string>::get(L, first);
  // An argument after the name selects the picture by path. In the method call above, the top and
  // first are both 2, so it goes on to the sprite; in the other, the top is 2 and first is 1.
  if (lua_gettop(L) > first) {
    lua::push(L, Main::LoadLanguageSprite(name, lua::Stack<std::string>::get(L, first + 1)));
  } else if (Main::Instance) {
    // Uses Main::Instance, not the object in slot 1, so the sprite form also works when called
    // without an object, as long as an instance exists.
    lua::push(L, Main::Instance->LoadLanguageSprite(name));
  } else {
    // The function reports one result in every case, so a nil has to be pushed here.
    lua_pushnil(L);
  }
  return 1;
}

// The object properties (Root_2D, Root_3D, goUtil) are getters that fetch the pointer at each
// access, so scripts get what Main holds at that time. LoadLanguageSprite is registered twice, as
// function and as method, each with its own declared signature.
void bindMain(lua_State* L) {
  lua::Class<Main>(L, "Main")
      .base<platform::Component>()
      .staticProperty("Instance", [] { return Main::Instance; })
      .field("payment", &Main::payment)
      .field("timeDiff", &Main::timeDiff)
      .field("luaMng", &Main::luaMng)
      .property("Root_2D", [](Main& m) { return m.Root_2D.get(); })
      .property("goUtil", [](Main& m) { return m.goUtil.get(); })
      // The announcements the launch screen fetched, as a list of tables (nil before).
      .property("GonggaoDatas",
                [](lua_State* S) -> int {
                  const Main& m = lua::Stack<Main>::get(S, 1);
                  // Nil means nothing has been fetched yet, and an empty table that the fetched
                  // list has no entries; scripts can tell the two apart.
                  if (!m.GonggaoDatas) {
                    lua_pushnil(S);
                    return 1;
                  }
                  lua_createtable(S, static_cast<int>(m.GonggaoDatas->size()), 0);
                  int index = 0;
                  for (const GonggaoData& d : *m.GonggaoDatas) {
                    // Seven is the number of fields set below. It only reserves room, but should
                    // grow with a new field. Each value is pushed on top of the record, which is
                    // why lua_setfield finds the record at -2.
                    lua_createtable(S, 0, 7);
                    lua_pushinteger(S, d.channel);
                    lua_setfield(S, -2, "channel");
                    // Passed with its length, so the text needs no terminator and keeps zero
                    // bytes.
                    lua_pushlstring(S, d.newsTitle.data(), d.newsTitle.size());
                    lua_setfield(S, -2, "newsTitle");
                    lua_pushlstring(S, d.newsContent.data(), d.newsContent.size());
                    lua_setfield(S, -2, "newsContent");
                    lua_pushinteger(S, d.newsSort);
                    lua_setfield(S, -2, "newsSort");
                    lua_pushinteger(S, static_cast<lua_Integer>(d.tuid));
                    lua_setfield(S, -2, "tuid");
                    lua_pushinteger(S, static_cast<lua_Integer>(d.updatetime));
                    lua_setfield(S, -2, "updatetime");
                    lua_pushlstring(S, d.version.data(), d.version.size());
                    lua_setfield(S, -2, "version");
                    // Stores the record in the list under 1, 2, 3 and so on, in the order of
                    // GonggaoDatas, and pops it, so the list is on top again.
                    lua_rawseti(S, -2, ++index);
                  }
                  return 1;
                })
      .property("Root_3D", [](Main& m) { return m.Root_3D.get(); })
      // Main.Instance.MainEvent("gonggaoIsClosed") raises the event (as a method call too).
      .property("MainEvent",
                [](lua_State* S) -> int {
                  // Reading the property only makes a function; calling that function raises the
                  // event. It holds a plain pointer to this Main, so a script must not keep it and
                  // call it after the component is gone.
                  Main* main = &lua::Stack<Main>::get(S, 1);
                  lua::pushFunction(S, [main](lua_State* C) -> int {
                    // Takes the last argument, because the dot call has the text in slot 1 and the
                    // colon call has the object in 1 and the text in 2. With extra arguments, the
                    // last one would be taken as the event.
                    main->MainEvent(std::string(lua::Stack<std::string_view>::get(C, lua_gettop(C))));
                    return 0;
                  });
                  return 1;
                })
      .function("CallLuaMng", &Main::CallLuaMng)
      .function("CallLuaMngTwo", &Main::CallLuaMngTwo)
      .function("CallLuaMngThree", &Main::CallLuaMngThree)
      .function("GetAccountText", &Main::GetAccountText)
      .function("SetAccountLabel", &Main::SetAccountLabel)
      .method("OpenPanel", &Main::OpenPanel)
      .method("ClosePanel", &Main::ClosePanel)
      .method("SetBool", &Main::SetBool)
      .function("LoadLanguageSprite", &loadLanguageSprite)
      .declare("name: string, path: string", "Texture2D?")
      .method("LoadLanguageSprite", &loadLanguageSprite)
      .declare("name: string", "Sprite?")
      .function("LoadUISprite", &Main::LoadUISprite)
      .function("LoadArmature", &Main::LoadArmature)
      // listener(kind, event): event.type, event.animationName, event.name
      .method("AddArmatureEventListener",
              [](Main& m, platform::animation::Armature* uac, std::string type,
                 lua::Function<void(std::string, platform::animation::ArmatureEvent)> listener) {
                // Refuses a missing listener at registration, where the script's mistake is,
                // instead of at the first event.
                if (!listener) throw lua::Error("AddArmatureEventListener needs a function");
                // The lambda holds its own copy of listener, so the script function stays
                // reachable after this call has returned.
                m.AddArmatureEventListener(uac, type,
                                           [listener](const std::string& kind, const platform::animation::ArmatureEvent& e) {
                                             // The script receives a copy of the event, so it does
                                             // not depend on how long the caller's object lives.
                                             listener(kind, platform::animation::ArmatureEvent(e));
                                           });
              })
      .method("AddGo_2D", &Main::AddGo_2D)
      .method("AddGo_3D", &Main::AddGo_3D)
      .method("LoadTemplateCopies", &Main::LoadTemplateCopies)
      .method("markBillbroadData", &Main::markBillbroadData)
      .method("checkIsNewByChannel", &Main::checkIsNewByChannel)
      .method("checkIsshowBillborad", &Main::checkIsshowBillborad)
      .method("EnabledReporter", &Main::EnabledReporter)
      .method("EnabledLoginUI", &Main::EnabledLoginUI);
}

// Entries bound with field can be written by scripts and change the manager directly; the three
// bound with readonlyField can only be read.
void bindGameManager(lua_State* L) {
  lua::Class<GameManager>(L, "GameManager")
      .base<platform::Component>()
      .staticProperty("Instance", [] { return GameManager::Instance; })
      .function("GetMd5", &GameManager::GetMd5)
      .field("isADForbidden", &GameManager::isADForbidden)
      .field("openIdInput", &GameManager::openIdInput)
      .field("userCenterSeverIPInput", &GameManager::userCenterSeverIPInput)
      .field("isUseInput", &GameManager::isUseInput)
      .field("IsGMEnter", &GameManager::IsGMEnter)
      .field("IsDeBugEnter", &GameManager::IsDeBugEnter)
      .field("isPause", &GameManager::isPause)
      .field("isFocus", &GameManager::isFocus)
      .readonlyField("animationController", &GameManager::animationController)
      .readonlyField("eventTipManager", &GameManager::eventTipManager)
      .readonlyField("warehouseStore", &GameManager::warehouseStore)
      .method("StartGame", &GameManager::StartGame)
      .method("InitConfigLoader", &GameManager::InitConfigLoader)
      .method("InitPush", &GameManager::InitPush)
      .method("OpenUrl", &GameManager::OpenUrl)
      .method("DestoryWin", &GameManager::DestoryWin)
      .method("LoadHead", &GameManager::LoadHead)
      // Starts the download at once; it runs on the game manager.
      .method("loadImage",
              [](GameManager& g, std::string url, std::string userId, platform::ui::TextureWidget* textur) {
                // loadImage makes the routine and startRoutine runs it. The strings are moved in
                // because the routine can outlast this call. Nothing is returned, so a script gets
                // no handle to wait for the download or stop it.
                g.startRoutine(g.loadImage(std::move(url), std::move(userId), textur));
              })
      .method("LoadShopTexture", &GameManager::LoadShopTexture)
      .method("LoadPhoto", &GameManager::LoadPhoto)
      .method("LoadCollection", &GameManager::LoadCollection)
      .method("Reset", &GameManager::Reset);
}

// The instances are fetched by getters at each read, so scripts see the current object and not the
// one present at binding. AppQuitTips has no such property; a script must get it from its scene
// object.
void bindSmallSingletons(lua_State* L) {
  lua::Class<GlobalProcess>(L, "GlobalProcess")
      .base<platform::Component>()
      .staticProperty("Instance", [] { return GlobalProcess::Instance(); })
      .field("isDebug", &GlobalProcess::isDebug)
      .field("isNetWork", &GlobalProcess::isNetWork);
  lua::Class<AppQuitTips>(L, "AppQuitTips")
      .base<platform::Component>()
      .method("AppQuit", &AppQuitTips::AppQuit)
      .method("CloseSelf", &AppQuitTips::CloseSelf);
  lua::Class<TaskManager>(L, "TaskManager")
      .base<platform::Component>()
      .staticProperty("it", [] { return TaskManager::it; });
  // The numbers are copied into the Lua class when it is bound, so a new code in TaskCode stays
  // unknown to scripts until it gets a line here.
  lua::Class<TaskCode>(L, "TaskCode")
      .constant("LingDan", TaskCode::LingDan)
      .constant("GiveName", TaskCode::GiveName)
      .constant("GiveSelfName", TaskCode::GiveSelfName)
      .constant("BuyGuideSnacks", TaskCode::BuyGuideSnacks)
      .constant("IndoorRandomEvent", TaskCode::IndoorRandomEvent)
      .constant("EatEvent", TaskCode::EatEvent)
      .constant("RandomEvent", TaskCode::RandomEvent)
      .constant("OtherEvent", TaskCode::OtherEvent)
      .constant("Sleep", TaskCode::Sleep)
      .constant("Cold", TaskCode::Cold)
      .constant("ThirdRandomEvent", TaskCode::ThirdRandomEvent);
}

}  // namespace

// Only LuaBehaviour needs the host; the other classes reach their objects through statics. The
// bindings belong to the given state, so each new Lua state needs this call before its scripts use
// the classes.
void bindCore(lua_State* L, ScriptHost& host) {
  bindLuaBehaviour(L, host);
  bindMain(L);
  bindGameManager(L);
  bindSmallSingletons(L);
}

}  // namespace lifeshell
