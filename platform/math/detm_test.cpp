/*
 * Tests the deterministic math functions in three ways: error against long double references,
 * results for special inputs, and bit equality between separately built copies. The accuracy tests
 * run sampled inputs through ulpError and keep the worst case for comparison with the bound. The
 * determinism test needs no reference value: it feeds the same pseudo-random arguments to the
 * library, -O0 and -O2 copies and compares raw bits.
 */
#include "platform/math/detm.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <limits>
#include <string>
#include <vector>

// The -O0 and -O2 copies built by CMakeLists.txt.
#define DETM_DECLARE(NS)                      \
    namespace NS {                            \
    float sinf(float);                        \
    float cosf(float);                        \
    float tanf(float);                        \
    float atanf(float);                       \
    float atan2f(float, float);               \
    float asinf(float);                       \
    float acosf(float);                       \
    float expf(float);                        \
    float logf(float);                        \
    float powf(float, float);                 \
    float fmodf(float, float);                \
    }
// The macro only declares, so the definitions must be linked in from the separately compiled
// copies.
DETM_DECLARE(detm_O0)
DETM_DECLARE(detm_O2)

namespace {

// Copies the representation, which avoids the undefined behaviour of a pointer cast. Comparing
// bits tells 0 from -0 and lets two NaNs be equal, neither of which == does.
uint32_t bitsOf(float f) {
    uint32_t u;
    std::memcpy(&u, &f, 4);
    return u;
}

// Error of got against the exact value, in units of the last place of the
// float nearest to the exact value.
double ulpError(float got, long double exact) {
    // 1e9 stands for a plain mismatch, far above any bound. A NaN is right only where the exact
    // result is NaN as well.
    if (std::isnan(static_cast<double>(exact))) return std::isnan(got) ? 0.0 : 1e9;
    if (std::isinf(static_cast<double>(exact)) || std::fabs(exact) > std::numeric_limits<float>::max()) {
        const float rounded = static_cast<float>(exact);
        // An exact value slightly above the largest float can still round down to it. Such a value
        // is not infinite here and goes on to the ordinary measurement.
        if (std::isinf(rounded)) return got == rounded ? 0.0 : 1e9;
    }
    const float near = static_cast<float>(exact);
    float ulp;
    // Below the smallest normal float the spacing no longer shrinks, so one denormal step is the
    // unit for the whole range, zero included.
    if (near == 0.0f || std::fabs(near) < std::numeric_limits<float>::min()) {
        ulp = std::numeric_limits<float>::denorm_min();
    } else {
        const float a = std::fabs(near);
        // For the largest float this step is infinite; the smaller step below it then takes its
        // place.
        ulp = std::nextafter(a, std::numeric_limits<float>::infinity()) - a;
        // at a power of two the spacing below is half; use the smaller
        const float below = a - std::nextafter(a, 0.0f);
        // At 1.0 the gap above is 2^-23 and the gap below 2^-24, so an error of 2^-24 counts as a
        // full ulp rather than half.
        if (below < ulp) ulp = below;
    }
    // Subtracts in long double, so the error is not itself rounded away to float precision.
    return static_cast<double>(std::fabs(static_cast<long double>(got) - exact) / ulp);
}

// Dense sample: a uniform grid over [lo, hi] plus every float of a few
// binades walked with a stride, so that ranges and exponents are both covered.
std::vector<float> sample(float lo, float hi, int n) {
    std::vector<float> v;
    v.reserve(static_cast<size_t>(n) + 1);
    // n is the number of intervals, so n + 1 points come out, both ends of the range included.
    for (int i = 0; i <= n; ++i) v.push_back(lo + (hi - lo) * (static_cast<float>(i) / static_cast<float>(n)));
    return v;
}
std::vector<float> strided(float lo, float hi, uint32_t stride) {
    std::vector<float> v;
    // For positive floats the bit patterns rise in the same order as the values, so a fixed step
    // covers each binade equally: a stride of 4099 gives about 2046 samples per power of two. Both
    // lo and hi must be positive.
    for (uint32_t u = bitsOf(lo); u <= bitsOf(hi); u += stride) {
        float f;
        std::memcpy(&f, &u, 4);
        v.push_back(f);
        // Mirrors every sample, so callers get negative inputs too, even for functions without a
        // real result there.
        v.push_back(-f);
    }
    return v;
}

struct Unary {
    const char* name;
    // Plain function pointers; the lambdas in the table convert to them because they capture
    // nothing.
    float (*fn)(float);
    long double (*ref)(long double);
    std::vector<float> inputs;
};

constexpr double kBoundUlp = 1.0;  // the bound stated in detm.h

TEST(DetmAccuracy, UnaryFunctionsWithinStatedBound) {
    // The even grid covers everyday angles, and the strided values up to 3e38 put the reduction of
    // huge arguments to the test.
    std::vector<float> trig = sample(-100.0f, 100.0f, 400000);
    auto big = strided(1.0e-30f, 3.0e38f, 4099);
    trig.insert(trig.end(), big.begin(), big.end());
    const std::vector<float> unit = sample(-1.0f, 1.0f, 400000);
    std::vector<float> wide = strided(1.0e-38f, 3.0e38f, 1021);
    // Spans nearly the whole useful range: e^88.7 is just below the largest float, and e^-103 is
    // close to the smallest denormal.
    std::vector<float> expIn = sample(-103.0f, 88.7f, 400000);
    // 1.0e-45f rounds to the smallest denormal. The mirrored negatives have a NaN reference, so
    // they check the domain error as well.
    std::vector<float> logIn = strided(1.0e-45f, 3.4e38f, 997);
    // Adds density around 1, where the logarithm passes through 0 and a small absolute error
    // becomes a large one in ulps.
    auto logDense = sample(0.5f, 2.0f, 200000);
    logIn.insert(logIn.end(), logDense.begin(), logDense.end());

    const Unary cases[] = {
        {"sinf", detm::sinf, [](long double x) { return sinl(x); }, trig},
        {"cosf", detm::cosf, [](long double x) { return cosl(x); }, trig},
        {"tanf", detm::tanf, [](long double x) { return tanl(x); }, trig},
        {"atanf", detm::atanf, [](long double x) { return atanl(x); }, wide},
        {"asinf", detm::asinf, [](long double x) { return asinl(x); }, unit},
        {"acosf", detm::acosf, [](long double x) { return acosl(x); }, unit},
        {"expf", detm::expf, [](long double x) { return expl(x); }, expIn},
        {"logf", detm::logf, [](long double x) { return logl(x); }, logIn},
    };
    for (const Unary& c : cases) {
        double worst = 0.0;
        float worstAt = 0.0f;
        for (float x : c.inputs) {
            const double e = ulpError(c.fn(x), c.ref(static_cast<long double>(x)));
            // Only the worst input is kept, so a failure prints one line per function instead of
            // thousands.
            if (e > worst) {
                worst = e;
                worstAt = x;
            }
        }
        EXPECT_LE(worst, kBoundUlp) << c.name << " worst at x = " << worstAt;
    }
}

TEST(DetmAccuracy, Atan2PowAndFmod) {
    double worstAtan2 = 0.0, worstPow = 0.0;
    for (int i = -300; i <= 300; ++i) {
        for (int j = -300; j <= 300; ++j) {
            // Both indices pass through 0, so the grid covers the axes and the origin as well as
            // all four quadrants.
            const float y = static_cast<float>(i) * 0.37f, x = static_cast<float>(j) * 0.53f;
            worstAtan2 = std::max(worstAtan2, ulpError(detm::atan2f(y, x), atan2l(y, x)));
        }
    }
    EXPECT_LE(worstAtan2, kBoundUlp);
    for (int i = 1; i <= 2000; ++i) {
        const float x = static_cast<float>(i) * 0.0173f;
        for (int j = -200; j <= 200; ++j) {
            const float y = static_cast<float>(j) * 0.097f;
            const long double ref = powl(x, y);
            // Keeps the ulp check to normal floats. On this grid x lies between 0.0173 and 34.6
            // and |y| reaches 19.4, which puts the extremes near 1e34 and 1e-34; a wider grid
            // would bring the guard into play.
            if (ref > std::numeric_limits<float>::max() || ref < std::numeric_limits<float>::min()) continue;
            worstPow = std::max(worstPow, ulpError(detm::powf(x, y), ref));
        }
    }
    EXPECT_LE(worstPow, kBoundUlp);
    // fmod is exact
    for (int i = -3000; i <= 3000; ++i) {
        const float x = static_cast<float>(i) * 1.731f;
        for (float y : {0.3f, 1.0f, 6.2831855f, -2.5f, 1e-3f, 7e5f}) {
            // Bits rather than values, so the sign of a zero remainder must match too.
            ASSERT_EQ(bitsOf(detm::fmodf(x, y)), bitsOf(std::fmod(x, y))) << x << " mod " << y;
        }
    }
    // The quotient is about 3e41, far more than a double can hold as an exact integer, so one
    // divide, truncate and subtract would not give the right remainder.
    EXPECT_EQ(detm::fmodf(3.0e38f, 1.0e-3f), std::fmod(3.0e38f, 1.0e-3f));
}

TEST(DetmSpecialValues, FollowTheCConventions) {
    const float inf = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    EXPECT_TRUE(std::isnan(detm::sinf(inf)));
    EXPECT_TRUE(std::isnan(detm::cosf(nan)));
    EXPECT_TRUE(std::isnan(detm::acosf(1.5f)));
    EXPECT_TRUE(std::isnan(detm::logf(-1.0f)));
    EXPECT_TRUE(std::isnan(detm::powf(-2.0f, 0.5f)));
    EXPECT_TRUE(std::isnan(detm::fmodf(1.0f, 0.0f)));
    EXPECT_EQ(detm::logf(0.0f), -inf);
    // The largest float is about e^88.72, so 100 overflows, while e^-200 lies below half the
    // smallest denormal and becomes 0.
    EXPECT_EQ(detm::expf(100.0f), inf);
    EXPECT_EQ(detm::expf(-200.0f), 0.0f);
    // A negative base is allowed when the exponent is an integer, and an odd one keeps the sign;
    // with 0.5 above the result is NaN.
    EXPECT_EQ(detm::powf(-2.0f, 3.0f), -8.0f);
    EXPECT_EQ(detm::powf(0.0f, -1.0f), inf);
    // C defines a zero exponent as 1 for every base, NaN included, so this case must be settled
    // before NaN is passed through.
    EXPECT_EQ(detm::powf(nan, 0.0f), 1.0f);
    // On the negative x axis the sign of a zero y picks the side of the cut, giving +pi here and
    // -pi in the next check.
    EXPECT_EQ(detm::atan2f(0.0f, -1.0f), detm::kPi);
    EXPECT_EQ(detm::atan2f(-0.0f, -1.0f), -detm::kPi);
    EXPECT_EQ(detm::atan2f(1.0f, 0.0f), detm::kHalfPi);
    EXPECT_EQ(detm::atanf(inf), detm::kHalfPi);
    EXPECT_EQ(detm::sinf(0.0f), 0.0f);
    EXPECT_EQ(detm::cosf(0.0f), 1.0f);
    EXPECT_EQ(detm::sqrtf(2.0f), std::sqrt(2.0f));
}

// The same inputs through the library copy, the -O0 copy and the -O2 copy.
TEST(DetmDeterminism, BitIdenticalAcrossOptimisationLevels) {
    // All entries take two arguments so that one loop can drive them; the one-argument functions
    // ignore the second.
    struct Fn {
        const char* name;
        std::function<float(float, float)> lib, o0, o2;
    };
    // Some arguments are scaled to reach useful ranges: dividing by 1000 brings more of them into
    // [-1, 1] for asin and acos. Those still outside give NaN, whose bits must agree as well.
    const Fn fns[] = {
        {"sin", [](float a, float) { return detm::sinf(a); }, [](float a, float) { return detm_O0::sinf(a); },
         [](float a, float) { return detm_O2::sinf(a); }},
        {"cos", [](float a, float) { return detm::cosf(a); }, [](float a, float) { return detm_O0::cosf(a); },
         [](float a, float) { return detm_O2::cosf(a); }},
        {"tan", [](float a, float) { return detm::tanf(a); }, [](float a, float) { return detm_O0::tanf(a); },
         [](float a, float) { return detm_O2::tanf(a); }},
        {"atan", [](float a, float) { return detm::atanf(a); }, [](float a, float) { return detm_O0::atanf(a); },
         [](float a, float) { return detm_O2::atanf(a); }},
        {"atan2", [](float a, float b) { return detm::atan2f(a, b); },
         [](float a, float b) { return detm_O0::atan2f(a, b); }, [](float a, float b) { return detm_O2::atan2f(a, b); }},
        {"asin", [](float a, float) { return detm::asinf(a / 1000.0f); },
         [](float a, float) { return detm_O0::asinf(a / 1000.0f); },
         [](float a, float) { return detm_O2::asinf(a / 1000.0f); }},
        {"acos", [](float a, float) { return detm::acosf(a / 1000.0f); },
         [](float a, float) { return detm_O0::acosf(a / 1000.0f); },
         [](float a, float) { return detm_O2::acosf(a / 1000.0f); }},
        {"exp", [](float a, float) { return detm::expf(a / 12.0f); },
         [](float a, float) { return detm_O0::expf(a / 12.0f); }, [](float a, float) { return detm_O2::expf(a / 12.0f); }},
        {"log", [](float a, float) { return detm::logf(a); }, [](float a, float) { return detm_O0::logf(a); },
         [](float a, float) { return detm_O2::logf(a); }},
        {"pow", [](float a, float b) { return detm::powf(a, b / 100.0f); },
         [](float a, float b) { return detm_O0::powf(a, b / 100.0f); },
         [](float a, float b) { return detm_O2::powf(a, b / 100.0f); }},
        {"fmod", [](float a, float b) { return detm::fmodf(a, b); },
         [](float a, float b) { return detm_O0::fmodf(a, b); }, [](float a, float b) { return detm_O2::fmodf(a, b); }},
    };
    // The fixed seed repeats the same sequence on each run. The state carries on from one function
    // to the next, so they do not all see the same arguments.
    uint32_t state = 12345u;
    auto next = [&]() {
        // Relies on unsigned overflow wrapping modulo 2^32, which is well defined.
        state = state * 1664525u + 1013904223u;
        return state;
    };
    for (const Fn& f : fns) {
        for (int i = 0; i < 200000; ++i) {
            // mixed magnitudes: random exponent in [-20, 20], random mantissa and sign
            const float a = std::ldexp(static_cast<float>(next() >> 8) / 16777216.0f, static_cast<int>(next() % 41) - 20) *
                            ((next() & 1) ? -1.0f : 1.0f);
            // The shift leaves 24 bits, which a float holds exactly, so dividing by 2^24 gives a
            // value in [0, 1) without rounding.
            const float b = std::ldexp(static_cast<float>(next() >> 8) / 16777216.0f, static_cast<int>(next() % 41) - 20) *
                            ((next() & 1) ? -1.0f : 1.0f);
            // a and b are fixed before any copy runs, so the unspecified order of the next() calls
            // within one expression cannot make the copies disagree.
            const uint32_t r = bitsOf(f.lib(a, b));
            ASSERT_EQ(r, bitsOf(f.o0(a, b))) << f.name << "(" << a << ", " << b << ") differs at -O0";
            ASSERT_EQ(r, bitsOf(f.o2(a, b))) << f.name << "(" << a << ", " << b << ") differs at -O2";
        }
    }
}

}  // namespace
