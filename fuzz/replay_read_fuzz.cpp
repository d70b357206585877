// Reading a replay file from any bytes, and playing what it accepts: never past a buffer, no
// signed overflow, and an accepted file plays a few ticks on the headless host. Half of the
// inputs get a valid checksum, so the fuzzer reaches past it.
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "game/replay.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::vector<uint8_t> bytes(data, data + size);
  if (size > 8 && data[size - 5] & 1) {
    uint32_t c = ReplayChecksum(bytes.data(), size - 4);
    for (int i = 0; i < 4; ++i) bytes[size - 4 + i] = uint8_t(c >> (8 * i));
  }
  Replay replay;
  std::string error;
  if (!ReplayDecode(bytes.data(), bytes.size(), replay, error)) {
    if (error.empty() || error.find('\n') != std::string::npos) std::abort();
    return 0;
  }
  // What it decodes encodes back to the same file.
  if (ReplayEncode(replay) != bytes) std::abort();
  ReplayResult r = ReplaySimulate(bytes.data(), bytes.size(), 30);
  if (!r.ok || r.ticks > 30) std::abort();
  return 0;
}
