// The sound service: effect voices, sequences, the music cross-fade and stored volumes.
#include "support/ui_fixture.h"

#include "sdk/sdk_wiring.h"

namespace lifeshell::testing {
namespace {

class Sound : public WindowsFixture {
 protected:
  Sound() { package({}, {{"click", 1.0}, {"a", 0.5}, {"b", 0.5}}); }
  int busyVoices() {
    int n = 0;
    for (auto& v : SoundProcess::m_aAudioPlayList) n += v.get() && v->enabled();
    return n;
  }
};

TEST_F(Sound, TwentyVoicesAtMostAndVoicesFreeThemselves) {
  for (int i = 0; i < 21; ++i) SoundProcess::PlaySound("click", 1, "", false);
  EXPECT_EQ(busyVoices(), 20);  // the 21st is dropped
  SoundProcess::PlaySound("missing", 1, "", false);
  SoundProcess::PlaySound("", 1, "", false);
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
  engine->runFrames(40);
  EXPECT_FALSE(SoundProcess::IsSoundListPlaying());
}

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
  engine->runFrames(25);
  EXPECT_TRUE(SoundProcess::m_szNowMusicName.empty());
  engine->runFrames(28);
  EXPECT_EQ(SoundProcess::m_iNowMusicIndex, 0);
}

TEST_F(Sound, StoredVolumesWinOverTheSwitchesAtStart) {
  prefs->setInt("OpenBGM", 0);
  prefs->setFloat("MusicVolume", 0.8f);
  engine->destroyImmediate(&SoundProcess::service->sceneObject());
  SoundProcess::Create(*engine);
  EXPECT_FLOAT_EQ(SoundProcess::MusicVolume(), 0.8f);
  SoundProcess::SetEffectVolume(0.3f);
  EXPECT_FLOAT_EQ(prefs->getFloat("SoundVolume", 0), 0.3f);
}

TEST_F(Sound, ChannelSwitchesDoNotRestoreTheVolume) {
  platform::SceneObject* g = engine->createObject("Channels");
  g->setActive(false);
  auto* mgr = g->addComponent<SoundManager>();
  auto* bgm = g->addComponent<platform::audio::AudioSource>();
  mgr->AudioSourcesBgm = {bgm};
  g->setActive(true);
  mgr->SetVolume(0, 0.7f);
  EXPECT_FLOAT_EQ(bgm->volume, 0.7f);
  mgr->SetSwitch(0, false);
  mgr->SetSwitch(0, true);
  EXPECT_FLOAT_EQ(bgm->volume, 0);
  EXPECT_TRUE(mgr->GetSwitch(0));
  mgr->StopAudio(-1, "x");  // no such channel: nothing happens
}

// The payment flow's "pay" goes through the shell's SDK hooks to an effect voice.
TEST_F(Sound, PaymentSoundReachesAnEffectVoice) {
  package({}, {{"pay", 0.5}});
  SoundProcess::SetEffectVolume(0.4f);
  SetSdkHooks(ShellSdkHooks(*engine, nullptr));
  sdkHooks().playSound("pay");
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

}  // namespace
}  // namespace lifeshell::testing
