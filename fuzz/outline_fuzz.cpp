// The outline of a frame, and the alpha counts of a rectangle, over any pixel store: image
// files are untrusted, and the renderer works both out from their decoded pixels.
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <cstdint>
#include <vector>

#include "devices/gxtk_outline.h"
#include "devices/gxtk_surface.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 9) return 0;
  // Store size, depth and frame from the first bytes (the frame may reach outside the store).
  const int w = 1 + data[0] % 64, h = 1 + data[1] % 64, depth = 1 + data[2] % 4;
  const int fx = int(int8_t(data[3])), fy = int(int8_t(data[4]));
  const int fw = int(int8_t(data[5])), fh = int(int8_t(data[6]));
  data += 7;
  size -= 7;
  std::vector<uint8_t> px(size_t(w) * h * depth);
  for (size_t i = 0; i < px.size(); ++i) px[i] = data[i % size];
  const gxtkOutline o = gxtkOutlineOf(px.data(), w, h, depth, fx, fy, fw, fh);
  if (o.count < gxtkOutline::kWholeQuad || o.count > gxtkOutline::kMaxCorners) __builtin_trap();
  for (int i = 0; i < o.count; ++i)
    if (!(o.x[i] > 0 && o.x[i] < fw && o.y[i] > 0 && o.y[i] < fh)) __builtin_trap();
  // The same store in a surface: any rectangle, inside the image or not, is answered.
  gxtkSurface surface;
  VtBuffer copy(static_cast<uint8_t*>(std::malloc(px.size())));
  std::memcpy(copy.get(), px.data(), px.size());
  surface.SetData(std::move(copy), w, h, depth);
  const bool any = surface.AnyAlpha(fx, fy, fx + fw, fy + fh);
  if (o.count > 0 && !any) __builtin_trap();  // an outline means some texel has alpha
  return 0;
}
