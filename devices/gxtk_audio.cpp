#include "devices/gxtk_audio.h"

#include <AL/al.h>
#include <AL/alc.h>
#include <dlfcn.h>
#include <cmath>
#include <cstdlib>

#include "devices/audio_readers.h"
#include "host/vt_game.h"
#include "host/vt_runtime.h"

const char* const kAudioOpenDeviceFailed =
    "OpenAl error: alcOpenDevice failed: no sound device, the game runs without sound";
const char* const kAudioCreateContextFailed = "OpenAl error: alcCreateContext failed";
const char* const kAudioMakeCurrentFailed = "OpenAl error: alcMakeContextCurrent failed";

gxtkAudio* gxtkAudio::audio = nullptr;  // the one device, or none before game start
// Never destroyed: samples held by other units' globals still queue here at process exit.
std::vector<uint32_t>& discarded = *new std::vector<uint32_t>();  // buffers to delete

void audioDeviceInit() {
  gxtkAudio::audio = nullptr;
  discarded.clear();
  audioRegisterReaders();
}

namespace {

bool SourceIs(uint32_t source, ALint wanted) {
  ALint state = 0;
  alGetSourcei(source, AL_SOURCE_STATE, &state);
  return state == wanted;
}

ALenum AlFormat(int bytesPerSample, int channels) {
  if (bytesPerSample == 1 && channels == 1) return AL_FORMAT_MONO8;
  if (bytesPerSample == 1 && channels == 2) return AL_FORMAT_STEREO8;
  if (bytesPerSample == 2 && channels == 1) return AL_FORMAT_MONO16;
  if (bytesPerSample == 2 && channels == 2) return AL_FORMAT_STEREO16;
  return 0;  // OpenAL rejects the data
}

}  // namespace

// ---- samples and channels ---------------------------------------------------------------

gxtkSample::~gxtkSample() {
  if (buffer) discarded.push_back(buffer);
}

int gxtkSample::Discard() {
  if (buffer) {
    discarded.push_back(buffer);
    buffer = 0;
  }
  return 0;
}

uint32_t gxtkChannel::AL_Source() {
  if (source) return source;
  alGetError();
  ALuint made = 0;
  alGenSources(1, &made);
  if (alGetError() == AL_NO_ERROR && made) {
    source = made;
    return source;
  }
  source = 0;
  gxtkAudio* dev = gxtkAudio::audio;
  if (!dev) return 0;
  // Out of sources: borrow one from an idle effect channel. A paused channel keeps its
  // source, or its sound could never be resumed.
  for (int i = 0; i < kMusicChannel; ++i) {
    gxtkChannel& other = dev->channels[i];
    if (&other == this || !other.source) continue;
    if (other.state == 1 && SourceIs(other.source, AL_STOPPED)) other.state = 0;
    if (other.state != 0) continue;
    source = other.source;
    other.source = 0;
    return source;
  }
  return 0;
}

void FlushDiscarded() {
  if (discarded.empty()) return;
  if (gxtkAudio* dev = gxtkAudio::audio) {
    // A finished source still holds its buffer, which blocks the deletion.
    for (gxtkChannel& ch : dev->channels) {
      if (ch.state != 0 && ch.source && SourceIs(ch.source, AL_STOPPED)) {
        alSourcei(ch.source, AL_BUFFER, 0);
      }
    }
  }
  std::vector<uint32_t> kept;
  for (uint32_t buffer : discarded) {
    alGetError();
    ALuint name = buffer;
    alDeleteBuffers(1, &name);
    // Still attached to a playing source: try again later. A name OpenAL no longer knows
    // (no context, or already gone) is dropped rather than retried forever.
    if (alGetError() != AL_NO_ERROR && alIsBuffer(name)) kept.push_back(buffer);
  }
  discarded = std::move(kept);
}

// ---- device ------------------------------------------------------------------------------

namespace {

void Silent(const char*, int, const char*, int, const char*, ...) {}

// Without a sound card OpenAL and the ALSA library below it each explain at length on
// standard error why they cannot open one; our own line says all a player needs. A player
// who sets ALSOFT_LOGLEVEL (OpenAL's own switch) gets every message back.
void QuietAudioLibraries() {
  if (std::getenv("ALSOFT_LOGLEVEL")) return;
  setenv("ALSOFT_LOGLEVEL", "0", 0);  // read on OpenAL's first call
  // OpenAL loads the same ALSA library later; its error handler is process-wide.
  if (void* alsa = dlopen("libasound.so.2", RTLD_NOW | RTLD_LOCAL)) {
    using Handler = void (*)(const char*, int, const char*, int, const char*, ...);
    auto set = reinterpret_cast<int (*)(Handler)>(dlsym(alsa, "snd_lib_error_set_handler"));
    if (set) set(Silent);
  }
}

}  // namespace

gxtkAudio::gxtkAudio() {
  audio = this;
  QuietAudioLibraries();
  alDevice = alcOpenDevice(nullptr);
  if (!alDevice) alDevice = alcOpenDevice("Generic Hardware");
  if (!alDevice) alDevice = alcOpenDevice("Generic Software");
  if (!alDevice) {
    vtPrint(String(kAudioOpenDeviceFailed));
  } else {
    alContext = alcCreateContext(alDevice, nullptr);
    if (!alContext) {
      vtPrint(String(kAudioCreateContextFailed));
    } else if (!alcMakeContextCurrent(alContext)) {
      vtPrint(String(kAudioMakeCurrentFailed));
    }
  }
  alDistanceModel(AL_NONE);  // positions only pan
  channels[kMusicChannel].AL_Source();
}

gxtkAudio::~gxtkAudio() {
  if (alContext) {
    for (gxtkChannel& ch : channels) {
      if (!ch.source) continue;
      ALuint s = ch.source;
      alSourceStop(s);
      alSourcei(s, AL_BUFFER, 0);
      alDeleteSources(1, &s);
      ch.source = 0;
    }
    FlushDiscarded();
    alcMakeContextCurrent(nullptr);
    alcDestroyContext(alContext);
  }
  if (alDevice) alcCloseDevice(alDevice);
  // Names left here belonged to this device and mean nothing to a later one.
  discarded.clear();
  if (audio == this) audio = nullptr;
}

int gxtkAudio::Suspend() {
  for (gxtkChannel& ch : channels) {
    if (ch.state == 1 && ch.source && SourceIs(ch.source, AL_PLAYING)) alSourcePause(ch.source);
  }
  return 0;
}

int gxtkAudio::Resume() {
  for (gxtkChannel& ch : channels) {
    if (ch.state == 1 && ch.source && SourceIs(ch.source, AL_PAUSED)) alSourcePlay(ch.source);
  }
  return 0;
}

std::shared_ptr<gxtkSample> gxtkAudio::LoadSample(const String& path) {
  FlushDiscarded();
  auto sample = std::make_shared<gxtkSample>();
  if (!LoadSample(sample.get(), path)) return nullptr;
  return sample;
}

bool gxtkAudio::LoadSample(gxtkSample* sample, const String& path) {
  VtGame* host = VtGame::_game;
  if (!sample || !host) return false;
  int length = 0, chans = 0, format = 0, hertz = 0;
  VtBuffer data = host->LoadAudioData(path, &length, &chans, &format, &hertz);
  if (!data) return false;
  ALuint buffer = 0;
  alGenBuffers(1, &buffer);
  alBufferData(buffer, AlFormat(format, chans), data.get(),
               ALsizei(int64_t(length) * chans * format), hertz);
  sample->Discard();  // refilling a sample must not leak its old buffer
  sample->buffer = buffer;
  return true;
}

int gxtkAudio::PlaySample(std::shared_ptr<gxtkSample> sample, int channel, int flags) {
  if (channel < 0 || channel >= kAudioChannels || !sample) return -1;
  FlushDiscarded();
  gxtkChannel& ch = channels[channel];
  ALuint src = ch.AL_Source();
  if (!src) return -1;
  alSourceStop(src);
  alSourcei(src, AL_BUFFER, ALint(sample->buffer));
  alSourcei(src, AL_LOOPING, flags ? AL_TRUE : AL_FALSE);
  alSourcePlay(src);
  ch.sample = std::move(sample);  // the previous sample may go now; its buffer is queued
  ch.flags = flags;
  ch.state = 1;
  return 0;
}

// Channel numbers come from game code; one outside 0..32 addresses nothing.
static gxtkChannel* ChannelAt(gxtkAudio* dev, int channel) {
  return channel >= 0 && channel < kAudioChannels ? &dev->channels[channel] : nullptr;
}

int gxtkAudio::StopChannel(int channel) {
  gxtkChannel* ch = ChannelAt(this, channel);
  if (!ch) return 0;
  if (ch->state != 0) {
    alSourceStop(ch->source);
    ch->state = 0;
  }
  return 0;
}

int gxtkAudio::PauseChannel(int channel) {
  gxtkChannel* ch = ChannelAt(this, channel);
  if (!ch) return 0;
  if (ch->state != 1) return 0;
  if (SourceIs(ch->source, AL_STOPPED)) {
    ch->state = 0;
  } else {
    alSourcePause(ch->source);
    ch->state = 2;
  }
  return 0;
}

int gxtkAudio::ResumeChannel(int channel) {
  gxtkChannel* ch = ChannelAt(this, channel);
  if (!ch) return 0;
  if (ch->state == 2) {
    alSourcePlay(ch->source);
    ch->state = 1;
  }
  return 0;
}

int gxtkAudio::ChannelState(int channel) {
  gxtkChannel* ch = ChannelAt(this, channel);
  if (!ch) return 0;
  if (ch->state == 1 && SourceIs(ch->source, AL_STOPPED)) ch->state = 0;
  return ch->state;
}

int gxtkAudio::SetVolume(int channel, float volume) {
  gxtkChannel* ch = ChannelAt(this, channel);
  if (!ch) return 0;
  alSourcef(ch->AL_Source(), AL_GAIN, volume);
  return 0;
}

int gxtkAudio::SetPan(int channel, float pan) {
  gxtkChannel* ch = ChannelAt(this, channel);
  if (!ch) return 0;
  alSource3f(ch->AL_Source(), AL_POSITION, std::sin(pan), 0.0f, -std::cos(pan));
  return 0;
}

int gxtkAudio::SetRate(int channel, float rate) {
  gxtkChannel* ch = ChannelAt(this, channel);
  if (!ch) return 0;
  alSourcef(ch->AL_Source(), AL_PITCH, rate);
  return 0;
}

int gxtkAudio::PlayMusic(const String& path, int flags) {
  StopMusic();
  std::shared_ptr<gxtkSample> sample = LoadSample(path);
  if (!sample) return -1;
  PlaySample(std::move(sample), kMusicChannel, flags);
  return 0;
}

int gxtkAudio::StopMusic() { return StopChannel(kMusicChannel); }
int gxtkAudio::PauseMusic() { return PauseChannel(kMusicChannel); }
int gxtkAudio::ResumeMusic() { return ResumeChannel(kMusicChannel); }
int gxtkAudio::MusicState() { return ChannelState(kMusicChannel); }
int gxtkAudio::SetMusicVolume(float volume) { return SetVolume(kMusicChannel, volume); }
