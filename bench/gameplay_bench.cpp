// The game's own cost per tick, in the real program: the host, its window and OpenGL
// context, the renderer, the mixer and the data folder beside this executable.
//
// 1. The start of a game: from choosing a difficulty to the first game frame, and on until
//    the tune has started, every update and every frame (render, swap, finish) is timed;
//    the longest of them is the stall a player could see (goal: under one 60th of a second).
// 2. The busiest scene: 51 cuddlers, every other object slot a ball or a lethal trail, 250
//    particles, the starfield and the score display, at 640 x 480 and at 1280 x 720. Before
//    every tick the world is put back as it was, so each tick does the same work. Prints the
//    update, the render pass and the swap with the raster wait in microseconds per tick, their
//    share of the 16.7 ms frame, and the fragments the rasteriser shaded for one frame (its
//    pipeline-statistics query, where the driver has one): the figure that decides the raster
//    time on a software rasteriser, and the same on every run.
// 3. The menus at 640 x 480.
// The busiest scene and each menu print where their fragments go: the screen area of each
// kind of record and image slot (bench/coverage.h).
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
#include "bench/coverage.h"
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

// Fragment-shader invocations of the frames drawn between Begin and End, from the driver's
// pipeline-statistics query; -1 where the driver has none.
class FragmentCounter {
 public:
  FragmentCounter() {
    if (!glfwExtensionSupported("GL_ARB_pipeline_statistics_query")) return;
    gen_ = reinterpret_cast<void (*)(GLsizei, GLuint*)>(glfwGetProcAddress("glGenQueries"));
    begin_ = reinterpret_cast<void (*)(GLenum, GLuint)>(glfwGetProcAddress("glBeginQuery"));
    end_ = reinterpret_cast<void (*)(GLenum)>(glfwGetProcAddress("glEndQuery"));
    get_ = reinterpret_cast<void (*)(GLuint, GLenum, GLuint*)>(
        glfwGetProcAddress("glGetQueryObjectuiv"));
    if (gen_ && begin_ && end_ && get_) gen_(1, &query_);
  }
  bool Ok() const { return query_ != 0; }
  void Begin() {
    if (Ok()) begin_(kFragments, query_);
  }
  long long End() {
    if (!Ok()) return -1;
    end_(kFragments);
    GLuint n = 0;
    get_(query_, 0x8866 /* GL_QUERY_RESULT */, &n);
    return n;
  }

 private:
  static constexpr GLenum kFragments = 0x82F4;  // GL_FRAGMENT_SHADER_INVOCATIONS_ARB
  GLuint query_ = 0;
  void (*gen_)(GLsizei, GLuint*) = nullptr;
  void (*begin_)(GLenum, GLuint) = nullptr;
  void (*end_)(GLenum) = nullptr;
  void (*get_)(GLuint, GLenum, GLuint*) = nullptr;
};

// One frame as the loop draws it, counted rather than timed: its fragments and its pixels.
struct Counted {
  long long fragments = -1;
  std::vector<uint32_t> pixels;
};
Counted CountedFrame(VtGlfwGame& host, FragmentCounter& counter) {
  Counted c;
  counter.Begin();
  host.RenderGame();
  c.fragments = counter.End();
  c.pixels.resize(size_t(DeviceWidth()) * DeviceHeight());
  glReadPixels(0, 0, DeviceWidth(), DeviceHeight(), GL_BGRA, GL_UNSIGNED_BYTE, c.pixels.data());
  glfwSwapBuffers(host.Window());
  glFinish();
  return c;
}

// The list last handed over drawn three times: every frame as its whole quad, as the renderer
// draws it (large frames in strips of cells), and with outlines as well. The fragments of
// each, and how many pixels differ from the first.
void PrintFragments(VtGlfwGame& host, FragmentCounter& counter) {
  gxtkGraphics& dev = *graphicsmod::device;
  const double screen = double(DeviceWidth()) * DeviceHeight();
  auto differ = [](const Counted& a, const Counted& b) {
    size_t n = 0;
    for (size_t i = 0; i < a.pixels.size(); ++i) n += a.pixels[i] != b.pixels[i];
    return n;
  };
  dev.cells = false;
  const Counted quads = CountedFrame(host, counter);
  dev.cells = true;
  const Counted cells = CountedFrame(host, counter);
  dev.outlines = true;
  const Counted outlines = CountedFrame(host, counter);
  dev.outlines = false;
  std::printf("  fragments per frame: whole quads %lld (%.2f screens); as drawn %lld (%.2f, "
              "%.2f of the quads', %zu pixels different); with outlines too %lld (%.2f, %zu "
              "pixels different)\n",
              quads.fragments, double(quads.fragments) / screen, cells.fragments,
              double(cells.fragments) / screen,
              double(cells.fragments) / double(std::max(1LL, quads.fragments)),
              differ(quads, cells), outlines.fragments, double(outlines.fragments) / screen,
              differ(quads, outlines));
}

// Names of the image slots the loading screen fills, for the coverage tables.
const char* const* SlotNames() {
  static const char* names[kImgSlots] = {};
  names[1] = "gfx";
  names[2] = "wave";
  names[68] = "menu";
  names[69] = "logo";
  names[70] = "part-shapefull";
  names[71] = "parts_shape";
  names[72] = "parts_smoke";
  names[73] = "parts_cluster";
  names[74] = "parts_stars";
  names[80] = "Buttons";
  names[81] = "options";
  names[82] = "scoreboard";
  names[90] = "icons";
  names[91] = "circle";
  names[95] = "KELOLogo tiles";
  names[96] = "KELOLogo";
  names[99] = "font";
  return names;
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
    host.SetDeviceWindow(640, 480, 0);
    host.SetSwapInterval(0);
    host.StartGame();
    FragmentCounter fragments;
    std::printf("renderer: %s; window 640 x 480; vsync off; fragment counts %s\n",
                reinterpret_cast<const char*>(glGetString(GL_RENDERER)),
                fragments.Ok() ? "from the pipeline-statistics query" : "not offered");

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

    // 2. The busiest scene, restored before every tick, in each window size.
    for (const auto& [w, h] : {std::pair{640, 480}, std::pair{1280, 720}}) {
      host.SetDeviceWindow(w, h, 0);
      for (int i = 0; i < 10; i++) {  // the virtual screen follows the window
        host.UpdateGame();
        TimedFrame(host);
      }
      for (int k = 0; k <= kLastObjSlot; k++) obj[k * kObjStride] = 0;
      FillBusiestScene();
      static float objSave[kObjLength], partSave[kPartFloats], plrSave[kPlrLength];
      std::memcpy(objSave, obj, sizeof obj);
      std::memcpy(partSave, part, sizeof part);
      std::memcpy(plrSave, plr, sizeof plr);
      const int parttoSave = KELO_Partto;
      std::vector<double> updates, renders, rasters, records;
      for (int i = 0; i < ticks + 11; i++) {
        std::memcpy(obj, objSave, sizeof obj);
        std::memcpy(part, partSave, sizeof part);
        std::memcpy(plr, plrSave, sizeof plr);
        KELO_Partto = parttoSave;
        KELO_EndofGame = 0;
        const double u = TimedUpdate(host);
        if (i == ticks + 10) break;  // one more update, for the counted frames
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
      std::printf("busiest scene at %d x %d (%d ticks, %.0f sprite records), median (p95) us per "
                  "tick: update %.0f (%.0f), render pass %.0f (%.0f), swap and raster %.0f "
                  "(%.0f)\n",
                  w, h, ticks, Percentile(records, 0.5), um, Percentile(updates, 0.95), rm,
                  Percentile(renders, 0.95), xm, Percentile(rasters, 0.95));
      PrintFragments(host, fragments);
      std::printf("  update + render pass: %.0f us, %.1f%% of the 16.7 ms frame (goal: under 5%%); "
                  "with the software raster wait %.0f us, %.1f%% (goal: under 100%%)\n",
                  um + rm, 100 * (um + rm) / kFrameUs, um + rm + xm,
                  100 * (um + rm + xm) / kFrameUs);
      if (w == 1280) coverage::Print("the busiest scene", w, h, SlotNames());
    }
    // 3. The menus at 640 x 480 (after the game, so the start above is measured as a player
    //    meets it): what each covers, and its fragments per frame.
    host.SetDeviceWindow(640, 480, 0);
    KELO_GameMode = 0;
    KELO_EndofGame = 0;
    KELO_Paused = 0;
    struct MenuScreen {
      const char* name;
      int page, optCred;  // KELO_MenuPos[0] (1 the main list, 2 the difficulty list), overlay
    };
    for (const MenuScreen& m : {MenuScreen{"main menu", 1, 0}, {"difficulty list", 2, 0},
                                {"options", 1, 1}, {"credits", 1, 2}, {"name entry", 1, 3}}) {
      KELO_MenuPos[0] = m.page;
      KELO_OptCred = m.optCred;
      for (int i = 0; i < 60; i++) {
        host.UpdateGame();
        TimedFrame(host);
      }
      coverage::Print(m.name, DeviceWidth(), DeviceHeight(), SlotNames());
      PrintFragments(host, fragments);
    }
    KELO_MenuPos[0] = 1;
    KELO_OptCred = 0;
    for (int i = 0; i < 30; i++) {
      host.UpdateGame();
      TimedFrame(host);
    }

    std::fflush(stdout);
  }
  std::_Exit(0);  // the devices stay live under the application object; skip their teardown
}
