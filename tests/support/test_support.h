// Small fixtures shared by the tests.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

// A fresh empty folder under /tmp, removed with its content when the object goes.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  const std::string& path() const { return path_; }
  std::string File(const std::string& name) const { return path_ + "/" + name; }

 private:
  std::string path_;
};

// Runs `argv` with the environment `env` (NAME=value entries; the child gets only these)
// in folder `cwd`, feeding `stdinText` to its standard input; waits at most
// `timeoutSeconds`, killing it after that.
struct ChildResult {
  int status = -1;       // exit status, or 128 + signal, or -1 when it timed out
  std::string out, err;  // standard output and standard error
};
ChildResult RunChild(const std::vector<std::string>& argv, const std::vector<std::string>& env,
                     const std::string& cwd = ".", const std::string& stdinText = "",
                     double timeoutSeconds = 20);

void WriteFile(const std::string& path, const std::string& bytes);
std::string ReadFile(const std::string& path);

#include <functional>
#include <sys/types.h>

// Runs `body` in a forked copy of this process with `stdinText` as its standard input and
// its standard output and error captured; the child exits with 0 if `body` returns.
ChildResult RunInChild(const std::function<void()>& body, const std::string& stdinText = "",
                       double timeoutSeconds = 20);

// A child process left running: start it, then wait for it with a time limit.
class Spawned {
 public:
  Spawned(const std::vector<std::string>& argv, const std::vector<std::string>& env,
          const std::string& cwd);
  ~Spawned();  // kills it if still running
  // Exit status (or 128 + signal), or -1 if it did not end within the time.
  int Wait(double timeoutSeconds);
  pid_t pid() const { return pid_; }
  std::string Output() const;  // what it wrote to standard output and error so far

 private:
  pid_t pid_ = -1;
  std::string logPath_;
};

// A child that ended in a runtime error with `message`: the banner and the message on
// standard output, the debug stop's empty exchange on standard error (no debugger answers),
// and status -1 (255).
::testing::AssertionResult IsRuntimeError(const ChildResult& child, const std::string& message);
// Runs `statement` in a forked child and expects exactly that runtime error.
#define EXPECT_VT_ERROR(statement, message) \
  EXPECT_TRUE(IsRuntimeError(RunInChild([&] { statement; }), (message)))

// The environment of this process with these NAME entries removed.
std::vector<std::string> EnvironmentWithout(const std::vector<std::string>& names);
