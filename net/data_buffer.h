// VtDataBuffer / DataBuffer: a fixed block of bytes with clamped access and text codecs.
//
// VtDataBuffer owns the malloc'd block; DataBuffer adds the byte and text operations.
// No lock: while a socket operation runs on a worker thread the main thread leaves the
// buffer alone until that operation's completion has been delivered.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "host/vt_object.h"
#include "host/vt_string.h"

class VtThread;

extern const char* const kErrAllocateDataBuffer;  // "Allocate DataBuffer failed"
extern const char* const kErrInvalidEncoding;     // "Invalid string encoding:" (+ name)

class VtDataBuffer : public Object {
 public:
  VtDataBuffer() = default;
  ~VtDataBuffer() override;
  VtDataBuffer(const VtDataBuffer&) = delete;
  VtDataBuffer& operator=(const VtDataBuffer&) = delete;

  // Takes `memory` (malloc'd; freed with the buffer) or allocates `length` bytes.
  // False when the buffer already has a block or the allocation fails.
  bool _New(int length, void* memory = nullptr);
  // The whole file through the host's LoadData; false when it cannot be read.
  bool _Load(const String& path);
  // The same load for a worker thread; on success the buffer becomes the thread's result.
  void _LoadAsync(const String& path, VtThread* thread);
  void Discard();

  uint8_t* data = nullptr;  // the block, or none
  int length = 0;           // bytes in the block
};

class DataBuffer : public VtDataBuffer {
 public:
  // Runtime error "Allocate DataBuffer failed" when the buffer already has a block.
  DataBuffer* New(int length, bool direct = false);

  int PeekByte(int address) const;  // signed, 0 outside the block
  void PokeByte(int address, int value);

  void PokeBytes(int address, const std::vector<int>& bytes, int offset, int count);
  void PeekBytes(int address, std::vector<int>& bytes, int offset, int count) const;
  std::vector<int> PeekBytes(int address, int count) const;
  void CopyBytes(int address, DataBuffer& dst, int dstAddress, int count) const;

  // Returns the full encoded size even when the block cut it short.
  int PokeString(int address, const String& text, const String& encoding);
  String PeekString(int address, int count, const String& encoding) const;
  String PeekString(int address, const String& encoding) const;

 private:
  int ClampCount(int address, int count) const;
};

// The decoders of PeekString over raw bytes, for callers that keep bytes themselves.
String vtDecodeAscii(const uint8_t* bytes, int count);
// Two- and three-byte sequences; anything else turns the whole text into its raw bytes,
// each sign-extended to 16 bits.
// `ok`, when given, tells which of the two it was.
String vtDecodeUtf8(const uint8_t* bytes, int count, bool* ok = nullptr);
