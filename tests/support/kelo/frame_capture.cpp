/*
 * Reads a rendered frame back from the real graphics device and scores it against a stored PNG,
 * with a host that pins the clock and maps data paths to a chosen folder. ReadFrameRgba turns the
 * device's packed pixels into RGBA bytes, and CompareWithReference writes those bytes out, then
 * either replaces the reference or counts how far they stray from it.
 */
#include "support/kelo/frame_capture.h"

#include <algorithm>
#include <cstdlib>
#include <memory>

#include "stb_image.h"
#include "stb_image_write.h"

String StillClockHost::PathToFilePath(const String& path) {
  if (path.StartsWith("vantix://data/")) return String::FromUtf8(data_ + "/") + path.Slice(14);
  return path;
}

VtBuffer StillClockHost::LoadImageData(const String& path, int* w, int* h, int* depth) {
  // Mapped here first, so the real host's loader reads from the chosen data folder.
  return real_.LoadImageData(PathToFilePath(path), w, h, depth);
}

std::vector<uint8_t> ReadFrameRgba(gxtkGraphics& dev, int w, int h) {
  std::vector<int> argb(size_t(w) * h);
  dev.ReadPixels(argb, 0, 0, w, h, 0, w);
  std::vector<uint8_t> px(argb.size() * 4);
  // Each int holds a pixel as 0xAARRGGBB; 0x00FF8040 gives bytes 255, 128, 64, then a fixed 255.
  for (size_t i = 0; i < argb.size(); ++i) {
    uint32_t v = uint32_t(argb[i]);
    px[i * 4 + 0] = uint8_t(v >> 16);
    px[i * 4 + 1] = uint8_t(v >> 8);
    px[i * 4 + 2] = uint8_t(v);
    px[i * 4 + 3] = 255;
  }
  return px;
}

ReferenceComparison CompareWithReference(const std::vector<uint8_t>& rgba, int w, int h,
                                         const std::string& saved, const std::string& ref) {
  ReferenceComparison out;
  // Saved before anything else, so the frame is on disk even when the comparison then fails.
  if (!stbi_write_png(saved.c_str(), w, h, 4, rgba.data(), w * 4)) {
    out.error = "could not save " + saved;
    return out;
  }
  // Only a value starting with '1' counts; the frame then becomes the reference and no comparison
  // runs.
  if (const char* u = std::getenv("VT_UPDATE_REFERENCE"); u && *u == '1') {
    out.wroteReference = stbi_write_png(ref.c_str(), w, h, 4, rgba.data(), w * 4) != 0;
    if (!out.wroteReference) out.error = "could not write " + ref;
    return out;
  }
  int rw = 0, rh = 0, rc = 0;
  // Forced to 4 channels so its layout matches the frame's; the deleter frees it on every return.
  std::unique_ptr<stbi_uc, void (*)(void*)> r(stbi_load(ref.c_str(), &rw, &rh, &rc, 4),
                                              stbi_image_free);
  if (!r) {
    out.error = "no reference image at " + ref;
    return out;
  }
  if (rw != w || rh != h) {
    out.error = "the reference " + ref + " has another size";
    return out;
  }
  long sum = 0;
  for (size_t i = 0; i < size_t(w) * h; ++i) {
    int worst = 0;
    // Alpha is skipped: in a 2 x 1 frame where one pixel is off by (10, 0, 0), differ is 1, far 0,
    // and mean 10 / 6.
    for (int c = 0; c < 3; ++c) {
      int d = std::abs(int(rgba[i * 4 + c]) - int(r.get()[i * 4 + c]));
      sum += d;
      worst = std::max(worst, d);
    }
    out.differ += worst > 0;
    out.far += worst > 48;
  }
  out.mean = double(sum) / (double(w) * h * 3);
  return out;
}
