// The scene of render_bench drawn with another 2-D library from Debian (SFML, its vertex
// array path: one array of quads per frame, one texture), for a comparison on the same
// machine in the same run. Same sprites, same atlas, same window size, vsync off; prints
// the same table. Built only when libsfml-dev is installed.
//   render_sfml [seconds per case, default 1.5] [width] [height]
#include <SFML/Graphics.hpp>
#include <SFML/OpenGL.hpp>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <vector>

#include "render_scene.h"

namespace {

using scene::Sprite;

sf::Texture MakeAtlas() {
  const int size = scene::kAtlasSize;
  std::vector<sf::Uint8> px(size * size * 4);
  scene::FillAtlas(px.data());
  sf::Image image;
  image.create(size, size, px.data());
  sf::Texture texture;
  texture.loadFromImage(image);
  return texture;
}

// Four corners of a 32 × 32 frame rotated (counter-clockwise on screen) and scaled about
// its centre, as the graphics module places them.
void Fill(sf::Vertex* v, const Sprite& s) {
  double a = double(s.rot * 0.017453292f);
  float c = float(std::cos(a)), sn = float(std::sin(a));
  float ix = c * s.scale, iy = -sn * s.scale, jx = sn * s.scale, jy = c * s.scale;
  const float lx[4] = {-16, 16, 16, -16}, ly[4] = {-16, -16, 16, 16};
  float u0 = float((s.frame % 8) * 32), v0 = float((s.frame / 8) * 32);
  const float tu[4] = {u0, u0 + 32, u0 + 32, u0}, tv[4] = {v0, v0, v0 + 32, v0 + 32};
  sf::Color color(sf::Uint8(s.r), sf::Uint8(s.g), sf::Uint8(s.b), sf::Uint8(s.a * 255));
  for (int i = 0; i < 4; ++i) {
    v[i].position = {lx[i] * ix + ly[i] * jx + s.x, lx[i] * iy + ly[i] * jy + s.y};
    v[i].texCoords = {tu[i], tv[i]};
    v[i].color = color;
  }
}

}  // namespace

int main(int argc, char** argv) {
  double seconds = argc > 1 ? std::atof(argv[1]) : 1.5;
  int w = argc > 2 ? std::atoi(argv[2]) : 800;
  int h = argc > 3 ? std::atoi(argv[3]) : 600;
  sf::RenderWindow window(sf::VideoMode(unsigned(w), unsigned(h)), "render_sfml", sf::Style::Titlebar);
  window.setVerticalSyncEnabled(false);
  sf::Texture atlas = MakeAtlas();
  sf::RenderStates states(&atlas);
  states.blendMode = sf::BlendAlpha;

  std::printf("SFML vertex array of quads; renderer: %s; window %d x %d; vsync off\n",
              reinterpret_cast<const char*>(glGetString(GL_RENDERER)), w, h);
  std::printf("%-6s %6s %10s %10s %11s %13s %12s %7s\n", "scene", "N", "median ms", "p95 ms",
              "draw calls", "state changes", "sprites/s", "frames");
  struct Scene { const char* name; float minScale, maxScale; } scenes[] = {
      {"full", 0.5f, 2.0f},
      {"tiny", 1.0f / 32, 4.0f / 32},
  };
  sf::VertexArray quads(sf::Quads);
  for (const Scene& scene : scenes) {
    for (int n : {1000, 5000, 20000}) {
      auto sprites = scene::MakeSprites(n, scene.minScale, scene.maxScale, w, h);
      quads.resize(size_t(n) * 4);
      std::vector<double> times;
      auto start = std::chrono::steady_clock::now();
      for (int frame = 0;; ++frame) {
        auto t0 = std::chrono::steady_clock::now();
        window.clear(sf::Color::Black);
        for (size_t i = 0; i < sprites.size(); ++i) Fill(&quads[i * 4], sprites[i]);
        window.draw(quads, states);
        window.display();
        glFinish();
        auto t1 = std::chrono::steady_clock::now();
        sf::Event event;
        while (window.pollEvent(event)) {
        }
        scene::Step(sprites, w, h);
        if (frame >= 3) times.push_back(std::chrono::duration<double, std::milli>(t1 - t0).count());
        double elapsed = std::chrono::duration<double>(t1 - start).count();
        if (times.size() >= 10 && (elapsed >= seconds || times.size() >= 300)) break;
      }
      std::sort(times.begin(), times.end());
      double median = times[times.size() / 2];
      double p95 = times[std::min(times.size() - 1, size_t(double(times.size()) * 0.95))];
      std::printf("%-6s %6d %10.3f %10.3f %11d %13s %12.0f %7d\n", scene.name, n, median, p95, 1,
                  "-", double(n) / (median / 1000.0), int(times.size()));
      std::fflush(stdout);
    }
  }
  return 0;
}
