// Small fixtures shared by the tests.
#pragma once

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
