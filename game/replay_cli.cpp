/*
 * Handles the --verify and --replay options. ReplayCommandLine loads and decodes the named file.
 * --verify then re-simulates the same bytes headlessly and turns the comparison with the header
 * into the exit status. --replay stores the replay in g_watch and returns -1 so the game starts as
 * usual. ReplayWatchUpdate, on its first call, loads the game's assets and begins the stored
 * replay.
 */
#include "game/replay_cli.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "framework/app.h"
#include "framework/input.h"
#include "game/my_game.h"
#include "game/replay.h"
#include "game/replay_store.h"

namespace {
Replay g_watch;
bool g_watchPending = false;
bool g_watchStarted = false;

bool Load(const char* path, std::vector<uint8_t>& bytes, Replay& replay) {
  std::string error;
  if (ReplayReadFile(path, bytes, error) &&
      ReplayDecode(bytes.data(), bytes.size(), replay, error))
    return true;
  std::fprintf(stderr, "hatchwarden: %s: %s\n", path, error.c_str());
  return false;
}
}  // namespace

int ReplayCommandLine(int argc, char** argv) {
  if (argc < 2) return -1;
  const bool verify = std::strcmp(argv[1], "--verify") == 0;
  const bool watch = std::strcmp(argv[1], "--replay") == 0;
  if (!verify && !watch) return -1;
  // Exit status 2 for a wrong argument count, and 1 for an unreadable file or a simulation that
  // disagrees with the header.
  if (argc != 3) {
    std::fprintf(stderr, "hatchwarden: %s takes one replay file\n", argv[1]);
    return 2;
  }
  std::vector<uint8_t> bytes;
  Replay replay;
  if (!Load(argv[2], bytes, replay)) return 1;
  if (watch) {
    g_watch = replay;
    g_watchPending = true;
    return -1;
  }
  ReplayResult r = ReplaySimulate(bytes.data(), bytes.size());
  if (!r.ok) {
    std::fprintf(stderr, "hatchwarden: %s: %s\n", argv[2], r.error.c_str());
    return 1;
  }
  std::printf("score %d events %d ticks %d\n", r.score, r.events, r.ticks);
  std::fflush(stdout);
  return r.Agrees(replay.header) ? 0 : 1;
}

bool ReplayWatchPending() { return g_watchPending; }

void ReplayWatchUpdate(MyGame& game) {
  if (!g_watchPending) return;
  if (!g_watchStarted) {
    g_watchStarted = true;
    game.LoadAll();
    ReplayBegin(g_watch);
    return;
  }
  // On later updates, Escape (key 27) cuts the replay short, and either way the program then ends.
  if (ReplayFinished() || KeyHit(27)) {
    ReplayEnd();
    EndApp();
  }
}
