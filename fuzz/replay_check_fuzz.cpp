// The score service's first look at an upload against the game's own reader, over any
// bytes: every file the game reads the service takes too, with the same player, name,
// difficulty and claims, so no genuine replay is refused before it is played. Half of the
// inputs get a valid checksum, so the fuzzer reaches past it.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "game/replay.h"
#include "server/replay_check.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::vector<uint8_t> bytes(data, data + size);
  if (size > 8 && data[size - 5] & 1) {
    uint32_t c = ReplayChecksum(bytes.data(), size - 4);
    for (int i = 0; i < 4; ++i) bytes[size - 4 + i] = uint8_t(c >> (8 * i));
  }
  scores::ReplayClaim claim;
  std::string why;
  const bool taken = scores::CheckReplay(std::string(bytes.begin(), bytes.end()), 617, claim, why);
  if (!taken && why.empty()) std::abort();
  Replay replay;
  std::string error;
  if (!ReplayDecode(bytes.data(), bytes.size(), replay, error) ||
      bytes.size() > scores::kMaxReplayUpload)
    return 0;
  const ReplayHeader& h = replay.header;
  if (!taken || claim.player != h.userId || claim.name != h.name ||
      claim.difficulty != h.difficulty || claim.ticks != h.ticks || claim.score != h.score ||
      claim.events != h.events)
    std::abort();
  return 0;
}
