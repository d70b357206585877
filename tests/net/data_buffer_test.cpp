/*
 * Tests DataBuffer's signed byte access with clamping, copies within and between buffers, the utf8
 * and ascii string encodings, loading a file directly and on a worker thread, and the runtime
 * errors for misuse. Buffer gives each case a known block, Bytes reads it back whole, and Units
 * builds a String from exact UTF-16 units, lone surrogates included.
 */
#include "net/data_buffer.h"

#include <gtest/gtest.h>

#include "host/vt_game.h"
#include "net/thread.h"
#include "support/net_servers.h"
#include "support/test_support.h"

namespace {

// New allocates the block, then every byte is poked so the starting contents are known.
std::shared_ptr<DataBuffer> Buffer(int length, int fill = 0) {
  auto b = std::make_shared<DataBuffer>();
  b->New(length);
  for (int i = 0; i < length; ++i) b->PokeByte(i, fill);
  return b;
}

std::vector<int> Bytes(const DataBuffer& b) { return b.PeekBytes(0, b.length); }

String Units(std::initializer_list<char16_t> units) {
  return String(std::u16string_view(units.begin(), units.size()));
}

TEST(DataBuffer, BytesAreSignedAndClampedAtTheEnds) {
  auto b = Buffer(4);
  // Only three bytes fit after offset 1. 0x1FF keeps 0xFF, which reads back as -1.
  b->PokeBytes(1, {0x7F, 0x80, 0x1FF, 5, 6}, 0, 5);  // cut to 3 bytes; low 8 bits kept
  EXPECT_EQ(Bytes(*b), (std::vector<int>{0, 127, -128, -1}));
  EXPECT_EQ(b->PeekBytes(2, 100), (std::vector<int>{-128, -1}));
  EXPECT_TRUE(b->PeekBytes(4, 1).empty());

  std::vector<int> out(3, 9);
  // The count of 4 is cut to the two places left in out after index 1.
  b->PeekBytes(0, out, 1, 4);  // cut to the array: 2 bytes
  EXPECT_EQ(out, (std::vector<int>{9, 0, 127}));

  // Addresses outside the block touch nothing.
  b->PokeBytes(-2, {1, 2, 3, 4}, 0, 4);
  b->PokeBytes(5, {1}, 0, 1);
  b->PokeBytes(0, {1, 2}, -1, 2);
  EXPECT_EQ(Bytes(*b), (std::vector<int>{0, 127, -128, -1}));
  EXPECT_TRUE(b->PeekBytes(-1, 2).empty());
}

TEST(DataBuffer, CopyBytesOverlappingBothWaysAndAcrossBuffers) {
  auto b = Buffer(6);
  b->PokeBytes(0, {1, 2, 3, 4, 5, 6}, 0, 6);
  // Source offset 0 goes to destination offset 1. Copying front to back would repeat 1 into every
  // byte; the result 1,1,2,3,4,6 shows a back-to-front copy.
  b->CopyBytes(0, *b, 1, 4);  // backward copy: the source would be overwritten forwards
  EXPECT_EQ(Bytes(*b), (std::vector<int>{1, 1, 2, 3, 4, 6}));
  b->CopyBytes(2, *b, 0, 4);  // forward copy
  EXPECT_EQ(Bytes(*b), (std::vector<int>{2, 3, 4, 6, 4, 6}));

  auto small = Buffer(3, 0);
  // Source bytes from 1 (3,4,6,...) land at small[1]; only two fit.
  b->CopyBytes(1, *small, 1, 10);  // cut by the destination's end
  EXPECT_EQ(Bytes(*small), (std::vector<int>{0, 3, 4}));
}

TEST(DataBuffer, PokeStringEncodingsAndReturnedLength) {
  struct Case {
    String text;
    const char* encoding;
    std::vector<int> bytes;
  } cases[] = {
      {Units({0xE9}), "utf8", {-61, -87}},  // 0xC3 0xA9
      {Units({0xE9}), "ascii", {-23}},      // 0xE9
      {Units({u'A', 0x20AC}), "utf8", {65, -30, -126, -84}},
      {Units({0x1E9}), "ascii", {-23}},  // low 8 bits only
      // A character outside the basic plane is two halves, each three bytes.
      {Units({0xD83D, 0xDE00}), "utf8", {-19, -96, -67, -19, -72, -128}},
  };
  // 0x1E9 in ascii keeps only its low byte, 0xE9, which reads as -23.
  for (const Case& c : cases) {
    auto b = Buffer(int(c.bytes.size()));
    EXPECT_EQ(b->PokeString(0, c.text, String(c.encoding)), int(c.bytes.size()));
    EXPECT_EQ(Bytes(*b), c.bytes) << c.encoding;
  }

  auto b = Buffer(8);
  // The return value is the full encoded length (10), even though only three bytes fit after
  // offset 5.
  EXPECT_EQ(b->PokeString(5, String("abcdefghij"), String("utf8")), 10);
  EXPECT_EQ(b->PeekString(0, String("ascii")), Units({0, 0, 0, 0, 0, u'a', u'b', u'c'}));
}

TEST(DataBuffer, PeekStringDecodesOrFallsBackToSignExtendedBytes) {
  struct Case {
    std::vector<int> bytes;
    String expected;
  } cases[] = {
      {{0xC3, 0xA9}, Units({0xE9})},
      {{'h', 0xE2, 0x82, 0xAC}, Units({u'h', 0x20AC})},
      {{0xC3}, Units({0xFFC3})},                    // lead byte with nothing after it
      {{'a', 0xC3, 'b'}, Units({u'a', 0xFFC3, u'b'})},  // follower of the wrong form
      {{0xF0, 0x9F, 0x98, 0x80}, Units({0xFFF0, 0xFF9F, 0xFF98, 0xFF80})},  // four bytes
      {{0xE2, 0x82}, Units({0xFFE2, 0xFF82})},
      {{}, String()},
  };
  // When a sequence is not valid UTF-8, each byte becomes a sign-extended unit, so 0xC3 becomes
  // 0xFFC3. Four-byte sequences are not decoded either.
  for (const Case& c : cases) {
    auto b = Buffer(int(c.bytes.size()));
    b->PokeBytes(0, c.bytes, 0, int(c.bytes.size()));
    EXPECT_EQ(b->PeekString(0, String("utf8")), c.expected);
  }

  auto b = Buffer(3);
  b->PokeBytes(0, {0xE9, 'x', 0x80}, 0, 3);
  // In ascii each byte maps to its unsigned value, with no sign extension.
  EXPECT_EQ(b->PeekString(0, String("ascii")), Units({0xE9, u'x', 0x80}));
  // A length past the end is cut to the bytes left.
  EXPECT_EQ(b->PeekString(1, 100, String("ascii")), Units({u'x', 0x80}));
  EXPECT_EQ(b->PeekString(3, String("utf8")), String());
}

TEST(DataBuffer, LoadTakesTheWholeFileOnce) {
  TempDir dir;
  std::string bytes(10000, 'x');
  bytes[9999] = '\xFF';
  WriteFile(dir.File("blob.bin"), bytes);
  VtGame game;
  DataBuffer b;
  // The whole file is taken into the block; its last byte, 0xFF, reads as -1.
  ASSERT_TRUE(b._Load(String(dir.File("blob.bin").c_str())));
  EXPECT_EQ(b.length, 10000);
  EXPECT_EQ(b.PeekByte(9999), -1);
  // A buffer that already holds a block refuses a second load.
  EXPECT_FALSE(b._Load(String(dir.File("blob.bin").c_str())));  // already has a block
  b.Discard();
  EXPECT_EQ(b.length, 0);
  EXPECT_FALSE(b._Load(String(dir.File("missing").c_str())));
  EXPECT_EQ(b.data, nullptr);

  // The same load on a worker: the loaded buffer becomes the thread's result.
  struct Loader : Thread {
    std::shared_ptr<DataBuffer> buffer = std::make_shared<DataBuffer>();
    String path;
    // On success the loaded buffer becomes the thread's result. A missing file leaves the result
    // null and the length 0.
    void Run() override { buffer->_LoadAsync(path, this); }
  };
  for (const char* name : {"blob.bin", "missing"}) {
    SCOPED_TRACE(name);
    auto t = std::make_shared<Loader>();
    t->path = String(dir.File(name).c_str());
    t->Start();
    ASSERT_TRUE(PumpUntil([&] { return !t->IsRunning(); }));
    bool found = std::string(name) != "missing";
    EXPECT_EQ(t->Result(), found ? t->buffer : nullptr);
    EXPECT_EQ(t->buffer->length, found ? 10000 : 0);
  }
}

TEST(DataBufferDeathTest, MisuseIsARuntimeError) {
  // New on an allocated buffer is an error. Encoding names are matched exactly: only "utf8" and
  // "ascii" pass, so "UTF-8" fails.
  EXPECT_VT_ERROR(Buffer(4)->New(4), "Allocate DataBuffer failed");
  EXPECT_VT_ERROR(Buffer(4)->PokeString(0, String("a"), String("latin1")),
                  "Invalid string encoding:latin1");
  EXPECT_VT_ERROR(Buffer(4)->PeekString(0, String("UTF-8")), "Invalid string encoding:UTF-8");
}

}  // namespace
