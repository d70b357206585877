/*
 * Attract mode's driver. AttractUpdate counts idle ticks on the main menu, then snapshots every
 * global the menu reads into a MenuState, loads a replay and begins it. While the replay runs,
 * fresh input or the replay's end calls Leave, which ends the replay and writes the snapshot back.
 * A non-null g_saved is what marks a demo as running, so AttractRunning and AttractDraw both test
 * it. LiveInput keeps the last pointer position between calls so that it can notice movement.
 */
#include "game/attract.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

#include "framework/app.h"
#include "framework/input.h"
#include "framework/input_device.h"
#include "game/replay.h"
#include "game/replay_store.h"
#include "game/world.h"
#include "host/vt_game.h"
#include "host/vt_random.h"
#include "kelo/controls.h"
#include "kelo/draw.h"
#include "kelo/ingame.h"
#include "kelo/particles.h"
#include "kelo/profile.h"
#include "kelo/sound.h"
#include "kelo/state.h"
#include "kelo/text.h"

namespace {

// Everything a game's ticks change that the menu reads or shows.
struct MenuState {
  int loader, mode, optCred, endOfGame, endReason, gameType, paused;
  int menuPos[kMenuPosLength];
  float control[kControlSets * kControlChannels];
  float touch[kTouchLength];
  int mdAll, mx, my, mwx, mwy, msx, msy, mPadcx, mPadcy;
  float mPadx, mPady;
  int kdis[kLatchLength], mdis[kLatchLength];
  int keyPadMouse;
  float drawStyle[50];
  int screenW, screenH;
  int seed, keloSeed, partto;
  int musicPlaying;
  int set[kSetLength];
  // Copies of the part, astar, paused, plr and obj arrays at their full length; Restore copies
  // back exactly as many elements as were saved.
  std::vector<float> part, astar, paused_, plr_, obj_;
};

// Set when a demo starts and cleared by Leave or gameAttractInit; nothing else decides whether a
// demo is running.
std::unique_ptr<MenuState> g_saved;
std::unique_ptr<Replay> g_demo;
int g_idle = 0;
float g_lastX = 0, g_lastY = 0;
// While false, the next LiveInput only records the pointer, so the first read after a reset never
// counts as movement.
bool g_havePointer = false;

void Save(MenuState& s) {
  s.loader = KELO_Loader;
  s.mode = KELO_GameMode;
  s.optCred = KELO_OptCred;
  s.endOfGame = KELO_EndofGame;
  s.endReason = KELO_EndReason;
  s.gameType = KELO_GameType;
  s.paused = KELO_Paused;
  std::copy(std::begin(KELO_MenuPos), std::end(KELO_MenuPos), s.menuPos);
  std::copy(std::begin(KELO_Control), std::end(KELO_Control), s.control);
  std::copy(std::begin(KELO_Touch), std::end(KELO_Touch), s.touch);
  s.mdAll = mdAll, s.mx = mx, s.my = my, s.mwx = mwx, s.mwy = mwy, s.msx = msx, s.msy = msy;
  s.mPadcx = mPadcx, s.mPadcy = mPadcy, s.mPadx = mPadx, s.mPady = mPady;
  std::copy(std::begin(kdis), std::end(kdis), s.kdis);
  std::copy(std::begin(mdis), std::end(mdis), s.mdis);
  s.keyPadMouse = KeyPadMouse;
  std::copy(std::begin(KELO_DrawStyle), std::end(KELO_DrawStyle), s.drawStyle);
  s.screenW = jscrw, s.screenH = jscrh;
  s.seed = Seed, s.keloSeed = KELO_Seed, s.partto = KELO_Partto;
  s.musicPlaying = KELO_MusicPlaying;
  std::copy(std::begin(KELO_Set), std::end(KELO_Set), s.set);
  s.part.assign(std::begin(part), std::end(part));
  s.astar.assign(std::begin(astar), std::end(astar));
  s.paused_.assign(std::begin(paused), std::end(paused));
  s.plr_.assign(std::begin(plr), std::end(plr));
  s.obj_.assign(std::begin(obj), std::end(obj));
}

// StopTune silences whatever the demo was playing before KELO_MusicPlaying gets the menu's value
// back.
void Restore(const MenuState& s) {
  KELO_Loader = s.loader;
  KELO_GameMode = s.mode;
  KELO_OptCred = s.optCred;
  KELO_EndofGame = s.endOfGame;
  KELO_EndReason = s.endReason;
  KELO_GameType = s.gameType;
  KELO_Paused = s.paused;
  std::copy(std::begin(s.menuPos), std::end(s.menuPos), KELO_MenuPos);
  std::copy(std::begin(s.control), std::end(s.control), KELO_Control);
  std::copy(std::begin(s.touch), std::end(s.touch), KELO_Touch);
  mdAll = s.mdAll, mx = s.mx, my = s.my, mwx = s.mwx, mwy = s.mwy, msx = s.msx, msy = s.msy;
  mPadcx = s.mPadcx, mPadcy = s.mPadcy, mPadx = s.mPadx, mPady = s.mPady;
  std::copy(std::begin(s.kdis), std::end(s.kdis), kdis);
  std::copy(std::begin(s.mdis), std::end(s.mdis), mdis);
  KeyPadMouse = s.keyPadMouse;
  std::copy(std::begin(s.drawStyle), std::end(s.drawStyle), KELO_DrawStyle);
  jscrw = s.screenW, jscrh = s.screenH;
  Seed = s.seed, KELO_Seed = s.keloSeed, KELO_Partto = s.partto;
  std::copy(std::begin(s.set), std::end(s.set), KELO_Set);
  std::copy(s.part.begin(), s.part.end(), part);
  std::copy(s.astar.begin(), s.astar.end(), astar);
  std::copy(s.paused_.begin(), s.paused_.end(), paused);
  std::copy(s.plr_.begin(), s.plr_.end(), plr);
  std::copy(s.obj_.begin(), s.obj_.end(), obj);
  StopTune();
  KELO_MusicPlaying = s.musicPlaying;
}

// Any key, mouse or joystick button hit since the last update, the pointer moved, or a
// stick pushed.
bool LiveInput() {
  std::shared_ptr<InputDevice> in = GetInputDevice();
  // With no input device nothing counts as input, so an idle menu can still start the demo.
  if (!in) return false;
  bool seen = in->keyHitCount > 0;
  // A key merely held counts as well, not only a new hit; the scan stops at the first one found.
  for (int k = 1; k < InputDevice::kKeyCodes && !seen; ++k) seen = in->keyDown[k];
  const float x = in->mouseX, y = in->mouseY;
  // The position is recorded after the comparison, so each call compares against the previous
  // call.
  if (g_havePointer && (x != g_lastX || y != g_lastY)) seen = true;
  g_lastX = x, g_lastY = y, g_havePointer = true;
  // Either axis of either of each unit's two sticks counts past 0.3: a JoyX of -0.35 counts, 0.25
  // does not.
  for (int u = 0; u < InputDevice::kJoyUnits && !seen; ++u)
    for (int i = 0; i < 2; ++i)
      if (std::abs(in->JoyX(i, u)) > 0.3f || std::abs(in->JoyY(i, u)) > 0.3f) seen = true;
  return seen;
}

// The menu is showing only when KELO_Loader, KELO_GameMode, KELO_OptCred and KELO_EndofGame are
// all 0.
bool OnMenu() {
  return KELO_Loader == 0 && KELO_GameMode == 0 && KELO_OptCred == 0 && KELO_EndofGame == 0;
}

// The best kept replay is tried first, then the built-in demo. The first path that both reads and
// decodes is used, and each try decodes into a fresh Replay. Returns nullptr when neither works.
std::unique_ptr<Replay> LoadDemo() {
  std::vector<std::string> paths;
  std::string best = ReplayBestKept();
  if (!best.empty()) paths.push_back(best);
  if (VtGame* host = VtGame::_game)
    paths.push_back(host->PathToFilePath("vantix://data/demo.hwr").ToUtf8());
  for (const std::string& path : paths) {
    std::vector<uint8_t> bytes;
    std::string error;
    auto r = std::make_unique<Replay>();
    if (ReplayReadFile(path, bytes, error) && ReplayDecode(bytes.data(), bytes.size(), *r, error))
      return r;
  }
  return nullptr;
}

void Leave() {
  ReplayEnd();
  if (g_saved) Restore(*g_saved);
  LockKeys();  // the key that ended the demo must be let go of before the menu acts on it
  // Cleared only after Restore, which reads through it.
  g_saved.reset();
  g_demo.reset();
  g_idle = 0;
}

}  // namespace

void gameAttractInit() {
  g_saved.reset();
  g_demo.reset();
  g_idle = 0;
  g_havePointer = false;
}

bool AttractRunning() { return g_saved != nullptr; }

// Returns true on the tick a demo starts and on every tick it keeps running.
bool AttractUpdate() {
  // With no demo running, leaving the menu or running some other replay resets the idle count and
  // the pointer tracking.
  if (!g_saved && (!OnMenu() || ReplayRunning())) {
    g_idle = 0;
    g_havePointer = false;
    return false;
  }
  // Called on every tick, demo or not, so that pointer tracking stays current.
  const bool input = LiveInput();
  if (g_saved) {
    if (input || ReplayFinished()) Leave();
    // After Leave, g_saved is null, so the tick that ends a demo returns false.
    return g_saved != nullptr;
  }
  if (!OnMenu() || input || ReplayRunning()) {
    g_idle = 0;
    return false;
  }
  // With kAttractIdleTicks at 1800, counts 1 to 1799 return, and the 1800th idle tick in a row
  // tries to load.
  if (++g_idle < kAttractIdleTicks) return false;
  g_idle = 0;
  g_demo = LoadDemo();
  // The count was already reset, so a failed load waits another full idle period before the next
  // try.
  if (!g_demo) return false;
  g_saved = std::make_unique<MenuState>();
  // The snapshot is taken before ReplayBegin, so it holds the menu as the player left it.
  Save(*g_saved);
  ReplayBegin(*g_demo);
  return true;
}

void AttractDraw() {
  if (!g_saved || KELO_Font == 0) return;
  ResetDraw();
  SetSize(0.5f);
  SetCol(255, 255, 255, 0.8f);
  // Centred, 24 pixels above the bottom edge.
  Text(float(jscrw) / 2, float(jscrh) - 24, "Demo", 1, 1);
  ResetDraw();
}
