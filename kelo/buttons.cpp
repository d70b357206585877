/*
 * Draws each menu widget and tests it for a press in the same call, once per tick. Button and TBut
 * test the pointer table through MouseIn, and return 1 only while a touch point lies in their box.
 * Menu_Basic and Option keep the cursor row in KELO_MenuPos. Their acting is gated by kdis
 * latches: acting calls LockKeys, and Menu_Basic clears kdis[0] only once the pointer and every
 * menu channel are released, so one press acts once. Option edits a local copy of its setting and
 * writes it back before it returns.
 */
#include "kelo/buttons.h"

#include "kelo/controls.h"
#include "kelo/draw.h"
#include "kelo/online.h"
#include "kelo/options.h"
#include "kelo/profile.h"
#include "kelo/sound.h"
#include "kelo/state.h"
#include "kelo/text.h"

namespace {
// Menu_Basic's elements of KELO_MenuPos.
constexpr int kMenuPage = 0;
// Zero-based index of the highlighted row.
constexpr int kMenuCursor = 2;
constexpr int kMenuSlide = 5;
constexpr int kMenuItems = 12;
}  // namespace

// Nothing to reset here, because every widget keeps its state in KELO_MenuPos and the latches.
void keloButtonsInit() {}

int Button(int image, float x, float y, int frame) {
  // The range test comes before KELO_ImgW is indexed.
  if (image < 1 || image > kImgDrawable) return 0;
  DrawImg(image, x, y, frame);
  // Square hit box: the height uses the image's width as well.
  float w = KELO_ImgW[image];
  // For example, a 32-wide image with size styles 1.5 and 1 gets a box 48 wide and 32 high,
  // centred on (x, y).
  return MouseIn_Centered(x, y, w * KELO_DrawStyle[kStyleSizeX], w * KELO_DrawStyle[kStyleSizeY])
             ? 1
             : 0;
}

void Goto(int mode, int type) {
  KELO_GameMode = mode;
  // Goto(mode, -1) switches the screen only.
  if (type >= 0) KELO_GameType = type;
}

int TBut(float x, float y, const String& text, int highlighted, int h) {
  String shown = highlighted == 1 ? String("> ") + text : text;
  // The "> " prefix is already applied here, so it counts towards the hit box width taken from
  // Text's result.
  if (KELO_Font == 0) return 0;  // nothing drawn: the hit box has no width
  int right = Text(x, y, shown, 0, 1);
  float hh = float(h - 8);
  // The box runs from x to the right edge Text returned, and is h - 8 high centred on y; with h =
  // 48 it covers y - 20 to y + 20.
  return MouseIn(x, y - hh / 2, float(right) - x, hh) ? 1 : 0;
}

int TBut(float x, float y, const String& text, int highlighted) {
  return TBut(x, y, text, highlighted, 48);
}

// Rows are anchored to the bottom edge: row r sits at H - 48n + 48r, so with n = 3 and H = 480
// they are at 336, 384 and 432.
int Menu_Basic(const std::vector<String>& items) {
  const int n = int(items.size());
  const float W = float(jscrw), H = float(jscrh);
  KELO_Levels = n;
  KELO_MenuPos[kMenuSlide] += 32;
  ResetDraw();
  KELO_MenuPos[kMenuItems] = n;
  int& cursor = KELO_MenuPos[kMenuCursor];
  if (n > 0 && (cursor < 0 || cursor >= n)) cursor = 0;
  // The cursor at the start of the tick. A press that moves the cursor also calls LockKeys, so no
  // later row can act in the same tick.
  const int c = cursor;

  int result = -1;
  for (int r = 0; r < n; ++r) {
    float y = H - 48.f * n + 48.f * r;
    int p = TBut(W / 4, y, items[r], c == r ? 1 : 0, 48);
    if (r == c) {
      // The result counts from 1, so 0 is never a choice and -1 means none.
      if ((ChannelHeld(kChanFire) || p == 1) && kdis[0] == 0) {
        result = r + 1;
        PlaySFX(kSfxSelect);
        LockKeys();
      }
    } else if (p == 1 && kdis[0] == 0) {
      // A press on another row only moves the cursor there.
      cursor = r;
      PlaySFX(kSfxMove);
      LockKeys();
    }
  }

  if (ChannelHeld(kChanUp) && kdis[0] == 0) {
    cursor -= 1;
    LockKeys();
    PlaySFX(kSfxMove);
  }
  if (ChannelHeld(kChanDown) && kdis[0] == 0) {
    cursor += 1;
    LockKeys();
    PlaySFX(kSfxMove);
  }
  // Up from row 0 wraps to n - 1, and down from n - 1 wraps to 0. With no items the cursor ends at
  // 0.
  if (cursor < 0) cursor = n - 1;
  if (cursor >= n || cursor < 0) cursor = 0;

  // Back icon.
  ResetDraw();
  Alpha(0.75f);
  DrawImg(90, 64, 64, 11);
  bool backPressed =
      MouseIn_Centered(64, 64, KELO_ImgW[90] * KELO_DrawStyle[kStyleSizeX],
                       KELO_ImgW[90] * KELO_DrawStyle[kStyleSizeY]) ||
      ChannelHeld(kChanSelect2) || ChannelHeld(kChanBack) || ChannelHeld(kChanEscape);
  if (backPressed && kdis[0] == 0) {
    LockKeys();
    // Back only sets the page element; the return value still reports any row chosen in this tick.
    KELO_MenuPos[kMenuPage] = 1;
    PlaySFX(kSfxSelect);
  }

  // The latch is cleared only when the pointer and all menu channels are released, so holding Fire
  // does not repeat a choice.
  if (mdAll == 0 && !ChannelHeld(kChanUp) && !ChannelHeld(kChanDown) && !ChannelHeld(kChanFire) &&
      !ChannelHeld(kChanSelect2) && !ChannelHeld(kChanBack) && !ChannelHeld(kChanEscape))
    kdis[0] = 0;
  return result;
}

int Option(int y, int setting, int row, int icon, const String& label, int min, int max,
           int style) {
  const float W = float(jscrw), H = float(jscrh);
  int& C = KELO_MenuPos[kOptRow];
  // Rows without a setting (Back, Fullscreen) edit a value of their own that nothing keeps.
  const bool hasSetting = setting >= 0 && setting < kSetLength;
  // The value is edited in v and written back through store at each return that follows the
  // off-screen test.
  int v = hasSetting ? KELO_Set[setting] : 0;
  auto store = [&] {
    if (hasSetting) KELO_Set[setting] = v;
  };

  // While the selected row is within 64 of the top or bottom, the list target moves 16 per tick.
  // This happens before the cull, so scrolling continues while the row is off-screen.
  if (row == C && kdis[kLatchOptDragged] == 0) {
    if (y < 64) KELO_MenuPos[kOptTarget] += 16;
    if (y >= H - 63) KELO_MenuPos[kOptTarget] -= 16;
  }
  // Rows more than 96 outside the screen are neither drawn nor tested.
  if (y < -96 || y > H + 96) return 0;

  // Panel.
  if (row == C) {
    Ink(row % 9 + 1, 1.25f);
    Alpha(0.75f);
  } else {
    Ink(row % 9 + 1, 0.6f);
    Alpha(0.5f);
  }
  Rect(W / 2 - 210, y - 34, 420, 68);
  // A pointer on another row only selects it. Setting both pointer latches keeps the same press
  // from also toggling the value.
  if (MouseIn(W / 2 - 210, y - 34, 420, 68) && kdis[kLatchOptPointerRow] == 0) {
    kdis[kLatchOptDragged] = 0;
    if (row != C) {
      C = row;
      kdis[kLatchOptPointerRow] = 1;
      kdis[kLatchOptPointer] = 1;
      PlaySFX(kSfxMove);
    }
  }

  // Icon and label.
  SetCol(0, 0, 0, 0.5f);
  Rect(W / 2 - 209, y - 33, 66, 66);
  SetCol(255, 255, 255, 1);
  DrawImg(81, W / 2 - 177, y, icon);
  SetSize(0.5f);
  Text(W / 2 - 206, y - 44, label, 0, 1);
  SetSize(1);

  if (max == 1 && min == 0) {
    String shown = style == 2 ? String(v == 1 ? "Inverted   " : "   Standard")
                              : String(v == 1 ? "    On" : "Off   ");
    Text(W / 2 + 72, y - 8, shown, 1, 1);
    // A toggle press is also accepted after a slider mark has set the row latch to -2.
    if (row == C && MouseIn_Centered(W / 2 + 72, y, 220, 62) && kdis[kLatchOptPointer] == 0 &&
        (kdis[kLatchOptPointerRow] == 0 || kdis[kLatchOptPointerRow] == -2)) {
      kdis[kLatchOptPointerRow] = 1;
      kdis[kLatchOptPointer] = 1;
      v = 1 - v;
      PlaySFX(kSfxMove);
    }
  }
  if (max == 10 && min == 0) {
    // Eleven marks 22 apart: with W = 640, mark 0 is at x 232 and mark 10 at x 452. A pointer held
    // over a mark sets v to it directly.
    for (int i = 0; i <= 10; ++i) {
      float x = W / 2 + 22.f * i - 88;
      if (i == v)
        Text(x, y + 2, "#", 1, 1);
      else
        Text(x, y + 2 - 2.f * i, ".", 1, 1);  // a rising ramp
      if (row == C && MouseIn_Centered(x - 6, y, 22, 46)) {
        kdis[kLatchOptPointerRow] = -2;
        if (v != i) {
          v = i;
          PlaySFX(kSfxMove);
        }
      }
    }
  }

  if (row == C) {
    bool leftLatched = false;
    // One step per press through kLatchOptSide; Left wins when both sides are held.
    if (ChannelHeld(kChanLeft)) {
      if (kdis[kLatchOptSide] == 0) {
        kdis[kLatchOptSide] = 1;
        v -= 1;
        PlaySFX(kSfxMove);
        leftLatched = true;
      }
    }
    if (!leftLatched && ChannelHeld(kChanRight) && kdis[kLatchOptSide] == 0) {
      kdis[kLatchOptSide] = 1;
      v += 1;
      PlaySFX(kSfxMove);
    }
    if (v < min) v = min;
    if (v > max) v = max;
    if (kdis[kLatchOptSelect] == 0 && (ChannelHeld(kChanFire) || ChannelHeld(kChanSelect2))) {
      // Fire jumps to an end: from min to max, otherwise to min. A slider at 4 goes to 0, and at 0
      // goes to 10; an on/off row simply flips.
      v = v == min ? max : min;
      store();
      PlaySFX(kSfxSelect);
      LockKeys();
      return 1;
    }
  }
  // Writes back any pointer or left/right change made above.
  store();

  // Only the first row, the screen's Back, is activated by the pointer.
  if (MouseIn(64, y - 34, W - 128, 68) && kdis[kLatchOptPointerRow] == 0)
    return row == C && row == 0 ? 1 : 0;
  return 0;
}
