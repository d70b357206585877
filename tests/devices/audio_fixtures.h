// Byte-by-byte WAV files and in-memory FILE handles for the sound reader and mixer tests.
#pragma once

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>

inline void PutU16(std::string& s, uint32_t v) {
  s += char(v & 0xff);
  s += char((v >> 8) & 0xff);
}
inline void PutU32(std::string& s, uint32_t v) {
  PutU16(s, v & 0xffff);
  PutU16(s, v >> 16);
}
inline std::string Chunk(const std::string& tag, const std::string& body) {
  std::string s = tag;
  PutU32(s, uint32_t(body.size()));
  return s + body;
}
inline std::string FmtBody(int tag, int channels, int hertz, int bits) {
  std::string s;
  PutU16(s, uint32_t(tag));
  PutU16(s, uint32_t(channels));
  PutU32(s, uint32_t(hertz));
  PutU32(s, uint32_t(hertz * channels * bits / 8));
  PutU16(s, uint32_t(channels * bits / 8));
  PutU16(s, uint32_t(bits));
  return s;
}
// "RIFF" size "WAVE" followed by the given chunks.
inline std::string Riff(const std::string& chunks) {
  std::string s = "RIFF";
  PutU32(s, uint32_t(4 + chunks.size()));
  return s + "WAVE" + chunks;
}
inline std::string Wav(int channels, int hertz, int bits, const std::string& data) {
  return Riff(Chunk("fmt ", FmtBody(1, channels, hertz, bits)) + Chunk("data", data));
}

// 16-bit mono sine of `frames` frames at amplitude `amp` (0..1).
inline std::string Sine16(int frames, int hertz, double freq, double amp) {
  std::string s;
  for (int i = 0; i < frames; ++i) {
    PutU16(s, uint16_t(int16_t(std::lround(amp * 32767 * std::sin(2 * M_PI * freq * i / hertz)))));
  }
  return s;
}

// A read-only FILE over `bytes`, which must outlive it.
inline std::FILE* MemFile(const std::string& bytes) {
  return fmemopen(const_cast<char*>(bytes.data()), bytes.size(), "rb");
}
