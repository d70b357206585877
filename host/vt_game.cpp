#include "host/vt_game.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "host/vt_runtime.h"
#include "host/vt_startup.h"

int vtGraphicsSeq = 0;
VtGame* VtGame::_game = nullptr;
const char* const VtGame::kStateFile = "./.vantixstate";
const char* const kVtSaveFailed = "%s: the profile %s cannot be saved: %s";
const char* const kVtSaveReadOnly = "it is read-only, so it is left as it is and nothing will be saved";

VtGame::VtGame() { _game = this; }

VtGame::~VtGame() {
  if (_game == this) _game = nullptr;
}

// ---- guarded dispatch ------------------------------------------------------------------

template <typename F>
void VtGame::Guarded(F&& call) {
  try {
    call();
  } catch (const ThrowableObject& ex) {
    Die(ex);
  }
}

void VtGame::Die(const ThrowableObject&) {
  vtPrint(String(kVtErrorBanner) + "Uncaught Vantix Exception");
  vtExit(-1);
}

void VtGame::StartGame() {
  if (started) return;
  started = true;
  Guarded([&] { if (delegate) delegate->StartGame(); });
}

void VtGame::SuspendGame() {
  if (!started || suspended) return;
  suspended = true;
  Guarded([&] { if (delegate) delegate->SuspendGame(); });
}

void VtGame::ResumeGame() {
  if (!started || !suspended) return;
  suspended = false;
  Guarded([&] { if (delegate) delegate->ResumeGame(); });
}

void VtGame::UpdateGame() {
  if (!started || suspended) return;
  Guarded([&] { if (delegate) delegate->UpdateGame(); });
}

void VtGame::RenderGame() {
  if (!started) return;
  Guarded([&] { if (delegate) delegate->RenderGame(); });
}

void VtGame::KeyEvent(int event, int data) {
  if (!started) return;
  Guarded([&] { if (delegate) delegate->KeyEvent(event, data); });
}

void VtGame::MouseEvent(int event, int data, float x, float y) {
  if (!started) return;
  Guarded([&] { if (delegate) delegate->MouseEvent(event, data, x, y); });
}

void VtGame::TouchEvent(int event, int data, float x, float y) {
  if (!started) return;
  Guarded([&] { if (delegate) delegate->TouchEvent(event, data, x, y); });
}

void VtGame::MotionEvent(int event, int data, float x, float y, float z) {
  if (!started) return;
  Guarded([&] { if (delegate) delegate->MotionEvent(event, data, x, y, z); });
}

void VtGame::DiscardGraphics() {
  if (!started) return;
  Guarded([&] { if (delegate) delegate->DiscardGraphics(); });
}

// ---- files and saved state -------------------------------------------------------------

std::FILE* VtGame::OpenFile(const String& path, const String& mode) {
  String mapped = PathToFilePath(path);
  if (mapped.Empty()) return nullptr;
  // Our file names are 8-bit: code units go to the file system as UTF-8.
  return std::fopen(mapped.ToUtf8().c_str(), mode.ToUtf8().c_str());
}

VtBuffer VtGame::LoadData(const String& path, int* length) {
  std::FILE* f = OpenFile(path, "rb");
  if (!f) return nullptr;
  std::string bytes;
  char block[4096];
  for (;;) {
    size_t n = std::fread(block, 1, sizeof block, f);
    bytes.append(block, n);
    if (n < sizeof block) break;
  }
  std::fclose(f);
  // One extra byte so an empty file still gives a buffer, not none.
  VtBuffer buf(static_cast<uint8_t*>(std::malloc(bytes.size() + 1)));
  if (!buf) return nullptr;
  if (!bytes.empty()) std::memcpy(buf.get(), bytes.data(), bytes.size());
  if (length) *length = int(bytes.size());
  return buf;
}

String VtGame::LoadString(const String& path) {
  std::FILE* f = OpenFile(path, "rb");
  if (!f) return String();
  String s = String::Load(f);
  std::fclose(f);
  return s;
}

namespace {

// One line on standard error for the first save that fails in a run: the player learns
// that their records are not kept, without a line for every finished game.
bool g_saveFailureReported = false;

void ReportSaveFailure(const char* why) {
  if (g_saveFailureReported) return;
  g_saveFailureReported = true;
  char cwd[4096];
  std::string where = getcwd(cwd, sizeof cwd) ? std::string(cwd) + "/" : std::string();
  std::fprintf(stderr, kVtSaveFailed, kVtGameTitle, (where + (VtGame::kStateFile + 2)).c_str(),
               why);
  std::fputc('\n', stderr);
  std::fflush(stderr);
}

bool WriteAll(int fd, const std::string& bytes) {
  size_t done = 0;
  while (done < bytes.size()) {
    ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += size_t(n);
  }
  return true;
}

// The folder takes no new file but the profile is writable: the profile is rewritten where
// it is and synced. A crash in the middle can damage it, which the atomic way cannot; the
// profile's checksums then repair what they can on the next start.
int SaveInPlace(const std::string& bytes) {
  int fd = ::open(VtGame::kStateFile, O_WRONLY | O_CLOEXEC);
  if (fd < 0) return -1;
  bool ok = WriteAll(fd, bytes) && ftruncate(fd, off_t(bytes.size())) == 0;
  ok = fsync(fd) == 0 && ok;
  ok = ::close(fd) == 0 && ok;
  return ok ? 0 : -2;
}

bool FolderRefused(int err) { return err == EACCES || err == EPERM || err == EROFS; }

}  // namespace

void vtResetSaveReport() { g_saveFailureReported = false; }

int VtGame::SaveState(const String& state) {
  const std::string bytes = state.ToUtf8();
  // A profile the player made read-only is theirs to keep as it is: no save replaces it.
  struct stat st {};
  const bool exists = ::stat(kStateFile, &st) == 0;
  if (exists && ::access(kStateFile, W_OK) != 0) {
    ReportSaveFailure(kVtSaveReadOnly);
    return -1;
  }
  // Written beside the state file and renamed over it, so a crash or a full disk in the
  // middle of a save leaves the previous save whole instead of a truncated file.
  std::string tmp = std::string(kStateFile) + ".tmp";
  int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (fd < 0) {
    int err = errno;
    int r = exists && FolderRefused(err) ? SaveInPlace(bytes) : -1;
    if (r != 0) ReportSaveFailure(std::strerror(exists && FolderRefused(err) ? errno : err));
    return r;
  }
  if (exists) fchmod(fd, st.st_mode & 07777);  // a private profile stays private
  bool ok = WriteAll(fd, bytes);
  ok = fsync(fd) == 0 && ok;
  ok = ::close(fd) == 0 && ok;
  if (!ok) {
    int err = errno;
    std::remove(tmp.c_str());
    ReportSaveFailure(std::strerror(err));
    return -2;
  }
  if (std::rename(tmp.c_str(), kStateFile) != 0) {
    int err = errno;
    std::remove(tmp.c_str());
    int r = exists && FolderRefused(err) ? SaveInPlace(bytes) : -2;
    if (r != 0) ReportSaveFailure(std::strerror(err));
    return r;
  }
  return 0;
}

String VtGame::LoadState() {
  std::FILE* f = std::fopen(kStateFile, "rb");
  if (!f) return String();
  String s = String::Load(f);
  std::fclose(f);
  return s;
}

void VtGame::GetDate(std::vector<int>& date) {
  if (date.empty()) return;
  std::time_t now = std::time(nullptr);
  std::tm tm{};
  localtime_r(&now, &tm);
  const int values[7] = {tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour,
                         tm.tm_min,         tm.tm_sec,     0};
  for (size_t i = 0; i < date.size() && i < 7; ++i) date[i] = values[i];
}
