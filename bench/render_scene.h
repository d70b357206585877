// The sprite scene both renderer benchmarks draw, so that they measure the same work: an
// atlas of 8 x 8 frames of 32 x 32 (discs with soft edges) and N bouncing, spinning,
// tinted sprites from a fixed seed.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

namespace scene {

constexpr int kAtlasSize = 256;

struct Sprite {
  float x, y, vx, vy, rot, spin, scale, r, g, b, a;
  int frame;
};

// RGBA pixels of the atlas, rows top to bottom.
inline void FillAtlas(uint8_t* px) {
  for (int y = 0; y < kAtlasSize; ++y)
    for (int x = 0; x < kAtlasSize; ++x) {
      int fx = x / 32, fy = y / 32;
      float dx = float(x % 32) - 15.5f, dy = float(y % 32) - 15.5f;
      float d = std::min(1.0f, std::max(0.0f, (16.0f - std::sqrt(dx * dx + dy * dy)) / 4.0f));
      uint8_t* p = px + (y * kAtlasSize + x) * 4;
      p[0] = uint8_t(80 + fx * 20);
      p[1] = uint8_t(80 + fy * 20);
      p[2] = uint8_t(255 - fx * 10);
      p[3] = uint8_t(255 * d);
    }
}

inline std::vector<Sprite> MakeSprites(int n, float minScale, float maxScale, int w, int h) {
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

inline void Step(std::vector<Sprite>& sprites, int w, int h) {
  for (auto& s : sprites) {
    s.x += s.vx;
    s.y += s.vy;
    if (s.x < 0 || s.x > float(w)) s.vx = -s.vx;
    if (s.y < 0 || s.y > float(h)) s.vy = -s.vy;
    s.rot += s.spin;
  }
}

}  // namespace scene
