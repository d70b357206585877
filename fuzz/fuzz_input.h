// Fuzz input as an open read-only FILE, for readers that take one.
#pragma once

#include <cstdint>
#include <cstdio>

// fmemopen wants a non-empty buffer; an empty input becomes an empty temporary file.
inline std::FILE* FuzzFile(const uint8_t* data, size_t size) {
  if (size == 0) return std::tmpfile();
  return fmemopen(const_cast<uint8_t*>(data), size, "rb");
}
