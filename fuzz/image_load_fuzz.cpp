// The image loader over any bytes: a picture from the data folder is untrusted.
#include "fuzz/fuzz_input.h"
#include "host/vt_game.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::FILE* f = FuzzFile(data, size);
  if (!f) return 0;
  int w = 0, h = 0, d = 0;
  VtBuffer px = vtLoadImage(f, &w, &h, &d);
  std::fclose(f);
  if (px) {
    if (w < 1 || h < 1 || w > kVtMaxImageSide || h > kVtMaxImageSide || d < 1 || d > 4) {
      __builtin_trap();
    }
    volatile uint8_t last = px[size_t(w) * h * d - 1];
    (void)last;
  }
  return 0;
}
