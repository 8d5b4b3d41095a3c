/*
 * Exposes audio players, their clips and listeners to Lua scripts. Playback calls and the volume,
 * loop and mute fields act directly on the AudioSource, while a clip's details are read-only.
 * AudioSource and AudioListener name Component as their base, so Component has to be bound first.
 */
#include "platform/audio/audio_lua.h"

#include "platform/audio/audio.h"
#include "platform/engine/object_lua.h"

namespace platform::audio {

void bindAudio(lua_State* L) {
  namespace lua = platform::lua;
  // Assigning time goes through setTime and is clamped to the clip. A source without a clip
  // reports an empty name and length 0, so scripts can read both without a check.
  lua::Class<AudioSource>(L, "AudioSource")
      .base<Component>()
      .field("volume", &AudioSource::volume)
      .field("loop", &AudioSource::loop)
      .field("mute", &AudioSource::mute)
      .property("isPlaying", &AudioSource::isPlaying)
      .property("time", &AudioSource::time, &AudioSource::setTime)
      .property("clipName", [](const AudioSource& s) { return s.clip ? s.clip->name : std::string(); })
      .property("clipLength", [](const AudioSource& s) { return s.clip ? s.clip->length : 0.0; })
      .method("Play", &AudioSource::play)
      .method("Stop", &AudioSource::stop)
      .method("Pause", &AudioSource::pause)
      .method("UnPause", &AudioSource::unPause);
  // The clip a player plays ("AudioClip" is the loaded asset it comes from).
  lua::Class<AudioClip>(L, "SoundClip")
      .readonlyField("name", &AudioClip::name)
      .readonlyField("length", &AudioClip::length)
      .readonlyField("frequency", &AudioClip::frequency)
      .readonlyField("channels", &AudioClip::channels);
  lua::Class<AudioListener>(L, "AudioListener")
      .base<Component>()
      .field("volume", &AudioListener::volume)
      .field("paused", &AudioListener::paused);
}

}  // namespace platform::audio
