// The board page in a real browser: headless Chromium loads GET / from the service and the
// boards, with the submitted names and scores, are in the page it built.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>

#include "service_fixture.h"

using namespace scores_test;

namespace {

// Runs headless Chromium against the service's root page and returns what --dump-dom writes to
// stdout, which is the page's DOM once loaded. The profile sits in the test's temporary folder, so
// each run starts from a fresh one. The string is empty only when popen itself fails.
std::string DumpDom(const TempFolder& dir, int port) {
  std::string command =
      "timeout 90 chromium --headless --no-sandbox --disable-gpu --disable-quic --no-first-run"
      " --disable-background-networking --disable-component-update --disable-sync"
      " --user-data-dir=" + dir.File("profile") + " --dump-dom http://127.0.0.1:" +
      std::to_string(port) + "/ 2>/dev/null";
  FILE* p = popen(command.c_str(), "r");
  if (!p) return "";
  std::string dom;
  char buf[4096];
  while (size_t n = fread(buf, 1, sizeof buf, p)) dom.append(buf, n);
  // pclose gives the shell's wait status. It is 0 only when Chromium exited cleanly before timeout
  // ended it after 90 seconds, in which case timeout's own nonzero status fails this check.
  EXPECT_EQ(pclose(p), 0);
  return dom;
}

// A verified entry, as the browser shows it: the mark, and a link that gives the replay.
TEST(ScoresPage, HeadlessChromiumFindsTheVerifiedMarkAndTheReplayLink) {
  // Fails rather than skips when Chromium is missing, so a run without a browser never passes
  // silently.
  ASSERT_EQ(system("command -v chromium >/dev/null 2>&1"), 0) << "chromium is not installed";
  TempFolder dir;
  ServiceProcess service(dir.File("scores.sqlite"), {"--rate", "0", "--replay-rate", "0"});
  ASSERT_TRUE(service.ok());
  // The built-in demo's game: its player, name and score on Normal, then its replay.
  ASSERT_EQ(Get(service.port(), Target(ScoreText("20260101120000541", "Demo         ",
                                                 {{0, 0}, {350, 65}})))
                .status,
            200);
  ASSERT_EQ(Get(service.port(), Target(ScoreText("20261212193045124", "Bob          ",
                                                 {{0, 0}, {300, 12}})))
                .status,
            200);
  std::ifstream in(VT_DEMO_REPLAY, std::ios::binary);
  std::string demo((std::istreambuf_iterator<char>(in)), {});
  // A raw HTTP/1.0 POST whose Content-Length is the size of the file just read, so the whole file
  // is the body.
  Reply up = SendRaw(service.port(),
                     "POST /replays HTTP/1.0\r\nHost: s\r\nContent-Length: " +
                         std::to_string(demo.size()) + "\r\n\r\n" + demo,
                     30);
  ASSERT_EQ(up.status, 200) << up.body;

  std::string dom = DumpDom(dir, service.port());
  size_t row = dom.find("<td class=\"name\">Demo</td>");
  ASSERT_NE(row, std::string::npos) << dom;
  size_t end = dom.find("</tr>", row);
  // The row is cut at its own </tr>, so the later searches can only match inside the Demo row and
  // not in a neighbouring one.
  std::string demoRow = dom.substr(row, end - row);
  EXPECT_NE(demoRow.find("class=\"verified\""), std::string::npos) << demoRow;
  size_t href = demoRow.find("<a class=\"replay\" href=\"");
  ASSERT_NE(href, std::string::npos) << demoRow;
  // Steps past the fixed opening text, so href now indexes the link's first character and the link
  // runs up to the next double quote.
  href += std::strlen("<a class=\"replay\" href=\"");
  std::string link = demoRow.substr(href, demoRow.find('"', href) - href);
  // Bob's score has no replay: no mark, no link.
  size_t bob = dom.find("<td class=\"name\">Bob</td>");
  ASSERT_NE(bob, std::string::npos);
  std::string bobRow = dom.substr(bob, dom.find("</tr>", bob) - bob);
  EXPECT_EQ(bobRow.find("verified"), std::string::npos) << bobRow;
  EXPECT_EQ(bobRow.find("<a "), std::string::npos) << bobRow;

  // The link is used exactly as the page gave it, so it must be a path the service itself serves.
  // The body must equal the uploaded file byte for byte.
  Reply replay = Get(service.port(), link);
  EXPECT_EQ(replay.status, 200) << link;
  // EXPECT_TRUE with a message keeps a failure from printing both binary bodies.
  EXPECT_TRUE(replay.body == demo) << "the linked replay differs from the upload";
}

TEST(ScoresPage, HeadlessChromiumFindsTheBoards) {
  ASSERT_EQ(system("command -v chromium >/dev/null 2>&1"), 0) << "chromium is not installed";
  TempFolder dir;
  ServiceProcess service(dir.File("scores.sqlite"), {"--rate", "0"});
  ASSERT_TRUE(service.ok());
  // Ann's name contains markup and is padded to 13 characters. The pairs are per board in page
  // order. Both players give {0, 0} for the second board, and the page then shows "No scores yet."
  // there.
  ASSERT_EQ(Get(service.port(), Target(ScoreText("20261212193045123", "Ann <b>      ",
                                                 {{600, 15}, {0, 0}, {45, 5}})))
                .status,
            200);
  ASSERT_EQ(Get(service.port(), Target(ScoreText("20261212193045124", "Bob          ",
                                                 {{300, 12}, {0, 0}, {0, 0}})))
                .status,
            200);

  std::string command =
      "timeout 90 chromium --headless --no-sandbox --disable-gpu --disable-quic --no-first-run"
      " --disable-background-networking --disable-component-update --disable-sync"
      " --user-data-dir=" + dir.File("profile") + " --dump-dom http://127.0.0.1:" +
      std::to_string(service.port()) + "/ 2>/dev/null";
  FILE* p = popen(command.c_str(), "r");
  // A failed popen ends the test here, before reading from a null stream.
  ASSERT_TRUE(p);
  std::string dom;
  char buf[4096];
  while (size_t n = fread(buf, 1, sizeof buf, p)) dom.append(buf, n);
  EXPECT_EQ(pclose(p), 0);

  for (const char* board : {"id=\"Easy\"", "id=\"Normal\"", "id=\"Hard\""})
    EXPECT_NE(dom.find(board), std::string::npos) << board << "\n" << dom;
  // The name came through as text, not as markup; the best comes first.
  size_t ann = dom.find("<td class=\"name\">Ann &lt;b&gt;</td>");
  size_t bob = dom.find("<td class=\"name\">Bob</td>");
  EXPECT_NE(ann, std::string::npos) << dom;
  EXPECT_NE(bob, std::string::npos) << dom;
  // Both positions are first occurrences. On the board both played, Ann's 600 outranks Bob's 300,
  // so her row must come before his.
  EXPECT_LT(ann, bob);
  // The 600 is looked for in its own cell, with the classes the page gives score cells.
  EXPECT_NE(dom.find("<td class=\"n score\">600</td>"), std::string::npos);
  EXPECT_NE(dom.find("No scores yet."), std::string::npos);  // Normal
}

}  // namespace
