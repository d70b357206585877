// The WAV reader on files built byte by byte: what loads, what is refused, and headers that
// lie about their sizes.
#include "devices/audio_readers.h"

#include <gtest/gtest.h>

#include "bench/ogg_decode_fixture.h"
#include "devices/audio_fixtures.h"
#include "host/glfw_game.h"
#include "support/test_support.h"

namespace {

// Every number starts at -1, so a field the reader never writes stands out. ok records only
// whether LoadWAV returned a buffer, and data holds a copy of the decoded bytes.
struct Decoded {
  bool ok = false;
  int length = -1, channels = -1, format = -1, hertz = -1;
  std::string data;
};

// The bytes are read through a memory FILE that is closed once LoadWAV returns. length counts
// frames and format counts bytes per sample, so the copy is length × channels × format bytes. For
// stereo 16-bit with length 3 that is 3 × 2 × 2 = 12 bytes.
Decoded Read(const std::string& bytes) {
  Decoded d;
  std::FILE* f = MemFile(bytes);
  VtBuffer buf = LoadWAV(f, &d.length, &d.channels, &d.format, &d.hertz);
  std::fclose(f);
  d.ok = buf != nullptr;
  // The copy is made only on success, because after a refusal the outputs may still hold -1 and
  // the size would go negative.
  if (d.ok)
    d.data.assign(reinterpret_cast<char*>(buf.get()), size_t(d.length * d.channels * d.format));
  return d;
}

const std::string kFmt8 = Chunk("fmt ", FmtBody(1, 1, 22050, 8));
// The LIST body has embedded zero bytes, so the string is built with an explicit length of 17;
// built from a plain literal, it would stop at the first zero.
const std::string kList = Chunk("LIST", std::string("INFOISFT\x05\x00\x00\x00tool\x00", 17));

// For 8-bit mono the reported format is 1 byte per sample, so length equals the number of data
// bytes, here 7.
TEST(WavReader, Mono8BitLengthIsDataBytes) {
  std::string pcm = "\x80\x90\xa0\x70\x60\x80\xff";
  Decoded d = Read(Wav(1, 22050, 8, pcm));
  ASSERT_TRUE(d.ok);
  EXPECT_EQ(d.length, 7);
  EXPECT_EQ(d.channels, 1);
  EXPECT_EQ(d.format, 1);
  EXPECT_EQ(d.hertz, 22050);
  EXPECT_EQ(d.data, pcm);
}

TEST(WavReader, Stereo16BitCountsFrames) {
  std::string pcm;
  // Casting through int16_t keeps the two's-complement pattern, so -1 is stored as 0xFFFF.
  for (int v : {1, -1, 1000, -1000, 32767, -32768}) PutU16(pcm, uint16_t(int16_t(v)));
  // A stereo 16-bit frame is 4 bytes. The 13 data bytes give 3 whole frames, and the trailing byte
  // is not returned.
  Decoded d = Read(Wav(2, 44100, 16, pcm + "\x01"));  // a stray byte is not a frame
  ASSERT_TRUE(d.ok);
  EXPECT_EQ(d.length, 3);
  EXPECT_EQ(d.channels, 2);
  EXPECT_EQ(d.format, 2);
  EXPECT_EQ(d.hertz, 44100);
  EXPECT_EQ(d.data, pcm);
}

// Files that load, each with the same 4 data bytes somewhere after other chunks.
TEST(WavReader, SkipsChunksBetweenFmtAndData) {
  const std::string pcm = "\x10\x20\x30\x40";
  // The fmt body gains two zero bytes, making the 18-byte form that the reader must skip past to
  // reach data.
  std::string fmt18 = FmtBody(1, 1, 22050, 8) + std::string("\x00\x00", 2);
  struct Case {
    const char* name;
    std::string file;
  } cases[] = {
      {"LIST after fmt", Riff(kFmt8 + kList + Chunk("data", pcm))},
      {"fmt of 18 bytes", Riff(Chunk("fmt ", fmt18) + Chunk("data", pcm))},
      {"odd chunk, no pad byte", Riff(kFmt8 + Chunk("junk", "abc") + Chunk("data", pcm))},
      {"empty chunk", Riff(kFmt8 + Chunk("fact", "") + Chunk("data", pcm))},
  };
  // Each file must load and give back exactly the 4 bytes, which shows the reader found the data
  // chunk after the other chunks.
  for (const Case& c : cases) {
    Decoded d = Read(c.file);
    ASSERT_TRUE(d.ok) << c.name;
    EXPECT_EQ(d.data, pcm) << c.name;
  }
}

TEST(WavReader, RefusesWhatIsNotPlainPcmOrLies) {
  const std::string pcm(64, '\x40');
  std::string good = Wav(1, 22050, 8, pcm);
  // The chunk declares n bytes but always carries 64. With n = 64 it is honest, and larger values
  // claim bytes the file does not have.
  auto withData = [&](uint32_t n) {
    std::string s = kFmt8 + "data";
    PutU32(s, n);
    return Riff(s + pcm);
  };
  // A junk chunk declares n bytes and is followed by a real data chunk. With n = 0 the data
  // follows directly. 0xfffffff8 read as signed would be -8, and 1000 runs past the end.
  auto withSkip = [&](uint32_t n) {
    std::string s = kFmt8 + "junk";
    PutU32(s, n);
    return Riff(s + Chunk("data", pcm));
  };
  // The same builders with honest sizes load, so each refusal below is down to its fault.
  ASSERT_TRUE(Read(withData(64)).ok && Read(withSkip(0)).ok);
  // The fmt body is cut to 12 bytes, shorter than the fields the reader needs.
  std::string fmt12 = Chunk("fmt ", FmtBody(1, 1, 22050, 8).substr(0, 12));
  struct Case {
    const char* name;
    std::string file;
  } cases[] = {
      {"LIST before fmt", Riff(kList + kFmt8 + Chunk("data", pcm))},
      {"not RIFF", "RIFX" + good.substr(4)},
      {"not WAVE", good.substr(0, 8) + "AVI " + good.substr(12)},
      {"float tag", Riff(Chunk("fmt ", FmtBody(3, 1, 22050, 16)) + Chunk("data", pcm))},
      {"extensible tag", Riff(Chunk("fmt ", FmtBody(0xfffe, 1, 22050, 16)) + Chunk("data", pcm))},
      {"24 bits", Wav(1, 22050, 24, pcm)},
      {"12 bits", Wav(1, 22050, 12, pcm)},
      {"4 bits", Wav(1, 22050, 4, pcm)},
      {"0 channels", Wav(0, 22050, 8, pcm)},
      {"fmt shorter than its fields", Riff(fmt12 + Chunk("data", pcm))},
      {"data longer than the file", withData(65)},
      {"data length near 2^32", withData(0xfffffff0u)},
      {"skip that would go backwards if signed", withSkip(0xfffffff8u)},
      {"skip past the end", withSkip(1000)},
      {"fmt skip near 2^32",
       [&] {
         // The fmt chunk declares 0xfffffff0 bytes although only a normal body follows, so
         // skipping it must not wrap around.
         std::string s = "fmt ";
         PutU32(s, 0xfffffff0u);
         return Riff(s + FmtBody(1, 1, 22050, 8) + Chunk("data", pcm));
       }()},
      {"no data chunk", Riff(kFmt8 + kList)},
      {"truncated in the header", good.substr(0, 30)},
      {"truncated in the data", good.substr(0, good.size() - 1)},
  };
  for (const Case& c : cases) {
    EXPECT_FALSE(Read(c.file).ok) << c.name;
  }
  // An empty file (a memory FILE cannot be empty).
  TempDir dir;
  // An empty file on disk stands in for the empty case, and LoadWAV must return nullptr for zero
  // bytes.
  WriteFile(dir.File("empty.wav"), "");
  std::FILE* f = std::fopen(dir.File("empty.wav").c_str(), "rb");
  int length = 0, channels = 0, format = 0, hertz = 0;
  EXPECT_EQ(LoadWAV(f, &length, &channels, &format, &hertz), nullptr);
  std::fclose(f);
}

// Channel counts OpenAL has no format for still decode; the mixer then hands OpenAL a
// format it refuses.
TEST(WavReader, OtherChannelCountsStillLoad) {
  const std::string pcm(64, '\x40');
  struct Case {
    int channels, bits, length, format;
  } cases[] = {{3, 8, 21, 1}, {4, 16, 8, 2}};
  for (const Case& c : cases) {
    Decoded d = Read(Wav(c.channels, 22050, c.bits, pcm));
    ASSERT_TRUE(d.ok) << c.channels << "x" << c.bits;
    EXPECT_EQ(d.length, c.length) << c.channels << "x" << c.bits;
    EXPECT_EQ(d.channels, c.channels) << c.channels << "x" << c.bits;
    EXPECT_EQ(d.format, c.format) << c.channels << "x" << c.bits;
  }
}

// The host picks the reader by the path's ending, whatever its case.
TEST(WavReader, HostDispatchesByEnding) {
  // The readers are registered before the host is made, so LoadAudioData can choose among them.
  audioRegisterReaders();
  VtGlfwGame host;
  TempDir dir;
  std::string wav = Wav(1, 8000, 8, "\x01\x02\x03");
  // c.mp3 and d.ogg hold WAV bytes but must not load, so the reader is chosen by ending and not by
  // content.
  for (const char* name : {"a.wav", "b.WAV", "c.mp3", "d.ogg"}) WriteFile(dir.File(name), wav);
  WriteFile(dir.File("e.Ogg"), EncodeOggVorbis(1, 8000, 3, [](int, long) { return 0.1f; }));
  struct Case {
    const char* name;
    bool loads;
  } cases[] = {
      {"a.wav", true}, {"b.WAV", true}, {"c.mp3", false}, {"d.ogg", false}, {"e.Ogg", true},
      {"missing.wav", false}};
  for (const Case& c : cases) {
    int length = 0, channels = 0, format = 0, hertz = 0;
    VtBuffer buf =
        host.LoadAudioData(String::FromUtf8(dir.File(c.name)), &length, &channels, &format, &hertz);
    EXPECT_EQ(buf != nullptr, c.loads) << c.name;
    if (buf) {
      // Both the 3-byte mono 8-bit WAV and the 3-frame Ogg decode to 3 frames.
      EXPECT_EQ(length, 3) << c.name;
    }
  }
}

}  // namespace
