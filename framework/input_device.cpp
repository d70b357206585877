// The input device: event handling, hit counting and joystick polling.
#include "framework/input_device.h"

#include "host/vt_game.h"

namespace {
bool ValidKey(int key) { return key >= 1 && key < InputDevice::kKeyCodes; }
}  // namespace

InputDevice::InputDevice() {
  for (auto& joy : joyStates) joy = std::make_shared<JoyState>();
}

void InputDevice::PutKeyHit(int key) {
  // A full queue records nothing: EndUpdate clears counts only through the queue.
  if (keyHitCount >= kHitQueue || !ValidKey(key)) return;
  keyHits[key] += 1;
  keyHitQueue[keyHitCount++] = key;
}

// The left mouse button and touch point 0 go down and up together.
void InputDevice::KeyPressed(int key) {
  if (!ValidKey(key) || keyDown[key]) return;
  keyDown[key] = true;
  PutKeyHit(key);
  if (key == 1) {
    keyDown[kTouchFirstKey] = true;
    PutKeyHit(kTouchFirstKey);
  } else if (key == kTouchFirstKey) {
    keyDown[1] = true;
    PutKeyHit(1);
  }
}

void InputDevice::KeyReleased(int key) {
  if (!ValidKey(key) || !keyDown[key]) return;
  keyDown[key] = false;
  if (key == 1) keyDown[kTouchFirstKey] = false;
  if (key == kTouchFirstKey) keyDown[1] = false;
}

void InputDevice::KeyEvent(int event, int data) {
  switch (event) {
    case EVENT_KEY_DOWN: KeyPressed(data); break;
    case EVENT_KEY_UP: KeyReleased(data); break;
    case EVENT_KEY_CHAR:
      if (charPut < kCharQueue) charQueue[charPut++] = data;
      break;
    default: break;
  }
}

// Touch point 0 is the mouse: moving either moves both.
void InputDevice::SetPointer(int point, float x, float y) {
  touchX[point] = x;
  touchY[point] = y;
  if (point == 0) {
    mouseX = x;
    mouseY = y;
  }
}

void InputDevice::MouseEvent(int event, int data, float x, float y) {
  // Button b is key code b + 1; a button with no code only moves the pointer.
  int key = data >= 0 && data < kKeyCodes - 1 ? data + 1 : 0;
  switch (event) {
    case EVENT_MOUSE_DOWN:
      KeyPressed(key);
      SetPointer(0, x, y);
      break;
    case EVENT_MOUSE_UP: KeyReleased(key); break;  // a release leaves the position
    case EVENT_MOUSE_MOVE: SetPointer(0, x, y); break;
    default: break;
  }
}

void InputDevice::TouchEvent(int event, int data, float x, float y) {
  if (data < 0 || data >= kTouchPoints) return;
  switch (event) {
    case EVENT_TOUCH_DOWN:
      KeyPressed(kTouchFirstKey + data);
      SetPointer(data, x, y);
      break;
    case EVENT_TOUCH_UP: KeyReleased(kTouchFirstKey + data); break;
    case EVENT_TOUCH_MOVE: SetPointer(data, x, y); break;
    default: break;
  }
}

void InputDevice::MotionEvent(int event, int, float x, float y, float z) {
  if (event != EVENT_MOTION_ACCEL) return;
  accelX = x;
  accelY = y;
  accelZ = z;
}

void InputDevice::BeginUpdate() {
  VtGame* host = VtGame::_game;
  if (!host) return;
  for (int u = 0; u < kJoyUnits; ++u) {
    JoyState& joy = *joyStates[u];
    // Every unit, every update: a stick unplugged from the middle leaves a gap, and one
    // that went away while held must not keep steering or firing.
    if (!host->PollJoystick(u, joy.joyx, joy.joyy, joy.joyz, joy.buttons)) {
      for (float* v : {joy.joyx, joy.joyy, joy.joyz}) v[0] = v[1] = 0.0f;
      for (bool& b : joy.buttons) b = false;
    }
    for (int b = 0; b < kJoyButtons; ++b) {
      int key = kJoyFirstKey + kJoyButtons * u + b;
      if (!joy.buttons[b]) {
        keyDown[key] = false;
      } else if (!keyDown[key]) {
        keyDown[key] = true;
        PutKeyHit(key);
      }
    }
  }
}

void InputDevice::EndUpdate() {
  for (int i = 0; i < keyHitCount; ++i) keyHits[keyHitQueue[i]] = 0;
  keyHitCount = 0;
  charGet = 0;
  charPut = 0;
}

bool InputDevice::KeyDown(int key) const { return ValidKey(key) && keyDown[key]; }
int InputDevice::KeyHit(int key) const { return ValidKey(key) ? keyHits[key] : 0; }

int InputDevice::GetChar() {
  if (charGet >= charPut) return 0;
  return charQueue[charGet++];
}

float InputDevice::TouchX(int i) const {
  return i >= 0 && i < kTouchPoints ? touchX[i] : 0.0f;
}
float InputDevice::TouchY(int i) const {
  return i >= 0 && i < kTouchPoints ? touchY[i] : 0.0f;
}

float InputDevice::JoyX(int index, int unit) const {
  if (index < 0 || index > 1 || unit < 0 || unit >= kJoyUnits) return 0.0f;
  return joyStates[unit]->joyx[index];
}
float InputDevice::JoyY(int index, int unit) const {
  if (index < 0 || index > 1 || unit < 0 || unit >= kJoyUnits) return 0.0f;
  return joyStates[unit]->joyy[index];
}
