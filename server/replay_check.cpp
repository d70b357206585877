/*
 * Takes a cheap look at an uploaded replay without playing it: magic, format, game, difficulty and
 * rules, then a CRC-32 over everything but the last four bytes, then the body fields a board entry
 * is matched on. A bounds-checked little-endian Reader reads the header. A second Reader, whose
 * end stops at the checksum, reads the body. NewReplayId makes names of 16 lowercase hex digits,
 * and IsReplayId accepts exactly that form.
 */
#include "server/replay_check.h"

#include <mutex>
#include <random>

namespace scores {

// Builds the 256-entry table once, on the first call, as a function-local static. Each call starts
// from all ones and inverts the result.
uint32_t Crc32(const uint8_t* p, size_t n) {
  static const auto table = [] {
    struct T {
      uint32_t v[256];
    } t{};
    for (uint32_t i = 0; i < 256; ++i) {
      uint32_t c = i;
      for (int k = 0; k < 8; ++k) c = c & 1 ? 0xEDB88320u ^ (c >> 1) : c >> 1;
      t.v[i] = c;
    }
    return t;
  }();
  uint32_t c = 0xFFFFFFFFu;
  for (size_t i = 0; i < n; ++i) c = table.v[(c ^ p[i]) & 0xFF] ^ (c >> 8);
  return c ^ 0xFFFFFFFFu;
}

namespace {
struct Reader {
  const uint8_t* p;
  size_t n, at = 0;
  bool failed = false;
  // On a short read, U sets failed, jumps to the end and returns 0, so every later read fails as
  // well. A single check of failed therefore covers a whole run of reads, and n - at cannot
  // underflow because at never passes n.
  uint32_t U(int bytes) {
    if (n - at < size_t(bytes)) {
      failed = true;
      at = n;
      return 0;
    }
    uint32_t v = 0;
    for (int i = 0; i < bytes; ++i) v |= uint32_t(p[at + i]) << (8 * i);
    at += size_t(bytes);
    return v;
  }
  std::string Bytes(size_t count) {
    if (n - at < count) {
      failed = true;
      at = n;
      return "";
    }
    std::string s(reinterpret_cast<const char*>(p + at), count);
    at += count;
    return s;
  }
};
}  // namespace

bool CheckReplay(const std::string& bytes, int game, ReplayClaim& out, std::string& why) {
  out = ReplayClaim();
  const auto* data = reinterpret_cast<const uint8_t*>(bytes.data());
  const size_t size = bytes.size();
  if (size > kMaxReplayUpload) return why = "too large", false;
  if (size < 6 || bytes.compare(0, 4, "HWRP") != 0) return why = "not a replay", false;
  Reader r{data, size};
  r.at = 4;
  if (r.U(2) != kReplayFormatRead) return why = "unknown replay format", false;
  out.game = int(r.U(2));
  out.difficulty = int(r.U(1));
  out.rules = int(r.U(2));
  if (r.failed) return why = "truncated", false;
  if (out.rules != kReplayRules) return why = "another rules version", false;
  // After the 11 header bytes there must still be room for the four checksum bytes, so the minimum
  // size is 15.
  if (size < 4 + r.at) return why = "truncated", false;
  uint32_t stored = uint32_t(data[size - 4]) | uint32_t(data[size - 3]) << 8 |
                    uint32_t(data[size - 2]) << 16 | uint32_t(data[size - 1]) << 24;
  if (Crc32(data, size - 4) != stored) return why = "damaged or truncated", false;
  // The body reader ends where the checksum begins, so a name length that runs into the checksum
  // reads as truncated.
  Reader body{data, size - 4};
  body.at = r.at;
  out.player = body.Bytes(17);
  out.name = body.Bytes(body.U(1));
  body.Bytes(7);  // the date
  out.ticks = int(body.U(4));
  // Score and events are read as signed 32-bit values, so a set high bit yields a negative claim.
  out.score = int(int32_t(body.U(4)));
  out.events = int(int32_t(body.U(4)));
  if (body.failed) return why = "truncated", false;
  bool digits = out.player.size() == 17;
  for (char c : out.player) digits = digits && c >= '0' && c <= '9';
  if (!digits) return why = "damaged", false;
  if (out.game != game) return why = "another game", false;
  if (out.difficulty < 1 || out.difficulty > 3 || out.ticks < 1) return why = "damaged", false;
  return true;
}

std::string NewReplayId() {
  static std::mutex mutex;
  static std::random_device device;
  uint64_t h;
  {
    std::lock_guard<std::mutex> lock(mutex);
    // The device is shared by all callers, hence the lock. Two draws are combined into the 64
    // bits.
    h = uint64_t(device()) << 32 | device();
  }
  static const char* hex = "0123456789abcdef";
  std::string id(16, '0');
  // Fills the id from the right, four bits per digit, so the most significant nibble ends up
  // first.
  for (int i = 15; i >= 0; --i, h >>= 4) id[size_t(i)] = hex[h & 15];
  return id;
}

bool IsReplayId(const std::string& text) {
  if (text.size() != 16) return false;
  for (char c : text)
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
  return true;
}

}  // namespace scores
