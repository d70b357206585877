// Fixtures of the score service's tests. See service_fixture.h.
#include "service_fixture.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <libpq-fe.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <thread>

#include "server/protocol.h"
#include "server/store.h"

namespace scores_test {

namespace {
// In a forked child: runs all[0] with the arguments all, or ends the child with 127.
[[noreturn]] void Exec(std::vector<std::string>& all) {
  // argv points into the strings of all, so all must outlive execv; execv does not search PATH, so
  // all[0] must be a path.
  std::vector<char*> argv;
  for (auto& a : all) argv.push_back(a.data());
  argv.push_back(nullptr);
  execv(argv[0], argv.data());
  // _exit rather than exit keeps the forked copy from running the test process's atexit handlers
  // and flushing its buffers.
  _exit(127);
}
}  // namespace

TempFolder::TempFolder() {
  char tmpl[] = "/tmp/hw-scores-XXXXXX";
  path_ = mkdtemp(tmpl);
}

TempFolder::~TempFolder() {
  std::error_code ec;
  // The error_code form keeps a failed removal from throwing out of the destructor.
  std::filesystem::remove_all(path_, ec);
}

ServiceProcess::ServiceProcess(const std::string& database, const std::vector<std::string>& args) {
  int out[2];
  if (pipe(out) != 0) return;
  pid_ = fork();
  if (pid_ == 0) {
    dup2(out[1], 1);
    close(out[0]);
    close(out[1]);
    // Port 0 lets the system pick a free port, which is why the first output line must be read to
    // learn it.
    std::vector<std::string> all = {VT_SCORES_EXE, "--listen", "127.0.0.1:0", "--database",
                                    database};
    all.insert(all.end(), args.begin(), args.end());
    Exec(all);
  }
  // Closing the parent's write end lets the read below see end of file if the child exits before
  // printing.
  close(out[1]);
  // The first line says where it listens: "listening on 127.0.0.1:PORT (kind)".
  std::string line;
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  // Reads until a whole line has arrived, for at most 20 seconds, polling in 100 ms steps so the
  // deadline is checked.
  while (line.find('\n') == std::string::npos && std::chrono::steady_clock::now() < deadline) {
    pollfd p{out[0], POLLIN, 0};
    if (poll(&p, 1, 100) <= 0) continue;
    char buf[256];
    ssize_t n = read(out[0], buf, sizeof buf);
    if (n <= 0) break;
    line.append(buf, size_t(n));
  }
  close(out[0]);
  size_t colon = line.find("127.0.0.1:");
  if (line.rfind("listening on ", 0) == 0 && colon != std::string::npos)
    port_ = std::atoi(line.c_str() + colon + 10);
}

// SIGTERM first, then up to 100 checks 50 ms apart, about five seconds, before Kill; waitpid also
// reaps the child.
ServiceProcess::~ServiceProcess() {
  if (pid_ <= 0) return;
  kill(pid_, SIGTERM);
  for (int i = 0; i < 100; ++i) {
    if (waitpid(pid_, nullptr, WNOHANG) == pid_) return;
    usleep(50000);
  }
  Kill();
}

// The blocking waitpid reaps the child, and pid_ -1 makes later calls and the destructor do
// nothing.
void ServiceProcess::Kill() {
  if (pid_ <= 0) return;
  kill(pid_, SIGKILL);
  waitpid(pid_, nullptr, 0);
  pid_ = -1;
}

// Returns the seconds from SIGTERM to exit and sets status to the exit code, or 128 plus the
// signal; past limit plus 2 seconds it kills the child, leaves status -1 and returns limit plus 2.
double ServiceProcess::Terminate(double limit, int& status) {
  status = -1;
  if (pid_ <= 0) return 0;
  auto start = std::chrono::steady_clock::now();
  kill(pid_, SIGTERM);
  for (;;) {
    int st;
    if (waitpid(pid_, &st, WNOHANG) == pid_) {
      status = WIFEXITED(st) ? WEXITSTATUS(st) : 128 + WTERMSIG(st);
      pid_ = -1;
      return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }
    if (std::chrono::steady_clock::now() - start > std::chrono::duration<double>(limit + 2)) {
      Kill();
      return limit + 2;
    }
    usleep(2000);
  }
}

// Runs the service, under setpriv as asUser with group nogroup when asUser is given, and collects
// stdout and stderr apart until both close or seconds pass.
Finished RunService(const std::vector<std::string>& args, double seconds,
                    const std::string& asUser) {
  Finished result;
  int out[2], err[2];
  if (pipe(out) != 0 || pipe(err) != 0) return result;
  pid_t pid = fork();
  if (pid == 0) {
    dup2(out[1], 1);
    dup2(err[1], 2);
    // The parent closes its write ends below, so once the child's fds 1 and 2 close each read end
    // reaches end of file.
    for (int fd : {out[0], out[1], err[0], err[1]}) close(fd);
    std::vector<std::string> all;
    if (!asUser.empty())
      all = {"/usr/bin/setpriv", "--reuid=" + asUser, "--regid=nogroup", "--clear-groups"};
    all.push_back(VT_SCORES_EXE);
    all.insert(all.end(), args.begin(), args.end());
    Exec(all);
  }
  close(out[1]);
  close(err[1]);
  auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
  bool outOpen = true, errOpen = true;
  while ((outOpen || errOpen) && std::chrono::steady_clock::now() < deadline) {
    pollfd p[2] = {{out[0], short(outOpen ? POLLIN : 0), 0}, {err[0], short(errOpen ? POLLIN : 0), 0}};
    if (poll(p, 2, 50) <= 0) continue;
    char buf[4096];
    for (int i = 0; i < 2; ++i) {
      // At end of file poll may report only POLLHUP, so a hang-up also leads to a read, whose 0
      // marks that stream closed.
      if (!(p[i].revents & (POLLIN | POLLHUP))) continue;
      ssize_t n = read(p[i].fd, buf, sizeof buf);
      if (n > 0) (i ? result.err : result.out).append(buf, size_t(n));
      else (i ? errOpen : outOpen) = false;
    }
  }
  close(out[0]);
  close(err[0]);
  int st = 0;
  // A child that has not exited yet gets 200 ms more before SIGKILL.
  if (waitpid(pid, &st, WNOHANG) != pid) {
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    if (waitpid(pid, &st, WNOHANG) != pid) {
      kill(pid, SIGKILL);
      waitpid(pid, &st, 0);
      return result;  // status -1: it kept running
    }
  }
  result.status = WIFEXITED(st) ? WEXITSTATUS(st) : 128 + WTERMSIG(st);
  return result;
}

int ConnectLoopback(int port) {
  int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(uint16_t(port));
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
    close(fd);
    return -1;
  }
  return fd;
}

Connection::Connection(int port) : fd_(ConnectLoopback(port)) {}

Connection::~Connection() {
  if (fd_ >= 0) close(fd_);
}

bool Connection::Send(const std::string& bytes) {
  size_t sent = 0;
  while (sent < bytes.size()) {
    // send may take only part of the bytes, hence the loop; MSG_NOSIGNAL turns a closed peer into
    // an error return instead of SIGPIPE.
    ssize_t n = send(fd_, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
    if (n <= 0) return false;
    sent += size_t(n);
  }
  return true;
}

// Bytes past one answer stay in buffered_, so answers sent back to back on one connection come out
// one per call; headOnly ignores Content-Length; on timeout or a closed peer the Answer keeps its
// initial status.
Connection::Answer Connection::Read(double timeoutSeconds, bool headOnly) {
  Answer a;
  auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(timeoutSeconds);
  for (;;) {
    size_t end = buffered_.find("\r\n\r\n");
    if (end != std::string::npos) {
      std::string head = buffered_.substr(0, end);
      // A missing Content-Length gives atol("") = 0, an empty body.
      size_t length = headOnly ? 0 : size_t(std::atol(HeaderValue(head, "Content-Length").c_str()));
      if (buffered_.size() >= end + 4 + length) {
        a.head = head;
        a.body = buffered_.substr(end + 4, length);
        buffered_.erase(0, end + 4 + length);
        // In "HTTP/1.1 200 OK" the code starts at index 9.
        if (head.rfind("HTTP/1.", 0) == 0 && head.size() > 12) a.status = std::atoi(head.c_str() + 9);
        return a;
      }
    }
    if (std::chrono::steady_clock::now() >= deadline) return a;
    pollfd p{fd_, POLLIN, 0};
    if (poll(&p, 1, 20) <= 0) continue;
    char buf[65536];
    ssize_t n = recv(fd_, buf, sizeof buf, 0);
    if (n <= 0) return a;
    buffered_.append(buf, size_t(n));
  }
}

// True once the peer closes or fails within the timeout; data that arrives meanwhile is kept in
// buffered_ for Read.
bool Connection::Closed(double timeoutSeconds) {
  auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(timeoutSeconds);
  while (std::chrono::steady_clock::now() < deadline) {
    pollfd p{fd_, POLLIN, 0};
    if (poll(&p, 1, 20) <= 0) continue;
    char buf[4096];
    ssize_t n = recv(fd_, buf, sizeof buf, 0);
    if (n <= 0) return true;
    buffered_.append(buf, size_t(n));
  }
  return false;
}

std::string HeaderValue(const std::string& head, const std::string& name) {
  auto lower = [](std::string s) {
    for (char& c : s) c = char(std::tolower((unsigned char)c));
    return s;
  };
  // Lowering both ignores case and keeps positions, so at also indexes head; the leading "\r\n"
  // makes the name match only at a line start, never in the status line.
  std::string h = lower(head), n = "\r\n" + lower(name) + ":";
  size_t at = h.find(n);
  if (at == std::string::npos) return "";
  size_t start = at + n.size();
  size_t end = head.find("\r\n", start);
  std::string v = head.substr(start, end == std::string::npos ? std::string::npos : end - start);
  while (!v.empty() && v.front() == ' ') v.erase(0, 1);
  return v;
}

void EachStore::SetUp() {
  database = dir.File("scores.sqlite");
  // The postgresql run gets a fresh database of its own, given to the service with the "pg:"
  // prefix.
  if (std::string(GetParam()) == "postgresql") {
    SKIP_WITHOUT_POSTGRES();
    pg = std::make_unique<PostgresDatabase>();
    ASSERT_FALSE(pg->conninfo().empty());
    database = "pg:" + pg->conninfo();
  }
}

size_t EachStore::Stored() {
  std::string error;
  // Opens the store directly, not through the service, and counts the entries on levels 1 to 10 of
  // game 617.
  auto store = scores::OpenStore(database, 1, error);
  EXPECT_TRUE(store) << error;
  if (!store) return 0;
  size_t n = 0;
  for (int level = 1; level <= 10; ++level) {
    std::vector<scores::BoardEntry> board;
    EXPECT_TRUE(store->Board(617, level, 1000000, board));
    n += board.size();
  }
  return n;
}

// Reads until the peer closes or the timeout passes, so the request must make the server close;
// halfClose ends the sending side to mark the request complete.
Reply SendRaw(int port, const std::string& bytes, double timeoutSeconds, bool halfClose) {
  Reply reply;
  int fd = ConnectLoopback(port);
  if (fd < 0) return reply;
  size_t sent = 0;
  while (sent < bytes.size()) {
    ssize_t n = send(fd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
    if (n <= 0) break;  // the server may cut us off early, and answer all the same
    sent += size_t(n);
  }
  if (halfClose) shutdown(fd, SHUT_WR);
  std::string raw;
  auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(timeoutSeconds);
  while (std::chrono::steady_clock::now() < deadline) {
    pollfd p{fd, POLLIN, 0};
    if (poll(&p, 1, 50) <= 0) continue;
    char buf[4096];
    ssize_t n = recv(fd, buf, sizeof buf, 0);
    if (n <= 0) break;
    raw.append(buf, size_t(n));
  }
  close(fd);
  size_t end = raw.find("\r\n\r\n");
  reply.head = raw.substr(0, end);
  if (end != std::string::npos) reply.body = raw.substr(end + 4);
  if (raw.rfind("HTTP/1.", 0) == 0 && raw.size() > 12) reply.status = std::atoi(raw.c_str() + 9);
  return reply;
}

Reply Get(int port, const std::string& target, const std::string& version) {
  // Only HTTP/1.1 keeps connections open by default, so only it needs Connection: close for
  // SendRaw to see the end.
  return SendRaw(port, "GET " + target + " " + version + "\r\nHost: 127.0.0.1\r\n" +
                           (version == "HTTP/1.1" ? "Connection: close\r\n" : "") + "\r\n");
}

std::string ScoreText(const std::string& player, const std::string& name,
                      const std::vector<Level>& levels, int game, int kind) {
  // Fields: player, name, game, 0001, kind, then score and events per level, closed by KELO; every
  // field ends with '{'.
  std::string text = player + "{" + name + "{" + scores::R4(game) + "{0001{" +
                     scores::R4(kind) + "{";
  for (auto& l : levels) text += std::to_string(l.score) + "{" + std::to_string(l.events) + "{";
  return text + "KELO{";
}

std::string Target(const std::string& scoreText, int game, bool twoSlashes) {
  auto table = scores::ScrambleTable(scores::kDefaultPhrase, game);
  // Scrambled with the default phrase's table for game, then escaped; twoSlashes makes the path
  // start with "//".
  return std::string(twoSlashes ? "//" : "/") + "Scores.php?Game=" + scores::R4(game) +
         "&Score=" + scores::Escape(scores::Scramble(scoreText, table));
}

std::vector<std::string> Fields(const std::string& answer) {
  std::vector<std::string> out;
  size_t start = 0;
  // Every '{' ends a field, so "a{b{" gives a, b and a final empty field.
  for (size_t p; (p = answer.find('{', start)) != std::string::npos; start = p + 1)
    out.push_back(answer.substr(start, p - start));
  out.push_back(answer.substr(start));
  return out;
}

std::string PostgresServer() {
  // A libpq connection string from HATCHWARDEN_TEST_PG; empty when unset.
  const char* pg = getenv("HATCHWARDEN_TEST_PG");
  return pg ? pg : "";
}

namespace {
// One connection per statement; any failure is recorded as a test failure and returns false.
bool Exec(const std::string& conninfo, const std::string& sql) {
  PGconn* c = PQconnectdb(conninfo.c_str());
  bool ok = PQstatus(c) == CONNECTION_OK;
  if (ok) {
    PGresult* r = PQexec(c, sql.c_str());
    ok = PQresultStatus(r) == PGRES_COMMAND_OK;
    if (!ok) ADD_FAILURE() << sql << ": " << PQerrorMessage(c);
    PQclear(r);
  } else {
    ADD_FAILURE() << "cannot connect: " << PQerrorMessage(c);
  }
  PQfinish(c);
  return ok;
}
}  // namespace

PostgresDatabase::PostgresDatabase() {
  static int counter = 0;
  // The process id and a counter keep names apart across parallel test processes and across
  // fixtures in one process.
  name_ = "hw_test_" + std::to_string(getpid()) + "_" + std::to_string(counter++);
  // conninfo_ stays empty if the database could not be made, which EachStore::SetUp checks.
  if (Exec(PostgresServer(), "CREATE DATABASE " + name_))
    conninfo_ = PostgresServer() + " dbname=" + name_;
}

PostgresDatabase::~PostgresDatabase() {
  // FORCE ends sessions still open on the database, such as those of a killed service, so the drop
  // goes through.
  if (!conninfo_.empty()) Exec(PostgresServer(), "DROP DATABASE " + name_ + " WITH (FORCE)");
}

}  // namespace scores_test
