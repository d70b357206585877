/*
 * Resets the mixer's globals and registers the sound readers, then runs the surfaces' init.
 */
#include "devices/devices.h"

#include "devices/gxtk_audio.h"
#include "devices/gxtk_surface.h"

void devicesInit() {
  audioDeviceInit();
  surfaceInit();
}
