// Fixtures of the score service's tests: a temporary folder, the real service as a child
// process on a free loopback port, raw HTTP over loopback, valid score requests made the
// way the game makes them, and throwaway PostgreSQL databases.
#pragma once

#include <gtest/gtest.h>
#include <sys/types.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace scores_test {

class TempFolder {
 public:
  TempFolder();
  ~TempFolder();
  std::string File(const std::string& name) const { return path_ + "/" + name; }
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

// hatchwarden-scores on 127.0.0.1, any free port, started with `args` after --database.
class ServiceProcess {
 public:
  ServiceProcess(const std::string& database, const std::vector<std::string>& args = {});
  ~ServiceProcess();  // SIGTERM, then waits
  bool ok() const { return port_ > 0; }
  int port() const { return port_; }
  pid_t pid() const { return pid_; }
  void Kill();  // SIGKILL, and reaps it
  // SIGTERM; waits up to `limit` seconds for the exit. Returns the seconds it took (or a
  // value above `limit`, after a SIGKILL) and puts the exit status into `status`.
  double Terminate(double limit, int& status);

 private:
  pid_t pid_ = -1;
  int port_ = 0;
};

// The service run to its end: its exit status (-1 when it was still running after
// `seconds` and had to be killed, as a service that started listening would be) and
// what it printed. With `asUser`, it runs as that user (for tests run as root, whom file
// modes do not stop).
struct Finished {
  int status = -1;
  std::string out, err;
};
Finished RunService(const std::vector<std::string>& args, double seconds,
                    const std::string& asUser = "");

// A socket connected to 127.0.0.1:port, or -1.
int ConnectLoopback(int port);

// A kept-open connection for keep-alive and pipelining: sends bytes, reads answers one by
// one by their Content-Length.
class Connection {
 public:
  explicit Connection(int port);
  ~Connection();
  bool ok() const { return fd_ >= 0; }
  bool Send(const std::string& bytes);
  // The next answer; status -1 when none came whole within the time.
  struct Answer {
    int status = -1;
    std::string head, body;
  };
  Answer Read(double timeoutSeconds = 10, bool headOnly = false);
  // True when the server closed the connection (end of stream) within the time.
  bool Closed(double timeoutSeconds = 5);

 private:
  int fd_ = -1;
  std::string buffered_;
};

struct Reply {
  int status = -1;  // -1: no status line came back
  std::string head, body;
};

// Sends `bytes` to 127.0.0.1:port (then, with `halfClose`, ends its sending side) and
// reads until the server closes or `timeout` passes.
Reply SendRaw(int port, const std::string& bytes, double timeoutSeconds = 10,
              bool halfClose = false);
// One GET over HTTP/1.0 (or the version given) with a Host line.
Reply Get(int port, const std::string& target, const std::string& version = "HTTP/1.0");

// The value of a header in an answer's head ("" when absent); the name is matched without
// regard to case.
std::string HeaderValue(const std::string& head, const std::string& name);

struct Level {
  int score, events;
};
// The score text the game builds, and the request target that carries it, scrambled and
// escaped with the game's key phrase and number.
std::string ScoreText(const std::string& player, const std::string& name,
                      const std::vector<Level>& levels, int game = 617, int kind = 0);
std::string Target(const std::string& scoreText, int game = 617, bool twoSlashes = true);

std::vector<std::string> Fields(const std::string& answer);  // split at "{"

// The PostgreSQL server of the test run (HATCHWARDEN_TEST_PG, a key=value connection
// string), or empty when none was given.
std::string PostgresServer();
// A fresh database on that server, dropped when the object goes.
class PostgresDatabase {
 public:
  PostgresDatabase();
  ~PostgresDatabase();
  const std::string& conninfo() const { return conninfo_; }

 private:
  std::string name_, conninfo_;
};

// A test run on each store: GetParam() is "sqlite" or "postgresql". SetUp skips the
// PostgreSQL run without a server (or fails it, see below) and sets `database`.
class EachStore : public ::testing::TestWithParam<const char*> {
 protected:
  void SetUp() override;
  // Entries on boards 1..10 of game 617, read straight from the store.
  size_t Stored();
  TempFolder dir;
  std::unique_ptr<PostgresDatabase> pg;
  std::string database;
};
#define INSTANTIATE_EACH_STORE(suite)                                                 \
  INSTANTIATE_TEST_SUITE_P(Backends, suite, ::testing::Values("sqlite", "postgresql"), \
                           [](const auto& info) { return std::string(info.param); })

// Skips the test when no PostgreSQL server was given, unless the run requires one
// (HATCHWARDEN_REQUIRE_PG=1, as test.sh sets it), in which case it fails.
#define SKIP_WITHOUT_POSTGRES()                                                          \
  do {                                                                                   \
    if (scores_test::PostgresServer().empty()) {                                         \
      if (getenv("HATCHWARDEN_REQUIRE_PG")) FAIL() << "HATCHWARDEN_TEST_PG is not set"; \
      GTEST_SKIP() << "no PostgreSQL server: set HATCHWARDEN_TEST_PG (test.sh does)";    \
    }                                                                                    \
  } while (0)

}  // namespace scores_test
