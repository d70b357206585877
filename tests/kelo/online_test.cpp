// Online scores: the score text, the scramble and escapes, reading answers, the send rules,
// and a round trip to the real score service on loopback.
#include "kelo/online.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <iterator>
#include <vector>
#include <thread>

#include "kelo/kelo.h"
#include "kelo/scoreboard.h"
#include "net/async_event.h"
#include "tests/kelo/screens_fixture.h"

namespace {

const String kPhrase = "Owls nest in old oaks";

void NameIs(const std::string& name) {
  for (int i = 0; i < 13; ++i) KELO_Username[i] = i < int(name.size()) ? name[size_t(i)] - 32 : 0;
}

class OnlineTest : public ::testing::Test {
 protected:
  void SetUp() override {
    keloInit();
    SetGameNumber(617);
    SetScrambleWord(kPhrase);
  }
};

TEST_F(OnlineTest, ScrambleTableAndRunningKey) {
  for (int i : {0, 20, 21, 63})
    EXPECT_EQ(KELO_Scramble[i], (i + kPhrase[i % 21] + 617) % 92) << i;
  EXPECT_EQ(Scramble(""), String(""));
  String text = "20261212193045123{Ann          {0617{";
  String once = Scramble(text);
  EXPECT_EQ(once.Length(), text.Length());
  EXPECT_EQ(Scramble(text), once);  // the key restarts for each text
  for (char16_t c : once) EXPECT_TRUE(c >= 32 && c <= 123) << int(c);
  // Characters outside 32..123 go as spaces.
  EXPECT_EQ(Scramble("a|b~c"), Scramble("a b c"));
  EXPECT_EQ(Scramble(String::FromChar(0x263A)), Scramble(" "));

  // An empty phrase or no game number leaves the table as it is; the sign is dropped.
  int before = KELO_Scramble[5];
  SetScrambleWord("");
  EXPECT_EQ(KELO_Scramble[5], before);
  SetGameNumber(-618);
  EXPECT_EQ(KELO_GameNum, 618);
  SetScrambleWord(kPhrase);
  EXPECT_EQ(KELO_Scramble[0], (kPhrase[0] + 618) % 92);
  SetGameNumber(2147483647);  // no overflow in the table's sum
  for (int v : KELO_Scramble) EXPECT_TRUE(v >= 0 && v < 92);
}

TEST_F(OnlineTest, ScoreTextCarriesEachGameTypesBestAndItsEvents) {
  NameIs("Ann");
  KELO_UserIDA = 20261212;
  KELO_UserIDB = 193045123;
  KELO_Score[20] = 1200;
  KELO_Score[30] = 15;
  KELO_Score[60] = 35;
  KELO_Score[70] = 4;
  auto f = ScoreText(0).Split("{");
  ASSERT_EQ(f.size(), 5u + 6 + 1 + 1);  // every field followed by "{"
  EXPECT_EQ(f[0], String("20261212193045123"));
  EXPECT_EQ(f[1], String("Ann          "));
  EXPECT_EQ(f[2], String("0617"));
  EXPECT_EQ(f[3], String("0001"));
  EXPECT_EQ(f[4], String("0000"));
  EXPECT_EQ(f[5], String("1200"));
  EXPECT_EQ(f[6], String("15"));
  EXPECT_EQ(f[9], String("35"));
  EXPECT_EQ(f[10], String("4"));
  EXPECT_EQ(f[11], String("KELO"));
  EXPECT_TRUE(ScoreText(0).EndsWith("KELO{"));
  EXPECT_EQ(ScoreText(2).Split("{").size(), 5u + 1 + 1);  // other kinds: no scores
  KELO_Levels = 100000;  // read no further than the score table goes
  EXPECT_EQ(ScoreText(0).Split("{").size(), 5u + 2 * 499 + 1 + 1);
}

TEST_F(OnlineTest, EscapesReplaceEveryTokenCharacterOnly) {
  struct Case {
    const char* in;
    const char* out;
  } cases[] = {
      {"#", "*!H!*"},  {"&", "*!A!*"}, {"\\", "*!B!*"}, {"'", "*!C!*"}, {"`", "*!D!*"},
      {"\"", "*!E!*"}, {"/", "*!F!*"}, {">", "*!G!*"},  {"^", "*!I!*"}, {"{", "*!J!*"},
      {"}", "*!K!*"},  {"<", "*!L!*"}, {"|", "*!M!*"},  {"%", "*!P!*"}, {"?", "*!Q!*"},
      {"+", "*!R!*"},  {"$", "*!S!*"}, {",", "*!T!*"},  {" ", "*!U!*"},
      {"aZ09=@!*()-.:;[]_", "aZ09=@!*()-.:;[]_"},  {"a b", "a*!U!*b"},
  };
  for (auto& c : cases) EXPECT_EQ(EscapeQuery(c.in), String(c.out)) << c.in;
  EXPECT_EQ(ScoreBaseURL(),
            String("http://") + kScoreService + "/Scores.php?Game=0617&Score=");
}

// An answer in the service's layout: for type t and place i the name "N<t><i>" and the
// score 1000t + i.
std::string Answer(int levels, const std::string& head = "OnlineScores") {
  std::vector<std::string> f(size_t(2 + 22 * levels));
  f[0] = head;
  for (int t = 1; t <= levels; ++t)
    for (int i = 0; i < 5; ++i) {
      f[size_t(22 * t - 20 + 4 * i)] = "N" + std::to_string(t) + std::to_string(i);
      f[size_t(22 * t - 19 + 4 * i)] = std::to_string(1000 * t + i);
    }
  std::string s;
  for (auto& x : f) s += x + "{";
  return s;
}

TEST_F(OnlineTest, ManageOnlineReadsOnlyWhatTheAnswerHolds) {
  ManageOnline(String(Answer(3).c_str()));
  EXPECT_EQ(KELO_OnlineBoard, 1);
  EXPECT_EQ(KELO_CanSend, 1);
  EXPECT_EQ(KELO_OnName[20], String("N10"));
  EXPECT_EQ(KELO_OnScore[24], 1004);
  EXPECT_EQ(KELO_OnName[64], String("N34"));
  EXPECT_EQ(KELO_OnScore[64], 3004);

  struct Case {
    const char* what;
    std::string answer;
    int board;
    int namedPlaces;  // places of the full answer above that are overwritten, in order
  } cases[] = {
      {"first field longer", Answer(3, "OnlineScoresX"), 0, 0},
      {"empty", "", 0, 0},
      {"only the tag", "OnlineScores", 1, 0},
      {"cut inside Easy's third entry", Answer(3).substr(0, Answer(3).find("N12") + 3), 1, 2},
      {"one game type only", Answer(1), 1, 5},
  };
  for (auto& c : cases) {
    keloOnlineInit();
    for (int j = 0; j < 100; ++j) KELO_OnName[j] = "old", KELO_OnScore[j] = -1;
    ManageOnline(String(c.answer.c_str()));
    EXPECT_EQ(KELO_OnlineBoard, c.board) << c.what;
    for (int t = 1, k = 0; t <= 3; ++t)
      for (int i = 0; i < 5; ++i, ++k) {
        int j = 20 * t + i;
        if (k < c.namedPlaces) {
          EXPECT_EQ(KELO_OnScore[j], 1000 * t + i) << c.what << " " << j;
        } else {
          EXPECT_EQ(KELO_OnScore[j], -1) << c.what << " " << j;
          EXPECT_EQ(KELO_OnName[j], String("old")) << c.what << " " << j;
        }
      }
  }
  // A huge number of game types reads no further than the table.
  keloOnlineInit();
  KELO_Levels = 1 << 30;
  ManageOnline(String(Answer(3).c_str()));
  EXPECT_EQ(KELO_OnScore[60], 3000);
}

TEST_F(OnlineTest, NothingIsSentWithoutANameOrWhileARequestIsOut) {
  KELO_AllowName = 1;
  NameIs("Name");  // the default name: MyName says "Enter Name   "
  SendScores(0);
  EXPECT_EQ(webRequest, nullptr);
  EXPECT_EQ(KELO_CanSend, 1);
  NameIs("Ann");
  KELO_AllowName = 0;
  SendScores(0);
  EXPECT_EQ(webRequest, nullptr);
  KELO_AllowName = 1;
  KELO_CanSend = 0;
  SendScores(0);
  EXPECT_EQ(webRequest, nullptr);
  EXPECT_EQ(KELO_CanSend, 0);
  ResumeOnline();
  EXPECT_EQ(KELO_CanSend, 1);
  // A forced send goes even when the last request never ended.
  KELO_CanSend = 0;
  KELO_ForceSend = 1;
  UpdateOnline();
  EXPECT_NE(webRequest, nullptr);
  EXPECT_EQ(KELO_ForceSend, 0);
  EXPECT_EQ(KELO_CanSend, 0);
  EXPECT_EQ(KELO_WebQueue, 1);
  EXPECT_EQ(KELO_WebReceived, String("N/A"));
}

// The real service, on a free loopback port, with its database in the test's folder.
class ServiceChild {
 public:
  explicit ServiceChild(const std::string& dir) {
    int out[2];
    if (pipe(out) != 0) return;
    pid_ = fork();
    if (pid_ == 0) {
      dup2(out[1], 1);
      execl(VT_SCORES_EXE, VT_SCORES_EXE, "--listen", "127.0.0.1:0", "--database",
            (dir + "/scores.sqlite").c_str(), (char*)nullptr);
      _exit(127);
    }
    close(out[1]);
    std::string line;
    char c;
    while (line.size() < 200 && read(out[0], &c, 1) == 1 && c != '\n') line += c;
    close(out[0]);
    size_t colon = line.rfind("127.0.0.1:");
    if (colon != std::string::npos) port_ = std::atoi(line.c_str() + colon + 10);
  }
  ~ServiceChild() {
    if (pid_ > 0) kill(pid_, SIGTERM), waitpid(pid_, nullptr, 0);
  }
  int port() const { return port_; }

 private:
  pid_t pid_ = -1;
  int port_ = 0;
};

class OnlineRoundTrip : public ScreensTest {};

TEST_F(OnlineRoundTrip, TheServicesAnswerFillsTheOnlineBoard) {
  ServiceChild service(host.Dir());
  ASSERT_GT(service.port(), 0);
  SetGameNumber(617);
  SetScrambleWord(kPhrase);
  KELO_AllowName = 1;
  NameIs("Ann{B");
  KELO_Score[40] = 600;  // Normal: 600 with 15 score events
  KELO_Score[50] = 15;
  // SendScores' own steps, towards the test's port instead of the built-in address.
  KELO_CanSend = 0;
  GetURL(String(("http://127.0.0.1:" + std::to_string(service.port()) +
                 "/Scores.php?Game=0617&Score=").c_str()),
         Scramble(ScoreText(0)), 1);
  app->onUpdate = [] { UpdateAsyncEvents(); };
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (KELO_WebQueue != 2 && std::chrono::steady_clock::now() < deadline) {
    host.Tick();
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  ASSERT_EQ(KELO_WebQueue, 2);
  EXPECT_EQ(KELO_CanSend, 1);
  EXPECT_TRUE(KELO_WebReceived.StartsWith("OnlineScores{")) << KELO_WebReceived.ToUtf8();
  EXPECT_EQ(KELO_OnlineBoard, 1);
  EXPECT_EQ(KELO_OnScore[40], 600);
  EXPECT_EQ(KELO_OnName[40], String("Ann(B        "));  // a "{" never splits the answer
  EXPECT_EQ(KELO_OnScore[20], 0);

  // The menu's scoreboard shows it beside the local board.
  KELO_MenuPos[2] = 1;
  KELO_MenuPos[12] = 3;
  app->onUpdate = [this] {
    Draw_Scoreboard(600, 410);
    records.assign(KELO_Draw, KELO_Draw + Sprtup * kSprFloats);
  };
  host.Tick();
  EXPECT_EQ(Images(82, 0), 2);
  EXPECT_TRUE(Shows("Online"));
  EXPECT_TRUE(Shows("Ann(B"));
}

std::string Metrics(int port) {
  int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(uint16_t(port));
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  std::string out;
  if (connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0) {
    const char req[] = "GET /metrics HTTP/1.0\r\nHost: x\r\n\r\n";
    if (write(fd, req, sizeof req - 1) == ssize_t(sizeof req - 1)) {
      char buf[4096];
      ssize_t n;
      while ((n = read(fd, buf, sizeof buf)) > 0) out.append(buf, size_t(n));
    }
  }
  close(fd);
  return out;
}

TEST_F(OnlineRoundTrip, ANewBestsReplayIsUploadedOnceTheScoresAreAnswered) {
  ServiceChild service(host.Dir());
  ASSERT_GT(service.port(), 0);
  SetGameNumber(617);
  SetScrambleWord(kPhrase);
  KELO_AllowName = 1;
  NameIs("Ann");
  KELO_Score[40] = 600;
  KELO_Score[50] = 15;
  // A real replay, though not Ann's: the service plays it and finds no entry it proves.
  std::ifstream in(VT_DEMO_REPLAY, std::ios::binary);
  std::vector<uint8_t> demo((std::istreambuf_iterator<char>(in)), {});
  ASSERT_GT(demo.size(), 100u);
  QueueReplayUpload(demo);
  QueueReplayUpload(std::vector<uint8_t>(70000, 1));  // over the service's cap: never sent
  EXPECT_EQ(ReplayUploadsPending(), 1);
  KELO_CanSend = 0;
  GetURL(String(("http://127.0.0.1:" + std::to_string(service.port()) +
                 "/Scores.php?Game=0617&Score=").c_str()),
         Scramble(ScoreText(0)), 1);
  app->onUpdate = [] { UpdateAsyncEvents(); };
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while ((KELO_WebQueue != 2 || ReplayUploadsPending() > 0) &&
         std::chrono::steady_clock::now() < deadline) {
    host.Tick();
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  ASSERT_EQ(KELO_WebQueue, 2);
  EXPECT_EQ(KELO_OnScore[40], 600);  // the scores' answer as ever
  EXPECT_EQ(ReplayUploadsPending(), 0);
  EXPECT_EQ(KELO_CanSend, 1);
  std::string m = Metrics(service.port());
  EXPECT_NE(m.find("hatchwarden_scores_replays_total{outcome=\"unmatched\"} 1"),
            std::string::npos)
      << m;
}

}  // namespace
