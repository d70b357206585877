// The mixer on real openal-soft with its null backend: channel states as the sources play
// out, source sharing when OpenAL has no more, buffer deletion, and formats and settings as
// OpenAL sees them.
#include "devices/gxtk_audio.h"

#include <AL/al.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <thread>
#include <unistd.h>

#include "bench/ogg_decode_fixture.h"
#include "devices/audio_fixtures.h"
#include "host/glfw_game.h"
#include "support/test_support.h"

namespace {

class AudioDevice : public ::testing::Test {
 protected:
  void SetUp() override {
    audioDeviceInit();
    host = std::make_unique<VtGlfwGame>();
    dev = std::make_shared<gxtkAudio>();
    ASSERT_NE(dev->alContext, nullptr) << "openal-soft did not open (ALSOFT_DRIVERS=null?)";
  }
  void TearDown() override {
    dev.reset();
    host.reset();
  }

  String Path(const std::string& name) { return String::FromUtf8(dir.File(name)); }
  std::shared_ptr<gxtkSample> Load(const std::string& name, const std::string& bytes) {
    WriteFile(dir.File(name), bytes);
    return dev->LoadSample(Path(name));
  }
  // 20 ms, and a sound long enough to loop through any test.
  std::shared_ptr<gxtkSample> Short() {
    return Load("short.wav", Wav(1, 22050, 8, std::string(441, '\xa0')));
  }
  std::shared_ptr<gxtkSample> Long() {
    return Load("long.wav", Wav(1, 22050, 8, std::string(22050, '\xa0')));
  }

  ALint AlState(int channel) {
    ALint state = 0;
    alGetSourcei(dev->channels[channel].source, AL_SOURCE_STATE, &state);
    return state;
  }
  // Waits for OpenAL itself to finish the channel's sound, without asking the device.
  bool WaitAlStopped(int channel) {
    for (int i = 0; i < 600 && AlState(channel) != AL_STOPPED; ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return AlState(channel) == AL_STOPPED;
  }

  TempDir dir;
  std::unique_ptr<VtGlfwGame> host;
  std::shared_ptr<gxtkAudio> dev;
};

TEST_F(AudioDevice, ChannelStatesFollowTheSound) {
  auto shortS = Short(), longS = Long();
  ASSERT_TRUE(shortS && longS);
  EXPECT_NE(dev->channels[kMusicChannel].source, 0u);  // made at start-up

  // A non-looping sound that has ended reads 0, and the record follows.
  ASSERT_EQ(dev->PlaySample(shortS, 5, 0), 0);
  EXPECT_EQ(dev->channels[5].state, 1);
  ASSERT_TRUE(WaitAlStopped(5));
  EXPECT_EQ(dev->ChannelState(5), 0);
  EXPECT_EQ(dev->channels[5].state, 0);

  // Pausing an ended sound stops the channel instead; resuming a stopped one does nothing.
  ASSERT_EQ(dev->PlaySample(shortS, 6, 0), 0);
  ASSERT_TRUE(WaitAlStopped(6));
  dev->PauseChannel(6);
  EXPECT_EQ(dev->channels[6].state, 0);
  EXPECT_EQ(AlState(6), AL_STOPPED);
  dev->ResumeChannel(6);
  EXPECT_EQ(dev->ChannelState(6), 0);
  EXPECT_EQ(AlState(6), AL_STOPPED);

  // A looping sound: pause, resume, stop.
  ASSERT_EQ(dev->PlaySample(shortS, 7, 1), 0);
  std::this_thread::sleep_for(std::chrono::milliseconds(60));  // three times its length
  EXPECT_EQ(dev->ChannelState(7), 1);
  dev->PauseChannel(7);
  EXPECT_EQ(dev->ChannelState(7), 2);
  EXPECT_EQ(AlState(7), AL_PAUSED);
  dev->ResumeChannel(7);
  EXPECT_EQ(dev->ChannelState(7), 1);
  EXPECT_EQ(AlState(7), AL_PLAYING);
  dev->StopChannel(7);
  EXPECT_EQ(dev->ChannelState(7), 0);
  EXPECT_EQ(AlState(7), AL_STOPPED);
}

// Suspending pauses what plays; resuming restarts only that, not what the game paused.
TEST_F(AudioDevice, SuspendAndResumeLeaveGamePausedChannelsAlone) {
  auto longS = Long();
  dev->PlaySample(longS, 0, 1);
  dev->PlaySample(longS, 1, 1);
  dev->PauseChannel(1);
  dev->Suspend();
  EXPECT_EQ(AlState(0), AL_PAUSED);
  EXPECT_EQ(dev->ChannelState(0), 1);
  dev->Resume();
  EXPECT_EQ(AlState(0), AL_PLAYING);
  EXPECT_EQ(AlState(1), AL_PAUSED);
  EXPECT_EQ(dev->ChannelState(1), 2);
}

TEST_F(AudioDevice, OutOfSourcesBorrowsOnlyFromIdleChannels) {
  auto shortS = Short(), longS = Long();
  // Take every source OpenAL will give, then hand back exactly two.
  std::vector<ALuint> hog;
  for (int i = 0; i < 4096; ++i) {
    ALuint s = 0;
    alGetError();
    alGenSources(1, &s);
    if (alGetError() != AL_NO_ERROR) break;
    hog.push_back(s);
  }
  ASSERT_GE(hog.size(), 2u);
  ASSERT_LT(hog.size(), 4096u);
  alDeleteSources(2, &hog[hog.size() - 2]);
  hog.resize(hog.size() - 2);

  ASSERT_EQ(dev->PlaySample(longS, 0, 1), 0);
  ASSERT_EQ(dev->PlaySample(longS, 1, 1), 0);
  dev->PauseChannel(1);
  const ALuint paused = dev->channels[1].source;

  // A playing and a paused channel keep their sources; the play fails.
  EXPECT_EQ(dev->PlaySample(shortS, 2, 0), -1);
  EXPECT_EQ(dev->channels[2].source, 0u);
  EXPECT_NE(dev->channels[0].source, 0u);

  // Once channel 0's sound has ended, its source moves to channel 2.
  ASSERT_EQ(dev->PlaySample(shortS, 0, 0), 0);
  const ALuint idle = dev->channels[0].source;
  ASSERT_TRUE(WaitAlStopped(0));
  EXPECT_EQ(dev->PlaySample(longS, 2, 1), 0);
  EXPECT_EQ(dev->channels[2].source, idle);
  EXPECT_EQ(dev->channels[0].source, 0u);
  EXPECT_EQ(dev->channels[0].state, 0);
  EXPECT_EQ(dev->channels[1].source, paused);
  dev->ResumeChannel(1);
  EXPECT_EQ(AlState(1), AL_PLAYING);

  alDeleteSources(ALsizei(hog.size()), hog.data());
}

TEST_F(AudioDevice, ReleasedBuffersGoOnceNoSourcePlaysThem) {
  auto shortS = Short(), longS = Long();
  const uint32_t shortBuf = shortS->buffer, longBuf = longS->buffer;
  dev->PlaySample(shortS, 0, 0);
  dev->PlaySample(longS, 1, 1);
  shortS->Discard();
  longS->Discard();
  EXPECT_EQ(shortS->buffer, 0u);
  EXPECT_EQ(discarded, (std::vector<uint32_t>{shortBuf, longBuf}));

  FlushDiscarded();  // both still play
  EXPECT_TRUE(alIsBuffer(shortBuf));
  EXPECT_TRUE(alIsBuffer(longBuf));

  ASSERT_TRUE(WaitAlStopped(0));
  FlushDiscarded();  // the ended one is detached and deleted
  EXPECT_FALSE(alIsBuffer(shortBuf));
  EXPECT_TRUE(alIsBuffer(longBuf));
  EXPECT_EQ(discarded, std::vector<uint32_t>{longBuf});

  // Another sample on the looping channel frees the last one.
  dev->PlaySample(Short(), 1, 0);
  FlushDiscarded();
  EXPECT_FALSE(alIsBuffer(longBuf));
  EXPECT_TRUE(discarded.empty());
}

TEST_F(AudioDevice, NewMusicReleasesTheOldTune) {
  WriteFile(dir.File("a.wav"), Wav(2, 22050, 16, std::string(88200, '\x01')));
  WriteFile(dir.File("b.ogg"),
            EncodeOggVorbis(2, 22050, 30000, [](int, long i) { return float(i % 50) / 100; }));
  ASSERT_EQ(dev->PlayMusic(Path("a.wav"), 1), 0);
  EXPECT_EQ(dev->MusicState(), 1);
  const uint32_t first = dev->channels[kMusicChannel].sample->buffer;
  ASSERT_EQ(dev->PlayMusic(Path("b.ogg"), 0), 0);
  EXPECT_EQ(discarded, std::vector<uint32_t>{first});
  FlushDiscarded();
  EXPECT_FALSE(alIsBuffer(first));
  dev->PauseMusic();
  EXPECT_EQ(dev->MusicState(), 2);
  dev->ResumeMusic();
  EXPECT_EQ(dev->MusicState(), 1);

  // A tune that cannot be read stops the old one and reports -1.
  EXPECT_EQ(dev->PlayMusic(Path("missing.ogg"), 1), -1);
  EXPECT_EQ(dev->MusicState(), 0);
  EXPECT_EQ(AlState(kMusicChannel), AL_STOPPED);
}

TEST_F(AudioDevice, LoadedBuffersHaveTheFileFormat) {
  struct Case {
    const char* name;
    std::string bytes;
    ALint bits, channels, hertz, size;
  } cases[] = {
      {"m8.wav", Wav(1, 22050, 8, std::string(1001, '\x80')), 8, 1, 22050, 1001},
      {"s16.wav", Wav(2, 44100, 16, std::string(4000, '\x00')), 16, 2, 44100, 4000},
      {"s.ogg", EncodeOggVorbis(2, 32000, 5000, [](int, long) { return 0.1f; }), 16, 2, 32000,
       20000},
  };
  for (const Case& c : cases) {
    auto s = Load(c.name, c.bytes);
    ASSERT_TRUE(s) << c.name;
    ALint bits = 0, chans = 0, hertz = 0, size = 0;
    alGetBufferi(s->buffer, AL_BITS, &bits);
    alGetBufferi(s->buffer, AL_CHANNELS, &chans);
    alGetBufferi(s->buffer, AL_FREQUENCY, &hertz);
    alGetBufferi(s->buffer, AL_SIZE, &size);
    EXPECT_EQ(bits, c.bits) << c.name;
    EXPECT_EQ(chans, c.channels) << c.name;
    EXPECT_EQ(hertz, c.hertz) << c.name;
    EXPECT_EQ(size, c.size) << c.name;
  }
  // Files that decode into data OpenAL has no format for, or into no frames at all, still
  // make samples; their buffers just hold nothing.
  const std::pair<const char*, std::string> empties[] = {
      {"c3.wav", Wav(3, 22050, 8, std::string(60, '\x10'))},
      {"none.ogg", EncodeOggVorbis(1, 22050, 0, [](int, long) { return 0.0f; })},
  };
  for (const auto& [name, bytes] : empties) {
    auto s = Load(name, bytes);
    ASSERT_TRUE(s) << name;
    ALint size = -1;
    alGetBufferi(s->buffer, AL_SIZE, &size);
    EXPECT_EQ(size, 0) << name;
  }
  WriteFile(dir.File("bad.wav"), "RIFF");
  WriteFile(dir.File("x.mp3"), Wav(1, 22050, 8, "\x80"));
  for (const char* name : {"bad.wav", "x.mp3", "missing.wav"}) {
    EXPECT_EQ(dev->LoadSample(Path(name)), nullptr) << name;
  }
}

TEST_F(AudioDevice, SettingsReachTheSource) {
  auto position = [&](int channel) {
    ALfloat p[3] = {9, 9, 9};
    alGetSourcefv(dev->channels[channel].source, AL_POSITION, p);
    return std::vector<float>{p[0], p[1], p[2]};
  };
  struct Pan {
    float pan, x, z;
  } pans[] = {{0, 0, -1}, {float(M_PI / 2), 1, 0}, {-1, -std::sin(1.0f), -std::cos(1.0f)}};
  for (const Pan& p : pans) {
    dev->SetPan(3, p.pan);
    std::vector<float> at = position(3);
    EXPECT_NEAR(at[0], p.x, 1e-6) << p.pan;
    EXPECT_EQ(at[1], 0.0f) << p.pan;
    EXPECT_NEAR(at[2], p.z, 1e-6) << p.pan;
  }
  dev->SetVolume(3, 0.25f);
  dev->SetRate(3, 1.5f);
  dev->SetMusicVolume(0.5f);
  ALfloat gain = 0, pitch = 0, music = 0;
  alGetSourcef(dev->channels[3].source, AL_GAIN, &gain);
  alGetSourcef(dev->channels[3].source, AL_PITCH, &pitch);
  alGetSourcef(dev->channels[kMusicChannel].source, AL_GAIN, &music);
  EXPECT_EQ(gain, 0.25f);
  EXPECT_EQ(pitch, 1.5f);
  EXPECT_EQ(music, 0.5f);
  ALint model = 0;
  model = alGetInteger(AL_DISTANCE_MODEL);
  EXPECT_EQ(model, AL_NONE);

  // Channel numbers outside 0..32 address nothing.
  for (int bad : {-1, kAudioChannels}) {
    EXPECT_EQ(dev->PlaySample(Short(), bad, 0), -1);
    dev->SetPan(bad, 1);
    dev->StopChannel(bad);
    EXPECT_EQ(dev->ChannelState(bad), 0);
  }
}

std::string SelfExe() {
  char buf[4096];
  ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
  return std::string(buf, n > 0 ? size_t(n) : 0);
}

// Without any OpenAL device the start-up says so once and every call stays harmless. The
// driver list is read once per process, so the silent half runs in a child.
TEST(AudioNoDevice, GameRunsSilent) {
  if (!std::getenv("VT_AUDIO_SILENT_CHILD")) {
    ChildResult r = RunChild({SelfExe(), "--gtest_filter=AudioNoDevice.GameRunsSilent"},
                             {"VT_AUDIO_SILENT_CHILD=1", "ALSOFT_DRIVERS=no-such-backend"});
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_NE(r.out.find("[  PASSED  ] 1 test"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find(std::string(kAudioOpenDeviceFailed) + "\n"), std::string::npos) << r.out;
    EXPECT_EQ(r.out.find("alcCreateContext"), std::string::npos) << r.out;
    return;
  }
  audioDeviceInit();
  VtGlfwGame host;
  TempDir dir;
  WriteFile(dir.File("s.wav"), Wav(1, 22050, 8, std::string(100, '\x90')));
  String path = String::FromUtf8(dir.File("s.wav"));
  {
    gxtkAudio dev;
    EXPECT_EQ(dev.alDevice, nullptr);
    auto s = dev.LoadSample(path);
    EXPECT_EQ(dev.PlaySample(s ? s : std::make_shared<gxtkSample>(), 0, 0), -1);
    dev.PlayMusic(path, 1);
    dev.SetPan(0, 1);
    dev.SetVolume(0, 1);
    dev.PauseChannel(0);
    dev.ResumeChannel(0);
    dev.Suspend();
    dev.Resume();
    EXPECT_EQ(dev.ChannelState(0), 0);
    s.reset();
    FlushDiscarded();
    EXPECT_TRUE(discarded.empty());
  }
}

// A machine whose sound library finds no card: ALSA, told by an empty configuration that
// there is none, and OpenAL both complain on standard error unless the player asks for
// their messages with OpenAL's own ALSOFT_LOGLEVEL.
TEST(AudioNoDevice, LibrariesStayQuietUnlessAsked) {
  if (std::getenv("VT_AUDIO_OPEN_CHILD")) {
    audioDeviceInit();
    VtGlfwGame host;
    gxtkAudio dev;
    EXPECT_EQ(dev.alDevice, nullptr);
    return;
  }
  TempDir dir;
  WriteFile(dir.File("asound.conf"), "");
  std::vector<std::string> env = {"VT_AUDIO_OPEN_CHILD=1", "ALSOFT_DRIVERS=alsa",
                                  "ALSA_CONFIG_PATH=" + dir.File("asound.conf")};
  const std::vector<std::string> argv = {SelfExe(),
                                         "--gtest_filter=AudioNoDevice.LibrariesStayQuietUnlessAsked"};
  ChildResult quiet = RunChild(argv, env);
  EXPECT_EQ(quiet.status, 0) << quiet.out << quiet.err;
  EXPECT_EQ(quiet.err, "");
  EXPECT_NE(quiet.out.find(std::string(kAudioOpenDeviceFailed) + "\n"), std::string::npos)
      << quiet.out;

  env.push_back("ALSOFT_LOGLEVEL=3");
  ChildResult told = RunChild(argv, env);
  EXPECT_EQ(told.status, 0) << told.out << told.err;
  EXPECT_NE(told.err, "");
}

}  // namespace
