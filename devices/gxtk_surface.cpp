#include "devices/gxtk_surface.h"

#include <GL/gl.h>
#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "host/vt_game.h"

bool gxtkSurface::refuseNonPowerOfTwo = false;

// Every texture binding of the program goes through this unit, so it can remember which
// texture is current in which context; a context knows only the binding made in it.
static uint32_t g_boundTexture = 0;
static int g_boundSeq = 0;

void surfaceInit() {
  gxtkSurface::refuseNonPowerOfTwo = false;
  g_boundTexture = 0;
  g_boundSeq = 0;
}

static void BindTexture(uint32_t texture) {
  glBindTexture(GL_TEXTURE_2D, texture);
  g_boundTexture = texture;
  g_boundSeq = vtGraphicsSeq;
}

bool gxtkSurface::IsBound(const gxtkSurface* s) {
  return s->textureSeq == vtGraphicsSeq && g_boundSeq == vtGraphicsSeq &&
         g_boundTexture == s->texture;
}

int gxtkSurface::FormatOfDepth(int depth) {
  switch (depth) {
    case 1: return GL_LUMINANCE;
    case 2: return GL_LUMINANCE_ALPHA;
    case 3: return GL_RGB;
    case 4: return GL_RGBA;
    default: return 0;
  }
}

void gxtkSurface::Premultiply(uint8_t* p, int width, int height, int depth) {
  if (!p || width <= 0 || height <= 0) return;
  size_t n = size_t(width) * size_t(height);
  if (depth == 2) {
    for (size_t i = 0; i < n; ++i, p += 2) p[0] = uint8_t(p[0] * p[1] / 255);
  } else if (depth == 4) {
    for (size_t i = 0; i < n; ++i, p += 4) {
      unsigned a = p[3];
      p[0] = uint8_t(p[0] * a / 255);
      p[1] = uint8_t(p[1] * a / 255);
      p[2] = uint8_t(p[2] * a / 255);
    }
  }
}

gxtkSurface::~gxtkSurface() { DeleteTexture(); }

void gxtkSurface::DeleteTexture() {
  if (textureSeq != vtGraphicsSeq || textureSeq < 0) return;
  GLuint name = texture;
  glDeleteTextures(1, &name);
  // Deleting the bound texture reverts the binding to 0; names are reused afterwards.
  if (g_boundSeq == vtGraphicsSeq && g_boundTexture == texture) g_boundTexture = 0;
  textureSeq = -1;
}

int gxtkSurface::Discard() {
  DeleteTexture();
  pixels.reset();
  outlines.clear();
  alphaCounts.clear();
  return 0;
}

void gxtkSurface::SetData(VtBuffer data, int w, int h, int d) {
  pixels = std::move(data);
  outlines.clear();
  alphaCounts.clear();
  width = w;
  height = h;
  depth = d;
  glFormat = FormatOfDepth(d);
  Premultiply(pixels.get(), w, h, d);
}

static int PowerOfTwoAtLeast(int n) {
  int p = 1;
  while (p < n && p < (1 << 30)) p <<= 1;
  return p;
}

void gxtkSurface::Bind() {
  if (vtGraphicsSeq == 0) return;
  if (textureSeq == vtGraphicsSeq) {
    BindTexture(texture);
    return;
  }
  textureSeq = vtGraphicsSeq;
  GLuint name = 0;
  glGenTextures(1, &name);
  texture = name;
  BindTexture(texture);

  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);

  // An error left over from earlier calls must not pass for a refused size.
  for (int i = 0; i < 16 && glGetError() != GL_NO_ERROR; ++i) {
  }
  int tw = width, th = height;
  glTexImage2D(GL_TEXTURE_2D, 0, glFormat, tw, th, 0, glFormat, GL_UNSIGNED_BYTE, nullptr);
  bool refused = glGetError() != GL_NO_ERROR;
  if (refuseNonPowerOfTwo && (tw != PowerOfTwoAtLeast(tw) || th != PowerOfTwoAtLeast(th)))
    refused = true;
  if (refused) {
    tw = PowerOfTwoAtLeast(width);
    th = PowerOfTwoAtLeast(height);
    glTexImage2D(GL_TEXTURE_2D, 0, glFormat, tw, th, 0, glFormat, GL_UNSIGNED_BYTE, nullptr);
  }
  textureWidth = tw;
  textureHeight = th;
  uScale = 1.0f / float(tw);
  vScale = 1.0f / float(th);

  if (pixels) {
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, width, height, glFormat, GL_UNSIGNED_BYTE,
                    pixels.get());
  }
}

void gxtkSurface::SetSubData(int x, int y, int w, int h, const uint32_t* src, int pitch) {
  if (glFormat != GL_RGBA || !src) return;
  // Clip to the surface: a rectangle reaching outside it must not write past the store.
  // (Sums in 64 bits: a far-off rectangle must not overflow into the surface.)
  int x0 = std::max(x, 0), y0 = std::max(y, 0);
  long long x1 = std::min<long long>((long long)x + w, width);
  long long y1 = std::min<long long>((long long)y + h, height);
  if (x0 >= x1 || y0 >= y1) return;
  outlines.clear();
  alphaCounts.clear();
  src += (ptrdiff_t(y0) - y) * pitch + (ptrdiff_t(x0) - x);
  x = x0;
  y = y0;
  w = int(x1 - x0);
  h = int(y1 - y0);

  if (!pixels) {
    // Zeroed rather than left undefined, so unwritten texels are transparent.
    pixels.reset(static_cast<uint8_t*>(std::calloc(size_t(width) * size_t(height), 4)));
    if (!pixels) return;
  }
  for (int r = 0; r < h; ++r) {
    const uint32_t* s = src + ptrdiff_t(r) * pitch;
    uint8_t* d = pixels.get() + (size_t(y + r) * size_t(width) + size_t(x)) * 4;
    for (int c = 0; c < w; ++c, d += 4) {
      uint32_t v = s[c];
      unsigned a = v >> 24;
      d[0] = uint8_t(((v >> 16) & 255) * a / 255);
      d[1] = uint8_t(((v >> 8) & 255) * a / 255);
      d[2] = uint8_t((v & 255) * a / 255);
      d[3] = uint8_t(a);
    }
  }
  if (textureSeq != vtGraphicsSeq) return;  // the next Bind uploads the whole store
  BindTexture(texture);
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  if (w == width) {
    glTexSubImage2D(GL_TEXTURE_2D, 0, x, y, w, h, GL_RGBA, GL_UNSIGNED_BYTE,
                    pixels.get() + size_t(y) * size_t(width) * 4);
  } else {
    for (int r = 0; r < h; ++r)
      glTexSubImage2D(GL_TEXTURE_2D, 0, x, y + r, w, 1, GL_RGBA, GL_UNSIGNED_BYTE,
                      pixels.get() + (size_t(y + r) * size_t(width) + size_t(x)) * 4);
  }
}

const gxtkOutline& gxtkSurface::OutlineOf(int x, int y, int w, int h) {
  static const gxtkOutline kWhole;
  if (!pixels) return kWhole;
  // Frames of a surface lie inside it, so 16 bits per number tell them apart; anything else
  // is drawn whole.
  if ((x | y | w | h) < 0 || ((x | y | w | h) >> 16) != 0) return kWhole;
  const uint64_t key = uint64_t(x) | uint64_t(y) << 16 | uint64_t(w) << 32 | uint64_t(h) << 48;
  auto it = outlines.find(key);
  if (it == outlines.end())
    it = outlines.emplace(key, gxtkOutlineOf(pixels.get(), width, height, depth, x, y, w, h))
             .first;
  return it->second;
}

bool gxtkSurface::AnyAlpha(int x0, int y0, int x1, int y1) {
  if (!pixels || (depth != 2 && depth != 4)) return true;
  if (x0 < 0 || y0 < 0 || x1 > width || y1 > height) return true;
  if (x0 >= x1 || y0 >= y1) return false;
  const size_t stride = size_t(width) + 1;
  if (alphaCounts.empty()) {
    // Summed counts: entry (x, y) holds the texels with alpha in [0, x) x [0, y).
    alphaCounts.assign(stride * (size_t(height) + 1), 0);
    const uint8_t* a = pixels.get() + (depth - 1);
    for (int y = 0; y < height; ++y) {
      uint32_t row = 0;
      for (int x = 0; x < width; ++x, a += depth) {
        row += *a != 0;
        alphaCounts[(size_t(y) + 1) * stride + x + 1] = alphaCounts[size_t(y) * stride + x + 1] + row;
      }
    }
  }
  auto at = [&](int x, int y) { return alphaCounts[size_t(y) * stride + size_t(x)]; };
  return at(x1, y1) - at(x0, y1) - at(x1, y0) + at(x0, y0) != 0;
}
