/*
 * Process and file helpers for tests. RunChild and RunInChild fork a child with three pipes, write
 * standard input in one go and close it; Collect then reads standard output and error until both
 * close or the deadline passes, and reaps the child. Spawned leaves its child running, with both
 * output streams going to one temporary log file that Output reads and the destructor deletes.
 * TempDir makes a unique folder under /tmp and removes it with everything in it. IsRuntimeError
 * checks a ChildResult against the exact output and status of a runtime error.
 */
#include "support/test_support.h"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <poll.h>
#include <sstream>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

#include "host/vt_runtime.h"

TempDir::TempDir() {
  // mkdtemp replaces the six X's in place, so the template must be a writable array.
  char tmpl[] = "/tmp/vt-test-XXXXXX";
  path_ = mkdtemp(tmpl);
}

TempDir::~TempDir() {
  std::error_code ec;
  // The error_code overload keeps a failed removal from throwing out of a destructor.
  std::filesystem::remove_all(path_, ec);
}

void WriteFile(const std::string& path, const std::string& bytes) {
  std::ofstream f(path, std::ios::binary);
  f.write(bytes.data(), std::streamsize(bytes.size()));
}

std::string ReadFile(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  std::stringstream ss;
  ss << f.rdbuf();
  return ss.str();
}

// Reads the child's two pipes until both close or the time runs out, then reaps it.
static ChildResult Collect(pid_t pid, int outFd, int errFd, double timeoutSeconds) {
  ChildResult r;
  auto deadline = std::chrono::steady_clock::now() +
                  std::chrono::milliseconds(int(timeoutSeconds * 1000));
  pollfd fds[2] = {{outFd, POLLIN, 0}, {errFd, POLLIN, 0}};
  int open = 2;
  bool timedOut = false;
  while (open > 0) {
    // Recomputed each round, so poll never waits past the deadline.
    int left = int(std::chrono::duration_cast<std::chrono::milliseconds>(
                       deadline - std::chrono::steady_clock::now())
                       .count());
    if (left <= 0) {
      timedOut = true;
      break;
    }
    // A poll timeout or error goes round again; the time check above ends the loop.
    if (poll(fds, 2, left) <= 0) continue;
    for (int i = 0; i < 2; ++i) {
      // POLLHUP counts too: once the child closes its end, read returns 0, the pipe is closed and
      // its fd set to -1, which poll ignores from then on.
      if (fds[i].fd < 0 || !(fds[i].revents & (POLLIN | POLLHUP))) continue;
      char buf[4096];
      ssize_t n = read(fds[i].fd, buf, sizeof buf);
      if (n <= 0) {
        close(fds[i].fd);
        fds[i].fd = -1;
        --open;
      } else {
        (i == 0 ? r.out : r.err).append(buf, size_t(n));
      }
    }
  }
  // Only a child still running past the deadline is killed; otherwise waitpid below simply waits
  // for its exit.
  if (timedOut) kill(pid, SIGKILL);
  int status = 0;
  // waitpid is retried when a signal interrupts it.
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  for (auto& f : fds)
    if (f.fd >= 0) close(f.fd);
  // Worked cases: exit(3) gives 3, death by SIGSEGV gives 128 + 11 = 139, and a timeout gives -1
  // whatever the status.
  r.status = timedOut ? -1 : WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  return r;
}

// In a forked child: moves to `cwd` and replaces itself with `argv` (126: no such folder,
// 127: no such program).
[[noreturn]] static void ExecIn(const std::string& cwd, const std::vector<std::string>& argv,
                                const std::vector<std::string>& env) {
  // execve does no PATH search, so argv[0] must be a path to the program.
  if (chdir(cwd.c_str()) != 0) _exit(126);
  std::vector<char*> a, e;
  for (auto& s : argv) a.push_back(const_cast<char*>(s.c_str()));
  for (auto& s : env) e.push_back(const_cast<char*>(s.c_str()));
  a.push_back(nullptr);
  e.push_back(nullptr);
  execve(a[0], a.data(), e.data());
  _exit(127);
}

ChildResult RunChild(const std::vector<std::string>& argv, const std::vector<std::string>& env,
                     const std::string& cwd, const std::string& stdinText,
                     double timeoutSeconds) {
  return RunInChild(
      [&] { ExecIn(cwd, argv, env); },
      stdinText, timeoutSeconds);
}

ChildResult RunInChild(const std::function<void()>& body, const std::string& stdinText,
                       double timeoutSeconds) {
  int in[2], out[2], err[2];
  // A failed pipe gives a default result with status -1.
  if (pipe(in) || pipe(out) || pipe(err)) return {};
  // Flushing before fork keeps buffered output from being written twice, once by each process.
  std::fflush(stdout);
  std::fflush(stderr);
  pid_t pid = fork();
  if (pid == 0) {
    dup2(in[0], 0);
    dup2(out[1], 1);
    dup2(err[1], 2);
    // The child keeps only 0, 1 and 2; closing its copy of in[1] lets its standard input reach
    // end-of-file once the parent closes its own copy.
    for (int fd : {in[0], in[1], out[0], out[1], err[0], err[1]}) close(fd);
    body();
    std::fflush(stdout);
    // stdout is flushed by hand because _exit skips stdio flushing and also the copied process's
    // atexit handlers and static destructors.
    _exit(0);
  }
  close(in[0]);
  close(out[1]);
  close(err[1]);
  // A single write: a text larger than the pipe buffer blocks here until the child reads it.
  if (!stdinText.empty()) {
    ssize_t w = write(in[1], stdinText.data(), stdinText.size());
    (void)w;
  }
  // Closing the write end is what gives the child end-of-file on its standard input.
  close(in[1]);
  return Collect(pid, out[0], err[0], timeoutSeconds);
}

Spawned::Spawned(const std::vector<std::string>& argv, const std::vector<std::string>& env,
                 const std::string& cwd) {
  char tmpl[] = "/tmp/vt-spawn-XXXXXX";
  // One file takes both streams, so Output shows them interleaved in the order they were written.
  int logFd = mkstemp(tmpl);
  logPath_ = tmpl;
  pid_ = fork();
  if (pid_ == 0) {
    int devnull = open("/dev/null", O_RDONLY);
    dup2(devnull, 0);
    dup2(logFd, 1);
    dup2(logFd, 2);
    ExecIn(cwd, argv, env);
  }
  // Only the child needs the log descriptor; the parent's copy is closed.
  close(logFd);
}

Spawned::~Spawned() {
  if (pid_ > 0) {
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
  }
  unlink(logPath_.c_str());
}

int Spawned::Wait(double timeoutSeconds) {
  auto deadline = std::chrono::steady_clock::now() +
                  std::chrono::milliseconds(int(timeoutSeconds * 1000));
  int status = 0;
  while (std::chrono::steady_clock::now() < deadline) {
    pid_t r = waitpid(pid_, &status, WNOHANG);
    if (r == pid_) {
      // pid_ set to -1 marks the child as reaped, so the destructor neither kills nor waits for it
      // again.
      pid_ = -1;
      return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return -1;
}

std::string Spawned::Output() const { return ReadFile(logPath_); }

extern char** environ;

std::vector<std::string> EnvironmentWithout(const std::vector<std::string>& names) {
  std::vector<std::string> out;
  for (char** e = environ; *e; ++e) {
    std::string entry = *e;
    bool drop = false;
    for (const auto& n : names)
      if (entry.compare(0, n.size() + 1, n + "=") == 0) drop = true;
    if (!drop) out.push_back(entry);
  }
  return out;
}

::testing::AssertionResult IsRuntimeError(const ChildResult& child, const std::string& message) {
  const std::string out = std::string(kVtErrorBanner) + message + "\n\n";
  const std::string err = "{{~~~~}}\n\n";
  // Status 255 is an exit value of -1 cut to eight bits.
  if (child.status == 255 && child.out == out && child.err == err) {
    return ::testing::AssertionSuccess();
  }
  return ::testing::AssertionFailure() << "status " << child.status << ", standard output \""
                                       << child.out << "\", standard error \"" << child.err
                                       << "\"; wanted 255, \"" << out << "\", \"" << err << "\"";
}
