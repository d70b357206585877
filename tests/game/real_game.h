// For the tests that start the real program under an X server of their own and drive it
// with xdotool, compare its screenshots with ImageMagick.
#pragma once

#include <unistd.h>

#include <string>
#include <vector>

#include "support/test_support.h"

inline bool HaveWindowTools() {
  return access("/usr/bin/xdotool", X_OK) == 0 && access("/usr/bin/xvfb-run", X_OK) == 0 &&
         access("/usr/bin/compare", X_OK) == 0;
}

// The environment of the program's script: no display of the caller's, no sound, software
// OpenGL, and GAME naming the executable.
inline std::vector<std::string> RealGameEnv() {
  auto env = EnvironmentWithout({"DISPLAY", "WAYLAND_DISPLAY", "XAUTHORITY", "ALSOFT_DRIVERS"});
  env.push_back("ALSOFT_DRIVERS=null");
  env.push_back("LIBGL_ALWAYS_SOFTWARE=1");
  env.push_back(std::string("GAME=") + VT_GAME_EXE);
  return env;
}
