// Soak of simulated play: the whole game on the headless test host at full speed, games back
// to back over the three difficulties, each started from the menu and ended by its own game
// over, with a scripted player on the keys. After every game, back at the menu, it samples
// resident memory, heap in use (mallinfo2), threads and descriptors; at the end it prints
// the samples and their slope after the warm-up.
//
//   ALSOFT_DRIVERS=null build/bench/soak_play [minutes] [--check]
//
// --check: exit 1 when a game leaves a thread or descriptor more than at the start.
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>
#include <vector>

#include "bench/soak_sample.h"
#include "game/my_game.h"
#include "kelo/kelo.h"
#include "kelo/sound.h"
#include "kelo/state.h"
#include "support/kelo/test_host.h"

namespace {

using Clock = std::chrono::steady_clock;

// Holds fire most of the time and a direction for 5 to 45 ticks, from its own numbers so
// the game's stream stays the game's.
class KeyPlayer {
 public:
  explicit KeyPlayer(TestHost& host, uint32_t seed) : host_(host), state_(seed | 1) {}
  void Act() {
    if (--hold_ > 0) return;
    hold_ = 5 + int(Next() * 40);
    Set('Z', Next() < 0.85f);
    const int dir = int(Next() * 5);  // none, or one of the arrows
    for (int k = 0; k < 4; k++) Set(kArrows[k], dir == k + 1);
  }
  void ReleaseAll() {
    Set('Z', false);
    for (int k : kArrows) Set(k, false);
  }

 private:
  static constexpr int kArrows[4] = {KEY_LEFT, KEY_UP, KEY_RIGHT, KEY_DOWN};
  float Next() {
    state_ = state_ * 1103515245u + 12345u;
    return float(state_ >> 8) / 16777216.0f;
  }
  void Set(int key, bool down) {
    bool& was = down_[key & 511];
    if (was == down) return;
    was = down;
    down ? host_.Press(key) : host_.Release(key);
  }
  TestHost& host_;
  uint32_t state_;
  int hold_ = 0;
  bool down_[512] = {};
};

class Soak {
 public:
  Soak() {
    // The recording device makes 1024-square surfaces unless told; the menu's backdrop
    // needs its real sheet.
    host_.Graphics().SetSurfaceSize("vantix://data/617/menu.png", 2048, 2048);
    host_.Start<MyGame>();
  }

  void ToMenu() {
    host_.Ticks(70);
    Tap(KEY_SPACE);  // fire ends loading after tick 60
    for (int i = 0; i < 700 && KELO_Loader != 0; i++) host_.Tick();
    host_.Ticks(30);
    // The game's tune is decoded on a thread of its own from the loading screen on; the
    // counts to come back to are those after it.
    const auto end = Clock::now() + std::chrono::seconds(60);
    while (!TuneReady(String("Geometry")) && Clock::now() < end) {
      host_.Tick();
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
  }

  // One game from the menu to the menu; false when it did not get there.
  bool PlayOne(int difficulty, uint32_t seed) {
    if (KELO_MenuPos[0] != 2) Tap('Z');  // "Start Game" opens the difficulty list
    for (int i = 0; i < 3 && KELO_MenuPos[2] < difficulty - 1; i++) Tap(KEY_DOWN);
    for (int i = 0; i < 3 && KELO_MenuPos[2] > difficulty - 1; i++) Tap(KEY_UP);
    Tap('Z');
    host_.Ticks(2);
    if (KELO_GameMode != 10) return false;
    KeyPlayer player(host_, seed);
    // A quarter of an hour of play at most; the game-over sequence then leads back.
    for (int t = 0; t < 60 * 60 * 15 && KELO_GameMode == 10 && KELO_EndofGame == 0; t++) {
      player.Act();
      host_.Tick();
    }
    player.ReleaseAll();
    for (int t = 0; t < 60 * 30 && (KELO_GameMode != 0 || KELO_EndofGame != 0); t++)
      host_.Tick();
    return KELO_GameMode == 0;
  }

  // Lets pending work finish (a score request's completions come in ticks, a tune's decode
  // on its own thread) until the thread and descriptor counts hold still for half a second.
  SoakSample Settle(double minutes) {
    SoakSample s = SoakSelf(minutes);
    auto still = Clock::now();
    const auto end = Clock::now() + std::chrono::seconds(5);
    while (Clock::now() < end) {
      host_.Tick();
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
      SoakSample n = SoakSelf(minutes);
      if (n.threads != s.threads || n.fds != s.fds) still = Clock::now();
      s = n;
      if (Clock::now() - still > std::chrono::milliseconds(500)) break;
    }
    return s;
  }

 private:
  void Tap(int key) {
    host_.Press(key);
    host_.Tick();
    host_.Release(key);
    host_.Tick();
  }

  TestHost host_;
};

}  // namespace

int main(int argc, char** argv) {
  double minutes = 1;
  bool check = false;
  for (int i = 1; i < argc; i++) {
    if (std::strcmp(argv[i], "--check") == 0)
      check = true;
    else
      minutes = std::atof(argv[i]);
  }
  if (minutes <= 0) {
    std::fprintf(stderr, "usage: soak_play [minutes] [--check]\n");
    return 2;
  }
  // Warm-up: the first minute, or the first third of a shorter run.
  const double warm = std::min(1.0, minutes / 3);

  Soak soak;
  const auto t0 = Clock::now();
  auto elapsed = [&] { return std::chrono::duration<double>(Clock::now() - t0).count() / 60; };
  soak.ToMenu();
  // Room for every sample up front (a game takes over a tenth of a second), written once so
  // that its pages are resident from the start: otherwise the list filling its pages shows
  // as resident memory growing by its 32 bytes a game.
  std::vector<SoakSample> samples(size_t(minutes * 60 * 10) + 16);
  samples.clear();  // keeps the room
  samples.push_back(soak.Settle(elapsed()));
  SoakPrintHeader();
  SoakPrint(0, samples[0]);
  int status = 0, games = 0;
  while (elapsed() < minutes) {
    const int difficulty = 1 + games % 3;
    if (!soak.PlayOne(difficulty, 1000u + uint32_t(games))) {
      std::printf("game %d (difficulty %d) did not return to the menu\n", games + 1, difficulty);
      return 1;
    }
    games++;
    samples.push_back(soak.Settle(elapsed()));
    SoakPrint(games, samples.back());
    const SoakSample &a = samples.front(), &b = samples.back();
    if (b.threads != a.threads || b.fds != a.fds) {
      std::printf("game %d left %d threads and %d descriptors (start: %d and %d)\n", games,
                  b.threads, b.fds, a.threads, a.fds);
      if (check) status = 1;
    }
  }
  std::printf("%d games in %.2f min\n", games, elapsed());
  SoakPrintSummary(samples, warm);
  return status;
}
