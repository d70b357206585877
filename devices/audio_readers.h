// Sound file readers: RIFF/WAVE PCM and Ogg Vorbis, decoded whole into one malloc'd buffer.
//
// Both read an already opened file from its current position and leave closing it to the
// caller (the host's LoadAudioData). A sound file is untrusted input: every length in it is
// checked against the bytes the file really has before anything is allocated, and any
// header that does not add up gives none. Main thread only; no globals.
#pragma once

#include <cstdio>

#include "host/vt_game.h"

// The most a decoded Ogg Vorbis sound may take: about 25 minutes of 44.1 kHz stereo, well
// above any tune, and far below what would hurt the machine.
constexpr int kOggMaxDecodedBytes = 256 * 1024 * 1024;
// Bytes asked of the decoder per call.
constexpr int kOggReadBytes = 16384;

// length: frames (samples per channel); channels: the file's count (1 or 2 for OpenAL);
// format: bytes per sample (1 or 2; other widths are refused); hertz: sample rate. None (and the outputs
// untouched) on any failure.
VtBuffer LoadWAV(std::FILE* file, int* length, int* channels, int* format, int* hertz);
// Always 16-bit (format 2). Decoded by libvorbisfile, the reference decoder; a stream it
// rejects, one that changes its channels or rate part-way, or one that decodes to more
// than kOggMaxDecodedBytes gives none.
VtBuffer LoadOGG(std::FILE* file, int* length, int* channels, int* format, int* hertz);

// Hands both readers to the host, which picks one by file ending.
void audioRegisterReaders();
