// Module input: thin queries over the one input device.
#include "framework/input.h"

namespace inputmod {
std::shared_ptr<InputDevice> device;  // the current device; none until the delegate sets it
}  // namespace inputmod

using inputmod::device;

void inputInit() { device.reset(); }

void SetInputDevice(std::shared_ptr<InputDevice> dev) { device = std::move(dev); }
std::shared_ptr<InputDevice> GetInputDevice() { return device; }

bool KeyDown(int key) { return device && device->KeyDown(key); }
int KeyHit(int key) { return device ? device->KeyHit(key) : 0; }
int GetChar() { return device ? device->GetChar() : 0; }
bool MouseDown(int button) { return button >= 0 && button <= 510 && KeyDown(1 + button); }
float MouseX() { return device ? device->MouseX() : 0.0f; }
float MouseY() { return device ? device->MouseY() : 0.0f; }
bool TouchDown(int i) {
  long long code = InputDevice::kTouchFirstKey + static_cast<long long>(i);
  return code >= 1 && code < InputDevice::kKeyCodes && KeyDown(static_cast<int>(code));
}
float TouchX(int i) { return device ? device->TouchX(i) : 0.0f; }
float TouchY(int i) { return device ? device->TouchY(i) : 0.0f; }

// The code is formed with OR, as callers expect; wide arithmetic keeps a huge unit from
// overflowing, and codes outside 1 to 511 read false.
bool JoyDown(int button, int unit) {
  long long code = InputDevice::kJoyFirstKey | (static_cast<long long>(unit) * 32) | button;
  return code >= 1 && code < InputDevice::kKeyCodes && KeyDown(static_cast<int>(code));
}

float JoyX(int index, int unit) { return device ? device->JoyX(index, unit) : 0.0f; }
float JoyY(int index, int unit) { return device ? device->JoyY(index, unit) : 0.0f; }
