#pragma once
// Sound output through the desktop's audio device (SDL2): after each frame's late update the
// scene's players are heard through the active listener, and the mixer plays them on the audio
// thread. Clips are decoded on workers, from the frame in which a player is given one or first
// plays it, so the frame never waits on a decoder: a player sounds from the frame its clip is
// ready in, at its position then. A clip that does not decode stays silent (said once in the log). Headless runs do not open it and keep their silent players.
#include <memory>

#include "platform/audio/mixer.h"

namespace platform::audio {

class SoundOutput {
 public:
  // Null when no audio device can be opened: that is logged once, and the game plays on silently.
  static std::unique_ptr<SoundOutput> open(Engine& engine);
  ~SoundOutput();
  SoundOutput(const SoundOutput&) = delete;
  SoundOutput& operator=(const SoundOutput&) = delete;

  struct Impl;

 private:
  explicit SoundOutput(std::unique_ptr<Impl> impl);
  std::unique_ptr<Impl> impl_;
};

// What the frame hook does, without a device: tells `mixer` what the players of `engine` play
// now. `state` carries what was told in earlier frames (make one per mixer).
struct HearingState;
std::shared_ptr<HearingState> makeHearingState();
void hear(Engine& engine, Mixer& mixer, HearingState& state);
// Blocks until every clip `state` has begun decoding is done (tests, benchmarks).
void waitForDecoding(HearingState& state);

}  // namespace platform::audio
