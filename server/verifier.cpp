#include "server/verifier.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>

namespace scores {

Verifier::Verifier(VerifierOptions options) : options_(std::move(options)) {}

Verifier::~Verifier() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stopping_ = true;
  }
  kill_ = true;
  wake_.notify_all();
  // No Submit runs any more (stopping_), so threads_ stays as it is.
  for (auto& t : threads_) t.join();
}

bool Verifier::Submit(std::string replay, std::function<void(Verdict)> done) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (stopping_ || jobs_.size() >= size_t(options_.queue)) return false;
    jobs_.emplace_back(std::move(replay), std::move(done));
    // The threads start with the first uploads: a service that gets none runs none.
    if (threads_.size() < size_t(options_.workers)) threads_.emplace_back([this] { Loop(); });
  }
  wake_.notify_one();
  return true;
}

void Verifier::Loop() {
  for (;;) {
    std::pair<std::string, std::function<void(Verdict)>> job;
    {
      std::unique_lock<std::mutex> lock(mutex_);
      wake_.wait(lock, [&] { return stopping_ || !jobs_.empty(); });
      if (stopping_) {
        // Jobs still waiting are told the service could not verify them.
        while (!jobs_.empty()) {
          auto j = std::move(jobs_.front());
          jobs_.pop_front();
          lock.unlock();
          Verdict v;
          v.detail = "the service is stopping";
          j.second(v);
          lock.lock();
        }
        return;
      }
      job = std::move(jobs_.front());
      jobs_.pop_front();
    }
    job.second(Run(job.first));
  }
}

namespace {
double Since(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}
// The sanitizers' shadow memory needs terabytes of address space, so their builds run the
// verifier without the address-space cap; the CPU cap and the wall-clock kill still hold.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr bool kCapAddressSpace = false;
#else
constexpr bool kCapAddressSpace = true;
#endif
}  // namespace

Verdict Verifier::Run(const std::string& replay) {
  Verdict v;
  int in[2], out[2];
  if (pipe2(in, O_CLOEXEC) != 0) return v.detail = "no pipe", v;
  if (pipe2(out, O_CLOEXEC) != 0) {
    close(in[0]), close(in[1]);
    return v.detail = "no pipe", v;
  }
  const char* path = options_.path.c_str();
  std::string cap = std::to_string(options_.maxTicks);
  rlimit cpu{rlim_t(options_.cpuSeconds + 0.999), rlim_t(options_.cpuSeconds + 0.999) + 1};
  rlimit mem{rlim_t(options_.memoryMb) << 20, rlim_t(options_.memoryMb) << 20};
  rlimit core{0, 0};
  pid_t pid = fork();
  if (pid == 0) {
    // Only async-signal-safe calls between fork and exec: the parent has threads.
    dup2(in[0], 0);
    dup2(out[1], 1);
    int null = open("/dev/null", O_WRONLY);
    if (null >= 0) dup2(null, 2);
    setrlimit(RLIMIT_CPU, &cpu);
    if (kCapAddressSpace) setrlimit(RLIMIT_AS, &mem);
    setrlimit(RLIMIT_CORE, &core);
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);  // the service blocks SIGTERM in its threads
    if (chdir("/") != 0) _exit(127);
    char* const argv[] = {const_cast<char*>(path), const_cast<char*>("--max-ticks"),
                          const_cast<char*>(cap.c_str()), nullptr};
    char* const envp[] = {const_cast<char*>("ALSOFT_DRIVERS=null"), nullptr};
    execve(path, argv, envp);
    _exit(127);
  }
  close(in[0]);
  close(out[1]);
  if (pid < 0) {
    close(in[1]), close(out[0]);
    return v.detail = "cannot start the verifier", v;
  }
  fcntl(in[1], F_SETFL, O_NONBLOCK);
  auto start = std::chrono::steady_clock::now();
  size_t written = 0;
  std::string output;
  int writeFd = in[1];
  bool timedOut = false;
  for (;;) {
    if (writeFd >= 0 && written == replay.size()) close(writeFd), writeFd = -1;
    double left = std::min(options_.wallSeconds - Since(start), 0.1);
    if (left <= 0 || kill_) {
      timedOut = true;
      break;
    }
    pollfd fds[2] = {{out[0], POLLIN, 0}, {writeFd, POLLOUT, 0}};
    int n = poll(fds, writeFd >= 0 ? 2 : 1, int(left * 1000) + 1);
    if (n < 0 && errno != EINTR) break;
    if (n <= 0) continue;
    if (writeFd >= 0 && (fds[1].revents & (POLLOUT | POLLERR | POLLHUP))) {
      ssize_t w = write(writeFd, replay.data() + written, replay.size() - written);
      if (w > 0) written += size_t(w);
      else if (w < 0 && errno != EAGAIN && errno != EINTR) close(writeFd), writeFd = -1;
    }
    if (fds[0].revents & (POLLIN | POLLHUP | POLLERR)) {
      char buffer[512];
      ssize_t r = read(out[0], buffer, sizeof buffer);
      if (r > 0 && output.size() < 4096) output.append(buffer, size_t(r));
      if (r == 0 || (r < 0 && errno != EAGAIN && errno != EINTR)) break;
    }
  }
  if (writeFd >= 0) close(writeFd);
  close(out[0]);
  if (timedOut) kill(pid, SIGKILL);
  int status = 0;
  // The child closed its output: it is ending; a child that keeps running past the
  // deadline anyway is killed.
  while (waitpid(pid, &status, WNOHANG) == 0) {
    if (Since(start) > options_.wallSeconds || kill_) kill(pid, SIGKILL), timedOut = true;
    usleep(2000);
  }
  if (timedOut) {
    v.kind = Verdict::Limit;
    v.detail = "killed after the wall-clock limit";
    return v;
  }
  if (WIFSIGNALED(status)) {
    int sig = WTERMSIG(status);
    v.kind = sig == SIGXCPU || sig == SIGKILL ? Verdict::Limit : Verdict::Failed;
    v.detail = std::string("the verifier ended by signal ") + std::to_string(sig);
    return v;
  }
  int code = WEXITSTATUS(status);
  // "score S events E ticks T" when the replay was played; exit 0 when it agreed with its
  // header, 1 when not, 2 when it could not be read, 3 when it ran past its tick cap.
  int got = std::sscanf(output.c_str(), "score %d events %d ticks %d", &v.score, &v.events,
                        &v.ticks);
  if ((code == 0 || code == 1) && got == 3) {
    v.kind = code == 0 ? Verdict::Reproduced : Verdict::Disagrees;
  } else if (code == 2) {
    v.kind = Verdict::Refused;
  } else if (code == 3) {
    v.kind = Verdict::Limit;
  } else {
    v.kind = Verdict::Failed;  // also a child the memory limit stopped
  }
  v.detail = "the verifier exited with status " + std::to_string(code);
  return v;
}

}  // namespace scores
