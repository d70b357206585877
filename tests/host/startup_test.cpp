// The process start-up: vtInit's order and the fatal errors of the environment.
#include "host/vt_startup.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host/vt_game.h"
#include "host/vt_random.h"
#include "support/test_support.h"

namespace {

// The layer callbacks append to this, so the test can see the order they ran in.
std::vector<std::string> g_order;

// An audio reader that returns no buffer for any file.
VtBuffer NoSound(std::FILE*, int*, int*, int*, int*) { return nullptr; }

TEST(Startup, VtInitResetsTheHostThenRunsEachLayerInLayerOrder) {
  VtLayerInits layers;
  // Handed over in any order, run bottom up.
  layers.game = [] { g_order.push_back("game"); };
  layers.net = [] { g_order.push_back("net"); };
  // Records vtGraphicsSeq at the moment the device layer runs; the expected "devices:0" shows
  // vtInit reset it from 7 before any layer ran.
  layers.devices = [] { g_order.push_back("devices:" + std::to_string(vtGraphicsSeq)); };
  layers.kelo = [] { g_order.push_back("kelo"); };
  layers.framework = [] { g_order.push_back("framework"); };
  vtSetLayerInits(layers);
  // Set to nonzero values before vtInit, so the checks below show that vtInit resets them.
  Seed = 99;
  vtGraphicsSeq = 7;
  // vtInit clears these readers, so the load below fails even for a file that starts with "RIFF".
  vtSetAudioReaders(NoSound, NoSound);
  vtInit();
  EXPECT_EQ(g_order, (std::vector<std::string>{"devices:0", "framework", "net", "kelo", "game"}));
  EXPECT_EQ(Seed, 1234);
  // The reader registry is empty again until the devices hand theirs over.
  TempDir dir;
  WriteFile(dir.File("a.wav"), "RIFF");
  VtGame host;
  EXPECT_FALSE(host.LoadAudioData(String::FromUtf8(dir.File("a.wav")), nullptr, nullptr, nullptr,
                                  nullptr));
  // Clears the callbacks so later tests don't run these lambdas.
  vtSetLayerInits(VtLayerInits());
}

TEST(Startup, FatalErrorsNameTheProblemAndEndWithStatus255) {
  struct Case {
    VtFatal what;
    std::string out;
  } cases[] = {
      {VtFatal::kNoDisplay,
       "glfwInit failed\nHatchwarden needs a display to run: start it from a desktop session.\n"},
      {VtFatal::kDisplayUnreachable,
       "glfwInit failed\nHatchwarden could not open the display: is the desktop session "
       "running?\n"},
      {VtFatal::kNoWindow, "glfwCreateWindow FAILED!\n"},
  };
  for (const Case& c : cases) {
    // Each fatal error ends the process, so it runs in a child; the lambda captures the case by
    // reference.
    ChildResult r = RunInChild([&] { vtFatal(c.what); });
    EXPECT_EQ(r.status, 255);
    EXPECT_EQ(r.out, c.out);
  }
}

}  // namespace
