// VtGame: the abstract host. It holds the delegate, the update rate and the started and
// suspended state, forwards every call to the delegate through a guarded dispatch, and
// offers files, paths, saved state and the date. Everything runs on the main thread.
#pragma once

#include <cstdio>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <vector>

#include "host/vt_object.h"
#include "host/vt_string.h"

// Host event codes: the `event` argument of the delegate's event operations.
enum VtGameEvent {
  EVENT_KEY_DOWN = 1,
  EVENT_KEY_UP = 2,
  EVENT_KEY_CHAR = 3,
  EVENT_MOUSE_DOWN = 4,
  EVENT_MOUSE_UP = 5,
  EVENT_MOUSE_MOVE = 6,
  EVENT_TOUCH_DOWN = 7,
  EVENT_TOUCH_UP = 8,
  EVENT_TOUCH_MOVE = 9,
  EVENT_MOTION_ACCEL = 10,
};

// Key codes the host itself produces.
constexpr int KEY_BACK = 416;
constexpr int KEY_CLOSE = 432;

class VtGameDelegate {
 public:
  virtual ~VtGameDelegate() = default;
  virtual void StartGame() {}
  virtual void SuspendGame() {}
  virtual void ResumeGame() {}
  virtual void UpdateGame() {}
  virtual void RenderGame() {}
  virtual void KeyEvent(int /*event*/, int /*data*/) {}
  virtual void MouseEvent(int /*event*/, int /*data*/, float /*x*/, float /*y*/) {}
  virtual void TouchEvent(int /*event*/, int /*data*/, float /*x*/, float /*y*/) {}
  virtual void MotionEvent(int /*event*/, int /*data*/, float /*x*/, float /*y*/, float /*z*/) {}
  virtual void DiscardGraphics() {}
};

class VtDisplayMode : public Object {
 public:
  VtDisplayMode(int w, int h) : width(w), height(h) {}
  int width;
  int height;
};

// Whole-file buffers from the loaders are malloc'd; the caller owns them.
struct VtFreeDeleter {
  void operator()(void* p) const { std::free(p); }
};
using VtBuffer = std::unique_ptr<uint8_t[], VtFreeDeleter>;

// The sound readers live with the audio device; it registers them here so that the host
// can dispatch by file ending without depending on the layer above it.
using VtAudioReader = VtBuffer (*)(std::FILE* file, int* length, int* channels, int* format,
                                   int* hertz);
void vtSetAudioReaders(VtAudioReader wav, VtAudioReader ogg);

// +1 for every window (and OpenGL context) the host makes: a texture made under an older
// number belongs to a context that is gone.
extern int vtGraphicsSeq;

// Images declaring more are refused before anything is decoded: far above the game's own
// pictures, far below a size that would take seconds and gigabytes.
constexpr int kVtMaxImageSide = 8192;
constexpr long kVtMaxImagePixels = 4096L * 4096L;
// Nor may an image declare more pixels per byte of its file than any of the decoder's
// formats can pack (a run or a dictionary code stands for at most a few thousand).
constexpr long kVtMaxImageExpansion = 4096;
// The image decoder of LoadImageData, from an open file's current position.
VtBuffer vtLoadImage(std::FILE* file, int* width, int* height, int* depth);

class VtGame {
 public:
  VtGame();
  virtual ~VtGame();

  static VtGame* _game;  // the one instance; the constructor sets it

  virtual void SetDelegate(std::shared_ptr<VtGameDelegate> d) { delegate = std::move(d); }
  virtual std::shared_ptr<VtGameDelegate> Delegate() { return delegate; }
  virtual void SetKeyboardEnabled(bool enabled) { keyboardEnabled = enabled; }
  virtual bool KeyboardEnabled() { return keyboardEnabled; }
  virtual void SetUpdateRate(int rate) { updateRate = rate; }
  virtual int UpdateRate() { return updateRate; }
  virtual bool Started() { return started; }
  virtual bool Suspended() { return suspended; }
  virtual int Millisecs() { return 0; }
  virtual void GetDate(std::vector<int>& date);
  // Writes the state file: 0, or -1 when it cannot be opened (a read-only profile is one),
  // -2 when the write fails. The first failure of a run is reported on standard error.
  virtual int SaveState(const String& state);
  virtual String LoadState();
  virtual String LoadString(const String& path);
  virtual int CountJoysticks(bool /*update*/) { return 0; }
  // joyx, joyy, joyz: 2 floats each; buttons: 32 bools.
  virtual bool PollJoystick(int /*port*/, float* /*joyx*/, float* /*joyy*/, float* /*joyz*/,
                            bool* /*buttons*/) {
    return false;
  }
  virtual void OpenUrl(const String& /*url*/) {}
  virtual void SetMouseVisible(bool /*visible*/) {}
  virtual int GetDeviceWidth() { return 0; }
  virtual int GetDeviceHeight() { return 0; }
  virtual void SetDeviceWindow(int /*width*/, int /*height*/, int /*flags*/) {}
  virtual std::vector<std::shared_ptr<VtDisplayMode>> GetDisplayModes() { return {}; }
  virtual std::shared_ptr<VtDisplayMode> GetDesktopMode() { return nullptr; }
  virtual void SetSwapInterval(int /*interval*/) {}
  // Asked by a render pass whose picture would be the one the window shows already: true
  // when the host keeps showing it instead, so the pass draws nothing and no swap follows.
  virtual bool KeepShownFrame() { return false; }
  // "vantix://data/", "vantix://internal/" and "vantix://external/" map to folders beside
  // the executable; another "vantix:" name maps to nothing; any other path stays as it is.
  virtual String PathToFilePath(const String& path);
  // nullptr when the path maps to no file or the open fails.
  virtual std::FILE* OpenFile(const String& path, const String& mode);
  // The whole file; nullptr when it cannot be opened.
  virtual VtBuffer LoadData(const String& path, int* length);
  // Pixels as the file has them (depth 1 to 4 bytes), rows top to bottom; none for a file
  // that is not an image or declares a size beyond the limits below.
  virtual VtBuffer LoadImageData(const String& path, int* width, int* height, int* depth);
  // By file ending (".wav", ".ogg", any case) through the registered readers.
  virtual VtBuffer LoadAudioData(const String& path, int* length, int* channels, int* format,
                                 int* hertz);
  [[noreturn]] virtual void Die(const ThrowableObject& ex);

  // Guarded dispatch to the delegate.
  virtual void StartGame();
  virtual void SuspendGame();
  virtual void ResumeGame();
  virtual void UpdateGame();
  virtual void RenderGame();
  virtual void KeyEvent(int event, int data);
  virtual void MouseEvent(int event, int data, float x, float y);
  virtual void TouchEvent(int event, int data, float x, float y);
  virtual void MotionEvent(int event, int data, float x, float y, float z);
  virtual void DiscardGraphics();

  // The state file, relative to the working directory.
  static const char* const kStateFile;  // "./.vantixstate"

 protected:
  std::shared_ptr<VtGameDelegate> delegate;
  bool keyboardEnabled = false;
  int updateRate = 0;
  bool started = false;
  bool suspended = false;
  String baseDir;      // the executable's folder, found on first use
  String internalDir;

 private:
  template <typename F>
  void Guarded(F&& call);
};

// The save failure's line on standard error: game title, profile path, reason.
extern const char* const kVtSaveFailed;    // "%s: the profile %s cannot be saved: %s"
extern const char* const kVtSaveReadOnly;  // "it is read-only, so it is left as it is ..."
// The next save failure is reported again (tests).
void vtResetSaveReport();
