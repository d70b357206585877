// String and StringStack.
#include "host/vt_string.h"

#include <cstdlib>
#include <cstring>
#include <cwctype>
#include <new>

// ---- storage ---------------------------------------------------------------------------

String::Rep* String::Alloc(int length) {
  // A zero or negative length shares the one empty rep. Otherwise there is room for length units
  // plus a terminating zero, so a length of 3 takes offsetof(units) + 8 bytes.
  if (length <= 0) return EmptyRep();
  size_t bytes = offsetof(Rep, units) + (size_t(length) + 1) * sizeof(char16_t);
  void* mem = std::malloc(bytes);
  if (!mem) throw std::bad_alloc();
  // The Rep is built with placement new in malloc'd memory, so Release must destroy it by hand and
  // free it, not delete it.
  Rep* rep = new (mem) Rep;
  rep->refs.store(1, std::memory_order_relaxed);
  rep->length = length;
  rep->units[length] = 0;
  return rep;
}

String::Rep* String::EmptyRep() {
  // Never freed: its count starts high and every holder adds and drops one.
  static Rep* empty = [] {
    void* mem = std::malloc(sizeof(Rep));
    Rep* rep = new (mem) Rep;
    rep->refs.store(1 << 30, std::memory_order_relaxed);
    rep->length = 0;
    rep->units[0] = 0;
    return rep;
  }();
  empty->refs.fetch_add(1, std::memory_order_relaxed);
  return empty;
}

void String::Release() {
  // fetch_sub returns the old count, so 1 means this was the last holder. Acquire-release orders
  // every other holder's use before the free.
  if (rep_->refs.fetch_sub(1, std::memory_order_acq_rel) == 1) {
    rep_->~Rep();
    std::free(rep_);
  }
}

String::String() : rep_(EmptyRep()) {}
String::String(const String& other) : rep_(other.rep_) { rep_->refs.fetch_add(1, std::memory_order_relaxed); }
// The source is left holding the empty rep, so its destructor still has a reference to release.
String::String(String&& other) noexcept : rep_(other.rep_) { other.rep_ = EmptyRep(); }
String& String::operator=(const String& other) {
  // Equal reps, self-assignment included, are left alone. Otherwise the new rep is taken before
  // the old one is released.
  if (rep_ != other.rep_) {
    other.rep_->refs.fetch_add(1, std::memory_order_relaxed);
    Release();
    rep_ = other.rep_;
  }
  return *this;
}
String& String::operator=(String&& other) noexcept {
  // Swapping hands the old rep to the source, whose destructor releases it.
  if (this != &other) std::swap(rep_, other.rep_);
  return *this;
}
String::~String() { Release(); }

// ---- construction ----------------------------------------------------------------------

String::String(int value) {
  // 16 bytes fit the eleven characters of INT_MIN plus the terminator.
  char buf[16];
  int n = std::snprintf(buf, sizeof buf, "%i", value);
  rep_ = Alloc(n);
  for (int i = 0; i < n; ++i) rep_->units[i] = char16_t(buf[i]);
}

String::String(float value) {
  char buf[64];
  // Three bytes are held back so that ".0" and a terminator can be appended. %.17lg prints enough
  // digits to read the float back: 0.1f prints 0.10000000149011612, and 2.0f prints 2, which
  // becomes 2.0.
  int n = std::snprintf(buf, sizeof buf - 3, "%.17lg", double(value));
  if (!std::strpbrk(buf, ".e")) {
    // inf and nan print as letters; they get ".0" too, as the rule says nothing else
    buf[n++] = '.';
    buf[n++] = '0';
    buf[n] = 0;
  }
  rep_ = Alloc(n);
  for (int i = 0; i < n; ++i) rep_->units[i] = char16_t(buf[i]);
}

String::String(const char* text) : String(text, text ? int(std::strlen(text)) : 0) {}

String::String(const char* text, int length) : rep_(Alloc(length)) {
  // Each byte is sign-extended, so 0xE9 becomes unit 0xFFE9, not 0x00E9.
  for (int i = 0; i < length; ++i) rep_->units[i] = char16_t(int16_t(int8_t(text[i])));
}

String::String(const char16_t* units, int length) : rep_(Alloc(length)) {
  if (length > 0) std::memcpy(rep_->units, units, size_t(length) * sizeof(char16_t));
}

String::String(const char16_t* units) : String(std::u16string_view(units)) {}

String::String(std::u16string_view units) : String(units.data(), int(units.size())) {}

String String::FromChar(int unit) {
  // Only the low 16 bits of unit are kept.
  char16_t c = char16_t(unit);
  return String(&c, 1);
}

String String::FromUtf8(std::string_view s) {
  std::u16string out;
  out.reserve(s.size());
  // Malformed input becomes U+FFFD, one per bad byte, and never falls back to bytes.
  vtDecodeUtf8(reinterpret_cast<const uint8_t*>(s.data()), s.size(), VtUtf8Invalid::kReplace, out);
  return String(std::u16string_view(out));
}

// ---- comparison and operations ---------------------------------------------------------

int String::Compare(const String& other) const {
  int n = Length() < other.Length() ? Length() : other.Length();
  for (int i = 0; i < n; ++i) {
    // Returns the difference of the first unequal units, or of the lengths when one string is a
    // prefix of the other: "ab" against "abc" gives -1.
    int d = int(rep_->units[i]) - int(other.rep_->units[i]);
    if (d) return d;
  }
  return Length() - other.Length();
}

bool String::operator==(const String& other) const {
  // A shared rep means the strings are equal without a scan.
  if (rep_ == other.rep_) return true;
  return Length() == other.Length() &&
         std::memcmp(Data(), other.Data(), size_t(Length()) * sizeof(char16_t)) == 0;
}

String String::operator+(const String& other) const {
  // Returning an operand shares its rep instead of copying it.
  if (other.Empty()) return *this;
  if (Empty()) return other;
  String r(Alloc(Length() + other.Length()));
  std::memcpy(r.MutableUnits(), Data(), size_t(Length()) * 2);
  std::memcpy(r.MutableUnits() + Length(), other.Data(), size_t(other.Length()) * 2);
  return r;
}

// Negative indexes count from the end, and both ends are clamped. For "hello", Slice(-3, 5) is
// "llo", and Slice(3, 1) is empty.
String String::Slice(int from, int to) const {
  int n = Length();
  if (from < 0) {
    from += n;
    if (from < 0) from = 0;
  } else if (from > n) {
    from = n;
  }
  if (to < 0) {
    to += n;
  } else if (to > n) {
    to = n;
  }
  if (to <= from) return String();
  // The whole range shares this rep.
  if (from == 0 && to == n) return *this;
  return String(Data() + from, to - from);
}

bool String::StartsWith(const String& prefix) const {
  return prefix.Length() <= Length() &&
         std::memcmp(Data(), prefix.Data(), size_t(prefix.Length()) * 2) == 0;
}

bool String::EndsWith(const String& suffix) const {
  return suffix.Length() <= Length() &&
         std::memcmp(Data() + Length() - suffix.Length(), suffix.Data(),
                     size_t(suffix.Length()) * 2) == 0;
}

// A start past the length gives -1.
int String::Find(const String& what, int start) const {
  if (start < 0) start = 0;
  auto pos = View().find(what.View(), size_t(start));
  return pos == std::u16string_view::npos ? -1 : int(pos);
}

// An empty what matches at the end and gives Length().
int String::FindLast(const String& what) const {
  auto pos = View().rfind(what.View());
  return pos == std::u16string_view::npos ? -1 : int(pos);
}

std::vector<String> String::Split(const String& separator) const {
  std::vector<String> out;
  // An empty separator splits into single units: "abc" gives "a", "b", "c", and an empty string
  // gives no pieces.
  if (separator.Empty()) {
    out.reserve(size_t(Length()));
    for (int i = 0; i < Length(); ++i) out.push_back(String(Data() + i, 1));
    return out;
  }
  int start = 0;
  int at = Find(separator, 0);
  // With no separator found, the one piece shares this string's rep.
  if (at < 0) {
    out.push_back(*this);
    return out;
  }
  // Adjacent and trailing separators give empty pieces: "a,,b," split on "," gives "a", "", "b",
  // "".
  while (at >= 0) {
    out.push_back(Slice(start, at));
    start = at + separator.Length();
    at = Find(separator, start);
  }
  out.push_back(Slice(start, Length()));
  return out;
}

String String::Join(const std::vector<String>& pieces) const {
  if (pieces.empty()) return String();
  if (pieces.size() == 1) return pieces[0];
  // The separator appears once fewer than there are pieces. Joining pieces of lengths 1, 2 and 3
  // with ", " needs 2*2 + 6 = 10 units.
  size_t total = size_t(Length()) * (pieces.size() - 1);
  for (const String& p : pieces) total += size_t(p.Length());
  String r(Alloc(int(total)));
  char16_t* w = r.MutableUnits();
  for (size_t i = 0; i < pieces.size(); ++i) {
    if (i) {
      std::memcpy(w, Data(), size_t(Length()) * 2);
      w += Length();
    }
    std::memcpy(w, pieces[i].Data(), size_t(pieces[i].Length()) * 2);
    w += pieces[i].Length();
  }
  return r;
}

String String::Replace(const String& find, const String& with) const {
  if (find.Empty()) return *this;  // nothing sensible to find; leave the text alone
  int at = Find(find, 0);
  if (at < 0) return *this;
  std::u16string out;
  int start = 0;
  // Matches never overlap, because scanning resumes after each one. Replacing "aa" in "aaa"
  // changes only the first two units.
  while (at >= 0) {
    out.append(Data() + start, size_t(at - start));
    out.append(with.View());
    start = at + find.Length();
    at = Find(find, start);
  }
  out.append(Data() + start, size_t(Length() - start));
  return String(std::u16string_view(out));
}

String String::ToLower() const {
  // Copies only when some unit actually changes case, and converts from that first unit on;
  // otherwise the rep is shared. towlower follows the LC_CTYPE locale.
  for (int i = 0; i < Length(); ++i) {
    if (char16_t(std::towlower(Data()[i])) != Data()[i]) {
      String r(Data(), Length());
      for (int j = i; j < Length(); ++j) r.MutableUnits()[j] = char16_t(std::towlower(Data()[j]));
      return r;
    }
  }
  return *this;
}

String String::ToUpper() const {
  for (int i = 0; i < Length(); ++i) {
    if (char16_t(std::towupper(Data()[i])) != Data()[i]) {
      String r(Data(), Length());
      for (int j = i; j < Length(); ++j) r.MutableUnits()[j] = char16_t(std::towupper(Data()[j]));
      return r;
    }
  }
  return *this;
}

// Every unit up to 32 counts as space, so control characters are trimmed too.
static bool IsSpace16(char16_t c) { return c <= 32; }

String String::Trim() const {
  int a = 0, b = Length();
  while (a < b && IsSpace16(Data()[a])) ++a;
  while (b > a && IsSpace16(Data()[b - 1])) --b;
  return Slice(a, b);
}

int String::ToInt() const {
  char buf[64];
  int n = Length() < 63 ? Length() : 63;
  // Only each unit's low byte and at most 63 units are parsed. atoi reads a leading number and
  // gives 0 without one: "12x" gives 12 and "x12" gives 0.
  for (int i = 0; i < n; ++i) buf[i] = char(Data()[i] & 0xFF);
  buf[n] = 0;
  return std::atoi(buf);
}

float String::ToFloat() const {
  char buf[64];
  int n = Length() < 63 ? Length() : 63;
  // Same narrowing as ToInt; atof gives 0 when there is no leading number.
  for (int i = 0; i < n; ++i) buf[i] = char(Data()[i] & 0xFF);
  buf[n] = 0;
  return float(std::atof(buf));
}

// Each unit is encoded on its own in one to three bytes, so a surrogate pair becomes two
// three-byte sequences. U+00E9 gives C3 A9.
void vtAppendUtf8(std::string& out, const char16_t* units, int length) {
  for (int i = 0; i < length; ++i) {
    unsigned c = units[i];
    if (c < 0x80) {
      out.push_back(char(c));
    } else if (c < 0x800) {
      out.push_back(char(0xC0 | (c >> 6)));
      out.push_back(char(0x80 | (c & 0x3F)));
    } else {
      out.push_back(char(0xE0 | (c >> 12)));
      out.push_back(char(0x80 | ((c >> 6) & 0x3F)));
      out.push_back(char(0x80 | (c & 0x3F)));
    }
  }
}

std::string String::ToUtf8() const {
  std::string out;
  // Reserves one byte per unit; wider units grow the string as needed.
  out.reserve(size_t(Length()));
  vtAppendUtf8(out, Data(), Length());
  return out;
}

std::string String::ToBytes() const {
  std::string out(size_t(Length()), '\0');
  // Each unit is cut to its low byte, and higher bits are dropped.
  for (int i = 0; i < Length(); ++i) out[size_t(i)] = char(Data()[i] & 0xFF);
  return out;
}

// ---- text files ------------------------------------------------------------------------

String String::Load(std::FILE* file) {
  std::vector<uint8_t> bytes;
  uint8_t block[4096];
  // Reads 4096-byte blocks until a short read, which stops the loop at end of file and on a read
  // error alike.
  for (;;) {
    size_t n = std::fread(block, 1, sizeof block, file);
    bytes.insert(bytes.end(), block, block + n);
    if (n < sizeof block) break;
  }
  return Decode(bytes.data(), bytes.size());
}

String String::Decode(const uint8_t* p, size_t n) {
  if (n == 0) return String();
  // A byte-order mark of FE FF reads big-endian UTF-16 and FF FE reads little-endian. The mark is
  // dropped, and an odd last byte is ignored.
  if (n >= 2 && ((p[0] == 0xFE && p[1] == 0xFF) || (p[0] == 0xFF && p[1] == 0xFE))) {
    bool big = p[0] == 0xFE;
    std::u16string out;
    out.reserve(n / 2);
    for (size_t i = 2; i + 1 < n; i += 2)
      out.push_back(big ? char16_t(p[i] << 8 | p[i + 1]) : char16_t(p[i + 1] << 8 | p[i]));
    return String(std::u16string_view(out));
  }
  // A UTF-8 byte-order mark is skipped. Invalid UTF-8 then falls back to reading every byte as
  // Latin-1.
  size_t start = (n > 2 && p[0] == 239 && p[1] == 187 && p[2] == 191) ? 3 : 0;
  std::u16string out;
  out.reserve(n - start);
  vtDecodeUtf8(p + start, n - start, VtUtf8Invalid::kLatin1, out);
  return String(std::u16string_view(out));
}

bool vtDecodeUtf8(const uint8_t* p, size_t n, VtUtf8Invalid invalid, std::u16string& out) {
  const size_t start = out.size();
  bool whole = true;
  for (size_t i = 0; i < n;) {
    const uint8_t b = p[i];
    // need counts the continuation bytes given by the lead byte's high bits: 0xxxxxxx gives 0,
    // 110xxxxx 1, 1110xxxx 2, 11110xxx 3. A stray continuation byte or 11111xxx gives -1.
    const int need = b < 0x80 ? 0 : (b & 0xE0) == 0xC0 ? 1 : (b & 0xF0) == 0xE0 ? 2
                     : (b & 0xF8) == 0xF0 ? 3 : -1;
    // The whole sequence must fit in the bytes that are left.
    bool ok = need >= 0 && n - i > size_t(need);
    uint32_t cp = need == 0 ? b : need == 1 ? (b & 0x1F) : need == 2 ? (b & 0x0F) : (b & 0x07);
    for (int k = 1; ok && k <= need; ++k) {
      const uint8_t c = p[i + size_t(k)];
      // Each continuation byte must be 10xxxxxx; its six low bits are appended to the code point.
      ok = (c & 0xC0) == 0x80;
      cp = (cp << 6) | (c & 0x3F);
    }
    // Four-byte sequences are for our own sources only; the file and wire formats stop
    // at three.
    if (need == 3 && invalid != VtUtf8Invalid::kReplace) ok = false;
    if (ok) {
      // A code point above U+FFFF becomes a surrogate pair: U+1F600 gives D83D DE00.
      if (cp >= 0x10000) {
        cp -= 0x10000;
        out.push_back(char16_t(0xD800 + (cp >> 10)));
        out.push_back(char16_t(0xDC00 + (cp & 0x3FF)));
      } else {
        out.push_back(char16_t(cp));
      }
      i += size_t(need) + 1;
      continue;
    }
    whole = false;
    // kReplace goes on after one U+FFFD per bad byte.
    if (invalid == VtUtf8Invalid::kReplace) {
      out.push_back(0xFFFD);
      ++i;
      continue;
    }
    // Any other mode drops everything this call appended and reads the whole input again byte by
    // byte. kLatin1 gives units 0x00 to 0xFF; the other mode sign-extends like the char
    // constructor.
    out.resize(start);
    for (size_t k = 0; k < n; ++k) {
      out.push_back(invalid == VtUtf8Invalid::kLatin1 ? char16_t(p[k])
                                                      : char16_t(int16_t(int8_t(p[k]))));
    }
    break;
  }
  return whole;
}

// ---- StringStack -----------------------------------------------------------------------

void StringStack::Push(const String& s) {
  // Grows to twice the count plus ten, giving 10, 30, then 70 slots.
  if (count_ == int(data_.size())) data_.resize(size_t(count_) * 2 + 10);
  data_[size_t(count_++)] = s;
}

void StringStack::Length(int newLength) {
  if (newLength < 0) newLength = 0;
  if (newLength < count_) {
    // Slots past count_ are always kept empty, so cutting releases their reps now. Growing within
    // the vector's size then exposes empty strings.
    for (int i = newLength; i < count_; ++i) data_[size_t(i)] = String();
  } else if (newLength > int(data_.size())) {
    data_.resize(size_t(newLength));
  }
  count_ = newLength;
}

void StringStack::Clear() {
  for (int i = 0; i < count_; ++i) data_[size_t(i)] = String();
  count_ = 0;
}

std::vector<String> StringStack::ToArray() const {
  // Copies only the count_ live entries, not the spare slots.
  return std::vector<String>(data_.begin(), data_.begin() + count_);
}
