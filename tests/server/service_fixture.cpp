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

#include "server/protocol.h"

namespace scores_test {

TempFolder::TempFolder() {
  char tmpl[] = "/tmp/hw-scores-XXXXXX";
  path_ = mkdtemp(tmpl);
}

TempFolder::~TempFolder() {
  std::error_code ec;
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
    std::vector<std::string> all = {VT_SCORES_EXE, "--listen", "127.0.0.1:0", "--database",
                                    database};
    all.insert(all.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (auto& a : all) argv.push_back(a.data());
    argv.push_back(nullptr);
    execv(argv[0], argv.data());
    _exit(127);
  }
  close(out[1]);
  // The first line says where it listens: "listening on 127.0.0.1:PORT (kind)".
  std::string line;
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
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

ServiceProcess::~ServiceProcess() {
  if (pid_ <= 0) return;
  kill(pid_, SIGTERM);
  for (int i = 0; i < 100; ++i) {
    if (waitpid(pid_, nullptr, WNOHANG) == pid_) return;
    usleep(50000);
  }
  Kill();
}

void ServiceProcess::Kill() {
  if (pid_ <= 0) return;
  kill(pid_, SIGKILL);
  waitpid(pid_, nullptr, 0);
  pid_ = -1;
}

Reply SendRaw(int port, const std::string& bytes, double timeoutSeconds, bool halfClose) {
  Reply reply;
  int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(uint16_t(port));
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
    close(fd);
    return reply;
  }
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
  return SendRaw(port, "GET " + target + " " + version + "\r\nHost: 127.0.0.1\r\n" +
                           (version == "HTTP/1.1" ? "Connection: close\r\n" : "") + "\r\n");
}

std::string ScoreText(const std::string& player, const std::string& name,
                      const std::vector<Level>& levels, int game, int kind) {
  std::string text = player + "{" + name + "{" + scores::R4(game) + "{0001{" +
                     scores::R4(kind) + "{";
  for (auto& l : levels) text += std::to_string(l.score) + "{" + std::to_string(l.events) + "{";
  return text + "KELO{";
}

std::string Target(const std::string& scoreText, int game, bool twoSlashes) {
  auto table = scores::ScrambleTable(scores::kDefaultPhrase, game);
  return std::string(twoSlashes ? "//" : "/") + "Scores.php?Game=" + scores::R4(game) +
         "&Score=" + scores::Escape(scores::Scramble(scoreText, table));
}

std::vector<std::string> Fields(const std::string& answer) {
  std::vector<std::string> out;
  size_t start = 0;
  for (size_t p; (p = answer.find('{', start)) != std::string::npos; start = p + 1)
    out.push_back(answer.substr(start, p - start));
  out.push_back(answer.substr(start));
  return out;
}

std::string PostgresServer() {
  const char* pg = getenv("HATCHWARDEN_TEST_PG");
  return pg ? pg : "";
}

namespace {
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
  name_ = "hw_test_" + std::to_string(getpid()) + "_" + std::to_string(counter++);
  if (Exec(PostgresServer(), "CREATE DATABASE " + name_))
    conninfo_ = PostgresServer() + " dbname=" + name_;
}

PostgresDatabase::~PostgresDatabase() {
  if (!conninfo_.empty()) Exec(PostgresServer(), "DROP DATABASE " + name_ + " WITH (FORCE)");
}

}  // namespace scores_test
