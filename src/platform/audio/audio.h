#pragma once
// Audio without a sound device: clips know their length, players keep time on the engine clock,
// so "is it still playing" answers as it would with speakers attached.
#include "platform/engine/engine.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>

namespace platform::audio {

struct AudioClip {
  std::string name;
  double length = 0;  // seconds
  int frequency = 0;  // samples per second
  int channels = 0;
  std::int64_t samples = 0;  // per channel

  // Reads the length from a RIFF/WAVE (PCM or float) or Ogg Vorbis file's header; nullopt with
  // `error` set for anything else or a truncated header.
  static std::optional<AudioClip> decode(std::string name, std::span<const std::uint8_t> bytes,
                                         std::string* error = nullptr);
  // A clip of a given length, for content that records lengths itself.
  static AudioClip ofLength(std::string name, double seconds);
};

// A player of one clip at a time.
class AudioSource : public Component {
 public:
  std::shared_ptr<const AudioClip> clip;
  float volume = 1;
  bool loop = false;
  bool mute = false;
  bool playOnAwake = false;

  void play();      // from the start
  void stop();      // back to the start
  void pause();
  void unPause();
  // Plays a clip once without changing `clip` (effects); ends after the clip's length.
  void playOneShot(std::shared_ptr<const AudioClip> shot, float volumeScale = 1);

  bool isPlaying() const { return playing_ && !paused_; }
  bool isPaused() const { return paused_; }
  // Position in the clip, seconds.
  double time() const { return time_; }
  void setTime(double seconds);
  int oneShotsPlaying() const { return static_cast<int>(shots_.size()); }

 protected:
  void awake() override;
  void update() override;
  void onDisable() override;

 private:
  bool playing_ = false;
  bool paused_ = false;
  double time_ = 0;
  std::vector<double> shots_;  // remaining seconds of each one-shot
};

void registerAudio(ComponentRegistry& registry);

}  // namespace platform::audio
