/*
 * Runs the process start-up and holds the registered layer inits and the application constructor.
 * The program must call vtSetLayerInits and vtSetCreateApp before vt_std_main, because vtInit and
 * vtMain only read what was stored. vt_std_main installs the signal handlers, sets the locale,
 * resets the host globals, runs the layer inits in order and then the constructor. vtFatal prints
 * the window-system messages and exits with status 255.
 */
#include "host/vt_startup.h"

#include <clocale>
#include <cstdio>

#include "host/vt_game.h"
#include "host/vt_random.h"
#include "host/vt_runtime.h"

const char* const kVtFatalWindowSystem = "glfwInit failed";
const char* const kVtGameTitle = "Hatchwarden";
const char* const kVtFatalNoDisplay = "%s needs a display to run: start it from a desktop session.";
const char* const kVtFatalUnreachable =
    "%s could not open the display: is the desktop session running?";
const char* const kVtFatalNoWindow = "glfwCreateWindow FAILED!";

static VtLayerInits g_layers;
static void (*g_createApp)() = nullptr;

void hostInit() {
  randomInit();
  vtGraphicsSeq = 0;
  vtSetAudioReaders(nullptr, nullptr);
  vtSetDebugLocation(String());
  vtSetObjectLookup(nullptr);
}

void vtSetLayerInits(const VtLayerInits& inits) { g_layers = inits; }
void vtSetCreateApp(void (*createApp)()) { g_createApp = createApp; }

void vtInit() {
  hostInit();
  // The order is fixed as devices, framework, net, kelo, game, and a null entry is skipped.
  for (void (*init)() : {g_layers.devices, g_layers.framework, g_layers.net, g_layers.kelo,
                         g_layers.game}) {
    if (init) init();
  }
}

void vtMain() {
  if (g_createApp) g_createApp();
}

int vt_std_main(int, const char**) {
  vtInstallSignalHandlers();
  // Falls back to the environment's own locale when en_US.UTF-8 is not installed.
  if (!std::setlocale(LC_CTYPE, "en_US.UTF-8")) std::setlocale(LC_CTYPE, "");
  vtInit();
  vtMain();
  return 0;
}

void vtFatal(VtFatal what) {
  switch (what) {
    case VtFatal::kNoDisplay:
    case VtFatal::kDisplayUnreachable:
      std::printf("%s\n", kVtFatalWindowSystem);
      std::printf(what == VtFatal::kNoDisplay ? kVtFatalNoDisplay : kVtFatalUnreachable,
                  kVtGameTitle);
      std::printf("\n");
      break;
    case VtFatal::kNoWindow:
      std::printf("%s\n", kVtFatalNoWindow);
      break;
  }
  vtExit(-1);
}
