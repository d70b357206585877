// String: immutable text of 16-bit code units with value semantics.
//
// Copies share one reference-counted block; every empty result is the one shared empty
// block. Surrogate pairs are never interpreted: one code unit is one character.
// The count is atomic so a string may be handed to a worker thread.
#pragma once

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

class String {
 public:
  String();
  String(const String& other);
  String(String&& other) noexcept;
  String& operator=(const String& other);
  String& operator=(String&& other) noexcept;
  ~String();

  explicit String(int value);    // "%i"
  explicit String(float value);  // "%.17lg", ".0" appended when neither "." nor "e" shows
  // 8-bit text: each byte sign-extended to 16 bits, so bytes >= 0x80 come out as 0xFFxx.
  String(const char* text);  // NOLINT: literals convert implicitly
  String(const char* text, int length);
  String(const char16_t* units, int length);
  String(const char16_t* units);  // zero-terminated
  explicit String(std::u16string_view units);

  // UTF-8 to code units (invalid bytes become U+FFFD); for text written in our own sources.
  static String FromUtf8(std::string_view utf8);
  // One code unit of the given value.
  static String FromChar(int unit);

  int Length() const { return rep_->length; }
  bool Empty() const { return rep_->length == 0; }
  char16_t operator[](int index) const { return rep_->units[index]; }
  const char16_t* Data() const { return rep_->units; }
  std::u16string_view View() const { return {rep_->units, size_t(rep_->length)}; }
  const char16_t* begin() const { return rep_->units; }
  const char16_t* end() const { return rep_->units + rep_->length; }

  // Code-unit order: negative, 0 or positive.
  int Compare(const String& other) const;
  bool operator==(const String& other) const;
  bool operator!=(const String& other) const { return !(*this == other); }
  bool operator<(const String& other) const { return Compare(other) < 0; }
  bool operator==(const char* ascii) const { return *this == String(ascii); }
  bool SameBlock(const String& other) const { return rep_ == other.rep_; }

  String operator+(const String& other) const;
  String& operator+=(const String& other) { return *this = *this + other; }

  String Slice(int from) const { return Slice(from, Length()); }
  String Slice(int from, int to) const;
  bool StartsWith(const String& prefix) const;
  bool EndsWith(const String& suffix) const;
  // Index of the first occurrence at or after `start`, or -1.
  int Find(const String& what, int start = 0) const;
  int FindLast(const String& what) const;
  bool Contains(const String& what) const { return Find(what) >= 0; }
  std::vector<String> Split(const String& separator) const;
  String Join(const std::vector<String>& pieces) const;  // called on the separator
  String Replace(const String& find, const String& with) const;
  String ToLower() const;
  String ToUpper() const;
  String Trim() const;
  int ToInt() const;
  float ToFloat() const;

  // Each code unit on its own: <0x80 one byte, <0x800 two, otherwise three.
  std::string ToUtf8() const;
  // Low 8 bits of each code unit.
  std::string ToBytes() const;

  // Reads a whole file and decodes it (UTF-16 with a mark, UTF-8, Latin-1 fallback).
  static String Load(std::FILE* file);
  static String Decode(const uint8_t* bytes, size_t count);

 private:
  struct Rep {
    std::atomic<int> refs;
    int length;
    char16_t units[1];
  };
  explicit String(Rep* rep) : rep_(rep) {}
  static Rep* Alloc(int length);  // refs = 1, units[length] = 0
  static Rep* EmptyRep();
  void Release();
  char16_t* MutableUnits() { return rep_->units; }

  Rep* rep_;
};

// The one UTF-8 encoder: each code unit on its own (no surrogate pairing), below 0x80 one
// byte, below 0x800 two, otherwise three; appended to `out`.
void vtAppendUtf8(std::string& out, const char16_t* units, int length);

// The one UTF-8 decoder. Sequences of one to three bytes become one code unit each; what
// becomes of anything else is the caller's choice:
enum class VtUtf8Invalid {
  kReplace,      // a four-byte sequence becomes a surrogate pair, any other stray byte U+FFFD
  kLatin1,       // the whole text becomes its bytes, one unit each (0 to 255)
  kSignedBytes,  // the whole text becomes its bytes, each sign-extended to 16 bits
};
// Appends the decoded units to `out`; false when not every byte was part of a sequence
// the decoder takes as it is.
bool vtDecodeUtf8(const uint8_t* bytes, size_t count, VtUtf8Invalid invalid, std::u16string& out);

// A growable array of strings; grows to 2 * count + 10 when full.
class StringStack {
 public:
  void Push(const String& s);
  String Get(int index) const { return data_[index]; }
  int Length() const { return count_; }
  void Length(int newLength);
  void Clear();
  std::vector<String> ToArray() const;
  String Join(const String& separator) const { return separator.Join(ToArray()); }

 private:
  std::vector<String> data_;  // its size is the capacity
  int count_ = 0;
};
