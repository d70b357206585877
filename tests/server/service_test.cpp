// The real service over loopback: valid submissions and their answer, hostile requests,
// slow and many clients, the rate limit, and the board page.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <iterator>
#include <thread>

#include "server/protocol.h"
#include "server/store.h"
#include "service_fixture.h"

using namespace scores_test;

namespace {

// The player id most submissions here use; the other ids built below are also 17 characters long
// ("%017d", or 16 fixed digits plus one).
const std::string kId = "20261212193045123";
// Thirteen characters, the length the name test also builds; the answer's fields give it back with
// its padding, which the checks compare against.
const std::string kAnn = "Ann          ";

class ServiceTest : public ::testing::Test {
 protected:
  void Start(const std::vector<std::string>& args = {"--rate", "0"}) {
    // The database is the SQLite file in this test's temporary folder, which Stored opens afresh
    // to check what the service kept.
    service_ = std::make_unique<ServiceProcess>(db(), args);
    ASSERT_TRUE(service_->ok());
  }
  std::string db() const { return dir_.File("scores.sqlite"); }
  int port() const { return service_->port(); }
  // Entries on every board of game 617, read straight from the file.
  size_t Stored() {
    std::string error;
    auto store = scores::OpenStore(db(), 1, error);
    EXPECT_TRUE(store) << error;
    size_t n = 0;
    for (int level = 1; level <= 10; ++level) {
      std::vector<scores::BoardEntry> board;
      // A count of 1000000 takes each board whole, so every entry on boards 1 to 10 is counted,
      // not just a top few.
      EXPECT_TRUE(store->Board(617, level, 1000000, board));
      n += board.size();
    }
    return n;
  }
  // Builds the score text, scrambles and escapes it with game 617 and two slashes, and sends it as
  // one HTTP/1.0 GET.
  Reply Submit(const std::string& id, const std::string& name, std::vector<Level> levels) {
    return Get(port(), Target(ScoreText(id, name, levels)));
  }

  TempFolder dir_;
  std::unique_ptr<ServiceProcess> service_;
};

TEST_F(ServiceTest, AcceptedScoreComesBackInTheGamesAnswer) {
  Start();
  Reply r = Submit(kId, kAnn, {{600, 15}, {0, 0}, {10, 2}});
  ASSERT_EQ(r.status, 200) << r.head << r.body;
  EXPECT_NE(r.head.find("Content-Type: text/plain"), std::string::npos);
  auto f = Fields(r.body);
  // Split at "{", the answer has 69 fields: two leading ones, 22 per level for three levels, and
  // one after; so Easy's first place is fields 2 and 3, Normal's 24 and 25, Hard's 46 and 47.
  ASSERT_EQ(f.size(), 2u + 22 * 3 + 1);
  EXPECT_EQ(f[0], "OnlineScores");
  EXPECT_EQ(f[2], kAnn);      // Easy, first place
  EXPECT_EQ(f[3], "600");
  EXPECT_EQ(f[24], "");       // Normal: no score of 0 is stored
  EXPECT_EQ(f[46], kAnn);     // Hard
  EXPECT_EQ(f[47], "10");

  // One slash, HTTP/1.1; a lower Easy score keeps the best, a better Normal one enters.
  Reply again = Get(port(), Target(ScoreText(kId, kAnn, {{5, 1}, {15, 2}, {0, 0}}), 617, false),
                    "HTTP/1.1");
  ASSERT_EQ(again.status, 200) << again.body;
  f = Fields(again.body);
  // The second Easy score of 5 loses to the stored 600, while Normal's 15 is the first nonzero
  // score on that board.
  EXPECT_EQ(f[3], "600");
  EXPECT_EQ(f[25], "15");
  // Three entries, one per board with a nonzero score (Easy 600, Normal 15, Hard 10): resubmitting
  // updated the player's entries rather than adding new ones.
  EXPECT_EQ(Stored(), 3u);

  // HEAD: the page's head and length, no body.
  Reply head = SendRaw(port(), "HEAD / HTTP/1.0\r\n\r\n");
  EXPECT_EQ(head.status, 200);
  EXPECT_NE(head.head.find("Content-Length: "), std::string::npos);
  // The length must be the page's own, not zero, even though no body follows.
  EXPECT_EQ(head.head.find("Content-Length: 0"), std::string::npos);
  EXPECT_TRUE(head.body.empty());
}

TEST_F(ServiceTest, HostileRequestsGetTheirErrorAndStoreNothing) {
  // Short idle and request timeouts keep the cases the service has to wait out well under
  // SendRaw's 10 s limit.
  Start({"--rate", "0", "--idle-timeout", "1", "--request-timeout", "2"});
  auto table = scores::ScrambleTable(scores::kDefaultPhrase, 617);
  std::string good = ScoreText(kId, kAnn, {{600, 15}, {0, 0}, {0, 0}});
  auto get = [](const std::string& target) {
    return "GET " + target + " HTTP/1.0\r\nHost: x\r\n\r\n";
  };
  // The valid Score value, pasted by hand into the cases below so that each of those fails only
  // for what its query changes around it.
  std::string escaped = scores::Escape(scores::Scramble(good, table));
  struct Case {
    const char* what;
    std::string request;
    // 0: any 4xx (414 and 431 for the oversized ones), or a reset: the service closes with
    // the rest of a huge request unread, and the peer's reset may beat its answer.
    int status;
    bool halfClose = false;
  };
  // Among these, "other game in text" carries a score text made for game 618 inside a target for
  // 617, and "other key phrase" scrambles the valid text with another phrase's table.
  std::vector<Case> cases = {
      {"no query", get("//Scores.php"), 400},
      {"no Score", get("//Scores.php?Game=0617"), 400},
      {"no Game", get("//Scores.php?Score=" + escaped), 400},
      {"Game without value", get("//Scores.php?Game&Score=" + escaped), 400},
      {"repeated Score", get("//Scores.php?Game=0617&Score=" + escaped + "&Score=" + escaped), 400},
      {"other game in query", get("//Scores.php?Game=0618&Score=" + escaped), 400},
      {"other game in text", get(Target(ScoreText(kId, kAnn, {{5, 1}}, 618), 617)), 400},
      {"noise for a scramble", get("//Scores.php?Game=0617&Score=abcdefghijklmnopqrstuvwxyz"), 400},
      {"other key phrase",
       get("//Scores.php?Game=0617&Score=" +
           scores::Escape(scores::Scramble(good, scores::ScrambleTable("Gravlin", 617)))),
       400},
      {"implausible score", get(Target(ScoreText(kId, kAnn, {{605, 15}}))), 400},
      {"score not a multiple of 5", get(Target(ScoreText(kId, kAnn, {{601, 15}}))), 400},
      {"SQL in Score", get("//Scores.php?Game=0617&Score=');DROP%20TABLE%20scores;--"), 400},
      {"HTML in Score", get("//Scores.php?Game=0617&Score=<script>alert(1)</script>"), 400},
      {"quotes in Game", get("//Scores.php?Game=0'617\"&Score=" + escaped), 400},
      {"POST", "POST //Scores.php?Game=0617&Score=" + escaped +
                   " HTTP/1.0\r\nContent-Length: 3\r\n\r\nabc", 405},
      {"unknown path", get("/admin.php"), 404},
      {"not HTTP", "HELLO THERE\r\n\r\n", 400},
      {"1 MB request line", get("//Scores.php?Game=0617&Score=" + std::string(1 << 20, 'a')), 0},
      {"1 MB header", "GET / HTTP/1.0\r\nX: " + std::string(1 << 20, 'a') + "\r\n\r\n", 0},
      {"truncated request line", "GET //Scores.php?Game=0617&Score=" + escaped.substr(0, 20), 0,
       true},
      {"truncated head", "GET " + Target(good) + " HTTP/1.0\r\nHost: x\r\n", 0, true},
  };
  for (auto& c : cases) {
    Reply r = SendRaw(port(), c.request, 10, c.halfClose);
    // A fixed status must match exactly; status 0 accepts any 4xx, or -1 when no status line came
    // back.
    if (c.status) {
      EXPECT_EQ(r.status, c.status) << c.what << "\n" << r.head << "\n" << r.body;
    } else {
      EXPECT_TRUE(r.status == -1 || (r.status >= 400 && r.status < 500)) << c.what << " " << r.status;
    }
    // Only the fixed-status cases must carry a reason, since a reset can leave the status-0 ones
    // with no body at all.
    if (r.status >= 400 && c.status != 0) {
      EXPECT_FALSE(r.body.empty()) << c.what;  // a short reason
    }
  }
  // None of the hostile requests stored anything, not even those built around the valid Score
  // value.
  EXPECT_EQ(Stored(), 0u);
  // It keeps answering.
  EXPECT_EQ(Get(port(), Target(good)).status, 200);
  // The one valid submission is the only entry.
  EXPECT_EQ(Stored(), 1u);
}

TEST_F(ServiceTest, NameWithBracesQuotesAndMarkupKeepsTheAnswerAndPageWhole) {
  Start();
  std::string name = "{<b>'\"&;--{ ";
  name += "x";  // 13 characters
  // Twelve characters plus "x" give 13, the same length as kAnn.
  ASSERT_EQ(name.size(), 13u);
  Reply r = Submit(kId, name, {{600, 15}, {0, 0}, {0, 0}});
  ASSERT_EQ(r.status, 200) << r.body;
  auto f = Fields(r.body);
  ASSERT_EQ(f.size(), 2u + 22 * 3 + 1);
  // In the game's answer each "{" comes back as "(", so the field count stays 69; the other
  // characters come back unchanged.
  EXPECT_EQ(f[2], "(<b>'\"&;--( x");
  EXPECT_EQ(f[3], "600");

  Reply page = Get(port(), "/");
  ASSERT_EQ(page.status, 200);
  EXPECT_NE(page.head.find("text/html"), std::string::npos);
  // The page keeps the braces and writes <, >, ', " and & as entities.
  EXPECT_NE(page.body.find("{&lt;b&gt;&#39;&quot;&amp;;--{ x"), std::string::npos) << page.body;
  EXPECT_EQ(page.body.find("<b>"), std::string::npos);
  EXPECT_EQ(page.body.find("<script"), std::string::npos);
}

TEST_F(ServiceTest, SlowClientIsCutWhileOthersAreServed) {
  Start({"--rate", "0", "--request-timeout", "2", "--idle-timeout", "5"});
  std::string request = "GET " + Target(ScoreText(kId, kAnn, {{5, 1}})) + " HTTP/1.0\r\n\r\n";
  std::atomic<bool> done{false};
  std::string slowReply;
  auto started = std::chrono::steady_clock::now();
  std::thread slow([&] {
    int fd = ConnectLoopback(port());
    ASSERT_GE(fd, 0);
    // One byte a second: never idle long enough for the idle timeout.
    for (size_t i = 0; i < request.size() && !done; ++i) {
      if (send(fd, &request[i], 1, MSG_NOSIGNAL) != 1) break;
      pollfd p{fd, POLLIN, 0};
      // Waits up to a second between bytes; anything readable means the service answered or
      // closed, so sending stops and the reply is read.
      if (poll(&p, 1, 1000) > 0) break;
    }
    char buf[512];
    ssize_t n;
    while ((n = recv(fd, buf, sizeof buf, 0)) > 0) slowReply.append(buf, size_t(n));
    close(fd);
    done = true;
  });
  int served = 0;
  // Submits every 100 ms while the slow client holds its connection, for at most 15 s.
  while (!done && std::chrono::steady_clock::now() - started < std::chrono::seconds(15)) {
    // Ids cycle through ten players, so repeated submissions update entries rather than add new
    // ones; only the answers that came back 200 are counted.
    if (Submit("2026121219304500" + std::to_string(served % 10), kAnn, {{5, 1}}).status == 200)
      ++served;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  done = true;
  slow.join();
  double took = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
  // The 2 s request timeout cut the slow client long before its request was sent in full.
  EXPECT_LT(took, 10.0);  // sent whole, the request would take over two minutes
  EXPECT_EQ(slowReply.rfind("HTTP/1.1 408", 0), 0u) << slowReply;
  // More than five answered submissions show that other clients were served while the slow one was
  // still connected.
  EXPECT_GT(served, 5);
}

TEST_F(ServiceTest, ManyConnectionsAtOnceHitTheCapAndThenGo) {
  Start({"--rate", "0", "--max-connections", "16", "--per-address-connections", "16",
         "--idle-timeout", "1"});
  std::vector<int> fds;
  for (int i = 0; i < 60; ++i) {
    int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(uint16_t(port()));
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
    fds.push_back(fd);
  }
  // Past the cap the service stops accepting; each connection it holds goes at the idle
  // timeout, and the waiting ones are taken in turn, until every one has been closed.
  auto closed = [&] {
    int n = 0;
    for (int fd : fds) {
      pollfd p{fd, POLLIN, 0};
      char b;
      // A socket counts as closed when poll reports it readable and recv gives end of stream or an
      // error; these sockets never send, so the service has nothing else to answer.
      if (poll(&p, 1, 0) > 0 && recv(fd, &b, 1, MSG_DONTWAIT) <= 0) ++n;
    }
    return n;
  };
  // With 16 held at a time and a 1 s idle timeout, 60 connections take about four rounds (60 / 16
  // = 3.75), a few seconds against the 20 s deadline.
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (closed() < 60 && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
  EXPECT_EQ(closed(), 60);
  for (int fd : fds) close(fd);

  // Many valid submissions at once: every one answered 200 is stored, no other.
  std::atomic<int> ok{0};
  std::vector<std::thread> clients;
  for (int i = 0; i < 40; ++i)
    clients.emplace_back([&, i] {
      char id[18];
      // Player ids "00000000000000001" to "00000000000000040": 17 digits and the terminating null
      // fill the 18 bytes.
      std::snprintf(id, sizeof id, "%017d", i + 1);
      if (Submit(id, kAnn, {{5, 1}}).status == 200) ++ok;
    });
  for (auto& c : clients) c.join();
  EXPECT_GT(ok.load(), 0);
  // Each player has one Easy score of 5, so every submission answered 200 is exactly one entry;
  // the test asks only that at least one was answered.
  EXPECT_EQ(Stored(), size_t(ok.load()));
  EXPECT_EQ(Get(port(), "/").status, 200);
}

TEST_F(ServiceTest, RateLimitAnswers429PerAddress) {
  // One request every 2 s after a burst of 3: slow enough that a busy machine's delays
  // between the five requests below do not refill the bucket.
  Start({"--rate", "0.5", "--burst", "3"});
  std::vector<int> statuses;
  for (int i = 0; i < 5; ++i) statuses.push_back(Get(port(), "/").status);
  // The burst of 3 lets the first three through; at 0.5 a second no token comes back within the
  // next two requests.
  EXPECT_EQ(statuses, (std::vector<int>{200, 200, 200, 429, 429}));
  // One token returns after 2 s at 0.5 a second; the extra 100 ms leaves a margin, so the next
  // request passes.
  std::this_thread::sleep_for(std::chrono::milliseconds(2100));
  EXPECT_EQ(Get(port(), "/").status, 200);
}

TEST(ScoresServiceOptions, HelpAndBadOptions) {
  FILE* p = popen(VT_SCORES_EXE " --help", "r");
  std::string out;
  char buf[512];
  while (size_t n = fread(buf, 1, sizeof buf, p)) out.append(buf, n);
  // --help must exit with status 0.
  EXPECT_EQ(pclose(p), 0);
  for (const char* option : {"--listen", "--database", "--game", "--phrase", "127.0.0.1:8617",
                             "--per-prefix-connections", "--pressure-timeout", "--max-requests",
                             "--batch-window", "--batch-max", "--page-cache", "--metrics"})
    EXPECT_NE(out.find(option), std::string::npos) << option;
  // The manual page lists every option --help lists (with groff's escaped dashes).
  std::ifstream manual(VT_SOURCE_DIR "/packaging/hatchwarden-scores.8");
  std::string page((std::istreambuf_iterator<char>(manual)), std::istreambuf_iterator<char>());
  ASSERT_FALSE(page.empty());
  size_t options = 0;
  // Each option in the help text starts with two spaces and "--" and runs to the next space or
  // newline.
  for (size_t at = out.find("  --"); at != std::string::npos; at = out.find("  --", at + 1)) {
    size_t end = out.find_first_of(" \n", at + 2);
    std::string option = out.substr(at + 2, end - at - 2);
    std::string escaped;
    // groff writes each dash as "\-", so "--batch-max" must appear as "\-\-batch\-max" after ".B "
    // or ".BI ".
    for (char c : option) escaped += c == '-' ? std::string("\\-") : std::string(1, c);
    EXPECT_TRUE(page.find(".B " + escaped + "\n") != std::string::npos ||
                page.find(".BI " + escaped + " ") != std::string::npos) << option << " is not in the manual";
    ++options;
  }
  // At least 19 options were found in the help text and checked against the manual.
  EXPECT_GE(options, 19u);
  for (const char* bad : {" --listen nowhere", " --bogus 1", " --metrics everyone",
                          " --batch-window -1", " --per-prefix-connections 0",
                          " --database /nonexistent-folder/x.sqlite"})
    EXPECT_NE(system((std::string(VT_SCORES_EXE) + bad + " 2>/dev/null").c_str()), 0) << bad;
}

}  // namespace
