// The process start-up: the one init of each layer, the application's constructor, and the
// fatal errors of the environment the game runs in.
//
// vtInit sets every module global of every layer, in layer order: the host's own first
// (hostInit), then the init each layer above has handed over with vtSetLayerInits. The
// host cannot call up into the layers, so the program registers them before it starts.
#pragma once

// The window title, and the game's name in messages.
extern const char* const kVtGameTitle;  // "Hatchwarden"

// Every module global of the host to its initial value: the random seed, the graphics
// sequence counter, the sound reader registry and the debug location and lookup.
void hostInit();

// The inits of the layers above the host; any may be none.
struct VtLayerInits {
  void (*devices)() = nullptr;
  void (*framework)() = nullptr;
  void (*net)() = nullptr;
  void (*kelo)() = nullptr;
  void (*game)() = nullptr;
};
void vtSetLayerInits(const VtLayerInits& inits);
// The game's application constructor, which vtMain calls.
void vtSetCreateApp(void (*createApp)());

void vtInit();
void vtMain();
// The runtime's standard start-up: signal handlers, locale, vtInit, vtMain.
int vt_std_main(int argc, const char** argv);

// The environment cannot run the game: the message goes to standard output and the
// process ends with status -1 (255).
enum class VtFatal {
  kNoDisplay,           // no display named at all
  kDisplayUnreachable,  // a display is named but the window system cannot start
  kNoWindow,            // the window (and its OpenGL context) cannot be made
};
extern const char* const kVtFatalWindowSystem;  // "glfwInit failed"
// The next two take the window title for their "%s".
extern const char* const kVtFatalNoDisplay;     // "%s needs a display to run: ..."
extern const char* const kVtFatalUnreachable;   // "%s could not open the display: ..."
extern const char* const kVtFatalNoWindow;      // "glfwCreateWindow FAILED!"
[[noreturn]] void vtFatal(VtFatal what);
