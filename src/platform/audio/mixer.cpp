/*
 * Mixes any number of voices into one interleaved stereo float buffer. The control methods do not
 * touch the voices: they queue commands under a mutex, and mix() takes the queue over, applies it
 * in order and then adds up the voices. The voice list therefore needs no lock, provided that
 * mix() calls do not overlap.
 */
#include "platform/audio/mixer.h"

#include <algorithm>
#include <cmath>

namespace platform::audio {

void Mixer::push(Command c) {
  std::lock_guard lock(mutex_);
  pending_.push_back(std::move(c));
}

void Mixer::play(VoiceId id, std::shared_ptr<const Pcm> pcm, float volume, bool loop, double startSeconds) {
  // Keeps empty sound out of the queue; the wrapping in mix() divides by the frame count, so it
  // must not be 0.
  if (!pcm || pcm->frames() == 0 || pcm->rate <= 0) return;
  push({Command::Kind::Play, id, std::move(pcm), volume, loop, startSeconds});
}
void Mixer::setVolume(VoiceId id, float volume) { push({Command::Kind::Volume, id, nullptr, volume, false, 0}); }
void Mixer::stop(VoiceId id) { push({Command::Kind::Stop, id, nullptr, 0, false, 0}); }
void Mixer::stopAll() { push({Command::Kind::StopAll, 0, nullptr, 0, false, 0}); }

void Mixer::apply(const Command& c) {
  auto it = std::find_if(voices_.begin(), voices_.end(), [&](const Voice& v) { return v.id == c.id; });
  switch (c.kind) {
    case Command::Kind::Play: {
      const float volume = std::clamp(c.volume, 0.0f, 1.0f);
      // Current and target volume start equal, so a new voice does not fade in. The position is in
      // source frames: 0.5 seconds at 44100 Hz is 22050. A known id replaces its voice, which
      // restarts it.
      Voice v{c.id, c.pcm, volume, volume, c.loop, std::max(0.0, c.start) * c.pcm->rate};
      if (it != voices_.end())
        *it = std::move(v);
      else
        voices_.push_back(std::move(v));
      break;
    }
    case Command::Kind::Volume:
      if (it != voices_.end()) it->target = std::clamp(c.volume, 0.0f, 1.0f);
      break;
    case Command::Kind::Stop:
      if (it != voices_.end()) voices_.erase(it);
      break;
    case Command::Kind::StopAll: voices_.clear(); break;
  }
}

void Mixer::mix(float* out, int frames) {
  // Never waits for the control side: if the lock is taken, the commands stay queued for a later
  // block. The swap leaves the emptied vector behind for reuse.
  if (std::unique_lock lock(mutex_, std::try_to_lock); lock.owns_lock()) taken_.swap(pending_);
  for (const Command& c : taken_) apply(c);
  taken_.clear();
  std::fill(out, out + std::size_t(frames) * 2, 0.0f);
  if (frames <= 0) return;
  for (Voice& v : voices_) {
    const Pcm& p = *v.pcm;
    const std::int64_t length = p.frames();
    // Source frames per output frame: a 22050 Hz clip on a 44100 Hz output advances by 0.5.
    const double step = double(p.rate) / rate_;
    // A volume change glides over the block instead of clicking.
    const float from = v.volume, slope = (v.target - v.volume) / frames;
    const bool mono = p.channels == 1;
    const float* s = p.samples.data();
    // A fractional position needs interpolation, so it takes the general path even when the rates
    // match.
    if (step == 1.0 && p.channels == 2 && v.position == std::floor(v.position)) {
      // The output's rate and stereo: whole runs of samples, summed straight.
      int i = 0;
      while (i < frames) {
        std::int64_t at = static_cast<std::int64_t>(v.position);
        if (at >= length) {
          if (!v.loop) break;
          at %= length;
        }
        // A run ends at the block's or the clip's end, whichever is nearer: with 100 frames left
        // in a clip and 512 wanted, 100 are added and the loop then wraps or stops.
        const int run = static_cast<int>(std::min<std::int64_t>(frames - i, length - at));
        const float* in = s + at * 2;
        float* o = out + 2 * i;
        for (int k = 0; k < run; ++k) {
          // The gain counts from the start of the block, not of the run, so a loop point does not
          // restart the glide.
          const float gain = from + slope * (i + k);
          o[2 * k] += in[2 * k] * gain;
          o[2 * k + 1] += in[2 * k + 1] * gain;
        }
        i += run;
        v.position = double(at + run);
      }
      v.volume = v.target;
      continue;
    }
    for (int i = 0; i < frames; ++i) {
      if (v.position >= length) {
        if (!v.loop) break;
        v.position = std::fmod(v.position, double(length));
      }
      const std::int64_t at = static_cast<std::int64_t>(v.position);
      const float t = static_cast<float>(v.position - at);
      // The last frame blends into the first when looping, and otherwise into itself, which avoids
      // reading past the end.
      const std::int64_t next = at + 1 < length ? at + 1 : (v.loop ? 0 : at);
      const float gain = from + slope * i;
      float l, r;
      if (mono) {
        l = r = s[at] + (s[next] - s[at]) * t;
      } else {
        // With more than two channels, the first two are heard.
        const float* a = s + at * p.channels;
        const float* b = s + next * p.channels;
        l = a[0] + (b[0] - a[0]) * t;
        r = a[1] + (b[1] - a[1]) * t;
      }
      out[2 * i] += l * gain;
      out[2 * i + 1] += r * gain;
      v.position += step;
    }
    v.volume = v.target;
  }
  // Looping voices stay until a stop command removes them.
  std::erase_if(voices_, [](const Voice& v) { return !v.loop && v.position >= v.pcm->frames(); });
}

}  // namespace platform::audio
