// The Ogg Vorbis reader on files encoded here with libvorbisenc, so frame counts and the
// signal in each channel are known.
#include "devices/audio_readers.h"

#include <gtest/gtest.h>

#include <cmath>

#include "bench/ogg_decode_fixture.h"
#include "devices/audio_fixtures.h"

namespace {

struct Decoded {
  VtBuffer data;
  int length = -1, channels = -1, format = -1, hertz = -1;
};

Decoded Read(const std::string& bytes) {
  Decoded d;
  std::FILE* f = MemFile(bytes);
  d.data = LoadOGG(f, &d.length, &d.channels, &d.format, &d.hertz);
  std::fclose(f);
  return d;
}

double Rms(const Decoded& d, int channel) {
  auto* s = reinterpret_cast<const int16_t*>(d.data.get());
  double sum = 0;
  for (int i = 0; i < d.length; ++i)
    sum += double(s[i * d.channels + channel]) * s[i * d.channels + channel];
  return std::sqrt(sum / d.length) / 32768.0;
}

// A tone in the first channel only: the frame count survives exactly, and the channels
// come back interleaved in their order.
TEST(OggReader, DecodesEveryFrameOfEachLayout) {
  struct Case {
    int channels, hertz;
    long frames;
  } cases[] = {{2, 44100, 100000}, {1, 22050, 4097}};
  for (const Case& c : cases) {
    std::string ogg = EncodeOggVorbis(c.channels, c.hertz, c.frames, [&](int ch, long i) {
      return ch == 0 ? float(0.5 * std::sin(2 * M_PI * 440.0 * double(i) / c.hertz)) : 0.0f;
    });
    ASSERT_FALSE(ogg.empty());
    Decoded d = Read(ogg);
    ASSERT_NE(d.data, nullptr) << c.channels;
    EXPECT_EQ(d.length, c.frames);
    EXPECT_EQ(d.channels, c.channels);
    EXPECT_EQ(d.format, 2);
    EXPECT_EQ(d.hertz, c.hertz);
    EXPECT_NEAR(Rms(d, 0), 0.5 / std::sqrt(2.0), 0.05);
    if (c.channels == 2) {
      EXPECT_LT(Rms(d, 1), 0.01);
    }
  }
}

// Headers and no audio: a sound of no frames, not a failure.
TEST(OggReader, StreamWithoutAudioIsEmptySound) {
  std::string ogg = EncodeOggVorbis(2, 22050, 0, [](int, long) { return 0.0f; });
  ASSERT_FALSE(ogg.empty());
  Decoded d = Read(ogg);
  ASSERT_NE(d.data, nullptr);
  EXPECT_EQ(d.length, 0);
  EXPECT_EQ(d.channels, 2);
  EXPECT_EQ(d.format, 2);
  EXPECT_EQ(d.hertz, 22050);
}

TEST(OggReader, CorruptFilesGiveNone) {
  std::string ogg =
      EncodeOggVorbis(2, 22050, 20000, [](int, long i) { return float((i % 100) / 100.0 - 0.5); });
  ASSERT_GT(ogg.size(), 200u);
  std::string noMagic = ogg;
  noMagic[0] = 'X';
  std::string badSetup = ogg;
  for (size_t i = 60; i < 200; ++i) badSetup[i] = char(badSetup[i] ^ 0x5a);
  struct Case {
    const char* name;
    std::string file;
  } cases[] = {
      {"no capture pattern", noMagic},
      {"damaged headers", badSetup},
      {"headers cut short", ogg.substr(0, 100)},
      {"a WAV file", Wav(1, 22050, 8, std::string(100, '\x80'))},
      {"random bytes", std::string(4096, '\x37')},
  };
  for (const Case& c : cases) EXPECT_EQ(Read(c.file).data, nullptr) << c.name;
}

}  // namespace
