// Particles and the starfield.
//
// A ring of 250 particles in `part` (10 floats each) written by ThrowParticle and Gimme,
// advanced and drawn by DoParticles once per update (Buffer calls it); 251 parallax stars in
// `astar`, advanced and drawn by DoStars. Fixed arrays, no allocation. Main thread only.
#pragma once

constexpr int kPartFloats = 2600;
constexpr int kPartStride = 10;
constexpr int kPartSlots = 250;   // the ring; slot 250 exists and stays dead
// Particle record elements.
constexpr int kPartKind = 0;      // 0 dead
constexpr int kPartX = 1;         // world pixels
constexpr int kPartY = 2;
constexpr int kPartVX = 3;        // pixels per tick
constexpr int kPartVY = 4;
constexpr int kPartRot = 5;       // degrees, kept in 0..360
constexpr int kPartSpin = 6;      // degrees per tick
constexpr int kPartLife = 7;      // 1 falling to 0; also the alpha
constexpr int kPartAux = 8;       // random frame 0-15; ground height (kind 3); number (kind 10)
constexpr int kPartColour = 9;    // ink index 1-9
// Particle kinds.
constexpr int kPartSmoke = 1;
constexpr int kPartDebris = 2;
constexpr int kPartBouncer = 3;
constexpr int kPartSpark = 4;
constexpr int kPartNumber = 10;
constexpr int kPartSlowSmoke = 11;

constexpr int kStarFloats = 2600;
constexpr int kStarStride = 10;
constexpr int kStarCount = 251;
// Star record elements.
constexpr int kStarFrame = 0;     // frame of image 74, 0-15
constexpr int kStarX = 1;         // screen pixels
constexpr int kStarY = 2;
constexpr int kStarDepth = 3;     // 0.25-0.9: parallax factor, alpha x 0.8
constexpr int kStarRot = 5;       // degrees
constexpr int kStarSpin = 6;      // degrees per tick

// Image slots the particles and stars draw from (loaded by the game's loading screen).
constexpr int kImgPartShapeFull = 70;
constexpr int kImgPartShape = 71;
constexpr int kImgPartSmoke = 72;
constexpr int kImgStars = 74;

extern float part[kPartFloats];
extern float astar[kStarFloats];
extern int KELO_Partto;  // ring slot written last; creators advance it first
// The seed ResetStars gives SeedRnd: the clock (kClockSeed) unless a replay sets the one
// its game started with.
extern int KELO_StarSeed;

void keloParticlesInit();  // every global above to its initial value

void ThrowParticle(float x, float y, int kind, int colour, float angle, float speed);
void ThrowSpark(float x, float y, int colour, float angle, float speed);  // kind 4
void ResetParticles();
void DoParticles();
void ResetStars();  // reseeds the random stream from the clock
void DoStars(float dx, float dy, int scroll, float size);
