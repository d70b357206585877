// Sound effects and tunes on the real audio device (OpenAL's null output): the rate, gain
// and pan each effect gets, the rotation over the 32 effect channels, and the tune's states,
// its decode ahead on a worker thread and the replay of the kept samples.
#include "kelo/sound.h"

#include <AL/al.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <filesystem>
#include <thread>

#include "host/vt_random.h"
#include "kelo/kelo.h"
#include "support/kelo/test_host.h"

namespace {

class SoundTest : public ::testing::Test {
 protected:
  void SetUp() override {
    host.Start();
    KELO_GameNum = 617;
    KELO_Set[0] = 10;
    KELO_Set[1] = 10;
  }
  gxtkChannel& Channel(int ch) { return host.Audio().channels[ch]; }
  float SourceValue(int ch, ALenum what) {
    float v = -1;
    alGetSourcef(Channel(ch).source, what, &v);
    return v;
  }
  float PanX(int ch) {
    float x = 0, y = 0, z = 0;
    alGetSource3f(Channel(ch).source, AL_POSITION, &x, &y, &z);
    return x;
  }
  // Ticks until the music channel plays, for at most 30 s of real time.
  bool WaitForMusic(int state = 1) {
    for (int i = 0; i < 3000; ++i) {
      host.Tick();
      if (Channel(kMusicChannel).state == state) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
  }
  TestHost host;
};

TEST_F(SoundTest, EffectPathsBySlot) {
  EXPECT_EQ(SFXPath(7), "617/sfx/007.wav");
  EXPECT_EQ(SFXPath(45), "617/sfx/045.wav");
  EXPECT_EQ(SFXPath(75), "common/075.wav");
  EXPECT_EQ(SFXPath(100), "");
  EXPECT_EQ(SFXPath(-1), "");
  LoadSFX(1);
  LoadSFX(96);
  LoadSFX(40);  // no such file
  LoadSFX(150);  // no such slot: nothing happens
  EXPECT_TRUE(KELO_SFX[1]);
  EXPECT_TRUE(KELO_SFX[96]);
  EXPECT_FALSE(KELO_SFX[40]);
}

TEST_F(SoundTest, RateGainAndPan) {
  LoadSFX(1);
  struct Case {
    float pitch, volume, pan;
    int setting;
    float rate, gain, panned;
  } cases[] = {
      {2, 0.5f, 0, 10, 2, 0.5f, 0},     {2, 0.5f, 0, 4, 2, 0.2f, 0},
      {5, 2, -3, 10, 3, 0.99f, -1},     {0.1f, -1, 5, 10, 0.4f, 0, 1},
      {1, 1, 0.5f, 15, 1, 0.99f, 0.5f},  // the setting is repaired to 10 first
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.pitch << " " << c.volume << " " << c.setting);
    KELO_Set[1] = c.setting;
    PlaySFX(1, c.pitch, c.volume, c.pan);
    EXPECT_LE(KELO_Set[1], 10);
    EXPECT_FLOAT_EQ(SourceValue(KELO_LChan, AL_PITCH), c.rate);
    EXPECT_NEAR(SourceValue(KELO_LChan, AL_GAIN), c.gain, 1e-6);
    EXPECT_NEAR(PanX(KELO_LChan), std::sin(c.panned), 1e-6);
    EXPECT_EQ(Channel(KELO_LChan).sample, KELO_SFX[1]->sample);
  }
}

TEST_F(SoundTest, RandomPitchComesFromTheSharedStream) {
  LoadSFX(1);
  LoadSFX(96);
  Seed = 1234;
  PlaySFX(1);
  int32_t expected = int32_t(1234u * 1664525u + 1013904223u);
  EXPECT_EQ(Seed, expected);
  float r = float(uint32_t(expected) >> 8) / 16777216.0f;
  EXPECT_FLOAT_EQ(SourceValue(KELO_LChan, AL_PITCH), r * 0.59999996f + 0.7f);
  // Above slot 90 the pitch is fixed, yet the stream still moves.
  PlaySFX(96);
  EXPECT_NE(Seed, expected);
  EXPECT_FLOAT_EQ(SourceValue(KELO_LChan, AL_PITCH), 1.0f);
  // A slot with nothing loaded moves the stream but uses no channel.
  int chan = KELO_LChan;
  int32_t before = Seed;
  PlaySFX(40);
  PlaySFX(-5);
  EXPECT_NE(Seed, before);
  EXPECT_EQ(KELO_LChan, chan);
}

TEST_F(SoundTest, EffectsTakeTheChannelsInTurn) {
  LoadSFX(1);
  for (int i = 1; i <= 33; ++i) {
    PlaySFX(1, 1, 1, 0);
    ASSERT_EQ(KELO_LChan, i % 32);
  }
  // The 33rd effect went to channel 1 again; the music channel was never used.
  EXPECT_EQ(Channel(1).state, 1);
  EXPECT_FALSE(Channel(kMusicChannel).sample);
}

TEST_F(SoundTest, TuneStatesAndVolume) {
  KELO_Set[0] = 12;
  PlayTune("Geometry", 1);
  EXPECT_EQ(KELO_MusicPlaying, 1);
  EXPECT_EQ(KELO_LastTune, "Geometry");
  EXPECT_EQ(KELO_Set[0], 10);
  ASSERT_TRUE(WaitForMusic());
  EXPECT_NEAR(SourceValue(kMusicChannel, AL_GAIN), 0.999f, 1e-6);
  EXPECT_EQ(Channel(kMusicChannel).flags, 1);

  PauseTune();
  PauseTune();
  EXPECT_EQ(KELO_MusicPlaying, 2);
  EXPECT_EQ(Channel(kMusicChannel).state, 2);
  ResumeTune();
  EXPECT_EQ(KELO_MusicPlaying, 1);
  EXPECT_EQ(Channel(kMusicChannel).state, 1);
  ResumeTune();  // nothing paused: nothing happens
  EXPECT_EQ(KELO_MusicPlaying, 1);

  StopTune();
  EXPECT_EQ(KELO_MusicPlaying, 0);
  EXPECT_EQ(Channel(kMusicChannel).state, 0);
  PlayTune("", 1);  // no name: nothing
  EXPECT_EQ(KELO_MusicPlaying, 0);

  // "-1" replays the last tune, from its kept samples.
  auto kept = Channel(kMusicChannel).sample;
  PlayTune("-1", 1);
  EXPECT_EQ(KELO_LastTune, "Geometry");
  EXPECT_EQ(Channel(kMusicChannel).state, 1);  // at once: nothing left to decode
  EXPECT_EQ(Channel(kMusicChannel).sample, kept);
}

TEST_F(SoundTest, ReplayBeforeAnyTuneTriesTheFileNamedMinusOne) {
  KELO_Set[0] = -3;
  PlayTune("-1", 0);
  EXPECT_EQ(KELO_LastTune, "-1");
  EXPECT_EQ(KELO_MusicPlaying, 1);  // what was asked for, though the file is missing
  EXPECT_EQ(KELO_Set[0], 0);
  host.Ticks(3);
  EXPECT_FALSE(Channel(kMusicChannel).sample);
}

TEST_F(SoundTest, TuneAskedForWhileDecodingStartsWhenReady) {
  PlayTune("Geometry", 1);
  EXPECT_FALSE(TuneReady("Geometry"));  // a three-minute tune is still decoding
  EXPECT_EQ(Channel(kMusicChannel).state, 0);
  ASSERT_TRUE(WaitForMusic());
  EXPECT_TRUE(TuneReady("Geometry"));
}

TEST_F(SoundTest, PauseOrStopWhileDecoding) {
  PlayTune("Geometry", 1);
  PauseTune();
  ASSERT_TRUE(WaitForMusic(2));  // it starts, paused as asked
  EXPECT_EQ(KELO_MusicPlaying, 2);
  ResumeTune();
  EXPECT_EQ(Channel(kMusicChannel).state, 1);

  keloSoundInit();  // forget the kept decode
  StopMusic();
  PlayTune("Geometry", 1);
  StopTune();
  while (!TuneReady("Geometry")) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  host.Ticks(2);
  EXPECT_EQ(Channel(kMusicChannel).state, 0);
  EXPECT_EQ(KELO_MusicPlaying, 0);
}

TEST_F(SoundTest, PreparedTuneStartsAtOnceAndAChangedFileIsDecodedAgain) {
  TempDir data;
  std::filesystem::create_directories(data.path() + "/617/sfx");
  const std::string tune = data.File("617/sfx/Intro.ogg");
  std::filesystem::copy_file(TestHost::DataDir() + "/617/sfx/Geometry.ogg", tune);
  TestHost::UseDataDir(data.path());

  PrepareTune("Intro");
  while (!TuneReady("Intro")) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  PlayTune("Intro", 0);
  EXPECT_EQ(Channel(kMusicChannel).state, 1);
  auto first = Channel(kMusicChannel).sample;

  PlayTune("Intro", 0);  // the same file: the same samples
  EXPECT_EQ(Channel(kMusicChannel).sample, first);

  auto later = std::filesystem::last_write_time(tune) + std::chrono::seconds(5);
  std::filesystem::last_write_time(tune, later);
  PlayTune("Intro", 0);
  ASSERT_TRUE(WaitForMusic());
  EXPECT_NE(Channel(kMusicChannel).sample, first);
}

}  // namespace
