/*
 * Holds the catalogue of setting keys as constant data and hands it out as a read-only view. Each
 * row gives a key, its type, its default and its meaning, and some rows add a fifth text that says
 * what running without the key leads to. Defaults are written as text whatever the type, so the
 * Integer key "device.screen.width" carries "1080" in quotes. The table only describes keys:
 * changing a default here does not change the value that the reading code falls back to.
 */
#include "core/settings_table.h"

namespace lifeshell {

namespace {

using platform::SettingKey;
using T = platform::SettingType;

// Grouped by the file's top-level objects. Keep the defaults in step with the code that reads
// the key; the README's table is generated from this one (a test compares them).
constexpr SettingKey kSettings[] = {
    // --- the application
    {"app.version", T::Text, "1.0.5", "the application's version, compared with the user center's required version"},
    {"app.identifier", T::Text, "com.example.lifesim", "the application's identifier (the Android package name)"},
    {"app.platform", T::Text, "Android", "the engine's platform name: \"Android\", \"IPhonePlayer\", \"WindowsPlayer\", \"OSXPlayer\", ..."},

    // --- servers
    {"servers.runMode", T::Text, "Release",
     "which game server address is used: \"Release\" (or \"0\") picks `servers.android`, \"Debug\" (\"1\") picks "
     "`servers.test`, \"Demo\" (\"2\") picks `servers.demo`"},
    {"servers.android", T::Address, "https://127.0.0.1", "the game server's API base address in Release mode",
     "the built-in placeholder address is used for the game server"},
    {"servers.ios", T::Address, "https://127.0.0.1", "the game server's address for iPhone builds (kept for the scripts)"},
    {"servers.demo", T::Address, "http://127.0.0.1", "the game server's API base address in Demo mode"},
    {"servers.test", T::Address, "http://127.0.0.1", "the game server's API base address in Debug mode"},
    {"servers.userCenter", T::Address, "https://127.0.0.1/center",
     "the user center (version checks, login to the game server, news)",
     "the built-in placeholder address is used for the user center"},
    {"servers.gateway", T::Address, "https://127.0.0.1/gateway",
     "the gateway: the launch screen asks it for the user center; the login queue",
     "the built-in placeholder address is used: the launch screen cannot reach the gateway"},
    {"servers.serverIP", T::Address, "http://127.0.0.1:8082", "the address the scripts read as `Config.ServerIP`"},

    // --- secrets (never logged)
    {"secrets.signingKey", T::Text, "0000000000000000",
     "16 ASCII characters: the key that signs every API request (the `Authorization` header)",
     "requests are signed with the built-in placeholder key, which no real server accepts"},
    {"secrets.aesIv", T::Text, "", "16 ASCII characters: the initialisation vector of the scripts' cipher calls"},
    {"secrets.scramblerKey", T::Text, "", "32 characters: the key of the scrambled files the scripts read and write"},
    {"secrets.packagePublicKey", T::Text, "",
     "Base64 of the Ed25519 public key of the download host's signed sets; when set, only a signed bundle-info list, "
     "main manifest and packages whose SHA-256 the list gives are installed (see docs/update.md)"},

    // --- telemetry
    {"telemetry.url", T::Address, "https://127.0.0.1/api", "the publisher's data service that takes the usage records"},
    {"telemetry.appId", T::Text, "0000000", "7 digits: the application's id at the data service"},

    // --- the game connection
    {"net.maxFrameBytes", T::Integer, "16777216", "the largest game message frame accepted; a longer one ends the connection"},
    {"net.caFile", T::File, "", "a PEM file of certificates trusted for every HTTPS and wss connection, beside the system's"},

    // --- the resource update
    {"update.maxPackageBytes", T::Integer, "268435456",
     "the largest package download accepted (bytes); a longer or longer-announced body fails the update"},
    {"update.stallSeconds", T::Number, "30",
     "engine seconds an update transfer may receive nothing before it fails like a network error"},

    // --- sharing and analytics
    {"share.downloadHost", T::Address, "https://127.0.0.1",
     "the download host of the share links' logo (\"/gameicon/logo.png\") and landing page (\"/wx/home?\")"},
    {"analytics.appKey", T::Text, "", "the application key given to the analytics SDK"},
    {"analytics.channelId", T::Text, "", "the analytics channel when the application has no \"TOVIX_GAMEID\""},

    // --- advertising placements
    {"ads.quilloPlacementId", T::Text, "000000000", "9 digits: the advertising placement id"},
    {"ads.quilloAppId", T::Text, "AAAA... (140 characters)", "140 Base64 characters: the advertising application id"},
    {"ads.rewardVideo", T::Object, "",
     "rewarded-video placements by tag (\"movie\", \"speedUp\", ... and \"<tag>_IOS\"): 13 digits and 4 capitals each"},

    // --- the device (the simulated phone)
    {"device.androidId", T::Text, "", "the phone's ANDROID_ID; the device id of the launch screen and the login",
     "the phone has no ANDROID_ID: the device id is empty"},
    {"device.model", T::Text, "Desktop", "the phone's model name"},
    {"device.name", T::Text, "lifeshell", "the phone's name"},
    {"device.os", T::Text, "Android OS 12 / API-31", "the operating system's description"},
    {"device.apiLevel", T::Integer, "31", "the Android API level"},
    {"device.batteryLevel", T::Integer, "100", "the battery level in percent"},
    {"device.screen.width", T::Integer, "1080", "the screen's width in pixels"},
    {"device.screen.height", T::Integer, "1920", "the screen's height in pixels"},
    {"device.screen.dpi", T::Number, "480", "the screen's density"},
    {"device.screen.font", T::File, "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf",
     "the font file labels print with when they name no font of their own (the engine's default font)"},
    {"device.screen.fallbackFont", T::File, "/usr/share/fonts/truetype/droid/DroidSansFallbackFull.ttf",
     "the font the screen draws the characters with that a label's font lacks (Chinese, for the default font)"},
    {"device.share", T::Object, "",
     "the simulated share SDK: \"installed\" (platform numbers whose clients are installed; all by default), "
     "\"answerFrames\", \"wechatProfile\" and \"facebookProfile\" (the user info it answers with)"},
    {"device.bridge", T::Text, "", "\"default\" runs without the phone's side (the default SDK interface) instead of the Android bridge"},
    {"device.metadata", T::Object, "",
     "the application's manifest metadata, text values by name (\"TOVIX_GAMEID\", \"TOVIX_PLATFORM\")",
     "\"TOVIX_GAMEID\" and \"TOVIX_PLATFORM\" read as empty: the publisher SDK has no game id, the launch screen no channel"},
    {"device.launcherAliases", T::Object, "",
     "launcher aliases by activity name with their state (\"default\", \"enabled\", \"disabled\")"},
    {"device.fileProviderAuthority", T::Text, "", "the file provider's authority; empty: the identifier + \".fileprovider\""},
    {"device.externalStorage", T::File, "", "the external storage folder (the album is its \"/DCIM/Camera\"); empty: none"},
    {"device.storagePermission", T::Flag, "true", "whether the storage permission is granted"},
    {"device.sdkUser.userId", T::Text, "", "the publisher SDK account's user id, given on login",
     "the publisher SDK's login answers with an empty user id"},
    {"device.sdkUser.userName", T::Text, "", "the publisher SDK account's user name"},
    {"device.sdkUser.vsign", T::Text, "", "the publisher SDK login's signature"},
    {"device.sdkUser.time", T::Text, "", "the publisher SDK login's time stamp"},
    {"device.sdk.answerFrames", T::Integer, "1", "frames between a publisher SDK request and its answer"},
    {"device.sdk.loginFails", T::Flag, "false", "the publisher SDK's login answers with a failure"},
    {"device.sdk.payFails", T::Flag, "false", "payments answer with a failure"},
    {"device.sdk.payFailMessage", T::Text, "pay failed", "the message of a failed payment"},
    {"device.sdk.rewardedAdFails", T::Flag, "false", "rewarded ads answer with a failure"},
    {"device.sdk.adInitFails", T::Flag, "false", "the advertising initialisation fails after the SDK's"},
    {"device.sdk.exitConfirmed", T::Flag, "true", "the exit dialog answers \"exit\" rather than \"continue\""},
    {"device.realName.verified", T::Flag, "true", "the account's real name is verified"},
    {"device.realName.adult", T::Flag, "true", "the account's holder is an adult"},
    {"device.realName.age", T::Integer, "18", "the account's holder's age"},
    {"device.location.enabled", T::Flag, "true", "the user's location switch (`MainPlayer.IsOpenLocalServer`)"},
    {"device.location.permission", T::Flag, "true", "whether the location permission is granted; without it starting the location service fails"},
    {"device.location.fails", T::Flag, "false", "the location service fails to find a position"},
    {"device.location.latitude", T::Number, "31.2304", "the position's latitude in degrees"},
    {"device.location.longitude", T::Number, "121.4737", "the position's longitude in degrees"},
    {"device.location.altitude", T::Number, "4", "the position's altitude in metres"},
    {"device.location.accuracy", T::Number, "10", "the position's accuracy in metres"},
    {"device.location.startFrames", T::Integer, "30", "frames from starting the location service to its first position"},
    {"device.location.timestamp", T::Number, "1700000000", "seconds since 1970 of the first position (engine time is added)"},

    // --- media
    {"video.sampleUrl", T::Text, "video/sample.mp4",
     "the clip the video window plays, looping: a file (a relative path is inside the packaged data folder)"},

    // --- the desktop window
    {"window.headlessFallback", T::Flag, "false",
     "with `--window` and no display to open it on, the game runs headless (with a warning) instead of ending "
     "with exit code 2"},

    // --- debugging
    {"debug.clearPrefsOnKeyC", T::Flag, "false", "the key C clears the stored preferences"},
    {"debug.console", T::Flag, "",
     "the on-screen debug console (errors and warnings written to <data>/debugLog.txt, the frame box); unset: on "
     "unless `servers.runMode` is \"Release\""},
};

}  // namespace

std::span<const platform::SettingKey> SettingsTable() { return kSettings; }

}  // namespace lifeshell
