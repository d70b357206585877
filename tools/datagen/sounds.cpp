// Every sound of the data folder, synthesised: the effects as 16-bit mono RIFF/WAVE PCM,
// the gameplay tune as a seamlessly looping Ogg Vorbis file. All noise comes from seeded
// generators and the encoder's stream serial is fixed, so two runs write identical bytes.
#include <vorbis/vorbisenc.h>

#include <cmath>
#include <cstdio>
#include <cstring>

#include "tools/datagen/datagen.h"

namespace datagen {

const std::vector<SoundFile>& SoundList() {
  static const std::vector<SoundFile> list = {
      {"common/096.wav"},     {"common/098.wav"},     {"common/099.wav"},
      {"617/sfx/001.wav"},    {"617/sfx/002.wav"},    {"617/sfx/003.wav"},
      {"617/sfx/004.wav"},    {"617/sfx/005.wav"},    {"617/sfx/006.wav"},
      {"617/sfx/007.wav"},    {"617/sfx/008.wav"},    {"617/sfx/009.wav"},
      {"617/sfx/010.wav"},    {"617/sfx/011.wav"},    {"617/sfx/012.wav"},
      {"617/sfx/013.wav"},    {"617/sfx/Geometry.ogg"},
  };
  return list;
}

namespace {

constexpr int kRate = 44100;
constexpr double kTau = 6.283185307179586;
using Buf = std::vector<float>;

int Samples(double seconds) { return int(std::lround(seconds * kRate)); }
double MidiHz(double note) { return 440.0 * std::pow(2.0, (note - 69) / 12.0); }

// One-pole low-pass filter; `Set` takes the cut-off in hertz.
struct LowPass {
  float a = 1, y = 0;
  void Set(double hz) { a = float(1 - std::exp(-kTau * std::min(hz, kRate * 0.45) / kRate)); }
  float Run(float x) { return y += a * (x - y); }
};

// Band-limited sawtooth by polyBLEP, phase in cycles.
float Blep(double t, double dt) {
  if (t < dt) {
    t /= dt;
    return float(t + t - t * t - 1);
  }
  if (t > 1 - dt) {
    t = (t - 1) / dt;
    return float(t * t + t + t + 1);
  }
  return 0;
}
float Saw(double phase, double dt) { return float(2 * phase - 1) - Blep(phase, dt); }
float Square(double phase, double dt, double width = 0.5) {
  double p2 = phase + (1 - width);
  p2 -= std::floor(p2);
  return (phase < width ? 1.f : -1.f) + Blep(phase, dt) - Blep(p2, dt);
}

// Short fades at both ends (no clicks), then scaled so the peak sits at `peak`.
void Finish(Buf& b, float peak, double fadeIn = 0.002, double fadeOut = 0.012) {
  int fi = std::max(1, Samples(fadeIn)), fo = std::max(1, Samples(fadeOut));
  int n = int(b.size());
  for (int i = 0; i < fi && i < n; ++i) b[i] *= float(0.5 - 0.5 * std::cos(kPi * i / fi));
  for (int i = 0; i < fo && i < n; ++i)
    b[n - 1 - i] *= float(0.5 - 0.5 * std::cos(kPi * i / fo));
  if (n) b[n - 1] = 0;
  if (n) b[0] = 0;
  float m = 0;
  for (float v : b) m = std::max(m, std::fabs(v));
  if (m > 0)
    for (float& v : b) v *= peak / m;
}

void Put16(std::vector<uint8_t>& o, int v) {
  o.push_back(uint8_t(v & 255));
  o.push_back(uint8_t((v >> 8) & 255));
}
void Put32(std::vector<uint8_t>& o, uint32_t v) {
  for (int i = 0; i < 4; ++i) o.push_back(uint8_t((v >> (8 * i)) & 255));
}
int16_t Quantise(float v) {
  return int16_t(std::lround(std::clamp(v, -1.f, 1.f) * 32767.f));
}

bool WriteFile(const std::string& path, const std::vector<uint8_t>& bytes) {
  std::FILE* f = std::fopen(path.c_str(), "wb");
  bool ok = f && std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
  if (f) ok = (std::fclose(f) == 0) && ok;
  if (!ok) std::fprintf(stderr, "datagen: cannot write %s\n", path.c_str());
  return ok;
}

bool WriteWav(const std::string& path, const Buf& b) {
  std::vector<uint8_t> o;
  uint32_t data = uint32_t(b.size() * 2);
  o.insert(o.end(), {'R', 'I', 'F', 'F'});
  Put32(o, 36 + data);
  o.insert(o.end(), {'W', 'A', 'V', 'E', 'f', 'm', 't', ' '});
  Put32(o, 16);
  Put16(o, 1);  // PCM
  Put16(o, 1);  // mono
  Put32(o, kRate);
  Put32(o, kRate * 2);
  Put16(o, 2);
  Put16(o, 16);
  o.insert(o.end(), {'d', 'a', 't', 'a'});
  Put32(o, data);
  for (float v : b) Put16(o, Quantise(v));
  return WriteFile(path, o);
}

// ---- effects ------------------------------------------------------------------------------

// A bell-like pluck: sine plus a quickly fading inharmonic partial.
void Pluck(Buf& b, double start, double hz, double len, float vel, double decay) {
  int s0 = Samples(start), n = Samples(len);
  double p1 = 0, p2 = 0, p3 = 0;
  for (int i = 0; i < n && s0 + i < int(b.size()); ++i) {
    double t = double(i) / kRate;
    float env = float(std::min(1.0, t / 0.003) * std::exp(-t / decay));
    p1 += hz / kRate;
    p2 += hz * 2.0 / kRate;
    p3 += hz * 3.01 / kRate;
    float v = float(std::sin(kTau * p1) + 0.35 * std::sin(kTau * p2) * std::exp(-t / (decay * 0.5)) +
                    0.2 * std::sin(kTau * p3) * std::exp(-t / (decay * 0.25)));
    b[s0 + i] += v * env * vel;
  }
}

Buf Jingle() {  // loading screen and game over: a rising arpeggio into a shimmering chord
  Buf b(Samples(1.6), 0);
  const double notes[] = {64, 71, 76, 79, 83, 88};
  for (int i = 0; i < 6; ++i) Pluck(b, 0.085 * i, MidiHz(notes[i]), 1.6 - 0.085 * i, 0.5f, 0.18 + 0.05 * i);
  for (double n : {76.0, 79.0, 83.0, 88.0}) Pluck(b, 0.52, MidiHz(n) * 1.003, 1.05, 0.22f, 0.45);
  // A light echo.
  int d = Samples(0.13);
  for (size_t i = d; i < b.size(); ++i) b[i] += 0.28f * b[i - d];
  Finish(b, 0.85f, 0.002, 0.25);
  return b;
}

Buf Blip(const std::vector<std::pair<double, double>>& tones, double each) {
  Buf b(Samples(each * tones.size() + 0.03), 0);
  for (size_t k = 0; k < tones.size(); ++k) {
    int s0 = Samples(each * k), n = Samples(each + 0.03);
    double p = 0;
    for (int i = 0; i < n && s0 + i < int(b.size()); ++i) {
      double t = double(i) / kRate;
      double hz = tones[k].first * (1 + 0.04 * std::exp(-t / 0.01));
      p += hz / kRate;
      float env = float(std::min(1.0, t / 0.002) * std::exp(-t / (each * 0.45)));
      b[s0 + i] += float(std::sin(kTau * p) + 0.25 * std::sin(2 * kTau * p)) * env * float(tones[k].second);
    }
  }
  Finish(b, 0.5f, 0.001, 0.01);
  return b;
}

Buf Shot() {  // a bright falling "pew" with a soft breathy start
  Buf b(Samples(0.2), 0);
  Rng rng(11);
  LowPass lp, hp;
  lp.Set(5000);
  hp.Set(2000);
  double p = 0;
  for (size_t i = 0; i < b.size(); ++i) {
    double t = double(i) / kRate;
    double hz = 260 + 1300 * std::exp(-t / 0.045);
    p += hz / kRate;
    p -= std::floor(p);
    float tone = 0.6f * Square(p, hz / kRate, 0.3) + 0.5f * float(std::sin(kTau * p));
    float env = float(std::min(1.0, t / 0.002) * std::exp(-t / 0.06));
    float n = rng.Range(-1, 1);
    float noise = (n - hp.Run(n)) * float(std::exp(-t / 0.012));
    b[i] = lp.Run(tone * env + 0.5f * noise);
  }
  Finish(b, 0.6f);
  return b;
}

// Kill sounds: bubbly pops on the notes of one pentatonic scale, so that any mix of them at
// any playback rate stays pleasant.
Buf Kill(int k) {
  const double notes[9] = {72, 74, 76, 79, 81, 84, 86, 88, 91};
  double base = MidiHz(notes[k]);
  Buf b(Samples(0.34), 0);
  Rng rng(100 + k);
  LowPass lp;
  lp.Set(7000);
  double p = 0, p2 = 0;
  int style = k % 3;
  for (size_t i = 0; i < b.size(); ++i) {
    double t = double(i) / kRate;
    double chirp = style == 0 ? 0.6 + 0.4 * (1 - std::exp(-t / 0.02))   // rises into the note
                 : style == 1 ? 1 + 0.5 * std::exp(-t / 0.015)          // drops onto it
                              : 1 + 0.02 * std::sin(kTau * 18 * t);     // warbles on it
    double hz = base * chirp * (t > 0.07 && style == 2 ? 1.5 : 1.0);   // a fifth up
    p += hz / kRate;
    p2 += hz * 2 / kRate;
    float env = float(std::min(1.0, t / 0.002) * std::exp(-t / 0.09));
    float v = float(std::sin(kTau * p) + 0.3 * std::sin(kTau * p2) * std::exp(-t / 0.04));
    float pop = rng.Range(-1, 1) * float(std::exp(-t / 0.006)) * 0.6f;
    b[i] = lp.Run(v * env + pop);
  }
  // Kills often come several at once (one trail, many cuddlers): leave room to stack.
  Finish(b, 0.55f);
  return b;
}

Buf Explosion() {  // a hatch bursting: noise through a closing filter over a sinking boom
  Buf b(Samples(1.5), 0);
  Rng rng(31);
  LowPass lp1, lp2;
  double p = 0;
  for (size_t i = 0; i < b.size(); ++i) {
    double t = double(i) / kRate;
    lp1.Set(250 + 8000 * std::exp(-t / 0.3));
    lp2.Set(250 + 8000 * std::exp(-t / 0.3));
    float n = lp2.Run(lp1.Run(rng.Range(-1, 1)));
    float crackle = (rng.U() < 0.004f * float(std::exp(-t / 0.4))) ? rng.Range(-0.8f, 0.8f) : 0.f;
    double hz = 35 + 80 * std::exp(-t / 0.15);
    p += hz / kRate;
    float boom = float(std::sin(kTau * p) * std::exp(-t / 0.45));
    float env = float(std::min(1.0, t / 0.004) * std::exp(-t / 0.42));
    b[i] = 3.2f * n * env + 0.7f * boom + crackle;
  }
  Finish(b, 0.88f, 0.002, 0.2);
  return b;
}

Buf PowerDown() {  // a hatch going dark: a wobbling sweep falling away
  Buf b(Samples(1.1), 0);
  LowPass lp;
  double p = 0;
  for (size_t i = 0; i < b.size(); ++i) {
    double t = double(i) / kRate;
    double hz = 70 + 560 * std::exp(-t / 0.35);
    p += hz * (1 + 0.03 * std::sin(kTau * 9 * t)) / kRate;
    p -= std::floor(p);
    lp.Set(400 + 3000 * std::exp(-t / 0.3));
    float trem = float(0.75 + 0.25 * std::sin(kTau * 11 * t));
    float env = float(std::min(1.0, t / 0.005) * (1 - t / 1.1));
    b[i] = lp.Run(Saw(p, hz / kRate)) * env * trem;
  }
  Finish(b, 0.72f, 0.002, 0.1);
  return b;
}

Buf Warning() {  // a hatch weakening: two soft alarm beeps, high then low
  Buf b(Samples(0.34), 0);
  LowPass lp;
  lp.Set(2600);
  double p = 0;
  for (size_t i = 0; i < b.size(); ++i) {
    double t = double(i) / kRate;
    bool second = t >= 0.16;
    double local = second ? t - 0.16 : t;
    double len = second ? 0.17 : 0.12;
    double hz = second ? 660 : 880;
    p += hz / kRate;
    p -= std::floor(p);
    float env = local < len ? float(std::min(1.0, local / 0.004) * std::min(1.0, (len - local) / 0.015)) : 0.f;
    b[i] = lp.Run(0.7f * Square(p, hz / kRate) + 0.5f * float(std::sin(kTau * p))) * env;
  }
  Finish(b, 0.5f);
  return b;
}

// ---- the tune -----------------------------------------------------------------------------

// "Geometry": 124 beats a minute, 32 bars of A minor (about 62 s), four sections on one
// eight-bar progression. Rendered with a tail that is folded back onto the start, so the
// loop point is seamless.
struct Stereo {
  Buf l, r;
  explicit Stereo(size_t n) : l(n, 0), r(n, 0) {}
  void Add(size_t i, float v, float pan) {  // pan -1 left .. 1 right, constant power
    if (i >= l.size()) return;
    double a = (pan + 1) * kPi / 4;
    l[i] += v * float(std::cos(a));
    r[i] += v * float(std::sin(a));
  }
};

constexpr double kBpm = 124;
constexpr int kBars = 32;
const double kBeat = 60.0 / kBpm;
const double kSixteenth = kBeat / 4;

// Chord roots and triads (MIDI) of the eight-bar progression: Am F C G Am F G E.
const int kRoots[8] = {57, 53, 48, 55, 57, 53, 55, 52};
const int kTriads[8][3] = {{57, 60, 64}, {53, 57, 60}, {48, 52, 55}, {55, 59, 62},
                           {57, 60, 64}, {53, 57, 60}, {55, 59, 62}, {52, 56, 59}};
// Lead melody in eighth notes: MIDI note, 0 holds the previous, -1 rests.
const int kLead[8][8] = {
    {76, 0, 81, 0, 79, 76, 74, 72}, {74, 0, 72, 0, 69, 0, 72, 74},
    {76, 0, 79, 0, 84, 0, 83, 79},  {81, 0, 0, 0, 79, 0, 74, -1},
    {76, 0, 81, 0, 79, 76, 74, 72}, {74, 0, 72, 74, 77, 0, 76, 74},
    {74, 0, 79, 0, 83, 0, 81, 79},  {80, 0, 0, 0, 76, 0, 71, -1}};

void Kick(Stereo& s, double at, float vel) {
  size_t s0 = size_t(Samples(at));
  double p = 0;
  for (int i = 0; i < Samples(0.32); ++i) {
    double t = double(i) / kRate;
    p += (45 + 110 * std::exp(-t / 0.028)) / kRate;
    float v = float(std::sin(kTau * p) * std::exp(-t / 0.2) * std::min(1.0, t / 0.001));
    s.Add(s0 + i, v * vel, 0);
  }
}

void Snare(Stereo& s, double at, float vel, Rng& rng) {
  size_t s0 = size_t(Samples(at));
  LowPass lp, hp;
  lp.Set(7000);
  hp.Set(900);
  double p = 0;
  for (int i = 0; i < Samples(0.22); ++i) {
    double t = double(i) / kRate;
    float n = lp.Run(rng.Range(-1, 1));
    n -= hp.Run(n);
    p += 185.0 / kRate;
    float v = float(n * std::exp(-t / 0.07) * 1.4 + std::sin(kTau * p) * std::exp(-t / 0.04) * 0.6);
    s.Add(s0 + i, v * vel * float(std::min(1.0, t / 0.001)), 0.1f);
  }
}

void Hat(Stereo& s, double at, float vel, Rng& rng, bool open) {
  size_t s0 = size_t(Samples(at));
  LowPass hp;
  hp.Set(6000);
  double decay = open ? 0.09 : 0.025;
  for (int i = 0; i < Samples(open ? 0.25 : 0.08); ++i) {
    double t = double(i) / kRate;
    float n = rng.Range(-1, 1);
    n -= hp.Run(n);
    s.Add(s0 + i, n * float(std::exp(-t / decay) * std::min(1.0, t / 0.0005)) * vel, -0.25f);
  }
}

// Filtered saw voice used by the bass, the arpeggio and the lead.
struct Voice {
  double detune = 0.0;   // in cents, for a second oscillator
  double cutoff = 2000;  // filter's resting cut-off
  double envCut = 0;     // extra cut-off at the note's start
  double cutDecay = 0.1;
  double attack = 0.005, release = 0.05, decay = 10;
  float square = 0;  // share of a square wave
  double vibrato = 0;
};

void Note(Buf& out, double at, double len, double hz, float vel, const Voice& v) {
  size_t s0 = size_t(Samples(at));
  int n = Samples(len + v.release);
  LowPass f1, f2;
  double p1 = 0, p2 = 0.37;
  double d2 = std::pow(2.0, v.detune / 1200);
  for (int i = 0; i < n && s0 + i < out.size(); ++i) {
    double t = double(i) / kRate;
    double h = hz * (1 + v.vibrato * std::sin(kTau * 5.5 * t) * std::min(1.0, t / 0.3));
    double dt1 = h / kRate, dt2 = h * d2 / kRate;
    p1 += dt1;
    p1 -= std::floor(p1);
    p2 += dt2;
    p2 -= std::floor(p2);
    float osc = (1 - v.square) * Saw(p1, dt1) + v.square * Square(p1, dt1);
    if (v.detune != 0) osc = 0.5f * (osc + (1 - v.square) * Saw(p2, dt2) + v.square * Square(p2, dt2));
    double cut = v.cutoff + v.envCut * std::exp(-t / v.cutDecay);
    f1.Set(cut);
    f2.Set(cut);
    double env = std::min(1.0, t / v.attack) * std::exp(-t / v.decay);
    if (t > len) env *= std::max(0.0, 1 - (t - len) / v.release);
    out[s0 + i] += f2.Run(f1.Run(osc)) * float(env) * vel;
  }
}

// Stereo ping-pong echo of a mono bus into the mix.
void Echo(Stereo& mix, const Buf& bus, double delay, float feedback, float wet, float dry) {
  int d = Samples(delay);
  Buf l(bus.size(), 0), r(bus.size(), 0);
  for (size_t i = 0; i < bus.size(); ++i) {
    float inL = i >= size_t(d) ? r[i - d] * feedback : 0;
    float inR = i >= size_t(d) ? l[i - d] * feedback : 0;
    l[i] = bus[i] + inL;
    r[i] = inR;
  }
  for (size_t i = 0; i < bus.size(); ++i) {
    mix.l[i] += dry * bus[i] + wet * (l[i] - bus[i]) + wet * 0.3f * r[i];
    mix.r[i] += dry * bus[i] + wet * r[i] + wet * 0.3f * (l[i] - bus[i]);
  }
}

Stereo Tune(size_t& loopLength) {
  const double barLen = kBeat * 4;
  loopLength = size_t(Samples(barLen * kBars));
  const size_t total = loopLength + size_t(Samples(3.0));
  Stereo mix(total);
  Buf bass(total, 0), arp(total, 0), pad(total, 0), lead(total, 0);
  Rng rng(2024);

  Voice bassV;
  bassV.cutoff = 260;
  bassV.envCut = 900;
  bassV.cutDecay = 0.07;
  bassV.release = 0.03;
  bassV.decay = 0.4;
  bassV.square = 0.3f;
  Voice arpV;
  arpV.cutoff = 900;
  arpV.envCut = 2800;
  arpV.cutDecay = 0.05;
  arpV.release = 0.02;
  arpV.decay = 0.12;
  arpV.square = 0.8f;
  Voice padV;
  padV.detune = 9;
  padV.cutoff = 1300;
  padV.attack = 0.35;
  padV.release = 0.5;
  Voice leadV;
  leadV.detune = 6;
  leadV.cutoff = 2300;
  leadV.envCut = 1500;
  leadV.cutDecay = 0.15;
  leadV.attack = 0.012;
  leadV.release = 0.12;
  leadV.decay = 1.2;
  leadV.square = 0.35f;
  leadV.vibrato = 0.006;

  for (int bar = 0; bar < kBars; ++bar) {
    int section = bar / 8, c = bar % 8;
    double t0 = bar * barLen;
    bool breakdown = section == 2 && c < 4;
    // Drums.
    for (int beat = 0; beat < 4; ++beat) {
      double tb = t0 + beat * kBeat;
      if (!breakdown) Kick(mix, tb, 0.8f);
      if ((section == 1 || section == 3 || (section == 2 && c >= 4)) && (beat == 1 || beat == 3))
        Snare(mix, tb, 0.45f, rng);
      if (section != 2 || c >= 4) Hat(mix, tb + kBeat / 2, 0.22f, rng, beat == 3 && c == 7);
      if (section == 3)
        for (int k : {1, 3}) Hat(mix, tb + k * kSixteenth, 0.1f, rng, false);
    }
    if (section == 2 && c == 7)  // build-up roll into the last section
      for (int k = 0; k < 8; ++k) Snare(mix, t0 + 2 * kBeat + k * kSixteenth, 0.15f + 0.04f * k, rng);
    // Bass: pulsing eighths on the root, the octave on the off-beats.
    for (int e = 0; e < 8; ++e) {
      if (breakdown && e % 4 != 0) continue;
      double len = breakdown ? kBeat * 1.9 : kBeat * 0.42;
      int note = kRoots[c] - 12 + ((e % 2 && !breakdown) ? 12 : 0);
      Note(bass, t0 + e * kBeat / 2, len, MidiHz(note), 0.55f, bassV);
    }
    // Arpeggio: sixteenths up and down the triad, an octave up.
    for (int k = 0; k < 16; ++k) {
      const int order[4] = {0, 1, 2, 1};
      int note = kTriads[c][order[k % 4]] + 12 + (k >= 8 && section >= 1 ? 12 : 0);
      float vel = (k % 4 == 0 ? 0.22f : 0.15f) * (section == 0 && bar < 2 ? 0.5f + 0.25f * bar : 1.f);
      Note(arp, t0 + k * kSixteenth, kSixteenth * 0.6, MidiHz(note), vel, arpV);
    }
    // Pad from the second section on.
    if (section >= 1)
      for (int n : kTriads[c]) Note(pad, t0, barLen - 0.05, MidiHz(n), 0.1f, padV);
    // Lead in the second and last sections (the last doubled an octave down).
    if (section == 1 || section == 3) {
      for (int e = 0; e < 8; ++e) {
        int n = kLead[c][e];
        if (n <= 0) continue;
        int len = 1;
        while (e + len < 8 && kLead[c][e + len] == 0) ++len;
        double at = t0 + e * kBeat / 2, dur = len * kBeat / 2 - 0.02;
        Note(lead, at, dur, MidiHz(n), 0.24f, leadV);
        if (section == 3) Note(lead, at, dur, MidiHz(n - 12), 0.14f, leadV);  // doubled below

      }
    }
  }
  // Duck the bass and pad under each kick, the pulse of the piece.
  for (size_t i = 0; i < total; ++i) {
    double t = double(i % loopLength) / kRate;
    double inBeat = std::fmod(t, kBeat);
    int bar = int(t / (kBeat * 4));
    bool kick = !(bar / 8 == 2 && bar % 8 < 4);
    float duck = kick ? float(1 - 0.55 * std::exp(-inBeat / 0.09)) : 1.f;
    bass[i] *= duck;
    pad[i] *= duck;
  }
  for (size_t i = 0; i < total; ++i) {
    mix.Add(i, bass[i], 0);
    mix.l[i] += pad[i] * 0.9f;
    mix.r[i] += pad[i] * 0.9f;
  }
  Echo(mix, arp, kSixteenth * 3, 0.35f, 0.5f, 0.8f);
  Echo(mix, lead, kBeat * 0.75, 0.3f, 0.35f, 1.0f);
  // Fold the tail past the loop's end back onto its start.
  for (size_t i = loopLength; i < total; ++i) {
    mix.l[i - loopLength] += mix.l[i];
    mix.r[i - loopLength] += mix.r[i];
  }
  mix.l.resize(loopLength);
  mix.r.resize(loopLength);
  float m = 0;
  for (size_t i = 0; i < loopLength; ++i) m = std::max({m, std::fabs(mix.l[i]), std::fabs(mix.r[i])});
  // Headroom for the encoder, whose output can overshoot the input a little.
  for (size_t i = 0; i < loopLength; ++i) {
    mix.l[i] *= 0.8f / m;
    mix.r[i] *= 0.8f / m;
  }
  return mix;
}

bool WriteOgg(const std::string& path, const Stereo& s, size_t frames) {
  vorbis_info vi;
  vorbis_info_init(&vi);
  if (vorbis_encode_init_vbr(&vi, 2, kRate, 0.25f) != 0) {
    vorbis_info_clear(&vi);
    return false;
  }
  vorbis_comment vc;
  vorbis_comment_init(&vc);
  vorbis_comment_add_tag(&vc, "TITLE", "Geometry");
  vorbis_dsp_state vd;
  vorbis_block vb;
  vorbis_analysis_init(&vd, &vi);
  vorbis_block_init(&vd, &vb);
  ogg_stream_state os;
  ogg_stream_init(&os, 0x48574447);  // fixed serial: identical bytes on every run
  std::vector<uint8_t> out;
  auto flushPages = [&](bool force) {
    ogg_page og;
    while (force ? ogg_stream_flush(&os, &og) : ogg_stream_pageout(&os, &og)) {
      out.insert(out.end(), og.header, og.header + og.header_len);
      out.insert(out.end(), og.body, og.body + og.body_len);
    }
  };
  ogg_packet h1, h2, h3;
  vorbis_analysis_headerout(&vd, &vc, &h1, &h2, &h3);
  ogg_stream_packetin(&os, &h1);
  ogg_stream_packetin(&os, &h2);
  ogg_stream_packetin(&os, &h3);
  flushPages(true);
  auto drain = [&]() {
    while (vorbis_analysis_blockout(&vd, &vb) == 1) {
      vorbis_analysis(&vb, nullptr);
      vorbis_bitrate_addblock(&vb);
      ogg_packet op;
      while (vorbis_bitrate_flushpacket(&vd, &op)) {
        ogg_stream_packetin(&os, &op);
        flushPages(false);
      }
    }
  };
  const size_t chunk = 1024;
  for (size_t at = 0; at < frames; at += chunk) {
    size_t n = std::min(chunk, frames - at);
    float** buf = vorbis_analysis_buffer(&vd, int(n));
    std::memcpy(buf[0], &s.l[at], n * sizeof(float));
    std::memcpy(buf[1], &s.r[at], n * sizeof(float));
    vorbis_analysis_wrote(&vd, int(n));
    drain();
  }
  vorbis_analysis_wrote(&vd, 0);  // end of stream: the last page carries the exact length
  drain();
  flushPages(true);
  ogg_stream_clear(&os);
  vorbis_block_clear(&vb);
  vorbis_dsp_clear(&vd);
  vorbis_comment_clear(&vc);
  vorbis_info_clear(&vi);
  return WriteFile(path, out);
}

}  // namespace

bool MakeSounds(const std::string& dir) {
  bool ok = true;
  ok &= WriteWav(dir + "/common/096.wav", Jingle());
  ok &= WriteWav(dir + "/common/098.wav", Blip({{1320, 1.0}}, 0.045));
  ok &= WriteWav(dir + "/common/099.wav", Blip({{880, 0.9}, {1320, 1.0}}, 0.065));
  ok &= WriteWav(dir + "/617/sfx/001.wav", Shot());
  for (int k = 0; k < 9; ++k) {
    char name[64];
    std::snprintf(name, sizeof name, "/617/sfx/%03d.wav", k + 2);
    ok &= WriteWav(dir + name, Kill(k));
  }
  ok &= WriteWav(dir + "/617/sfx/011.wav", Explosion());
  ok &= WriteWav(dir + "/617/sfx/012.wav", PowerDown());
  ok &= WriteWav(dir + "/617/sfx/013.wav", Warning());
  size_t frames = 0;
  Stereo tune = Tune(frames);
  ok &= WriteOgg(dir + "/617/sfx/Geometry.ogg", tune, frames);
  return ok;
}

}  // namespace datagen
