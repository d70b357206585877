#include "devices/audio_readers.h"

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstring>

#include <vorbis/vorbisfile.h>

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

// libvorbisfile reads through these: plain reads from the current position, no seeking,
// so the stream is taken once from front to back and the file is left for the caller.
size_t OggRead(void* out, size_t size, size_t count, void* file) {
  return std::fread(out, size, count, static_cast<std::FILE*>(file));
}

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
  OggVorbis_File vf;
  const ov_callbacks io = {OggRead, nullptr, nullptr, nullptr};
  if (ov_open_callbacks(file, &vf, nullptr, 0, io) != 0) return nullptr;
  const vorbis_info* info = ov_info(&vf, -1);
  const int chans = info ? info->channels : 0;
  const long rate = info ? info->rate : 0;
  if (chans < 1 || rate < 1) {
    ov_clear(&vf);
    return nullptr;
  }
  // Bytes throughout; the room doubles when less than one read's worth remains, up to
  // the cap on a decoded sound.
  int64_t room = kOggReadBytes * 4, used = 0;
  auto* data = static_cast<char*>(std::malloc(size_t(room)));
  bool ok = data != nullptr;
  while (ok) {
    if (room - used < kOggReadBytes) {
      if (room >= kOggMaxDecodedBytes) {
        ok = false;
        break;
      }
      int64_t bigger = std::min<int64_t>(room * 2, kOggMaxDecodedBytes);
      auto* grown = static_cast<char*>(std::realloc(data, size_t(bigger)));
      if (!grown) {
        ok = false;
        break;
      }
      data = grown;
      room = bigger;
    }
    int link = 0;
    long n = ov_read(&vf, data + used, int(std::min<int64_t>(room - used, kOggReadBytes)),
                     0 /* little endian */, 2, 1 /* signed */, &link);
    if (n == OV_HOLE) continue;  // a gap in the stream: decoding goes on after it
    if (n < 0) {
      ok = false;
      break;
    }
    if (n == 0) break;
    // A chained stream that changes its layout cannot be one buffer of samples.
    const vorbis_info* now = ov_info(&vf, link);
    if (!now || now->channels != chans || now->rate != rate) {
      ok = false;
      break;
    }
    used += n;
  }
  ov_clear(&vf);
  // A stream with headers but no audio is a sound of 0 frames.
  if (!ok) {
    std::free(data);
    return nullptr;
  }
  if (length) *length = int(used / (2 * chans));
  if (channels) *channels = chans;
  if (format) *format = 2;
  if (hertz) *hertz = int(rate);
  return VtBuffer(reinterpret_cast<uint8_t*>(data));
}

void audioRegisterReaders() { vtSetAudioReaders(LoadWAV, LoadOGG); }
