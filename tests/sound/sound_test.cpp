// The sound service: effect voices, sequences, the music cross-fade and stored volumes.
#include "support/ui_fixture.h"

#include "sdk/sdk_wiring.h"
#include "platform/physics/physics.h"

namespace lifeshell::testing {
namespace {

// Packages three short clips whose lengths, one second and twice half a second, set the frame
// counts in the tests at 60 frames a second.
class Sound : public WindowsFixture {
 protected:
  Sound() { package({}, {{"click", 1.0}, {"a", 0.5}, {"b", 0.5}}); }
  // A voice is busy while its player is enabled. Handles that no longer point to a player are
  // skipped, so this also works after objects have been destroyed.
  int busyVoices() {
    int n = 0;
    for (auto& v : SoundProcess::m_aAudioPlayList) n += v.get() && v->enabled();
    return n;
  }
};

TEST_F(Sound, TwentyVoicesAtMostAndVoicesFreeThemselves) {
  for (int i = 0; i < 21; ++i) SoundProcess::PlaySound("click", 1, "", false);
  EXPECT_EQ(busyVoices(), 20);  // the 21st is dropped
  // An unknown name and an empty one must pass without effect.
  SoundProcess::PlaySound("missing", 1, "", false);
  SoundProcess::PlaySound("", 1, "", false);
  // 61 frames are just over the second that "click" lasts.
  engine->runFrames(61);
  EXPECT_EQ(busyVoices(), 0);
}

TEST_F(Sound, SequencePlaysInOrderAndASingleNameStartsTheNextQueued) {
  SoundProcess::PlaySoundList("a,b");
  auto seq = SoundProcess::m_SoundListAudio;
  EXPECT_EQ(seq->clip->name, "a");
  EXPECT_TRUE(SoundProcess::IsSoundListPlaying());
  SoundProcess::PlaySoundList("click");  // no comma: the queue stays, its next clip starts now
  EXPECT_EQ(seq->clip->name, "b");
  // 40 frames are about 0.67 s, enough for the half second of "b", the last clip in the queue.
  engine->runFrames(40);
  EXPECT_FALSE(SoundProcess::IsSoundListPlaying());
}

// Five sixths of a second are 50 frames, so the checks at 48 and 52 frames lie on either side. The
// new name and index appear only once the fade has ended.
TEST_F(Sound, MusicCrossFadesInAboutFiveSixthsOfASecond) {
  SoundProcess::m_fMusicVolume = 0.8f;
  SoundProcess::PlayMusic("click");  // the music folder has no such clip: the fade still runs
  engine->runFrames(48);
  EXPECT_TRUE(SoundProcess::m_szNowMusicName.empty());
  engine->runFrames(4);
  EXPECT_EQ(SoundProcess::m_szNowMusicName, "click");
  EXPECT_EQ(SoundProcess::m_iNowMusicIndex, 1);
  SoundProcess::PlayMusic("click");
  SoundProcess::PlayMusic("click");  // a second request restarts the fade towards the other player
  EXPECT_FLOAT_EQ(SoundProcess::m_fGradualChange, 1);
  // After 25 frames the restarted fade is about halfway and the name is still empty; 28 more make
  // 53, past the end, and the index has moved back from 1 to 0.
  engine->runFrames(25);
  EXPECT_TRUE(SoundProcess::m_szNowMusicName.empty());
  engine->runFrames(28);
  EXPECT_EQ(SoundProcess::m_iNowMusicIndex, 0);
}

TEST_F(Sound, StoredVolumesWinOverTheSwitchesAtStart) {
  // The music switch is stored as off next to a volume of 0.8, so the two settings disagree and
  // the test shows which one counts.
  prefs->setInt("OpenBGM", 0);
  prefs->setFloat("MusicVolume", 0.8f);
  // The fixture's service started before these values were stored, so a new one is created to read
  // them.
  engine->destroyImmediate(&SoundProcess::service->sceneObject());
  SoundProcess::Create(*engine);
  EXPECT_FLOAT_EQ(SoundProcess::MusicVolume(), 0.8f);
  SoundProcess::SetEffectVolume(0.3f);
  // Setting the volume also writes it to the preferences, under "SoundVolume".
  EXPECT_FLOAT_EQ(prefs->getFloat("SoundVolume", 0), 0.3f);
}

TEST_F(Sound, ChannelSwitchesDoNotRestoreTheVolume) {
  platform::SceneObject* g = engine->createObject("Channels");
  // The object stays inactive until its player list is filled, so the component starts up with the
  // list in place.
  g->setActive(false);
  auto* mgr = g->addComponent<SoundManager>();
  auto* bgm = g->addComponent<platform::audio::AudioSource>();
  mgr->AudioSourcesBgm = {bgm};
  g->setActive(true);
  mgr->SetVolume(0, 0.7f);
  EXPECT_FLOAT_EQ(bgm->volume, 0.7f);
  mgr->SetSwitch(0, false);
  mgr->SetSwitch(0, true);
  // Switching off sets the player's volume to 0 and switching on leaves it there, although the
  // switch reads as on. A caller that wants sound again has to set the volume itself.
  EXPECT_FLOAT_EQ(bgm->volume, 0);
  EXPECT_TRUE(mgr->GetSwitch(0));
  mgr->StopAudio(-1, "x");  // no such channel: nothing happens
}

// The payment flow's "pay" goes through the shell's SDK hooks to an effect voice.
TEST_F(Sound, PaymentSoundReachesAnEffectVoice) {
  package({}, {{"pay", 0.5}});
  // A volume other than full shows that the voice takes the effect volume.
  SoundProcess::SetEffectVolume(0.4f);
  SetSdkHooks(ShellSdkHooks(*engine, nullptr));
  sdkHooks().playSound("pay");
  // The hooks are removed before the checks because a failing `ASSERT_TRUE` leaves the test at
  // once and would skip the removal.
  SetSdkHooks({});
  int voices = 0;
  for (auto& v : SoundProcess::m_aAudioPlayList) {
    if (!v.get() || !v->enabled()) continue;
    ++voices;
    ASSERT_TRUE(v->clip);
    EXPECT_EQ(v->clip->name, "pay");
    EXPECT_FLOAT_EQ(v->volume, 0.4f);
    EXPECT_FALSE(v->loop);
    EXPECT_TRUE(v->isPlaying());
  }
  EXPECT_EQ(voices, 1);
}

// A named object walking through a trigger area: the voice plays once while it is inside and
// stops when it leaves, is destroyed there, or the component is disabled.
TEST_F(Sound, TriggerVoicePlaysWhileTheNamedObjectIsInside) {
  platform::physics::World world(*engine);
  world.registerComponents(engine->registry());
  package({}, {{"street", 5.0}});
  // Counts by clip name, so a voice busy with another sound can't pass for the trigger's.
  const auto playing = [] {
    int n = 0;
    for (auto& v : SoundProcess::m_aAudioPlayList) n += v.get() && v->isPlaying() && v->clip && v->clip->name == "street";
    return n;
  };
  struct Case {
    const char* voice;
    const char* walker;
    int playsInside;
  };
  // The voice needs both a clip name and a walker with the right name: the first case has both,
  // the second lacks the clip, and the third has a walker called "cat".
  for (const Case c : {Case{"street", "streetVoiceArea", 1}, Case{"", "streetVoiceArea", 0}, Case{"street", "cat", 0}}) {
    SCOPED_TRACE(std::string(c.voice) + "/" + c.walker);
    platform::SceneObject* area = engine->createObject("area");
    // Inactive while the fields are set, so that activation already sees the voice name.
    area->setActive(false);
    auto* voice = area->addComponent<triggervoice>();
    voice->voiceName = c.voice;
    // Looping keeps the clip from ending by itself, which leaves the trigger as the reason for the
    // voice to stop.
    voice->isLoop = true;
    area->setActive(true);
    // The test adds no collider to the area; the one found here comes with the trigger component.
    auto* box = area->getComponent<platform::physics::BoxCollider>();
    ASSERT_NE(box, nullptr);
    EXPECT_TRUE(box->isTrigger);
    // 100 wide and centred on the origin, the box reaches to x = 50: a walker at 500 is well
    // outside and one at 0 is inside.
    EXPECT_EQ(box->size, (platform::Vector3{100, 100, 0}));
    platform::SceneObject* walker = engine->createObject(c.walker);
    walker->setLocalPosition({500, 0, 0});
    walker->addComponent<platform::physics::BoxCollider>(world);
    walker->addComponent<platform::physics::Rigidbody>();
    // One frame with the walker outside, so that the move to the origin is a real entry.
    engine->runFrame();
    walker->setLocalPosition({0, 0, 0});
    engine->runFrames(5);
    EXPECT_EQ(playing(), c.playsInside);
    EXPECT_EQ(voice->isPalying, c.playsInside == 1);
    walker->setLocalPosition({500, 0, 0});
    engine->runFrames(2);
    EXPECT_EQ(playing(), 0);
    // A second entry shows that leaving stopped the voice without using up the trigger.
    walker->setLocalPosition({0, 0, 0});
    engine->runFrames(2);
    EXPECT_EQ(playing(), c.playsInside);
    walker->destroy();  // gone while inside: the voice stops
    engine->runFrames(2);
    EXPECT_EQ(playing(), 0);
    EXPECT_FALSE(voice->isPalying);
    // Removes the area so that it can't react to the next case's walker.
    engine->destroyImmediate(area);
  }
}

// Effect voices and the sequence end with the scene, while the music players carry on.
TEST_F(Sound, ASceneChangeFreesTheVoicesAndTheSequenceAndTheMusicGoesOn) {
  SoundProcess::PlaySound("click", 1, "", false);
  SoundProcess::PlaySoundList("a,b");
  SoundProcess::PlayMusic("click");
  auto music = SoundProcess::m_aMusicPlayList[1];
  // The state is compared with itself and not expected to be true, because the music folder has no
  // "click" clip to play.
  const bool musicBefore = music->isPlaying();
  engine->loadScene("Street");
  engine->runFrame();
  EXPECT_EQ(busyVoices(), 0);
  EXPECT_FALSE(SoundProcess::IsSoundListPlaying());
  EXPECT_EQ(music->isPlaying(), musicBefore);
}

TEST_F(Sound, TheServiceBringsAListenerOnlyWhenTheSceneHasNone) {
  // The fixture's scene has none: the service's object got one.
  EXPECT_NE(SoundProcess::service->sceneObject().getComponent<platform::audio::AudioListener>(), nullptr);
  // Destroying the service's object takes its listener along, so the camera's is the only one left
  // when the service is created again.
  engine->destroyImmediate(&SoundProcess::service->sceneObject());
  engine->createObject("Camera")->addComponent<platform::audio::AudioListener>();
  SoundProcess::Create(*engine);
  EXPECT_EQ(SoundProcess::service->sceneObject().getComponent<platform::audio::AudioListener>(), nullptr);
}

// A template gives the channel player its players and default volumes; PlayAudio then plays.
TEST_F(Sound, ChannelPlayersAndDefaultVolumesComeFromTheTemplate) {
  package({}, {}, {{"Audios/Chat/hello.wav", updatetest::wav(1.0)}});
  platform::SceneObject* g = engine->createObject("Channels");
  // The fields are filled in while the object is inactive, as a template would do before the
  // component starts.
  g->setActive(false);
  auto* mgr = g->addComponent<SoundManager>();
  auto* bgm = engine->createObject("bgm", g)->addComponent<platform::audio::AudioSource>();
  auto* chat1 = engine->createObject("chat1", g)->addComponent<platform::audio::AudioSource>();
  auto* chat2 = engine->createObject("chat2", g)->addComponent<platform::audio::AudioSource>();
  const auto& registry = engine->registry();
  using platform::Value;
  // An audio source can be given by its scene object, as here, or by the component's own handle,
  // as for `chat1` below.
  EXPECT_TRUE(registry.set(*mgr, "AudioSourcesBgm", Value::list({Value::object(bgm->sceneObject().handle())})));
  EXPECT_TRUE(registry.set(*mgr, "AudioSourcesChat",
                           Value::list({Value::object(chat1->handle()), Value::object(chat2->sceneObject().handle())})));
  // One default volume for each channel, in channel order; integers and fractions may be mixed.
  EXPECT_TRUE(registry.set(*mgr, "defaultVolume", Value::list({Value::number(0.25), Value::integer(1), Value::number(0.5)})));
  // A list holding text is refused and leaves the earlier defaults in place, as the 0.25 and 0.5
  // below show.
  EXPECT_FALSE(registry.set(*mgr, "defaultVolume", Value::list({Value::text("loud")})));
  g->setActive(true);
  EXPECT_FLOAT_EQ(bgm->volume, 0.25f);  // channel 0's default, applied at creation
  EXPECT_FLOAT_EQ(mgr->GetVolume(2), 0.5f);
  mgr->PlayAudio("hello.wav", "Audios/Chat", 2, false);
  EXPECT_TRUE(chat1->isPlaying());
  // No frame has run since the first call, so the one-second clip is still playing on `chat1` and
  // the channel's next player takes this one.
  mgr->PlayAudio("hello.wav", "Audios/Chat", 2, false);
  EXPECT_TRUE(chat2->isPlaying());  // the first was busy
}

}  // namespace
}  // namespace lifeshell::testing
