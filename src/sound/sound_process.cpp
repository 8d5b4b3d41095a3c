/*
 * Plays the client's effects, music and spoken sequences through a fixed set of audio sources on
 * one persistent object. SoundProcess keeps its state in static members: awake() fills the player
 * lists, the Play calls load clips through a cache and start a player, and update() frees finished
 * voices, advances the sequence and moves the music fade. SoundManager is a separate player with
 * its own channels and stored volumes. ButtonAudio and triggervoice turn clicks, presses and
 * trigger events into calls on SoundProcess. Audio sources are held by weak references, so each
 * use checks that the source still exists.
 */
#include "sound/sound_process.h"

#include <algorithm>

#include "core/preferences.h"
#include "core/template_fields.h"
#include "platform/audio/audio.h"
#include "platform/engine/engine.h"
#include "platform/engine/registry.h"
#include "platform/log/log.h"
#include "platform/physics/physics.h"
#include "platform/prefs/prefs.h"
#include "update/asset_manager.h"

namespace lifeshell {

using platform::audio::AudioSource;

namespace {

// The preference store can be absent, in which case the caller's fallback is used.
float storedFloat(const char* key, float fallback) {
  platform::Prefs* p = Preferences();
  return p ? p->getFloat(key, fallback) : fallback;
}
int storedInt(const std::string& key, int fallback) {
  platform::Prefs* p = Preferences();
  return p ? p->getInt(key, fallback) : fallback;
}

// Gives null once the audio source has been destroyed, so callers test the result before using it.
AudioSource* alive(const SoundProcess::Player& p) { return p.get(); }

// An asset clip as the players use it; its length comes from the asset or its header.
SoundProcess::Clip toClip(const std::string& name, const AudioClip& asset) {
  // A known length means the bytes need no decoding here; they are just copied along with the
  // channel count and frequency.
  if (asset.length() > 0) {
    auto c = platform::audio::AudioClip::ofLength(name, asset.length());
    c.channels = asset.channels();
    c.frequency = asset.frequency();
    c.encoded = std::make_shared<const std::string>(asset.bytes());  // for sound output
    return std::make_shared<platform::audio::AudioClip>(std::move(c));
  }
  const std::string& bytes = asset.bytes();
  auto decoded = platform::audio::AudioClip::decode(
      name, std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()));
  // Bytes that cannot be decoded still give a clip, with length 0, so the caller gets a non-null
  // result either way.
  auto clip = decoded ? std::move(*decoded) : platform::audio::AudioClip::ofLength(name, 0);
  clip.encoded = std::make_shared<const std::string>(bytes);
  return std::make_shared<platform::audio::AudioClip>(std::move(clip));
}

}  // namespace

void SoundProcess::Register(platform::ComponentRegistry& registry) {
  registry.add<SoundProcess>(kTypeName);
  registry.add<ButtonAudio>(ButtonAudio::kTypeName)
      .field("ButtonEffect",
             [](platform::Component& c, const platform::Value& v) {
               // The number is checked before the cast, so the enum holds just its declared
               // values: 0, 1 and 2 are accepted, while 3, -1 or a non-integer is refused and
               // leaves the field unchanged.
               auto n = v.asInt();
               if (!n || *n < 0 || *n > 2) return false;
               static_cast<ButtonAudio&>(c).ButtonEffect = static_cast<ButtonAudio::Button_Audio>(*n);
               return true;
             },
             [](const platform::Component& c) {
               return platform::Value::integer(static_cast<int>(static_cast<const ButtonAudio&>(c).ButtonEffect));
             });
  SoundManager::Register(registry);
  registry.add<triggervoice>(triggervoice::kTypeName)
      .field("voiceName", &triggervoice::voiceName)
      .field("trigColliderName", &triggervoice::trigColliderName)
      .field("isLoop", &triggervoice::isLoop)
      .field("rate", &triggervoice::rate)
      .field("path", &triggervoice::path);
}

// Calling this again returns the existing service and does not read the stored volumes a second
// time.
SoundProcess* SoundProcess::Create(platform::Engine& engine) {
  if (SoundProcess* existing = service.get()) return existing;
  platform::SceneObject* go = engine.createObject("AudioManager");
  go->setPersistent(true);
  auto* made = go->addComponent<SoundProcess>();
  // The scene's ears: the service's object hears the players when no listener is there yet.
  if (!platform::audio::AudioListener::active(engine)) go->addComponent<platform::audio::AudioListener>();
  LoadConfig();
  return made;
}

void SoundProcess::awake() {
  service = this;
  // The returned id is kept so that onDestroy can remove the handler.
  sceneLoaded_ = engine().addSceneLoadedHandler([](const std::string&) { OnSceneChanged(); });
  m_fMusicVolume = storedInt("OpenBGM", 1) == 1 ? m_fDefaultMusicVolume : 0;
  m_fSoundVolume = storedInt("OpenSoundEffect", 1) == 1 ? m_fDefaultSoundVolume : 0;
  // These members are static and outlive the component, so a new service has to drop the players,
  // clips and names left by an earlier one before it fills the lists.
  m_aAudioPlayList.clear();
  m_aMusicPlayList.clear();
  m_AllAudios.clear();
  m_hsSoundObjDB.clear();
  m_SoundNameQueue.clear();
  m_szNowMusicName.clear();
  m_szSetMusicName.clear();
  m_iNowMusicIndex = 0;
  m_fGradualChange = 0;
  // For effect voices the enabled flag marks a voice as in use. They start disabled, which makes
  // all 20 free for PlaySound.
  for (int i = 0; i < m_iAudioPlayCount; ++i) {
    auto* voice = sceneObject().addComponent<AudioSource>();
    voice->setEnabled(false);
    m_aAudioPlayList.emplace_back(voice);
  }
  // The two music players take turns: m_iNowMusicIndex names the current one and 1 -
  // m_iNowMusicIndex the one being faded in. That formula needs exactly two entries.
  for (int i = 0; i < 2; ++i) {
    auto* music = sceneObject().addComponent<AudioSource>();
    music->loop = true;
    m_aMusicPlayList.emplace_back(music);
  }
  m_SoundListAudio = sceneObject().addComponent<AudioSource>();
  // Collects 20 voices, 2 music players and the sequence player, 23 in all, for StopAllAudios.
  m_AllAudios = m_aAudioPlayList;
  m_AllAudios.insert(m_AllAudios.end(), m_aMusicPlayList.begin(), m_aMusicPlayList.end());
  m_AllAudios.push_back(m_SoundListAudio);
}

void SoundProcess::onDestroy() {
  if (sceneLoaded_) engine().removeSceneLoadedHandler(sceneLoaded_);
  sceneLoaded_ = 0;
  // The weak reference may already read null while this object is being destroyed, so that case is
  // cleared too. A reference to another live service is left alone.
  if (service.get() == this || !service.get()) service = {};
}

void SoundProcess::LoadConfig() {
  m_fMusicVolume = storedFloat("MusicVolume", m_fDefaultMusicVolume);
  m_fSoundVolume = storedFloat("SoundVolume", m_fDefaultSoundVolume);
}

void SoundProcess::SaveConfig() {
  if (platform::Prefs* p = Preferences()) {
    p->setFloat("MusicVolume", m_fMusicVolume);
    p->setFloat("SoundVolume", m_fSoundVolume);
  }
}

// Loads from "Audios/<type>" on first use and then serves the clip from m_hsSoundObjDB. The cache
// key is the name without the type, so a name should mean the same sound in every folder. A failed
// load is not cached and is tried again on the next request.
SoundProcess::Clip SoundProcess::GetSoundClip(std::string_view type, std::string_view szSoundName) {
  if (auto it = m_hsSoundObjDB.find(szSoundName); it != m_hsSoundObjDB.end()) return it->second;
  if (!AssetManager::Instance) return nullptr;
  auto asset = AssetManager::Instance->LoadAudio("Audios/" + std::string(type), std::string(szSoundName), ".mp3");
  if (!asset) return nullptr;
  Clip clip = toClip(std::string(szSoundName), *asset);
  m_hsSoundObjDB.emplace(std::string(szSoundName), clip);
  return clip;
}

void SoundProcess::play(AudioSource& player, const Clip& clip, float volume, bool loop) {
  player.clip = clip;
  player.volume = volume;
  player.loop = loop;
  player.play();
}

void SoundProcess::PlaySound(std::string_view szSoundName, float rate, std::string_view soundPath, bool loop) {
  if (szSoundName.empty()) return;
  Clip clip = GetSoundClip(soundPath.empty() ? std::string_view(m_sSoundPath) : soundPath, szSoundName);
  if (!clip) return;
  for (const Player& p : m_aAudioPlayList) {
    AudioSource* voice = alive(p);
    if (!voice || voice->enabled()) continue;
    voice->setEnabled(true);
    play(*voice, clip, m_fSoundVolume * rate, loop);
    return;
  }
  // Every voice is busy: the sound is dropped.
}

// Stops the first playing voice whose clip has this name; further copies of the same sound go on.
// The voice stays enabled here and is returned to the pool by the next update().
void SoundProcess::StopSound(std::string_view szSoundName) {
  for (const Player& p : m_aAudioPlayList) {
    AudioSource* voice = alive(p);
    if (voice && voice->isPlaying() && voice->clip && voice->clip->name == szSoundName) {
      voice->stop();
      return;
    }
  }
}

// Frees the voices at once, without waiting for update(), so they can be used again in the same
// frame.
void SoundProcess::StopAllSound() {
  for (const Player& p : m_aAudioPlayList)
    if (AudioSource* voice = alive(p)) {
      voice->stop();
      voice->clip = nullptr;
      voice->setEnabled(false);
    }
}

// Stops the players but leaves the sequence queue as it is, so update() would start the next
// queued clip. Call StopSoundList to end a sequence.
void SoundProcess::StopAllAudios() {
  for (const Player& p : m_AllAudios)
    if (AudioSource* a = alive(p)) a->stop();
}

// A list with a comma replaces the queue and starts its first clip at once, cutting off the one
// being played; update() plays the rest in order. Names that are empty or cannot be loaded are
// left out.
void SoundProcess::PlaySoundList(std::string_view list) {
  if (list.empty()) return;
  if (list.find(',') != std::string_view::npos) {
    m_SoundNameQueue.clear();
    std::size_t at = 0;
    // The bound is <= so that a trailing comma ends cleanly. For "a,b" the names start at 0 and 2.
    // For "a," the second pass starts at 2, the size of the list, finds an empty name and leaves
    // the loop.
    while (at <= list.size()) {
      const std::size_t comma = list.find(',', at);
      const std::string_view name = list.substr(at, comma == std::string_view::npos ? std::string_view::npos : comma - at);
      if (!name.empty())
        if (Clip clip = GetSoundClip(m_sSoundPath, name)) m_SoundNameQueue.push_back(clip);
      if (comma == std::string_view::npos) break;
      at = comma + 1;
    }
  }
  AudioSource* sequence = alive(m_SoundListAudio);
  if (!sequence || m_SoundNameQueue.empty()) return;
  Clip next = m_SoundNameQueue.front();
  m_SoundNameQueue.erase(m_SoundNameQueue.begin());
  play(*sequence, next, m_fSoundVolume, false);
}

// The queue has to be emptied as well, or update() would see an idle player and start the next
// clip.
void SoundProcess::StopSoundList() {
  if (AudioSource* s = alive(m_SoundListAudio)) s->stop();
  m_SoundNameQueue.clear();
}

// Checking the queue too covers the moment between two clips, when the player is idle but the
// sequence is not over.
bool SoundProcess::IsSoundListPlaying() {
  AudioSource* s = alive(m_SoundListAudio);
  return !m_SoundNameQueue.empty() || (s && s->isPlaying());
}

// Starts the new track silently on the other player and leaves the volume change to crossFade.
// Clearing m_szNowMusicName makes it differ from the requested name, which is what switches the
// fade on, even when the same track is asked for again.
void SoundProcess::PlayMusic(std::string_view szMusicName) {
  if (szMusicName.empty() || m_aMusicPlayList.size() < 2) return;
  m_szNowMusicName.clear();
  m_szSetMusicName = std::string(szMusicName);
  m_fGradualChange = 1;
  AudioSource* current = alive(m_aMusicPlayList[m_iNowMusicIndex]);
  AudioSource* next = alive(m_aMusicPlayList[1 - m_iNowMusicIndex]);
  // The fade-out starts from the volume the current player has now, which need not equal the music
  // volume.
  m_iNowMusicVolume = current ? current->volume : 0;
  if (!next) return;
  next->clip = GetSoundClip(m_sMusicPath, szMusicName);
  next->loop = true;
  next->volume = 0;
  next->play();
}

// Runs each frame and does nothing once the two names match. m_fGradualChange falls from 1 to 0 at
// 1.2 per second, so a fade takes about 0.83 seconds. With both volumes at 0.5, after half a
// second it is 0.4: the new track is at 0.3 and the old one at 0.2.
void SoundProcess::crossFade(float dt) {
  if (m_szSetMusicName == m_szNowMusicName || m_aMusicPlayList.size() < 2) return;
  AudioSource* current = alive(m_aMusicPlayList[m_iNowMusicIndex]);
  AudioSource* next = alive(m_aMusicPlayList[1 - m_iNowMusicIndex]);
  m_fGradualChange -= 1.2f * dt;
  if (m_fGradualChange > 0) {
    if (next) next->volume = m_fMusicVolume * (1 - m_fGradualChange);
    if (current) current->volume = m_iNowMusicVolume * m_fGradualChange;
    return;
  }
  m_fGradualChange = 0;
  if (next) next->volume = m_fMusicVolume;
  if (current) {
    current->volume = 0;
    current->stop();
    current->clip = nullptr;
  }
  // The players change roles only after the old one is silent and its clip released. Making the
  // names equal then ends the fade.
  m_iNowMusicIndex = 1 - m_iNowMusicIndex;
  m_szNowMusicName = m_szSetMusicName;
}

void SoundProcess::update() {
  // Starts the next queued clip once the previous one has ended.
  if (AudioSource* sequence = alive(m_SoundListAudio); sequence && !sequence->isPlaying() && !m_SoundNameQueue.empty()) {
    Clip next = m_SoundNameQueue.front();
    m_SoundNameQueue.erase(m_SoundNameQueue.begin());
    play(*sequence, next, m_fSoundVolume, false);
  }
  for (const Player& p : m_aAudioPlayList) {
    AudioSource* voice = alive(p);
    // An enabled voice that is no longer playing has finished or was stopped; dropping its clip
    // and disabling it returns it to the pool.
    if (voice && voice->enabled() && !voice->isPlaying()) {
      voice->clip = nullptr;
      voice->setEnabled(false);
    }
  }
  crossFade(static_cast<float>(engine().deltaTime()));
}

// Applies the volume to the current player at once and stores it. During a fade the next crossFade
// step sets the player volumes again.
void SoundProcess::SetMusicVolume(float vol) {
  m_fMusicVolume = vol;
  ChangeMusicVolume();
  if (platform::Prefs* p = Preferences()) p->setFloat("MusicVolume", vol);
}

// Changes the voices immediately, including those in mid-sound. The sequence player takes the new
// volume with its next clip.
void SoundProcess::SetEffectVolume(float vol) {
  m_fSoundVolume = vol;
  if (platform::Prefs* p = Preferences()) p->setFloat("SoundVolume", vol);
  for (const Player& v : m_aAudioPlayList)
    if (AudioSource* voice = alive(v)) voice->volume = vol;
}

void SoundProcess::ChangeMusicVolume() {
  if (m_aMusicPlayList.empty()) return;
  if (AudioSource* current = alive(m_aMusicPlayList[m_iNowMusicIndex])) current->volume = m_fMusicVolume;
}

void SoundProcess::OnSceneChanged() {
  StopSoundList();
  StopAllSound();
}

// --- ButtonAudio ---

void ButtonAudio::onPointerClick() {
  if (ButtonEffect == Button_Audio::ButtonClick) SoundProcess::PlaySound("ButtonClick", 1, "", false);
}

void ButtonAudio::onPointerPress(bool pressed) {
  if (pressed && ButtonEffect == Button_Audio::Press) SoundProcess::PlaySound("Press", 1, "", false);
}

// --- SoundManager ---

SoundManager* SoundManager::Instance = nullptr;

namespace {
// Channel 0 is stored under "Music0" and its switch under "Music0Switch".
std::string volumeKey(int channel) { return "Music" + std::to_string(channel); }
std::string switchKey(int channel) { return "Music" + std::to_string(channel) + "Switch"; }
}  // namespace

void SoundManager::Register(platform::ComponentRegistry& registry) {
  registry.add<SoundManager>(kTypeName)
      .field("AudioSourcesBgm", ObjectListField(&SoundManager::AudioSourcesBgm))
      .field("AudioSourcesYinXiao", ObjectListField(&SoundManager::AudioSourcesYinXiao))
      .field("AudioSourcesChat", ObjectListField(&SoundManager::AudioSourcesChat))
      .field("defaultVolume", FloatListField(&SoundManager::defaultVolume));
}

void SoundManager::awake() {
  Instance = this;
  // The lists are copied into the channel map here, so the fields must be filled before awake;
  // later changes to them do not reach AudioSources.
  AudioSources[0] = AudioSourcesBgm;
  AudioSources[1] = AudioSourcesYinXiao;
  AudioSources[2] = AudioSourcesChat;
  for (int channel : {0, 1}) {
    // Volume comes before the switch because a channel that is switched off must end at volume 0.
    SetVolume(channel, GetVolume(channel));
    SetSwitch(channel, GetSwitch(channel));
  }
}

void SoundManager::onDestroy() {
  if (Instance == this) Instance = nullptr;
}

// A stored value wins over defaultVolume, and a channel outside that list falls back to 1.
float SoundManager::GetVolume(int sourceType) const {
  const float fallback = sourceType >= 0 && static_cast<std::size_t>(sourceType) < defaultVolume.size()
                             ? defaultVolume[static_cast<std::size_t>(sourceType)]
                             : 1.0f;
  platform::Prefs* p = Preferences();
  return p ? p->getFloat(volumeKey(sourceType), fallback) : fallback;
}

void SoundManager::SetVolume(int sourceType, float volume) {
  if (platform::Prefs* p = Preferences()) p->setFloat(volumeKey(sourceType), volume);
  // Reads the value back instead of using the argument, so without a preference store the channel
  // gets its default volume.
  SetVolumeByType(sourceType, GetVolume(sourceType));
}

bool SoundManager::GetSwitch(int sourceType) const { return storedInt(switchKey(sourceType), 1) == 1; }

void SoundManager::SetSwitch(int sourceType, bool isOpen) {
  if (platform::Prefs* p = Preferences()) p->setInt(switchKey(sourceType), isOpen ? 1 : 0);
  // Switching off silences the channel; switching on does not bring the volume back.
  if (!isOpen) SetVolume(sourceType, 0);
}

void SoundManager::SetVolumeByType(int sourceType, float volume) {
  auto it = AudioSources.find(sourceType);
  if (it == AudioSources.end()) return;
  for (const auto& p : it->second)
    if (AudioSource* a = p.get()) a->volume = volume;
}

// Loads "<bundleID>/<name>" and plays it on the first idle source of the channel. When all are
// busy, the first source is taken over and its sound is cut off. The volume is not touched, so the
// one set by SetVolumeByType applies.
void SoundManager::PlayAudio(std::string_view name, std::string_view bundleID, int sourceType, bool isLoop) {
  auto it = AudioSources.find(sourceType);
  if (it == AudioSources.end() || it->second.empty() || !AssetManager::Instance) return;
  auto asset = AssetManager::Instance->LoadAsset<AudioClip>(std::string(bundleID),
                                                            std::string(bundleID) + "/" + std::string(name));
  if (!asset) return;
  AudioSource* chosen = nullptr;
  for (const auto& p : it->second)
    if (AudioSource* a = p.get(); a && !a->isPlaying()) {
      chosen = a;
      break;
    }
  if (!chosen) chosen = it->second.front().get();
  if (!chosen) return;
  chosen->clip = toClip(std::string(name), *asset);
  chosen->loop = isLoop;
  chosen->play();
}

void SoundManager::StopAudio(int sourceType, std::string_view name) {
  auto it = AudioSources.find(sourceType);
  if (it == AudioSources.end()) return;  // no such channel (-1 included): nothing to pause
  for (const auto& p : it->second) {
    AudioSource* a = p.get();
    if (!a || !a->isPlaying()) continue;
    // Channel 0 pauses whatever is playing, whatever name is given; the other channels pause just
    // the sources whose clip has that name.
    if (sourceType == 0 || (a->clip && a->clip->name == name)) a->pause();
  }
}

// --- triggervoice ---

void triggervoice::awake() {
  auto* box = sceneObject().getComponent<platform::physics::BoxCollider>();
  if (!box) {
    // Colliders are made by the collision world's registered type.
    box = dynamic_cast<platform::physics::BoxCollider*>(sceneObject().addComponent("BoxCollider3D"));
    if (box) box->size = {100, 100, 0};
  }
  // The box must be a trigger for this component to be told about objects entering and leaving.
  if (box) box->isTrigger = true;
  else platform::log::Warningf("triggervoice on {}: no box collider could be added", sceneObject().path());
}

void triggervoice::onTriggerEvent(platform::TriggerEvent event, platform::Component* other) {
  if (event == platform::TriggerEvent::Exit) {
    // A null side was disabled or destroyed while inside: when that was the named object (it is
    // gone now), it has left too.
    const bool named = other ? other->sceneObject().name() == trigColliderName : inside_.handle() && !inside_.get();
    if (named) stopVoice();
    return;
  }
  if (!other || other->sceneObject().name() != trigColliderName) return;
  // Remembered even when no voice is started, so that an exit with a null side can be matched to
  // this object.
  inside_ = &other->sceneObject();
  // The flag keeps further events from starting the voice again while the object stays inside.
  if (voiceName.empty() || isPalying) return;
  SoundProcess::PlaySound(voiceName, rate, path, isLoop);
  isPalying = true;
}

// Also ends a looping voice when the component is disabled with the object still inside.
void triggervoice::onDisable() { stopVoice(); }

void triggervoice::stopVoice() {
  // The flag limits this to a voice started by this component. Sounds are stopped by name, so
  // another voice playing the same clip may be the one found first.
  if (isPalying && !voiceName.empty()) SoundProcess::StopSound(voiceName);
  isPalying = false;
  inside_ = {};
}

}  // namespace lifeshell
