// Paths, whole-file loaders and the saved-state file.
#include "host/glfw_game.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <functional>
#include <filesystem>
#include <sys/resource.h>
#include <unistd.h>

#include "host/vt_platform.h"
#include "stb_image_write.h"
#include "support/test_support.h"

namespace {

// Runs the test body in a fresh temporary working directory.
class FilesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    old_ = std::filesystem::current_path();
    std::filesystem::current_path(dir_.path());
  }
  void TearDown() override { std::filesystem::current_path(old_); }

  TempDir dir_;
  std::filesystem::path old_;
  VtGlfwGame host_;
};

std::string ExeDir() {
  std::string exe = vtExecutablePath();
  return exe.substr(0, exe.rfind('/'));
}

}  // namespace

TEST_F(FilesTest, PathSchemes) {
  std::string base = ExeDir();
  struct Case {
    const char* path;
    std::string mapped;
  } cases[] = {
      {"vantix://data/gfx/a.png", base + "/data/gfx/a.png"},
      {"vantix://internal/s.txt", base + "/internal/s.txt"},
      {"vantix://external/e.bin", base + "/external/e.bin"},
      {"vantix://other/a", ""},
      {"vantix:", ""},
      {"a/b.txt", "a/b.txt"},
      {"/abs/c", "/abs/c"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(host_.PathToFilePath(c.path).ToUtf8(), c.mapped) << c.path;
  EXPECT_EQ(host_.OpenFile("vantix://other/a", "rb"), nullptr);
}

TEST_F(FilesTest, StateRoundTrip) {
  String text(u"A\u00e9");
  ASSERT_EQ(host_.SaveState(text), 0);
  EXPECT_EQ(ReadFile(".vantixstate"), "A\xC3\xA9");
  EXPECT_EQ(host_.LoadState(), text);

  ASSERT_EQ(host_.SaveState(String()), 0);
  EXPECT_TRUE(std::filesystem::exists(".vantixstate"));
  EXPECT_EQ(ReadFile(".vantixstate"), "");
  EXPECT_EQ(host_.LoadState(), "");

  std::filesystem::remove(".vantixstate");
  EXPECT_EQ(host_.LoadState(), "");
  // Nothing is left beside the state file.
  EXPECT_FALSE(std::filesystem::exists(".vantixstate.tmp"));
}

TEST_F(FilesTest, FailedSaveKeepsThePreviousFile) {
  ASSERT_EQ(host_.SaveState("previous save"), 0);

  // The file cannot even be opened: -1.
  std::filesystem::create_directory(".vantixstate.tmp");
  EXPECT_EQ(host_.SaveState("new"), -1);
  EXPECT_EQ(ReadFile(".vantixstate"), "previous save");
  std::filesystem::remove(".vantixstate.tmp");

  // The disk fills in the middle of the write: -2. (A file-size limit stands in for a
  // full disk; it applies to root too.)
  auto r = RunInChild([&] {
    std::signal(SIGXFSZ, SIG_IGN);
    rlimit lim{4, 4};
    setrlimit(RLIMIT_FSIZE, &lim);
    std::printf("%d", host_.SaveState(String(std::string(100000, 'z').c_str())));
  });
  EXPECT_EQ(r.out, "-2");
  EXPECT_EQ(ReadFile(".vantixstate"), "previous save");
  EXPECT_FALSE(std::filesystem::exists(".vantixstate.tmp"));
}

namespace {

// Runs `body` in a child that file modes bind: as root, the child becomes nobody, and the
// working folder is handed to nobody first so that only the modes the test sets decide.
ChildResult RunBoundByModes(const std::function<void()>& body) {
  const bool root = geteuid() == 0;
  if (root) {
    EXPECT_EQ(chown(".", 65534, 65534), 0);
  }
  return RunInChild([&] {
    if (root && (setgid(65534) != 0 || setuid(65534) != 0)) std::_Exit(3);
    vtResetSaveReport();
    body();
  });
}

}  // namespace

// A profile the player made read-only is theirs: no save touches it, and the first failed
// save says so on standard error, once.
TEST_F(FilesTest, AReadOnlyProfileIsLeftUntouched) {
  WriteFile(".vantixstate", "kept");
  std::filesystem::permissions(".vantixstate", std::filesystem::perms::owner_read |
                                                   std::filesystem::perms::group_read |
                                                   std::filesystem::perms::others_read);
  if (geteuid() == 0) {
    ASSERT_EQ(chown(".vantixstate", 65534, 65534), 0);
  }
  auto r = RunBoundByModes([&] {
    std::printf("%d %d", host_.SaveState("new"), host_.SaveState("newer"));
  });
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "-1 -1");
  EXPECT_EQ(ReadFile(".vantixstate"), "kept");
  EXPECT_EQ(std::filesystem::status(".vantixstate").permissions() & std::filesystem::perms::all,
            std::filesystem::perms(0444));
  EXPECT_FALSE(std::filesystem::exists(".vantixstate.tmp"));
  ASSERT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
  EXPECT_NE(r.err.find(dir_.path() + "/.vantixstate"), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("read-only"), std::string::npos) << r.err;
}

// A folder that takes no new file, with a writable profile in it: the profile is rewritten
// in place. Without a profile there is nothing to write into, and that is said once.
TEST_F(FilesTest, AFolderThatTakesNoTemporaryFileIsWrittenInPlace) {
  using std::filesystem::perms;
  const perms readOnlyFolder = perms::owner_read | perms::owner_exec | perms::group_read |
                               perms::group_exec | perms::others_read | perms::others_exec;
  WriteFile(".vantixstate", "a longer previous save");
  std::filesystem::permissions(".vantixstate", perms(0666));
  if (geteuid() == 0) {
    ASSERT_EQ(chown(".vantixstate", 65534, 65534), 0);
  }
  auto r = RunBoundByModes([&] {
    std::filesystem::permissions(".", readOnlyFolder);
    std::printf("%d", host_.SaveState(String(u"short \u00e9")));
  });
  std::filesystem::permissions(".", perms::owner_all);
  EXPECT_EQ(r.out, "0") << r.err;
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(ReadFile(".vantixstate"), "short \xC3\xA9");
  EXPECT_FALSE(std::filesystem::exists(".vantixstate.tmp"));

  std::filesystem::remove(".vantixstate");
  r = RunBoundByModes([&] {
    std::filesystem::permissions(".", readOnlyFolder);
    std::printf("%d %d", host_.SaveState("x"), host_.SaveState("y"));
  });
  std::filesystem::permissions(".", perms::owner_all);
  EXPECT_EQ(r.out, "-1 -1");
  EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
  EXPECT_NE(r.err.find("Permission denied"), std::string::npos) << r.err;
  EXPECT_FALSE(std::filesystem::exists(".vantixstate"));
}

TEST_F(FilesTest, LoadDataAndLoadString) {
  std::string bytes;
  for (int i = 0; i < 9000; ++i) bytes.push_back(char(i * 7));
  WriteFile("blob.bin", bytes);
  int length = -1;
  VtBuffer data = host_.LoadData("blob.bin", &length);
  ASSERT_TRUE(data);
  ASSERT_EQ(length, 9000);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(data.get()), 9000), bytes);

  WriteFile("empty.bin", "");
  length = -1;
  EXPECT_TRUE(host_.LoadData("empty.bin", &length));
  EXPECT_EQ(length, 0);
  EXPECT_FALSE(host_.LoadData("missing.bin", &length));

  WriteFile("t.txt", std::string("\xFF\xFE" "h\0i\0", 6));
  EXPECT_EQ(host_.LoadString("t.txt"), "hi");
  EXPECT_EQ(host_.LoadString("missing.txt"), "");
}

TEST_F(FilesTest, GetDateFillsOnlyWhatFits) {
  std::vector<int> full(7, -1), three(3, -1), none;
  host_.GetDate(full);
  host_.GetDate(three);
  host_.GetDate(none);
  EXPECT_GE(full[0], 2024);
  EXPECT_GE(full[1], 1);
  EXPECT_LE(full[1], 12);
  EXPECT_GE(full[2], 1);
  EXPECT_LE(full[2], 31);
  EXPECT_LE(full[3], 23);
  EXPECT_LE(full[5], 59);
  EXPECT_EQ(full[6], 0);
  EXPECT_EQ(three[0], full[0]);
  EXPECT_EQ(three.size(), 3u);
}

TEST_F(FilesTest, LoadImageDataKeepsTheFileChannels) {
  const unsigned char grey[6] = {0, 50, 100, 150, 200, 250};
  ASSERT_TRUE(stbi_write_png("g.png", 3, 2, 1, grey, 3));
  const unsigned char rgba[8] = {1, 2, 3, 4, 5, 6, 7, 8};
  ASSERT_TRUE(stbi_write_png("c.png", 2, 1, 4, rgba, 8));
  WriteFile("bad.png", "not an image");

  int w = 0, h = 0, d = 0;
  VtBuffer px = host_.LoadImageData("g.png", &w, &h, &d);
  ASSERT_TRUE(px);
  EXPECT_EQ(w, 3);
  EXPECT_EQ(h, 2);
  EXPECT_EQ(d, 1);
  EXPECT_EQ(px[4], 200);  // rows top to bottom
  px = host_.LoadImageData("c.png", &w, &h, &d);
  ASSERT_TRUE(px);
  EXPECT_EQ(d, 4);
  EXPECT_EQ(px[7], 8);
  EXPECT_FALSE(host_.LoadImageData("bad.png", &w, &h, &d));
  EXPECT_FALSE(host_.LoadImageData("missing.png", &w, &h, &d));
}

TEST_F(FilesTest, ImagesDeclaringAHugeSizeAreRefusedBeforeDecoding) {
  // An uncompressed true-colour TGA: an 18-byte header, then a few bytes of pixels.
  auto tga = [](int w, int h) {
    std::string b(18, '\0');
    b[2] = 2;
    b[12] = char(w & 255), b[13] = char(w >> 8), b[14] = char(h & 255), b[15] = char(h >> 8);
    b[16] = 24;
    return b + std::string(12, '\x7f');
  };
  WriteFile("tall.tga", tga(17142, 63998));  // one side past the limit
  WriteFile("wide.tga", tga(8000, 8000));    // each side within it, the area not
  WriteFile("empty.tga", tga(4096, 4096));   // within both, but 30 bytes cannot hold it
  WriteFile("small.tga", tga(2, 2));
  ChildResult r = RunInChild([&] {
    rusage before{}, after{};
    getrusage(RUSAGE_SELF, &before);
    int w = 0, h = 0, d = 0;
    bool tall = bool(host_.LoadImageData("tall.tga", &w, &h, &d));
    bool wide = bool(host_.LoadImageData("wide.tga", &w, &h, &d));
    wide |= bool(host_.LoadImageData("empty.tga", &w, &h, &d));
    bool small = bool(host_.LoadImageData("small.tga", &w, &h, &d));
    getrusage(RUSAGE_SELF, &after);
    std::printf("%d %d %d %dx%dx%d %ld\n", tall, wide, small, w, h, d,
                (after.ru_maxrss - before.ru_maxrss) / 1024);
  });
  ASSERT_EQ(r.status, 0) << r.err;
  int tall = -1, wide = -1, small = -1, w = 0, h = 0, d = 0;
  long grewMb = -1;
  ASSERT_EQ(std::sscanf(r.out.c_str(), "%d %d %d %dx%dx%d %ld", &tall, &wide, &small, &w, &h, &d,
                        &grewMb), 7) << r.out;
  EXPECT_EQ(tall, 0);
  EXPECT_EQ(wide, 0);
  EXPECT_EQ(small, 1);
  EXPECT_EQ(w * 100 + h * 10 + d, 223);
  EXPECT_LT(grewMb, 16);  // nothing near the 192 MB the square would decode to
}

namespace {
String g_lastReader;
VtBuffer FakeReader(const char* name, std::FILE* f, int* length) {
  g_lastReader = name;
  *length = int(std::fgetc(f));  // the file really is open
  return VtBuffer(static_cast<uint8_t*>(std::malloc(1)));
}
VtBuffer FakeWav(std::FILE* f, int* length, int*, int*, int*) { return FakeReader("wav", f, length); }
VtBuffer FakeOgg(std::FILE* f, int* length, int*, int*, int*) { return FakeReader("ogg", f, length); }
}  // namespace

TEST_F(FilesTest, AudioDataIsChosenByEnding) {
  vtSetAudioReaders(FakeWav, FakeOgg);
  for (const char* name : {"a.WAV", "a.Ogg", "a.mp3"}) WriteFile(name, "Z");
  struct Case {
    const char* path;
    const char* reader;  // "" when no reader runs
  } cases[] = {{"a.WAV", "wav"}, {"a.Ogg", "ogg"}, {"a.mp3", ""}, {"missing.wav", ""}};
  for (const auto& c : cases) {
    g_lastReader = String();
    int length = 0, channels = 0, format = 0, hertz = 0;
    VtBuffer out = host_.LoadAudioData(c.path, &length, &channels, &format, &hertz);
    EXPECT_EQ(g_lastReader.ToUtf8(), c.reader) << c.path;
    EXPECT_EQ(bool(out), c.reader[0] != 0) << c.path;
    if (out) {
      EXPECT_EQ(length, 'Z');
    }
  }
  vtSetAudioReaders(nullptr, nullptr);
}
