// Process entry: the command line, then the host's start-up.
//
// The options are one table, read before the window system starts, so that --help and
// --version answer with or without a display. An option that takes a value names it in
// `arg`; its handler gets the value.
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <system_error>

#include "devices/devices.h"
#include "framework/framework.h"
#include "game/game_icon.h"
#include "game/game_init.h"
#include "game/my_game.h"
#include "game/replay_cli.h"
#include "host/glfw_game.h"
#include "kelo/kelo.h"
#include "net/net.h"

#ifndef VT_VERSION
#define VT_VERSION "0"
#endif

namespace {

enum class Next { kRun, kExit };

struct Option {
  const char* name;   // "--help"
  const char* alias;  // "-h", or nullptr
  const char* arg;    // the value's name in the usage, or nullptr for a flag
  const char* help;
  Next (*handle)(const char* value);
};

Next ShowHelp(const char*);
Next ShowVersion(const char*);
// The replay options are carried out by ReplayCommandLine once the line is known good.
Next ForReplays(const char*) { return Next::kRun; }

constexpr Option kOptions[] = {
    {"--help", "-h", nullptr, "show this help and exit", ShowHelp},
    {"--version", nullptr, nullptr, "show the version and exit", ShowVersion},
    {"--replay", nullptr, "FILE", "play a recorded game in the window", ForReplays},
    {"--verify", nullptr, "FILE", "check a recorded game without a display", ForReplays},
};

void Usage(std::FILE* out) {
  std::fprintf(out, "Usage: hatchwarden [OPTION]...\n");
  std::fprintf(out, "Guard four spinning hatches from the cuddlers.\n\nOptions:\n");
  for (const Option& o : kOptions) {
    std::string left = o.alias ? std::string(o.alias) + ", " + o.name : std::string("    ") + o.name;
    if (o.arg) left += std::string(" ") + o.arg;
    std::fprintf(out, "  %-22s %s\n", left.c_str(), o.help);
  }
}

// Where the profile is read and written: the folder the game is started from.
std::string ProfilePath() {
  std::error_code ec;
  std::filesystem::path cwd = std::filesystem::current_path(ec);
  if (ec) return VtGame::kStateFile;
  return (cwd / (VtGame::kStateFile + 2)).string();  // without the leading "./"
}

Next ShowHelp(const char*) {
  Usage(stdout);
  std::printf(
      "\nKeys:\n"
      "  arrows, WASD, a stick     steer the craft; move through the menus\n"
      "  Z, Space, Enter, button   fire; choose a menu entry\n"
      "  Escape                    pause; go back from a menu\n"
      "  F1                        show or hide the frame rate\n"
      "  F2                        screenshot mode (hides the pause icon)\n"
      "  F11                       window or full screen\n"
      "  F4                        quit at once, without saving\n"
      "\nFiles:\n"
      "  %s\n"
      "      the profile (settings, name, score boards), in the folder the game is\n"
      "      started from; replays are kept in replays/ beside it.\n"
      "  data/ beside the executable: the game's pictures, font and sounds.\n",
      ProfilePath().c_str());
  return Next::kExit;
}

Next ShowVersion(const char*) {
  std::printf("%s %s\n", kVtGameTitle, VT_VERSION);
  return Next::kExit;
}

[[noreturn]] void BadUsage(const char* what, const char* arg) {
  std::fprintf(stderr, "hatchwarden: %s '%s'\n", what, arg);
  Usage(stderr);
  std::exit(2);
}

// Runs every option's handler in order; kExit as soon as one says so.
Next ParseCommandLine(int argc, char** argv) {
  for (int i = 1; i < argc; ++i) {
    const char* a = argv[i];
    const Option* found = nullptr;
    for (const Option& o : kOptions) {
      if (!std::strcmp(a, o.name) || (o.alias && !std::strcmp(a, o.alias))) found = &o;
    }
    if (!found) BadUsage(a[0] == '-' ? "unknown option" : "unexpected argument", a);
    const char* value = nullptr;
    if (found->arg) {
      if (i + 1 >= argc) BadUsage("missing value for", a);
      value = argv[++i];
    }
    if (found->handle(value) == Next::kExit) return Next::kExit;
  }
  return Next::kRun;
}

}  // namespace

int main(int argc, char** argv) {
  if (ParseCommandLine(argc, argv) == Next::kExit) {
    std::fflush(stdout);
    return 0;
  }
  if (int status = ReplayCommandLine(argc, argv); status >= 0) return status;
  // Each layer's one init; vtInit runs them in layer order, after the host's own.
  VtLayerInits layers;
  layers.devices = devicesInit;
  layers.framework = frameworkInit;
  layers.net = netInit;
  layers.kelo = keloInit;
  layers.game = gameInit;
  vtSetLayerInits(layers);
  vtSetCreateApp(gameCreateApp);
  vtSetWindowIcons(kGameIcons, kGameIconCount);
  VtVantixGame::Main(argc, const_cast<const char**>(argv));
  return 0;
}
