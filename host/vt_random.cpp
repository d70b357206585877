/*
 * Each draw advances the shared Seed one step and scales the top 24 bits of the new value into a
 * float; randomInit restores the start value 1234.
 */
#include "host/vt_random.h"

int32_t Seed = 1234;

void randomInit() { Seed = 1234; }

static double NextUnit() {
  uint32_t s = uint32_t(Seed) * 1664525u + 1013904223u;
  Seed = int32_t(s);
  // Shifting keeps 24 bits, and 2^-24 scales them below 1.0, so the result lies in [0, 1).
  return double(s >> 8) * (1.0 / 16777216.0);
}

float Rnd() { return float(NextUnit()); }
float Rnd(float range) { return float(NextUnit() * double(range)); }
float Rnd(float low, float high) {
  return float(double(low) + NextUnit() * (double(high) - double(low)));
}
