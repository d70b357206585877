// Joystick enumeration and polling.
#include "host/glfw_game.h"

// Not yet read: no joystick is ever seen.
int VtGlfwGame::CountJoysticks(bool) { return 0; }
bool VtGlfwGame::PollJoystick(int, float*, float*, float*, bool*) { return false; }
