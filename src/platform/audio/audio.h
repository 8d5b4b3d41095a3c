#pragma once
// Audio without a sound device: clips know their length, players keep time on the engine clock,
// so "is it still playing" answers as it would with speakers attached.
#include "platform/engine/engine.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace platform::audio {

// Decoded samples: interleaved floats (-1...1), `channels` per frame.
struct Pcm {
  int rate = 0;
  int channels = 0;
  std::vector<float> samples;
  std::int64_t frames() const { return channels > 0 ? std::int64_t(samples.size()) / channels : 0; }
};

// The samples of a RIFF/WAVE (PCM 8/16/24/32 bit or float), Ogg Vorbis or MP3 file; null with
// `error` set when the bytes do not decode.
std::shared_ptr<const Pcm> decodePcm(std::span<const std::uint8_t> bytes, std::string* error = nullptr);

struct AudioClip {
  std::string name;
  double length = 0;  // seconds
  int frequency = 0;  // samples per second
  int channels = 0;
  std::int64_t samples = 0;  // per channel
  // The file's bytes, kept for sound output to decode when the clip first plays (may be null).
  std::shared_ptr<const std::string> encoded;

  // Reads the length from a RIFF/WAVE (PCM or float) or Ogg Vorbis file's header, or from an
  // MP3's frame headers; nullopt with `error` set for anything else or a truncated header.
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
  struct Shot {
    std::shared_ptr<const AudioClip> clip;
    float volumeScale = 1;
    double left = 0;  // seconds
    std::uint64_t id = 0;
  };
  const std::vector<Shot>& oneShots() const { return shots_; }
  // A number that changes each time play() starts the clip again (sound output follows it).
  std::uint64_t playCount() const { return plays_; }

 protected:
  void awake() override;
  void update() override;
  void onDisable() override;

 private:
  bool playing_ = false;
  bool paused_ = false;
  double time_ = 0;
  std::vector<Shot> shots_;
  std::uint64_t plays_ = 0;
};

// The ears of the scene: sound output hears the players through the first enabled listener.
// Without one, or while it is paused, nothing is heard (the players still keep their time).
class AudioListener : public Component {
 public:
  float volume = 1;  // 0-1, for every player
  bool paused = false;

  // The first enabled listener in hierarchy order; null when there is none.
  static AudioListener* active(const Engine& engine);
  // How loud a player is heard: its volume (0 when muted or not playing) times the listener's.
  static float audibleVolume(const AudioSource& source);
};

// Registers "AudioSource" and "AudioListener".
void registerAudio(ComponentRegistry& registry);

}  // namespace platform::audio
