#pragma once
// Every function that exposes a part of the shell to scripts, in one list: each is defined in the
// `*_lua.cpp` beside the class it binds and called by the start-up, once per runtime. The
// platform libraries' exposures are declared beside them (platform/<name>/<name>_lua.h, library
// platform_<name>_lua) and included here, so this is the one header the start-up needs.
//
// One scheme: `bind<Subject>(lua_State* L, what it binds against)`. Every binding of an engine
// class needs the engine's classes bound first (platform::bindEngine).
#include <string>
#include <vector>

#include "platform/animation/armature_lua.h"
#include "platform/audio/audio_lua.h"
#include "platform/engine/engine_lua.h"
#include "platform/physics/physics_lua.h"
#include "platform/webview/webview_lua.h"
#include "platform/prefs/prefs_lua.h"
#include "platform/tween/tween_lua.h"
#include "platform/ui/graphic_lua.h"
#include "platform/ui/ui_lua.h"
#include "platform/web/web_lua.h"

struct lua_State;

namespace platform {
class Engine;
namespace device {
class SimulatedDevice;
}
namespace physics {
class World;
}
}  // namespace platform

namespace lifeshell {

class ScriptHost;

// --- core ---
// LuaBehaviour (with TaskCode), Main, GameManager, GlobalProcess, TaskManager, AppQuitTips
// (core/core_lua.cpp); LuaBehaviour.luaManager reads `host`.
void bindCore(lua_State* L, ScriptHost& host);
// ConfigLoader, RoomOptionItem and the TypeEnum table (core/config_loader_lua.cpp).
void bindConfigLoader(lua_State* L);
// Config's script-readable settings (core/config_lua.cpp).
void bindConfig(lua_State* L);
// DatasManager; needs bindMainPlayer first for its userData (core/config_lua.cpp).
void bindDatasManager(lua_State* L);

// --- i18n ---
// LanguageProcess (i18n/language_process_lua.cpp).
void bindLanguageProcess(lua_State* L);
// LanguageUI, CUILocalize, MoreLanguage, AccountUILocalize (i18n/localize_lua.cpp).
void bindLocalize(lua_State* L);
// UIEmojiLabel, EmoMgr, UIEmojiWrapper (ui/emoji_label_lua.cpp).
void bindEmojiLabel(lua_State* L);

// --- update ---
struct UpdateLuaSettings {
  // FileUtility from scripts reads only inside `readableFolders` and writes only inside
  // `writableFolders`; paths that leave them are refused with an error.
  std::vector<std::string> readableFolders;
  std::vector<std::string> writableFolders;
};
// The asset kinds (and the texture widget's mainTexture, which takes one), AssetManager,
// AssetBundles.AssetBundleClient, FileUtility, UrlExtensions and Yaml (update/update_lua.cpp).
void bindUpdate(lua_State* L, platform::Engine& engine, UpdateLuaSettings settings);
// UpdateUI, UpdateVersionUI, the reconnect window and the splash's close queue
// (update/update_ui_lua.cpp).
void bindLaunchScreens(lua_State* L);

// --- net ---
struct HttpLuaSettings {
  // The fixed initialisation vector of SecurityUtil.DESDecode (settings "secrets.aesIv").
  std::string aesIv;
  // Folders whose files scripts may hash; downloads from scripts may only write inside
  // `writableFolder`. Paths from scripts that leave these folders are refused.
  std::vector<std::string> readableFolders;
  std::string writableFolder;
};
// DataForm, SecurityUtil, ZtToolHelper, HttpProcess, HttpMsgType, ErrorCode, the shared constant
// tables and the component GongGao (net/http_lua.cpp).
void bindHttp(lua_State* L, HttpLuaSettings settings);
// ByteBuffer and DNet.Buffer (net/buffer_lua.cpp).
void bindBuffers(lua_State* L);
// The message bodies, BaseModel and MsgType; needs bindBuffers first (net/messages/bodies_lua.cpp).
void bindMessageBodies(lua_State* L);
// NetProcess (static operations on NetProcess.It) and GameMsg; needs bindBuffers first
// (net/net_process_lua.cpp).
void bindNetProcess(lua_State* L);

// --- session ---
// MainPlayer and its records (session/main_player_lua.cpp).
void bindMainPlayer(lua_State* L);
// LoginStartUI and the debug entry screen (session/login_start_ui_lua.cpp).
void bindLoginScreens(lua_State* L);

// --- sdk ---
// GameSDKInterface, PayManager, TovixSdkManager, tovixsdk.TovixSDK, SdkManager's analytics events
// and, when `device` is given, the simulated device's scripting (SimulatedDevice) (sdk/sdk_lua.cpp).
void bindSdk(lua_State* L, platform::device::SimulatedDevice* device);
// NotificationCenter and SEventType (sdk/notification_center_lua.cpp).
void bindNotificationCenter(lua_State* L);
// AppUtil and Helper (sdk/app_util_lua.cpp).
void bindAppUtil(lua_State* L);
// SplashUtil (sdk/splash_util_lua.cpp).
void bindSplashUtil(lua_State* L);
// ZtGPSLoader, BatteryComponent, WifiComponent, ExeTool, FeedBackUI, PlayVideoUI, AboutUSUI,
// DebugProcess, AppDebug and ZtDebug (sdk/device_lua.cpp).
void bindDeviceServices(lua_State* L);

// --- ui ---
// WindowsManager, WindowsDefine.WindowType and SceneLoad (ui/windows_lua.cpp).
void bindWindows(lua_State* L);
// LoopGrid, CustomGrid, ScrollViewController, VerticalScrollView, ScrollViewManager, PageTurn,
// PageTurnControl and BannerLoop (ui/lists_lua.cpp).
void bindScrollLists(lua_State* L);
// EndData, DOMoveComponent, DOScaleComponent, DOFadeComponent, DORotateComponent, PopAnim,
// OnEventNode, FaceBase, PuTong, ShowWithNodeIn (ui/tween_components_lua.cpp).
void bindTweenComponents(lua_State* L);
// TipsBoxUI, InputNumberUI, PUIButton, ButtonMessage, ZtButtonTool, ButtonAnim, ZtUISwitcher,
// IngredientsUI and DestroySelf (ui/dialog_widgets_lua.cpp).
void bindDialogWidgets(lua_State* L);

// --- sound ---
// SoundProcess and SoundManager (sound/sound_process_lua.cpp).
void bindSound(lua_State* L);

// --- minigames ---
// MovieClip, AnimationManager, AnimationTypeProperty and AnimationType (minigames/movie_clip_lua.cpp).
void bindMovieClips(lua_State* L);
// Joyfulfruit and HuaDongTest (minigames/joyfulfruit_lua.cpp).
void bindMiniGames(lua_State* L);

// --- util ---
// ToolUtils and GameToolUtil (util/tool_utils_lua.cpp).
void bindToolUtils(lua_State* L, platform::Engine& engine);
// Toolkit; its Raycast only with a collision world (util/toolkit_lua.cpp).
void bindToolkitUtils(lua_State* L, platform::Engine& engine, platform::physics::World* world);
// DateUtil and DateTime (util/date_util_lua.cpp).
void bindDateUtil(lua_State* L);
// GOUtil (util/go_util_lua.cpp).
void bindGOUtil(lua_State* L);

}  // namespace lifeshell
