// Preview of a written data folder: one contact sheet of every picture, cut into frames the
// way the game cuts them (outlined and numbered), on a dark checkerboard; and one line per
// sound with its length and peak level.
#include <cmath>
#include <cstdio>
#include <cstring>

#include "tools/datagen/datagen.h"
// After our headers: the decoder header defines short macro names.
#include "stb_image.h"
#include "stb_vorbis.h"

namespace datagen {

namespace {

// Forces four channels and converts to premultiplied float, e.g. bytes (255,0,0,128) give a ≈
// 0.502 and r ≈ 0.502. On a decode failure it returns a default Canvas, which Preview detects by
// width 0.
Canvas LoadPng(const std::string& path) {
  int w = 0, h = 0, n = 0;
  unsigned char* p = stbi_load(path.c_str(), &w, &h, &n, 4);
  if (!p) return Canvas();
  Canvas c(w, h);
  for (size_t i = 0; i < size_t(w) * h; ++i) {
    float a = p[i * 4 + 3] / 255.f;
    for (int k = 0; k < 3; ++k) c.px[i * 4 + k] = p[i * 4 + k] / 255.f * a;
    c.px[i * 4 + 3] = a;
  }
  stbi_image_free(p);
  return c;
}

// Fills the text field twice: first with its value lowered by 1.2 in 80%-opaque black, then the
// coloured pass on top. The dark pass keeps labels readable over any frame.
void Label(Canvas& c, const Fonts& F, const std::string& text, float x, float y, float em,
           Rgba col) {
  Field f = F.mono.Text(text, x, y, em, 1, 0, 0, 3);
  FillShape(c, f.Bounds(), [&](float px, float py) { return f.At(px, py) - 1.2f; },
            Col(0, 0, 0, 0.8f));
  FillShape(c, f.Bounds(), [&](float px, float py) { return f.At(px, py); }, col);
}

// One-pixel rectangle: the top and bottom rows, then the left and right columns. Pixels outside
// the canvas are skipped, and the corners are drawn twice.
void Outline(Canvas& c, float x, float y, float w, float h, Rgba col) {
  for (int i = 0; i < int(w); ++i) {
    for (int yy : {int(y), int(y + h) - 1})
      if (yy >= 0 && yy < c.h && x + i >= 0 && x + i < c.w) c.Over(int(x) + i, yy, col, 1);
  }
  for (int j = 0; j < int(h); ++j) {
    for (int xx : {int(x), int(x + w) - 1})
      if (xx >= 0 && xx < c.w && y + j >= 0 && y + j < c.h) c.Over(xx, int(y) + j, col, 1);
  }
}

// Draws the frame at (sx, sy, sw, sh) of `img` scaled into (dx, dy, dw, dh), box-filtered.
void DrawFrame(Canvas& dst, const Canvas& img, int sx, int sy, int sw, int sh, float dx,
               float dy, float dw, float dh) {
  // kx and ky are source pixels per destination pixel. n samples per axis is the ceiling of the
  // larger ratio, at least 1. For example, a 256-wide frame drawn 192 wide gives kx ≈ 1.33 and n =
  // 2, so 4 samples per pixel; any enlargement uses n = 1.
  float kx = sw / dw, ky = sh / dh;
  int n = std::max(1, int(std::ceil(std::max(kx, ky))));
  for (int y = 0; y < int(dh); ++y)
    for (int x = 0; x < int(dw); ++x) {
      int tx = int(dx) + x, ty = int(dy) + y;
      if (tx < 0 || ty < 0 || tx >= dst.w || ty >= dst.h) continue;
      float acc[4] = {0, 0, 0, 0};
      for (int j = 0; j < n; ++j)
        for (int i = 0; i < n; ++i) {
          // Sub-pixel sample centres are clamped to the frame's last column and row, so rounding
          // never reads a neighbouring frame.
          int u = std::min(sx + sw - 1, sx + int((x + (i + 0.5f) / n) * kx));
          int v = std::min(sy + sh - 1, sy + int((y + (j + 0.5f) / n) * ky));
          const float* p = img.At(u, v);
          for (int k = 0; k < 4; ++k) acc[k] += p[k];
        }
      float* d = dst.At(tx, ty);
      // The averaged premultiplied sample is composited over the sheet: d = s + d·(1 − a).
      float inv = 1.f / float(n * n), a = acc[3] * inv;
      for (int k = 0; k < 3; ++k) d[k] = acc[k] * inv + d[k] * (1 - a);
      d[3] = a + d[3] * (1 - a);
    }
}

struct Peak {
  double seconds = 0;
  int peak = 0;  // largest absolute sample
  int first = 0, last = 0;
  int channels = 0, hertz = 0;
};

// Reads the whole file and walks the RIFF chunks. Only a "data" chunk after a 16-bit "fmt " chunk
// is measured; if there is none, it returns false. For example, 88200 data bytes, mono at 44100
// Hz, give 44100 samples and 1.0 s.
bool ReadWav(const std::string& path, Peak& out) {
  std::FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) return false;
  std::vector<uint8_t> b;
  uint8_t buf[4096];
  size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) b.insert(b.end(), buf, buf + n);
  std::fclose(f);
  // Little-endian readers over the byte buffer.
  auto u32 = [&](size_t o) { return uint32_t(b[o]) | b[o + 1] << 8 | b[o + 2] << 16 | uint32_t(b[o + 3]) << 24; };
  auto u16 = [&](size_t o) { return uint16_t(b[o] | b[o + 1] << 8); };
  if (b.size() < 12 || std::memcmp(&b[0], "RIFF", 4) || std::memcmp(&b[8], "WAVE", 4)) return false;
  int bits = 0;
  for (size_t o = 12; o + 8 <= b.size();) {
    uint32_t len = u32(o + 4);
    if (!std::memcmp(&b[o], "fmt ", 4)) {
      out.channels = u16(o + 10);
      out.hertz = int(u32(o + 12));
      bits = u16(o + 22);
    } else if (!std::memcmp(&b[o], "data", 4) && bits == 16 && out.channels > 0) {
      // The chunk length is clamped to the bytes actually present, so a truncated file still
      // reports what it holds.
      size_t count = std::min<size_t>(len, b.size() - o - 8) / 2;
      for (size_t i = 0; i < count; ++i) {
        int s = int16_t(u16(o + 8 + i * 2));
        out.peak = std::max(out.peak, std::abs(s));
        if (i == 0) out.first = s;
        out.last = s;
      }
      // Integer division turns interleaved samples into whole frames before dividing by the rate.
      out.seconds = double(count / out.channels) / out.hertz;
      return true;
    }
    // RIFF chunks are padded to an even size, so an odd length skips one more byte.
    o += 8 + len + (len & 1);
  }
  return false;
}

// stb_vorbis decodes the whole file into interleaved shorts. The peak covers every channel, while
// first and last come from the first channel of the first and last frames. The buffer is released
// with free.
bool ReadOgg(const std::string& path, Peak& out) {
  short* pcm = nullptr;
  int ch = 0, rate = 0;
  int frames = stb_vorbis_decode_filename(path.c_str(), &ch, &rate, &pcm);
  if (frames <= 0 || !pcm) return false;
  for (int i = 0; i < frames * ch; ++i) out.peak = std::max(out.peak, std::abs(int(pcm[i])));
  out.first = pcm[0];
  out.last = pcm[(frames - 1) * ch];
  out.seconds = double(frames) / rate;
  out.channels = ch;
  out.hertz = rate;
  free(pcm);
  return true;
}

}  // namespace

// Runs in two passes: layout sizes every item so the sheet height is known, then drawing. Missing
// images, frames outside the sheet and unreadable sounds set the result to false but never stop
// the run.
bool Preview(const std::string& dir, const std::string& pngPath, int width, const Fonts& F,
             const std::string& only) {
  const int W = 2048, pad = 16;
  // Lay every image out first to know the sheet's height.
  struct Item {
    const ImageFile* file;
    Canvas img;
    float scale, cellW, cellH;
    int cols;
  };
  std::vector<Item> items;
  bool ok = true;
  for (const ImageFile& s : ImageList()) {
    // --only keeps images whose path contains the given text anywhere.
    if (!only.empty() && !std::strstr(s.path, only.c_str())) continue;
    Item it{&s, LoadPng(dir + "/" + s.path), 1, 0, 0, 0};
    if (it.img.w == 0) {
      std::printf("missing image %s\n", s.path);
      ok = false;
      continue;
    }
    float big = float(std::max(s.frameW, s.frameH));
    // Scale depends on the larger frame side: 64 gives 1.5, 300 gives 0.75, 1024 gives 0.375.
    // Images with more than 100 frames stay at 1.
    it.scale = big >= 1024 ? 0.375f : big >= 256 ? 0.75f : big >= 100 ? 1.f : 1.5f;
    if (s.frames > 100) it.scale = 1;
    if (!only.empty()) it.scale *= 2;  // a close look at a few images
    // Six pixels add a 3-pixel margin on each side, which holds the outline drawn at +2.
    it.cellW = s.frameW * it.scale + 6;
    it.cellH = s.frameH * it.scale + 6;
    // For example, a 64-pixel frame at 1.5 gives cellW 102, and (2048 − 32) / 102 gives 19
    // columns.
    it.cols = std::max(1, int((W - 2 * pad) / it.cellW));
    items.push_back(std::move(it));
  }
  float y = pad;
  for (const Item& it : items) {
    // Rows use ceiling division; each image adds 34 pixels of title, its rows and a pad.
    int rows = (it.file->frames + it.cols - 1) / it.cols;
    y += 34 + rows * it.cellH + pad;
  }
  Canvas sheet(W, int(y));
  for (int yy = 0; yy < sheet.h; ++yy)
    for (int xx = 0; xx < W; ++xx) {
      // Checkerboard of 16-pixel squares, slightly blue.
      float g = ((xx / 16 + yy / 16) % 2) ? 0.09f : 0.12f;
      float* p = sheet.At(xx, yy);
      p[0] = p[1] = g;
      p[2] = g + 0.02f;
      p[3] = 1;
    }
  y = pad;
  for (const Item& it : items) {
    const ImageFile& s = *it.file;
    char title[160];
    std::snprintf(title, sizeof title, "%s  %dx%d frames x %d  (%dx%d)", s.path, s.frameW,
                  s.frameH, s.frames, it.img.w, it.img.h);
    Label(sheet, F, title, pad, y + 22, 22, Col(1, 0.9f, 0.5f));
    y += 34;
    // Source frames are read row-major, with perRow taken from the picture's width.
    int perRow = std::max(1, it.img.w / s.frameW);
    for (int i = 0; i < s.frames; ++i) {
      float cx = pad + (i % it.cols) * it.cellW, cy = y + (i / it.cols) * it.cellH;
      int fx = (i % perRow) * s.frameW, fy = (i / perRow) * s.frameH;
      // The break skips this image's remaining frames, but their rows stay reserved in the layout.
      if (fy + s.frameH > it.img.h) {
        std::printf("%s: frame %d outside the sheet\n", s.path, i);
        ok = false;
        break;
      }
      DrawFrame(sheet, it.img, fx, fy, s.frameW, s.frameH, cx + 3, cy + 3, s.frameW * it.scale,
                s.frameH * it.scale);
      Outline(sheet, cx + 2, cy + 2, s.frameW * it.scale + 2, s.frameH * it.scale + 2,
              Col(0.45f, 0.45f, 0.55f, 0.9f));
      if (s.frames > 1)
        Label(sheet, F, std::to_string(i), cx + 5, cy + 14, 11, Col(0.6f, 1, 0.6f));
    }
    int rows = (s.frames + it.cols - 1) / it.cols;
    y += rows * it.cellH + pad;
  }
  Canvas out = sheet;
  // Downscales by the integer factor 2048 / width, so a width of 700 gives factor 2. A width of 0,
  // or 2048 and above, keeps full size.
  if (width > 0 && width < W) out = sheet.Downscale(std::max(1, W / width));
  if (!out.WritePng(pngPath)) {
    std::fprintf(stderr, "datagen: cannot write %s\n", pngPath.c_str());
    return false;
  }
  std::printf("contact sheet: %s (%dx%d)\n", pngPath.c_str(), out.w, out.h);
  for (const SoundFile& s : SoundList()) {
    Peak p;
    std::string path = dir + "/" + s.path;
    bool is_ogg = std::strstr(s.path, ".ogg") != nullptr;
    if (!(is_ogg ? ReadOgg(path, p) : ReadWav(path, p))) {
      std::printf("%-22s unreadable\n", s.path);
      ok = false;
      continue;
    }
    // Level is relative to 32768, so a peak of 16384 is about −6.0 dBFS; silence prints −120.
    double db = p.peak > 0 ? 20 * std::log10(p.peak / 32768.0) : -120;
    std::printf("%-22s %7.3f s  %d ch  %d Hz  peak %6.1f dBFS  first %d  last %d\n", s.path,
                p.seconds, p.channels, p.hertz, db, p.first, p.last);
  }
  return ok;
}

}  // namespace datagen
