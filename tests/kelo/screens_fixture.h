// ScreensTest: one framework screen or widget run tick by tick on the test host, with the
// records it added kept for the test to read.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "kelo/kelo.h"
#include "support/kelo/test_host.h"

class ScreensTest : public ::testing::Test {
 protected:
  void SetUp() override {
    app = &host.Start();
    app->onUpdate = [this] {
      if (screen) screen();
      records.assign(KELO_Draw, KELO_Draw + Sprtup * kSprFloats);
    };
    // A font and the interface images; the recording device makes their surfaces.
    LoadFont(99, "bandwidth");
    LoadImg(90, "icons", 128, 128, 16);
    LoadImg(81, "options", 68, 68, 49);
    host.Frame();  // the first render pass sets the virtual screen's scale
  }

  // Runs `fn` as the screen for n ticks.
  void Run(const std::function<void()>& fn, int n = 1) {
    screen = fn;
    host.Ticks(n);
    screen = nullptr;
  }

  // The records the last tick added.
  int Count() const { return int(records.size()) / kSprFloats; }
  const float* Rec(int k) const { return records.data() + k * kSprFloats; }
  // The glyphs of the last tick, as text: each drawn glyph's character, spaces not drawn.
  std::string Glyphs() const {
    std::string s;
    for (int k = 0; k < Count(); ++k)
      if (Rec(k)[kSprKind] == kSprImage && Rec(k)[kSprSlot] == KELO_Font)
        s += char(int(Rec(k)[kSprFrame]) + 32);
    return s;
  }
  bool Shows(const std::string& text) const {
    std::string squeezed;
    for (char c : text)
      if (c != ' ') squeezed += c;
    return Glyphs().find(squeezed) != std::string::npos;
  }
  // Image records of one slot and frame.
  int Images(int slot, int frame) const {
    int n = 0;
    for (int k = 0; k < Count(); ++k)
      if (Rec(k)[kSprKind] == kSprImage && Rec(k)[kSprSlot] == slot &&
          Rec(k)[kSprFrame] == frame)
        ++n;
    return n;
  }

  // A pointer press at a virtual-screen point, held for the next tick.
  void PressAt(float x, float y) { host.VirtualPointer(x, y, true); }
  void ReleasePointer() { host.VirtualPointer(0, 0, false); }

  TestHost host;
  TestApp* app = nullptr;
  std::function<void()> screen;
  std::vector<float> records;
};
