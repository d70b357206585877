// HttpRequest against servers that misbehave: every request must end, as failed, and give
// back its threads, descriptors and memory.
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

#include "net/async_event_internal.h"
#include "net/http_request.h"
#include "support/net_servers.h"
#include "support/test_support.h"

namespace {

using Step = ScriptedServer;

int CountEntries(const char* dir) {
  int n = 0;
  for (const auto& e : std::filesystem::directory_iterator(dir)) n += !e.path().empty();
  return n;
}
int Threads() { return CountEntries("/proc/self/task"); }
int Descriptors() { return CountEntries("/proc/self/fd"); }
long ResidentKb() {
  std::ifstream f("/proc/self/statm");
  long pages = 0, resident = 0;
  f >> pages >> resident;
  return resident * (sysconf(_SC_PAGESIZE) / 1024);
}

struct Done : IOnHttpRequestComplete {
  int calls = 0;
  void OnHttpRequestComplete(HttpRequest*) override { ++calls; }
};

class HttpFaults : public ::testing::Test {
 protected:
  void SetUp() override {
    asynceventInit();
    // A sanitizer's runtime starts a thread of its own with the first one the test makes.
    std::thread([] {}).join();
    threads0 = Threads();
    descriptors0 = Descriptors();
  }

  // Sends a GET to the local port and pumps until the request ends (at most the pump's
  // cap); it must end once.
  void Fetch(int port) {
    std::string url = "http://127.0.0.1:" + std::to_string(port) + "/x";
    req->New(String("GET"), String(url.c_str()), done);
    req->Send();
    ASSERT_TRUE(PumpUntil([&] { return done->calls > 0; }));
    for (int i = 0; i < 5; ++i) UpdateAsyncEvents();
    EXPECT_EQ(done->calls, 1);
  }

  // The request's workers end, its descriptor closes and its socket leaves the pump.
  void ExpectAllGivenBack() {
    std::weak_ptr<Socket> socket = req->socket;
    req.reset();
    EXPECT_TRUE(PumpUntil([&] {
      return Threads() <= threads0 && Descriptors() <= descriptors0 && socket.expired();
    })) << Threads() << " threads (" << threads0 << " before), " << Descriptors()
        << " descriptors (" << descriptors0 << " before)";
    EXPECT_TRUE(asyncevent::_sources.empty());
  }

  int threads0 = 0, descriptors0 = 0;
  std::shared_ptr<HttpRequest> req = std::make_shared<HttpRequest>();
  std::shared_ptr<Done> done = std::make_shared<Done>();
};

TEST_F(HttpFaults, EveryFaultEndsTheRequestAsFailedAndFreesItsResources) {
  const std::string head = "HTTP/1.0 200 OK\r\nContent-Length: 10\r\n\r\n";
  struct Case {
    const char* name;
    std::vector<ScriptedServer::Step> script;
    bool hold;
  } cases[] = {
      {"a server that accepts and never answers", {Step::Read("\r\n\r\n")}, true},
      {"a reset in the middle of the body", {Step::Read("\r\n\r\n"), Step::Send(head + "hello"),
                                             Step::Wait([] { return true; }), Step::Reset()},
       false},
      {"a close before the declared length", {Step::Read("\r\n\r\n"), Step::Send(head + "hello")},
       false},
      {"an endless body",
       {Step::Read("\r\n\r\n"), Step::Send("HTTP/1.0 200 OK\r\n\r\n"),
        Step::Flood(std::string(8192, 'b'))},
       false},
      {"endless head lines",
       {Step::Read("\r\n\r\n"), Step::Send("HTTP/1.0 200 OK\r\n"), Step::Flood("X-More: yes\r\n")},
       false},
  };
  for (Case& c : cases) {
    SCOPED_TRACE(c.name);
    req = std::make_shared<HttpRequest>();
    done = std::make_shared<Done>();
    req->timeoutMs = 300;  // the black hole ends on the deadline; the rest well before it
    long rss0 = ResidentKb();
    auto start = std::chrono::steady_clock::now();
    {
      ScriptedServer server(c.script, c.hold);
      Fetch(server.port());
      EXPECT_EQ(req->status, -1);
      EXPECT_EQ(req->ResponseText(), String());
      EXPECT_FALSE(req->socket->IsOpen());
      EXPECT_LE(req->bytesReceived, HttpRequest::kMaxBodyBytes);
      EXPECT_LE(int(req->headers.size()), HttpRequest::kMaxHeadLines);
      EXPECT_LT(ResidentKb() - rss0, 16 * 1024);
      // Only the black hole waits for the deadline.
      if (!c.hold) {
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
      }
    }
    ExpectAllGivenBack();
  }
}

TEST_F(HttpFaults, ALargeBodyThatIsNotUtf8IsJoinedWhole) {
  // 4 MB of bytes that do not decode, arriving in many receives.
  std::string body(4 << 20, '\0');
  for (size_t i = 0; i < body.size(); ++i) body[i] = char(i % 7 == 0 ? 0xFF : 'a' + i % 26);
  {
    ScriptedServer server({Step::Read("\r\n\r\n"), Step::Send("HTTP/1.0 200 OK\r\n\r\n" + body)});
    req->maxBodyBytes = 8 << 20;
    Fetch(server.port());
    EXPECT_EQ(req->status, 200);
    ASSERT_EQ(req->ResponseText().Length(), int(body.size()));
    EXPECT_EQ(req->ResponseText()[0], char16_t(0xFFFF));
    EXPECT_EQ(req->ResponseText()[1], u'b');
  }
  ExpectAllGivenBack();
  // Past the usual cap the same body fails instead of growing.
  req = std::make_shared<HttpRequest>();
  done = std::make_shared<Done>();
  {
    ScriptedServer server({Step::Read("\r\n\r\n"), Step::Send("HTTP/1.0 200 OK\r\n\r\n" + body)});
    Fetch(server.port());
    EXPECT_EQ(req->status, -1);
    EXPECT_EQ(req->ResponseText(), String());
  }
  ExpectAllGivenBack();
}

TEST_F(HttpFaults, ManyRequestsLeaveNothingBehind) {
  // Sockets and requests used to stay in the pump for good.
  for (int i = 0; i < 20; ++i) {
    req = std::make_shared<HttpRequest>();
    done = std::make_shared<Done>();
    ScriptedServer server({Step::Read("\r\n\r\n"), Step::Send("HTTP/1.0 200 OK\r\n\r\nok")});
    Fetch(server.port());
    EXPECT_EQ(req->ResponseText(), String("ok"));
  }
  ExpectAllGivenBack();
}

TEST(HttpFaultsInChild, NoDescriptorLeftFailsTheRequestAndTheGameGoesOn) {
#ifdef VT_SANITIZE_UNDEFINED
  // The vptr check opens a pipe to probe the object it checks, and this child has no
  // descriptor left to give it.
  GTEST_SKIP() << "skipped under UndefinedBehaviorSanitizer: its vptr check needs a "
                  "descriptor, and this child has none";
#endif
  ChildResult r = RunInChild([] {
    asynceventInit();
    auto req = std::make_shared<HttpRequest>();
    auto done = std::make_shared<Done>();
    req->New(String("GET"), String("http://127.0.0.1:9/x"), done);
    rlimit none = {};
    ::setrlimit(RLIMIT_NOFILE, &none);
    req->Send();
    bool ended = PumpUntil([&] { return done->calls > 0; }, 200);
    std::printf("ended=%d calls=%d status=%d\n", ended, done->calls, req->status);
  });
  EXPECT_EQ(r.status, 0) << r.out << r.err;
  EXPECT_EQ(r.out, "ended=1 calls=1 status=-1\n");
}

}  // namespace
