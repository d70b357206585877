// Frames drawn for real and compared with a reference picture in the tree: the host the
// renderer tests stand in front of the window's own, the read-back, and the comparison.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "devices/gxtk_graphics.h"
#include "host/glfw_game.h"

// The window's host with a clock that stands still (stars are laid out from it, smoke sways
// with it) and the given data folder behind the data scheme.
class StillClockHost : public VtGame {
 public:
  StillClockHost(VtGlfwGame& real, const std::string& dataDir, int millisecs)
      : real_(real), data_(dataDir), millisecs_(millisecs) {}
  int Millisecs() override { return millisecs_; }
  int GetDeviceWidth() override { return real_.GetDeviceWidth(); }
  int GetDeviceHeight() override { return real_.GetDeviceHeight(); }
  String PathToFilePath(const String& path) override;
  VtBuffer LoadImageData(const String& path, int* w, int* h, int* depth) override;

 private:
  VtGlfwGame& real_;
  std::string data_;
  int millisecs_;
};

// The window's w x h pixels as RGBA rows (alpha 255: the window has no meaningful alpha).
std::vector<uint8_t> ReadFrameRgba(gxtkGraphics& dev, int w, int h);

struct ReferenceComparison {
  bool wroteReference = false;  // VT_UPDATE_REFERENCE=1: the frame became the reference
  std::string error;            // the reference could not be read or has another size
  int differ = 0;               // pixels off in any channel
  int far = 0;                  // pixels off by more than 48 in some channel
  double mean = 0;              // mean difference per channel
};

// Saves the frame as `saved`, then compares it with the reference picture `ref` (or writes
// it there when VT_UPDATE_REFERENCE=1).
ReferenceComparison CompareWithReference(const std::vector<uint8_t>& rgba, int w, int h,
                                         const std::string& saved, const std::string& ref);
