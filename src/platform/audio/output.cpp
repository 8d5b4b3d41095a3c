#include "platform/audio/output.h"

#include <SDL.h>

#include <algorithm>
#include <map>
#include <set>

#include "platform/log/log.h"

namespace platform::audio {

struct HearingState {
  struct Player {
    Mixer::VoiceId voice = 0;
    bool sounding = false;
    std::uint64_t plays = 0;
    const AudioClip* clip = nullptr;
    float volume = -1;
    std::set<std::uint64_t> shots;
    bool seen = false;
  };
  std::map<const AudioSource*, Player> players;
  struct Decoded {
    std::weak_ptr<const AudioClip> clip;
    std::shared_ptr<const Pcm> pcm;
  };
  std::map<const AudioClip*, Decoded> decoded;
  Mixer::VoiceId nextVoice = 0;

  std::shared_ptr<const Pcm> pcmOf(const std::shared_ptr<const AudioClip>& clip) {
    if (!clip) return nullptr;
    auto it = decoded.find(clip.get());
    if (it != decoded.end() && !it->second.clip.expired()) return it->second.pcm;
    std::shared_ptr<const Pcm> pcm;
    std::string why = "no bytes to decode";
    if (clip->encoded)
      pcm = decodePcm(std::span(reinterpret_cast<const std::uint8_t*>(clip->encoded->data()), clip->encoded->size()), &why);
    if (!pcm) platform::log::Warningf("sound: {} stays silent: {}", clip->name, why);
    decoded[clip.get()] = {clip, pcm};
    return pcm;
  }
};

std::shared_ptr<HearingState> makeHearingState() { return std::make_shared<HearingState>(); }

void hear(Engine& engine, Mixer& mixer, HearingState& state) {
  const AudioListener* listener = AudioListener::active(engine);
  const float heard = listener && !listener->paused ? std::clamp(listener->volume, 0.0f, 1.0f) : 0.0f;
  for (auto& [source, player] : state.players) player.seen = false;
  std::vector<SceneObject*> stack(engine.roots().rbegin(), engine.roots().rend());
  while (!stack.empty()) {
    SceneObject* o = stack.back();
    stack.pop_back();
    for (auto it = o->children().rbegin(); it != o->children().rend(); ++it) stack.push_back(*it);
    for (const AudioSource* s : o->getComponents<AudioSource>()) {
      HearingState::Player& p = state.players[s];
      p.seen = true;
      const float volume = s->mute ? 0.0f : std::clamp(s->volume, 0.0f, 1.0f) * heard;
      if (s->isPlaying()) {
        if (!p.sounding || p.plays != s->playCount() || p.clip != s->clip.get()) {
          if (p.voice == 0) p.voice = ++state.nextVoice;
          p.plays = s->playCount();
          p.clip = s->clip.get();
          p.sounding = true;
          p.volume = volume;
          mixer.play(p.voice, state.pcmOf(s->clip), volume, s->loop, s->time());
        } else if (volume != p.volume) {
          p.volume = volume;
          mixer.setVolume(p.voice, volume);
        }
      } else if (p.sounding) {
        p.sounding = false;
        mixer.stop(p.voice);
      }
      std::set<std::uint64_t> shots;
      for (const AudioSource::Shot& shot : s->oneShots()) {
        shots.insert(shot.id);
        if (p.shots.count(shot.id)) continue;
        const double into = shot.clip ? std::max(0.0, shot.clip->length - shot.left) : 0;
        mixer.play((std::uint64_t(1) << 63) | shot.id, state.pcmOf(shot.clip), volume * shot.volumeScale, false, into);
      }
      for (std::uint64_t gone : p.shots)
        if (!shots.count(gone)) mixer.stop((std::uint64_t(1) << 63) | gone);
      p.shots = std::move(shots);
    }
  }
  // Players that went (destroyed) fall silent.
  for (auto it = state.players.begin(); it != state.players.end();) {
    if (it->second.seen) {
      ++it;
      continue;
    }
    if (it->second.sounding) mixer.stop(it->second.voice);
    for (std::uint64_t shot : it->second.shots) mixer.stop((std::uint64_t(1) << 63) | shot);
    it = state.players.erase(it);
  }
}

struct SoundOutput::Impl {
  Engine& engine;
  Mixer mixer;
  std::shared_ptr<HearingState> state = makeHearingState();
  SDL_AudioDeviceID device = 0;
  Engine::HookId hook = 0;
  Impl(Engine& e, int rate) : engine(e), mixer(rate) {}
  static void callback(void* self, Uint8* stream, int bytes) {
    static_cast<Impl*>(self)->mixer.mix(reinterpret_cast<float*>(stream), bytes / int(2 * sizeof(float)));
  }
};

std::unique_ptr<SoundOutput> SoundOutput::open(Engine& engine) {
  if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
    platform::log::Warningf("sound: no audio output ({}); the game plays on silently", SDL_GetError());
    return nullptr;
  }
  auto impl = std::make_unique<Impl>(engine, 44100);
  SDL_AudioSpec want{}, have{};
  want.freq = 44100;
  want.format = AUDIO_F32SYS;
  want.channels = 2;
  want.samples = 1024;
  want.callback = &Impl::callback;
  want.userdata = impl.get();
  impl->device = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
  if (impl->device == 0) {
    platform::log::Warningf("sound: the audio device cannot be opened ({}); the game plays on silently", SDL_GetError());
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    return nullptr;
  }
  platform::log::Logf("sound: {} Hz stereo through {}", have.freq, SDL_GetCurrentAudioDriver());
  Impl* raw = impl.get();
  impl->hook = engine.addFrameHook([raw] { hear(raw->engine, raw->mixer, *raw->state); }, FrameStage::AfterLateUpdate);
  SDL_PauseAudioDevice(impl->device, 0);
  return std::unique_ptr<SoundOutput>(new SoundOutput(std::move(impl)));
}

SoundOutput::SoundOutput(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}

SoundOutput::~SoundOutput() {
  impl_->engine.removeFrameHook(impl_->hook);
  SDL_CloseAudioDevice(impl_->device);
  SDL_QuitSubSystem(SDL_INIT_AUDIO);
}

}  // namespace platform::audio
