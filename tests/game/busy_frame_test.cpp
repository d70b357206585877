// The busiest scene of a game (bench/busiest_scene.h) drawn for real in a 1280 x 720 window:
// one gameplay tick's sprite list through the OpenGL renderer, read back and compared with
// tests/game/data/busy_frame_reference.png. The renderer may change how much work it gives
// the rasteriser, never what lands on screen, so the frame is expected to match exactly on
// the same rasteriser; other rasterisers get the frame test's allowance for edges.
// The frame drawn is saved as busy_frame.png in the test build folder;
// VT_UPDATE_REFERENCE=1 writes a new reference instead.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "bench/busiest_scene.h"
#include "devices/devices.h"
#include "devices/gxtk_graphics.h"
#include "framework/framework.h"
#include "framework/app.h"
#include "framework/graphics.h"
#include "game/game_init.h"
#include "game/my_game.h"
#include "game/world.h"
#include "host/glfw_game.h"
#include "host/vt_random.h"
#include "kelo/kelo.h"
#include "kelo/state.h"
#include "net/net.h"
#include "support/gl_window.h"
#include "support/kelo/frame_capture.h"

namespace fs = std::filesystem;

namespace {

constexpr int kW = 1280, kH = 720;

// The images the loading screen loads, in its slots.
void LoadGameImages() {
  KELO_GameNum = 617;
  LoadFont(99, "bandwidth");
  struct Slot {
    int slot;
    const char* name;
    int w, h, frames;
  };
  const Slot slots[] = {
      {70, "part-shapefull", 32, 32, 16}, {71, "parts_shape", 32, 32, 16},
      {72, "parts_smoke", 32, 32, 16},    {73, "parts_cluster", 32, 32, 16},
      {74, "parts_stars", 32, 32, 16},    {80, "Buttons", 64, 64, 16},
      {90, "icons", 128, 128, 16},        {91, "circle", 256, 256, 4},
      {82, "scoreboard", 256, 256, 1},    {1, "gfx", 36, 36, 49},
      {2, "wave", 256, 256, 1},
  };
  for (const Slot& s : slots) LoadImg(s.slot, s.name, s.w, s.h, s.frames);
}

TEST(BusyFrame, TheBusiestSceneAt1280x720MatchesTheReference) {
  const std::string dataDir = (fs::path(VT_TEST_BIN_DIR).parent_path() / "bin" / "data").string();
  ASSERT_TRUE(fs::exists(dataDir + "/617/gfx.png")) << "build the gamedata target";
  GlWindow window(kW, kH);
  ASSERT_TRUE(window.Ok());
  StillClockHost host(window.Host(), dataDir, 98765);
  // The layers' inits above the host's, which would forget the window's context.
  randomInit();
  devicesInit();
  frameworkInit();
  netInit();
  keloInit();
  gameInit();
  auto dev = std::make_shared<gxtkGraphics>();
  SetGraphicsDevice(dev);
  ValidateDeviceWindow(false);
  ASSERT_EQ(DeviceWidth(), kW);
  LoadGameImages();
  ASSERT_TRUE(KELO_Img[1]) << "the sprite sheet did not load";

  auto pass = [&] {
    dev->BeginRender();
    BeginRender();
    RenderWorld();
    EndRender();
  };
  pass();  // sets the virtual screen: 800 x 450
  dev->EndRender();
  ASSERT_EQ(jscrh, 450);

  // A game of Normal as GotoGame starts one, without its tune, then the scene.
  MyGame game;
  KELO_GameType = 2;
  NewGameWorld();
  KELO_GameMode = 10;
  FillBusiestScene();
  Seed = 4242;
  Sprtup = 0;
  ResetDraw();
  game.Game();
  Buffer();
  ASSERT_GT(Bufferup, 1000);

  pass();
  const std::vector<uint8_t> frame = ReadFrameRgba(*dev, kW, kH);
  dev->EndRender();

  const std::string saved = std::string(VT_TEST_BIN_DIR) + "/busy_frame.png";
  const std::string ref =
      std::string(VT_SOURCE_DIR) + "/tests/game/data/busy_frame_reference.png";
  const ReferenceComparison cmp = CompareWithReference(frame, kW, kH, saved, ref);
  if (cmp.wroteReference) GTEST_SKIP() << "wrote " << ref;
  ASSERT_EQ(cmp.error, "");
  // Reported even when it passes: on the reference's own rasteriser it is 0.
  std::printf("busiest frame: %d pixels differ from the reference, %d by more than 48\n",
              cmp.differ, cmp.far);
  EXPECT_LT(cmp.far, kW * kH / 200) << "see " << saved;
  EXPECT_LT(cmp.mean, 2.0) << "see " << saved;
}

}  // namespace
