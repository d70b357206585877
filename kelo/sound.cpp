// Sound effects and tunes.
//
// A tune is decoded once, whole, on a worker thread and kept as an OpenAL buffer, so that
// starting the music costs the main thread no decode (a three-minute tune takes hundreds
// of milliseconds). Each decode job is shared between the main thread and its worker; the
// worker writes the job's samples and then sets `done`, and the main thread reads them only
// after seeing `done`. Everything else here runs on the main thread.
#include "kelo/sound.h"

#include <AL/al.h>
#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstdio>
#include <map>
#include <string>
#include <thread>

#include "devices/audio_readers.h"
#include "framework/graphics.h"
#include "host/vt_random.h"
#include "kelo/profile.h"

std::shared_ptr<Sound> KELO_SFX[kSfxSlots];
int KELO_LChan = 0;
String KELO_LastTune;
int KELO_MusicPlaying = 0;

namespace {

// One tune's decode, from the worker thread to the main thread.
struct TuneJob {
  std::string file;  // file-system path
  off_t size = -1;   // the file as it was when the decode started
  struct timespec mtime {};
  // Written by the worker before `done`; read by the main thread after it.
  VtBuffer data;
  int length = 0, channels = 0, format = 0, hertz = 0;
  std::atomic<bool> done{false};
  // Main thread only: the samples as an OpenAL buffer, made the first time the tune plays.
  std::shared_ptr<gxtkSample> sample;
};

std::map<std::string, std::shared_ptr<TuneJob>> g_tunes;  // by file-system path
std::shared_ptr<TuneJob> g_pending;  // asked for while still decoding
int g_pendingFlags = 0;

bool StatFile(const std::string& file, off_t* size, struct timespec* mtime) {
  struct stat st {};
  if (::stat(file.c_str(), &st) != 0) return false;
  *size = st.st_size;
  *mtime = st.st_mtim;
  return true;
}

void Decode(std::shared_ptr<TuneJob> job) {
  if (std::FILE* f = std::fopen(job->file.c_str(), "rb")) {
    job->data = LoadOGG(f, &job->length, &job->channels, &job->format, &job->hertz);
    std::fclose(f);
  }
  job->done.store(true, std::memory_order_release);
}

String TunePath(const String& name) { return String(KELO_GameNum) + "/sfx/" + name + ".ogg"; }

// The job of a tune's data path, started now unless one is under way or kept for the file
// as it is (a file changed since its decode is decoded again).
std::shared_ptr<TuneJob> TuneFor(const String& path) {
  VtGame* host = VtGame::_game;
  if (!host) return nullptr;
  std::string file = host->PathToFilePath(FixDataPath(path)).ToUtf8();
  off_t size = -1;
  struct timespec mtime {};
  bool exists = StatFile(file, &size, &mtime);
  auto it = g_tunes.find(file);
  if (it != g_tunes.end()) {
    const TuneJob& j = *it->second;
    bool same = exists ? j.size == size && j.mtime.tv_sec == mtime.tv_sec &&
                             j.mtime.tv_nsec == mtime.tv_nsec
                       : j.size < 0;
    if (same) return it->second;
  }
  auto job = std::make_shared<TuneJob>();
  job->file = file;
  job->size = exists ? size : -1;
  job->mtime = mtime;
  g_tunes[file] = job;
  if (exists) {
    std::thread(Decode, job).detach();
  } else {
    job->done.store(true, std::memory_order_release);  // nothing to decode: plays nothing
  }
  return job;
}

ALenum AlFormat(int format, int channels) {
  if (channels == 2) return format == 1 ? AL_FORMAT_STEREO8 : AL_FORMAT_STEREO16;
  return format == 1 ? AL_FORMAT_MONO8 : AL_FORMAT_MONO16;
}

void ApplyMusicVolume() {
  int& v = KELO_Set[kSetMusicVolume];
  float volume;
  if (v < 0) {
    v = 0;
    volume = 0.0f;
  } else if (v > 10) {
    v = 10;
    volume = 0.999f;
  } else {
    volume = float(v) * 0.0999f;
  }
  SetMusicVolume(volume);
}

// Hands a decoded tune to the music channel.
void StartTune(TuneJob& job, int flags) {
  if (!audiomod::device) return;
  if (!job.sample) {
    if (!job.data || job.length <= 0) return;  // missing or unreadable: silence
    auto sample = std::make_shared<gxtkSample>();
    ALuint buffer = 0;
    alGenBuffers(1, &buffer);
    alBufferData(buffer, AlFormat(job.format, job.channels), job.data.get(),
                 ALsizei(int64_t(job.length) * job.channels * job.format), job.hertz);
    sample->buffer = buffer;
    job.sample = std::move(sample);
    job.data.reset();  // OpenAL keeps its own copy
  }
  audiomod::device->StopMusic();
  audiomod::device->PlaySample(job.sample, kMusicChannel, flags);
  ApplyMusicVolume();
}

}  // namespace

void keloSoundInit() {
  for (auto& s : KELO_SFX) s.reset();
  KELO_LChan = 0;
  KELO_LastTune = String();
  KELO_MusicPlaying = 0;
  g_tunes.clear();  // a decode still running keeps its own job alive
  g_pending.reset();
  g_pendingFlags = 0;
}

// ---- effects -----------------------------------------------------------------------------

String SFXPath(int slot) {
  if (slot < 0 || slot >= kSfxSlots) return String();
  String n(slot);
  if (slot < 10) return String(KELO_GameNum) + "/sfx/00" + n + ".wav";
  if (slot < 70) return String(KELO_GameNum) + "/sfx/0" + n + ".wav";
  return String("common/0") + n + ".wav";
}

void LoadSFX(int slot) {
  if (slot < 0 || slot >= kSfxSlots) return;
  KELO_SFX[slot].reset();
  KELO_SFX[slot] = LoadSound(SFXPath(slot));
}

void PlaySFX(int slot, float pitch, float volume, float pan) {
  float rate;
  if (pitch != kRandomPitch) {
    rate = pitch >= 0.4f ? std::min(pitch, 3.0f) : 0.4f;  // NaN takes the low end
  } else {
    // The shared stream moves even when the pitch is fixed, as the game's randomness expects.
    Seed = int32_t(uint32_t(Seed) * 1664525u + 1013904223u);
    float r = float(uint32_t(Seed) >> 8) * (1.0f / 16777216.0f);
    rate = slot > 90 ? 1.0f : r * 0.59999996f + 0.7f;
  }
  float v = volume >= 0.0f ? std::min(volume, 0.99f) : 0.0f;
  pan = pan >= -1.0f ? std::min(pan, 1.0f) : -1.0f;
  int& setting = KELO_Set[kSetSfxVolume];
  setting = std::clamp(setting, 0, 10);
  if (slot < 0 || slot >= kSfxSlots || !KELO_SFX[slot]) return;
  KELO_LChan = (KELO_LChan + 1) % kSfxChannels;
  StopChannel(KELO_LChan);
  PlaySound(KELO_SFX[slot], KELO_LChan, 0);
  SetChannelRate(KELO_LChan, rate);
  SetChannelVolume(KELO_LChan, v * float(setting) * 0.1f);
  SetChannelPan(KELO_LChan, pan);
}

// ---- tunes -------------------------------------------------------------------------------

void PrepareTune(const String& name) {
  if (!name.Empty()) TuneFor(TunePath(name));
}

bool TuneReady(const String& name) {
  if (name.Empty()) return false;
  std::shared_ptr<TuneJob> job = TuneFor(TunePath(name));
  return job && job->done.load(std::memory_order_acquire);
}

void PlayTune(const String& requested, int flags) {
  String name = requested;
  if (name == "-1" && !KELO_LastTune.Empty()) name = KELO_LastTune;
  if (name.Empty()) return;
  KELO_LastTune = name;
  if (KELO_MusicPlaying != 0) {
    StopMusic();
    KELO_MusicPlaying = 0;
  }
  g_pending.reset();
  // Always from the beginning, even when the same tune is playing; only the decode is kept.
  std::shared_ptr<TuneJob> job = TuneFor(TunePath(name));
  if (job && job->done.load(std::memory_order_acquire)) {
    StartTune(*job, flags);
  } else if (job) {
    g_pending = std::move(job);
    g_pendingFlags = flags;
  }
  KELO_MusicPlaying = 1;
  ApplyMusicVolume();
}

void UpdateTunes() {
  if (!g_pending || !g_pending->done.load(std::memory_order_acquire)) return;
  std::shared_ptr<TuneJob> job = std::move(g_pending);
  g_pending.reset();
  if (KELO_MusicPlaying == 0) return;
  StartTune(*job, g_pendingFlags);
  if (KELO_MusicPlaying == 2) PauseMusic();
}

void StopTune() {
  StopMusic();
  g_pending.reset();
  KELO_MusicPlaying = 0;
}

void PauseTune() {
  if (KELO_MusicPlaying != 1) return;
  KELO_MusicPlaying = 2;
  PauseMusic();
}

void ResumeTune() {
  if (KELO_MusicPlaying != 2) return;
  KELO_MusicPlaying = 1;
  ResumeMusic();
}
