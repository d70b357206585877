// The service's start and stop: a store it cannot use stops the start before it listens,
// with the store's own reason, and leaves nothing behind that would stop the next start
// once the cause is fixed; SIGTERM ends it within a second whatever connections are open.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>

#include "service_fixture.h"

using namespace scores_test;

namespace {

// Who the service runs as: root is not stopped by file modes, so a test run as root runs
// the service as nobody, as a packaged service runs as a user of its own.
std::string RunAs() { return geteuid() == 0 ? "nobody" : ""; }

bool Chattr(const std::string& flag, const std::string& path) {
  return system(("chattr " + flag + " '" + path + "' 2>/dev/null").c_str()) == 0;
}

// A database with one score in it, made by the service itself as the user it runs as.
void MakeDatabase(const std::string& folder, const std::string& file) {
  chmod(folder.c_str(), 0777);
  ServiceProcess made(file, {"--rate", "0"});
  ASSERT_TRUE(made.ok());
  ASSERT_EQ(Get(made.port(), Target(ScoreText("20261212193045123", "Ann          ", {{5, 1}}))).status,
            200);
  if (geteuid() == 0) {
    for (auto& entry : std::filesystem::directory_iterator(folder))
      chown(entry.path().c_str(), 65534, 65534);
  }
}

TEST(ScoresStartUp, RefusedWithTheStoresReasonAndFixedByFixingTheCause) {
  struct Case {
    const char* what;
    std::function<bool(const std::string& folder, const std::string& file)> breakIt;
    std::string reason;  // in the service's error output
    std::function<void(const std::string& folder, const std::string& file)> fixIt;
  };
  std::vector<Case> cases = {
      {"read-only file",
       [](auto&, auto& file) { return chmod(file.c_str(), 0444) == 0; },
       "attempt to write a readonly database",
       [](auto&, auto& file) { chmod(file.c_str(), 0644); }},
      {"read-only folder",
       [](auto& folder, auto&) { return chmod(folder.c_str(), 0555) == 0; },
       "readonly",
       [](auto& folder, auto&) { chmod(folder.c_str(), 0777); }},
      {"immutable file",
       [](auto&, auto& file) { return Chattr("+i", file); },
       "attempt to write a readonly database",
       [](auto&, auto& file) { Chattr("-i", file); }},
      {"corrupt root pages",
       [](auto&, auto& file) {
         std::fstream f(file, std::ios::in | std::ios::out | std::ios::binary);
         f.seekp(4096);  // pages 2 and 3: the table's and its index's roots
         std::string junk(8192, '\xff');
         f.write(junk.data(), long(junk.size()));
         return bool(f);
       },
       "integrity check failed", nullptr},
      {"a missing folder",
       [](auto&, auto&) { return true; }, "unable to open database file", nullptr},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.what);
    TempFolder dir;
    std::string folder = dir.path(), file = dir.File("scores.sqlite");
    if (std::string(c.what) == "a missing folder") file = dir.File("missing/scores.sqlite");
    else MakeDatabase(folder, file);
    if (!c.breakIt(folder, file)) {
      std::printf("%s: cannot be made here, skipped\n", c.what);
      continue;
    }
    Finished run = RunService({"--listen", "127.0.0.1:0", "--database", file}, 10, RunAs());
    EXPECT_EQ(run.status, 1) << run.out << run.err;
    EXPECT_EQ(run.out.find("listening"), std::string::npos) << run.out;
    EXPECT_NE(run.err.find(c.reason), std::string::npos) << run.err;
    EXPECT_NE(run.err.find(file), std::string::npos) << run.err;
    if (!c.fixIt) continue;
    c.fixIt(folder, file);
    // Fixed: the next start listens and takes a score; nothing the failed start left
    // (an -shm or -wal file with the read-only mode) stands in its way.
    for (auto& entry : std::filesystem::directory_iterator(folder)) {
      struct stat st;
      ASSERT_EQ(stat(entry.path().c_str(), &st), 0);
      EXPECT_TRUE(st.st_mode & S_IWUSR) << entry.path() << " was left read-only";
    }
    ServiceProcess again(file, {"--rate", "0"});
    ASSERT_TRUE(again.ok());
    EXPECT_EQ(Get(again.port(), Target(ScoreText("20261212193045124", "Bob          ", {{10, 2}})))
                  .status,
              200);
  }
}

TEST(ScoresStartUp, UnreachablePostgresRefusedWithItsReason) {
  Finished run = RunService({"--listen", "127.0.0.1:0", "--database",
                             "pg:host=127.0.0.1 port=1 connect_timeout=2"},
                            10);
  EXPECT_EQ(run.status, 1) << run.out << run.err;
  EXPECT_EQ(run.out.find("listening"), std::string::npos);
  EXPECT_NE(run.err.find("cannot connect to PostgreSQL"), std::string::npos) << run.err;
  EXPECT_NE(run.err.find("Connection refused"), std::string::npos) << run.err;
}

TEST(ScoresStartUp, PostgresWithoutWriteRightsRefusedWithItsReason) {
  SKIP_WITHOUT_POSTGRES();
  PostgresDatabase db;
  ASSERT_FALSE(db.conninfo().empty());
  // The table made by its owner; a read-only role may read it but not write.
  {
    ServiceProcess made("pg:" + db.conninfo(), {"--rate", "0"});
    ASSERT_TRUE(made.ok());
  }
  std::string role = "hw_reader_" + std::to_string(getpid());
  std::string psql = "psql -X -q \"" + db.conninfo() + "\" -c ";
  ASSERT_EQ(system((psql + "\"CREATE ROLE " + role + " LOGIN PASSWORD 'r'; GRANT SELECT ON scores TO " +
                    role + ";\" >/dev/null").c_str()),
            0);
  std::string conninfo = db.conninfo();
  for (const char* key : {"user=", "password="}) {
    size_t at = conninfo.find(key);
    if (at == std::string::npos) continue;
    size_t end = conninfo.find(' ', at);
    conninfo.erase(at, end == std::string::npos ? std::string::npos : end - at + 1);
  }
  conninfo += " user=" + role + " password=r";
  Finished run = RunService({"--listen", "127.0.0.1:0", "--database", "pg:" + conninfo}, 10);
  EXPECT_EQ(run.status, 1) << run.out << run.err;
  EXPECT_NE(run.err.find("permission denied"), std::string::npos) << run.err;
  system((psql + "\"DROP OWNED BY " + role + "; DROP ROLE " + role + ";\" >/dev/null").c_str());
}

class ShutdownTest : public EachStore {};

TEST_P(ShutdownTest, SigtermEndsItWithinASecondWhateverIsOpen) {
  struct Case {
    const char* what;
    int connections;
    std::string sent;  // on each connection before the SIGTERM
  };
  std::vector<Case> cases = {
      {"nothing open", 0, ""},
      {"100 silent connections", 100, ""},
      {"100 half-sent heads", 100, "GET / HTTP/1.1\r\nHost: x\r\n"},
      {"100 idle keep-alive connections", 100, "GET / HTTP/1.1\r\nHost: x\r\n\r\n"},
      {"100 half-sent bodies", 100, "POST / HTTP/1.1\r\nHost: x\r\nContent-Length: 1000\r\n\r\nab"},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.what);
    ServiceProcess service(database, {"--rate", "0", "--idle-timeout", "30",
                                      "--request-timeout", "30", "--per-address-connections", "1000",
                                      "--per-prefix-connections", "1000"});
    ASSERT_TRUE(service.ok());
    std::vector<int> fds;
    for (int i = 0; i < c.connections; ++i) {
      int fd = ConnectLoopback(service.port());
      ASSERT_GE(fd, 0);
      if (!c.sent.empty()) {
        ASSERT_EQ(send(fd, c.sent.data(), c.sent.size(), MSG_NOSIGNAL), ssize_t(c.sent.size()));
      }
      fds.push_back(fd);
    }
    // Every connection is in, and a keep-alive one has its answer.
    EXPECT_EQ(Get(service.port(), "/").status, 200);
    usleep(200000);
    int status = -1;
    double took = service.Terminate(1.0, status);
    EXPECT_LT(took, 1.0);
    EXPECT_EQ(status, 0);
    for (int fd : fds) close(fd);
  }
}

TEST_P(ShutdownTest, SigtermAnswersTheSubmissionsBeingHandled) {
  ServiceProcess service(database, {"--rate", "0", "--batch-window", "200"});
  ASSERT_TRUE(service.ok());
  // A long batch window: the submissions are still gathering when the signal comes.
  std::vector<std::unique_ptr<Connection>> clients;
  for (int i = 0; i < 5; ++i) {
    char id[18];
    std::snprintf(id, sizeof id, "%017d", i + 1);
    clients.push_back(std::make_unique<Connection>(service.port()));
    ASSERT_TRUE(clients.back()->Send("GET " + Target(ScoreText(id, "Ann          ", {{5, 1}})) +
                                     " HTTP/1.0\r\n\r\n"));
  }
  usleep(50000);
  int status = -1;
  double took = service.Terminate(1.0, status);
  EXPECT_LT(took, 1.0);
  EXPECT_EQ(status, 0);
  for (auto& c : clients) EXPECT_EQ(c->Read(1).status, 200);
  EXPECT_EQ(Stored(), 5u);
}

INSTANTIATE_EACH_STORE(ShutdownTest);

}  // namespace
