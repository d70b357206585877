// Sound file readers: RIFF/WAVE PCM and Ogg Vorbis, decoded whole into one malloc'd buffer.
//
// Both read an already opened file from its current position and leave closing it to the
// caller (the host's LoadAudioData). A sound file is untrusted input: every length in it is
// checked against the bytes the file really has before anything is allocated, and any
// header that does not add up gives none. Main thread only; no globals.
#pragma once

#include <cstdio>

#include "host/vt_game.h"

// length: frames (samples per channel); channels: the file's count (1 or 2 for OpenAL);
// format: bytes per sample (1 or 2; other widths are refused); hertz: sample rate. None (and the outputs
// untouched) on any failure.
VtBuffer LoadWAV(std::FILE* file, int* length, int* channels, int* format, int* hertz);
// Always 16-bit (format 2).
VtBuffer LoadOGG(std::FILE* file, int* length, int* channels, int* format, int* hertz);

// Hands both readers to the host, which picks one by file ending.
void audioRegisterReaders();
