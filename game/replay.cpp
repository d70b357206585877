// Recording, the replay file and playing back. See game/replay.h.
#include "game/replay.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>

#include "framework/app.h"
#include "framework/app_internal.h"
#include "game/game_init.h"
#include "game/my_game.h"
#include "game/replay_store.h"
#include "kelo/online.h"
#include "game/world.h"
#include "host/vt_headless.h"
#include "host/vt_random.h"
#include "kelo/draw.h"
#include "kelo/ingame.h"
#include "kelo/kelo.h"
#include "kelo/particles.h"
#include "kelo/profile.h"
#include "kelo/state.h"

namespace {

// The four bytes every replay file opens with; ReplayDecode compares them before it reads anything
// else, so any other file is turned away as "not a replay file".
constexpr char kMagic[4] = {'H', 'W', 'R', 'P'};

// ---- fields of KeloInput -----------------------------------------------------------------
// 0 keys; 1, 2 pointer; 3..12 touch x, 13..22 touch y; 23..26 joystick buttons;
// 27 + 4u + (0 x0, 1 y0, 2 x1, 3 y1) sticks; 43, 44 screen size; 45 function keys.
constexpr int kFieldKeys = 0;
constexpr int kFieldPointer = 1;
constexpr int kFieldTouchX = 3;
constexpr int kFieldTouchY = 13;
constexpr int kFieldJoyButtons = 23;
constexpr int kFieldJoyAxes = 27;
constexpr int kFieldScreenW = 43;
constexpr int kFieldScreenH = 44;
constexpr int kFieldFunctionKeys = 45;
// Field numbers run densely from 0 to 45, so each fits the single byte the file gives it, and one
// tick can change at most this many fields, which bounds a record's count byte.
constexpr int kFieldCount = 46;

// Floats are the pointer and touch positions (fields 1 to 22) and the stick axes (27 to 42); every
// other field is an integer. The split decides whether a value travels as four raw bytes or as a
// variable-length integer.
bool IsFloatField(int f) {
  return (f >= kFieldPointer && f < kFieldJoyButtons) || (f >= kFieldJoyAxes && f < kFieldScreenW);
}

// The float's bit pattern, so two values compare equal only when their bits match (0 and -0
// differ) and a float survives the file exactly.
uint32_t Bits(float v) {
  uint32_t b;
  std::memcpy(&b, &v, 4);
  return b;
}
// Only the low 32 bits are used, so FieldValue's 64-bit slots round-trip a float.
float FromBits(uint64_t b) {
  uint32_t u = uint32_t(b);
  float v;
  std::memcpy(&v, &u, 4);
  return v;
}

// For sticks, a = f - 27 picks unit a / 4 and axis a % 4: field 33 gives a = 6, unit 1, axis 2,
// which is joyX[1][1]. Only float fields are meant here; any other number falls into the stick
// branch.
float* FloatField(KeloInput& in, int f) {
  if (f == 1) return &in.pointerX;
  if (f == 2) return &in.pointerY;
  if (f >= kFieldTouchX && f < kFieldTouchY) return &in.touchX[f - kFieldTouchX];
  if (f >= kFieldTouchY && f < kFieldJoyButtons) return &in.touchY[f - kFieldTouchY];
  int a = f - kFieldJoyAxes, u = a / 4, k = a % 4;
  return k == 0 ? &in.joyX[u][0] : k == 1 ? &in.joyY[u][0] : k == 2 ? &in.joyX[u][1] : &in.joyY[u][1];
}

// Every field as one 64-bit value for diffing and encoding: floats by their bits, the screen size
// as its int seen as 32 unsigned bits, so a negative size reads as a large number.
uint64_t FieldValue(const KeloInput& in, int f) {
  if (f == kFieldKeys) return in.keys;
  if (IsFloatField(f)) return Bits(*FloatField(const_cast<KeloInput&>(in), f));
  if (f < kFieldJoyAxes) return in.joyButtons[f - kFieldJoyButtons];
  if (f == kFieldFunctionKeys) return in.functionKeys;
  return uint32_t(f == kFieldScreenW ? in.screenW : in.screenH);
}

// The inverse of FieldValue; the screen size goes back through int32_t, so a size stored from a
// negative int comes back negative.
void SetField(KeloInput& in, int f, uint64_t v) {
  if (f == kFieldKeys) {
    in.keys = v;
  } else if (IsFloatField(f)) {
    *FloatField(in, f) = FromBits(v);
  } else if (f < kFieldJoyAxes) {
    in.joyButtons[f - kFieldJoyButtons] = uint32_t(v);
  } else if (f == kFieldFunctionKeys) {
    in.functionKeys = uint32_t(v);
  } else {
    (f == kFieldScreenW ? in.screenW : in.screenH) = int(int32_t(uint32_t(v)));
  }
}

// ---- bytes -------------------------------------------------------------------------------
}  // namespace

// A standard reflected CRC-32: the 256-entry table is built on the first call and kept in statics,
// then each byte updates the register through one table lookup, with the register inverted before
// and after.
uint32_t ReplayChecksum(const uint8_t* p, size_t n) {
  static uint32_t table[256];
  static bool made = false;
  if (!made) {
    for (uint32_t i = 0; i < 256; ++i) {
      uint32_t c = i;
      for (int k = 0; k < 8; ++k) c = c & 1 ? 0xEDB88320u ^ (c >> 1) : c >> 1;
      table[i] = c;
    }
    made = true;
  }
  uint32_t c = 0xFFFFFFFFu;
  for (size_t i = 0; i < n; ++i) c = table[(c ^ p[i]) & 0xFF] ^ (c >> 8);
  return c ^ 0xFFFFFFFFu;
}

namespace {
uint32_t Crc32(const uint8_t* p, size_t n) { return ReplayChecksum(p, n); }

// Little-endian throughout: each wider value is emitted as its low half, then its high half.
struct Writer {
  std::vector<uint8_t> b;
  void U8(uint32_t v) { b.push_back(uint8_t(v)); }
  void U16(uint32_t v) { U8(v); U8(v >> 8); }
  void U32(uint32_t v) { U16(v); U16(v >> 16); }
  void U64(uint64_t v) { U32(uint32_t(v)); U32(uint32_t(v >> 32)); }
  void F32(float v) { U32(Bits(v)); }
  // Seven bits per byte, lowest first, the high bit set on every byte but the last: 300 becomes
  // 0xAC 0x02, and any value below 128 takes one byte.
  void Var(uint64_t v) {
    while (v >= 0x80) {
      U8(uint32_t(v & 0x7F) | 0x80);
      v >>= 7;
    }
    U8(uint32_t(v));
  }
  void Bytes(const std::string& s) { b.insert(b.end(), s.begin(), s.end()); }
};

// Every read is bounded: past the end it reads 0 and marks the reader failed.
struct Reader {
  const uint8_t* p;
  size_t n, at = 0;
  bool failed = false;
  uint32_t U8() {
    if (at >= n) {
      failed = true;
      return 0;
    }
    return p[at++];
  }
  // The low part is read in its own statement, so the bytes are taken in file order whatever order
  // the operands of | are evaluated in.
  uint32_t U16() { uint32_t lo = U8(); return lo | U8() << 8; }
  uint32_t U32() { uint32_t lo = U16(); return lo | U16() << 16; }
  uint64_t U64() { uint64_t lo = U32(); return lo | uint64_t(U32()) << 32; }
  float F32() { return FromBits(U32()); }
  // Reads Writer::Var's form; at most ten bytes are taken before the value is declared too long.
  uint64_t Var() {
    uint64_t v = 0;
    for (int shift = 0; shift < 64; shift += 7) {
      uint32_t c = U8();
      v |= uint64_t(c & 0x7F) << shift;
      if (!(c & 0x80)) {
        if (c == 0 && shift > 0) failed = true;  // one value, one spelling
        return v;
      }
    }
    failed = true;  // longer than any 64-bit value
    return 0;
  }
  // On a short input it returns an empty string, marks failure and moves to the end, so every
  // later read fails as well.
  std::string Bytes(size_t k) {
    if (n - at < k || at > n) {
      failed = true;
      at = n;
      return std::string();
    }
    std::string s(reinterpret_cast<const char*>(p + at), k);
    at += k;
    return s;
  }
};

// The order here must match ReadStart field for field. Settings and the control method take one
// byte each, which holds because CaptureStart clamps settings to 0..10.
void WriteStart(Writer& w, const ReplayStart& s) {
  w.U32(uint32_t(s.seed));
  w.U32(uint32_t(s.ticks));
  w.U32(uint32_t(s.particleCursor));
  w.U64(s.keyLatches);
  w.U64(s.pointerLatches);
  for (const auto& a : s.analog) {
    w.F32(a[0]);
    w.F32(a[1]);
  }
  for (int32_t v : {s.pointerPrevX, s.pointerPrevY, s.pointerMoveX, s.pointerMoveY, s.padCentreX,
                    s.padCentreY})
    w.U32(uint32_t(v));
  w.F32(s.padX);
  w.F32(s.padY);
  for (int32_t v : s.menuPos) w.U32(uint32_t(v));
  w.F32(s.toySpin);
  w.F32(s.toyCooldown);
  for (int32_t v : s.settings) w.U8(uint32_t(v));
  w.U8(uint32_t(s.controlMethod));
}

void ReadStart(Reader& r, ReplayStart& s) {
  s.seed = int32_t(r.U32());
  s.ticks = int32_t(r.U32());
  s.particleCursor = int32_t(r.U32());
  s.keyLatches = r.U64();
  s.pointerLatches = r.U64();
  for (auto& a : s.analog) {
    a[0] = r.F32();
    a[1] = r.F32();
  }
  for (int32_t* v : {&s.pointerPrevX, &s.pointerPrevY, &s.pointerMoveX, &s.pointerMoveY,
                     &s.padCentreX, &s.padCentreY})
    *v = int32_t(r.U32());
  s.padX = r.F32();
  s.padY = r.F32();
  for (int32_t& v : s.menuPos) v = int32_t(r.U32());
  s.toySpin = r.F32();
  s.toyCooldown = r.F32();
  for (int32_t& v : s.settings) v = int32_t(r.U8());
  s.controlMethod = int32_t(r.U8());
}

// Values a menu can leave behind: the game does arithmetic on them for hours, so nothing
// near the ends of the int range, and every float finite.
bool StartIsPlausible(const ReplayStart& s) {
  // Each test is a pair of comparisons, so NaN fails both and is rejected along with out-of-range
  // values.
  auto small = [](int64_t v) { return v >= -1000000 && v <= 1000000; };
  auto unit = [](float v) { return v >= -1 && v <= 1; };
  auto finite = [](float v) { return v >= -1e6f && v <= 1e6f; };
  if (s.ticks < 0 || s.ticks > (1 << 30) || s.particleCursor < 0 || s.particleCursor > 249)
    return false;
  for (const auto& a : s.analog)
    if (!unit(a[0]) || !unit(a[1])) return false;
  for (int32_t v : {s.pointerPrevX, s.pointerPrevY, s.pointerMoveX, s.pointerMoveY, s.padCentreX,
                    s.padCentreY})
    if (!small(v)) return false;
  for (int32_t v : s.menuPos)
    if (!small(v)) return false;
  for (int32_t v : s.settings)
    if (v < 0 || v > 10) return false;
  return unit(s.padX) && unit(s.padY) && finite(s.toySpin) && finite(s.toyCooldown) &&
         s.controlMethod >= 0 && s.controlMethod <= 2;
}

// Input records: gap, count, (field, value) pairs.
void WriteChanges(Writer& w, const std::vector<ReplayChange>& changes) {
  // Changes must arrive sorted by tick. Consecutive changes of one tick form one record whose gap
  // counts from the previous record's tick, the first from 0: changes at ticks 0, 5, 5 give
  // Var(0), count 1, then Var(5), count 2.
  size_t i = 0;
  int last = 0;
  while (i < changes.size()) {
    size_t j = i;
    while (j < changes.size() && changes[j].tick == changes[i].tick) ++j;
    w.Var(uint64_t(changes[i].tick - last));
    last = changes[i].tick;
    w.U8(uint32_t(j - i));
    for (; i < j; ++i) {
      w.U8(changes[i].field);
      // Floats go as four raw bytes and everything else as Var; ReplayDecode picks the same form
      // from the field number.
      if (IsFloatField(changes[i].field))
        w.U32(uint32_t(changes[i].value));
      else
        w.Var(changes[i].value);
    }
  }
}

// ---- the start state ---------------------------------------------------------------------
ReplayStart CaptureStart() {
  // Latches become bits of two 64-bit masks, bit i for latch i.
  ReplayStart s;
  s.seed = 0;  // known once the game's first tick has seeded the stars
  s.ticks = KELO_Ticks;
  s.particleCursor = KELO_Partto;
  for (int i = 0; i < kLatchLength; ++i) {
    if (kdis[i]) s.keyLatches |= uint64_t(1) << i;
    if (mdis[i]) s.pointerLatches |= uint64_t(1) << i;
  }
  for (int k = 0; k < kControlSets; ++k) {
    s.analog[k][0] = KELO_Control[k * kControlChannels + 21];
    s.analog[k][1] = KELO_Control[k * kControlChannels + 22];
  }
  s.pointerPrevX = mwx;
  s.pointerPrevY = mwy;
  s.pointerMoveX = msx;
  s.pointerMoveY = msy;
  s.padCentreX = mPadcx;
  s.padCentreY = mPadcy;
  s.padX = mPadx;
  s.padY = mPady;
  std::copy(std::begin(KELO_MenuPos), std::end(KELO_MenuPos), s.menuPos);
  s.toySpin = paused[kToySpin];
  s.toyCooldown = paused[kToyCooldown];
  // Clamped so the recorder's own file always passes StartIsPlausible's 0..10 test.
  for (int i = 0; i < 7; ++i) s.settings[i] = std::clamp(KELO_Set[kReplaySettings[i]], 0, 10);
  s.controlMethod = KeyPadMouse;
  return s;
}

// Mirrors CaptureStart field for field, then clears the loading screen, overlays and pause so
// nothing but the game runs.
void ApplyStart(const ReplayStart& s) {
  KELO_Ticks = s.ticks;
  KELO_Partto = s.particleCursor;
  for (int i = 0; i < kLatchLength; ++i) {
    kdis[i] = int(s.keyLatches >> i & 1);
    mdis[i] = int(s.pointerLatches >> i & 1);
  }
  for (int k = 0; k < kControlSets; ++k) {
    KELO_Control[k * kControlChannels + 21] = s.analog[k][0];
    KELO_Control[k * kControlChannels + 22] = s.analog[k][1];
  }
  mwx = s.pointerPrevX;
  mwy = s.pointerPrevY;
  msx = s.pointerMoveX;
  msy = s.pointerMoveY;
  mPadcx = s.padCentreX;
  mPadcy = s.padCentreY;
  mPadx = s.padX;
  mPady = s.padY;
  std::copy(std::begin(s.menuPos), std::end(s.menuPos), KELO_MenuPos);
  paused[kToySpin] = s.toySpin;
  paused[kToyCooldown] = s.toyCooldown;
  for (int i = 0; i < 7; ++i) KELO_Set[kReplaySettings[i]] = s.settings[i];
  // The debug and screenshot modes follow the restored settings rather than the viewer's;
  // ReplayEnd puts the viewer's back.
  KELO_DebugMode = KELO_Set[kSetFramerate];
  KELO_ScreenshotMode = KELO_Set[kSetScreenshot];
  KeyPadMouse = s.controlMethod;
  KELO_StarSeed = s.seed;
  KELO_Loader = 0;
  KELO_OptCred = 0;
  KELO_Paused = 0;
  KELO_GameMode = 11;  // the next update starts the game, as the difficulty list does
}

// ---- recording and playing back ----------------------------------------------------------
struct Recording {
  // On from the tick ReplayBeforeUpdate sees the difficulty chosen until ReplayGameFinished or the
  // size cap.
  bool on = false;
  Replay replay;
  KeloInput last;
  int ticks = 0;
  size_t bytes = 0;  // an estimate of the encoded changes, to stop at the cap
};
Recording g_rec;

// The replay is owned here and the cursor reads from this copy; savedSet holds the same seven
// settings ApplyStart overwrites.
struct Playback {
  bool on = false;
  Replay replay;
  std::unique_ptr<ReplayCursor> cursor;
  bool finished = false;
  int savedSet[7] = {};  // the viewer's settings, lent to the replay
  int savedDebug = 0, savedScreenshot = 0;
};
Playback g_play;

// The input as far as the controls can tell it apart: a pointer or touch position counts
// only while it is held (nothing reads it otherwise), a stick inside its dead zone is
// centred. A mouse moved about between clicks, or a restless stick, then costs nothing.
KeloInput AsTheControlsSeeIt(const KeloInput& in, const KeloInput& before) {
  KeloInput v = in;
  // Finds the key's bit in keys through its index in kInputKeys; a code missing from that table
  // counts as not held.
  auto held = [&in](int key) {
    for (int i = 0; i < kInputKeyCount; ++i)
      if (kInputKeys[i] == key) return ((in.keys >> i) & 1u) != 0;
    return false;
  };
  if (!held(1)) {
    v.pointerX = before.pointerX;
    v.pointerY = before.pointerY;
  }
  for (int p = 0; p < kInputTouches; ++p) {
    if (held(384 + p)) continue;
    v.touchX[p] = before.touchX[p];
    v.touchY[p] = before.touchY[p];
  }
  for (int u = 0; u < kInputJoyUnits; ++u) {
    // The same tests as the controls': stick 0 centred below 0.3, stick 1 ignored up to it.
    if (std::fabs(v.joyX[u][0]) < 0.3f && std::fabs(v.joyY[u][0]) < 0.3f)
      v.joyX[u][0] = v.joyY[u][0] = 0;
    // The two tests differ at exactly 0.3: stick 0 keeps such a value, stick 1 is centred.
    if (!(std::fabs(v.joyX[u][1]) > 0.3f) && !(std::fabs(v.joyY[u][1]) > 0.3f))
      v.joyX[u][1] = v.joyY[u][1] = 0;
  }
  return v;
}

// Each update with the hook set, only the fields that differ from the last recorded input are
// stored, so a tick with nothing new costs no bytes.
void RecordHook() {
  // Mode 1: this update leaves the game for the menu; the game ended in the one before.
  if (!g_rec.on || KELO_GameMode == 1) return;
  Replay& r = g_rec.replay;
  // Tick 0 starts from all zeros, as the replay does.
  const KeloInput before = g_rec.ticks == 0 ? KeloInput() : g_rec.last;
  const KeloInput seen = AsTheControlsSeeIt(KELO_Input, before);
  for (int f = 0; f < kFieldCount; ++f) {
    uint64_t v = FieldValue(seen, f);
    if (v == FieldValue(before, f)) continue;
    r.changes.push_back({g_rec.ticks, uint8_t(f), v});
    // One field byte plus four value bytes for a float, plus about three for an integer; the
    // record's gap and count bytes are not counted.
    g_rec.bytes += IsFloatField(f) ? 5 : 4;
  }
  g_rec.last = seen;
  g_rec.ticks += 1;
  // Too long to keep: the game goes on unrecorded.
  if (g_rec.ticks > kReplayMaxTicks || g_rec.bytes > kReplayMaxBytes) {
    // The whole recording is dropped, so ReplayGameFinished later finds it off and keeps nothing.
    g_rec = Recording();
    KELO_InputHook = nullptr;
  }
}

void PlayHook() {
  if (!g_play.on) return;
  // After header.ticks inputs have been handed out the hook stops feeding and only flags the end
  // for ReplayFinished.
  if (g_play.cursor->Tick() >= g_play.replay.header.ticks) {
    g_play.finished = true;
    return;
  }
  // The whole input is replaced by the cursor's, so live controls have no effect while a replay
  // plays.
  KELO_Input = g_play.cursor->Next();
}

}  // namespace

// ---- encoding ----------------------------------------------------------------------------

std::vector<uint8_t> ReplayEncode(const Replay& replay) {
  // Layout: magic, format, game number, difficulty, rules, a 17-character id, name length and
  // name, date, ticks, score, events, start state, the changes' byte length, the changes, the
  // checksum.
  const ReplayHeader& h = replay.header;
  Writer w;
  w.Bytes(std::string(kMagic, 4));
  w.U16(kReplayFormat);
  w.U16(uint32_t(h.gameNumber));
  w.U8(uint32_t(h.difficulty));
  w.U16(uint32_t(h.rules));
  std::string id = h.userId;
  // Padded with '0' or cut to exactly 17 characters, the length and digits-only form ReplayDecode
  // demands.
  id.resize(17, '0');
  w.Bytes(id);
  std::string name = h.name.substr(0, 64);
  w.U8(uint32_t(name.size()));
  w.Bytes(name);
  w.U16(uint32_t(h.date[0]));
  for (int i = 1; i < 6; ++i) w.U8(uint32_t(h.date[i]));
  w.U32(uint32_t(h.ticks));
  w.U32(uint32_t(h.score));
  w.U32(uint32_t(h.events));
  WriteStart(w, replay.start);
  // The changes are encoded into their own buffer first so that their byte length can be written
  // ahead of them.
  Writer in;
  WriteChanges(in, replay.changes);
  w.U32(uint32_t(in.b.size()));
  w.b.insert(w.b.end(), in.b.begin(), in.b.end());
  // The checksum covers every byte before it and is appended low byte first, as ReplayDecode reads
  // it back.
  w.U32(Crc32(w.b.data(), w.b.size()));
  // A file over the cap comes back empty, and ReplayGameFinished then keeps nothing.
  if (w.b.size() > kReplayMaxBytes) return {};
  return w.b;
}

bool ReplayDecode(const uint8_t* data, size_t size, Replay& out, std::string& error) {
  out = Replay();
  if (size < 6 || std::memcmp(data, kMagic, 4) != 0) {
    error = "not a replay file";
    return false;
  }
  if (size > kReplayMaxBytes) {
    error = "too large to be a replay";
    return false;
  }
  Reader r{data, size};
  // The magic is already compared, so reading resumes just after it.
  r.at = 4;
  int format = int(r.U16());
  if (format != kReplayFormat) {
    error = "replay format " + std::to_string(format) + " is not one this game reads";
    return false;
  }
  if (size < 10) {
    error = "truncated";
    return false;
  }
  ReplayHeader& h = out.header;
  h.gameNumber = int(r.U16());
  h.difficulty = int(r.U8());
  h.rules = int(r.U16());
  // The rules version is told before the checksum: an old game's file is whole, just old.
  if (!r.failed && h.rules != kRulesVersion) {
    error = "recorded under rules version " + std::to_string(h.rules) + "; this game plays " +
            std::to_string(kRulesVersion);
    return false;
  }
  // The stored checksum is the last four bytes read low byte first; it is compared with the
  // checksum of everything before them.
  if (size < 4 || Crc32(data, size - 4) !=
                      (uint32_t(data[size - 4]) | uint32_t(data[size - 3]) << 8 |
                       uint32_t(data[size - 2]) << 16 | uint32_t(data[size - 1]) << 24)) {
    error = "damaged or truncated (checksum does not match)";
    return false;
  }
  // The body reader stops short of the checksum and carries on from where the header reader
  // stopped.
  Reader body{data, size - 4};
  body.at = r.at;
  h.userId = body.Bytes(17);
  const uint32_t nameLength = body.U8();
  h.name = body.Bytes(nameLength);
  bool digits = h.userId.size() == 17;
  for (char c : h.userId) digits = digits && c >= '0' && c <= '9';
  // When reads have already failed this test is skipped; the length check below reports it.
  if (!body.failed && (!digits || nameLength > 64)) {
    error = "damaged (impossible player)";
    return false;
  }
  h.date[0] = int(body.U16());
  for (int i = 1; i < 6; ++i) h.date[i] = int(body.U8());
  h.ticks = int(body.U32());
  h.score = int(int32_t(body.U32()));
  h.events = int(int32_t(body.U32()));
  ReadStart(body, out.start);
  if (!StartIsPlausible(out.start)) {
    error = "damaged (impossible start state)";
    return false;
  }
  uint32_t len = body.U32();
  // The stored length must equal exactly the bytes left before the checksum, so no extra or
  // missing bytes get through.
  if (body.failed || len != body.n - body.at) {
    error = "damaged (its parts do not add up)";
    return false;
  }
  // 617 is the number MyGame::OnCreate sets; difficulty must lie in 1..3 and the tick count
  // between 1 and the recording cap.
  if (h.gameNumber != 617 || h.difficulty < 1 || h.difficulty > 3 || h.ticks < 1 ||
      h.ticks > kReplayMaxTicks) {
    error = "damaged (impossible header)";
    return false;
  }
  int tick = 0;
  bool first = true;
  while (body.at < body.n && !body.failed) {
    uint64_t gap = body.Var();
    // Every change must fall within ticks 0 to ticks - 1 and later records must move forward: with
    // ticks 100 and the last record at 90, a gap of 10 reaches 100 and is refused.
    if ((!first && gap == 0) || gap >= uint64_t(h.ticks) || tick + int64_t(gap) >= h.ticks) {
      error = "damaged (input beyond its ticks)";
      return false;
    }
    tick += int(gap);
    first = false;
    uint32_t count = body.U8();
    // A record has between one and 46 changes, matching at most one change per field per tick.
    if (count == 0 || count > kFieldCount) {
      error = "damaged (bad input record)";
      return false;
    }
    for (uint32_t k = 0; k < count && !body.failed; ++k) {
      uint8_t f = uint8_t(body.U8());
      if (f >= kFieldCount) {
        error = "damaged (unknown input field)";
        return false;
      }
      uint64_t v = IsFloatField(f) ? body.U32() : body.Var();
      // The virtual screen is 800 (or 799) on its longer side.
      if ((f == kFieldScreenW || f == kFieldScreenH) && (v < 1 || v > 800)) {
        error = "damaged (impossible screen size)";
        return false;
      }
      out.changes.push_back({tick, f, v});
    }
  }
  if (body.failed) {
    error = "damaged (input cut short)";
    return false;
  }
  return true;
}

const KeloInput& ReplayCursor::Next() {
  const std::vector<ReplayChange>& c = replay_->changes;
  // Applies every change due up to the current tick, then advances; fields keep their values
  // between changes, mirroring how RecordHook stores only differences.
  while (next_ < c.size() && c[next_].tick <= tick_) {
    SetField(input_, c[next_].field, c[next_].value);
    ++next_;
  }
  ++tick_;
  return input_;
}

// ---- the game's side ---------------------------------------------------------------------

void gameReplayInit() {
  // Drops any recording and stops playback without restoring settings; ReplayEnd is the call that
  // restores the viewer's.
  g_rec = Recording();
  g_play.on = false;
  g_play.cursor.reset();
  g_play.finished = false;
}

void ReplayBeforeUpdate() {
  if (g_play.on || KELO_Replaying) return;
  // Mode 11 with no overlay means the difficulty was just chosen; the same update's GotoGame moves
  // the mode to 10, so this starts one recording per game.
  if (KELO_Loader == 0 && KELO_GameMode == 11 && KELO_OptCred == 0) {
    // The difficulty was chosen: the state the menu leaves to the game, then every tick.
    g_rec = Recording();
    g_rec.on = true;
    g_rec.replay.start = CaptureStart();
    KELO_InputHook = RecordHook;
  } else if (g_rec.on && KELO_GameMode == 10 && g_rec.ticks == 1) {
    g_rec.replay.start.seed = KELO_Seed;  // the first tick seeded the stars from the clock
  }
}

// Null unless a game is being recorded.
const Replay* ReplayRecording() { return g_rec.on ? &g_rec.replay : nullptr; }

void ReplayGameFinished() {
  if (!g_rec.on) return;
  KELO_InputHook = nullptr;
  Replay& r = g_rec.replay;
  ReplayHeader& h = r.header;
  h.gameNumber = KELO_GameNum;
  h.difficulty = KELO_GameType;
  h.rules = kRulesVersion;
  h.userId = MyUserID().ToUtf8();
  h.name = MyName().ToUtf8();
  std::vector<int> date = GetDate();
  // Fields beyond what GetDate returns keep their defaults.
  for (int i = 0; i < 6 && i < int(date.size()); ++i) h.date[i] = date[i];
  h.ticks = g_rec.ticks;
  h.score = KeloTrunc(plr[kPlrScore]);
  h.events = KeloTrunc(plr[kPlrScoreEvents]);
  // The conditions short-circuit in order: ReplayKeep runs only on a non-empty file of difficulty
  // 1 to 3, and the upload only when the store kept it and the score is above 0.
  std::vector<uint8_t> bytes = ReplayEncode(r);
  // A new best goes to the score service too, once it has answered the scores.
  if (!bytes.empty() && h.difficulty >= 1 && h.difficulty <= 3 && ReplayKeep(bytes, h) &&
      h.score > 0)
    QueueReplayUpload(bytes);
  g_rec.on = false;  // the replay stays readable through the store
}

// Any recording in progress is dropped first, so a replay being watched is never recorded again.
void ReplayBegin(const Replay& replay) {
  g_rec = Recording();
  g_play.on = true;
  g_play.replay = replay;
  // The cursor is built on the stored copy, so the caller's replay need not outlive this call.
  g_play.cursor = std::make_unique<ReplayCursor>(g_play.replay);
  g_play.finished = false;
  // The viewer's settings are saved before ApplyStart overwrites them.
  for (int i = 0; i < 7; ++i) g_play.savedSet[i] = KELO_Set[kReplaySettings[i]];
  g_play.savedDebug = KELO_DebugMode;
  g_play.savedScreenshot = KELO_ScreenshotMode;
  KELO_Replaying = 1;
  KELO_GameType = replay.header.difficulty;
  ApplyStart(replay.start);
  KELO_InputHook = PlayHook;
}

bool ReplayRunning() { return g_play.on; }
// True also once the game has left for the menu (mode 1), which can happen before all recorded
// ticks are used.
bool ReplayFinished() { return g_play.on && (g_play.finished || KELO_GameMode == 1); }

void ReplayEnd() {
  if (!g_play.on) return;
  for (int i = 0; i < 7; ++i) KELO_Set[kReplaySettings[i]] = g_play.savedSet[i];
  KELO_DebugMode = g_play.savedDebug;
  KELO_ScreenshotMode = g_play.savedScreenshot;
  g_play.on = false;
  g_play.cursor.reset();
  KELO_InputHook = nullptr;
  KELO_Replaying = 0;
  // Stars go back to the clock seed so the viewer's next own game is not a copy of the replay's.
  KELO_StarSeed = kClockSeed;
}

// ---- the re-simulation -------------------------------------------------------------------

ReplayResult ReplaySimulate(const uint8_t* data, size_t size, int tickCap,
                            void (*onTick)(int, void*), void* ctx) {
  // ok is set once the file decodes, whether or not the game reaches its end within the ticks
  // allowed.
  ReplayResult res;
  Replay replay;
  if (!ReplayDecode(data, size, replay, res.error)) return res;
  res.ok = true;

  // With no game object yet, a headless 800 by 600 host is built once, the layers are initialised
  // in the program's order and the app is created; later calls reuse it.
  static VtHeadlessGame* host = nullptr;
  if (!VtGame::_game) {
    host = new VtHeadlessGame(800, 600);  // lives until the process ends, like every host
    gameInitModules();
    keloInit();
    gameInit();
    gameCreateApp();
    appmod::_delegate->headless = true;
    KELO_Replaying = 1;  // OnCreate then sends nothing
    host->Start();
  }
  ReplayBegin(replay);
  // Drawing is switched off only on the headless host; inside a window the replay still draws.
  const bool headless = appmod::_delegate && appmod::_delegate->headless;
  KELO_NoDraw = headless ? 1 : 0;
  // Runs at most tickCap ticks, fewer when the game leaves for the menu first.
  const int limit = std::min(replay.header.ticks, tickCap);
  int t = 0;
  while (t < limit && KELO_GameMode != 1) {
    // The update as the host runs it; the clock only feeds drawing.
    if (host) {
      // The headless host ticks itself; inside a running window the game's own update is called
      // directly.
      host->Tick();
    } else {
      VtGame::_game->UpdateGame();
    }
    ++t;
    if (onTick) onTick(t, ctx);
  }
  res.ticks = t;
  res.ended = KELO_GameMode == 1;
  res.score = KeloTrunc(plr[kPlrScore]);
  res.events = KeloTrunc(plr[kPlrScoreEvents]);
  ReplayEnd();
  KELO_NoDraw = 0;
  if (res.ended) KELO_GameMode = 0;  // never on to GotoMenu: nothing is recorded
  return res;
}
