// The small maths module.
#pragma once

#include <climits>

// INT_MIN is returned unchanged, because negating it would overflow an int.
inline int Abs(int x) { return x >= 0 || x == INT_MIN ? x : -x; }
inline float Abs(float x) { return x >= 0 ? x : -x; }
inline int Max(int a, int b) { return a < b ? b : a; }
inline float Max(float a, float b) { return a > b ? a : b; }
