#include "host/vt_headless.h"

#include <cmath>

VtHeadlessGame::VtHeadlessGame(int width, int height)
    : deviceWidth(width), deviceHeight(height) {}

void VtHeadlessGame::Start() { StartGame(); }

void VtHeadlessGame::Tick() {
  clockMs += 1000.0 / (updateRate > 0 ? updateRate : 60);
  UpdateGame();
}

int VtHeadlessGame::Millisecs() { return int(std::floor(clockMs)); }

void VtHeadlessGame::SetDeviceWindow(int width, int height, int) {
  // No window: the size is what the render pass would see; a fullscreen request keeps it.
  if (width > 0 && height > 0) {
    deviceWidth = width;
    deviceHeight = height;
  }
}

std::shared_ptr<VtDisplayMode> VtHeadlessGame::GetDesktopMode() {
  return std::make_shared<VtDisplayMode>(deviceWidth, deviceHeight);
}
