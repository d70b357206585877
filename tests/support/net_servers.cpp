/*
 * Loopback test fixtures built on raw sockets and a child process. PumpUntil and ScriptedServer
 * wait in 5 ms slices under round caps, so each wait lasts about ten seconds at most.
 * ScriptedServer binds a listening socket in its constructor, then runs Serve on its own thread;
 * Serve accepts one connection and walks the script in order. Request joins that thread before it
 * returns request_, so the string is read only once the server has stopped writing it. ClosedPort
 * holds a bound socket that does not listen. PythonHttpServer picks a free port, spawns python3 on
 * it and waits until a connect succeeds.
 */
#include "support/net_servers.h"

#include <arpa/inet.h>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <netinet/in.h>
#include <poll.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

// The spawned python3 gets this process's whole environment through this pointer.
extern char** environ;

static void SleepMs(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

// Each round pumps first and only then tests `done`, so a condition that already holds still costs
// one UpdateAsyncEvents call; with the default cap of 2000 the 5 ms sleeps add up to about ten
// seconds.
bool PumpUntil(const std::function<bool()>& done, int cap) {
  for (int i = 0; i < cap; ++i) {
    UpdateAsyncEvents();
    if (done()) return true;
    SleepMs(5);
  }
  return false;
}

// Each /proc/self/task/<tid>/syscall file starts with the number of the call the thread is blocked
// in; a thread that is running shows a non-number there, which fails the parse.
bool ThreadBlockedInSyscall(long number) {
  std::error_code ec;
  bool readable = false;
  for (const auto& task : std::filesystem::directory_iterator("/proc/self/task", ec)) {
    std::ifstream f(task.path() / "syscall");
    long nr = -1;
    // Unparsable or unreadable entries are skipped instead of counted as a mismatch.
    if (!(f >> nr)) continue;
    readable = true;
    if (nr == number) return true;
  }
  return !readable;  // where the system does not tell, the caller cannot wait for it
}

// A TCP socket on 127.0.0.1 with a port the system picked; listening if asked.
static int BindLoopback(int* port, bool listening) {
  // SOCK_CLOEXEC keeps this socket out of processes the tests spawn.
  int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  // sin_port is left at 0, so the kernel picks a free port; getsockname below reads back which
  // one.
  if (::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) return -1;
  if (listening && ::listen(fd, 4) != 0) return -1;
  socklen_t len = sizeof a;
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
  *port = ntohs(a.sin_port);
  return fd;
}

// ---- ScriptedServer -----------------------------------------------------------------------

ScriptedServer::ScriptedServer(std::vector<Step> script, bool hold)
    : hold_(hold), script_(std::move(script)) {
  // The socket listens before the thread starts, so a client may connect as soon as the
  // constructor has returned and port() is valid.
  listenFd_ = BindLoopback(&port_, true);
  thread_ = std::thread([this] { Serve(); });
}

// Setting stop_ ends every loop in Serve within one 5 ms poll or sleep, so the join does not sit
// out the rest of a ten-second cap.
ScriptedServer::~ScriptedServer() {
  stop_ = true;
  if (thread_.joinable()) thread_.join();
  if (listenFd_ >= 0) ::close(listenFd_);
}

// After the join the server thread no longer touches request_; later calls find the thread already
// joined and return the same string.
std::string ScriptedServer::Request() {
  if (thread_.joinable()) thread_.join();
  return request_;
}

void ScriptedServer::Serve() {
  // Every wait is cut at about ten seconds, so a broken client cannot hang the test.
  const int kCap = 2000;
  int fd = -1;
  // A 5 ms poll on the listener, rather than a blocking accept, lets stop_ and the cap end the
  // wait.
  for (int i = 0; i < kCap && !stop_ && fd < 0; ++i) {
    pollfd p{listenFd_, POLLIN, 0};
    if (::poll(&p, 1, 5) > 0) fd = ::accept4(listenFd_, nullptr, nullptr, SOCK_CLOEXEC);
  }
  // No client came within the cap: the script is not run at all.
  if (fd < 0) return;
  bool reset = false;
  for (const Step& step : script_) {
    if (step.kind == Step::kRead) {
      // request_ gathers everything read so far across all Read steps, so a Read whose text came
      // in with an earlier read ends at once.
      for (int i = 0; i < kCap && !stop_ && request_.find(step.bytes) == std::string::npos; ++i) {
        pollfd p{fd, POLLIN, 0};
        if (::poll(&p, 1, 5) <= 0) continue;
        char buf[4096];
        ssize_t n = ::recv(fd, buf, sizeof buf, 0);
        // Zero means the client closed, negative an error; either ends this Read step and the
        // script goes on with the next one.
        if (n <= 0) break;
        request_.append(buf, size_t(n));
      }
    } else if (step.kind == Step::kSend) {
      ::send(fd, step.bytes.data(), step.bytes.size(), MSG_NOSIGNAL);
    } else if (step.kind == Step::kFlood) {
      // A full send buffer (EAGAIN) still counts as open; any other send error ends the flood.
      bool open = true;
      auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
      while (!stop_ && open && std::chrono::steady_clock::now() < until) {
        pollfd p{fd, POLLOUT, 0};
        if (::poll(&p, 1, 5) <= 0) continue;
        if (p.revents & (POLLERR | POLLHUP)) break;
        open = ::send(fd, step.bytes.data(), step.bytes.size(), MSG_NOSIGNAL | MSG_DONTWAIT) >= 0 ||
               errno == EAGAIN;
      }
    } else if (step.kind == Step::kWait) {
      for (int i = 0; i < kCap && !stop_ && !step.until(); ++i) SleepMs(5);
    } else {
      // Linger on with a zero timeout makes the close below send RST instead of a normal FIN.
      linger l{1, 0};
      ::setsockopt(fd, SOL_SOCKET, SO_LINGER, &l, sizeof l);
      reset = true;
      // Leaving the loop skips the steps after Reset and also the hold below.
      break;
    }
  }
  // With hold the connection stays open until the destructor sets stop_ or about ten seconds pass.
  if (hold_ && !reset) {
    for (int i = 0; i < kCap && !stop_; ++i) SleepMs(5);
  }
  ::close(fd);
}

// ---- ClosedPort ---------------------------------------------------------------------------

ClosedPort::ClosedPort() { fd_ = BindLoopback(&port_, false); }
ClosedPort::~ClosedPort() {
  if (fd_ >= 0) ::close(fd_);
}

// ---- PythonHttpServer ---------------------------------------------------------------------

static bool Accepts(int port) {
  int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  a.sin_port = htons(uint16_t(port));
  bool ok = ::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
  ::close(fd);
  return ok;
}

PythonHttpServer::PythonHttpServer(const std::string& dir) {
  // A port picked by the system may be taken again before the server binds it: retry.
  for (int attempt = 0; attempt < 5 && port_ == 0; ++attempt) {
    int port = 0;
    int probe = BindLoopback(&port, false);
    ::close(probe);
    std::string portText = std::to_string(port);
    std::vector<std::string> args = {"python3", "-m", "http.server", "--bind", "127.0.0.1",
                                      portText, "--directory", dir};
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // Its request log goes nowhere; the tests read the answers.
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    pid_t pid = -1;
    int rc = posix_spawnp(&pid, "python3", &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0) return;
    bool ended = false;
    for (int i = 0; i < 1000 && !ended; ++i) {  // about ten seconds for the interpreter
      if (Accepts(port)) {
        pid_ = pid;
        port_ = port;
        return;
      }
      ended = ::waitpid(pid, nullptr, WNOHANG) == pid;  // it could not bind: next port
      if (!ended) SleepMs(10);
    }
    if (!ended) {
      ::kill(pid, SIGKILL);
      ::waitpid(pid, nullptr, 0);
    }
  }
}

PythonHttpServer::~PythonHttpServer() {
  if (pid_ > 0) {
    ::kill(pid_, SIGTERM);
    ::waitpid(pid_, nullptr, 0);
  }
}
