// gxtkAudio: the OpenAL mixer. 33 channels (0 to 31 effects, 32 music), each with a source
// made on first use; samples are whole decoded files in one OpenAL buffer, music included.
//
// A released sample's buffer goes on `discarded` and is deleted by the next load or play,
// once no source has it attached any more. Without an OpenAL device every call still runs
// and every AL call fails quietly, so the game goes on silent. Main thread only.
#pragma once

#include <AL/alc.h>
#include <cstdint>
#include <memory>
#include <vector>

#include "host/vt_object.h"
#include "host/vt_string.h"

// Start-up messages, printed as they are.
extern const char* const kAudioOpenDeviceFailed;     // "OpenAl error: alcOpenDevice failed: ..."
extern const char* const kAudioCreateContextFailed;  // "OpenAl error: alcCreateContext failed"
extern const char* const kAudioMakeCurrentFailed;    // "OpenAl error: alcMakeContextCurrent failed"

constexpr int kAudioChannels = 33;
constexpr int kMusicChannel = 32;

class gxtkSample : public Object {
 public:
  ~gxtkSample() override;  // a buffer still held goes on `discarded`
  virtual int Discard();

  uint32_t buffer = 0;  // OpenAL buffer name; 0 for none
};

struct gxtkChannel {
  uint32_t source = 0;                 // OpenAL source; 0 while the channel has none
  std::shared_ptr<gxtkSample> sample;  // the sample last started here
  int flags = 0;                       // non-zero: looping
  int state = 0;                       // 0 stopped, 1 playing, 2 paused

  uint32_t AL_Source();
};

class gxtkAudio : public Object {
 public:
  gxtkAudio();
  // Closes the OpenAL device (so a file-writing backend finishes its output).
  ~gxtkAudio() override;

  static gxtkAudio* audio;  // the one device; set by the constructor

  virtual int Suspend();
  virtual int Resume();
  virtual std::shared_ptr<gxtkSample> LoadSample(const String& path);
  virtual bool LoadSample(gxtkSample* sample, const String& path);
  virtual int PlaySample(std::shared_ptr<gxtkSample> sample, int channel, int flags);
  virtual int StopChannel(int channel);
  virtual int PauseChannel(int channel);
  virtual int ResumeChannel(int channel);
  virtual int ChannelState(int channel);
  virtual int SetVolume(int channel, float volume);
  virtual int SetPan(int channel, float pan);
  virtual int SetRate(int channel, float rate);
  virtual int PlayMusic(const String& path, int flags);
  virtual int StopMusic();
  virtual int PauseMusic();
  virtual int ResumeMusic();
  virtual int MusicState();
  virtual int SetMusicVolume(float volume);

  ALCdevice* alDevice = nullptr;
  ALCcontext* alContext = nullptr;
  gxtkChannel channels[kAudioChannels];
};

// Buffers of released samples still to delete, oldest first.
extern std::vector<uint32_t>& discarded;

// Detaches buffers from sources that have finished and deletes every discarded buffer that
// no source holds any more; the rest stay queued for the next try.
void FlushDiscarded();

// Resets the unit's globals (`audio`, `discarded`) and registers the sound readers.
void audioDeviceInit();
