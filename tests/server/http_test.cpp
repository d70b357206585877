// The service's HTTP/1.1 front end: keep-alive and pipelined requests answered in order,
// HTTP/1.0 answered once and closed, strict framing refused with 400 and a close, HEAD
// storing nothing, bodies up to 64 KB; on both stores where a store is involved. Then the
// request head reader alone, as a table.
#include <gtest/gtest.h>

#include "server/http.h"
#include "server/protocol.h"
#include "service_fixture.h"

using namespace scores_test;

namespace {

// Padded to 13 characters. The game's answer echoes the name with its padding, as the
// "OnlineScores{0617{Ann          {10{2{" prefix below shows.
const std::string kAnn = "Ann          ";

// Zero-pads n to 17 digits. The 18-byte buffer holds those digits plus the terminating NUL, so
// Id(3) gives sixteen zeros and then 3.
std::string Id(int n) {
  char id[18];
  std::snprintf(id, sizeof id, "%017d", n);
  return id;
}

// Each distinct n gives a distinct id and so a separate stored entry. The single pair is the score
// and its event count, 5 and 1 unless given.
std::string Submission(int n, int score = 5, int events = 1) {
  return Target(ScoreText(Id(n), kAnn, {{score, events}}));
}

// EachStore supplies `database` and Stored() for the store the parameter picks. Start puts --rate
// 0 in front of the caller's arguments, so a test's own options follow it.
class HttpTest : public EachStore {
 protected:
  void Start(std::vector<std::string> args = {}) {
    args.insert(args.begin(), {"--rate", "0"});
    service_ = std::make_unique<ServiceProcess>(database, args);
    ASSERT_TRUE(service_->ok());
  }
  int port() const { return service_->port(); }
  std::unique_ptr<ServiceProcess> service_;
};

struct Exchange {
  std::string request;  // sent as it stands
  int status;           // of its answer
  bool head = false;    // a HEAD: its answer has no body
  std::string bodyStart = "";  // what the answer's body starts with
};

// One service runs all of a test's sequences, so `stored` is a running total across them, not a
// count per sequence.
struct Sequence {
  const char* what;
  std::vector<Exchange> exchanges;
  bool pipelined;        // all requests in one write, then all answers
  bool closedAfter;      // the server closes after the last answer
  size_t stored;         // entries on the boards after it
};

// `extra` holds whole header lines, each ending in CRLF, placed before the blank line that ends
// the head.
std::string Get11(const std::string& target, const std::string& extra = "") {
  return "GET " + target + " HTTP/1.1\r\nHost: scores\r\n" + extra + "\r\n";
}

TEST_P(HttpTest, KeepAliveAndPipelinedRequestsAreAnsweredInOrder) {
  Start();
  // The stored totals follow from which submissions get read. Ids 1 and 2 give 2. Ids 3, 4 and 5
  // raise it to 5. Id 6 gives 6, while id 7 arrives behind an HTTP/1.0 request and is never read.
  // Id 8 gives 7.
  std::vector<Sequence> sequences = {
      {"keep-alive, one request at a time",
       {{Get11(Submission(1)), 200, false, "OnlineScores{"},
        {Get11("/"), 200, false, "<!DOCTYPE html>"},
        {Get11("/nothing-here"), 404, false, "not found"},
        {Get11(Submission(2, 10, 2)), 200, false, "OnlineScores{"}},
       false, false, 2},
      {"pipelined in one write, answers in order",
       {{Get11(Submission(3)), 200, false, "OnlineScores{"},
        {Get11("/nothing-here"), 404, false, "not found"},
        {"HEAD / HTTP/1.1\r\nHost: scores\r\n\r\n", 200, true, ""},
        {Get11("/"), 200, false, "<!DOCTYPE html>"},
        {Get11(Submission(4)), 200, false, "OnlineScores{"},
        {Get11(Submission(5), "Connection: close\r\n"), 200, false, "OnlineScores{"}},
       true, true, 5},
      {"HTTP/1.0: one answer and a close, whatever follows",
       {{"GET " + Submission(6) + " HTTP/1.0\r\nHost: scores\r\nConnection: keep-alive\r\n\r\n" +
             Get11(Submission(7)),
         200, false, "OnlineScores{"}},
       true, true, 6},
      {"the game's own request",
       {{"GET " + Submission(8) + " HTTP/1.0\r\nHost: 127.0.0.1\r\n\r\n", 200, false,
         "OnlineScores{0617{Ann          {10{2{"}},
       false, true, 7},
  };
  // Each sequence gets a fresh connection, so one sequence's close cannot cut short the next.
  for (auto& s : sequences) {
    SCOPED_TRACE(s.what);
    Connection c(port());
    ASSERT_TRUE(c.ok());
    if (s.pipelined) {
      std::string all;
      for (auto& e : s.exchanges) all += e.request;
      // All requests go out in a single write, so the server has several heads buffered at once
      // and must still answer them one by one in order.
      ASSERT_TRUE(c.Send(all));
    }
    for (size_t i = 0; i < s.exchanges.size(); ++i) {
      auto& e = s.exchanges[i];
      if (!s.pipelined) {
        ASSERT_TRUE(c.Send(e.request));
      }
      // The second argument tells Read that a HEAD answer carries no body, so it does not wait for
      // one.
      auto a = c.Read(10, e.head);
      EXPECT_EQ(a.status, e.status) << "answer " << i << "\n" << a.head;
      // rfind at position 0 is a prefix test, and an empty bodyStart always passes it.
      EXPECT_EQ(a.body.rfind(e.bodyStart, 0), 0u) << "answer " << i << "\n" << a.body;
      if (e.head) {
        // A HEAD answer announces the length a GET would get but sends no body bytes.
        EXPECT_NE(HeaderValue(a.head, "Content-Length"), "0");
        EXPECT_TRUE(a.body.empty());
      }
      bool last = i + 1 == s.exchanges.size();
      // Only the last answer of a sequence that ends in a close may say Connection: close. For the
      // HTTP/1.0 case the single exchange is also the last, so it says close even though the
      // request asked for keep-alive.
      EXPECT_EQ(HeaderValue(a.head, "Connection") == "close", last && s.closedAfter) << i;
    }
    // Waits up to 5 seconds when a close is due, but only briefly when the connection must stay
    // open.
    EXPECT_EQ(c.Closed(s.closedAfter ? 5 : 0.3), s.closedAfter);
    EXPECT_EQ(Stored(), s.stored);
  }
}

TEST_P(HttpTest, KeepAliveEndsAtTheRequestCapAndTheIdleTimeout) {
  Start({"--max-requests", "3", "--idle-timeout", "1"});
  Connection c(port());
  for (int i = 0; i < 3; ++i) {
    ASSERT_TRUE(c.Send(Get11("/")));
    auto a = c.Read();
    EXPECT_EQ(a.status, 200);
    // With a cap of three requests, only the third answer (i == 2) announces the close.
    EXPECT_EQ(HeaderValue(a.head, "Connection") == "close", i == 2);
  }
  EXPECT_TRUE(c.Closed());
  Connection idle(port());
  ASSERT_TRUE(idle.Send(Get11("/")));
  EXPECT_EQ(idle.Read().status, 200);
  // With a 1-second idle timeout, the connection is still open at 0.5 seconds and closed well
  // within 3.
  EXPECT_FALSE(idle.Closed(0.5));
  EXPECT_TRUE(idle.Closed(3));
}

// Each framing a proxy and this service could read differently is refused with 400 and a
// close, and the request smuggled behind it is never read.
TEST_P(HttpTest, AmbiguousFramingIsRefusedWith400AndAClose) {
  Start();
  std::string target = Submission(1);
  // The smuggled request is a valid submission with its own id, so if it were ever read, Stored()
  // would be above 0 before the final check.
  std::string smuggled = Get11(Submission(2));
  struct Case {
    const char* what;
    std::string head;  // the request head; `smuggled` follows it on the same connection
  };
  std::vector<Case> cases = {
      {"two different Content-Lengths",
       "GET " + target + " HTTP/1.1\r\nHost: s\r\nContent-Length: 0\r\nContent-Length: 5\r\n\r\n"},
      {"Content-Length twice, the same",
       "GET " + target + " HTTP/1.1\r\nHost: s\r\nContent-Length: 0\r\nContent-Length: 0\r\n\r\n"},
      {"a Content-Length list", "GET " + target + " HTTP/1.1\r\nHost: s\r\nContent-Length: 0, 5\r\n\r\n"},
      {"Content-Length with Transfer-Encoding",
       "POST / HTTP/1.1\r\nHost: s\r\nContent-Length: 5\r\nTransfer-Encoding: chunked\r\n\r\n"},
      {"Transfer-Encoding on a GET",
       "GET " + target + " HTTP/1.1\r\nHost: s\r\nTransfer-Encoding: chunked\r\n\r\n0\r\n\r\n"},
      {"Transfer-Encoding on a HEAD", "HEAD / HTTP/1.1\r\nHost: s\r\nTransfer-Encoding: gzip\r\n\r\n"},
      {"HTTP/1.1 without Host", "GET " + target + " HTTP/1.1\r\n\r\n"},
      {"two Hosts", "GET " + target + " HTTP/1.1\r\nHost: a\r\nHost: b\r\n\r\n"},
      {"NUL in the target", "GET " + target.substr(0, 20) + std::string(1, '\0') +
                                target.substr(20) + " HTTP/1.1\r\nHost: s\r\n\r\n"},
      {"NUL after a whole target", "GET " + target + std::string(1, '\0') + " HTTP/1.1\r\nHost: s\r\n\r\n"},
      {"control character in the target", "GET " + target + "\x01x HTTP/1.1\r\nHost: s\r\n\r\n"},
      {"tab in the target", "GET /\tx HTTP/1.1\r\nHost: s\r\n\r\n"},
      {"DEL in the target", "GET /\x7f HTTP/1.1\r\nHost: s\r\n\r\n"},
      {"byte above 126 in the target", "GET /\xc3\xa9 HTTP/1.1\r\nHost: s\r\n\r\n"},
      {"NUL in a header", "GET / HTTP/1.1\r\nHost: s\r\nX: a" + std::string(1, '\0') + "b\r\n\r\n"},
      {"bare LF ending a header", "GET / HTTP/1.1\r\nHost: s\nX: y\r\n\r\n"},
      {"folded header line", "GET / HTTP/1.1\r\nHost: s\r\nX: a\r\n b\r\n\r\n"},
      {"space before the colon", "GET / HTTP/1.1\r\nHost: s\r\nContent-Length : 5\r\n\r\n"},
      {"two spaces in the request line", "GET  / HTTP/1.1\r\nHost: s\r\n\r\n"},
      {"lower-case method", "get / HTTP/1.1\r\nHost: s\r\n\r\n"},
      {"absolute target", "GET http://s/ HTTP/1.1\r\nHost: s\r\n\r\n"},
      {"negative Content-Length", "POST / HTTP/1.1\r\nHost: s\r\nContent-Length: -1\r\n\r\n"},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.what);
    Connection conn(port());
    ASSERT_TRUE(conn.Send(c.head + smuggled));
    auto a = conn.Read();
    EXPECT_EQ(a.status, 400) << a.head << "\n" << a.body;
    EXPECT_EQ(HeaderValue(a.head, "Connection"), "close");
    EXPECT_FALSE(a.body.empty());  // a short reason
    // A status of -1 means no second answer arrived within the short wait.
    EXPECT_EQ(conn.Read(1).status, -1) << "the request behind it was answered";
    EXPECT_TRUE(conn.Closed());
  }
  EXPECT_EQ(Stored(), 0u);
  // Neither framing nor smuggling broke it: it still takes the game's request.
  EXPECT_EQ(Get(port(), target).status, 200);
  // Exactly one entry: the target's id 1, stored once by this plain GET.
  EXPECT_EQ(Stored(), 1u);
}

TEST_P(HttpTest, HeadStoresNothing) {
  Start();
  struct Case {
    const char* what;
    std::string request;
  };
  // The third argument to Target picks the one-slash path, as the case's description says. Game
  // 617 is the "0617" in the game's query.
  std::vector<Case> cases = {
      {"HEAD, two slashes, HTTP/1.0", "HEAD " + Submission(1) + " HTTP/1.0\r\n\r\n"},
      {"HEAD, one slash, HTTP/1.1",
       "HEAD " + Target(ScoreText(Id(2), kAnn, {{5, 1}}), 617, false) +
           " HTTP/1.1\r\nHost: s\r\nConnection: close\r\n\r\n"},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.what);
    Connection conn(port());
    ASSERT_TRUE(conn.Send(c.request));
    // Reads as a HEAD, so the close is checked without waiting for a body.
    auto a = conn.Read(10, true);
    EXPECT_EQ(a.status, 405) << a.head;
    EXPECT_EQ(HeaderValue(a.head, "Allow"), "GET");
    EXPECT_TRUE(conn.Closed());  // and no body came before the close
  }
  EXPECT_EQ(Stored(), 0u);
  // A GET with the same id is then stored, which shows the HEAD left no entry for id 1.
  EXPECT_EQ(Get(port(), Submission(1)).status, 200);
  EXPECT_EQ(Stored(), 1u);
}

TEST_P(HttpTest, BodiesUpTo64KBAreReadWhole) {
  Start();
  struct Case {
    const char* what;
    std::string request;
    int status;
    bool keptOpen;
  };
  // 65536 bytes is exactly 64 KB, the largest body the cases expect to be read. 65537 is refused
  // with 413 before any body is sent.
  std::string body(65536, 'r');
  std::vector<Case> cases = {
      {"64 KB with Content-Length: read, answered (not a replay), connection kept",
       "POST /replays HTTP/1.1\r\nHost: s\r\nContent-Length: 65536\r\n\r\n" + body, 400, true},
      {"64 KB after Expect: 100-continue",
       "POST / HTTP/1.1\r\nHost: s\r\nExpect: 100-continue\r\nContent-Length: 65536\r\n\r\n" + body,
       405, true},
      {"one byte over", "POST /replays HTTP/1.1\r\nHost: s\r\nContent-Length: 65537\r\n\r\n", 413, false},
      {"chunked", "POST /replays HTTP/1.1\r\nHost: s\r\nTransfer-Encoding: chunked\r\n\r\n", 411, false},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.what);
    Connection conn(port());
    ASSERT_TRUE(conn.Send(c.request));
    auto a = conn.Read();
    // Expect: 100-continue may bring an interim 100 answer first. One such answer is skipped to
    // reach the final status.
    if (a.status == 100) a = conn.Read();
    EXPECT_EQ(a.status, c.status) << a.head;
    if (c.keptOpen) {
      // The body was framed by its length: the next request on the connection is read.
      ASSERT_TRUE(conn.Send(Get11("/")));
      EXPECT_EQ(conn.Read().status, 200);
    } else {
      EXPECT_TRUE(conn.Closed());
    }
  }
}

INSTANTIATE_EACH_STORE(HttpTest);

// The head reader alone.
TEST(ScoresHttpHead, ReadsStrictlyAsATable) {
  using scores::http::HeadStatus;
  struct Case {
    const char* what;
    std::string bytes;
    HeadStatus status;
    int code;
  };
  // code is 0 for every result that is not Bad. The last two cases differ in where the 16384-byte
  // limit is crossed. In "line too long" the request line itself exceeds it, giving 414. In "head
  // too large" the request line ends but a header line runs past the limit, giving 431.
  std::vector<Case> cases = {
      {"game's request", "GET //Scores.php?Game=0617&Score=x HTTP/1.0\r\nHost: h\r\n\r\n",
       HeadStatus::Complete, 0},
      {"HTTP/1.0 without Host", "GET / HTTP/1.0\r\n\r\n", HeadStatus::Complete, 0},
      {"blank line before", "\r\nGET / HTTP/1.0\r\n\r\n", HeadStatus::Complete, 0},
      {"half a head", "GET / HTTP/1.1\r\nHost: h\r\n", HeadStatus::Incomplete, 0},
      {"half a request line", "GET /Scores.php?Ga", HeadStatus::Incomplete, 0},
      {"NUL before the line ends", std::string("GET /a\0", 7), HeadStatus::Bad, 400},
      {"HTTP/2.0", "GET / HTTP/2.0\r\n\r\n", HeadStatus::Bad, 505},
      {"not HTTP", "HELLO THERE\r\n\r\n", HeadStatus::Bad, 400},
      {"Expect other", "GET / HTTP/1.1\r\nHost: h\r\nExpect: x\r\n\r\n", HeadStatus::Bad, 417},
      {"line too long", "GET /" + std::string(20000, 'a'), HeadStatus::Bad, 414},
      {"head too large", "GET / HTTP/1.1\r\nX: " + std::string(20000, 'a'), HeadStatus::Bad, 431},
  };
  for (auto& c : cases) {
    scores::http::Head head;
    // 16384 is the largest head ReadHead will accept. Bytes beyond it decide Bad rather than
    // Incomplete.
    auto r = scores::http::ReadHead(c.bytes.data(), c.bytes.size(), 16384, head);
    EXPECT_EQ(int(r.status), int(c.status)) << c.what;
    EXPECT_EQ(r.code, c.code) << c.what << ": " << r.why;
  }
  scores::http::Head head;
  // The query is everything after the first '?', so the second '=' stays inside it. The path keeps
  // the game's double slash.
  std::string game = "GET //Scores.php?Game=0617&Score=a=b HTTP/1.0\r\nHost: h\r\nConnection: Keep-Alive\r\n\r\n";
  ASSERT_EQ(scores::http::ReadHead(game.data(), game.size(), 16384, head).status,
            HeadStatus::Complete);
  EXPECT_EQ(head.path, "//Scores.php");
  EXPECT_EQ(head.query, "Game=0617&Score=a=b");
  EXPECT_EQ(head.minor, 0);
  EXPECT_TRUE(head.close);  // HTTP/1.0 closes whatever it asks
  // length counts the whole head including its blank line, which here is every byte of the
  // request.
  EXPECT_EQ(head.length, game.size());
}

}  // namespace
