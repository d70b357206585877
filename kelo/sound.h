// Sound effects by slot and tunes by name. Effects take the 32 effect channels in turn with
// a random pitch from the shared stream; volumes follow KELO_Set[0] and [1].
//
// Tunes are decoded ahead, once, on a worker thread (PrepareTune, or the first PlayTune of a
// name) and kept; starting one then only hands the kept samples to the music channel. A tune
// asked for before its decode has finished starts when it has (UpdateTunes, run by
// UpdateWorld every tick). Everything else is main thread only.
#pragma once

#include <memory>

#include "framework/audio.h"
#include "host/vt_string.h"
#include "kelo/state.h"

constexpr int kSfxSlots = 100;
constexpr int kSfxChannels = 32;

extern std::shared_ptr<Sound> KELO_SFX[kSfxSlots];  // none where nothing is loaded
extern int KELO_LChan;          // channel of the last effect, 0 to 31
extern String KELO_LastTune;    // name of the last tune started
extern int KELO_MusicPlaying;   // 0 no tune, 1 playing, 2 paused

// Data path of an effect slot ("617/sfx/007.wav", "common/075.wav"); empty outside 0..99.
String SFXPath(int slot);
// The data file of a tune: "<KELO_GameNum>/sfx/<name>.ogg".
String TunePath(const String& name);
void LoadSFX(int slot);
void PlaySFX(int slot, float pitch = kRandomPitch, float volume = 1.0f, float pan = 0.0f);
void PlayTune(const String& name, int flags);
void StopTune();
void PauseTune();
void ResumeTune();

// Starts decoding the tune `name` on a worker thread unless it is decoded or under way.
void PrepareTune(const String& name);
// True once the tune's samples are decoded and kept (or its file proved missing).
bool TuneReady(const String& name);
// Starts a tune that was asked for while it was still being decoded, once it is ready.
void UpdateTunes();

void keloSoundInit();
