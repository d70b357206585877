#include "net/socket.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/syscall.h>

#include "net/async_event.h"
#include "support/net_servers.h"

namespace {

using Step = ScriptedServer;

// Records every completion in arrival order.
struct Recorder : IOnConnectComplete, IOnSendComplete, IOnReceiveComplete {
  struct Event {
    char kind;  // 'c' connect, 's' send, 'r' receive
    int count;  // connected (0/1) or the byte count
    std::string bytes;
  };
  std::vector<Event> events;
  std::atomic<int> received{0};  // read by a server script

  void OnConnectComplete(bool connected, Socket*) override {
    events.push_back({'c', connected ? 1 : 0, {}});
  }
  void OnSendComplete(DataBuffer*, int, int count, Socket*) override {
    events.push_back({'s', count, {}});
  }
  void OnReceiveComplete(DataBuffer* data, int offset, int count, Socket*) override {
    std::string bytes;
    for (int i = 0; i < count; ++i) bytes.push_back(char(data->PeekByte(offset + i)));
    events.push_back({'r', count, bytes});
    ++received;
  }
  size_t Count(char kind) const {
    size_t n = 0;
    for (const Event& e : events) n += e.kind == kind;
    return n;
  }
};

std::shared_ptr<DataBuffer> Text(const std::string& s) {
  auto b = std::make_shared<DataBuffer>();
  b->New(int(s.size()));
  b->PokeString(0, String(s.c_str()), String("ascii"));
  return b;
}

class SocketTest : public ::testing::Test {
 protected:
  void SetUp() override { asynceventInit(); }

  std::shared_ptr<Socket> Connected(const String& host, int port) {
    auto s = std::make_shared<Socket>();
    s->New(String("stream"));
    s->ConnectAsync(host, port, rec);
    EXPECT_TRUE(PumpUntil([&] { return rec->Count('c') == 1; }));
    return s;
  }

  std::shared_ptr<Recorder> rec = std::make_shared<Recorder>();
};

TEST_F(SocketTest, SendsCompleteInOrderWhileAReceiveCompletesOnItsOwn) {
  // The server answers only when the test says so: until then the receive is pending on
  // the read queue, and the sends must still get through on the write queue.
  std::atomic<bool> answer{false};
  ScriptedServer server({Step::Read("one-two"), Step::Wait([&] { return answer.load(); }),
                         Step::Send("pong")});
  auto s = Connected(String("localhost"), server.port());
  ASSERT_TRUE(s->IsConnected());
  EXPECT_EQ(s->state, Socket::kOpen | Socket::kBound | Socket::kConnected);

  auto in = std::make_shared<DataBuffer>();
  in->New(64);
  s->ReceiveAsync(in, 10, 54, rec);
  s->SendAsync(Text("one-"), 0, 4, rec);
  s->SendAsync(Text("xtwo"), 1, 3, rec);
  ASSERT_TRUE(PumpUntil([&] { return rec->Count('s') == 2; }));
  ASSERT_EQ(rec->events.size(), 3u);
  EXPECT_EQ(rec->events[1].count, 4);
  EXPECT_EQ(rec->events[2].count, 3);

  answer = true;
  ASSERT_TRUE(PumpUntil([&] { return rec->Count('r') == 1; }));
  EXPECT_EQ(rec->events[3].bytes, "pong");
  EXPECT_EQ(in->PeekString(10, 4, String("ascii")), String("pong"));
  EXPECT_EQ(server.Request(), "one-two");

  // The server has closed: the next receive completes with 0.
  s->ReceiveAsync(in, 0, 64, rec);
  ASSERT_TRUE(PumpUntil([&] { return rec->Count('r') == 2; }));
  EXPECT_EQ(rec->events.back().count, 0);
}

TEST_F(SocketTest, FailedConnectsCompleteUnconnected) {
  ClosedPort refused;
  // An unresolvable name must fail even where a server listens on that port here: the
  // unresolved address 0.0.0.0 would otherwise reach this machine.
  ScriptedServer listening({});
  struct Case {
    const char* host;
    int port;
  } cases[] = {
      {"127.0.0.1", refused.port()},
      {"no-such-host.invalid", listening.port()},
      {"", listening.port()},
  };
  for (const Case& c : cases) {
    rec = std::make_shared<Recorder>();
    auto s = Connected(String(c.host), c.port);
    ASSERT_EQ(rec->events.size(), 1u) << c.host;
    EXPECT_EQ(rec->events[0].count, 0) << c.host;
    EXPECT_FALSE(s->IsConnected());
    // Send and receive before a connect are ignored, with no completion.
    s->SendAsync(Text("x"), 0, 1, rec);
    s->ReceiveAsync(Text("x"), 0, 1, rec);
    for (int i = 0; i < 5; ++i) UpdateAsyncEvents();
    EXPECT_EQ(rec->events.size(), 1u);
  }
}

TEST_F(SocketTest, SendingToAPeerThatLeftFailsQuietly) {
  ScriptedServer server({});  // accepts, then closes at once
  auto s = Connected(String("127.0.0.1"), server.port());
  ASSERT_TRUE(s->IsConnected());
  server.Request();  // the server has closed
  // The first sends may still be taken by the system; once the peer's reset is back a send
  // fails with -1, and must not end the process with a broken-pipe signal.
  auto data = Text("ping");
  bool failed = false;
  for (int i = 0; i < 50 && !failed; ++i) {
    s->SendAsync(data, 0, 4, rec);
    ASSERT_TRUE(PumpUntil([&] { return rec->Count('s') == size_t(i + 1); }));
    failed = rec->events.back().count == -1;
  }
  EXPECT_TRUE(failed);
}

TEST_F(SocketTest, CloseWhileAReceiveIsBlockedCompletesItHarmlessly) {
  // The server reads nothing and says nothing until the test ends.
  ScriptedServer server({}, /*hold=*/true);
  auto s = Connected(String("127.0.0.1"), server.port());
  ASSERT_TRUE(s->IsConnected());
  auto in = std::make_shared<DataBuffer>();
  in->New(16);
  s->ReceiveAsync(in, 0, 16, rec);
  ASSERT_TRUE(PumpUntil([] { return ThreadBlockedInSyscall(SYS_recvfrom); }));
  s->Close();
  EXPECT_EQ(s->state, 0);
  EXPECT_EQ(s->socket->Handle(), -1);
  in.reset();  // the operation keeps its own reference
  // Well before the server would give up and close on its own.
  ASSERT_TRUE(PumpUntil([&] { return rec->Count('r') == 1; }, 400));
  EXPECT_LE(rec->events.back().count, 0);
  // A closed socket ignores further requests.
  s->ConnectAsync(String("127.0.0.1"), server.port(), rec);
  for (int i = 0; i < 5; ++i) UpdateAsyncEvents();
  EXPECT_EQ(rec->events.size(), 2u);
}

TEST_F(SocketTest, DatagramSocketsConnectAndSend) {
  auto a = std::make_shared<Socket>();
  a->New(String("datagram"));
  EXPECT_EQ(a->protocol, Socket::kDatagram);
  EXPECT_TRUE(a->IsOpen());
  // Connecting a datagram socket to a closed port succeeds: there is no handshake.
  ClosedPort port;
  a->ConnectAsync(String("127.0.0.1"), port.port(), rec);
  ASSERT_TRUE(PumpUntil([&] { return rec->Count('c') == 1; }));
  EXPECT_EQ(rec->events[0].count, 1);
  a->SendAsync(Text("dgram"), 0, 5, rec);
  ASSERT_TRUE(PumpUntil([&] { return rec->Count('s') == 1; }));
  EXPECT_EQ(rec->events[1].count, 5);
}

TEST(SocketDeathTest, UnknownProtocolIsARuntimeError) {
  asynceventInit();
  EXPECT_VT_ERROR(std::make_shared<Socket>()->New(String("tcp")), "Illegal socket protocol");
}

TEST(SocketDeathTest, ASocketTheSystemRefusesIsARuntimeError) {
#ifdef VT_SANITIZE_UNDEFINED
  // The vptr check opens a pipe to probe the object it checks, and this child has no
  // descriptor left to give it.
  GTEST_SKIP() << "skipped under UndefinedBehaviorSanitizer: its vptr check needs a "
                  "descriptor, and this child has none";
#endif
  asynceventInit();
  // No descriptor may be opened any more, so the system has no socket to give.
  EXPECT_VT_ERROR(
      {
        rlimit none = {};
        ::setrlimit(RLIMIT_NOFILE, &none);
        std::make_shared<Socket>()->New(String("stream"));
      },
      "Socket open failed");
}

TEST(SocketAddress, ResolvesAndFormats) {
  VtSocketAddress a;
  ASSERT_TRUE(a.Set(String("127.0.0.1"), 8080));
  EXPECT_EQ(a.Host(), String("127.0.0.1"));
  EXPECT_EQ(a.Port(), 8080);
  VtSocketAddress b;
  b.Set(a);
  EXPECT_EQ(b.Host(), String("127.0.0.1"));
  EXPECT_FALSE(b.Set(String("x.invalid"), 1));
  EXPECT_EQ(b.Host(), String("0.0.0.0"));
}

}  // namespace
