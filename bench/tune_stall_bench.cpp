// The main thread's longest stall when the game's tune starts, on the real mixer (OpenAL;
// run with ALSOFT_DRIVERS=null for silence) and the real data folder beside this program.
//
// 1. As the music used to start: the whole Ogg file decoded by the call that starts it.
// 2. Decoded ahead: the loading screen asks for the tune (PrepareTune), the game runs its
//    ticks, and starting the game plays it; every framework call on the main thread is
//    timed.
// 3. Asked for cold: the tune is started with no decode ahead; the call returns at once and
//    a later tick starts it (that tick hands the samples to OpenAL).
//
// Prints the longest main-thread stall of each, in ms, over several runs (goal: under one
// 16.7 ms frame), as wall time and as the main thread's own CPU time in those calls (on a
// busy machine the wall time also counts the moments the thread waited for a core).
//   ALSOFT_DRIVERS=null build/bin/tune_stall_bench [runs]
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <ctime>
#include <thread>
#include <vector>

#include "devices/devices.h"
#include "framework/audio.h"
#include "framework/framework.h"
#include "host/glfw_game.h"
#include "host/vt_startup.h"
#include "kelo/kelo.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr auto kTick = std::chrono::microseconds(16667);
const char* const kTune = "Geometry";

double Ms(Clock::time_point a, Clock::time_point b) {
  return std::chrono::duration<double, std::milli>(b - a).count();
}

double ThreadCpuMs() {
  timespec ts{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
  return double(ts.tv_sec) * 1e3 + double(ts.tv_nsec) / 1e6;
}

// The longest call of a run: its wall time, and the longest main-thread CPU time of a call.
struct Stall {
  double wall = 0, cpu = 0;
};

// Times one call on the main thread, keeping the longest.
template <typename F>
void Timed(Stall& longest, F&& call) {
  double c0 = ThreadCpuMs();
  auto t0 = Clock::now();
  call();
  longest.wall = std::max(longest.wall, Ms(t0, Clock::now()));
  longest.cpu = std::max(longest.cpu, ThreadCpuMs() - c0);
}

// Back to no tune, with the previous run's samples deleted outside the timed calls (the
// game itself never lets go of its one tune).
void Reset() {
  StopMusic();
  keloSoundInit();
  audiomod::device->channels[kMusicChannel].sample.reset();
  FlushDiscarded();
  KELO_GameNum = 617;
  KELO_Set[0] = 7;
}

// Ticks at 60 per second until the music channel plays; the longest UpdateTunes.
void TicksUntilPlaying(Stall& longest) {
  for (int i = 0; i < 60 * 30 && MusicState() != 1; ++i) {
    Timed(longest, [] { UpdateTunes(); });
    std::this_thread::sleep_for(kTick);
  }
}

Stall DecodeOnStart() {
  Reset();
  Stall longest;
  Timed(longest, [] { PlayMusic(String(KELO_GameNum) + "/sfx/" + kTune + ".ogg", 1); });
  return longest;
}

Stall DecodedAhead() {
  Reset();
  Stall longest;
  Timed(longest, [] { PrepareTune(kTune); });
  // The rest of the loading screen: 600 ticks at most; the decode is done long before.
  for (int i = 0; i < 600 && !TuneReady(kTune); ++i) {
    Timed(longest, [] { UpdateTunes(); });
    std::this_thread::sleep_for(kTick);
  }
  Timed(longest, [] { PlayTune(kTune, 1); });
  TicksUntilPlaying(longest);
  return longest;
}

Stall AskedCold() {
  Reset();
  Stall longest;
  Timed(longest, [] { PlayTune(kTune, 1); });
  TicksUntilPlaying(longest);
  return longest;
}

void Report(const char* what, const std::vector<Stall>& runs) {
  std::vector<double> wall, cpu;
  for (const Stall& r : runs) {
    wall.push_back(r.wall);
    cpu.push_back(r.cpu);
  }
  std::sort(wall.begin(), wall.end());
  std::sort(cpu.begin(), cpu.end());
  std::printf("%-34s longest stall %7.2f ms wall (median %7.2f), %7.2f ms CPU  %s\n", what,
              wall.back(), wall[wall.size() / 2], cpu.back(),
              wall.back() < 16.7 ? "under one frame" : "MISSES A FRAME");
}

}  // namespace

int main(int argc, char** argv) {
  int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
  auto host = std::make_unique<VtGlfwGame>();  // no window: files, paths and the clock
  hostInit();
  devicesInit();
  frameworkInit();
  keloInit();
  auto audio = std::make_shared<gxtkAudio>();
  SetAudioDevice(audio);

  std::vector<Stall> before, ahead, cold;
  for (int r = 0; r < runs; ++r) {
    before.push_back(DecodeOnStart());
    ahead.push_back(DecodedAhead());
    cold.push_back(AskedCold());
    if (MusicState() != 1) {
      std::printf("the tune did not start: is the data folder beside this program?\n");
      return 1;
    }
  }
  std::printf("Starting the tune \"%s\", %d runs:\n", kTune, runs);
  Report("decoded by the call that starts it", before);
  Report("decoded ahead while loading", ahead);
  Report("asked for before any decode", cold);
  Reset();
  SetAudioDevice(nullptr);
  return 0;
}
