// The demo tool: plays one game of the real simulation on the headless host, a scripted
// player at the keys, and writes its replay. The menu shows it as its demo when the player
// has no replay of their own. Two runs write identical bytes: the host's clock starts at 0
// and its date is fixed.
//
//   demogen OUT.hwr [SEED]   (the scripted player's seed; the build uses its own)
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "framework/app_internal.h"
#include "game/demo_player.h"
#include "game/game_init.h"
#include "game/my_game.h"
#include "game/replay.h"
#include "game/replay_store.h"
#include "host/vt_headless.h"
#include "kelo/kelo.h"
#include "kelo/online.h"
#include "kelo/profile.h"

namespace {

constexpr int kDifficulty = 2;
constexpr uint32_t kSeed = 17;  // a lively game of about a minute
const char* const kName = "Demo";

class DemoHost : public VtHeadlessGame {
 public:
  DemoHost() : VtHeadlessGame(800, 600) {}
  void GetDate(std::vector<int>& date) override {
    const int fixed[7] = {2026, 1, 1, 12, 0, 0, 0};
    for (size_t i = 0; i < date.size() && i < 7; ++i) date[i] = fixed[i];
  }
};

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2 && argc != 3) {
    std::fprintf(stderr, "usage: demogen OUT.hwr [SEED]\n");
    return 2;
  }
  std::string out = argv[1];
  if (out[0] != '/') {
    char cwd[4096];
    if (!getcwd(cwd, sizeof cwd)) return 1;
    out = std::string(cwd) + "/" + out;
  }
  // The game keeps its profile and replays in the working folder: a fresh one of its own.
  char dir[] = "/tmp/demogen.XXXXXX";
  if (!mkdtemp(dir) || chdir(dir) != 0) {
    std::fprintf(stderr, "demogen: no temporary folder\n");
    return 1;
  }

  DemoHost host;
  gameInitModules();
  keloInit();
  gameInit();
  gameCreateApp();
  appmod::_delegate->headless = true;
  host.Start();
  for (int i = 0; kName[i]; ++i) KELO_Username[i] = kName[i] - 32;
  KELO_CanSend = 0;  // named, but a build sends no score anywhere

  DemoPlayer player(kDifficulty, argc == 3 ? uint32_t(std::atoi(argv[2])) : kSeed);
  PlayOnHeadless(host, player, 60 * 60 * 30);
  std::vector<uint8_t> bytes;
  std::string error;
  const std::string kept = std::string(kReplayDir) + "/last-1.hwr";
  bool ok = player.Done() && ReplayReadFile(kept, bytes, error);
  std::remove(kept.c_str());
  std::remove((std::string(kReplayDir) + "/best-" + std::to_string(kDifficulty) + ".hwr").c_str());
  std::remove(".vantixstate");
  rmdir(kReplayDir);
  if (chdir("/") == 0) rmdir(dir);
  if (!ok) {
    std::fprintf(stderr, "demogen: the scripted game did not finish\n");
    return 1;
  }
  std::FILE* f = std::fopen(out.c_str(), "wb");
  if (!f || std::fwrite(bytes.data(), 1, bytes.size(), f) != bytes.size() || std::fclose(f) != 0) {
    std::fprintf(stderr, "demogen: cannot write %s\n", out.c_str());
    return 1;
  }
  Replay replay;
  if (ReplayDecode(bytes.data(), bytes.size(), replay, error))
    std::printf("demogen: %zu bytes, score %d in %d ticks\n", bytes.size(), replay.header.score,
                replay.header.ticks);
  return 0;
}
