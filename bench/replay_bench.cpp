// Replays: their sizes per difficulty and how fast a replay is verified.
//
//   build/bench/replay_bench [GAMES]   (scripted games per difficulty, default 8)
//
// Plays GAMES games of each difficulty with the scripted player on the headless host, as
// the build's demo is made, keeping each replay; prints the sizes (and the size of a game
// scaled to three minutes), then re-simulates every replay as --verify does and prints the
// ticks per second and the multiple of real time (60 ticks a second).
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <ctime>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "framework/app_internal.h"
#include "game/demo_player.h"
#include "game/game_init.h"
#include "game/my_game.h"
#include "game/replay.h"
#include "game/replay_store.h"
#include "host/vt_headless.h"
#include "kelo/kelo.h"
#include "kelo/state.h"

int main(int argc, char** argv) {
  const int games = argc > 1 ? std::max(1, std::atoi(argv[1])) : 8;
  char dir[] = "/tmp/replay_bench.XXXXXX";
  if (!mkdtemp(dir) || chdir(dir) != 0) return 1;

  VtHeadlessGame host(800, 600);
  gameInitModules();
  keloInit();
  gameInit();
  gameCreateApp();
  appmod::_delegate->headless = true;
  host.Start();

  struct Kept {
    int difficulty;
    std::vector<uint8_t> bytes;
    int ticks;
  };
  std::vector<Kept> kept;
  std::printf("%-10s %6s %8s %8s %10s %14s\n", "difficulty", "games", "ticks", "bytes",
              "max bytes", "bytes per 3min");
  for (int d = 1; d <= 3; ++d) {
    long ticks = 0, bytes = 0;
    size_t most = 0;
    double perThree = 0;
    for (int g = 0; g < games; ++g) {
      DemoPlayer player(d, uint32_t(1000 * d + g));
      PlayOnHeadless(host, player, 60 * 60 * 60);
      std::vector<uint8_t> b;
      std::string error;
      Replay r;
      if (!ReplayReadFile(std::string(kReplayDir) + "/last-1.hwr", b, error) ||
          !ReplayDecode(b.data(), b.size(), r, error)) {
        std::fprintf(stderr, "no replay: %s\n", error.c_str());
        return 1;
      }
      ticks += r.header.ticks;
      bytes += long(b.size());
      most = std::max(most, b.size());
      perThree = std::max(perThree, double(b.size()) * 10800.0 / r.header.ticks);
      kept.push_back({d, b, r.header.ticks});
    }
    std::printf("%-10d %6d %8ld %8ld %10zu %14.0f\n", d, games, ticks / games, bytes / games,
                most, perThree);
  }

  long ticks = 0;
  const std::clock_t c0 = std::clock();
  auto t0 = std::chrono::steady_clock::now();
  for (const Kept& k : kept) {
    ReplayResult r = ReplaySimulate(k.bytes.data(), k.bytes.size());
    if (r.ticks != k.ticks || !r.ended) {
      std::fprintf(stderr, "a replay did not verify\n");
      return 1;
    }
    ticks += r.ticks;
  }
  const double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  const double cpu = double(std::clock() - c0) / CLOCKS_PER_SEC;
  // Wall time and this process's CPU time: on a shared machine the second is the fairer.
  for (auto [what, t] : {std::pair<const char*, double>{"wall", s}, {"cpu", cpu}})
    std::printf("verified %zu replays, %ld ticks in %.3f s %s: %.0f ticks/s, %.0f x real time, "
                "a 3-minute game in %.3f s\n",
                kept.size(), ticks, t, what, double(ticks) / t, double(ticks) / t / 60.0,
                10800.0 * t / double(ticks));
  for (const char* f : {"last-1", "last-2", "last-3", "last-4", "last-5", "best-1", "best-2",
                        "best-3"})
    std::remove((std::string(kReplayDir) + "/" + f + ".hwr").c_str());
  rmdir(kReplayDir);
  std::remove(".vantixstate");
  if (chdir("/") == 0) rmdir(dir);
  return 0;
}
