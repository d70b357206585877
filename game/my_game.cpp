#include "game/my_game.h"

#include <algorithm>
#include <vector>

#include "devices/devices.h"
#include "framework/audio.h"
#include "framework/framework.h"
#include "framework/graphics.h"
#include "framework/input.h"
#include "host/vt_startup.h"
#include "game/attract.h"
#include "game/data_check.h"
#include "game/replay.h"
#include "game/replay_cli.h"
#include "game/world.h"
#include "host/vt_game.h"
#include "host/vt_runtime.h"
#include "kelo/buttons.h"
#include "kelo/controls.h"
#include "kelo/credits.h"
#include "kelo/draw.h"
#include "kelo/ingame.h"
#include "kelo/name_entry.h"
#include "kelo/online.h"
#include "kelo/options.h"
#include "kelo/profile.h"
#include "kelo/scoreboard.h"
#include "kelo/sound.h"
#include "kelo/state.h"
#include "kelo/text.h"
#include "net/async_event.h"
#include "net/net.h"

namespace {
// KELO_MenuPos elements of the main menu.
constexpr int kPage = 0;         // 1 the main list, 2 the difficulty list
constexpr int kMainCursor = 1;
constexpr int kLevelCursor = 2;
constexpr int kLevelOpened = 3;
constexpr int kSlide = 5;        // the backdrop's slide, 0..W
constexpr int kIntro = 10;       // intro slide: -64 while loading or away, up to 140
constexpr int kOverlayStart = 47;

constexpr int kGameNumber = 617;
const char* const kScrambleWord = "Owls nest in old oaks";

// What the loading screen loads, tick by tick: an image (slot, name, frame size and count),
// a sound to load and one to play. Slot kLoaderFont is the font.
struct LoadStep {
  int tick;
  int slot;
  const char* name;
  int w, h, frames;
  int sfx, play;
};
constexpr int kLoaderFont = -1;
constexpr LoadStep kLoadSteps[] = {
    {1, kLoaderFont, "bandwidth", 0, 0, 0, 96, 0},
    {2, 95, "KELOLogo", 32, 32, 1024, 96, 0},  // the logo cut into tiles for the mosaic
    {5, 0, "", 0, 0, 0, 0, 96},
    {30, 96, "KELOLogo", 1024, 1024, 1, 98, 0},
    {31, 70, "part-shapefull", 32, 32, 16, 99, 0},
    {32, 71, "parts_shape", 32, 32, 16, 99, 0},
    {33, 72, "parts_smoke", 32, 32, 16, 99, 0},
    {34, 73, "parts_cluster", 32, 32, 16, 99, 0},
    {35, 74, "parts_stars", 32, 32, 16, 0, 0},
    {36, 80, "Buttons", 64, 64, 16, 0, 0},
    {37, 90, "icons", 128, 128, 16, 0, 0},
    {38, 91, "circle", 256, 256, 4, 0, 0},
    {39, 69, "logo", 1024, 512, 1, 0, 0},
    {40, 68, "menu", 1024, 1024, 4, 0, 0},
    {41, 81, "options", 68, 68, 49, 0, 0},
    {42, 82, "scoreboard", 256, 256, 1, 0, 0},
    {43, 1, "gfx", 36, 36, 49, 0, 0},  // the game's sprite sheet
    {44, 2, "wave", 256, 256, 1, 0, 0},
};

// Rows of the main list and what activating them does.
enum class Row { Start, Name, Options, Credits, Quit };

// The main list: rows `rows` from y0, `step` apart, at the current size; the cursor
// protocol of both list variants.
void MainList(const std::vector<std::pair<Row, String>>& rows, float y0, float step, int h) {
  int* P = KELO_MenuPos;
  const int last = int(rows.size()) - 1;
  P[kMainCursor] = std::clamp(P[kMainCursor], 0, last);
  bool pending[5] = {};

  for (int i = 0; i <= last; ++i) {
    int pressed = TBut(float(jscrw) / 4, y0 + step * i, rows[i].second,
                       P[kMainCursor] == i ? 1 : 0, h);
    if (!pressed) continue;
    if (i == P[kMainCursor]) {
      pending[i] = true;
    } else if (kdis[0] == 0) {
      P[kMainCursor] = i;
      PlaySFX(kSfxMove);
      LockKeys();
    }
  }
  if (ChannelHeld(kChanUp) && P[kMainCursor] > 0 && kdis[0] == 0) {
    P[kMainCursor] -= 1;
    PlaySFX(kSfxMove);
    LockKeys();
  }
  if (ChannelHeld(kChanDown) && P[kMainCursor] < last && kdis[0] == 0) {
    P[kMainCursor] += 1;
    PlaySFX(kSfxMove);
    LockKeys();
  }
  if (ChannelHeld(kChanFire)) pending[P[kMainCursor]] = true;
  if (mdAll == 0 && !ChannelHeld(kChanUp) && !ChannelHeld(kChanDown) && !ChannelHeld(kChanFire) &&
      !ChannelHeld(kChanSelect2))
    kdis[0] = 0;

  for (int i = 0; i <= last; ++i) {
    if (!pending[i] || kdis[0] != 0) continue;
    PlaySFX(kSfxSelect);
    switch (rows[i].first) {
      case Row::Start:
        P[kPage] = 2;
        P[kLevelOpened] = 1;
        break;
      case Row::Name:
        KELO_OptCred = 3;
        P[kOverlayStart] = 0;
        break;
      case Row::Options:
        KELO_OptCred = 1;
        P[kOverlayStart] = 128;
        break;
      case Row::Credits:
        KELO_OptCred = 2;
        break;
      case Row::Quit:
        vtError("");  // the normal way out: status 0, nothing saved
    }
    LockKeys();
  }
}

// Enters a finished game's score s (with k score events) in difficulty g's block; the
// place it took, or -1.
int RecordScore(int g, float s, float k) {
  const int base = kScoreBlock * g;
  if (g < 0 || base + kScoreBlock > kScoreLength) return -1;  // no such block
  int* best = KELO_Score + base + kScoreBest;
  int* events = KELO_Score + base + kScoreEvents;
  int* last = KELO_Score + base + kScoreLast;
  int rank = -1;
  for (int r = 0; r < kScorePlaces; ++r) {
    if (s > float(best[r])) {  // an equal score goes below the one listed
      rank = r;
      break;
    }
  }
  if (rank >= 0) {
    for (int r = kScorePlaces - 1; r > rank; --r) {
      best[r] = best[r - 1];
      events[r] = events[r - 1];
    }
    best[rank] = KeloTrunc(s);
    events[rank] = KeloTrunc(k);
  }
  for (int r = kScorePlaces - 1; r > 0; --r) last[r] = last[r - 1];
  last[0] = KeloTrunc(s);
  return rank;
}
}  // namespace

void myGameInit() {
  // The scoreboard's in-game display reads the players from the world arrays.
  KELO_ScorePlayers = plr;
}

int MyGame::OnCreate() {
  SetGameNumber(kGameNumber);
  CheckGameData(VtGame::_game->PathToFilePath("vantix://data/").ToUtf8());
  SetScrambleWord(kScrambleWord);
  AllowName(1);
  SetOUYA(0);
  AllowMouseAnalogue(1);
  MixControls(1);
  ShowQuitButton(1);
  SetUpdateRate(60);
  SetCLSCol(0, 0, 0, 1);
  ResetDraw();
  KELO_Loader = 1;
  KELO_GameMode = 0;
  Load();
  LockKeys();
  KELO_OptCred = 0;
  KELO_MenuPos[kPage] = 1;
  KELO_MenuPos[kLevelCursor] = 1;
  KELO_MenuPos[kSlide] = jscrw - 32;
  FlushGame();
  DefaultCredits();
  AddCredit("", "", "", "", "");  // never shown: the roll wraps before the last entry
  std::fill(std::begin(Joy_Disable), std::end(Joy_Disable), 0);
  if (ReplayWatchPending()) KELO_Replaying = 1;  // watching sends and saves nothing
  SendScores(0);
  KELO_ForceSend = 0;
  return 0;
}

int MyGame::OnResume() {
  ResumeOnline();
  return 0;
}

int MyGame::OnRender() {
  RenderWorld();
  return 0;
}

int MyGame::OnUpdate() {
  ReplayWatchUpdate(*this);
  AttractUpdate();
  ReplayBeforeUpdate();
  Sprtup = 0;
  ResetDraw();
  UpdateWorld();
  if (KELO_Loader > 0) LoadScreen();
  if (KELO_Loader == 0) {
    if (KELO_GameMode == 0) {
      if (KELO_OptCred == 0) {
        MainMenu();
        if (KELO_EndofGame > 0) GameOver();  // the banner slides out over the menu
      }
    } else {
      KELO_MenuPos[kIntro] = -64;
      if (KELO_OptCred == 0) {
        switch (KELO_GameMode) {
          case 1:
            GotoMenu();
            break;
          case 10:
            if (KELO_EndofGame > 0) {
              KELO_Paused = 0;
              Game();
            } else if (KELO_Paused == 0) {
              Game();
            }
            InGame();
            break;
          case 11:
            GotoGame();
            break;
          default:
            break;
        }
      }
      if (KELO_EndofGame > 0) GameOver();
    }
    if (KELO_OptCred == 1) Options();
    if (KELO_OptCred == 2) Credits();
    if (KELO_OptCred == 3) EnterName();
  }
  AttractDraw();
  Buffer();
  UpdateOnline();
  UpdateAsyncEvents();  // a call from inside a pump does nothing
  return 0;
}

void MyGame::LoadScreen() {
  const float W = float(jscrw), H = float(jscrh);
  int L = KELO_Loader;
  const LoadStep* step = nullptr;
  for (const LoadStep& st : kLoadSteps)
    if (st.tick == L) step = &st;
  if (step) {
    if (step->slot == kLoaderFont) {
      KELO_Set[kSetLoaded] = 1;
      LoadFont(99, step->name);
    } else if (step->slot > 0) {
      LoadImg(step->slot, step->name, step->w, step->h, step->frames);
    }
    if (step->sfx > 0) LoadSFX(step->sfx);
    if (step->play > 0) PlaySFX(step->play);
  } else if (L >= 45 && L <= 57) {
    LoadSFX(L - 44);  // the game's own sounds 1 to 13
    // The tune decodes on a worker thread while the warning shows, so starting a game
    // does not wait for it.
    if (L == 57) PrepareTune("Geometry");
  } else if (L > kLoaderWarning && ChannelHeld(kChanFire)) {
    L = kLoaderEnd;  // the warning stays up while fire is held
  } else if (L > kLoaderEnd) {
    L = 0;
  }
  if (L > 0) {
    L += 1;
    KELO_MenuPos[kIntro] = -64;
  }
  KELO_Loader = L;

  ResetDraw();
  SetCol(180, 160, 120);
  Rect(-128, -128, W + 256, H + 256);
  ResetDraw();

  if (L > 2) {
    // The logo's tiles fall into place, the bottom rows first and the right columns last.
    SetSize(0.5f);
    for (int c = 0; c < 32; ++c) {
      for (int r = 0; r < 32; ++r) {
        float o = 30 - 0.25f * (float(r) - 0.3f * float(c)) - float(L);
        float d = o > 0 ? 5 * o * o : 0;
        DrawImg(95, W / 2 - 239.85f + 15.99f * c, H / 2 - 239.85f + 15.99f * r - d, 32 * r + c);
      }
    }
  }

  const int n = L % 4 + 1;
  String dots = rstr("", n, ".");
  String caption = dots + "Loading" + dots;
  if (L > kLoaderWarning) {
    Warning();
    caption = "Press Fire";
  }
  ResetDraw();
  if (KELO_Font != 0) Text(W / 2, H - 64, caption, 1, 1);
  DrawDataHint();
}

void MyGame::Warning() {
  const float W = float(jscrw), H = float(jscrh);
  ResetDraw();
  SetCol(0, 0, 0);
  Rect(W / 2 - 256, H / 2 - 128, 512, 256);
  if (KELO_Font == 0) return;
  SetCol(255, 150, 150);
  Text(W / 2, H / 2 - 100, "Epilepsy Warning", 1, 1);
  SetSize(0.5f);
  SetCol(255, 255, 255);
  Text(W / 2, H / 2, "There are lots of flashing things,", 1, 1);
  Text(W / 2, H / 2 + 30, "and moving lights in this game.", 1, 1);
  Text(W / 2, H / 2 + 60, "Avoid if you have photosensitive Epilepsy!", 1, 1);
}

void MyGame::MainMenu() {
  const float W = float(jscrw), H = float(jscrh);
  int* P = KELO_MenuPos;
  SetCLSCol(0, 0, 0, 1);
  if (mdAll == 0) kdis[9] = 0;

  const int s = P[kIntro];
  if (s <= 139) P[kIntro] = s + 4;
  if (P[kIntro] > 140) P[kIntro] = 140;

  // Three backdrop panels sliding in from above, the left and below.
  SetSize(0.85f);
  DrawImg(68, W / 2, H / 2 - 8.f * std::max(0, 140 - s), 0);
  DrawImg(68, W / 2 - 8.f * std::max(0, 120 - s), H / 2, 2);
  DrawImg(68, W / 2, H / 2 + 8.f * std::max(0, 100 - s), 1);

  if (P[kPage] == 2) {
    int r = Menu_Basic({"Easy", "Normal", "Hard"});
    if (r >= 0) {
      KELO_GameMode = 11;
      KELO_GameType = r;
      GuessControlMethod();
    }
  }

  // The diagonal split that opens while the difficulty list is up.
  const int m = int(-2.f * float(P[kSlide]));
  ResetDraw();
  SetRot(45);
  SetCol(100, 100, 0, 0.75f);
  Tri(float(m) - 124, -128, W + float(m) + 132, H + 128, float(m) - 124, H + 128);
  SetCol(100, 50, 0);
  Tri(-128 - float(m), -128, W + 132 - float(m), -128, W + 132 - float(m), H + 128);
  ResetDraw();

  if (P[kPage] == 1) {
    if (KELO_AllowName == 0) Menu_A();
    if (KELO_AllowName == 1) Menu_A_Plus();
    P[kSlide] = int(float(P[kSlide]) - 32);
  }
  P[kSlide] = std::clamp(P[kSlide], 0, jscrw);

  ResetDraw();
  const int t = std::max(0, 100 - s);
  if (KELO_Orientation == 0) {
    SetSize(0.4f);
    DrawImg(69, W / 2, 8.f * (16 - t), 0);
  } else {
    SetSize(0.35f);
    DrawImg(69, W / 2, 8.f * (20 - t), 0);
  }
  SetSize(1);
  DrawImg(90, W - 64, 48, 10);
  // Slides in as the decor opens and stops at the right edge: the panel's left half, which
  // holds its texts and chart, on the screen.
  Draw_Scoreboard(3 * W + float(m) + 64, H - 190);
}

void MyGame::Menu_A_Plus() {
  ResetDraw();
  SetSize(0.75f);
  std::vector<std::pair<Row, String>> rows = {{Row::Start, "Start Game"},
                                              {Row::Name, String("Name - ") + MyName()},
                                              {Row::Options, "Options"},
                                              {Row::Credits, "Credits"}};
  if (HasQuit == 1) rows.push_back({Row::Quit, "Quit"});
  const float H = float(jscrh);
  MainList(rows, HasQuit == 1 ? H - 200 : H - 160, 40, 40);
  ResetDraw();
}

void MyGame::Menu_A() {
  ResetDraw();
  std::vector<std::pair<Row, String>> rows = {
      {Row::Start, "Start Game"}, {Row::Options, "Options"}, {Row::Credits, "Credits"}};
  if (HasQuit == 1) rows.push_back({Row::Quit, "Quit"});
  const float H = float(jscrh);
  MainList(rows, HasQuit == 1 ? H - 192 : H - 144, 48, 48);
  ResetDraw();
}

void MyGame::GotoGame() {
  NewGameWorld();
  PlayTune("Geometry", 1);
  KELO_GameMode = 10;
}

void NewGameWorld() {
  FlushGame();
  plr[kPlrFireCooldown] = 60;
  for (int h = 0; h < kHatches; ++h) plr[kPlrHatchHealth + h] = 99;
  plr[kPlrSpawnTimer] = 0;
  plr[kPlrSpawnInterval] = 60;
  plr[kPlrIntervalStep] = 0.2f;
  plr[kPlrHatchRegen] = 0.1f;
  plr[kPlrCuddleDrain] = 0.25f;
  plr[kPlrX] = float(jscrw / 2 - 64);
  plr[kPlrY] = float(jscrh / 2 - 64);
  if (KELO_GameType == 1) {
    plr[kPlrHatchRegen] = 0.15f;
    plr[kPlrCuddleDrain] = 0.2f;
  } else if (KELO_GameType == 3) {
    plr[kPlrIntervalStep] = 0.3f;
    plr[kPlrHatchRegen] = 0.075f;
    plr[kPlrCuddleDrain] = 0.3f;
  }
}

void MyGame::GotoMenu() {
  KELO_GameMode = 0;
  StopMusic();
  KELO_MusicPlaying = 0;
  LockKeys();

  const int g = KELO_GameType;
  KELO_LastPlay = g;
  KELO_LastRank = RecordScore(g, plr[kPlrScore], plr[kPlrScoreEvents]);

  KELO_Set[kSetGamesPlayed] += 1;
  if (KELO_Set[kSetGamesPlayed] % 5 == 1 || KELO_LastRank == 0) SendScores(0);
  Save();
  ReplayGameFinished();
}

void MyGame::LoadAll() {
  while (KELO_Loader > 0 && KELO_Loader <= 57) LoadScreen();
  KELO_Loader = 0;
  Sprtup = 0;
}

void gameInitModules() {
  hostInit();
  devicesInit();
  frameworkInit();
  netInit();
}

void gameCreateApp() {
  static MyGame* game = new MyGame();  // lives until the process ends
  (void)game;
}
