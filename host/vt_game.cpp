#include "host/vt_game.h"

#include <cstring>
#include <ctime>
#include <unistd.h>
#include <string>

#include "host/vt_runtime.h"

int vtGraphicsSeq = 0;
VtGame* VtGame::_game = nullptr;
const char* const VtGame::kStateFile = "./.vantixstate";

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

int VtGame::SaveState(const String& state) {
  // Written beside the state file and renamed over it, so a crash or a full disk in the
  // middle of a save leaves the previous save whole instead of a truncated file.
  std::string tmp = std::string(kStateFile) + ".tmp";
  std::FILE* f = std::fopen(tmp.c_str(), "wb");
  if (!f) return -1;
  std::string bytes = state.ToUtf8();
  bool ok = bytes.empty() || std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
  ok = std::fflush(f) == 0 && ok;
  ok = fsync(fileno(f)) == 0 && ok;
  ok = std::fclose(f) == 0 && ok;
  if (!ok || std::rename(tmp.c_str(), kStateFile) != 0) {
    std::remove(tmp.c_str());
    return -2;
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
