// The service's reading of the score protocol: scramble, escapes, the positional check of a
// score text and the answer's layout.
#include "server/protocol.h"

#include <gtest/gtest.h>

#include "service_fixture.h"

using namespace scores;
using scores_test::Fields;
using scores_test::Level;
using scores_test::ScoreText;

namespace {

// A 17-digit player id; the cases below drop a digit or put a letter in it to reach the id's width
// and digit checks.
const std::string kId = "20261212193045123";

TEST(ScoresProtocol, UnscrambleInvertsTheGamesScrambleAndRefusesForeignCharacters) {
  auto table = ScrambleTable(kDefaultPhrase, kDefaultGame);
  std::string all;
  // Every character from space to '{' (32 to 123) must come back unchanged after scrambling and
  // unscrambling.
  for (int c = 32; c <= 123; ++c) all += char(c);
  all += all;  // longer than the 64-entry table
  auto back = Unscramble(Scramble(all, table), table);
  ASSERT_TRUE(back);
  EXPECT_EQ(*back, all);
  // The game sends characters above 123 as spaces.
  EXPECT_EQ(*Unscramble(Scramble("a|b", table), table), "a b");
  // These bytes reach Unscramble raw: a 124 or a newline lies outside what it reads, so it gives
  // no value.
  EXPECT_FALSE(Unscramble(std::string("ab") + char(124), table));
  EXPECT_FALSE(Unscramble(std::string("ab") + char(10), table));
}

TEST(ScoresProtocol, EscapesRoundTripAndUnknownTokensStayText) {
  std::string specials = "&\\'`\"/>#^{}<|%?+$, ";
  std::string escaped = Escape(specials + "az09=@");
  // No special character may remain in the escaped form, while letters, digits, '=' and '@' pass
  // through unchanged at its end.
  EXPECT_EQ(escaped.find_first_of(specials), std::string::npos);
  EXPECT_EQ(escaped.substr(escaped.size() - 6), "az09=@");
  EXPECT_EQ(Unescape(escaped), specials + "az09=@");
  // Tokens with the escape shape that Unescape does not know are left as text; two known ones side
  // by side both decode.
  EXPECT_EQ(Unescape("*!N!**!O!**!H!"), "*!N!**!O!**!H!");
  EXPECT_EQ(Unescape("*!H!**!J!*"), "#{");
}

TEST(ScoresProtocol, ScoreTextIsCheckedFieldByField) {
  struct Case {
    const char* what;
    std::string text;
    const char* why;  // nullptr: accepted
  };
  // Names are 13 characters wide, padded with spaces; the seven-letter name below is refused for
  // its width.
  std::string name = "Ann          ";
  // Each pair is a score and its events, all plausible: 1200 with 30 events lies between 150 and
  // 2325, and 0 with 0 is allowed.
  std::vector<Level> three = {{1200, 30}, {0, 0}, {5, 1}};
  std::string good = ScoreText(kId, name, three);
  // With 15 events a score must be a multiple of 5 from 75 to 600, so 1201, 70 and 605 are
  // refused; a score of 5 with no events is refused too.
  std::vector<Case> cases = {
      {"valid", good, nullptr},
      {"name holding {", ScoreText(kId, "A{B{C{       ", three), nullptr},
      {"one game type", ScoreText(kId, name, {{10, 2}}), nullptr},
      {"short id", ScoreText(kId.substr(1), name, three), "bad id or name field"},
      {"letters in id", ScoreText("2026121219304512x", name, three), "bad player id"},
      {"short name", ScoreText(kId, "Annabel", three), "bad id or name field"},
      {"other game", ScoreText(kId, name, three, 618), "wrong game number"},
      {"other kind", ScoreText(kId, name, three, 617, 1), "unknown kind"},
      {"no game types", ScoreText(kId, name, {}), "wrong number of fields"},
      {"eleven game types", ScoreText(kId, name, std::vector<Level>(11, {5, 1})),
       "too many game types"},
      {"not a multiple of 5", ScoreText(kId, name, {{1201, 15}}), "implausible score"},
      {"below 5 per event", ScoreText(kId, name, {{70, 15}}), "implausible score"},
      {"above the rising sum", ScoreText(kId, name, {{605, 15}}), "implausible score"},
      {"score without events", ScoreText(kId, name, {{5, 0}}), "implausible score"},
      {"no KELO", good.substr(0, good.size() - 5), "score text does not end with KELO"},
      {"odd field count", good.substr(0, good.size() - 5) + "7{KELO{", "wrong number of fields"},
      {"overlong", good + std::string(1100, '1'), "score text too long"},
  };
  // A minus sign or a huge number in a score field.
  std::string minus = ScoreText(kId, name, {{5, 1}});
  // Five is the length of "{5{1{", the level's score and events, whose score is widened to a
  // negative number.
  minus.replace(minus.find("{5{1{"), 5, "{-5{1{");
  cases.push_back({"negative score", minus, "bad score field"});
  std::string huge = ScoreText(kId, name, {{5, 1}});
  huge.replace(huge.find("{5{1{"), 5, "{99999999999{1{");
  cases.push_back({"huge score", huge, "bad score field"});

  for (auto& c : cases) {
    std::string why;
    // Each refusal must come with exactly the expected reason; an accepted text prints any reason
    // it got, for diagnosis.
    auto s = ParseScoreText(c.text, kDefaultGame, why);
    if (c.why) {
      EXPECT_FALSE(s) << c.what;
      EXPECT_EQ(why, c.why) << c.what;
    } else {
      EXPECT_TRUE(s) << c.what << ": " << why;
    }
  }
  std::string why;
  // The name is read by position, so a '{' inside its 13 characters stays part of it instead of
  // splitting fields.
  auto s = ParseScoreText(ScoreText(kId, "A{B{C{       ", three), kDefaultGame, why);
  ASSERT_TRUE(s);
  EXPECT_EQ(s->player, kId);
  EXPECT_EQ(s->name, "A{B{C{       ");
  ASSERT_EQ(s->levels.size(), 3u);
  EXPECT_EQ(s->levels[0].score, 1200);
  EXPECT_EQ(s->levels[0].events, 30);
  // The version comes from the fixed 0001 field that ScoreText writes after the game number.
  EXPECT_EQ(s->version, 1);
}

TEST(ScoresProtocol, PlausibleScoresLieBetweenFiveAndTheRisingSum) {
  struct Case {
    int score, events;
    bool ok;
  } cases[] = {{0, 0, true},      {5, 1, true},        {10, 1, false},     {10, 2, true},
               {15, 2, true},     {20, 2, false},      {75, 15, true},     {600, 15, true},
               {595, 15, true},   {602, 15, false},    {5, -1, false},     {-5, 1, false},
               // 5e(e+1)/2 overflows 32 bits here: the bound is worked out in 64.
               {2147483645, 1000000, true}, {2147483645, kMaxEvents + 1, false}};
  // A plausible score is a multiple of 5 between 5 per event and 5*e*(e+1)/2: for 2 events 10 and
  // 15 pass and 20 fails; more than kMaxEvents events fail whatever the score.
  for (auto& c : cases)
    EXPECT_EQ(PlausibleScore(c.score, c.events), c.ok) << c.score << " / " << c.events;
}

TEST(ScoresProtocol, RequestNeedsTheGamesNumberInQueryAndText) {
  auto table = ScrambleTable(kDefaultPhrase, kDefaultGame);
  std::string score = Escape(Scramble(ScoreText(kId, "Ann          ", {{5, 1}}), table));
  std::string why;
  // The Game query is taken by its value, so a leading zero is optional; "06170" has another value
  // and is refused.
  EXPECT_TRUE(ParseRequest("0617", score, 617, table, why)) << why;
  EXPECT_TRUE(ParseRequest("617", score, 617, table, why)) << why;
  EXPECT_FALSE(ParseRequest("0618", score, 617, table, why));
  EXPECT_EQ(why, "wrong game number");
  EXPECT_FALSE(ParseRequest("06170", score, 617, table, why));
  EXPECT_FALSE(ParseRequest("x", score, 617, table, why));
  EXPECT_EQ(why, "bad Game");
  // Scrambled with another key phrase: the text reads as noise.
  auto other = ScrambleTable("Gravlin", 617);
  EXPECT_FALSE(ParseRequest("0617", Escape(Scramble(ScoreText(kId, "Ann          ", {{5, 1}}), other)),
                            617, table, why));
}

TEST(ScoresProtocol, AnswerPutsNamesAndScoresWhereTheGameReadsThem) {
  std::vector<std::vector<BoardEntry>> boards(3);
  // Only the first board is full; the second has one entry and the third none, so the empty places
  // must read as an empty name and score 0.
  for (int i = 0; i < 5; ++i) boards[0].push_back({"P" + std::to_string(i), 100 - i, 3, 0, ""});
  boards[1].push_back({"Brace{d      ", 40, 4, 86400, ""});
  auto f = Fields(BuildAnswer(617, boards));
  ASSERT_EQ(f.size(), 2u + 22 * 3 + 1);  // every field followed by "{"
  EXPECT_EQ(f[0], "OnlineScores");
  for (int t = 1; t <= 3; ++t)
    for (int i = 0; i < 5; ++i) {
      const auto& board = boards[size_t(t - 1)];
      std::string name = size_t(i) < board.size() ? board[size_t(i)].name : "";
      // '{' separates the fields, so a name's '{' is sent as '('.
      if (name == "Brace{d      ") name = "Brace(d      ";
      // Each game type takes 22 fields, and place i of type t starts at 22t-20+4i: for t = 2 and i
      // = 0 the name is field 24 and the score field 25.
      EXPECT_EQ(f[size_t(22 * t - 20 + 4 * i)], name) << t << "," << i;
      int score = size_t(i) < board.size() ? board[size_t(i)].score : 0;
      EXPECT_EQ(f[size_t(22 * t - 19 + 4 * i)], std::to_string(score)) << t << "," << i;
    }
  // The entry's achieved time, 86400 seconds, is printed as the day it falls on, in its fourth
  // field, 27.
  EXPECT_EQ(f[24 + 3], "1970-01-02");  // the date beside the entry
  // The answer ends with '{', which Fields turns into a last empty field.
  EXPECT_EQ(f.back(), "");
}

}  // namespace
