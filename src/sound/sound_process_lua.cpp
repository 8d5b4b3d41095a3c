// The sound service as scripts see it.
#include "core/lua_bindings.h"
#include "platform/audio/audio.h"
#include "platform/engine/object_lua.h"
#include "sound/sound_process.h"

namespace lifeshell {

namespace lua = platform::lua;

// Registers the three sound components with the Lua state. Entries added with function or
// staticProperty are called on the class itself and need no object, while method and field entries
// work on an instance. The string names are what scripts type, so renaming a C++ member is
// harmless as long as its string stays the same.
void bindSound(lua_State* L) {
  lua::Class<SoundProcess>(L, "SoundProcess")
      .base<platform::Component>()
      .function("PlaySound", [](std::string_view name, std::optional<float> rate, std::optional<std::string> path,
                                std::optional<bool> loop) {
        // A script may leave out the last arguments: PlaySound("x") arrives here as rate 1, an
        // empty path and no looping. The lambda is needed because a bare function pointer cannot
        // carry these defaults.
        SoundProcess::PlaySound(name, rate.value_or(1), path.value_or(""), loop.value_or(false));
      })
      .function("StopSound", &SoundProcess::StopSound)
      .function("StopAllSound", &SoundProcess::StopAllSound)
      .function("StopAllAudios", &SoundProcess::StopAllAudios)
      .function("PlaySoundList", &SoundProcess::PlaySoundList)
      .function("StopSoundList", &SoundProcess::StopSoundList)
      .function("IsSoundListPlaying", &SoundProcess::IsSoundListPlaying)
      .function("PlayMusic", &SoundProcess::PlayMusic)
      .function("SetMusicVolume", &SoundProcess::SetMusicVolume)
      .function("SetEffectVolume", &SoundProcess::SetEffectVolume)
      .function("ChangeMusicVolume", &SoundProcess::ChangeMusicVolume)
      .function("GetSoundClip", [](const std::string& type, const std::string& name) {
        return SoundProcess::GetSoundClip(type, name);
      })
      .function("LoadConfig", &SoundProcess::LoadConfig)
      .function("SaveConfig", &SoundProcess::SaveConfig)
      .staticProperty("MusicVolume", [] { return SoundProcess::MusicVolume(); })
      .staticProperty("SoundVolume", [] { return SoundProcess::SoundVolume(); });
  // Instance is read through a lambda at the moment of access, so a script gets the current
  // pointer rather than the one that existed when binding ran.
  lua::Class<SoundManager>(L, "SoundManager")
      .base<platform::Component>()
      .staticProperty("Instance", [] { return SoundManager::Instance; })
      .method("GetVolume", &SoundManager::GetVolume)
      .method("SetVolume", &SoundManager::SetVolume)
      .method("GetSwitch", &SoundManager::GetSwitch)
      .method("SetSwitch", &SoundManager::SetSwitch)
      .method("SetVolumeByType", &SoundManager::SetVolumeByType)
      .method("PlayAudio", &SoundManager::PlayAudio)
      .method("StopAudio", &SoundManager::StopAudio);
  // The field names are spelled as in the C++ struct, "isPalying" included, and scripts must use
  // that spelling. That one is read-only to them.
  lua::Class<triggervoice>(L, "triggervoice")
      .base<platform::Component>()
      .field("voiceName", &triggervoice::voiceName)
      .field("trigColliderName", &triggervoice::trigColliderName)
      .field("isLoop", &triggervoice::isLoop)
      .field("rate", &triggervoice::rate)
      .field("path", &triggervoice::path)
      .readonlyField("isPalying", &triggervoice::isPalying);
}

}  // namespace lifeshell
