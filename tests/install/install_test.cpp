// The game as a player or a packager installs it: the layout below any prefix with its menu
// entry, icons, metainfo and manual; the launcher that keeps the profile in the player's
// data folder; the installed game on an X server of its own, driven by real key presses;
// and the Debian packages, linted and installed with apt.
#include <gtest/gtest.h>

#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "support/test_support.h"

// Last: Xlib defines macros with common names.
#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace fs = std::filesystem;

namespace {

const std::string kBuild = VT_BUILD_DIR;
const std::string kAppId = VT_APP_ID;
const std::string kLauncherDir = VT_LAUNCHER_DIR;
const std::vector<int> kIconSizes = {16, 32, 48, 64, 128, 256};

std::vector<std::string> Env() { return EnvironmentWithout({}); }

ChildResult Exec(const std::vector<std::string>& argv, double timeoutSeconds = 120,
                const std::vector<std::string>& env = Env(), const std::string& cwd = ".") {
  return RunChild(argv, env, cwd, "", timeoutSeconds);
}

bool Contains(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

void InstallInto(const std::string& prefix) {
  auto r = Exec({VT_CMAKE, "--install", kBuild, "--prefix", prefix});
  ASSERT_EQ(r.status, 0) << r.out << r.err;
}

// Width and height from a PNG's header.
std::pair<int, int> PngSize(const std::string& path) {
  std::string b = ReadFile(path);
  if (b.size() < 24 || b.compare(1, 3, "PNG") != 0) return {0, 0};
  auto be32 = [&](size_t at) {
    return int((uint8_t(b[at]) << 24) | (uint8_t(b[at + 1]) << 16) | (uint8_t(b[at + 2]) << 8) |
               uint8_t(b[at + 3]));
  };
  return {be32(16), be32(20)};
}

bool IsExecutable(const std::string& path) { return access(path.c_str(), X_OK) == 0; }

// Every regular file below `dir` named `name`.
std::vector<std::string> FilesNamed(const std::string& dir, const std::string& name) {
  std::vector<std::string> found;
  for (auto& e : fs::recursive_directory_iterator(dir))
    if (e.is_regular_file() && e.path().filename() == name) found.push_back(e.path());
  return found;
}

}  // namespace

TEST(InstallTest, PrefixHoldsTheGameLauncherMenuEntryIconsAndManual) {
  TempDir root;
  const std::string p = root.path() + "/a prefix";  // spaces must survive every file
  ASSERT_NO_FATAL_FAILURE(InstallInto(p));

  // Only the usual top-level folders: no headers, test programs or libraries slip in.
  for (auto& e : fs::directory_iterator(p)) {
    std::string top = e.path().filename();
    EXPECT_TRUE(top == "bin" || top == "games" || top == "lib" || top == "share") << top;
  }
  const std::string launcher = p + "/" + kLauncherDir + "/hatchwarden";
  EXPECT_TRUE(IsExecutable(launcher));
  EXPECT_TRUE(IsExecutable(p + "/lib/hatchwarden/hatchwarden"));
  EXPECT_TRUE(fs::is_regular_file(p + "/lib/hatchwarden/data/common/bandwidth.png"));
  EXPECT_TRUE(fs::is_regular_file(p + "/share/man/man6/hatchwarden.6.gz"));
  EXPECT_TRUE(fs::is_regular_file(p + "/share/doc/hatchwarden/copyright"));

  for (int s : kIconSizes) {
    std::string icon = p + "/share/icons/hicolor/" + std::to_string(s) + "x" +
                       std::to_string(s) + "/apps/" + kAppId + ".png";
    EXPECT_EQ(PngSize(icon), std::make_pair(s, s)) << icon;
  }

  const std::string desktop = p + "/share/applications/" + kAppId + ".desktop";
  const std::string metainfo = p + "/share/metainfo/" + kAppId + ".metainfo.xml";
  std::string entry = ReadFile(desktop);
  // Quoted, as the prefix holds a blank.
  EXPECT_TRUE(Contains(entry, "\nExec=\"" + launcher + "\"\n")) << entry;
  EXPECT_TRUE(Contains(entry, "\nCategories=Game;ArcadeGame;\n")) << entry;
  EXPECT_TRUE(Contains(entry, "\nIcon=" + kAppId + "\n")) << entry;

  auto d = Exec({"/usr/bin/desktop-file-validate", desktop});
  EXPECT_EQ(d.status, 0) << d.out << d.err;
  EXPECT_EQ(d.out + d.err, "");
  auto m = Exec({"/usr/bin/appstreamcli", "validate", "--no-net", metainfo});
  EXPECT_EQ(m.status, 0) << m.out << m.err;
  std::string meta = ReadFile(metainfo);
  EXPECT_TRUE(Contains(meta, "<launchable type=\"desktop-id\">" + kAppId +
                                 ".desktop</launchable>"));
  // Every screenshot it names is one of ours, ready to publish.
  int shots = 0;
  for (size_t at = 0; (at = meta.find("<image>", at)) != std::string::npos; ++shots) {
    size_t end = meta.find("</image>", at);
    std::string url = meta.substr(at + 7, end - at - 7);
    std::string file = std::string(VT_SOURCE_DIR) + "/packaging/screenshots/" +
                       url.substr(url.rfind('/') + 1);
    EXPECT_GE(PngSize(file).first, 1024) << url;
    at = end;
  }
  EXPECT_GE(shots, 1);

  if (!VT_WITH_SCORES) return;
  // The service's unit names the installed program with options the program has.
  const std::string service = p + "/bin/hatchwarden-scores";
  EXPECT_TRUE(IsExecutable(service));
  // The replay verifier beside it, where the service looks by default.
  EXPECT_TRUE(IsExecutable(p + "/bin/hatchwarden-verify"));
  EXPECT_TRUE(fs::is_regular_file(p + "/share/man/man8/hatchwarden-scores.8.gz"));
  std::string unit = ReadFile(p + "/lib/systemd/system/hatchwarden-scores.service");
  EXPECT_TRUE(Contains(unit, "\nExecStart=\"" + service + "\" --listen ${HATCHWARDEN_SCORES_LISTEN}"
                             " --database ${HATCHWARDEN_SCORES_DATABASE}\n"))
      << unit;
  EXPECT_TRUE(Contains(unit, "\nEnvironment=HATCHWARDEN_SCORES_LISTEN=127.0.0.1:8617\n"));
  EXPECT_TRUE(Contains(unit, "\nDynamicUser=yes\n"));
  auto v = Exec({"/usr/bin/systemd-analyze", "verify", "--man=no",
                 p + "/lib/systemd/system/hatchwarden-scores.service"});
  EXPECT_EQ(v.status, 0) << v.out << v.err;
  EXPECT_EQ(v.out + v.err, "");
  auto help = Exec({service, "--help"});
  EXPECT_EQ(help.status, 0);
  EXPECT_TRUE(Contains(help.out, "--listen ADDRESS:PORT")) << help.out;
  EXPECT_TRUE(Contains(help.out, "--database DB")) << help.out;
}

// The launcher with a stand-in game that reports its working folder and arguments.
class LauncherTest : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::create_directories(tree_.path() + "/bin");
    fs::create_directories(tree_.path() + "/lib/hatchwarden");
    fs::copy_file(kBuild + "/packaging/hatchwarden", launcher_);
    WriteFile(tree_.path() + "/lib/hatchwarden/hatchwarden",
              "#!/bin/sh\npwd\nfor a in \"$@\"; do printf '[%s]\\n' \"$a\"; done\n");
    fs::permissions(tree_.path() + "/lib/hatchwarden/hatchwarden", fs::perms::owner_all,
                    fs::perm_options::add);
    fs::create_directories(home_);
  }

  ChildResult Launch(const std::vector<std::string>& vars, const std::string& program = "",
                     const std::vector<std::string>& args = {}) {
    std::vector<std::string> argv = {program.empty() ? launcher_ : program};
    argv.insert(argv.end(), args.begin(), args.end());
    std::vector<std::string> env = {"PATH=/usr/bin:/bin"};
    env.insert(env.end(), vars.begin(), vars.end());
    return RunChild(argv, env, cwd_.path(), "", 20);
  }

  TempDir tree_, cwd_;
  const std::string launcher_ = tree_.path() + "/bin/hatchwarden";
  const std::string home_ = tree_.path() + "/home";
};

TEST_F(LauncherTest, StartsTheGameInTheDataFolderWithItsArguments) {
  const std::string fallback = home_ + "/.local/share/hatchwarden";
  const std::string own = tree_.path() + "/my data/not yet/made";
  struct Case {
    const char* name;
    std::vector<std::string> env;
    std::string folder;
  } cases[] = {
      {"absolute, made with its parents", {"HOME=" + home_, "XDG_DATA_HOME=" + own},
       own + "/hatchwarden"},
      {"unset", {"HOME=" + home_}, fallback},
      {"empty", {"HOME=" + home_, "XDG_DATA_HOME="}, fallback},
      {"relative, ignored", {"HOME=" + home_, "XDG_DATA_HOME=rel/data"}, fallback},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto r = Launch(c.env, "", {"two words", "", "-x"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, c.folder + "\n[two words]\n[]\n[-x]\n");
    EXPECT_TRUE(fs::is_directory(c.folder));
  }
  // Nothing is made in the folder it was started from.
  EXPECT_TRUE(fs::is_empty(cwd_.path()));
}

TEST_F(LauncherTest, FindsTheGameThroughASymlink) {
  fs::create_directories(tree_.path() + "/links");
  fs::create_symlink(launcher_, tree_.path() + "/links/hw");
  auto r = Launch({"HOME=" + home_}, tree_.path() + "/links/hw");
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, home_ + "/.local/share/hatchwarden\n");
}

TEST_F(LauncherTest, WithoutAnyHomeItSaysSoAndStartsNothing) {
  auto r = Launch({"XDG_DATA_HOME=relative"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, "");
  EXPECT_TRUE(Contains(r.err, "neither XDG_DATA_HOME nor HOME is set")) << r.err;
  EXPECT_TRUE(fs::is_empty(cwd_.path()));
}

// ---- the installed game on a real X server ----------------------------------------------

namespace {

// An Xvfb of our own, so no other test's window can take the focus from the game.
class OwnXServer {
 public:
  OwnXServer()
      : server_({"/usr/bin/Xvfb", "-displayfd", "1", "-screen", "0", "1024x768x24", "-nolisten",
                 "tcp", "-noreset"},
                Env(), "/") {
    // The server writes its display number on a line of its own once it accepts clients.
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (display_.empty() && std::chrono::steady_clock::now() < deadline) {
      std::string out = server_.Output();
      for (size_t at = 0, end; (end = out.find('\n', at)) != std::string::npos; at = end + 1) {
        std::string line = out.substr(at, end - at);
        if (!line.empty() && line.find_first_not_of("0123456789") == std::string::npos)
          display_ = ":" + line;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
  }
  ~OwnXServer() {
    kill(server_.pid(), SIGTERM);
    server_.Wait(10);
  }
  const std::string& Display() const { return display_; }

 private:
  Spawned server_;
  std::string display_;
};

}  // namespace

TEST(InstalledGameTest, KeepsTheProfileInTheDataFolderAndNowhereElse) {
  OwnXServer x;
  ASSERT_FALSE(x.Display().empty()) << "Xvfb did not start";
  TempDir root, cwd, data, home;
  const std::string prefix = root.path() + "/prefix";
  ASSERT_NO_FATAL_FAILURE(InstallInto(prefix));

  auto env = EnvironmentWithout({"DISPLAY", "WAYLAND_DISPLAY", "XAUTHORITY", "HOME",
                                 "XDG_DATA_HOME", "ALSOFT_DRIVERS"});
  for (std::string v : {"DISPLAY=" + x.Display(), "HOME=" + home.path(),
                        "XDG_DATA_HOME=" + data.path(), std::string("ALSOFT_DRIVERS=null")})
    env.push_back(v);
  auto xdotool = [&](std::vector<std::string> args) {
    args.insert(args.begin(), "/usr/bin/xdotool");
    return RunChild(args, env, ".", "", 15);
  };

  Spawned game({prefix + "/" + kLauncherDir + "/hatchwarden"}, env, cwd.path());
  auto found = xdotool({"search", "--sync", "--onlyvisible", "--name", "Hatchwarden"});
  ASSERT_EQ(found.status, 0) << game.Output();
  std::string window = found.out.substr(0, found.out.find('\n'));
  ASSERT_EQ(xdotool({"windowfocus", "--sync", window}).status, 0);

  // The launcher became the game, in the data folder.
  const std::string folder = data.path() + "/hatchwarden";
  EXPECT_EQ(fs::read_symlink("/proc/" + std::to_string(game.pid()) + "/cwd"), folder);

  // A flow that saves: end the loading screen with fire once its warning is up, go down
  // twice to "Options", open it and leave it with the back key, which saves the profile.
  Display* dpy = XOpenDisplay(x.Display().c_str());
  ASSERT_NE(dpy, nullptr);
  const Window win = std::stoul(window);
  auto loading = [&] {  // the loading screen fills the window with its beige
    XImage* im = XGetImage(dpy, win, 4, 4, 1, 1, AllPlanes, ZPixmap);
    if (!im) return false;
    unsigned long p = XGetPixel(im, 0, 0);
    XDestroyImage(im);
    int r = int(p >> 16 & 255), g = int(p >> 8 & 255), b = int(p & 255);
    return std::abs(r - 180) < 12 && std::abs(g - 160) < 12 && std::abs(b - 120) < 12;
  };
  auto waitFor = [](auto&& done, int seconds) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    while (!done() && std::chrono::steady_clock::now() < deadline)
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    return done();
  };
  // The screens read whether a key is held at an update, and a busy machine may run few
  // of them: each key is held, then released, long enough for several. Holding longer is
  // harmless, as every menu waits for the release before it acts again.
  auto press = [&](const char* key) {
    EXPECT_EQ(xdotool({"keydown", key}).status, 0) << key;
    std::this_thread::sleep_for(std::chrono::milliseconds(350));
    EXPECT_EQ(xdotool({"keyup", key}).status, 0) << key;
    std::this_thread::sleep_for(std::chrono::milliseconds(350));
  };
  // The menu entry names the window's class, so desktops match the two.
  XClassHint hint{};
  ASSERT_NE(XGetClassHint(dpy, win, &hint), 0);
  EXPECT_TRUE(Contains(ReadFile(prefix + "/share/applications/" + kAppId + ".desktop"),
                       std::string("\nStartupWMClass=") + hint.res_class + "\n"))
      << hint.res_class;
  XFree(hint.res_name);
  XFree(hint.res_class);

  ASSERT_TRUE(waitFor(loading, 20)) << game.Output();
  std::this_thread::sleep_for(std::chrono::milliseconds(1500));  // the warning's first second
  press("space");  // missed, loading still ends by itself after ten seconds
  ASSERT_TRUE(waitFor([&] { return !loading(); }, 40)) << game.Output();
  XCloseDisplay(dpy);
  for (const char* key : {"Down", "Down", "Return", "Escape"}) press(key);
  const std::string profile = folder + "/.vantixstate";
  EXPECT_TRUE(waitFor([&] { return fs::exists(profile); }, 10)) << game.Output();

  press("F4");  // quits at once
  EXPECT_EQ(game.Wait(15), 0) << game.Output();
  EXPECT_EQ(FilesNamed(root.path(), ".vantixstate").size(), 0u);
  EXPECT_EQ(FilesNamed(cwd.path(), ".vantixstate").size(), 0u);
  EXPECT_EQ(FilesNamed(home.path(), ".vantixstate").size(), 0u);
  EXPECT_EQ(FilesNamed(data.path(), ".vantixstate"), std::vector<std::string>{profile});
}

// ---- the Debian packages ------------------------------------------------------------------

namespace {

bool PackageInstalled(const std::string& name) {
  auto r = Exec({"/usr/bin/dpkg-query", "-W", "-f=${Status}", name});
  return r.status == 0 && Contains(r.out, "install ok installed");
}

// Purges the packages when the test ends, however it ends.
ChildResult PurgePackages() {
  return Exec({"/usr/bin/apt-get", "purge", "-y", "-q", "-o", "DPkg::Lock::Timeout=300",
               "hatchwarden", "hatchwarden-scores"},
              300);
}
struct Purge {
  ~Purge() { PurgePackages(); }
};

}  // namespace

TEST(PackageTest, BuildsLintCleanAndInstallsWithApt) {
  TempDir out;
  auto c = Exec({VT_CPACK, "--config", kBuild + "/CPackConfig.cmake", "-B", out.path()}, 400);
  ASSERT_EQ(c.status, 0) << c.out << c.err;
  std::vector<std::string> debs;
  std::string game, scores;
  for (auto& e : fs::directory_iterator(out.path())) {
    std::string name = e.path().filename();
    if (e.path().extension() != ".deb") continue;
    debs.push_back(e.path());
    (name.starts_with("hatchwarden_") ? game : scores) = e.path();
  }
  ASSERT_EQ(debs.size(), VT_WITH_SCORES ? 2u : 1u);
  ASSERT_FALSE(game.empty());
  if (VT_WITH_SCORES) {
    ASSERT_TRUE(scores.find("/hatchwarden-scores_") != std::string::npos) << scores;
  }

  // Its dependencies come from the libraries the game really links.
  std::string depends = Exec({"/usr/bin/dpkg-deb", "-f", game, "Depends"}).out;
  for (const char* lib : {"libc6", "libglfw3", "libopenal1"})
    EXPECT_TRUE(Contains(depends, lib)) << depends;
  if (VT_WITH_SCORES) {
    std::string sdeps = Exec({"/usr/bin/dpkg-deb", "-f", scores, "Depends"}).out;
    EXPECT_TRUE(Contains(sdeps, "libsqlite3")) << sdeps;
    EXPECT_FALSE(Contains(sdeps, "libglfw3")) << sdeps;
  }

  std::vector<std::string> lint = {"/usr/bin/lintian", "--fail-on", "error"};
  lint.insert(lint.end(), debs.begin(), debs.end());
  auto l = Exec(lint, 400);
  EXPECT_EQ(l.status, 0) << l.out << l.err;
  EXPECT_FALSE(Contains("\n" + l.out, "\nE: ")) << l.out;

  if (geteuid() != 0) GTEST_SKIP() << "installing the package needs root";
  if (PackageInstalled("hatchwarden") || PackageInstalled("hatchwarden-scores"))
    GTEST_SKIP() << "a hatchwarden package is installed on this machine already; left alone";
  Purge purge;
  std::vector<std::string> apt = {"/usr/bin/apt-get", "install", "-y", "-q", "--no-install-recommends",
                                  "-o", "DPkg::Lock::Timeout=300"};
  for (auto& d : debs) apt.push_back(d);
  auto env = EnvironmentWithout({"DEBIAN_FRONTEND"});
  env.push_back("DEBIAN_FRONTEND=noninteractive");
  auto a = Exec(apt, 400, env);
  ASSERT_EQ(a.status, 0) << a.out << a.err;
  EXPECT_TRUE(PackageInstalled("hatchwarden"));
  const std::string launcher = "/usr/" + kLauncherDir + "/hatchwarden";
  EXPECT_TRUE(Contains(ReadFile("/usr/share/applications/" + kAppId + ".desktop"),
                       "\nExec=" + launcher + "\n"));
  // The stripped, installed game still loads all its libraries and starts.
  auto quiet = EnvironmentWithout({"DISPLAY", "WAYLAND_DISPLAY", "XDG_DATA_HOME"});
  quiet.push_back("XDG_DATA_HOME=" + out.path());
  auto g = Exec({launcher}, 30, quiet, out.path());
  EXPECT_EQ(g.status, 255) << g.out << g.err;
  EXPECT_TRUE(Contains(g.out, "needs a display")) << g.out;

  auto p = PurgePackages();
  EXPECT_EQ(p.status, 0) << p.out << p.err;
  EXPECT_FALSE(fs::exists(launcher));
  EXPECT_FALSE(fs::exists("/usr/lib/hatchwarden"));
}
