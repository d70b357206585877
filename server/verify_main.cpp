// hatchwarden-verify: re-simulates one replay read from standard input with the game's own
// code on the headless host, and prints "score S events E ticks T". Exit status: 0 when
// these equal what the replay claims, 1 when they do not, 2 when it is no replay this game
// reads, 3 when it ran past --max-ticks. The score service runs it under resource limits.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "game/replay.h"
#include "server/replay_check.h"

static_assert(kRulesVersion == scores::kReplayRules, "the service checks another rules version");
static_assert(kReplayFormat == scores::kReplayFormatRead, "the service reads another format");

int main(int argc, char** argv) {
  int cap = kReplayMaxTicks;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--max-ticks") == 0 && i + 1 < argc) {
      cap = std::atoi(argv[++i]);
    } else {
      std::fprintf(stderr,
                   "usage: hatchwarden-verify [--max-ticks N] < REPLAY\n"
                   "Re-simulates a Hatchwarden replay; prints \"score S events E ticks T\".\n");
      return 2;
    }
  }
  std::vector<uint8_t> bytes;
  uint8_t buffer[65536];
  size_t n;
  while ((n = std::fread(buffer, 1, sizeof buffer, stdin)) > 0) {
    bytes.insert(bytes.end(), buffer, buffer + n);
    if (bytes.size() > kReplayMaxBytes) {
      std::fprintf(stderr, "hatchwarden-verify: too large to be a replay\n");
      return 2;
    }
  }
  ReplayResult r = ReplaySimulate(bytes.data(), bytes.size(), cap);
  if (!r.ok) {
    std::fprintf(stderr, "hatchwarden-verify: %s\n", r.error.c_str());
    return 2;
  }
  std::printf("score %d events %d ticks %d\n", r.score, r.events, r.ticks);
  std::fflush(stdout);
  Replay replay;
  std::string error;
  ReplayDecode(bytes.data(), bytes.size(), replay, error);
  if (!r.ended && r.ticks >= cap && cap < replay.header.ticks) return 3;
  return r.Agrees(replay.header) ? 0 : 1;
}
