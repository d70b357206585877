// gxtkSurface: one image known to the graphics device. The pixel store (premultiplied,
// rows top to bottom) is kept in main memory after upload, so the surface can remake its
// texture by itself whenever the host has created a new OpenGL context.
//
// Main thread only (it owns the OpenGL context). Textures are made lazily, at first Bind.
#pragma once

#include <cstdint>
#include <unordered_map>
#include <vector>

#include "devices/gxtk_outline.h"

#include "host/vt_game.h"
#include "host/vt_object.h"

class gxtkSurface : public Object {
 public:
  gxtkSurface() = default;
  ~gxtkSurface() override;
  gxtkSurface(const gxtkSurface&) = delete;
  gxtkSurface& operator=(const gxtkSurface&) = delete;

  virtual int Discard();  // drops the texture and the pixel store; 0
  virtual int Width() { return width; }
  virtual int Height() { return height; }
  virtual bool Loaded() { return true; }
  virtual void OnUnsafeLoadComplete() { Bind(); }

  // Takes ownership of data (width × height × depth bytes), records the format and
  // premultiplies depths 2 and 4 in place. Does not bind.
  void SetData(VtBuffer data, int width, int height, int depth);
  // Writes ARGB pixels (A in the top byte; row r at src + r·pitch) into a GL_RGBA surface.
  // The rectangle is clipped to the surface.
  void SetSubData(int x, int y, int w, int h, const uint32_t* src, int pitch);
  // Makes the texture current, creating and filling it first when the context is new.
  void Bind();
  // The outline of the frame (x, y, w, h) from the pixel store, worked out on first use and
  // kept until the store changes. Without a store: the whole quad.
  const gxtkOutline& OutlineOf(int x, int y, int w, int h);
  // Whether any texel of the rectangle [x0, x1) x [y0, y1) has alpha; a rectangle reaching
  // outside the image, or a surface without a store or without alpha, answers true. The
  // counts behind it are made on first use and kept until the store changes.
  bool AnyAlpha(int x0, int y0, int x1, int y1);

  // Premultiplies width × height pixels of `depth` bytes in place (depths 2 and 4 only).
  static void Premultiply(uint8_t* pixels, int width, int height, int depth);
  // The OpenGL pixel format of a depth (1 to 4), 0 for any other.
  static int FormatOfDepth(int depth);

  // Stands in for an OpenGL implementation that refuses textures whose sides are not
  // powers of two: the first allocation in Bind is treated as failed.
  static bool refuseNonPowerOfTwo;
  // The texture Bind made current last and the context it belongs to; the device skips
  // binding a texture that is already bound.
  static bool IsBound(const gxtkSurface* surface);

  VtBuffer pixels;       // the pixel store or none
  int width = 0;         // image size in pixels
  int height = 0;
  int depth = 0;         // bytes per pixel, 1 to 4
  int glFormat = 0;      // derived from depth
  int textureSeq = -1;   // vtGraphicsSeq when the texture was made, -1 for none
  uint32_t texture = 0;  // OpenGL texture name
  float uScale = 0;      // 1 / texture width
  float vScale = 0;      // 1 / texture height
  std::unordered_map<uint64_t, gxtkOutline> outlines;  // by frame; emptied as the store changes
  std::vector<uint32_t> alphaCounts;  // texels with alpha above and left of each corner
  int textureWidth = 0;  // the allocated texture's size (a power of two after a retry)
  int textureHeight = 0;

 private:
  void DeleteTexture();
};

// The surfaces' globals to their initial values: the power-of-two switch and the remembered
// texture binding.
void surfaceInit();
