// Immediate-mode widgets every menu is built from: image buttons, text buttons, the
// vertical choice list and one options row. Each is called once per tick, adds its sprite
// records and reports what was pressed in the same call; what persists lives in
// KELO_MenuPos and the latches kdis/mdis. Main thread only.
#pragma once

#include <vector>

#include "host/vt_string.h"
#include "kelo/controls.h"

// Control channels the menus read (summed over every control set).
constexpr int kChanUp = 0;
constexpr int kChanLeft = 3;
constexpr int kChanRight = 5;
constexpr int kChanDown = 8;
constexpr int kChanFire = 10;
constexpr int kChanSelect2 = 11;
constexpr int kChanBack = 12;
constexpr int kChanFinish = 13;
constexpr int kChanEscape = 20;

// A control channel held in any control set.
inline bool ChannelHeld(int channel) { return PlayKey(channel, -2) != 0; }

// Latches (kdis elements) of the option rows and the options screen.
constexpr int kLatchOptSelect = 30;
constexpr int kLatchOptSide = 31;        // left/right
constexpr int kLatchOptUpDown = 32;
constexpr int kLatchOptPointer = 33;
constexpr int kLatchOptPointerRow = 34;  // -2 over a slider mark, -1 dragging the list
constexpr int kLatchOptBack = 38;
constexpr int kLatchOptDragged = 47;     // the list dragged: no automatic scrolling

// Sound effects of the menus.
constexpr int kSfxMove = 98;
constexpr int kSfxSelect = 99;

// An image that can be pressed: draws the frame and returns 1 when a pointer is pressed in
// its square hit box; slots outside 1..99 draw nothing and return 0.
int Button(int image, float x, float y, int frame);
// Switches the screen mode; a type >= 0 also sets the game type.
void Goto(int mode, int type);
// A text line that can be pressed, prefixed "> " when highlighted; returns 1 on a press.
int TBut(float x, float y, const String& text, int highlighted, int h);
int TBut(float x, float y, const String& text, int highlighted);  // h = 48
// One tick of a vertical choice list: the chosen row from 1 in the tick of the choice,
// else -1.
int Menu_Basic(const std::vector<String>& items);
// One tick of one options row editing KELO_Set[setting]; returns 1 when activated.
int Option(int y, int setting, int row, int icon, const String& label, int min, int max,
           int style);

void keloButtonsInit();
