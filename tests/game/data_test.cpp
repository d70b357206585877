// The game's data folder as the build writes it beside the executable: every file loads
// through the game's own loaders with the frame grid its loader cuts, the sounds are clean
// at both ends and below full scale, the tune loops without a seam, and a second run of
// the data tool writes the very same bytes.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "devices/audio_readers.h"
#include "host/glfw_game.h"
#include "support/test_support.h"

namespace fs = std::filesystem;

namespace {

std::string DataDir() { return (fs::path(VT_GAME_EXE).parent_path() / "data").string(); }
std::string DataTool() { return (fs::path(VT_TEST_BIN_DIR).parent_path() / "tools" / "datagen").string(); }

struct Image {
  int w = 0, h = 0, depth = 0;
  std::vector<uint8_t> px;
  const uint8_t* At(int x, int y) const { return &px[(size_t(y) * w + x) * depth]; }
};

Image LoadImage(VtGlfwGame& host, const std::string& rel) {
  Image img;
  VtBuffer p = host.LoadImageData(String::FromUtf8(DataDir() + "/" + rel), &img.w, &img.h, &img.depth);
  if (p) img.px.assign(p.get(), p.get() + size_t(img.w) * img.h * img.depth);
  return img;
}

// Where the loader puts frame i: left to right, then down (sheets here start at 0, 0).
void FramePos(const Image& img, int fw, int fh, int i, int* x, int* y) {
  int cols = img.w / fw;
  *x = (i % cols) * fw;
  *y = (i / cols) * fh;
}

// Opaque-enough texels in a frame, and the horizontal and bottom extent of bright ones.
struct Ink {
  int count = 0;
  int x0 = 1 << 20, x1 = -1, yBottom = -1;
};
Ink FrameInk(const Image& img, int fx, int fy, int fw, int fh) {
  Ink k;
  for (int y = 0; y < fh; ++y)
    for (int x = 0; x < fw; ++x) {
      const uint8_t* p = img.At(fx + x, fy + y);
      if (p[3] < 64) continue;
      ++k.count;
      if (p[0] > 200 && p[1] > 200 && p[2] > 200) {  // the pale letter body, not its outline
        k.x0 = std::min(k.x0, x);
        k.x1 = std::max(k.x1, x);
        k.yBottom = std::max(k.yBottom, y);
      }
    }
  return k;
}

struct Sheet {
  const char* path;
  int fw, fh, frames;
  std::vector<int> drawn;  // frames the game draws: they must show something
};

std::vector<int> Range(int a, int b) {
  std::vector<int> v;
  for (int i = a; i <= b; ++i) v.push_back(i);
  return v;
}
std::vector<int> Join(std::vector<int> a, const std::vector<int>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// Each file with the cut its loader makes (font, loading table, default font).
const std::vector<Sheet>& Sheets() {
  static const std::vector<Sheet> s = {
      {"common/bandwidth.png", 64, 64, 128, Join(Join(Range(1, 94), Range(96, 110)), Range(112, 124))},
      {"common/KELOLogo.png", 32, 32, 1024, {48, 528, 975}},  // the plate's corners are clear
      {"common/KELOLogo.png", 1024, 1024, 1, {0}},
      {"common/part-shapefull.png", 32, 32, 16, Range(0, 15)},
      {"common/parts_shape.png", 32, 32, 16, Range(0, 15)},
      {"common/parts_smoke.png", 32, 32, 16, Range(0, 15)},
      {"common/parts_cluster.png", 32, 32, 16, Range(0, 15)},
      {"common/parts_stars.png", 32, 32, 16, Range(0, 15)},
      {"common/Buttons.png", 64, 64, 16, Range(0, 15)},
      {"common/icons.png", 128, 128, 16, {0, 1, 3, 6, 8, 9, 10, 11, 12, 13, 14}},
      {"common/circle.png", 256, 256, 4, Range(0, 3)},
      {"common/options.png", 68, 68, 49, {0, 1, 2, 3, 4, 5, 47, 48}},
      {"common/scoreboard.png", 256, 256, 1, {0}},
      {"617/logo.png", 1024, 512, 1, {0}},
      {"617/menu.png", 1024, 1024, 4, {0, 1, 2}},
      {"617/gfx.png", 36, 36, 49, Join({0}, Range(7, 34))},
      {"617/wave.png", 256, 256, 1, {0}},
  };
  return s;
}

class DataTest : public ::testing::Test {
 protected:
  void SetUp() override { audioRegisterReaders(); }
  VtGlfwGame host;
};

TEST_F(DataTest, EveryImageLoadsWithTheFramesItsLoaderCuts) {
  for (const Sheet& s : Sheets()) {
    SCOPED_TRACE(s.path);
    Image img = LoadImage(host, s.path);
    ASSERT_FALSE(img.px.empty()) << "missing or undecodable";
    EXPECT_EQ(img.depth, 4);  // RGBA: the pictures need their alpha
    // The loader's walk: whole frames per row, enough rows for every frame.
    int cols = img.w / s.fw, rows = img.h / s.fh;
    ASSERT_GE(cols, 1);
    EXPECT_GE(cols * rows, s.frames);
    if (s.frames == 1) {
      EXPECT_EQ(img.w, s.fw);  // a whole-image frame covers the surface exactly
      EXPECT_EQ(img.h, s.fh);
    }
    for (int f : s.drawn) {
      int x, y;
      FramePos(img, s.fw, s.fh, f, &x, &y);
      EXPECT_GT(FrameInk(img, x, y, s.fw, s.fh).count, 0) << "frame " << f << " is empty";
    }
  }
}

TEST_F(DataTest, DefaultFontHas96PaddedGlyphsSideBySide) {
  Image img = LoadImage(host, "tovo_font.png");
  ASSERT_FALSE(img.px.empty());
  ASSERT_EQ(img.depth, 4);
  ASSERT_EQ(img.w % 96, 0);
  int fw = img.w / 96;
  ASSERT_GT(fw, 2);
  for (int i = 0; i < 96; ++i)
    for (int y = 0; y < img.h; ++y) {
      // The border columns are skipped by the loader and must not hold half a glyph.
      ASSERT_EQ(img.At(i * fw, y)[3], 0) << "glyph " << i;
      ASSERT_EQ(img.At(i * fw + fw - 1, y)[3], 0) << "glyph " << i;
    }
  EXPECT_GT(FrameInk(img, ('A' - 32) * fw, 0, fw, img.h).count, 0);
}

// Text places each glyph centred on its pen position, so letters sit centred in their
// frames and on one baseline; and they stay within about the width the text advances.
TEST_F(DataTest, GameFontLettersAreCentredOnOneBaseline) {
  Image img = LoadImage(host, "common/bandwidth.png");
  ASSERT_FALSE(img.px.empty());
  int baseline = -1;
  for (char c : std::string("ABEHKMNRTXZabcdehkmnrsuwxz")) {
    SCOPED_TRACE(std::string(1, c));
    int x, y;
    FramePos(img, 64, 64, c - 32, &x, &y);
    Ink k = FrameInk(img, x, y, 64, 64);
    ASSERT_GE(k.x1, 0);
    EXPECT_NEAR((k.x0 + k.x1) * 0.5, 31.5, 2.0);
    EXPECT_LE(k.x1 - k.x0 + 1, 28);
    EXPECT_GE(k.x1 - k.x0 + 1, 12);  // bold enough to survive a quarter size
    if (baseline < 0) baseline = k.yBottom;
    EXPECT_NEAR(k.yBottom, baseline, 1);
  }
  // Capitals are centred vertically: the line's middle runs through the frame's middle.
  EXPECT_NEAR(baseline, 32 + 12, 4);
}

// 28 cuddlers must tell apart: every pair differs clearly, pixel by pixel.
TEST_F(DataTest, CuddlersAreDistinct) {
  Image img = LoadImage(host, "617/gfx.png");
  ASSERT_FALSE(img.px.empty());
  for (int a = 7; a <= 34; ++a)
    for (int b = a + 1; b <= 34; ++b) {
      int ax, ay, bx, by;
      FramePos(img, 36, 36, a, &ax, &ay);
      FramePos(img, 36, 36, b, &bx, &by);
      double diff = 0;
      for (int y = 0; y < 36; ++y)
        for (int x = 0; x < 36; ++x)
          for (int c = 0; c < 4; ++c) diff += std::abs(img.At(ax + x, ay + y)[c] - img.At(bx + x, by + y)[c]);
      EXPECT_GT(diff / (36 * 36 * 4), 12.0) << "cuddlers " << a << " and " << b;
    }
}

struct Sound {
  int length = 0, channels = 0, format = 0, hertz = 0;
  std::vector<int16_t> s;
  double Seconds() const { return hertz ? double(length) / hertz : 0; }
  int Peak() const {
    int m = 0;
    for (int16_t v : s) m = std::max(m, std::abs(int(v)));
    return m;
  }
};

Sound LoadSound(VtGlfwGame& host, const std::string& rel) {
  Sound snd;
  VtBuffer p = host.LoadAudioData(String::FromUtf8(DataDir() + "/" + rel), &snd.length, &snd.channels,
                                  &snd.format, &snd.hertz);
  if (p && snd.format == 2) {
    auto* q = reinterpret_cast<const int16_t*>(p.get());
    snd.s.assign(q, q + size_t(snd.length) * snd.channels);
  }
  return snd;
}

TEST_F(DataTest, SoundEffectsAreCleanShortMonoPcm) {
  std::vector<std::string> names = {"common/096.wav", "common/098.wav", "common/099.wav"};
  for (int i = 1; i <= 13; ++i) {
    char n[32];
    std::snprintf(n, sizeof n, "617/sfx/%03d.wav", i);
    names.push_back(n);
  }
  for (const std::string& n : names) {
    SCOPED_TRACE(n);
    Sound s = LoadSound(host, n);
    ASSERT_FALSE(s.s.empty()) << "missing or unreadable";
    EXPECT_EQ(s.channels, 1);
    EXPECT_EQ(s.format, 2);
    EXPECT_EQ(s.hertz, 44100);
    EXPECT_GT(s.Seconds(), 0.03);
    EXPECT_LT(s.Seconds(), 2.5);
    EXPECT_LT(s.Peak(), 32000);  // below full scale
    EXPECT_GT(s.Peak(), 8000);   // and not near silent
    // Silence at both ends: no click when the sound starts or is cut.
    EXPECT_LT(std::abs(s.s.front()), 64);
    EXPECT_LT(std::abs(s.s.back()), 64);
  }
}

TEST_F(DataTest, TuneLoopsForAMinuteWithoutASeam) {
  Sound s = LoadSound(host, "617/sfx/Geometry.ogg");
  ASSERT_FALSE(s.s.empty());
  EXPECT_EQ(s.channels, 2);
  EXPECT_EQ(s.hertz, 44100);
  EXPECT_GE(s.Seconds(), 60.0);
  EXPECT_LT(s.Peak(), 32767);
  // Predict each sample from the two before it; at the loop point (last two samples, then
  // the first) the miss must look like any other sample's, not a step.
  int n = s.length;
  for (int ch = 0; ch < 2; ++ch) {
    auto at = [&](int i) { return double(s.s[size_t((i + n) % n) * 2 + ch]); };
    double sum = 0;
    for (int i = 2; i < n; ++i) sum += std::pow(at(i) - (2 * at(i - 1) - at(i - 2)), 2);
    double rms = std::sqrt(sum / (n - 2));
    for (int i = 0; i < 2; ++i)
      EXPECT_LT(std::fabs(at(i) - (2 * at(i - 1) - at(i - 2))), 6 * rms) << "channel " << ch;
    // No gap of silence on either side of the loop point.
    for (int from : {0, n - 2205}) {
      double e = 0;
      for (int i = from; i < from + 2205; ++i) e += at(i) * at(i);
      EXPECT_GT(std::sqrt(e / 2205), 300) << "channel " << ch << " at " << from;
    }
  }
}

std::map<std::string, std::string> FilesBelow(const std::string& root) {
  std::map<std::string, std::string> out;
  for (const auto& e : fs::recursive_directory_iterator(root))
    if (e.is_regular_file()) out[fs::relative(e.path(), root).string()] = ReadFile(e.path().string());
  return out;
}

// A second run of the tool writes the same files with the same bytes; the whole folder
// stays within its 20 MB budget.
TEST_F(DataTest, GeneratingAgainGivesIdenticalBytes) {
  std::map<std::string, std::string> built = FilesBelow(DataDir());
  const std::string demo = built["demo.hwr"];
  built.erase("demo.hwr");  // the demo tool's, below
  size_t total = 0;
  for (const auto& [name, bytes] : built) total += bytes.size();
  EXPECT_LT(total, 20u * 1000 * 1000);
  EXPECT_EQ(built.size(), 34u);  // 17 images, 16 effects, 1 tune

  TempDir out;
  ChildResult r = RunChild({DataTool(), out.path()}, {}, ".", "", 110);
  ASSERT_EQ(r.status, 0) << r.err;
  std::map<std::string, std::string> again = FilesBelow(out.path());
  std::set<std::string> names;
  for (const auto& kv : built) names.insert(kv.first);
  for (const auto& kv : again) names.insert(kv.first);
  for (const std::string& n : names) {
    ASSERT_TRUE(built.count(n)) << n << " only in the second run";
    ASSERT_TRUE(again.count(n)) << n << " missing from the second run";
    EXPECT_TRUE(built[n] == again[n]) << n << " differs between runs";
  }

  // The menu's demo too: the same game, the same bytes.
  const std::string demoTool = (fs::path(DataTool()).parent_path() / "demogen").string();
  ChildResult d = RunChild({demoTool, out.File("demo.hwr")}, {}, ".", "", 60);
  ASSERT_EQ(d.status, 0) << d.err;
  EXPECT_GT(demo.size(), 100u);
  EXPECT_TRUE(ReadFile(out.File("demo.hwr")) == demo) << "the demo differs between runs";
}

}  // namespace
