/*
 * Holds one malloc'd byte block: made empty, adopted from the caller, or loaded from game data,
 * possibly on a worker thread. DataBuffer adds byte and string access on top of it, and every
 * access is clipped to the block: reads outside it return 0, writes outside it are dropped, and
 * copies are cut short. Strings are encoded to a byte list and written through PokeBytes. Reads
 * hand the clipped range to the decoders at the end. Discard, also run by the destructor, frees
 * the block with std::free.
 */
#include "net/data_buffer.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "host/vt_game.h"
#include "host/vt_runtime.h"
#include "net/thread.h"

const char* const kErrAllocateDataBuffer = "Allocate DataBuffer failed";
const char* const kErrInvalidEncoding = "Invalid string encoding:";

// ---- VtDataBuffer -------------------------------------------------------------------------

VtDataBuffer::~VtDataBuffer() { Discard(); }

bool VtDataBuffer::_New(int len, void* memory) {
  // A buffer holds one block at a time; _New or _Load on a filled buffer fails and leaves it as it
  // was.
  if (data) return false;
  if (!memory) {
    if (len < 0) return false;
    memory = std::malloc(size_t(std::max(len, 1)));  // never a null block for length 0
    if (!memory) return false;
  }
  // Adopted memory is taken as given, with no check of len, and is later freed by Discard.
  data = static_cast<uint8_t*>(memory);
  length = len;
  return true;
}

bool VtDataBuffer::_Load(const String& path) {
  if (data || !VtGame::_game) return false;
  int len = 0;
  VtBuffer bytes = VtGame::_game->LoadData(path, &len);
  if (!bytes) return false;
  data = bytes.release();
  length = len;
  return true;
}

void VtDataBuffer::_LoadAsync(const String& path, VtThread* thread) {
  String copy = String(path.View());  // private copy: the caller's text stays on its thread
  // Only a successful load reaches the thread; on failure it gets no result. shared_from_this
  // needs the buffer to be owned by a shared_ptr.
  if (_Load(copy)) thread->SetResult(shared_from_this());
}

void VtDataBuffer::Discard() {
  // free of a null pointer does nothing, so discarding an empty buffer, or discarding twice, has
  // no effect.
  std::free(data);
  data = nullptr;
  length = 0;
}

// ---- DataBuffer ---------------------------------------------------------------------------

DataBuffer* DataBuffer::New(int len, bool /*direct*/) {
  if (!_New(len)) vtError(String(kErrAllocateDataBuffer));
  return this;
}

// Cuts `count` to the block; an address outside the block copies nothing rather than
// reading or writing beside it.
int DataBuffer::ClampCount(int address, int count) const {
  // An address equal to length is allowed and gives 0. A negative count passes through, so callers
  // loop zero times. Example: length 10, address 8, count 5 gives 2.
  if (address < 0 || address > length) return 0;
  if (count > length - address) count = length - address;
  return count;
}

static int ClampArray(const std::vector<int>& bytes, int offset, int count) {
  int size = int(bytes.size());
  if (offset < 0 || offset > size) return 0;
  if (count > size - offset) count = size - offset;
  return count;
}

int DataBuffer::PeekByte(int address) const {
  if (address < 0 || address >= length) return 0;
  // The byte is read as signed: 0xFF returns -1.
  return int8_t(data[address]);
}

void DataBuffer::PokeByte(int address, int value) {
  if (address < 0 || address >= length) return;
  data[address] = uint8_t(value);
}

void DataBuffer::PokeBytes(int address, const std::vector<int>& bytes, int offset, int count) {
  // The count is cut by the block and then by the array. With block 10, address 8, count 5 it
  // becomes 2; with an array of 4 and offset 3 it becomes 1.
  count = ClampArray(bytes, offset, ClampCount(address, count));
  for (int i = 0; i < count; ++i) data[address + i] = uint8_t(bytes[offset + i]);
}

void DataBuffer::PeekBytes(int address, std::vector<int>& bytes, int offset, int count) const {
  count = ClampArray(bytes, offset, ClampCount(address, count));
  for (int i = 0; i < count; ++i) bytes[offset + i] = int8_t(data[address + i]);
}

std::vector<int> DataBuffer::PeekBytes(int address, int count) const {
  // The max keeps a negative count from reaching the vector's size.
  count = std::max(ClampCount(address, count), 0);
  std::vector<int> out(size_t(count), 0);
  for (int i = 0; i < count; ++i) out[i] = int8_t(data[address + i]);
  return out;
}

void DataBuffer::CopyBytes(int address, DataBuffer& dst, int dstAddress, int count) const {
  // The count is cut to the source range first, then to the destination range.
  count = dst.ClampCount(dstAddress, ClampCount(address, count));
  if (count <= 0) return;
  // memmove picks the safe direction, like copying forwards when address >= dstAddress
  // and backwards otherwise.
  std::memmove(dst.data + dstAddress, data + address, size_t(count));
}

int DataBuffer::PokeString(int address, const String& text, const String& encoding) {
  std::vector<int> bytes;
  if (encoding == "utf8") {
    std::string encoded;
    encoded.reserve(size_t(text.Length()) * 3);
    vtAppendUtf8(encoded, text.Data(), text.Length());
    bytes.assign(encoded.begin(), encoded.end());
    // Chars may be signed, so masking turns each UTF-8 unit into 0..255.
    for (int& b : bytes) b &= 0xFF;
  } else if (encoding == "ascii") {
    bytes.reserve(size_t(text.Length()));
    // Only the low 8 bits of each UTF-16 unit are kept: U+0141 is written as 0x41.
    for (char16_t u : text) bytes.push_back(u & 0xFF);
  } else {
    vtError(String(kErrInvalidEncoding) + encoding);
  }
  PokeBytes(address, bytes, 0, int(bytes.size()));
  // Returns the full encoded length, even when PokeBytes wrote fewer bytes at the block's end.
  return int(bytes.size());
}

String DataBuffer::PeekString(int address, int count, const String& encoding) const {
  count = std::max(ClampCount(address, count), 0);
  // A zero count passes no pointer, since address may equal length.
  const uint8_t* bytes = count ? data + address : nullptr;
  if (encoding == "utf8") return vtDecodeUtf8(bytes, count);
  if (encoding == "ascii") return vtDecodeAscii(bytes, count);
  vtError(String(kErrInvalidEncoding) + encoding);
}

String DataBuffer::PeekString(int address, const String& encoding) const {
  return PeekString(address, length - address, encoding);
}

// ---- decoders -----------------------------------------------------------------------------

String vtDecodeAscii(const uint8_t* bytes, int count) {
  // Each byte becomes the UTF-16 unit of the same value, so 0x80..0xFF give U+0080..U+00FF.
  std::u16string out(size_t(count), u'\0');
  for (int i = 0; i < count; ++i) out[i] = char16_t(bytes[i]);
  return String(std::u16string_view(out));
}

String vtDecodeUtf8(const uint8_t* bytes, int count, bool* ok) {
  std::u16string out;
  out.reserve(size_t(count > 0 ? count : 0));
  // A negative count decodes as empty. ok, when given, reports whether all input decoded; the text
  // is returned either way.
  bool whole = vtDecodeUtf8(bytes, size_t(count > 0 ? count : 0), VtUtf8Invalid::kSignedBytes, out);
  if (ok) *ok = whole;
  return String(std::u16string_view(out));
}
