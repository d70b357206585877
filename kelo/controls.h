// Controls: the per-tick framework update (statistics, function keys, background easing,
// the pointer table and pad, volumes) and the one control state every screen reads: five
// sets of 100 channels (set 0 the keyboard, set u + 1 joystick unit u), the pointer table,
// the release latches. Main thread only.
#pragma once

#include <cstdint>

constexpr int kControlSets = 5;
constexpr int kControlChannels = 100;
constexpr int kTouchLength = 128;
constexpr int kLatchLength = 50;

extern float KELO_Control[kControlSets * kControlChannels];  // set s, channel c at 100s + c
extern float KELO_Touch[kTouchLength];  // point p: 10p held, 10p+1 x, 10p+2 y; 100 any held, 101/102 first
extern int mdAll;                   // 1 while the pointer is held
extern int mx, my;                  // pointer position, virtual units
extern int mwx, mwy;                // pointer position of the previous tick; -100 when not held
extern int msx, msy;                // pointer movement during the last tick it was held
extern int mPadcx, mPadcy;          // centre of the pointer pad; mPadcx -100 means no pad
extern float mPadx, mPady;          // pad deflection, -1 to 1
extern int kdis[kLatchLength];      // key latches: 1 = release before acting again
extern int mdis[kLatchLength];      // pointer latches
extern int Joy_Disable[10];         // elements 0..3: 1 silences joystick unit u
extern int KeyPadMouse;             // guessed control method: 0 keys, 1 joypad, 2 pointer
extern int KELO_AllowMouseControl;  // 1 lets dragging drive the pad (initial 1)
extern int KELO_MixControls;        // 1 adds the keyboard set into joystick 0's set (initial 1)
extern int KELO_AllowName;          // name entry allowed
extern int HasQuit;                 // the menu shows a quit row
extern int isOuya;                  // console mode
extern int KELO_Fullscreen;         // 1 while fullscreen
extern int KELO_DebugMode;          // framerate display; copy of KELO_Set[22]
extern int KELO_ScreenshotMode;     // screenshot mode; copy of KELO_Set[23]

// The input as the controls see it each tick, after the host's mapping: UpdateWorld
// gathers it from the input device (the pointer already in virtual units), lets
// KELO_InputHook look at it or replace it (a recording, a replay), and from then on reads
// only this. F1 and F2 are part of it (the options screen shows what they set); F11 and F4
// act on the window and the process, not on the play.
constexpr int kInputKeyCount = 44;
extern const int kInputKeys[kInputKeyCount];  // the key codes of the bits of `keys`
constexpr int kInputTouches = 10;
constexpr int kInputJoyUnits = 4;
struct KeloInput {
  uint64_t keys = 0;                     // bit i: kInputKeys[i] held
  float pointerX = 0, pointerY = 0;      // the mouse, virtual units
  float touchX[kInputTouches] = {};      // touch points, virtual units
  float touchY[kInputTouches] = {};
  uint32_t joyButtons[kInputJoyUnits] = {};  // bit b: program button b of the unit
  float joyX[kInputJoyUnits][2] = {};    // sticks 0 and 1
  float joyY[kInputJoyUnits][2] = {};
  int screenW = 0, screenH = 0;          // the virtual screen the tick runs on
  uint32_t functionKeys = 0;             // hit this tick: bit 0 F1, bit 1 F2 (they show in play)
};
extern KeloInput KELO_Input;
extern void (*KELO_InputHook)();  // null: the input as gathered
// Update ticks since start-up; the simulation's clock where the wall clock would make a
// replay differ (smoke drift, a trail's hue).
extern int KELO_Ticks;
int TickMillisecs();  // KELO_Ticks at 60 per second, in milliseconds

void UpdateWorld();
void DoControls();
// Channel 99 reads 20. Player -1: the mixed set (or the keyboard without mixing); 0..3 the
// joystick units; -2 the sum over all sets; -3 the keyboard; anything else 0.
float PlayKey(int channel, int player);
float ControlX(int player, int stick);  // the pad while the pointer is held (players -1, 0)
float ControlY(int player, int stick);
bool MouseIn(float x, float y, float w, float h);
bool MouseIn_Centered(float cx, float cy, float w, float h);
bool MouseIn_Radius(float x, float y, float r);
void GuessControlMethod();
void LockKeys();
// Signed shortest turn from current to target on the circular scale lo..hi.
int WhichWayDoIGo(float current, float target, int lo, int hi);
// KELO_Set[index] for 0..249: value -3717 reads, anything else writes; other indices 0.
int SetSet(int index, int value);
void FullscreenFlip();
int AllowName(int v);
int ShowQuitButton(int v);
int AllowMouseAnalogue(int v);
int MixControls(int v);
int SetOUYA(int v);

void keloControlsInit();
