// gxtkGraphics: the batched OpenGL 1.1 renderer behind the graphics module.
//
// Primitives are written into one client-side vertex buffer (20-byte vertices, 1024 of
// them) with colour and the 2-D matrix applied on the CPU, so colour, alpha and matrix
// changes never cost a draw call. Only a change of primitive kind or texture, a full
// buffer, SetBlend, SetScissor, ReadPixels and EndRender send the pending batch.
// OpenGL state that would change no pixel (texturing switched off and on again between two
// textured batches, rebinding the bound texture) is not touched again, and frames of images
// that would change no pixel (entirely outside the window, drawn with colour 0, or without a
// texel with alpha) never reach OpenGL; a large frame reaches it only in the strips of the
// window where it could show a texel with alpha; an opaque rectangle over the whole window
// becomes a clear.
//
// Main thread only: it owns the OpenGL context through the host's window.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "devices/gxtk_surface.h"
#include "host/vt_object.h"
#include "host/vt_string.h"

class gxtkGraphics : public Object {
 public:
  static constexpr int kMaxVertices = 1024;
  static constexpr int kMaxQuads = kMaxVertices / 4;

  struct Vertex {
    float x, y;        // window pixels
    float u, v;        // texture coordinates
    uint32_t color;    // bytes R, G, B, A in memory order, premultiplied
  };
  static_assert(sizeof(Vertex) == 20, "the vertex format is 20 bytes");

  gxtkGraphics();

  virtual int Width() { return width; }
  virtual int Height() { return height; }
  virtual int BeginRender();
  virtual void EndRender() { Flush(); }
  virtual void DiscardGraphics() {}
  virtual std::shared_ptr<gxtkSurface> LoadSurface(const String& path);
  virtual std::shared_ptr<gxtkSurface> CreateSurface(int width, int height);
  virtual bool LoadSurface(gxtkSurface& surface, const String& path);
  virtual void Cls(float r, float g, float b);
  virtual void SetAlpha(float alpha);
  virtual void SetColor(float r, float g, float b);
  virtual void SetBlend(int blend);
  virtual void SetScissor(int x, int y, int w, int h);
  virtual void SetMatrix(float ix, float iy, float jx, float jy, float tx, float ty);
  virtual void DrawPoint(float x, float y);
  virtual void DrawRect(float x, float y, float w, float h);
  virtual void DrawLine(float x1, float y1, float x2, float y2);
  virtual void DrawOval(float x, float y, float w, float h);
  virtual void DrawPoly(const std::vector<float>& verts);
  virtual void DrawPoly2(const std::vector<float>& verts, const std::shared_ptr<gxtkSurface>& surface,
                         int srcx, int srcy);
  virtual void DrawSurface(const std::shared_ptr<gxtkSurface>& surface, float x, float y);
  virtual void DrawSurface2(const std::shared_ptr<gxtkSurface>& surface, float x, float y,
                            int srcx, int srcy, int srcw, int srch);
  // pixels: ARGB per pixel, starting at offset, pitch ints per row. A rectangle that does
  // not fit into pixels reads nothing.
  virtual void ReadPixels(std::vector<int>& pixels, int x, int y, int w, int h, int offset,
                          int pitch);
  virtual void WritePixels2(const std::shared_ptr<gxtkSurface>& surface,
                            const std::vector<int>& pixels, int x, int y, int w, int h,
                            int offset, int pitch);

  // Count slots for `count` new vertices of `kind` and `surface` (the batching rule).
  Vertex* Begin(int kind, int count, const std::shared_ptr<gxtkSurface>& surface);
  void Flush();

  // OpenGL draw calls (glDrawArrays, glDrawElements) since the last BeginRender, and those of
  // the frame before it, complete.
  int DrawCalls() const { return drawCalls; }
  int LastFrameDrawCalls() const { return lastFrameDrawCalls; }
  // Texturing switched on or off, and textures bound, by sending batches since BeginRender.
  int StateChanges() const { return stateChanges; }
  // Opaque rectangles over the whole window sent as clears since the device was made.
  int RectClears() const { return clears; }

  // The segment count of an oval from its truncated size estimate.
  static int OvalSegments(int m);
  static uint32_t PackColor(float r, float g, float b, float alpha);

  // Fields, readable by tests and benchmarks.
  int width = 0, height = 0;
  uint32_t packedColor = 0;
  float r = 0, g = 0, b = 0;
  float alpha = 0;
  float ix = 1, iy = 0, jx = 0, jy = 1, tx = 0, ty = 0;
  bool transformed = false;
  Vertex vertices[kMaxVertices];
  uint16_t quadIndices[kMaxQuads * 6];
  int batchKind = 0;
  int batchCount = 0;
  std::shared_ptr<gxtkSurface> batchSurface;
  // true draws upright frames as their outlines (devices/gxtk_outline.h) instead of their
  // quads: fewer fragments, but a sample lying exactly on a texel's edge may take the texel
  // beside it, since the rasteriser interpolates per triangle. Off, so pixels stay as they
  // were; the gameplay benchmark measures both.
  bool outlines = false;
  // true draws a large frame only in the strips of the window where it could show a texel
  // with alpha, through the scissor: the same triangles, so the same pixels, fewer fragments.
  bool cells = true;
  int cellsMinArea = 128 * 128;  // window pixels of a frame's box below which it is drawn whole
  static constexpr size_t kMaxStrips = 64;  // draw calls one frame may take

 private:
  void Xform(float x, float y, float& outX, float& outY) const {
    if (transformed) {
      outX = x * ix + y * jx + tx;
      outY = x * iy + y * jy + ty;
    } else {
      outX = x;
      outY = y;
    }
  }
  void TexturingOn(bool on);
  bool CoversWindow(float x, float y, float w, float h) const;
  // A frame of a surface: its outline where the surface has one, else its quad.
  void DrawFrame(const std::shared_ptr<gxtkSurface>& surface, float x, float y, int srcx,
                 int srcy, int srcw, int srch);
  bool Offscreen(const Vertex* v, int n) const;
  void DrawInCells(Vertex* v, gxtkSurface& surface, float x, float y, int srcx, int srcy,
                   int srcw, int srch);

  bool scissorOn = false;  // the scissor last set, top-left origin
  int scissorX = 0, scissorY = 0, scissorW = 0, scissorH = 0;
  struct CellStrip {
    int x, y, w, h;  // window pixels, top-left origin
  };
  std::vector<CellStrip> cellStrips;
  int drawCalls = 0;
  int lastFrameDrawCalls = 0;
  int stateChanges = 0;
  int clears = 0;
  bool additive = false;  // SetBlend(1): what is drawn is added to what is there
  // What this device last set in the context numbered stateSeq; another context is unknown.
  int stateSeq = -1;
  bool texturing = false;
};
