// Fairness under connection floods, on loopback only (sources in 127.0.0.0/8): the
// connections that have not delivered a request head are the ones shed, oldest first;
// a request in progress never is; per-address and per-prefix limits; the shorter deadline
// under pressure; and the game's request answered while a flood reconnects. Every loop
// here is bounded in count and time.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "service_fixture.h"

using namespace scores_test;

namespace {

// A connection from `source` (a 127.x.y.z address) to the service; -1 when refused.
int OpenFrom(const char* source, int port) {
  int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in from{};
  from.sin_family = AF_INET;
  inet_pton(AF_INET, source, &from.sin_addr);
  sockaddr_in to{};
  to.sin_family = AF_INET;
  to.sin_port = htons(uint16_t(port));
  to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (bind(fd, reinterpret_cast<sockaddr*>(&from), sizeof from) != 0 ||
      connect(fd, reinterpret_cast<sockaddr*>(&to), sizeof to) != 0) {
    close(fd);
    return -1;
  }
  return fd;
}

// True when the service has closed `fd` (end of stream or reset) within the time.
bool ClosedBy(int fd, double seconds) {
  auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
  while (std::chrono::steady_clock::now() < deadline) {
    pollfd p{fd, POLLIN, 0};
    if (poll(&p, 1, 20) > 0) {
      char b[512];
      if (recv(fd, b, sizeof b, MSG_DONTWAIT) <= 0) return true;
    }
  }
  return false;
}

std::string GameRequest(int n) {
  char id[18];
  std::snprintf(id, sizeof id, "%017d", n);
  return "GET " + Target(ScoreText(id, "Probe        ", {{5, 1}})) + " HTTP/1.0\r\nHost: x\r\n\r\n";
}

// The game's request from `source`: true when answered 200 within the time.
bool Probe(const char* source, int port, int n, double seconds = 5) {
  int fd = OpenFrom(source, port);
  if (fd < 0) return false;
  std::string request = GameRequest(n);
  send(fd, request.data(), request.size(), MSG_NOSIGNAL);
  std::string answer;
  auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
  while (std::chrono::steady_clock::now() < deadline) {
    pollfd p{fd, POLLIN, 0};
    if (poll(&p, 1, 20) <= 0) continue;
    char b[4096];
    ssize_t r = recv(fd, b, sizeof b, 0);
    if (r <= 0) break;
    answer.append(b, size_t(r));
  }
  close(fd);
  return answer.rfind("HTTP/1.1 200", 0) == 0;
}

TEST(ScoresFlood, AFullBudgetShedsTheOldestWaitingConnectionNeverARequestInProgress) {
  TempFolder dir;
  ServiceProcess service(dir.File("scores.sqlite"),
                         {"--rate", "0", "--max-connections", "8", "--per-address-connections", "100",
                          "--per-prefix-connections", "100", "--idle-timeout", "60",
                          "--request-timeout", "60", "--pressure-timeout", "60"});
  ASSERT_TRUE(service.ok());
  // The oldest connection has a request in progress: its head is in, its body is not.
  int inProgress = OpenFrom("127.0.0.1", service.port());
  std::string head = "POST /replays HTTP/1.1\r\nHost: x\r\nContent-Length: 4\r\n\r\nab";
  ASSERT_EQ(send(inProgress, head.data(), head.size(), MSG_NOSIGNAL), ssize_t(head.size()));
  usleep(100000);
  // Then seven silent ones, oldest first: the budget of 8 is full.
  std::vector<int> silent;
  for (int i = 0; i < 7; ++i) {
    silent.push_back(OpenFrom("127.0.0.1", service.port()));
    usleep(20000);
  }
  usleep(100000);
  // Each new connection sheds the oldest silent one, in order, and the game's request on
  // it is answered; a new silent one fills the budget again after each.
  for (int i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    EXPECT_TRUE(Probe("127.0.0.1", service.port(), i + 1));
    EXPECT_TRUE(ClosedBy(silent[size_t(i)], 2)) << "the oldest silent connection stays";
    usleep(50000);
    silent.push_back(OpenFrom("127.0.0.1", service.port()));
    usleep(50000);
  }
  for (size_t i = 3; i < silent.size(); ++i) EXPECT_FALSE(ClosedBy(silent[i], 0.05)) << i;
  // The request in progress was never shed: its body completes and it is answered.
  ASSERT_EQ(send(inProgress, "cd", 2, MSG_NOSIGNAL), 2);
  char b[64] = {};
  pollfd p{inProgress, POLLIN, 0};
  ASSERT_GT(poll(&p, 1, 5000), 0);
  ASSERT_GT(recv(inProgress, b, sizeof b - 1, 0), 0);
  EXPECT_EQ(std::string(b).rfind("HTTP/1.1 400", 0), 0u) << b;  // read whole: "abcd" is no replay
  for (int fd : silent) close(fd);
  close(inProgress);
}

TEST(ScoresFlood, PerAddressAndPerPrefixLimits) {
  TempFolder dir;
  ServiceProcess service(dir.File("scores.sqlite"),
                         {"--rate", "0", "--per-address-connections", "2",
                          "--per-prefix-connections", "5", "--idle-timeout", "60"});
  ASSERT_TRUE(service.ok());
  struct Case {
    const char* what;
    const char* source;
    bool kept;  // held open, or closed at once
  };
  std::vector<Case> cases = {
      {"first from 127.0.7.1", "127.0.7.1", true},
      {"second from 127.0.7.1", "127.0.7.1", true},
      {"third from 127.0.7.1: over the address limit", "127.0.7.1", false},
      {"127.0.7.2", "127.0.7.2", true},
      {"127.0.7.3", "127.0.7.3", true},
      {"127.0.7.4: the /24's fifth", "127.0.7.4", true},
      {"127.0.7.5: over the /24's limit", "127.0.7.5", false},
      {"127.0.8.1: another /24", "127.0.8.1", true},
  };
  std::vector<int> fds;
  for (auto& c : cases) {
    int fd = OpenFrom(c.source, service.port());
    ASSERT_GE(fd, 0) << c.what;
    EXPECT_EQ(!ClosedBy(fd, c.kept ? 0.3 : 2), c.kept) << c.what;
    fds.push_back(fd);
  }
  // The limited /24 still gets answers once one of its own connections goes.
  close(fds[3]);
  usleep(100000);
  EXPECT_TRUE(Probe("127.0.7.5", service.port(), 1));
  for (int fd : fds) close(fd);
}

TEST(ScoresFlood, UnderPressureSilentConnectionsGetTheShortDeadline) {
  TempFolder dir;
  ServiceProcess service(dir.File("scores.sqlite"),
                         {"--rate", "0", "--max-connections", "20", "--per-address-connections", "100",
                          "--per-prefix-connections", "100", "--idle-timeout", "60",
                          "--request-timeout", "60", "--pressure-timeout", "0.5"});
  ASSERT_TRUE(service.ok());
  struct Case {
    const char* what;
    int connections;
    bool cut;  // within 2 s
  };
  std::vector<Case> cases = {
      {"half the budget: no pressure", 10, false},
      {"over half the budget: pressure", 11, true},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<int> fds;
    for (int i = 0; i < c.connections; ++i) fds.push_back(OpenFrom("127.0.0.1", service.port()));
    // Half of them send part of a head: slow, but not silent.
    for (size_t i = 0; i < fds.size(); i += 2) send(fds[i], "GET / HT", 8, MSG_NOSIGNAL);
    auto start = std::chrono::steady_clock::now();
    int cut = 0;
    for (int fd : fds) cut += ClosedBy(fd, std::max(0.0, 2.0 - std::chrono::duration<double>(
                                                                 std::chrono::steady_clock::now() - start)
                                                                 .count()));
    EXPECT_EQ(cut, c.cut ? c.connections : 0);
    for (int fd : fds) close(fd);
    usleep(300000);
  }
}

TEST(ScoresFlood, TheGamesRequestIsAnsweredWhileAFloodReconnects) {
  TempFolder dir;
  // A budget far below the flood: it is full the whole time.
  ServiceProcess service(dir.File("scores.sqlite"),
                         {"--max-connections", "64", "--per-address-connections", "32"});
  ASSERT_TRUE(service.ok());
  std::atomic<bool> stop{false};
  std::atomic<long> reopened{0};
  // 200 silent connections from 10 addresses in 127.30.0.0/16, reopened when cut; bounded
  // by `stop` and by a count.
  std::thread flood([&] {
    std::vector<int> fds(200, -1);
    char source[32];
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!stop && reopened < 200000 && std::chrono::steady_clock::now() < deadline) {
      for (size_t i = 0; i < fds.size(); ++i) {
        if (fds[i] >= 0) {
          pollfd p{fds[i], POLLIN, 0};
          char b;
          if (poll(&p, 1, 0) == 0 || recv(fds[i], &b, 1, MSG_DONTWAIT) > 0) continue;
          close(fds[i]);
        }
        std::snprintf(source, sizeof source, "127.30.%zu.1", i % 10);
        fds[i] = OpenFrom(source, service.port());
        ++reopened;
      }
      usleep(1000);
    }
    for (int fd : fds)
      if (fd >= 0) close(fd);
  });
  usleep(500000);
  int answered = 0;
  for (int i = 0; i < 10; ++i) {
    answered += Probe("127.99.0.1", service.port(), i + 1);
    usleep(200000);
  }
  stop = true;
  flood.join();
  EXPECT_GE(answered, 9);
  EXPECT_GT(reopened.load(), 200);  // the flood was cut and came back
  std::printf("%d of 10 answered; the flood opened %ld connections\n", answered, reopened.load());
}

}  // namespace
