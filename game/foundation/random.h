// Random streams: the game stream, shared by every peer of a network game and
// stored with saved games (every draw counted, optionally traced to
// "rand.txt"), and the local stream for what may differ between machines.
// Both use one generator: state = state * 214013 + 2531011 (mod 2^32), draw =
// bits 16..30 of the new state (0 .. 32767).
#pragma once

#include "game/foundation/installed.h"

#include <cstdint>

// The switches the random module reads, answered by the program from its
// settings as they stand (qel::Installed<RandomSwitches>). Nothing installed:
// the defaults below.
class RandomSwitches {
public:
    virtual ~RandomSwitches() = default;
    // [Multiplayer] "net_global_random_seed"; non-zero fixes the seeds.
    virtual int iNetGlobalRandomSeed() { return 0; }
    // Game draws that name their caller are traced to "rand.txt".
    virtual bool bTraceOn() { return true; }
};

// Wall clock in seconds for the clock seed of the local stream. Nothing
// installed: the system's clock (tests install their own).
class RandomClock {
public:
    virtual ~RandomClock() = default;
    virtual int64_t iSeconds();
};

// One step of the generator on `state`; returns the draw.
int iRandomStep(int32_t& state);

// --- Game stream ---------------------------------------------------------------
// A null caller text traces nothing.
extern int32_t GameRandomState;

int iRandom(const char* caller = nullptr, int line = 0);
int iGetRandomInt(int a, int b, const char* caller = nullptr, int line = 0);
float fGetRandomFloat(float a, float b, const char* caller = nullptr, int line = 0);
// Three draws: z from the first, y from the second, x from the third.
void vGetRandomVector(float out[3], const float low[3], const float high[3], const char* caller, int line);
// Four draws: a direction from three, a length a..b from the fourth.
void vGetRandomSphericalVector(float out[3], float a, float b, const char* caller, int line);

// The vector forms for any record with x, y, z (D3DVECTOR).
template <class V>
V rGetRandomD3DVECTOR(const V& low, const V& high, const char* caller = nullptr, int line = 0) {
    const float lo[3] = {low.x, low.y, low.z};
    const float hi[3] = {high.x, high.y, high.z};
    float o[3];
    vGetRandomVector(o, lo, hi, caller, line);
    V r{};
    r.x = o[0];
    r.y = o[1];
    r.z = o[2];
    return r;
}
template <class V>
V rGetRandomD3DVECTOR(float a, float b, const char* caller = nullptr, int line = 0) {
    const float lo[3] = {a, a, a};
    const float hi[3] = {b, b, b};
    float o[3];
    vGetRandomVector(o, lo, hi, caller, line);
    V r{};
    r.x = o[0];
    r.y = o[1];
    r.z = o[2];
    return r;
}
template <class V>
V rGetRandomSpericalD3DVECTOR(float a, float b, const char* caller = nullptr, int line = 0) {
    float o[3];
    vGetRandomSphericalVector(o, a, b, caller, line);
    V r{};
    r.x = o[0];
    r.y = o[1];
    r.z = o[2];
    return r;
}

void vSetRandomSeed(int32_t state);
int32_t iGetRandomSeed();
// Draws counted since the last vRandomNewFrame.
void vRandomNewFrame();
int iGetRandomCallCount();

// Forgets that "rand.txt" was started this run (the next trace starts a new file).
void vResetRandomTrace();

// --- Local stream ----------------------------------------------------------------
extern int32_t LocalRandomState;

void vSeedLocalRandom(int value);
int iSeedLocalRandom(int value);
int iLocalRandom();
int iGetLocalRandomInt(int a, int b);
float fGetLocalRandomFloat(float a, float b);
// Three steps; only the third draw is used, for all three components.
void vGetLocalRandomScalarVector(float out[3], float a, float b);
template <class V>
V rGetLocalRandomScalarVector(float a, float b) {
    float o[3];
    vGetLocalRandomScalarVector(o, a, b);
    V r{};
    r.x = o[0];
    r.y = o[1];
    r.z = o[2];
    return r;
}

// --- Names -----------------------------------------------------------------------
// A new name of 3 to 9 syllables drawn from the game stream, in a buffer of the
// module valid until the next call.
const char* GenerateRandomName();
