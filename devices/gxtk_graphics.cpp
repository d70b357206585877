#include "devices/gxtk_graphics.h"

#include <GL/gl.h>
#include <algorithm>
#include <cmath>
#include <cstddef>

#include "host/vt_game.h"

// The host keeps the window's size as it changes; no host, no window: 0 by 0.
static void ReadWindowSize(int& width, int& height) {
  VtGame* host = VtGame::_game;
  width = host ? host->GetDeviceWidth() : 0;
  height = host ? host->GetDeviceHeight() : 0;
}

gxtkGraphics::gxtkGraphics() {
  ReadWindowSize(width, height);
  for (int q = 0; q < kMaxQuads; ++q) {
    uint16_t b = uint16_t(q * 4);
    uint16_t* i = quadIndices + q * 6;
    i[0] = b;
    i[1] = uint16_t(b + 1);
    i[2] = uint16_t(b + 2);
    i[3] = b;
    i[4] = uint16_t(b + 2);
    i[5] = uint16_t(b + 3);
  }
}

// ---- frame -------------------------------------------------------------------------------

int gxtkGraphics::BeginRender() {
  ReadWindowSize(width, height);
  glViewport(0, 0, width, height);
  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  glOrtho(0, width, height, 0, -1, 1);
  glMatrixMode(GL_MODELVIEW);
  glLoadIdentity();

  const char* base = reinterpret_cast<const char*>(vertices);
  glEnableClientState(GL_VERTEX_ARRAY);
  glVertexPointer(2, GL_FLOAT, sizeof(Vertex), base + offsetof(Vertex, x));
  glEnableClientState(GL_TEXTURE_COORD_ARRAY);
  glTexCoordPointer(2, GL_FLOAT, sizeof(Vertex), base + offsetof(Vertex, u));
  glEnableClientState(GL_COLOR_ARRAY);
  glColorPointer(4, GL_UNSIGNED_BYTE, sizeof(Vertex), base + offsetof(Vertex, color));

  glEnable(GL_BLEND);
  glBlendFunc(GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
  additive = false;
  glDisable(GL_TEXTURE_2D);
  stateSeq = vtGraphicsSeq;
  texturing = false;

  batchCount = 0;
  lastFrameDrawCalls = drawCalls;
  drawCalls = 0;
  stateChanges = 0;
  return 1;
}

void gxtkGraphics::TexturingOn(bool on) {
  // Within one context the device is the only one switching texturing, so a repeat of the
  // current state can be skipped; a new context starts from the unknown.
  if (stateSeq == vtGraphicsSeq && texturing == on) return;
  if (on) {
    glEnable(GL_TEXTURE_2D);
  } else {
    glDisable(GL_TEXTURE_2D);
  }
  ++stateChanges;
  texturing = on;
  stateSeq = vtGraphicsSeq;
}

// ---- batching ----------------------------------------------------------------------------

gxtkGraphics::Vertex* gxtkGraphics::Begin(int kind, int count,
                                          const std::shared_ptr<gxtkSurface>& surface) {
  if (kind != batchKind || surface.get() != batchSurface.get() ||
      batchCount + count > kMaxVertices) {
    Flush();
    batchKind = kind;
    if (surface.get() != batchSurface.get()) batchSurface = surface;
  }
  Vertex* v = vertices + batchCount;
  batchCount += count;
  return v;
}

void gxtkGraphics::Flush() {
  if (batchCount == 0) return;
  if (batchSurface) {
    // Texturing stays on from the previous textured batch: switching it off after each
    // batch and on again before the next would change no pixel.
    TexturingOn(true);
    if (!gxtkSurface::IsBound(batchSurface.get())) {
      batchSurface->Bind();
      ++stateChanges;
    }
  } else {
    TexturingOn(false);
  }
  switch (batchKind) {
    case 1:
      glDrawArrays(GL_POINTS, 0, batchCount);
      ++drawCalls;
      break;
    case 2:
      glDrawArrays(GL_LINES, 0, batchCount);
      ++drawCalls;
      break;
    case 3:
      glDrawArrays(GL_TRIANGLES, 0, batchCount);
      ++drawCalls;
      break;
    case 4:
      glDrawElements(GL_TRIANGLES, batchCount / 4 * 6, GL_UNSIGNED_SHORT, quadIndices);
      ++drawCalls;
      break;
    default:
      for (int first = 0; first < batchCount; first += batchKind) {
        glDrawArrays(GL_TRIANGLE_FAN, first, batchKind);
        ++drawCalls;
      }
      break;
  }
  batchCount = 0;
}

// ---- state -------------------------------------------------------------------------------

uint32_t gxtkGraphics::PackColor(float r, float g, float b, float alpha) {
  // Truncation toward zero of each product; callers keep the inputs in range.
  uint32_t R = uint32_t(int(r * alpha)) & 255;
  uint32_t G = uint32_t(int(g * alpha)) & 255;
  uint32_t B = uint32_t(int(b * alpha)) & 255;
  uint32_t A = uint32_t(int(255.0f * alpha)) & 255;
  // Memory order R, G, B, A on a little-endian machine.
  return R | (G << 8) | (B << 16) | (A << 24);
}

void gxtkGraphics::SetAlpha(float a) {
  alpha = a;
  packedColor = PackColor(r, g, b, alpha);
}

void gxtkGraphics::SetColor(float red, float green, float blue) {
  r = red;
  g = green;
  b = blue;
  packedColor = PackColor(r, g, b, alpha);
}

void gxtkGraphics::SetBlend(int blend) {
  Flush();
  additive = blend == 1;
  if (blend == 1) {
    glBlendFunc(GL_ONE, GL_ONE);
  } else {
    glBlendFunc(GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
  }
}

void gxtkGraphics::SetScissor(int x, int y, int w, int h) {
  Flush();
  scissorOn = !(x == 0 && y == 0 && w == Width() && h == Height());
  scissorX = x;
  scissorY = y;
  scissorW = w;
  scissorH = h;
  if (!scissorOn) {
    glDisable(GL_SCISSOR_TEST);
  } else {
    glEnable(GL_SCISSOR_TEST);
    glScissor(x, Height() - y - h, w, h);
  }
}

void gxtkGraphics::SetMatrix(float a, float b_, float c, float d, float e, float f) {
  ix = a;
  iy = b_;
  jx = c;
  jy = d;
  tx = e;
  ty = f;
  transformed = a != 1 || b_ != 0 || c != 0 || d != 1 || e != 0 || f != 0;
}

void gxtkGraphics::Cls(float red, float green, float blue) {
  glClearColor(red / 255.0f, green / 255.0f, blue / 255.0f, 1.0f);
  glClear(GL_COLOR_BUFFER_BIT);
  batchCount = 0;  // what was pending lies under the clear: dropped, not drawn
}

// ---- primitives --------------------------------------------------------------------------

void gxtkGraphics::DrawPoint(float x, float y) {
  Vertex* v = Begin(1, 1, nullptr);
  Xform(x, y, v[0].x, v[0].y);
  v[0].x += 0.5f;
  v[0].y += 0.5f;
  v[0].color = packedColor;
}

void gxtkGraphics::DrawLine(float x1, float y1, float x2, float y2) {
  Vertex* v = Begin(2, 2, nullptr);
  Xform(x1, y1, v[0].x, v[0].y);
  Xform(x2, y2, v[1].x, v[1].y);
  for (int i = 0; i < 2; ++i) {
    v[i].x += 0.5f;
    v[i].y += 0.5f;
    v[i].color = packedColor;
  }
}

// Whether an upright rectangle holds the centre of every pixel of the window.
bool gxtkGraphics::CoversWindow(float x, float y, float w, float h) const {
  if (iy != 0 || jx != 0) return false;
  float x0, y0, x1, y1;
  Xform(x, y, x0, y0);
  Xform(x + w, y + h, x1, y1);
  // Written so that a NaN covers nothing.
  return std::min(x0, x1) <= 0 && std::max(x0, x1) >= float(width) && std::min(y0, y1) <= 0 &&
         std::max(y0, y1) >= float(height);
}

void gxtkGraphics::DrawRect(float x, float y, float w, float h) {
  // An opaque rectangle over the whole window under the ordinary blend leaves nothing of what
  // lay beneath: a clear to its colour gives the same pixels without shading every one (the
  // frame's background rectangle is one). The scissor limits both alike.
  if ((packedColor >> 24) == 255 && !additive && CoversWindow(x, y, w, h)) {
    glClearColor(float(packedColor & 255) / 255.0f, float((packedColor >> 8) & 255) / 255.0f,
                 float((packedColor >> 16) & 255) / 255.0f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    batchCount = 0;  // what was pending lies under it
    ++clears;
    return;
  }
  Vertex* v = Begin(4, 4, nullptr);
  Xform(x, y, v[0].x, v[0].y);
  Xform(x + w, y, v[1].x, v[1].y);
  Xform(x + w, y + h, v[2].x, v[2].y);
  Xform(x, y + h, v[3].x, v[3].y);
  for (int i = 0; i < 4; ++i) v[i].color = packedColor;
}

int gxtkGraphics::OvalSegments(int m) {
  if (m <= 11) return 12;
  if (m > 1024) return 1024;
  return m & ~3;
}

void gxtkGraphics::DrawOval(float x, float y, float w, float h) {
  float rx = w * 0.5f, ry = h * 0.5f;
  float cx = x + rx, cy = y + ry;
  float s;
  if (transformed) {
    s = std::sqrt((rx * ix) * (rx * ix) + (rx * iy) * (rx * iy)) +
        std::sqrt((ry * jx) * (ry * jx) + (ry * jy) * (ry * jy));
  } else {
    s = std::fabs(rx) + std::fabs(ry);
  }
  // A NaN or huge estimate must not reach the int conversion.
  int m = s >= 2048.0f ? 2048 : (s >= 0.0f ? int(s) : 0);
  int n = OvalSegments(m);
  Vertex* v = Begin(n, n, nullptr);
  for (int i = 0; i < n; ++i) {
    float angle = float(i) * 6.2831855f / float(n);
    Xform(cx + rx * std::cos(angle), cy - ry * std::sin(angle), v[i].x, v[i].y);
    v[i].color = packedColor;
  }
}

void gxtkGraphics::DrawPoly(const std::vector<float>& verts) {
  int n = int(verts.size() / 2);
  if (n < 1 || n > kMaxVertices) return;
  Vertex* v = Begin(n, n, nullptr);
  for (int i = 0; i < n; ++i) {
    Xform(verts[i * 2], verts[i * 2 + 1], v[i].x, v[i].y);
    v[i].color = packedColor;
  }
}

// A surface whose texture belongs to an older context (or none) is bound before its
// texture coordinates are computed, so the scales are those of the texture it will use.
static void EnsureTexture(gxtkSurface& s) {
  if (s.textureSeq != vtGraphicsSeq) s.Bind();
}

void gxtkGraphics::DrawPoly2(const std::vector<float>& verts,
                             const std::shared_ptr<gxtkSurface>& surface, int srcx, int srcy) {
  int n = int(verts.size() / 4);
  if (n < 1 || n > kMaxVertices || !surface) return;
  Vertex* v = Begin(n, n, surface);
  EnsureTexture(*surface);
  float us = surface->uScale, vs = surface->vScale;
  for (int i = 0; i < n; ++i) {
    const float* p = verts.data() + i * 4;
    Xform(p[0], p[1], v[i].x, v[i].y);
    v[i].u = (p[2] + float(srcx)) * us;
    v[i].v = (p[3] + float(srcy)) * vs;
    v[i].color = packedColor;
  }
}

// Whether n transformed vertices all lie beyond one side of the window: then the convex
// shape they span covers no pixel. A device without a window size culls nothing.
bool gxtkGraphics::Offscreen(const Vertex* v, int n) const {
  if (width <= 0 || height <= 0) return false;
  bool left = true, right = true, above = true, below = true;
  for (int i = 0; i < n; ++i) {
    left = left && v[i].x <= 0;
    right = right && v[i].x >= float(width);
    above = above && v[i].y <= 0;
    below = below && v[i].y >= float(height);
  }
  return left || right || above || below;
}

void gxtkGraphics::DrawSurface(const std::shared_ptr<gxtkSurface>& surface, float x, float y) {
  if (!surface) return;
  DrawFrame(surface, x, y, 0, 0, surface->Width(), surface->Height());
}

void gxtkGraphics::DrawSurface2(const std::shared_ptr<gxtkSurface>& surface, float x, float y,
                                int srcx, int srcy, int srcw, int srch) {
  if (!surface) return;
  DrawFrame(surface, x, y, srcx, srcy, srcw, srch);
}

void gxtkGraphics::DrawFrame(const std::shared_ptr<gxtkSurface>& surface, float x, float y,
                             int srcx, int srcy, int srcw, int srch) {
  // Colour 0 (alpha below 1/255) makes every fragment 0, which neither blend mode adds.
  if (packedColor == 0) return;
  static const gxtkOutline kWhole;
  const gxtkOutline& outline = surface->OutlineOf(srcx, srcy, srcw, srch);
  if (outline.count == 0) return;  // no texel with alpha
  // Outlines only for frames that are not turned or sheared: the rasteriser interpolates
  // texture coordinates per triangle, and for a turned frame the outline's triangles picked
  // the neighbouring texel at a few pixels where its own quad's did not.
  const gxtkOutline& o = outlines && iy == 0 && jx == 0 ? outline : kWhole;
  EnsureTexture(*surface);
  float us = surface->uScale, vs = surface->vScale;
  if (o.count == gxtkOutline::kWholeQuad) {
    Vertex* v = Begin(4, 4, surface);
    float w = float(srcw), h = float(srch);
    float u0 = float(srcx) * us, v0 = float(srcy) * vs;
    float u1 = float(srcx + srcw) * us, v1 = float(srcy + srch) * vs;
    Xform(x, y, v[0].x, v[0].y);
    Xform(x + w, y, v[1].x, v[1].y);
    Xform(x + w, y + h, v[2].x, v[2].y);
    Xform(x, y + h, v[3].x, v[3].y);
    v[0].u = u0;
    v[0].v = v0;
    v[1].u = u1;
    v[1].v = v0;
    v[2].u = u1;
    v[2].v = v1;
    v[3].u = u0;
    v[3].v = v1;
    for (int i = 0; i < 4; ++i) v[i].color = packedColor;
    if (Offscreen(v, 4)) {
      batchCount -= 4;
    } else if (cells) {
      DrawInCells(v, *surface, x, y, srcx, srcy, srcw, srch);
    }
    return;
  }
  // The outline as a fan of quads from its first corner, with the quad's winding: corners
  // (0, 1, 2, 3), (0, 3, 4, 5), ...; an odd last one repeats its corner, which makes its
  // second triangle empty.
  Vertex corner[gxtkOutline::kMaxCorners];
  for (int i = 0; i < o.count; ++i) {
    Xform(x + o.x[i], y + o.y[i], corner[i].x, corner[i].y);
    corner[i].u = (float(srcx) + o.x[i]) * us;
    corner[i].v = (float(srcy) + o.y[i]) * vs;
    corner[i].color = packedColor;
  }
  if (Offscreen(corner, o.count)) return;
  const int quads = (o.count - 1) / 2;
  Vertex* v = Begin(4, quads * 4, surface);
  for (int q = 0; q < quads; ++q, v += 4) {
    v[0] = corner[0];
    v[1] = corner[2 * q + 1];
    v[2] = corner[2 * q + 2];
    v[3] = corner[std::min(2 * q + 3, o.count - 1)];
  }
}

// A large frame's quad, just written at v (the last 4 vertices of the batch), drawn again
// through the scissor in strips of cells that could show a texel with alpha, and not at all
// in the others. The quad's own two triangles are drawn, so every pixel drawn gets the texture
// coordinates it would have had; a pixel left out lies in a cell whose samples, grown by a
// texel for rounding, fall on texels without alpha. The frame (srcx, srcy, srcw, srch) lies at
// (x, y) before the matrix.
void gxtkGraphics::DrawInCells(Vertex* v, gxtkSurface& surface, float x, float y, int srcx,
                               int srcy, int srcw, int srch) {
  const double x0 = double(x) - srcx, y0 = double(y) - srcy;  // where texel (0, 0) lies
  if (width <= 0 || height <= 0) return;
  float minX = v[0].x, maxX = v[0].x, minY = v[0].y, maxY = v[0].y;
  for (int i = 1; i < 4; ++i) {
    minX = std::min(minX, v[i].x);
    maxX = std::max(maxX, v[i].x);
    minY = std::min(minY, v[i].y);
    maxY = std::max(maxY, v[i].y);
  }
  // The pixels that could be drawn: the quad's box within the window and the scissor.
  int bx0 = 0, by0 = 0, bx1 = width, by1 = height;
  if (scissorOn) {
    bx0 = std::max(bx0, scissorX);
    by0 = std::max(by0, scissorY);
    bx1 = std::min(bx1, scissorX + scissorW);
    by1 = std::min(by1, scissorY + scissorH);
  }
  if (!(minX > -1e6f && maxX < 1e6f && minY > -1e6f && maxY < 1e6f)) return;
  bx0 = std::max(bx0, int(std::floor(minX)));
  by0 = std::max(by0, int(std::floor(minY)));
  bx1 = std::min(bx1, int(std::ceil(maxX)));
  by1 = std::min(by1, int(std::ceil(maxY)));
  const int bw = bx1 - bx0, bh = by1 - by0;
  // Not worth the extra draw calls below this size.
  if (bw <= 0 || bh <= 0 || bw * bh < cellsMinArea) return;
  // Window pixel -> surface texel: the inverse of the matrix, then the frame's origin.
  const float a = transformed ? ix : 1, b = transformed ? iy : 0;
  const float c = transformed ? jx : 0, d = transformed ? jy : 1;
  const float ox = transformed ? tx : 0, oy = transformed ? ty : 0;
  const double det = double(a) * d - double(b) * c;
  if (!(std::fabs(det) > 1e-12)) return;
  auto texel = [&](double px, double py, double& u, double& t) {
    const double rx = px - ox, ry = py - oy;
    u = (d * rx - c * ry) / det - x0;
    t = (a * ry - b * rx) / det - y0;
  };
  const int cell = std::max(24, (std::max(bw, bh) + 19) / 20);
  const int cols = (bw + cell - 1) / cell, rows = (bh + cell - 1) / cell;
  std::vector<CellStrip>& strips = cellStrips;
  strips.clear();
  int shown = 0;
  for (int r = 0; r < rows; ++r) {
    const int cy0 = by0 + r * cell, cy1 = std::min(by1, cy0 + cell);
    int run = -1;
    for (int k = 0; k <= cols; ++k) {
      bool any = false;
      if (k < cols) {
        const int cx0 = bx0 + k * cell, cx1 = std::min(bx1, cx0 + cell);
        // The texels the cell's pixel centres sample, grown by one for rounding.
        double u0 = 1e30, u1 = -1e30, t0 = 1e30, t1 = -1e30;
        for (double py : {cy0 + 0.5, cy1 - 0.5})
          for (double px : {cx0 + 0.5, cx1 - 0.5}) {
            double u, t;
            texel(px, py, u, t);
            u0 = std::min(u0, u), u1 = std::max(u1, u);
            t0 = std::min(t0, t), t1 = std::max(t1, t);
          }
        if (!(u0 > -1e7 && u1 < 1e7 && t0 > -1e7 && t1 < 1e7)) return;
        // Pixels of the quad sample the frame's texels, or one beside them where rounding
        // falls that way; a cell's part outside the quad draws nothing.
        int qx0 = std::max(int(std::floor(u0)) - 1, srcx - 1);
        int qy0 = std::max(int(std::floor(t0)) - 1, srcy - 1);
        int qx1 = std::min(int(std::floor(u1)) + 2, srcx + srcw + 1);
        int qy1 = std::min(int(std::floor(t1)) + 2, srcy + srch + 1);
        // Beyond the image's edges the texture repeats its edge texels (clamped), unless it
        // was padded to a power of two: then beyond them lies padding, counted as alpha.
        if (surface.textureWidth == surface.width) {
          qx0 = std::max(qx0, 0);
          qx1 = std::min(qx1, surface.width);
        }
        if (surface.textureHeight == surface.height) {
          qy0 = std::max(qy0, 0);
          qy1 = std::min(qy1, surface.height);
        }
        any = qx0 < qx1 && qy0 < qy1 && surface.AnyAlpha(qx0, qy0, qx1, qy1);
      }
      if (any && run < 0) run = k;
      if (!any && run >= 0) {
        const int sx0 = bx0 + run * cell, sx1 = std::min(bx1, bx0 + k * cell);
        strips.push_back({sx0, cy0, sx1 - sx0, cy1 - cy0});
        shown += (sx1 - sx0) * (cy1 - cy0);
        run = -1;
      }
    }
  }
  // Nearly every cell shown: the whole quad as it is.
  if (shown * 10 >= bw * bh * 9 || strips.size() > kMaxStrips) return;
  Vertex quad[4];
  std::copy(v, v + 4, quad);
  batchCount -= 4;
  Flush();
  glEnable(GL_SCISSOR_TEST);
  for (const CellStrip& st : strips) {
    glScissor(st.x, height - st.y - st.h, st.w, st.h);
    std::copy(quad, quad + 4, vertices + batchCount);
    batchCount += 4;
    Flush();
  }
  if (scissorOn) {
    glScissor(scissorX, height - scissorY - scissorH, scissorW, scissorH);
  } else {
    glDisable(GL_SCISSOR_TEST);
  }
}

// ---- pixels ------------------------------------------------------------------------------

// Whether rows of w values at offset + i·pitch (i < h) all lie inside an array of size n.
static bool RowsFit(size_t n, int w, int h, int offset, int pitch) {
  if (w <= 0 || h <= 0 || offset < 0) return false;
  long long first = offset, last = offset + (long long)(h - 1) * pitch;
  long long lo = first < last ? first : last, hi = first < last ? last : first;
  return lo >= 0 && hi + w <= (long long)n;
}

void gxtkGraphics::ReadPixels(std::vector<int>& pixels, int x, int y, int w, int h,
                              int offset, int pitch) {
  Flush();
  if (!RowsFit(pixels.size(), w, h, offset, pitch)) return;
  std::vector<uint32_t> buf(size_t(w) * size_t(h));
  glPixelStorei(GL_PACK_ALIGNMENT, 4);
  glReadPixels(x, height - y - h, w, h, GL_BGRA, GL_UNSIGNED_BYTE, buf.data());
  // OpenGL's rows run bottom to top; BGRA bytes read little-endian are ARGB.
  for (int i = 0; i < h; ++i) {
    const uint32_t* src = buf.data() + size_t(h - 1 - i) * size_t(w);
    int* dst = pixels.data() + offset + ptrdiff_t(i) * pitch;
    for (int c = 0; c < w; ++c) dst[c] = int(src[c]);
  }
}

void gxtkGraphics::WritePixels2(const std::shared_ptr<gxtkSurface>& surface,
                                const std::vector<int>& pixels, int x, int y, int w, int h,
                                int offset, int pitch) {
  if (!surface || surface->glFormat != GL_RGBA) return;
  if (!RowsFit(pixels.size(), w, h, offset, pitch)) return;
  surface->SetSubData(x, y, w, h, reinterpret_cast<const uint32_t*>(pixels.data()) + offset,
                      pitch);
}

// ---- surfaces ----------------------------------------------------------------------------

bool gxtkGraphics::LoadSurface(gxtkSurface& surface, const String& path) {
  if (!VtGame::_game) return false;
  int w = 0, h = 0, d = 0;
  VtBuffer data = VtGame::_game->LoadImageData(path, &w, &h, &d);
  if (!data || gxtkSurface::FormatOfDepth(d) == 0) return false;
  surface.SetData(std::move(data), w, h, d);
  return true;
}

std::shared_ptr<gxtkSurface> gxtkGraphics::LoadSurface(const String& path) {
  auto surface = std::make_shared<gxtkSurface>();
  if (!LoadSurface(*surface, path)) return nullptr;
  surface->Bind();
  return surface;
}

std::shared_ptr<gxtkSurface> gxtkGraphics::CreateSurface(int w, int h) {
  auto surface = std::make_shared<gxtkSurface>();
  surface->width = w;
  surface->height = h;
  surface->depth = 4;
  surface->glFormat = GL_RGBA;
  surface->Bind();
  return surface;
}
