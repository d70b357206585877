// VtJoystickSource: where the host's joystick polls read from. The GLFW source reads the
// real devices; tests install their own to present axes and buttons without hardware.
// Main thread only, like every poll.
#pragma once

// A joystick's standard gamepad state, as GLFW's gamepad mapping gives it: the same fields,
// indices and ranges as GLFWgamepadstate (buttons pressed = 1; sticks -1 to 1 with y
// positive downwards; triggers -1 released to 1 fully pressed).
struct VtGamepadState {
  unsigned char buttons[15];
  float axes[6];
};

class VtJoystickSource {
 public:
  virtual ~VtJoystickSource() = default;
  // Joystick ids 0 to 15.
  virtual bool Present(int jid) = 0;
  // Raw axes and buttons as the joystick reports them; nullptr when there are none.
  virtual const float* Axes(int jid, int* count) = 0;
  virtual const unsigned char* Buttons(int jid, int* count) = 0;
  // The standard gamepad state; false when the joystick has no gamepad mapping.
  virtual bool Gamepad(int jid, VtGamepadState* state) = 0;
};

// The source the host polls. Setting nullptr goes back to GLFW's own.
VtJoystickSource* vtJoystickSource();
void vtSetJoystickSource(VtJoystickSource* source);
