// InputDevice: the host's input events turned into per-update state (keys down, hits since
// the last update, typed characters, pointer and touch positions, joysticks), and JoyState,
// one joystick unit as the host's poll fills it. Main thread only: events come from the
// host's event pump, BeginUpdate/EndUpdate from the delegate around each update.
#pragma once

#include <memory>

#include "host/vt_object.h"

class JoyState : public Object {
 public:
  // Element 0: the first stick and trigger; element 1: the second.
  float joyx[2] = {0, 0};
  float joyy[2] = {0, 0};
  float joyz[2] = {0, 0};
  bool buttons[32] = {};
};

class InputDevice : public Object {
 public:
  static constexpr int kKeyCodes = 512;     // codes 1 to 511; 0 is no key
  static constexpr int kHitQueue = 33;      // hits recorded per update
  static constexpr int kCharQueue = 32;     // characters kept per update
  static constexpr int kTouchPoints = 32;
  static constexpr int kJoyUnits = 4;
  static constexpr int kJoyButtons = 32;
  static constexpr int kJoyFirstKey = 256;  // key code of unit 0's button 0
  static constexpr int kTouchFirstKey = 384;

  InputDevice();

  void PutKeyHit(int key);
  void KeyEvent(int event, int data);
  void MouseEvent(int event, int data, float x, float y);
  void TouchEvent(int event, int data, float x, float y);
  void MotionEvent(int event, int data, float x, float y, float z);

  // Polls the joysticks through the host (before the application's update).
  void BeginUpdate();
  // Clears the hit counts and the character queue (after it).
  void EndUpdate();

  bool KeyDown(int key) const;  // false outside 1 to 511
  int KeyHit(int key) const;    // 0 outside 1 to 511
  // The next character typed since the last update, or 0 when none is left.
  int GetChar();
  float MouseX() const { return mouseX; }
  float MouseY() const { return mouseY; }
  float TouchX(int i) const;  // 0 outside 0 to 31
  float TouchY(int i) const;
  float JoyX(int index, int unit) const;  // 0 for an index outside 0..1 or a unit outside 0..3
  float JoyY(int index, int unit) const;

  std::shared_ptr<JoyState> joyStates[kJoyUnits];
  bool keyDown[kKeyCodes] = {};
  int keyHitCount = 0;
  int keyHitQueue[kHitQueue] = {};
  int keyHits[kKeyCodes] = {};
  int charGet = 0;
  int charPut = 0;
  int charQueue[kCharQueue] = {};
  float mouseX = 0, mouseY = 0;
  float touchX[kTouchPoints] = {};
  float touchY[kTouchPoints] = {};
  float accelX = 0, accelY = 0, accelZ = 0;

 private:
  void KeyPressed(int key);
  void KeyReleased(int key);
  void SetPointer(int point, float x, float y);
};
