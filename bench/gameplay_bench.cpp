// The game's own cost per tick, in the real program: the host, its window and OpenGL
// context, the renderer, the mixer and the data folder beside this executable.
//
// 1. The start of a game: from choosing a difficulty to the first game frame, and on until
//    the tune has started, every update and every frame (render, swap, finish) is timed;
//    the longest of them is the stall a player could see (goal: under one 60th of a second).
// 2. The busiest scene: 51 cuddlers, every other object slot a ball or a lethal trail, 250
//    particles, the starfield and the score display. Before every tick the world is put back
//    as it was, so each tick does the same work. Prints the update and the render in
//    microseconds per tick and their share of the 16.7 ms frame (goal: under 5%).
//
// Needs a display: xvfb-run -a -s "-screen 0 1920x1080x24" build/bin/gameplay_bench [ticks]
#include <GL/gl.h>
#include <GLFW/glfw3.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <vector>

#include "framework/app.h"
#include "game/game_init.h"
#include "game/gameplay.h"
#include "game/my_game.h"
#include "game/world.h"
#include "host/glfw_game.h"
#include "bench/busiest_scene.h"
#include "kelo/kelo.h"
#include "kelo/draw.h"
#include "kelo/particles.h"
#include "kelo/sound.h"
#include "kelo/state.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr double kFrameUs = 1e6 / 60;

double Us(Clock::time_point a, Clock::time_point b) {
  return std::chrono::duration<double, std::micro>(b - a).count();
}

// One update as the host's loop runs it; its duration in microseconds.
double TimedUpdate(VtGlfwGame& host) {
  auto t0 = Clock::now();
  host.UpdateGame();
  return Us(t0, Clock::now());
}

// One frame: the render pass (our code and the driver taking the batches), then the swap
// and the wait for the rasteriser, so its work is counted too. Under Mesa's software
// rasteriser the second part is CPU work that a graphics card would do.
struct FrameTime {
  double render = 0, raster = 0;
  double total() const { return render + raster; }
};
FrameTime TimedFrame(VtGlfwGame& host) {
  auto t0 = Clock::now();
  host.RenderGame();
  auto t1 = Clock::now();
  glfwSwapBuffers(host.Window());
  glFinish();
  return {Us(t0, t1), Us(t1, Clock::now())};
}

double Percentile(std::vector<double> v, double p) {
  std::sort(v.begin(), v.end());
  return v[std::min(v.size() - 1, size_t(double(v.size()) * p))];
}

}  // namespace

int main(int argc, char** argv) {
  const int ticks = argc > 1 ? std::max(10, std::atoi(argv[1])) : 600;
  if (!glfwInit()) {
    std::printf("gameplay_bench needs a display (run it under xvfb-run)\n");
    return 1;
  }
  // The profile and any saved state stay out of the caller's folder.
  auto dir = std::filesystem::temp_directory_path() / "gameplay_bench";
  std::filesystem::create_directories(dir);
  std::filesystem::current_path(dir);
  {
    VtGlfwGame host;
    gameInitModules();
    keloInit();
    gameInit();
    new MyGame();  // registers itself with the host; lives until the process ends
    host.SetDeviceWindow(1024, 768, 0);
    host.SetSwapInterval(0);
    host.StartGame();
    std::printf("renderer: %s; window 1024 x 768; vsync off\n",
                reinterpret_cast<const char*>(glGetString(GL_RENDERER)));

    // Through the loading screen to the menu, as fast as it goes.
    for (int i = 0; i < 2000 && KELO_Loader != 0; i++) {
      host.UpdateGame();
      if (i % 8 == 0) TimedFrame(host);
    }
    for (int i = 0; i < 30; i++) {
      host.UpdateGame();
      TimedFrame(host);
    }

    // The world reset every game start does (the 20 MB grid among it), alone.
    auto f0 = Clock::now();
    FlushGame();
    const double flushUs = Us(f0, Clock::now());

    // 1. Choosing Normal, as the difficulty list does, then every step to the tune's start.
    KELO_GameType = 2;
    KELO_GameMode = 11;
    double longest = 0, toFirstFrame = 0;
    int firstGameFrame = -1, tuneTicks = -1;
    double longestCpu = 0;
    std::printf("start of a game, tick by tick (update / render pass / swap and raster, us):\n ");
    for (int i = 0; i < 600; i++) {
      const double u = TimedUpdate(host);
      const FrameTime f = TimedFrame(host);
      std::printf(" %.0f/%.0f/%.0f", u, f.render, f.raster);
      longest = std::max({longest, u, f.total()});
      longestCpu = std::max({longestCpu, u, f.render});
      if (firstGameFrame < 0) toFirstFrame += u + f.total();
      if (firstGameFrame < 0 && KELO_GameMode == 10 && i > 0) firstGameFrame = i;
      if (KELO_MusicPlaying == 1 && TuneReady(KELO_LastTune)) {
        tuneTicks = i;
        break;
      }
    }
    std::printf("\nstart of a game: first game frame after %d updates, %.0f us in all; "
                "tune started after %d ticks\n"
                "  longest main-thread step %.0f us with the raster wait (%.0f%% of a frame), "
                "%.0f us without it (%.0f%%; goal under 100%%)\n",
                firstGameFrame + 1, toFirstFrame, tuneTicks + 1, longest,
                100 * longest / kFrameUs, longestCpu, 100 * longestCpu / kFrameUs);
    std::printf("  the world reset alone (FlushGame): %.0f us\n", flushUs);

    // 2. The busiest scene, restored before every tick.
    for (int k = 0; k <= kLastObjSlot; k++) obj[k * kObjStride] = 0;
    FillBusiestScene();
    static float objSave[kObjLength], partSave[kPartFloats], plrSave[kPlrLength];
    std::memcpy(objSave, obj, sizeof obj);
    std::memcpy(partSave, part, sizeof part);
    std::memcpy(plrSave, plr, sizeof plr);
    const int parttoSave = KELO_Partto;
    std::vector<double> updates, renders, rasters, records;
    for (int i = 0; i < ticks + 10; i++) {
      std::memcpy(obj, objSave, sizeof obj);
      std::memcpy(part, partSave, sizeof part);
      std::memcpy(plr, plrSave, sizeof plr);
      KELO_Partto = parttoSave;
      KELO_EndofGame = 0;
      const double u = TimedUpdate(host);
      const FrameTime f = TimedFrame(host);
      if (i >= 10) {
        updates.push_back(u);
        renders.push_back(f.render);
        rasters.push_back(f.raster);
        records.push_back(Bufferup);
      }
    }
    const double um = Percentile(updates, 0.5), rm = Percentile(renders, 0.5),
                 xm = Percentile(rasters, 0.5);
    std::printf("busiest scene (%d ticks, %.0f sprite records), median (p95) us per tick: "
                "update %.0f (%.0f), render pass %.0f (%.0f), swap and raster %.0f (%.0f)\n",
                ticks, Percentile(records, 0.5), um, Percentile(updates, 0.95), rm,
                Percentile(renders, 0.95), xm, Percentile(rasters, 0.95));
    std::printf("  update + render pass: %.0f us, %.1f%% of the 16.7 ms frame (goal: under 5%%); "
                "with the software raster wait %.1f%%\n",
                um + rm, 100 * (um + rm) / kFrameUs, 100 * (um + rm + xm) / kFrameUs);
    std::fflush(stdout);
  }
  std::_Exit(0);  // the devices stay live under the application object; skip their teardown
}
