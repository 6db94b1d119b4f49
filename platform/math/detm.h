// Deterministic math: our own elementary functions for the simulation.
//
// Every peer of a lock-step game must compute the same bits. The C library's
// sin, exp, pow... differ between library versions and, on x86-64, between
// CPUs (run-time selected FMA code paths). These functions use only IEEE
// basic operations (+ - * / and sqrt, each correctly rounded) in a fixed
// order, in double precision internally, so their float results depend on
// nothing but the inputs. The build uses -ffp-contract=off and never
// -ffast-math, so the compiler may not re-associate or fuse them.
//
// Accuracy (checked by platform/math/detm_test.cpp against long double on a
// dense sample): every float function below is within 1 ulp of the true
// result over its whole domain (faithfully rounded; almost always correctly
// rounded). fmodf is exact. Special values follow C99 Annex F (NaN in, NaN
// out; domain errors give NaN; overflow gives +-inf) but errno is never set.
//
// sqrt is exact in IEEE arithmetic: detm::sqrtf is the hardware instruction.
#pragma once

namespace detm {

float sinf(float x);
float cosf(float x);
void sincosf(float x, float* s, float* c);
float tanf(float x);
float atanf(float x);
float atan2f(float y, float x);
float asinf(float x);
float acosf(float x);
float expf(float x);
float logf(float x);
float powf(float x, float y);
float fmodf(float x, float y);
float sqrtf(float x);

constexpr float kPi = 3.14159265f;
constexpr float kTwoPi = 6.2831855f;
constexpr float kHalfPi = 1.5707964f;

}  // namespace detm
