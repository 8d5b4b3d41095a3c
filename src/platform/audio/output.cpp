#include "platform/audio/output.h"

#include <SDL.h>

#include <algorithm>
#include <chrono>
#include <future>
#include <map>
#include <optional>
#include <set>

#include "platform/log/log.h"

namespace platform::audio {

struct HearingState {
  struct Player {
    Mixer::VoiceId voice = 0;
    bool sounding = false;
    bool waiting = false;  // asked to sound; its clip is still being decoded
    std::uint64_t plays = 0;
    const AudioClip* clip = nullptr;
    float volume = -1;
    std::set<std::uint64_t> shots;  // the one-shots the mixer plays
    bool seen = false;
  };
  std::map<const AudioSource*, Player> players;
  // Clips are decoded on a worker of their own, so that a first play does not hold up the frame;
  // the player sounds from the frame in which its samples are ready, at its position then.
  struct Decoded {
    std::weak_ptr<const AudioClip> clip;
    std::shared_future<std::pair<std::shared_ptr<const Pcm>, std::string>> work;  // samples, or why none
    bool told = false;  // the failure is logged once
  };
  std::map<const AudioClip*, Decoded> decoded;
  Mixer::VoiceId nextVoice = 0;

  // Starts decoding a clip not seen before (or one whose address a new clip took).
  Decoded* decoding(const std::shared_ptr<const AudioClip>& clip) {
    if (!clip) return nullptr;
    auto it = decoded.find(clip.get());
    if (it != decoded.end() && !it->second.clip.expired()) return &it->second;
    auto work = std::async(std::launch::async, [bytes = clip->encoded] {
      std::pair<std::shared_ptr<const Pcm>, std::string> result{nullptr, "no bytes to decode"};
      if (bytes)
        result.first = decodePcm(std::span(reinterpret_cast<const std::uint8_t*>(bytes->data()), bytes->size()), &result.second);
      return result;
    });
    Decoded& d = decoded[clip.get()];
    d = {clip, work.share(), false};
    return &d;
  }

  // The clip's samples once decoded (null for a clip that stays silent); nullopt while the
  // worker is still at it.
  std::optional<std::shared_ptr<const Pcm>> pcmOf(const std::shared_ptr<const AudioClip>& clip) {
    Decoded* d = decoding(clip);
    if (!d) return std::shared_ptr<const Pcm>();
    if (d->work.wait_for(std::chrono::seconds(0)) != std::future_status::ready) return std::nullopt;
    const auto& [pcm, why] = d->work.get();
    if (!pcm && !d->told) platform::log::Warningf("sound: {} stays silent: {}", clip->name, why);
    d->told = true;
    return pcm;
  }

  void waitForDecoding() {
    for (auto& [clip, d] : decoded) d.work.wait();
  }
};

std::shared_ptr<HearingState> makeHearingState() { return std::make_shared<HearingState>(); }
void waitForDecoding(HearingState& state) { state.waitForDecoding(); }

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
      state.decoding(s->clip);  // a clip given to a player is decoded before it plays
      if (s->isPlaying()) {
        if (!p.sounding || p.plays != s->playCount() || p.clip != s->clip.get()) {
          if (p.voice == 0) p.voice = ++state.nextVoice;
          if (p.sounding && !p.waiting) mixer.stop(p.voice);  // the new play starts once decoded
          p.plays = s->playCount();
          p.clip = s->clip.get();
          p.sounding = true;
          p.waiting = true;
          p.volume = volume;
        } else if (volume != p.volume) {
          p.volume = volume;
          if (!p.waiting) mixer.setVolume(p.voice, volume);
        }
        if (p.waiting) {
          if (const auto pcm = state.pcmOf(s->clip)) {
            mixer.play(p.voice, *pcm, p.volume, s->loop, s->time());
            p.waiting = false;
          }
        }
      } else if (p.sounding) {
        p.sounding = false;
        if (!p.waiting) mixer.stop(p.voice);
        p.waiting = false;
      }
      // A one-shot sounds from the frame its clip is decoded in, at its position then; one
      // that ends before that is not heard.
      std::set<std::uint64_t> shots;
      for (const AudioSource::Shot& shot : s->oneShots()) {
        if (p.shots.count(shot.id)) {
          shots.insert(shot.id);
          continue;
        }
        const auto pcm = state.pcmOf(shot.clip);
        if (!pcm) continue;
        shots.insert(shot.id);
        const double into = shot.clip ? std::max(0.0, shot.clip->length - shot.left) : 0;
        mixer.play((std::uint64_t(1) << 63) | shot.id, *pcm, volume * shot.volumeScale, false, into);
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
