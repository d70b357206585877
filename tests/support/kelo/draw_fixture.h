// KeloDrawTest: the framework's drawing units over the recording graphics device, with a
// host whose clock and window size the test sets. No window, no audio, no input: for the
// tests of the sprite list, text and particles, which need nothing else.
#pragma once

#include <gtest/gtest.h>

#include <memory>

#include "framework/app.h"
#include "framework/graphics.h"
#include "host/vt_game.h"
#include "host/vt_random.h"
#include "kelo/kelo.h"
#include "support/kelo/recording_graphics.h"

class ClockHost : public VtGame {
 public:
  int ms = 0;  // what Millisecs() returns
  int width = 1024, height = 768;
  bool keep = false;  // KeepShownFrame's answer, as the window's own loop would give it
  int kept = 0;
  int Millisecs() override { return ms; }
  int GetDeviceWidth() override { return width; }
  int GetDeviceHeight() override { return height; }
  bool KeepShownFrame() override { return keep && ++kept; }
};

class KeloDrawTest : public ::testing::Test {
 protected:
  void SetUp() override {
    appInit();  // takes the host made above as the app module's host
    graphicsInit();
    randomInit();
    keloInit();
    graphics = std::make_shared<RecordingGraphics>(host.width, host.height);
    SetGraphicsDevice(graphics);
    ValidateDeviceWindow(false);
  }

  // A window of another size, for the next render pass.
  void Resize(int w, int h) {
    host.width = w, host.height = h;
    graphics->SetSize(w, h);
  }

  // One render pass as the delegate brackets it; the log then holds only its calls.
  void Render() {
    graphics->Clear();
    ValidateDeviceWindow(false);
    graphics->BeginRender();
    BeginRender();
    RenderWorld();
    EndRender();
    graphics->EndRender();
  }

  // Record k of the list being written.
  const float* Rec(int k) const { return KELO_Draw + k * kSprFloats; }

  ClockHost host;
  std::shared_ptr<RecordingGraphics> graphics;
};
