// Sound reaching the output: openal-soft's wave backend writes the mix to a file, which the
// test reads back. The backend is chosen once per process, so the playing runs in a child.
#include "devices/gxtk_audio.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstring>
#include <thread>
#include <unistd.h>

#include "devices/audio_fixtures.h"
#include "host/glfw_game.h"
#include "support/test_support.h"

namespace {

constexpr int kToneHertz = 22050;
constexpr int kToneFrames = 5512;  // 0.25 s
constexpr int kOutHertz = 44100;

std::string SelfExe() {
  char buf[4096];
  ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
  return std::string(buf, n > 0 ? size_t(n) : 0);
}

// The child: one tone panned -1 on channel 0, then after a pause the same tone panned 1 on
// channel 1; closing the device finishes the file.
void PlayTwoTones(const std::string& dir) {
  audioDeviceInit();
  VtGlfwGame host;
  WriteFile(dir + "/tone.wav", Wav(1, kToneHertz, 16, Sine16(kToneFrames, kToneHertz, 440, 0.5)));
  auto dev = std::make_shared<gxtkAudio>();
  ASSERT_NE(dev->alContext, nullptr);
  auto tone = dev->LoadSample(String::FromUtf8(dir + "/tone.wav"));
  ASSERT_TRUE(tone);
  auto play = [&](int channel, float pan) {
    dev->SetPan(channel, pan);
    ASSERT_EQ(dev->PlaySample(tone, channel, 0), 0);
    for (int i = 0; i < 400 && dev->ChannelState(channel) != 0; ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(150));
  };
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  play(0, -1);
  play(1, 1);
  dev.reset();
}

struct Segment {
  size_t start = 0, end = 0;   // frames
  double left = 0, right = 0;  // energy
};

TEST(AudioOutput, PlayedEffectReachesTheMixPannedToItsSide) {
  if (const char* dir = std::getenv("VT_AUDIO_WAVE_DIR")) {
    PlayTwoTones(dir);
    return;
  }
  TempDir dir;
  WriteFile(dir.File("alsoft.conf"),
            "[general]\nchannels = stereo\nsample-type = int16\nfrequency = 44100\n"
            "stereo-mode = speakers\nhrtf = false\n[wave]\nfile = " +
                dir.File("out.wav") + "\n");
  ChildResult r = RunChild({SelfExe(), "--gtest_filter=AudioOutput.*"},
                           {"VT_AUDIO_WAVE_DIR=" + dir.path(), "ALSOFT_DRIVERS=wave",
                            "ALSOFT_CONF=" + dir.File("alsoft.conf")});
  ASSERT_EQ(r.status, 0) << r.out << r.err;
  ASSERT_NE(r.out.find("[  PASSED  ] 1 test"), std::string::npos) << r.out;

  // Walk the chunks of the written file to its 16-bit stereo data.
  std::string wav = ReadFile(dir.File("out.wav"));
  ASSERT_GT(wav.size(), 44u);
  ASSERT_EQ(wav.substr(0, 4), "RIFF");
  auto u16 = [&](size_t at) {
    return unsigned(uint8_t(wav[at])) | unsigned(uint8_t(wav[at + 1])) << 8;
  };
  auto u32 = [&](size_t at) { return u16(at) | u16(at + 2) << 16; };
  size_t at = 12, data = 0, dataLen = 0;
  unsigned channels = 0, hertz = 0, bits = 0;
  while (at + 8 <= wav.size()) {
    std::string tag = wav.substr(at, 4);
    size_t len = u32(at + 4);
    if (tag == "fmt ") {
      channels = u16(at + 10);
      hertz = u32(at + 12);
      bits = u16(at + 22);
    } else if (tag == "data") {
      data = at + 8;
      dataLen = std::min(len, wav.size() - data);
      break;
    }
    at += 8 + len;
  }
  ASSERT_EQ(channels, 2u);
  ASSERT_EQ(hertz, unsigned(kOutHertz));
  ASSERT_EQ(bits, 16u);
  ASSERT_GT(data, 0u);

  // Group loud frames into segments split by at least 20 ms of silence.
  const size_t frames = dataLen / 4;
  auto sample = [&](size_t frame, int ch) {
    return double(int16_t(u16(data + frame * 4 + ch * 2)));
  };
  std::vector<Segment> segs;
  size_t lastLoud = 0;
  for (size_t i = 0; i < frames; ++i) {
    double l = sample(i, 0), rr = sample(i, 1);
    if (std::abs(l) + std::abs(rr) < 64) continue;
    if (segs.empty() || i - lastLoud > kOutHertz / 50) segs.push_back({i, i, 0, 0});
    segs.back().end = i + 1;
    segs.back().left += l * l;
    segs.back().right += rr * rr;
    lastLoud = i;
  }
  ASSERT_EQ(segs.size(), 2u);
  const double expected = double(kToneFrames) * kOutHertz / kToneHertz;
  for (const Segment& s : segs) EXPECT_NEAR(double(s.end - s.start), expected, expected * 0.03);
  // Pan -1 rad lies beyond the left speaker: practically nothing leaks to the right.
  EXPECT_GT(segs[0].left, 100 * segs[0].right);
  EXPECT_GT(segs[1].right, 100 * segs[1].left);
  // The tone keeps its level: a sine of amplitude 0.5 is about 0.35 RMS.
  for (const Segment& s : segs) {
    EXPECT_NEAR(std::sqrt((s.left + s.right) / double(s.end - s.start)) / 32768, 0.35, 0.07);
  }
}

}  // namespace
