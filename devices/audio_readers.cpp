#include "devices/audio_readers.h"

#include <climits>
#include <cstdint>
#include <cstring>

#define STB_VORBIS_HEADER_ONLY  // the implementation comes from the stb archive
#include <stb_vorbis.h>

namespace {

// A bounded view of the rest of a file: every read and skip is checked against the bytes
// that remain, so a lying length can neither allocate nor seek beyond the file's end.
struct WavInput {
  std::FILE* file;
  uint64_t remaining;

  bool Read(void* out, uint64_t n) {
    if (n > remaining) return false;
    if (n && std::fread(out, 1, size_t(n), file) != n) return false;
    remaining -= n;
    return true;
  }
  bool Skip(uint64_t n) {
    if (n > remaining) return false;
    // Lengths are unsigned, so a skip only ever goes forward and the chunk loop ends.
    if (n && std::fseek(file, long(n), SEEK_CUR) != 0) return false;
    remaining -= n;
    return true;
  }
  bool U16(int* out) {
    uint8_t b[2];
    if (!Read(b, 2)) return false;
    *out = b[0] | (b[1] << 8);
    return true;
  }
  bool U32(uint32_t* out) {
    uint8_t b[4];
    if (!Read(b, 4)) return false;
    *out = uint32_t(b[0]) | uint32_t(b[1]) << 8 | uint32_t(b[2]) << 16 | uint32_t(b[3]) << 24;
    return true;
  }
  bool Tag(const char* expect) {
    char t[4];
    return Read(t, 4) && std::memcmp(t, expect, 4) == 0;
  }
};

// Bytes from the current position to the end; false for a file that cannot seek.
bool RemainingBytes(std::FILE* f, uint64_t* out) {
  long here = std::ftell(f);
  if (here < 0 || std::fseek(f, 0, SEEK_END) != 0) return false;
  long end = std::ftell(f);
  if (end < 0 || std::fseek(f, here, SEEK_SET) != 0) return false;
  *out = end >= here ? uint64_t(end - here) : 0;
  return true;
}

constexpr int kOggFrameRoom = 4096;  // the most frames one Vorbis packet can produce

}  // namespace

VtBuffer LoadWAV(std::FILE* file, int* length, int* channels, int* format, int* hertz) {
  WavInput in{file, 0};
  if (!file || !RemainingBytes(file, &in.remaining)) return nullptr;

  uint32_t riffSize, fmtSize, rate, byteRate;
  if (!in.Tag("RIFF") || !in.U32(&riffSize) || !in.Tag("WAVE")) return nullptr;
  // "fmt " has to come first; files with anything before it are not ours to read.
  if (!in.Tag("fmt ") || !in.U32(&fmtSize)) return nullptr;
  // A smaller "fmt " chunk cannot hold the fields below; reading on would eat the next chunk.
  if (fmtSize < 16) return nullptr;
  int tag, chans, blockAlign, bits;
  if (!in.U16(&tag) || !in.U16(&chans) || !in.U32(&rate) || !in.U32(&byteRate) ||
      !in.U16(&blockAlign) || !in.U16(&bits)) {
    return nullptr;
  }
  if (tag != 1) return nullptr;  // uncompressed PCM only
  // Only the two sample widths OpenAL plays: any other is refused here, before a size is
  // worked out from it. Other channel counts still load (OpenAL then refuses the data);
  // none at all would divide by zero.
  if (bits != 8 && bits != 16) return nullptr;
  if (chans < 1) return nullptr;
  if (!in.Skip(fmtSize - 16)) return nullptr;
  int bytesPerSample = bits >> 3;

  for (;;) {
    char chunk[4];
    uint32_t n;
    if (!in.Read(chunk, 4) || !in.U32(&n)) return nullptr;  // end of file before "data"
    if (std::memcmp(chunk, "data", 4) != 0) {
      if (!in.Skip(n)) return nullptr;  // no pad byte after odd lengths
      continue;
    }
    // n is at most the bytes left in the file, so the allocation is bounded by its size;
    // OpenAL takes sizes as int.
    if (n > in.remaining || n > uint32_t(INT_MAX)) return nullptr;
    VtBuffer data(static_cast<uint8_t*>(std::malloc(n ? n : 1)));
    if (!data || !in.Read(data.get(), n)) return nullptr;
    if (length) *length = int(n / uint32_t(bytesPerSample * chans));
    if (channels) *channels = chans;
    if (format) *format = bytesPerSample;
    if (hertz) *hertz = int(rate);
    return data;
  }
}

VtBuffer LoadOGG(std::FILE* file, int* length, int* channels, int* format, int* hertz) {
  if (!file) return nullptr;
  int error = 0;
  stb_vorbis* v = stb_vorbis_open_file(file, 0, &error, nullptr);  // the caller closes file
  if (!v) return nullptr;
  stb_vorbis_info info = stb_vorbis_get_info(v);
  const int chans = info.channels;
  if (chans < 1) {
    stb_vorbis_close(v);
    return nullptr;
  }

  // Values (not frames) throughout; the room doubles whenever less than one packet's worth
  // would remain. The byte size has to stay within what OpenAL's int size can take.
  const int64_t packet = int64_t(chans) * kOggFrameRoom;
  int64_t room = packet, used = 0;
  auto* data = static_cast<short*>(std::malloc(size_t(room) * sizeof(short)));
  bool ok = data != nullptr;
  while (ok) {
    if (room - used < packet) {
      int64_t bigger = room * 2;
      if (bigger * int64_t(sizeof(short)) > INT_MAX) {
        ok = false;
        break;
      }
      auto* grown = static_cast<short*>(std::realloc(data, size_t(bigger) * sizeof(short)));
      if (!grown) {
        ok = false;
        break;
      }
      data = grown;
      room = bigger;
    }
    int frames = stb_vorbis_get_frame_short_interleaved(v, chans, data + used, int(room - used));
    if (frames == 0) break;
    used += int64_t(frames) * chans;
  }
  stb_vorbis_close(v);
  // A stream with headers but no audio is a sound of 0 frames.
  if (!ok) {
    std::free(data);
    return nullptr;
  }
  if (length) *length = int(used / chans);
  if (channels) *channels = chans;
  if (format) *format = 2;
  if (hertz) *hertz = int(info.sample_rate);
  return VtBuffer(reinterpret_cast<uint8_t*>(data));
}

void audioRegisterReaders() { vtSetAudioReaders(LoadWAV, LoadOGG); }
