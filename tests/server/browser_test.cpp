// The board page in a real browser: headless Chromium loads GET / from the service and the
// boards, with the submitted names and scores, are in the page it built.
#include <gtest/gtest.h>

#include <cstdio>

#include "service_fixture.h"

using namespace scores_test;

namespace {

TEST(ScoresPage, HeadlessChromiumFindsTheBoards) {
  ASSERT_EQ(system("command -v chromium >/dev/null 2>&1"), 0) << "chromium is not installed";
  TempFolder dir;
  ServiceProcess service(dir.File("scores.sqlite"), {"--rate", "0"});
  ASSERT_TRUE(service.ok());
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
  EXPECT_LT(ann, bob);
  EXPECT_NE(dom.find("<td class=\"n score\">600</td>"), std::string::npos);
  EXPECT_NE(dom.find("No scores yet."), std::string::npos);  // Normal
}

}  // namespace
