#pragma once
// The sound output's mixer: voices of decoded clips summed into stereo floats. The frame thread
// tells it what plays (play, volume, stop) through a short queue; the audio thread's mix() takes
// the queue only when it can without waiting, so neither side ever waits for the other's work.
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "platform/audio/audio.h"

namespace platform::audio {

class Mixer {
 public:
  using VoiceId = std::uint64_t;
  explicit Mixer(int rate) : rate_(rate) {}

  // Frame thread. A voice starts `startSeconds` into its clip; one already playing under `id`
  // is replaced.
  void play(VoiceId id, std::shared_ptr<const Pcm> pcm, float volume, bool loop, double startSeconds = 0);
  void setVolume(VoiceId id, float volume);
  void stop(VoiceId id);
  void stopAll();

  // Audio thread: writes `frames` stereo frames (2 floats each) to `out`.
  void mix(float* out, int frames);
  int rate() const { return rate_; }
  // Audio thread's count of sounding voices (after the last mix).
  int voices() const { return static_cast<int>(voices_.size()); }

 private:
  struct Command {
    enum class Kind { Play, Volume, Stop, StopAll } kind;
    VoiceId id = 0;
    std::shared_ptr<const Pcm> pcm;
    float volume = 1;
    bool loop = false;
    double start = 0;
  };
  struct Voice {
    VoiceId id;
    std::shared_ptr<const Pcm> pcm;
    float volume, target;
    bool loop;
    double position;  // in the clip's frames
  };
  void push(Command c);
  void apply(const Command& c);

  int rate_;
  std::mutex mutex_;
  std::vector<Command> pending_;  // under mutex_
  std::vector<Command> taken_;    // audio thread
  std::vector<Voice> voices_;     // audio thread
};

}  // namespace platform::audio
