// The audio module over a recording device (what reaches the device, with which path) and
// over the real one on openal-soft's null backend.
#include "framework/audio.h"

#include <gtest/gtest.h>

#include "devices/audio_fixtures.h"  // tests/devices
#include "devices/devices.h"
#include "framework/app.h"
#include "framework/app_internal.h"
#include "framework/framework.h"
#include "host/glfw_game.h"
#include "host/vt_startup.h"
#include "support/test_support.h"

namespace {

// Logs the calls the module makes; everything still runs on the real device underneath.
class RecordingAudio : public gxtkAudio {
 public:
  // Calls are recorded in order. The three methods with bodies here also forward to gxtkAudio, so
  // loading and playing really happen. The rest only record the call and return 0.
  std::vector<std::string> log;
  std::shared_ptr<gxtkSample> LoadSample(const String& path) override {
    log.push_back("LoadSample " + path.ToUtf8());
    return gxtkAudio::LoadSample(path);
  }
  int PlayMusic(const String& path, int flags) override {
    log.push_back("PlayMusic " + path.ToUtf8() + " " + std::to_string(flags));
    return gxtkAudio::PlayMusic(path, flags);
  }
  int PlaySample(std::shared_ptr<gxtkSample> s, int c, int f) override {
    log.push_back("PlaySample " + std::to_string(c) + " " + std::to_string(f));
    return gxtkAudio::PlaySample(std::move(s), c, f);
  }
  int StopChannel(int c) override { return Log("StopChannel", c); }
  int SetVolume(int c, float v) override { return Log("SetVolume", c, v); }
  int SetPan(int c, float v) override { return Log("SetPan", c, v); }
  int SetRate(int c, float v) override { return Log("SetRate", c, v); }
  int StopMusic() override { return Log("StopMusic"); }
  int PauseMusic() override { return Log("PauseMusic"); }
  int ResumeMusic() override { return Log("ResumeMusic"); }
  int SetMusicVolume(float v) override { return Log("SetMusicVolume", -1, v); }
  int Suspend() override { return Log("Suspend"); }
  int Resume() override { return Log("Resume"); }

 private:
  // Channel and value default to -1 and are printed only when non-negative. That lets StopMusic
  // print bare and SetMusicVolume print only its volume. std::to_string(0.5f) is "0.500000", which
  // is cut to "0.50".
  int Log(const char* what, int c = -1, float v = -1) {
    std::string line = what;
    if (c >= 0) line += " " + std::to_string(c);
    if (v >= 0) line += " " + std::to_string(v).substr(0, 4);
    log.push_back(line);
    return 0;
  }
};

class AudioModule : public ::testing::Test {
 protected:
  // Readers must be registered and the framework state reset before the host exists. Only then is
  // the recorder installed as the module's audio device.
  void SetUp() override {
    hostInit();
    devicesInit();  // the sound readers
    frameworkInit();
    host = std::make_unique<VtGlfwGame>();
    rec = std::make_shared<RecordingAudio>();
    SetAudioDevice(rec);
  }
  // Resetting the framework first stops the module from holding the recorder into the next test.
  void TearDown() override {
    frameworkInit();
    rec.reset();
    host.reset();
  }
  std::unique_ptr<VtGlfwGame> host;
  std::shared_ptr<RecordingAudio> rec;
};

TEST_F(AudioModule, CallsReachTheDeviceWithDataPaths) {
  EXPECT_EQ(LoadSound("common/075.wav"), nullptr);  // no such file beside the tests
  EXPECT_EQ(PlayMusic("music/tune.ogg", 1), -1);
  StopChannel(4);
  SetChannelVolume(4, 0.5f);
  SetChannelPan(4, 0.25f);
  SetChannelRate(4, 1.5f);
  PauseMusic();
  ResumeMusic();
  SetMusicVolume(0.75f);
  StopMusic();
  std::vector<std::string> want = {
      "LoadSample vantix://data/common/075.wav",
      "PlayMusic vantix://data/music/tune.ogg 1",
      "StopMusic",  // from inside the device's PlayMusic
      "LoadSample vantix://data/music/tune.ogg",
      "StopChannel 4",
      "SetVolume 4 0.50",
      "SetPan 4 0.25",
      "SetRate 4 1.50",
      "PauseMusic",
      "ResumeMusic",
      "SetMusicVolume 0.75",
      "StopMusic",
  };
  EXPECT_EQ(rec->log, want);
}

TEST_F(AudioModule, LoadedSoundPlaysAndNoneTouchesNothing) {
  TempDir dir;
  WriteFile(dir.File("s.wav"), Wav(1, 22050, 8, std::string(200, '\x90')));

  // The nonzero buffer name shows the file really reached the device underneath.
  std::shared_ptr<Sound> sound = LoadSound(String::FromUtf8(dir.File("s.wav")));  // absolute: as is
  ASSERT_TRUE(sound && sound->sample);
  EXPECT_NE(sound->sample->buffer, 0u);

  rec->log.clear();
  // A null sound and a sound without a sample are dropped before the device: nothing is logged and
  // channel 3 gets no source.
  PlaySound(nullptr, 3, 0);
  PlaySound(std::make_shared<Sound>(), 3, 0);
  EXPECT_TRUE(rec->log.empty());
  EXPECT_EQ(rec->channels[3].source, 0u);

  PlaySound(sound, 3, 1);
  EXPECT_EQ(rec->log, std::vector<std::string>{"PlaySample 3 1"});
  EXPECT_EQ(ChannelState(3), 1);
}

// The delegate pauses the mixer on suspension and restarts it before the game resumes.
TEST_F(AudioModule, DelegateSuspendsAndResumesTheDevice) {
  // OnResume writes into the recorder's log, so device calls and app calls fall into one ordered
  // list.
  struct ResumeApp : App {
    std::vector<std::string>* log;
    int OnResume() override {
      log->push_back("OnResume");
      return 0;
    }
  } app;
  app.log = &rec->log;
  // Constructing app registered the delegate. Pointing its audioDevice at the recorder routes
  // suspension and resumption there.
  appmod::_delegate->audioDevice = rec;
  appmod::_delegate->SuspendGame();
  appmod::_delegate->ResumeGame();
  EXPECT_EQ(rec->log, (std::vector<std::string>{"Suspend", "Resume", "OnResume"}));
}

}  // namespace
