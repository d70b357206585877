// Real X input to the host window: keys, characters and mouse buttons sent with xdotool
// reach the input device as key codes, characters and positions (read back from the probe
// program's record of each update). The test runs its own X server, so windows and focus
// of other tests running at the same time cannot take its events.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "host/glfw_game.h"
#include "support/test_support.h"

namespace {

// An Xvfb of our own on a free display number.
class PrivateXServer {
 public:
  PrivateXServer() {
    int fds[2];
    if (pipe(fds) != 0) return;
    pid_ = fork();
    if (pid_ == 0) {
      prctl(PR_SET_PDEATHSIG, SIGTERM);  // never outlive a test that crashed
      close(fds[0]);
      int devnull = open("/dev/null", O_RDWR);
      dup2(devnull, 0);
      dup2(devnull, 1);
      dup2(devnull, 2);
      std::string fd = std::to_string(fds[1]);
      execl("/usr/bin/Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "1024x768x24",
            "-nolisten", "tcp", "-noreset", static_cast<char*>(nullptr));
      _exit(127);
    }
    close(fds[1]);
    // The server writes its display number once it accepts connections.
    std::string number;
    pollfd p = {fds[0], POLLIN, 0};
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (number.find('\n') == std::string::npos && std::chrono::steady_clock::now() < deadline) {
      if (poll(&p, 1, 100) <= 0) continue;
      char buf[32];
      ssize_t n = read(fds[0], buf, sizeof buf);
      if (n <= 0) break;
      number.append(buf, size_t(n));
    }
    close(fds[0]);
    if (number.find('\n') != std::string::npos) display_ = ":" + number.substr(0, number.find('\n'));
  }
  ~PrivateXServer() {
    if (pid_ > 0) {
      kill(pid_, SIGTERM);
      waitpid(pid_, nullptr, 0);
    }
  }
  const std::string& Display() const { return display_; }  // empty if it did not start

 private:
  pid_t pid_ = -1;
  std::string display_;
};

class InputE2eTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_FALSE(server_.Display().empty()) << "Xvfb did not start";
    env_ = EnvironmentWithout({"DISPLAY", "WAYLAND_DISPLAY", "XAUTHORITY"});
    env_.push_back("DISPLAY=" + server_.Display());
  }

  // Runs xdotool with these arguments on our server; its standard output.
  std::string Xdotool(const std::vector<std::string>& args) {
    std::vector<std::string> argv = {"/usr/bin/xdotool"};
    argv.insert(argv.end(), args.begin(), args.end());
    ChildResult r = RunChild(argv, env_, ".", "", 15);
    EXPECT_EQ(r.status, 0) << "xdotool failed: " << r.err;
    return r.out;
  }

  // The probe's window, focused (there is no window manager to do it).
  std::string FocusWindow() {
    std::string id = Xdotool({"search", "--sync", "--onlyvisible", "--name", kVtGameTitle});
    id = id.substr(0, id.find('\n'));
    Xdotool({"windowfocus", "--sync", id});
    return id;
  }

  // The probe's record, each line between newlines; positions below index into it.
  static std::string Record(Spawned& probe) { return "\n" + probe.Output(); }

  // Polls the record until `line` appears after position `from`; the position of the
  // newline that ends it, so a later search from there finds only later lines.
  size_t WaitForLine(Spawned& probe, const std::string& line, size_t from = 0) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(15);
    for (;;) {
      std::string out = Record(probe);
      size_t at = out.find("\n" + line + "\n", from);
      if (at != std::string::npos) return at + 1 + line.size();
      if (std::chrono::steady_clock::now() > deadline) {
        ADD_FAILURE() << "no line \"" << line << "\" in:\n" << out;
        return std::string::npos;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
  }

  // Lines of the record between positions `from` and `to` with the given first word.
  // Hit lines lose their last field (whether the key was still down at that update).
  static std::vector<std::string> Lines(const std::string& out, const std::string& word,
                                        size_t from, size_t to) {
    std::vector<std::string> lines;
    std::istringstream in(out.substr(std::min(from, out.size()), to - std::min(from, to)));
    for (std::string l; std::getline(in, l);) {
      if (!l.starts_with(word + " ")) continue;
      if (word == "hit") l = l.substr(0, l.rfind(' '));
      lines.push_back(l);
    }
    return lines;
  }

  PrivateXServer server_;
  std::vector<std::string> env_;
  TempDir cwd_;
};

}  // namespace

TEST_F(InputE2eTest, KeysCharactersAndMouseReachTheInputDevice) {
  Spawned probe({std::string(VT_TEST_BIN_DIR) + "/input_probe"}, env_, cwd_.path());
  WaitForLine(probe, "ready");
  std::string id = FocusWindow();

  // Keys: letters (with Shift), an arrow, Backspace, keypad plus, semicolon; Alt sends
  // nothing. A press and its release may fall within one update; the hit still counts.
  Xdotool({"key", "--delay", "30", "a", "shift+b", "Left", "BackSpace", "alt", "KP_Add",
           "semicolon"});
  size_t keys = WaitForLine(probe, "char 59");
  std::string out = Record(probe);
  // Hits print in code order within an update, so compare them as a set.
  std::vector<std::string> hits = Lines(out, "hit", 0, keys);
  std::sort(hits.begin(), hits.end());
  const std::vector<std::string> expectedHits = {"hit 107 1", "hit 16 1", "hit 186 1",
                                                 "hit 37 1",  "hit 65 1", "hit 66 1",
                                                 "hit 8 1"};
  EXPECT_EQ(hits, expectedHits) << out;
  const std::vector<std::string> chars = {"char 97", "char 66", "char 65573",
                                          "char 8",  "char 43", "char 59"};
  EXPECT_EQ(Lines(out, "char", 0, keys), chars) << out;

  // Mouse: a left click where the pointer is (the left button is touch point 0 too),
  // then a right click elsewhere: X button 3, host button 1, key code 2.
  Xdotool({"mousemove", "--window", id, "--sync", "100", "50"});
  size_t moved = WaitForLine(probe, "move 100 50", keys);
  Xdotool({"click", "1"});
  size_t left = WaitForLine(probe, "press 0 100 50", moved);
  Xdotool({"mousemove", "--window", id, "--sync", "200", "120", "click", "3"});
  size_t right = WaitForLine(probe, "press 1 200 120", left);
  out = Record(probe);
  hits = Lines(out, "hit", moved, left);
  std::sort(hits.begin(), hits.end());
  EXPECT_EQ(hits, (std::vector<std::string>{"hit 1 1", "hit 384 1"})) << out;
  EXPECT_EQ(Lines(out, "hit", left, right), std::vector<std::string>{"hit 2 1"}) << out;

  // A key held while the window is replaced is released in the device.
  Xdotool({"keydown", "Left"});
  size_t held = WaitForLine(probe, "hit 37 1 1", right);
  Xdotool({"key", "F11"});
  WaitForLine(probe, "recreated 0", held);
  Xdotool({"keyup", "Left"});

  // The new window works the same; Escape ends the probe normally.
  FocusWindow();
  Xdotool({"key", "--delay", "30", "z", "Escape"});
  EXPECT_EQ(probe.Wait(15), 0) << probe.Output();
  EXPECT_NE(probe.Output().find("\nhit 90 1 "), std::string::npos) << probe.Output();
}
