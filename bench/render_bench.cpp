// Sprite throughput of the renderer through the graphics module: N sprites per frame, each
// rotated, scaled, tinted and alpha-blended, all from one atlas of 32 × 32 frames, vsync
// off. Two scenes: full-size sprites (scale 0.5 to 2, the fill dominates) and tiny ones
// (1 to 4 pixels, the per-triangle and per-state costs show).
//
// Prints per scene and N: median and 95th-percentile frame time, draw calls and GL state
// changes per frame, sprites per second at the median, the time of the drawing calls per
// sprite (the batcher plus the driver's vertex work), and the batcher's own CPU cost.
// Needs a display (xvfb-run).
//   render_bench [seconds per case, default 1.5] [width] [height]
#include <GL/gl.h>
#include <GLFW/glfw3.h>

#include <algorithm>
#include <cmath>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <vector>

#include "framework/app.h"
#include "framework/graphics.h"
#include "host/glfw_game.h"
#include "render_scene.h"

namespace {

using scene::Sprite;

std::shared_ptr<Image> MakeAtlas() {
  // 8 × 8 frames of 32 × 32: each a disc of its own colour with a soft, transparent edge.
  const int size = scene::kAtlasSize;
  VtBuffer px(static_cast<uint8_t*>(std::malloc(size * size * 4)));
  scene::FillAtlas(px.get());
  auto surface = std::make_shared<gxtkSurface>();
  surface->SetData(std::move(px), size, size, 4);
  surface->Bind();
  return std::make_shared<Image>()->Init2(surface, 0, 0, 32, 32, 64, Image::HandleAtCentre,
                                          nullptr, 0, 0, size, size);
}

struct Result {
  double medianMs, p95Ms, submitUs;  // submitUs: median time of the drawing calls per sprite
  int drawCalls, stateChanges, frames;
};

Result RunCase(VtGlfwGame& host, gxtkGraphics& dev, const std::shared_ptr<Image>& atlas,
               std::vector<Sprite>& sprites, double seconds, int w, int h) {
  std::vector<double> times, submits;
  int drawCalls = 0, stateChanges = 0;
  auto start = std::chrono::steady_clock::now();
  for (int frame = 0;; ++frame) {
    auto t0 = std::chrono::steady_clock::now();
    dev.BeginRender();
    BeginRender();
    Cls(0, 0, 0);
    for (const auto& s : sprites) {
      SetColor(s.r, s.g, s.b);
      SetAlpha(s.a);
      DrawImage2(atlas, s.x, s.y, s.rot, s.scale, s.scale, s.frame);
    }
    EndRender();
    dev.EndRender();
    auto tSubmit = std::chrono::steady_clock::now();
    glfwSwapBuffers(host.Window());
    glFinish();  // count the rasterising, not only the submission
    auto t1 = std::chrono::steady_clock::now();
    drawCalls = dev.DrawCalls();
    stateChanges = dev.StateChanges();
    scene::Step(sprites, w, h);
    if (frame >= 3) {
      times.push_back(std::chrono::duration<double, std::milli>(t1 - t0).count());
      submits.push_back(std::chrono::duration<double, std::micro>(tSubmit - t0).count());
    }
    double elapsed = std::chrono::duration<double>(t1 - start).count();
    if (times.size() >= 10 && (elapsed >= seconds || times.size() >= 300)) break;
  }
  std::sort(times.begin(), times.end());
  std::sort(submits.begin(), submits.end());
  Result r;
  r.submitUs = submits[submits.size() / 2] / double(sprites.size());
  r.medianMs = times[times.size() / 2];
  r.p95Ms = times[std::min(times.size() - 1, size_t(double(times.size()) * 0.95))];
  r.drawCalls = drawCalls;
  r.stateChanges = stateChanges;
  r.frames = int(times.size());
  return r;
}

// The batcher alone: the same calls, but the pending vertices are dropped before the
// buffer fills, so nothing is sent to OpenGL. Nanoseconds per sprite, best of 5 passes.
double BatcherOnlyNs(gxtkGraphics& dev, const std::shared_ptr<Image>& atlas,
                     const std::vector<Sprite>& sprites) {
  double best = 1e30;
  for (int pass = 0; pass < 5; ++pass) {
    dev.BeginRender();
    BeginRender();
    auto t0 = std::chrono::steady_clock::now();
    int k = 0;
    for (const auto& s : sprites) {
      SetColor(s.r, s.g, s.b);
      SetAlpha(s.a);
      DrawImage2(atlas, s.x, s.y, s.rot, s.scale, s.scale, s.frame);
      if (++k == 255) {
        dev.batchCount = 0;
        k = 0;
      }
    }
    auto t1 = std::chrono::steady_clock::now();
    dev.batchCount = 0;
    EndRender();
    best = std::min(best, std::chrono::duration<double, std::nano>(t1 - t0).count());
  }
  return best / double(sprites.size());
}

}  // namespace

int main(int argc, char** argv) {
  double seconds = argc > 1 ? std::atof(argv[1]) : 1.5;
  int w = argc > 2 ? std::atoi(argv[2]) : 800;
  int h = argc > 3 ? std::atoi(argv[3]) : 600;
  if (!glfwInit()) {
    std::printf("render_bench needs a display (run it under xvfb-run)\n");
    return 1;
  }
  {
    VtGlfwGame host;
    host.SetSwapInterval(0);
    host.SetDeviceWindow(w, h, 0);
    appInit();
    graphicsInit();
    ValidateDeviceWindow(false);
    auto dev = std::make_shared<gxtkGraphics>();
    SetGraphicsDevice(dev);
    auto atlas = MakeAtlas();

    std::printf("renderer: %s; window %d x %d; vsync off\n",
                reinterpret_cast<const char*>(glGetString(GL_RENDERER)), w, h);
    std::printf("%-6s %6s %10s %10s %11s %13s %12s %7s %15s\n", "scene", "N", "median ms",
                "p95 ms", "draw calls", "state changes", "sprites/s", "frames",
                "submit us/spr");
    struct Scene { const char* name; float minScale, maxScale; } scenes[] = {
        {"full", 0.5f, 2.0f},
        {"tiny", 1.0f / 32, 4.0f / 32},
    };
    for (const Scene& scene : scenes) {
      for (int n : {1000, 5000, 20000}) {
        auto sprites = scene::MakeSprites(n, scene.minScale, scene.maxScale, w, h);
        Result r = RunCase(host, *dev, atlas, sprites, seconds, w, h);
        std::printf("%-6s %6d %10.3f %10.3f %11d %13d %12.0f %7d %15.3f\n", scene.name, n,
                    r.medianMs, r.p95Ms, r.drawCalls, r.stateChanges,
                    double(n) / (r.medianMs / 1000.0), r.frames, r.submitUs);
        std::fflush(stdout);
      }
    }
    auto sprites = scene::MakeSprites(20000, 1.0f / 32, 4.0f / 32, w, h);
    std::printf("batcher alone (vertices written, nothing sent): %.1f ns per sprite\n",
                BatcherOnlyNs(*dev, atlas, sprites));
    atlas.reset();
    SetGraphicsDevice(nullptr);
    glfwDestroyWindow(host.Window());
  }
  glfwTerminate();
  return 0;
}
