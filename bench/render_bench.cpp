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

namespace {

struct Sprite {
  float x, y, vx, vy, rot, spin, scale, r, g, b, a;
  int frame;
};

std::shared_ptr<Image> MakeAtlas() {
  // 8 × 8 frames of 32 × 32: each a disc of its own colour with a soft, transparent edge.
  const int size = 256;
  VtBuffer px(static_cast<uint8_t*>(std::malloc(size * size * 4)));
  for (int y = 0; y < size; ++y)
    for (int x = 0; x < size; ++x) {
      int fx = x / 32, fy = y / 32;
      float dx = float(x % 32) - 15.5f, dy = float(y % 32) - 15.5f;
      float d = std::min(1.0f, std::max(0.0f, (16.0f - std::sqrt(dx * dx + dy * dy)) / 4.0f));
      uint8_t* p = px.get() + (y * size + x) * 4;
      p[0] = uint8_t(80 + fx * 20);
      p[1] = uint8_t(80 + fy * 20);
      p[2] = uint8_t(255 - fx * 10);
      p[3] = uint8_t(255 * d);
    }
  auto surface = std::make_shared<gxtkSurface>();
  surface->SetData(std::move(px), size, size, 4);
  surface->Bind();
  return std::make_shared<Image>()->Init2(surface, 0, 0, 32, 32, 64, Image::HandleAtCentre,
                                          nullptr, 0, 0, size, size);
}

std::vector<Sprite> MakeSprites(int n, float minScale, float maxScale, int w, int h) {
  std::mt19937 rng(1234);
  std::uniform_real_distribution<float> u(0, 1);
  std::vector<Sprite> out(static_cast<size_t>(n));
  for (auto& s : out) {
    s.x = u(rng) * float(w);
    s.y = u(rng) * float(h);
    s.vx = (u(rng) - 0.5f) * 4;
    s.vy = (u(rng) - 0.5f) * 4;
    s.rot = u(rng) * 360;
    s.spin = (u(rng) - 0.5f) * 10;
    s.scale = minScale + u(rng) * (maxScale - minScale);
    s.r = 128 + u(rng) * 127;
    s.g = 128 + u(rng) * 127;
    s.b = 128 + u(rng) * 127;
    s.a = 0.3f + u(rng) * 0.7f;
    s.frame = int(u(rng) * 64) & 63;
  }
  return out;
}

void Step(std::vector<Sprite>& sprites, int w, int h) {
  for (auto& s : sprites) {
    s.x += s.vx;
    s.y += s.vy;
    if (s.x < 0 || s.x > float(w)) s.vx = -s.vx;
    if (s.y < 0 || s.y > float(h)) s.vy = -s.vy;
    s.rot += s.spin;
  }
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
    Step(sprites, w, h);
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
        auto sprites = MakeSprites(n, scene.minScale, scene.maxScale, w, h);
        Result r = RunCase(host, *dev, atlas, sprites, seconds, w, h);
        std::printf("%-6s %6d %10.3f %10.3f %11d %13d %12.0f %7d %15.3f\n", scene.name, n,
                    r.medianMs, r.p95Ms, r.drawCalls, r.stateChanges,
                    double(n) / (r.medianMs / 1000.0), r.frames, r.submitUs);
        std::fflush(stdout);
      }
    }
    auto sprites = MakeSprites(20000, 1.0f / 32, 4.0f / 32, w, h);
    std::printf("batcher alone (vertices written, nothing sent): %.1f ns per sprite\n",
                BatcherOnlyNs(*dev, atlas, sprites));
    atlas.reset();
    SetGraphicsDevice(nullptr);
    glfwDestroyWindow(host.Window());
  }
  glfwTerminate();
  return 0;
}
