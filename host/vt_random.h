// The one random stream: Seed advanced by * 1664525 + 1013904223 modulo 2^32.
#pragma once

#include <cstdint>

extern int32_t Seed;  // initial 1234; any code may assign it to reseed

void randomInit();
float Rnd();                      // [0, 1), 24 significant bits
float Rnd(float range);           // r * range
float Rnd(float low, float high); // low + r * (high - low), in double, rounded once
