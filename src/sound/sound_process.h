#pragma once
// All sound of the client: a pool of effect voices, two music players that cross-fade and a
// sequence player, with the stored volumes. A static service on the persistent object
// "AudioManager".
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/engine/object.h"
#include "platform/ui/controls.h"

namespace platform {
class ComponentRegistry;
class Engine;
namespace audio {
class AudioSource;
struct AudioClip;
}  // namespace audio
}  // namespace platform

namespace lifeshell {

class SoundProcess : public platform::Component {
 public:
  static constexpr const char* kTypeName = "SoundProcess";
  using Clip = std::shared_ptr<const platform::audio::AudioClip>;
  using Player = platform::Weak<platform::audio::AudioSource>;

  static constexpr float m_fDefaultMusicVolume = 0.5f;
  static constexpr float m_fDefaultSoundVolume = 0.5f;
  static constexpr int m_iAudioPlayCount = 20;
  static inline float m_fMusicVolume = 0.5f;
  static inline float m_fSoundVolume = 0.5f;
  static inline std::map<std::string, Clip, std::less<>> m_hsSoundObjDB;
  static inline std::vector<Player> m_aAudioPlayList;
  static inline std::vector<Player> m_aMusicPlayList;
  static inline Player m_SoundListAudio;
  static inline std::vector<Player> m_AllAudios;
  static inline std::vector<Clip> m_SoundNameQueue;
  static inline std::string m_szNowMusicName;
  static inline std::string m_szSetMusicName;
  static inline int m_iNowMusicIndex = 0;
  static inline float m_iNowMusicVolume = 0;
  static inline float m_fGradualChange = 0;
  static inline std::string m_sMusicPath = "Music";
  static inline std::string m_sSoundPath = "Sound";
  static inline platform::Weak<SoundProcess> service;

  static float MusicVolume() { return m_fMusicVolume; }
  static float SoundVolume() { return m_fSoundVolume; }

  static void Register(platform::ComponentRegistry& registry);
  static SoundProcess* Create(platform::Engine& engine);
  static void LoadConfig();
  static void SaveConfig();
  static void PlaySound(std::string_view szSoundName, float rate, std::string_view soundPath, bool loop);
  static void StopSound(std::string_view szSoundName);
  static void StopAllSound();
  static void StopAllAudios();
  static void PlaySoundList(std::string_view szSoundNameList);
  static void StopSoundList();
  static bool IsSoundListPlaying();
  static void PlayMusic(std::string_view szMusicName);
  static void SetMusicVolume(float vol);
  static void SetEffectVolume(float vol);
  static void ChangeMusicVolume();
  static Clip GetSoundClip(std::string_view type, std::string_view szSoundName);
  // A new scene has loaded: the sequence stops and the effect voices are freed; music goes on.
  static void OnSceneChanged();

 protected:
  void awake() override;
  void update() override;
  void onDestroy() override;

 private:
  std::uint64_t sceneLoaded_ = 0;  // the scene-loaded handler
  static void play(platform::audio::AudioSource& player, const Clip& clip, float volume, bool loop);
  static void crossFade(float dt);
};

// Plays the button sounds: "ButtonClick" on click or "Press" on press, on the object's button.
class ButtonAudio : public platform::Component, public platform::ui::PointerHandler {
 public:
  static constexpr const char* kTypeName = "ButtonAudio";
  enum class Button_Audio : int { None = 0, ButtonClick = 1, Press = 2 };
  Button_Audio ButtonEffect = Button_Audio::ButtonClick;

  void onPointerClick() override;
  void onPointerPress(bool pressed) override;
};

// The older channel player scripts use for music (0), effects (1) and chat voices (2).
class SoundManager : public platform::Component {
 public:
  static constexpr const char* kTypeName = "SoundManager";
  static SoundManager* Instance;

  std::vector<platform::Weak<platform::audio::AudioSource>> AudioSourcesBgm;
  std::vector<platform::Weak<platform::audio::AudioSource>> AudioSourcesYinXiao;
  std::vector<platform::Weak<platform::audio::AudioSource>> AudioSourcesChat;
  std::vector<float> defaultVolume{1, 1, 1};
  std::map<int, std::vector<platform::Weak<platform::audio::AudioSource>>> AudioSources;

  static void Register(platform::ComponentRegistry& registry);
  float GetVolume(int sourceType) const;
  void SetVolume(int sourceType, float volume);
  bool GetSwitch(int sourceType) const;
  void SetSwitch(int sourceType, bool isOpen);
  void SetVolumeByType(int sourceType, float volume);
  void PlayAudio(std::string_view name, std::string_view bundleID, int sourceType, bool isLoop);
  void StopAudio(int sourceType, std::string_view name);

 protected:
  void awake() override;
  void onDestroy() override;
};

// Plays `voiceName` while an object named `trigColliderName` is inside this object's trigger box
// (a 100 x 100 x 0 box is added when the object has none).
class triggervoice : public platform::Component {
 public:
  static constexpr const char* kTypeName = "triggervoice";
  std::string voiceName;
  std::string trigColliderName = "streetVoiceArea";
  bool isLoop = false;
  float rate = 1;
  std::string path;  // "": the effect folder
  bool isPalying = false;

 protected:
  void awake() override;
  void onDisable() override;
  void onTriggerEvent(platform::TriggerEvent event, platform::Component* other) override;

 private:
  void stopVoice();
  platform::Weak<platform::SceneObject> inside_;  // the named object while it is inside
};

}  // namespace lifeshell
