// Outlines: the convex polygon around the texels of a frame that have any alpha, which the
// device can draw in place of the frame's quad, so the rasteriser shades fewer fragments
// (gxtkGraphics::outlines; off, see there). A frame without any such texel is not drawn.
//
// Texturing filters GL_NEAREST and colour is premultiplied, so a fragment whose texel has
// alpha 0 adds 0 under either blend mode and changes no pixel. The outline holds every
// texel with alpha grown by half a texel on each side: a fragment left out samples a
// transparent texel even where the rasteriser and the interpolation round differently. It
// is the intersection of eight half-planes (x, y, x + y and x - y bounded both ways), so it
// has at most 8 corners, on quarter texels, running in the quad's own order (clockwise on
// screen from the top-left), so the device draws it as a fan of quads with the quad's
// winding. A frame with alpha in its outermost texels keeps its quad: an outline edge along
// the quad's side, made from other corners, could cover other pixels along it.
//
// Pure code over a pixel store; no OpenGL.
#pragma once

#include <cstdint>

struct gxtkOutline {
  static constexpr int kWholeQuad = -1;  // count: draw the frame's quad as it is
  static constexpr int kMaxCorners = 8;
  int count = kWholeQuad;  // corners; 0: no texel has alpha, nothing to draw
  float x[kMaxCorners] = {}, y[kMaxCorners] = {};  // texels from the frame's top-left corner
};

// The outline of the frame (fx, fy, fw, fh) of a store of width × height pixels of `depth`
// bytes, rows top to bottom. Depths without alpha (1, 3), a frame reaching outside the store,
// or an outline hardly smaller than the quad give kWholeQuad.
gxtkOutline gxtkOutlineOf(const uint8_t* pixels, int width, int height, int depth, int fx,
                          int fy, int fw, int fh);
