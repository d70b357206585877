#include "host/vt_string.h"

#include <gtest/gtest.h>

#include <cstdio>

#include "host/vt_math.h"
#include "host/vt_random.h"

static std::vector<std::string> Utf8All(const std::vector<String>& v) {
  std::vector<std::string> out;
  for (const String& s : v) out.push_back(s.ToUtf8());
  return out;
}

TEST(StringTest, NumberRendering) {
  struct Case {
    float value;
    const char* text;
  } cases[] = {{3, "3.0"},   {1.5f, "1.5"},   {0.1f, "0.10000000149011612"},
               {-2, "-2.0"}, {100, "100.0"},  {0.5f, "0.5"},
               {1e20f, "1.0000000200408773e+20"}, {0, "0.0"}};
  for (const auto& c : cases) EXPECT_EQ(String(c.value).ToUtf8(), c.text) << c.value;
  EXPECT_EQ(String(-42).ToUtf8(), "-42");
  EXPECT_EQ(String(0).ToUtf8(), "0");
  EXPECT_EQ(String(int(-2147483647 - 1)).ToUtf8(), "-2147483648");
}

TEST(StringTest, EightBitTextIsSignExtended) {
  String s("\x41\x80\xE9");
  ASSERT_EQ(s.Length(), 3);
  EXPECT_EQ(s[0], 0x41);
  EXPECT_EQ(s[1], 0xFF80);
  EXPECT_EQ(s[2], 0xFFE9);
}

TEST(StringTest, Slice) {
  String h("hello");
  EXPECT_EQ(h.Slice(-3, 5), "llo");
  EXPECT_EQ(h.Slice(2, 1), "");
  EXPECT_EQ(h.Slice(0, -1), "hell");
  EXPECT_EQ(h.Slice(-99, 2), "he");
  EXPECT_EQ(h.Slice(3, 99), "lo");
  EXPECT_EQ(h.Slice(7, 9), "");
  EXPECT_EQ(h.Slice(0, -9), "");  // to stays negative: empty
  // The whole string comes back as the same block, not a copy.
  EXPECT_TRUE(h.Slice(0, 5).SameBlock(h));
}

TEST(StringTest, SplitAndJoin) {
  struct Case {
    const char* text;
    const char* sep;
    std::vector<std::string> parts;
  } cases[] = {
      {"a,,b", ",", {"a", "", "b"}},
      {"abc", "", {"a", "b", "c"}},
      {"", ",", {""}},
      {"", "", {}},
      {"abc", ",", {"abc"}},
      {",a,", ",", {"", "a", ""}},
      {"aXYXYb", "XY", {"a", "", "b"}},
      {"aaa", "aa", {"", "a"}},  // occurrences do not overlap
  };
  for (const auto& c : cases) {
    auto parts = String(c.text).Split(c.sep);
    EXPECT_EQ(Utf8All(parts), c.parts) << c.text << " / " << c.sep;
    if (c.sep[0]) {
      EXPECT_EQ(String(c.sep).Join(parts), c.text);
    }
  }
  String lone("abc");
  EXPECT_TRUE(lone.Split(",")[0].SameBlock(lone));
  EXPECT_EQ(String(",").Join({}), "");
  EXPECT_TRUE(String(",").Join({lone}).SameBlock(lone));
}

TEST(StringTest, ReplaceStartsWithConcat) {
  EXPECT_EQ(String("aaa").Replace("aa", "b"), "ba");
  EXPECT_EQ(String("a.b.c").Replace(".", "::"), "a::b::c");
  String same("abc");
  EXPECT_TRUE(same.Replace("x", "y").SameBlock(same));
  EXPECT_TRUE(same.Replace("", "y").SameBlock(same));
  EXPECT_TRUE(same.StartsWith("ab"));
  EXPECT_TRUE(same.StartsWith(""));
  EXPECT_FALSE(same.StartsWith("abcd"));
  EXPECT_TRUE((same + String()).SameBlock(same));
  EXPECT_TRUE((String() + same).SameBlock(same));
  EXPECT_EQ(same + "de", "abcde");
}

TEST(StringTest, CaseMapping) {
  EXPECT_EQ(String("MiXeD 1").ToLower(), "mixed 1");
  EXPECT_EQ(String("MiXeD 1").ToUpper(), "MIXED 1");
  String lower("already");
  EXPECT_TRUE(lower.ToLower().SameBlock(lower));
}

TEST(StringTest, ToInt) {
  struct Case {
    const char* text;
    int value;
  } cases[] = {{" 42abc", 42}, {"-7", -7}, {"x1", 0}, {"", 0}, {"+12", 12}, {"\t 9", 9}};
  for (const auto& c : cases) EXPECT_EQ(String(c.text).ToInt(), c.value) << c.text;
  // Only the first 63 characters count.
  EXPECT_EQ((String(std::string(62, ' ').c_str()) + "12").ToInt(), 1);
}

TEST(StringTest, DecodeText) {
  struct Case {
    std::vector<uint8_t> bytes;
    std::u16string text;
  } cases[] = {
      {{}, u""},
      {{239, 187, 191, 65}, u"A"},                // UTF-8 mark skipped
      {{233}, u"\u00e9"},                         // not UTF-8: Latin-1
      {{255, 254, 65, 0}, u"A"},                  // UTF-16 little-endian
      {{254, 255, 0, 65, 0x20, 0xAC}, u"A\u20ac"},  // UTF-16 big-endian
      {{255, 254, 65, 0, 66}, u"A"},              // final odd byte ignored
      {{0xC3, 0xA9, 0xE2, 0x82, 0xAC}, u"\u00e9\u20ac"},
      {{0xC0, 0x81}, u"\u0001"},                  // overlong forms pass as they are
      {{0x41, 0xF0, 0x9F, 0x98, 0x80}, u"A\u00f0\u009f\u0098\u0080"},  // 4-byte lead: Latin-1
      {{0x41, 0xE2, 0x82}, u"A\u00e2\u0082"},     // cut off at the end: Latin-1
      {{239, 187, 191, 0xFF}, u"\u00ff"},         // fallback starts after the mark
      {{239, 187}, u"\u00ef\u00bb"},              // a mark needs more than two bytes
  };
  for (const auto& c : cases) {
    EXPECT_EQ(String::Decode(c.bytes.data(), c.bytes.size()).View(), c.text);
  }
}

TEST(StringTest, LoadReadsPastOneBlock) {
  std::string text(10000, 'x');
  text += "\xC3\xA9";
  std::FILE* f = std::tmpfile();
  std::fwrite(text.data(), 1, text.size(), f);
  std::rewind(f);
  String s = String::Load(f);
  std::fclose(f);
  EXPECT_EQ(s.Length(), 10001);
  EXPECT_EQ(s[10000], 0xE9);
}

TEST(StringTest, Utf8EncodesEachUnit) {
  std::u16string units = {u'A', 0xE9, 0x20AC, 0xD83D, 0xDE00};
  EXPECT_EQ(String(std::u16string_view(units)).ToUtf8(),
            "A\xC3\xA9\xE2\x82\xAC\xED\xA0\xBD\xED\xB8\x80");
}

TEST(StringStackTest, GrowShrinkJoin) {
  StringStack s;
  for (int i = 0; i < 25; ++i) s.Push(String(i));
  EXPECT_EQ(s.Length(), 25);
  EXPECT_EQ(s.Get(24), "24");
  s.Length(2);
  s.Length(4);
  EXPECT_EQ(s.Get(2), "");  // grown slots are empty, not the old values
  EXPECT_EQ(s.Join("-"), "0-1--");
  s.Clear();
  EXPECT_EQ(s.Length(), 0);
  EXPECT_TRUE(s.ToArray().empty());
}

TEST(MathTest, AbsMax) {
  EXPECT_EQ(Abs(-5), 5);
  EXPECT_EQ(Abs(int(-2147483647 - 1)), int(-2147483647 - 1));
  EXPECT_EQ(Abs(-2.5f), 2.5f);
  EXPECT_EQ(Max(3, 7), 7);
  EXPECT_EQ(Max(-1.0f, -2.0f), -1.0f);
}

TEST(RandomTest, StreamFromSeed1234) {
  randomInit();
  ASSERT_EQ(Seed, 1234);
  uint32_t expect = 1234u * 1664525u + 1013904223u;
  float r = Rnd();
  EXPECT_EQ(uint32_t(Seed), expect);
  EXPECT_EQ(r, float(double(expect >> 8) / 16777216.0));
  EXPECT_NEAR(r, 0.7143, 1e-4);
  // Every form advances the one stream once.
  Seed = 1234;
  EXPECT_EQ(Rnd(10.0f), float(double(expect >> 8) / 16777216.0 * 10.0));
  Seed = 1234;
  EXPECT_EQ(Rnd(5.0f, 7.0f), float(5.0 + double(expect >> 8) / 16777216.0 * 2.0));
  // Never reaches 1, even at the largest state.
  Seed = 653637408;  // the state before all ones
  EXPECT_LT(Rnd(), 1.0f);
  EXPECT_EQ(uint32_t(Seed), 0xFFFFFFFFu);
}

TEST(Utf8, OneDecoderWithTheCallersChoiceForWhatItDoesNotTake) {
  using M = VtUtf8Invalid;
  struct Case {
    std::string bytes;
    bool whole, wholeForFormats;  // what the decoder returns in kReplace, in the others
    std::u16string replace, latin1, signedBytes;
  } cases[] = {
      {"caf\xC3\xA9 \xE2\x82\xAC", true, true, u"caf\u00e9 \u20ac", u"caf\u00e9 \u20ac",
       u"caf\u00e9 \u20ac"},
      // A four-byte sequence: a surrogate pair for our own sources, bytes for the formats.
      {"\xF0\x9F\x98\x80", true, false, u"\xD83D\xDE00", u"\u00f0\u009f\u0098\u0080",
       u"\xFFF0\xFF9F\xFF98\xFF80"},
      {"a\xFF" "b", false, false, u"a\xFFFD" "b", u"a\u00ff" "b", u"a\xFFFF" "b"},
      {"a\xC3", false, false, u"a\xFFFD", u"a\u00c3", u"a\xFFC3"},         // cut short at the end
      {"\xE2\x82" "A", false, false, u"\xFFFD\xFFFD" "A", u"\u00e2\u0082A", u"\xFFE2\xFF82" "A"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.bytes);
    const auto* p = reinterpret_cast<const uint8_t*>(c.bytes.data());
    for (auto [mode, want] : {std::pair{M::kReplace, c.replace}, std::pair{M::kLatin1, c.latin1},
                              std::pair{M::kSignedBytes, c.signedBytes}}) {
      std::u16string out = u">";  // appended to, never replaced
      bool whole = vtDecodeUtf8(p, c.bytes.size(), mode, out);
      EXPECT_EQ(whole, mode == M::kReplace ? c.whole : c.wholeForFormats);
      EXPECT_EQ(out, u">" + want);
    }
  }
  // The encoder takes each unit on its own: a surrogate pair comes out as two sequences.
  std::string enc;
  const char16_t pair[] = {0xD83D, 0xDE00};
  vtAppendUtf8(enc, pair, 2);
  EXPECT_EQ(enc, "\xED\xA0\xBD\xED\xB8\x80");
}
