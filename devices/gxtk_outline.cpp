#include "devices/gxtk_outline.h"

#include <algorithm>
#include <climits>

namespace {

struct Pt {
  int x2, y2;  // quarter texels: the bounds are on half-texels, the crossings of two
               // diagonals on quarter texels
};

// Keeps the part of the polygon where a·x + b·y ≤ c (c given in quarter texels).
int Clip(const Pt* in, int n, int a, int b, long long c2, Pt* out) {
  int m = 0;
  for (int i = 0; i < n; ++i) {
    const Pt& p = in[i];
    const Pt& q = in[(i + 1) % n];
    long long dp = (long long)a * p.x2 + (long long)b * p.y2 - c2;
    long long dq = (long long)a * q.x2 + (long long)b * q.y2 - c2;
    if (dp <= 0) out[m++] = p;
    if ((dp < 0 && dq > 0) || (dp > 0 && dq < 0)) {
      // The crossing of an axis edge and a diagonal, or of two diagonals, lies on a
      // quarter texel; the division is exact.
      long long t_num = dp, t_den = dp - dq;
      out[m++] = {int(p.x2 + (q.x2 - p.x2) * t_num / t_den),
                  int(p.y2 + (q.y2 - p.y2) * t_num / t_den)};
    }
  }
  // Drop repeated corners (a cut through a corner).
  auto same = [](const Pt& p, const Pt& q) { return p.x2 == q.x2 && p.y2 == q.y2; };
  int k = 0;
  for (int i = 0; i < m; ++i)
    if (k == 0 || !same(out[i], out[k - 1])) out[k++] = out[i];
  while (k > 1 && same(out[k - 1], out[0])) --k;
  return k;
}

}  // namespace

gxtkOutline gxtkOutlineOf(const uint8_t* pixels, int width, int height, int depth, int fx,
                          int fy, int fw, int fh) {
  gxtkOutline o;
  if (!pixels || (depth != 2 && depth != 4) || fw <= 0 || fh <= 0 || fx < 0 || fy < 0 ||
      (long long)fx + fw > width || (long long)fy + fh > height)
    return o;
  const int w = fw, h = fh;
  // Bounds of x, y, x + y and x - y over the grown texels, in half-texels: each texel with
  // alpha grown by half a texel on every side, [2c - 1, 2c + 3] across.
  int x0 = INT_MAX, x1 = INT_MIN, y0 = INT_MAX, y1 = INT_MIN;
  int s0 = INT_MAX, s1 = INT_MIN, d0 = INT_MAX, d1 = INT_MIN;
  const size_t pitch = size_t(width) * size_t(depth);
  for (int r = 0; r < h; ++r) {
    const uint8_t* alpha = pixels + size_t(fy + r) * pitch + size_t(fx) * depth + (depth - 1);
    int left = 0;
    while (left < w && alpha[size_t(left) * depth] == 0) ++left;
    if (left == w) continue;
    int right = w - 1;
    while (alpha[size_t(right) * depth] == 0) --right;
    const int gl = 2 * left - 1, gr = 2 * right + 3, gt = 2 * r - 1, gb = 2 * r + 3;
    x0 = std::min(x0, gl);
    x1 = std::max(x1, gr);
    y0 = std::min(y0, gt);
    y1 = std::max(y1, gb);
    s0 = std::min(s0, gl + gt);
    s1 = std::max(s1, gr + gb);
    d0 = std::min(d0, gl - gb);
    d1 = std::max(d1, gr - gt);
  }
  if (x0 == INT_MAX) {
    o.count = 0;
    return o;
  }
  // A texel with alpha on a side of the frame: the quad's own edge is kept, whole.
  if (x0 < 0 || y0 < 0 || x1 > 2 * w || y1 > 2 * h) return o;

  Pt a[16], b[16];
  a[0] = {2 * x0, 2 * y0};  // quarter texels from here on
  a[1] = {2 * x1, 2 * y0};
  a[2] = {2 * x1, 2 * y1};
  a[3] = {2 * x0, 2 * y1};
  int n = 4;
  n = Clip(a, n, -1, -1, -2LL * s0, b);  // x + y ≥ s0
  n = Clip(b, n, 1, 1, 2LL * s1, a);     // x + y ≤ s1
  n = Clip(a, n, -1, 1, -2LL * d0, b);   // x - y ≥ d0
  n = Clip(b, n, 1, -1, 2LL * d1, a);    // x - y ≤ d1
  if (n < 3) {
    o.count = 0;
    return o;
  }
  // Twice the area in quarter texels (32 × area); not worth the extra corners unless the
  // outline saves at least a tenth of the quad.
  long long area8 = 0;
  for (int i = 0; i < n; ++i) {
    const Pt& p = a[i];
    const Pt& q = a[(i + 1) % n];
    area8 += (long long)p.x2 * q.y2 - (long long)q.x2 * p.y2;
  }
  if (area8 < 0) area8 = -area8;
  if (area8 * 10 >= 32LL * w * h * 9) return o;
  // Start at the corner nearest the top-left, as the quad does.
  int first = 0;
  for (int i = 1; i < n; ++i)
    if (a[i].y2 + a[i].x2 < a[first].y2 + a[first].x2 ||
        (a[i].y2 + a[i].x2 == a[first].y2 + a[first].x2 && a[i].y2 < a[first].y2))
      first = i;
  o.count = n;
  for (int i = 0; i < n; ++i) {
    const Pt& p = a[(first + i) % n];
    o.x[i] = float(p.x2) * 0.25f;
    o.y[i] = float(p.y2) * 0.25f;
  }
  return o;
}
