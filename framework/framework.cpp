/*
 * Resets the app, input, graphics and audio modules' globals, in that order.
 */
#include "framework/framework.h"

#include "framework/app.h"
#include "framework/audio.h"
#include "framework/graphics.h"
#include "framework/input.h"

void frameworkInit() {
  appInit();
  inputInit();
  graphicsInit();
  audioInit();
}
