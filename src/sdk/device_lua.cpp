// The device services, the three simple windows and the debug console as scripts see them.
#include <lua.hpp>

#include <string>
#include <vector>

#include "core/lua_bindings.h"
#include "platform/engine/object_lua.h"
#include "platform/lua/class.h"
#include "sdk/debug_process.h"
#include "sdk/device_widgets.h"
#include "sdk/feedback_ui.h"
#include "sdk/video_ui.h"

namespace lifeshell {

namespace lua = platform::lua;

namespace {

// AppDebug.Log(format, ...): the arguments as texts (tostring) into the format's "{0}" places.
template <void (*Write)(std::string_view, const std::vector<std::string>&)>
int appDebugLog(lua_State* L) {
  // A first argument that is neither a string nor a number raises a Lua error here, before
  // anything is logged.
  const char* format = luaL_checkstring(L, 1);
  std::vector<std::string> args;
  // Lua's argument 2 becomes args[0], the one "{0}" names. An explicit nil counts too:
  // Log("{0}/{1}", 3, nil) collects "3" and "nil" and logs "3/nil".
  for (int i = 2; i <= lua_gettop(L); ++i) {
    std::size_t size = 0;
    const char* text = luaL_tolstring(L, i, &size);
    args.emplace_back(text, size);
    // luaL_tolstring leaves its text on the stack, so it is copied first and popped after. Without
    // the pop lua_gettop would grow by one on each pass and the loop would not reach its end.
    lua_pop(L, 1);
  }
  Write(format, args);
  return 0;
}

// Puts a plain C function into a table that must already be a global, since setting a field on nil
// raises an error. The stack is left as it was found: lua_setfield takes the function off and the
// last pop takes the table.
void setFunction(lua_State* L, const char* table, const char* name, lua_CFunction fn) {
  lua_getglobal(L, table);
  lua_pushcfunction(L, fn);
  lua_setfield(L, -2, name);
  lua_pop(L, 1);
  lua::declareFunction(L, std::string(table) + "." + name, "format: string, ...: any", "");
}

}  // namespace

void bindDeviceServices(lua_State* L) {
  using GPS = ZtGPSLoader;
  // Scripts can assign OnGetGpsInfoCall, but reading it back gives nil.
  lua::Class<GPS>(L, "ZtGPSLoader")
      .base<platform::Component>()
      .readonlyField("mGpsN", &GPS::mGpsN)
      .readonlyField("mGpnE", &GPS::mGpnE)
      .field("isFinished", &GPS::isFinished)
      .method("StartGpsInfo", &GPS::StartGpsInfo)
      .property("OnGetGpsInfoCall", [](GPS&) { return lua::Nil{}; },
                [](GPS& g, lua::Function<void(int, float, float, double)> fn) {
                  // Assigning an empty function clears the callback. Wrapping it as below would
                  // leave a callback that is not null with nothing to call inside.
                  if (!fn) {
                    g.OnGetGpsInfoCall = nullptr;
                    return;
                  }
                  // The lambda keeps its own copy of `fn`, as the parameter is gone once the
                  // setter returns. The type reaches the script as an integer.
                  g.OnGetGpsInfoCall = [fn](GPS::GPSType t, float n, float e, double ts) {
                    fn(static_cast<int>(t), n, e, ts);
                  };
                });

  using B = BatteryComponent;
  // battleType is an integer to scripts: assigning 1 selects GeZi, and any other number, such as 0
  // or 7, selects Precent.
  lua::Class<B>(L, "BatteryComponent")
      .base<platform::Component>()
      .property("battleType", [](B& b) { return static_cast<int>(b.battleType); },
                [](B& b, int t) { b.battleType = t == 1 ? B::BattleType::GeZi : B::BattleType::Precent; })
      .method("SetBattery", &B::SetBattery)
      .method("SetPrecent", &B::SetPrecent)
      .method("SetStrength", &B::SetStrength)
      .method("GetBatteryValue", &B::GetBatteryValue)
      .staticProperty("batteryPercent", [] { return B::batteryPercent(); });
  lua::Class<WifiComponent>(L, "WifiComponent")
      .base<platform::Component>()
      .method("SetStrength", &WifiComponent::SetStrength);
  lua::Class<ExeTool>(L, "ExeTool").base<platform::Component>().function("CreateTool", &ExeTool::CreateTool);

  lua::Class<FeedBackUI>(L, "FeedBackUI")
      .base<platform::Component>()
      .function("OpenWindow", [] { return FeedBackUI::OpenWindow(); })
      .method("OnSubmit", &FeedBackUI::OnSubmit)
      .method("OnChangeValue", &FeedBackUI::OnChangeValue);
  lua::Class<PlayVideoUI>(L, "PlayVideoUI")
      .base<platform::Component>()
      .function("OpenWindow", [] { return PlayVideoUI::OpenWindow(); });
  lua::Class<AboutUSUI>(L, "AboutUSUI")
      .base<platform::Component>()
      .function("OpenWindow", [] { return AboutUSUI::OpenWindow(); });

  using D = DebugProcess;
  // ShowLog takes one list of texts, not separate arguments: a list of "a" and "b" shows "a" and
  // adds one to the count. mErrorCount has no setter here, and mFps is read-only because update()
  // works it out.
  lua::Class<D>(L, "DebugProcess")
      .base<platform::Component>()
      .function("AddLog", [](const std::string& msg) { D::AddLog(msg); })
      .function("ShowLog", [](std::vector<std::string> objs) { D::ShowLog(objs); })
      .staticProperty("mErrorCount", [] { return D::mErrorCount; })
      .field("mbWriteLog", &D::mbWriteLog)
      .field("mbShowFPS", &D::mbShowFPS)
      .field("mbShowLOG", &D::mbShowLOG)
      .field("mbShowError", &D::mbShowError)
      .readonlyField("mFps", &D::mFps);
  // An empty local type gives the binding a class to hang the AppDebug table on; the functions
  // work on AppDebug's static members, so no object is needed.
  struct AppDebugTable {};
  lua::Class<AppDebugTable>(L, "AppDebug")
      .function("WriteLog", [](const std::string& text) { AppDebug::WriteLog(text); })
      .staticProperty("logFileUrl", [] { return AppDebug::logFileUrl; })
      .staticProperty("enabledLogFile", [] { return AppDebug::enabledLogFile; },
                      [](bool on) { AppDebug::enabledLogFile = on; });
  // These come after the class above because setFunction looks the AppDebug table up by name. The
  // writer is a template argument because a lua_CFunction is a bare pointer and cannot carry one
  // along.
  setFunction(L, "AppDebug", "Log", &appDebugLog<&AppDebug::Log>);
  setFunction(L, "AppDebug", "LogWarning", &appDebugLog<&AppDebug::LogWarning>);
  setFunction(L, "AppDebug", "LogError", &appDebugLog<&AppDebug::LogError>);
  // ZtDebug's prints do nothing in this build, whatever they are given.
  lua_newtable(L);
  // A lambda without captures converts to a lua_CFunction. It reads no arguments, and returning 0
  // tells Lua there are no results.
  lua_pushcfunction(L, [](lua_State*) { return 0; });
  lua_setfield(L, -2, "PrintToScreen");
  lua_pushcfunction(L, [](lua_State*) { return 0; });
  lua_setfield(L, -2, "Print");
  lua_setglobal(L, "ZtDebug");
  lua::declareFunction(L, "ZtDebug.PrintToScreen", "...: any", "");
  lua::declareFunction(L, "ZtDebug.Print", "...: any", "");
}

}  // namespace lifeshell
