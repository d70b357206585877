// Sound effects and tunes.
//
// A tune is decoded once, whole, on a worker thread and handed to OpenAL there too, so that
// starting the music costs the main thread neither the decode (hundreds of milliseconds for
// a three-minute tune) nor the first copy into OpenAL's memory (a frame's worth). The main
// thread owns every decode job and keeps it until its worker has finished; the worker writes
// the job's results and then sets `done`, its last touch of the job, and the main thread
// reads them only after seeing `done`. Everything else here runs on the main thread.
#include "kelo/sound.h"

#include <AL/al.h>
#include <AL/alc.h>
#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <map>
#include <string>
#include <thread>
#include <vector>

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
  ~TuneJob() {
    if (!sample && buffer) {
      gxtkSample owner;  // hands the unused buffer to the device's deletion queue
      owner.buffer = buffer;
    }
  }
  std::string file;  // file-system path
  off_t size = -1;   // the file as it was when the decode started
  struct timespec mtime {};
  // Written by the worker before `done`; read by the main thread after it. With a current
  // OpenAL context the samples go straight into `buffer`; without one they stay in `data`.
  VtBuffer data;
  int length = 0, channels = 0, format = 0, hertz = 0;
  uint32_t buffer = 0;
  std::atomic<bool> done{false};
  // Main thread only: the buffer as the device's sample, made the first time the tune plays.
  std::shared_ptr<gxtkSample> sample;
};

// Never destroyed, so that a decode still running when the process ends keeps its job.
auto& g_tunes = *new std::map<std::string, std::shared_ptr<TuneJob>>();  // by file path
auto& g_retired = *new std::vector<std::shared_ptr<TuneJob>>();  // replaced, maybe decoding
std::shared_ptr<TuneJob> g_pending;  // asked for while still decoding
int g_pendingFlags = 0;

bool Done(const TuneJob& job) { return job.done.load(std::memory_order_acquire); }

void PruneRetired() {
  g_retired.erase(std::remove_if(g_retired.begin(), g_retired.end(),
                                 [](const std::shared_ptr<TuneJob>& j) { return Done(*j); }),
                  g_retired.end());
}

bool StatFile(const std::string& file, off_t* size, struct timespec* mtime) {
  struct stat st {};
  if (::stat(file.c_str(), &st) != 0) return false;
  *size = st.st_size;
  *mtime = st.st_mtim;
  return true;
}

ALenum AlFormat(int format, int channels) {
  if (channels == 2) return format == 1 ? AL_FORMAT_STEREO8 : AL_FORMAT_STEREO16;
  return format == 1 ? AL_FORMAT_MONO8 : AL_FORMAT_MONO16;
}

ALuint Upload(const TuneJob& job) {
  ALuint buffer = 0;
  alGenBuffers(1, &buffer);
  alBufferData(buffer, AlFormat(job.format, job.channels), job.data.get(),
               ALsizei(int64_t(job.length) * job.channels * job.format), job.hertz);
  return buffer;
}

// The worker: the job stays alive until `done`, which is its last access.
void Decode(TuneJob* job) {
  if (std::FILE* f = std::fopen(job->file.c_str(), "rb")) {
    job->data = LoadOGG(f, &job->length, &job->channels, &job->format, &job->hertz);
    std::fclose(f);
  }
  if (job->data && job->length > 0 && alcGetCurrentContext()) {
    job->buffer = Upload(*job);
    job->data.reset();  // OpenAL keeps its own copy
  }
  job->done.store(true, std::memory_order_release);
}

// The job of a tune's data path, started now unless one is under way or kept for the file
// as it is (a file changed since its decode is decoded again).
std::shared_ptr<TuneJob> TuneFor(const String& path) {
  VtGame* host = VtGame::_game;
  // With no audio output (the headless host) there is nothing to decode a tune for.
  if (!host || !alcGetCurrentContext()) return nullptr;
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
  if (it != g_tunes.end()) g_retired.push_back(std::move(it->second));
  auto job = std::make_shared<TuneJob>();
  job->file = file;
  job->size = exists ? size : -1;
  job->mtime = mtime;
  g_tunes[file] = job;
  if (exists) {
    std::thread(Decode, job.get()).detach();
  } else {
    job->done.store(true, std::memory_order_release);  // nothing to decode: plays nothing
  }
  return job;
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
    if (!job.buffer && job.data && job.length > 0) {
      job.buffer = Upload(job);  // decoded while there was no OpenAL context
      job.data.reset();
    }
    if (!job.buffer) return;  // missing or unreadable: silence
    job.sample = std::make_shared<gxtkSample>();
    job.sample->buffer = job.buffer;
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
  // Decodes under way finish first: their workers may be handing samples to the OpenAL
  // device, which must outlive them.
  for (auto& [file, job] : g_tunes) g_retired.push_back(std::move(job));
  g_tunes.clear();
  g_pending.reset();
  g_pendingFlags = 0;
  for (PruneRetired(); !g_retired.empty(); PruneRetired())
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

// ---- effects -----------------------------------------------------------------------------

String TunePath(const String& name) { return String(KELO_GameNum) + "/sfx/" + name + ".ogg"; }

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
  return job && Done(*job);
}

void PlayTune(const String& requested, int flags) {
  String name = requested;
  if (name == "-1" && !KELO_LastTune.Empty()) name = KELO_LastTune;
  if (name.Empty()) return;
  KELO_LastTune = name;
  KELO_MusicPlaying = 0;
  StopMusic();  // whatever the channel played, even a tune that is not ready yet stops it
  g_pending.reset();
  // Always from the beginning, even when the same tune is playing; only the decode is kept.
  std::shared_ptr<TuneJob> job = TuneFor(TunePath(name));
  if (job && Done(*job)) {
    StartTune(*job, flags);
  } else if (job) {
    g_pending = std::move(job);
    g_pendingFlags = flags;
  }
  KELO_MusicPlaying = 1;
  ApplyMusicVolume();
}

void UpdateTunes() {
  PruneRetired();
  if (!g_pending || !Done(*g_pending)) return;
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
