// The framework's per-tick update and the control state.
#include "kelo/controls.h"

#include <algorithm>
#include <iterator>
#include <cmath>
#include <cstdlib>

#include "framework/app.h"
#include "framework/audio.h"
#include "framework/input.h"
#include "kelo/draw.h"
#include "kelo/profile.h"
#include "kelo/sound.h"
#include "kelo/state.h"

float KELO_Control[kControlSets * kControlChannels];
float KELO_Touch[kTouchLength];
int mdAll = 0;
int mx = 0, my = 0;
int mwx = 0, mwy = 0;
int msx = 0, msy = 0;
int mPadcx = 0, mPadcy = 0;
float mPadx = 0, mPady = 0;
int kdis[kLatchLength];
int mdis[kLatchLength];
int Joy_Disable[10];
int KeyPadMouse = 0;
int KELO_AllowMouseControl = 1;
int KELO_MixControls = 1;
int KELO_AllowName = 0;
int HasQuit = 0;
int isOuya = 0;
int KELO_Fullscreen = 0;
int KELO_DebugMode = 0;
int KELO_ScreenshotMode = 0;
KeloInput KELO_Input;
void (*KELO_InputHook)() = nullptr;
int KELO_Ticks = 0;

// Keyboard keys of the control table, the left mouse button, the touch points.
const int kInputKeys[kInputKeyCount] = {
    38, 87, 104, 37, 65, 100, 39, 68, 102, 40, 83, 98, 101, 90, 74, 32, 13, 88, 75, 17, 67, 76,
    16, 86, 73, 66, 85, 78, 79, 27, 192, 46, 8, 1, 384, 385, 386, 387, 388, 389, 390, 391, 392,
    393};

// Resets every control global to the value its definition gives: the two allow flags to 1,
// everything else to 0, and the hook to null.
void keloControlsInit() {
  std::fill(std::begin(KELO_Control), std::end(KELO_Control), 0.0f);
  std::fill(std::begin(KELO_Touch), std::end(KELO_Touch), 0.0f);
  mdAll = mx = my = mwx = mwy = msx = msy = mPadcx = mPadcy = 0;
  mPadx = mPady = 0;
  std::fill(std::begin(kdis), std::end(kdis), 0);
  std::fill(std::begin(mdis), std::end(mdis), 0);
  std::fill(std::begin(Joy_Disable), std::end(Joy_Disable), 0);
  KeyPadMouse = 0;
  KELO_AllowMouseControl = 1;
  KELO_MixControls = 1;
  KELO_AllowName = 0;
  HasQuit = 0;
  isOuya = 0;
  KELO_Fullscreen = 0;
  KELO_DebugMode = 0;
  KELO_ScreenshotMode = 0;
  KELO_Input = KeloInput();
  KELO_InputHook = nullptr;
  KELO_Ticks = 0;
}

// The 64-bit product keeps ticks * 1000 from overflowing; for example, 90 ticks give 1500 ms.
int TickMillisecs() { return int(int64_t(KELO_Ticks) * 1000 / 60 % 2147483647); }

namespace {

// Channels of a control set.
constexpr int kUp = 0, kLeft = 3, kRight = 5, kDown = 8;
// Stick 1 reads channels 31 and 32, because Axis adds 10 per stick to 21 and 22.
constexpr int kButton1 = 10, kBack = 20, kAnalogX = 21, kAnalogY = 22;
constexpr int kStick2X = 31, kStick2Y = 32;
constexpr float kDeadZone = 0.3f;
constexpr float kRamp = 0.4f;
constexpr float kDecay = 0.25f;

// Keyboard keys of each digital channel, 0-terminated.
struct KeyRow {
  int channel;
  // No row has more than four keys, so each row keeps at least one 0 as its end mark.
  int keys[5];
};
constexpr KeyRow kKeyboard[] = {
    {kUp, {38, 87, 104}},        {kLeft, {37, 65, 100}},   {kRight, {39, 68, 102}},
    {kDown, {40, 83, 98, 101}},  {10, {90, 74, 32, 13}},   {11, {88, 75, 17}},
    {12, {67, 76, 16}},          {13, {86, 73}},           {14, {66, 85}},
    {15, {78, 79}},              {kBack, {27, 192, 46, 8}},
};

// Bit of a key code in KELO_Input.keys, or -1.
int InputBit(int key) {
  // A linear search of the 44 table entries. A key that is not in the table has no bit, so Held
  // never reports it.
  for (int i = 0; i < kInputKeyCount; ++i)
    if (kInputKeys[i] == key) return i;
  return -1;
}

bool Held(int key) {
  int b = InputBit(key);
  return b >= 0 && (KELO_Input.keys >> b) & 1u;
}

bool AnyKey(const int* keys) {
  for (int i = 0; i < 5 && keys[i]; ++i)
    if (Held(keys[i])) return true;
  return false;
}

bool JoyButton(int unit, int button) {
  // The unit must be 0..3; buttons outside 0..31 read as up.
  return button >= 0 && button < 32 && (KELO_Input.joyButtons[unit] >> button) & 1u;
}

float Clamp1(float v) { return std::clamp(v, -1.0f, 1.0f); }

// Window pixels to virtual units; before the first render pass has set the scale the
// pointer is taken as it is rather than divided by 0.
float ToVirtual(float pixels) { return KELO_Scale > 0.0f ? pixels / KELO_Scale : pixels; }

// The set a player reads, or -1.
int SetOf(int player) {
  // With mixing on, player -1 reads set 1, joystick 0's set, into which the keyboard was added;
  // otherwise it reads the keyboard set 0.
  if (player == -1) return KELO_MixControls == 1 ? 1 : 0;
  if (player >= 0 && player <= 3) return player + 1;
  if (player == -3) return 0;
  return -1;
}

// The deflection is the offset divided by 64. Past ±64 it stays at ±1 and the centre follows the
// pointer by 8 per tick: with centre 100 and pointer 180, d = 1.25, so the deflection is 1 and the
// centre becomes 108.
void PadAxis(int pos, int& centre, float& deflection) {
  float d = (float(pos) - float(centre)) * 0.015625f;
  if (d < -1.0f) {
    deflection = -1.0f;
    centre -= 8;
  } else if (d > 1.0f) {
    deflection = 1.0f;
    centre += 8;
  } else {
    deflection = d;
  }
}

}  // namespace

void DoControls() {
  for (int s = 0; s < kControlSets; ++s) {
    float* c = KELO_Control + s * kControlChannels;
    // Channels 21 and 22 are not cleared, because they carry the ramp from tick to tick.
    for (int ch : {kUp, kLeft, kRight, kDown, 10, 11, 12, 13, 14, 15, kBack, kStick2X, kStick2Y})
      c[ch] = 0.0f;
    bool up, left, right, down;
    float f = 0.0f, g = 0.0f;
    // The keyboard has no stick, so f and g stay 0 and only the ramp moves its analogue axes.
    if (s == 0) {
      for (const KeyRow& row : kKeyboard)
        if (AnyKey(row.keys)) c[row.channel] = 1.0f;
      up = c[kUp] != 0.0f;
      left = c[kLeft] != 0.0f;
      right = c[kRight] != 0.0f;
      down = c[kDown] != 0.0f;
    } else {
      int u = s - 1;
      // Joystick buttons 8 to 11 serve as the d-pad. Buttons 0 to 5 map to channels 10 to 15, and
      // buttons 6, 7 and 14 to Back.
      up = JoyButton(u, 9);
      left = JoyButton(u, 8);
      right = JoyButton(u, 10);
      down = JoyButton(u, 11);
      for (int b = 0; b < 6; ++b)
        if (JoyButton(u, b)) c[kButton1 + b] = 1.0f;
      if (JoyButton(u, 6) || JoyButton(u, 7) || JoyButton(u, 14)) c[kBack] = 1.0f;
      float x1 = KELO_Input.joyX[u][1], y1 = KELO_Input.joyY[u][1];
      if (KELO_Set[kSetInvertRightY] == 1) y1 = -y1;
      // The second stick is written only past the dead zone on either axis; otherwise it keeps the
      // 0 set by clearing.
      if (std::fabs(x1) > kDeadZone || std::fabs(y1) > kDeadZone) {
        c[kStick2X] = x1;
        c[kStick2Y] = y1;
      }
      f = KELO_Input.joyX[u][0];
      g = KELO_Input.joyY[u][0];
      if (KELO_Set[kSetInvertLeftY] == 1) g = -g;
      if (std::fabs(f) < kDeadZone && std::fabs(g) < kDeadZone) f = g = 0.0f;
    }
    // An axis decays only when nothing drives it. For example, after three ticks of Right, x reads
    // 0.4, 0.8, then 1.0 (clamped); after release it reads 0.75, 0.5, and so on.
    if (!left && !right && f == 0.0f) {
      if (c[kAnalogX] > 0.0f) c[kAnalogX] = std::max(0.0f, c[kAnalogX] - kDecay);
      if (c[kAnalogX] < 0.0f) c[kAnalogX] = std::min(0.0f, c[kAnalogX] + kDecay);
    }
    if (!up && !down && g == 0.0f) {
      if (c[kAnalogY] > 0.0f) c[kAnalogY] = std::max(0.0f, c[kAnalogY] - kDecay);
      if (c[kAnalogY] < 0.0f) c[kAnalogY] = std::min(0.0f, c[kAnalogY] + kDecay);
    }
    if (left) c[kAnalogX] -= kRamp;
    if (right) c[kAnalogX] += kRamp;
    if (up) c[kAnalogY] -= kRamp;
    if (down) c[kAnalogY] += kRamp;
    c[kAnalogX] = Clamp1(c[kAnalogX]);
    c[kAnalogY] = Clamp1(c[kAnalogY]);
    // A deflected left stick replaces the ramped values outright.
    if (std::fabs(f) >= kDeadZone || std::fabs(g) > kDeadZone) {
      c[kAnalogX] = f;
      c[kAnalogY] = g;
    }
    // Stick deflection past the dead zone also sets the digital directions, so menus see the stick
    // as key presses.
    c[kUp] = (up || g < -kDeadZone) ? 1.0f : 0.0f;
    c[kLeft] = (left || f < -kDeadZone) ? 1.0f : 0.0f;
    c[kRight] = (right || f > kDeadZone) ? 1.0f : 0.0f;
    c[kDown] = (down || g > kDeadZone) ? 1.0f : 0.0f;
    // A silenced unit's channels 0 to 32 are zeroed after they are computed, which also resets its
    // ramp.
    if (s > 0 && Joy_Disable[s - 1] == 1) std::fill(c, c + 33, 0.0f);
  }
  if (KELO_MixControls == 1) {
    float* mixed = KELO_Control + kControlChannels;
    // All 100 keyboard channels are added into set 1, so a digital channel there can read 2.
    // Readers test only for nonzero.
    for (int ch = 0; ch < kControlChannels; ++ch) mixed[ch] += KELO_Control[ch];
    mixed[kAnalogX] = Clamp1(mixed[kAnalogX]);
    mixed[kAnalogY] = Clamp1(mixed[kAnalogY]);
  }
}

// The input device's state as the controls read it.
static void GatherInput() {
  KeloInput& in = KELO_Input;
  in.keys = 0;
  for (int i = 0; i < kInputKeyCount; ++i)
    if (KeyDown(kInputKeys[i])) in.keys |= uint64_t(1) << i;
  in.pointerX = ToVirtual(MouseX());
  in.pointerY = ToVirtual(MouseY());
  for (int p = 0; p < kInputTouches; ++p) {
    in.touchX[p] = ToVirtual(TouchX(p));
    in.touchY[p] = ToVirtual(TouchY(p));
  }
  for (int u = 0; u < kInputJoyUnits; ++u) {
    in.joyButtons[u] = 0;
    for (int b = 0; b < 32; ++b)
      if (JoyDown(b, u)) in.joyButtons[u] |= uint32_t(1) << b;
    for (int i = 0; i < 2; ++i) {
      in.joyX[u][i] = JoyX(i, u);
      in.joyY[u][i] = JoyY(i, u);
    }
  }
  in.screenW = jscrw;
  in.screenH = jscrh;
  in.functionKeys = (KeyHit(112) ? 1u : 0u) | (KeyHit(113) ? 2u : 0u);
}

// The order matters: the input is gathered, the hook may then replace it, and all steps after that
// read KELO_Input, apart from the F11/F4 checks and the music and tune calls at the end.
void UpdateWorld() {
  KELO_Ticks += 1;
  KELO_Data[kDataUpdatesTotal] += 1.0f;
  KELO_Data[kDataUpdatesCounted] += 1.0f;
  // Once a second of wall time has passed, the tick count moves into the per-second figure and
  // restarts.
  if (std::fabs(float(Millisecs()) - KELO_Data[kDataUpdateSampleMs]) >= 1000.0f) {
    KELO_Data[kDataUpdatesPerSec] = KELO_Data[kDataUpdatesCounted];
    KELO_Data[kDataUpdatesCounted] = 0.0f;
    KELO_Data[kDataUpdateSampleMs] = float(Millisecs());
  }
  if (KELO_GameMode != 10) {
    KELO_Paused = 0;
    KELO_MenuPos[40] = 1;
  }

  GatherInput();
  if (KELO_InputHook) KELO_InputHook();
  const KeloInput& in = KELO_Input;
  // The screen size comes from the input, so a replaced input also sets the screen the tick runs
  // on.
  jscrw = in.screenW;
  jscrh = in.screenH;

  if (in.functionKeys & 1u) {  // F1
    KELO_DebugMode = 1 - KELO_DebugMode;
    KELO_Set[kSetFramerate] = KELO_DebugMode;
  }
  if (in.functionKeys & 2u) {  // F2
    KELO_ScreenshotMode = 1 - KELO_ScreenshotMode;
    KELO_Set[kSetScreenshot] = KELO_ScreenshotMode;
  }
  // These two keys are read from the device, not from KELO_Input, so the hook cannot supply them.
  if (KeyHit(122)) FullscreenFlip();  // F11
  if (KeyHit(115)) EndApp();          // F4: at once, nothing saved

  for (int i = 0; i < 3; ++i) {
    float& cur = KELO_DrawStyle[kStyleBgRed + i];
    // Each background channel eases 1/16 of the remaining gap per tick: from 0 toward 160 it reads
    // 10, then 19.375.
    cur -= (cur - KELO_DrawStyle[kStyleBgTargetRed + i]) * 0.0625f;
  }

  // The mouse fills entries 100..102 first; the first held touch point then overrides them.
  // MouseIn reads only the ten per-point entries.
  KELO_Touch[100] = Held(1) ? 1.0f : 0.0f;
  KELO_Touch[101] = in.pointerX;
  KELO_Touch[102] = in.pointerY;
  bool first = true;
  for (int p = 0; p < 10; ++p) {
    float* t = KELO_Touch + 10 * p;
    t[0] = 0.0f;
    if (!Held(384 + p)) continue;
    // In console mode the point's own held flag stays 0, so MouseIn ignores it. The summary
    // entries still report it as held, at -100, -100.
    if (isOuya == 1) {
      t[1] = t[2] = -100.0f;
    } else {
      t[0] = 1.0f;
      t[1] = in.touchX[p];
      t[2] = in.touchY[p];
    }
    if (first) {
      first = false;
      KELO_Touch[100] = 1.0f;
      KELO_Touch[101] = t[1];
      KELO_Touch[102] = t[2];
    }
  }
  mdAll = KeloTrunc(KELO_Touch[100]);
  mx = KeloTrunc(KELO_Touch[101]);
  my = KeloTrunc(KELO_Touch[102]);

  if (mdAll > 0) {
    // The first held tick places the pad centre under the pointer.
    if (mPadcx == -100) {
      mPadcx = mx;
      mPadcy = my;
    }
    if (mPadcx >= -99 && KELO_AllowMouseControl == 1) {
      PadAxis(mx, mPadcx, mPadx);
      PadAxis(my, mPadcy, mPady);
    }
    // On the first held tick mwx is still -100, so msx and msy keep their previous values.
    if (mwx >= -99) {
      msx = int(int64_t(mx) - mwx);
      msy = int(int64_t(my) - mwy);
    }
    mwx = mx;
    mwy = my;
  } else {
    // Restores the not-held sentinels and frees pointer latch 0.
    mwx = mwy = -100;
    mPadcx = -100;
    mdis[0] = 0;
  }

  DoControls();

  int& music = KELO_Set[kSetMusicVolume];
  // Volumes are clamped to 0..10; music 10 becomes 0.999.
  music = std::clamp(music, 0, 10);
  SetMusicVolume(float(music) * 0.0999f);
  KELO_Set[kSetSfxVolume] = std::clamp(KELO_Set[kSetSfxVolume], 0, 10);

  UpdateTunes();  // a tune asked for while it was decoding starts once it is ready
}

float PlayKey(int channel, int player) {
  if (channel == 99) channel = kBack;
  if (channel < 0 || channel >= kControlChannels) return 0.0f;
  if (player == -2) {
    float sum = 0.0f;
    // With mixing on, the keyboard is counted twice, once in set 0 and again in set 1.
    for (int s = 0; s < kControlSets; ++s) sum += KELO_Control[s * kControlChannels + channel];
    return sum;
  }
  int s = SetOf(player);
  return s < 0 ? 0.0f : KELO_Control[s * kControlChannels + channel];
}

static float Axis(int player, int stick, int base, float pad) {
  if (player < -1 || player > 3) return 0.0f;
  // While the pointer is held, players -1 and 0 read the pad whatever stick is asked for.
  if (mdAll > 0 && (player == -1 || player == 0)) return pad;
  return PlayKey(base + 10 * stick, player);
}

float ControlX(int player, int stick) { return Axis(player, stick, kAnalogX, mPadx); }
float ControlY(int player, int stick) { return Axis(player, stick, kAnalogY, mPady); }

bool MouseIn(float x, float y, float w, float h) {
  for (int p = 0; p < 10; ++p) {
    const float* t = KELO_Touch + 10 * p;
    // The edges are inclusive, and only the ten touch slots are tested.
    if (t[0] == 1.0f && x <= t[1] && t[1] <= x + w && y <= t[2] && t[2] <= y + h) return true;
  }
  return false;
}

bool MouseIn_Centered(float cx, float cy, float w, float h) {
  return MouseIn(cx - w / 2, cy - h / 2, w, h);
}

bool MouseIn_Radius(float x, float y, float r) {
  for (int p = 0; p < 10; ++p) {
    const float* t = KELO_Touch + 10 * p;
    if (t[0] != 1.0f) continue;
    double dx = double(t[1]) - x, dy = double(t[2]) - y;
    // The distance is computed in double; a point exactly at distance r counts as inside.
    if (r >= float(std::sqrt(dx * dx + dy * dy))) return true;
  }
  return false;
}

void GuessControlMethod() {
  KeyPadMouse = 1;
  // Only the keyboard set's channels 10 to 13 are read; a held pointer overrides them with 2.
  for (int ch = 10; ch <= 13; ++ch)
    if (KELO_Control[ch] != 0.0f) KeyPadMouse = 0;
  if (mdAll > 0) KeyPadMouse = 2;
}

void LockKeys() {
  // Every element of both latch arrays is set to 1, not only the ones the caller uses.
  std::fill(std::begin(kdis), std::end(kdis), 1);
  std::fill(std::begin(mdis), std::end(mdis), 1);
}

int WhichWayDoIGo(float current, float target, int lo, int hi) {
  // For lo 0 and hi 359, r is 360: from 350 to 10, d = wrap(-340) = 20, which is not above the
  // midpoint 179, so the result is 20. Larger differences have hi - lo subtracted and come out
  // negative.
  double r = double(hi) - double(lo) + 1.0;
  auto wrap = [r](double v) {
    double m = std::fmod(v, r);
    return float(m < 0 ? m + r : m);
  };
  float a = wrap(current), b = wrap(target);
  float d = wrap(double(b) - double(a));
  d += float(lo);
  long long span = (long long)hi - lo;
  long long mid = lo + span / 2;
  if (d > float(mid)) d -= float(span);
  return KeloTrunc(d);
}

int SetSet(int index, int value) {
  if (index < 0 || index > 249) return 0;
  // kNoPosition only reads the value, so that value can never be stored through SetSet.
  if (value == kNoPosition) return KELO_Set[index];
  KELO_Set[index] = value;
  return value;
}

void FullscreenFlip() {
  KELO_Fullscreen = 1 - KELO_Fullscreen;
  if (KELO_Fullscreen == 1) {
    std::shared_ptr<DisplayMode> desk = DesktopMode();
    // Without a desktop mode, the device's current size is used instead.
    int w = desk ? desk->Width() : DeviceWidth();
    int h = desk ? desk->Height() : DeviceHeight();
    SetDeviceWindow(w, h, 1);
  } else {
    SetDeviceWindow(640, 480, 6);
  }
  ValidateDeviceWindow(false);
}

int AllowName(int v) {
  KELO_AllowName = v;
  return 0;
}
int ShowQuitButton(int v) {
  HasQuit = v;
  return 0;
}
int AllowMouseAnalogue(int v) {
  KELO_AllowMouseControl = v;
  return 0;
}
int MixControls(int v) {
  KELO_MixControls = v;
  return 0;
}
int SetOUYA(int v) {
  isOuya = v;
  // Any other value changes only isOuya and leaves the quit row and the pointer pad as they were.
  if (v == 1) {
    HasQuit = 1;
    KELO_AllowMouseControl = 0;
  }
  return 0;
}
