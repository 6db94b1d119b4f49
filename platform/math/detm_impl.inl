// Implementation of the deterministic math functions. Included by detm.cpp
// with DETM_NS = detm; the tests compile it again into differently named
// namespaces with other optimisation levels to prove the results identical.
#include <cstdint>
#include <cstring>
#include <limits>

#ifndef DETM_NS
#error "define DETM_NS before including detm_impl.inl"
#endif

namespace DETM_NS {
namespace {

constexpr double kPiD = 3.141592653589793;
constexpr double kHalfPiD = 1.5707963267948966;
constexpr double kQuarterPiD = 0.7853981633974483;
constexpr double kLn2Hi = 6.93147180369123816490e-01;  // 0x3FE62E42FEE00000: low bits clear
constexpr double kLn2Lo = 1.90821492927058770002e-10;
constexpr double kLn2 = 0.6931471805599453;
constexpr double kInvLn2 = 1.4426950408889634;

// 2/pi, 384 bits after the binary point.
constexpr uint32_t kTwoOverPi[12] = {0xA2F9836E, 0x4E441529, 0xFC2757D1, 0xF534DDC0, 0xDB629599, 0x3C439041,
                                     0xFE5163AB, 0xDEBBC561, 0xB7246E3A, 0x424DD2E0, 0x06492EEA, 0x09D1921C};

// atan(k / 8), k = 0 .. 8.
constexpr double kAtanTable[9] = {0.0,
                                  0.12435499454676144,
                                  0.24497866312686414,
                                  0.35877067027057225,
                                  0.4636476090008061,
                                  0.5585993153435624,
                                  0.6435011087932844,
                                  0.7188299996216245,
                                  0.7853981633974483};

inline uint32_t floatBits(float f) {
    uint32_t u;
    std::memcpy(&u, &f, 4);
    return u;
}
inline uint64_t doubleBits(double d) {
    uint64_t u;
    std::memcpy(&u, &d, 8);
    return u;
}
inline double bitsDouble(uint64_t u) {
    double d;
    std::memcpy(&d, &u, 8);
    return d;
}
inline bool isNan(float x) { return (floatBits(x) & 0x7fffffffu) > 0x7f800000u; }
inline bool isInf(float x) { return (floatBits(x) & 0x7fffffffu) == 0x7f800000u; }
inline float quietNan() { return std::numeric_limits<float>::quiet_NaN(); }
inline float infinity() { return std::numeric_limits<float>::infinity(); }
inline double fabsD(double d) { return d < 0.0 ? -d : d; }

// 2^k as a double for k in [-1022, 1023].
inline double pow2(int k) { return bitsDouble(static_cast<uint64_t>(k + 1023) << 52); }

// Bit i (1-based after the point) window of 2/pi: 96 bits starting at bit s.
void twoOverPiWindow(int s, uint32_t w[3]) {
    // bits s .. s+95; word index of bit i is (i - 1) / 32.
    for (int n = 0; n < 3; ++n) {
        const int first = s + 32 * n;  // first bit of this output word
        const int idx = (first - 1) / 32;
        const int off = (first - 1) % 32;
        uint64_t hi = idx < 12 ? kTwoOverPi[idx] : 0;
        uint64_t lo = idx + 1 < 12 ? kTwoOverPi[idx + 1] : 0;
        uint64_t both = (hi << 32) | lo;
        w[n] = static_cast<uint32_t>(both >> (32 - off));
    }
}

// Reduces a finite float with |x| >= pi/4: x = q * pi/2 + r, |r| <= pi/4.
// Exact reduction (the product with 2/pi is formed in integers).
double reduceHalfPi(float x, int* quadrant) {
    const uint32_t u = floatBits(x);
    const int biased = static_cast<int>((u >> 23) & 0xff);
    const uint32_t mant = (u & 0x7fffff) | (biased ? 0x800000u : 0u);
    const int e = (biased ? biased : 1) - 127 - 23;  // |x| = mant * 2^e
    const int s = e - 1 > 1 ? e - 1 : 1;
    uint32_t w[3];
    twoOverPiWindow(s, w);
    // W = sum of the window bits, W * 2^-(s+95) ~ tail of 2/pi from bit s.
    // |x| * 2/pi (mod 4) = mant * W * 2^(e - s - 95).
    const unsigned __int128 W = (static_cast<unsigned __int128>(w[0]) << 64) |
                                (static_cast<unsigned __int128>(w[1]) << 32) | w[2];
    const unsigned __int128 P = W * mant;  // < 2^120
    const int shift = s + 95 - e;          // binary point of P, 96 .. 120
    const unsigned q = static_cast<unsigned>(P >> shift) & 3u;
    const unsigned __int128 fracMask = (static_cast<unsigned __int128>(1) << shift) - 1;
    unsigned __int128 frac = P & fracMask;
    // Top 64 bits of the fraction.
    uint64_t top = static_cast<uint64_t>(frac >> (shift - 64));
    double f = static_cast<double>(top >> 11) * pow2(-53);  // keep it exact: 53 bits
    // add the next bits for the rare inputs with many leading zero bits
    const uint64_t rest = top & 0x7ff;
    f += static_cast<double>(rest) * pow2(-64);
    unsigned quad = q;
    if (f >= 0.5) {
        f -= 1.0;  // exact
        quad = (quad + 1) & 3u;
    }
    double r = f * kHalfPiD;
    if (u >> 31) {
        r = -r;
        quad = (4u - quad) & 3u;
    }
    *quadrant = static_cast<int>(quad);
    return r;
}

// sin and cos on [-pi/4, pi/4] (Taylor series, error < 1e-17).
double sinPoly(double r) {
    const double z = r * r;
    double p = -7.647163731819816e-13;  // -1/15!
    p = p * z + 1.6059043836821613e-10;   // 1/13!
    p = p * z - 2.505210838544172e-08;   // -1/11!
    p = p * z + 2.7557319223985893e-06;  // 1/9!
    p = p * z - 0.0001984126984126984;   // -1/7!
    p = p * z + 0.008333333333333333;    // 1/5!
    p = p * z - 0.16666666666666666;     // -1/3!
    return r + r * z * p;
}
double cosPoly(double r) {
    const double z = r * r;
    double p = 4.779477332387385e-14;   // 1/16!
    p = p * z - 1.1470745597729725e-11;  // -1/14!
    p = p * z + 2.08767569878681e-09;    // 1/12!
    p = p * z - 2.755731922398589e-07;   // -1/10!
    p = p * z + 2.48015873015873e-05;    // 1/8!
    p = p * z - 0.001388888888888889;    // -1/6!
    p = p * z + 0.041666666666666664;    // 1/4!
    p = p * z - 0.5;                     // -1/2!
    return 1.0 + z * p;
}

void sinCosD(float x, double* s, double* c) {
    const double ax = fabsD(static_cast<double>(x));
    if (ax <= kQuarterPiD) {
        const double r = x;
        *s = sinPoly(r);
        *c = cosPoly(r);
        return;
    }
    int q = 0;
    const double r = reduceHalfPi(x, &q);
    const double sr = sinPoly(r), cr = cosPoly(r);
    switch (q) {
        case 0: *s = sr; *c = cr; break;
        case 1: *s = cr; *c = -sr; break;
        case 2: *s = -sr; *c = -cr; break;
        default: *s = -cr; *c = sr; break;
    }
}

// atan for 0 <= t <= 1 in double.
double atanUnit(double t) {
    // nearest table point k/8, u = (t - c) / (1 + t c), |u| <= 1/16
    int k = static_cast<int>(t * 8.0 + 0.5);
    if (k > 8) k = 8;
    const double c = k * 0.125;
    const double u = (t - c) / (1.0 + t * c);
    const double z = u * u;
    // u - u^3/3 + u^5/5 - ... ; |u| <= 0.0625 so 9 terms reach 1e-19
    double p = 1.0 / 17.0;
    p = -1.0 / 15.0 + z * p;
    p = 1.0 / 13.0 - z * p;
    p = 1.0 / 11.0 - z * p;
    p = 1.0 / 9.0 - z * p;
    p = 1.0 / 7.0 - z * p;
    p = 1.0 / 5.0 - z * p;
    p = 1.0 / 3.0 - z * p;
    const double a = u - u * z * p;
    return kAtanTable[k] + a;
}

// atan of any finite double >= 0 (or +inf).
double atanPos(double t) {
    if (t <= 1.0) return atanUnit(t);
    return kHalfPiD - atanUnit(1.0 / t);
}

// atan2 in double for finite or infinite float arguments.
double atan2D(double y, double x) {
    const bool yNeg = y < 0.0 || (y == 0.0 && (doubleBits(y) >> 63));
    const bool xNeg = x < 0.0 || (x == 0.0 && (doubleBits(x) >> 63));
    const double ay = fabsD(y), ax = fabsD(x);
    const double inf = std::numeric_limits<double>::infinity();
    double a;
    if (ay == 0.0) {
        a = xNeg ? kPiD : 0.0;
    } else if (ax == 0.0) {
        a = kHalfPiD;
    } else if (ax == inf && ay == inf) {
        a = xNeg ? 3.0 * kQuarterPiD : kQuarterPiD;
    } else if (ax == inf) {
        a = xNeg ? kPiD : 0.0;
    } else if (ay == inf) {
        a = kHalfPiD;
    } else {
        // both finite floats: the double quotient carries 53 bits
        a = ay <= ax ? atanUnit(ay / ax) : kHalfPiD - atanUnit(ax / ay);
        if (xNeg) a = kPiD - a;
    }
    return yNeg ? -a : a;
}

// log of a positive finite double (normal), double result.
double logD(double x) {
    const uint64_t u = doubleBits(x);
    int e = static_cast<int>((u >> 52) & 0x7ff) - 1023;
    double m = bitsDouble((u & 0x000fffffffffffffull) | 0x3ff0000000000000ull);  // [1, 2)
    if (m > 1.4142135623730951) {
        m *= 0.5;
        ++e;
    }
    // log m = 2 atanh(s), s = (m - 1) / (m + 1), |s| <= 0.1716
    const double s = (m - 1.0) / (m + 1.0);
    const double z = s * s;
    double p = 1.0 / 23.0;
    p = 1.0 / 21.0 + z * p;
    p = 1.0 / 19.0 + z * p;
    p = 1.0 / 17.0 + z * p;
    p = 1.0 / 15.0 + z * p;
    p = 1.0 / 13.0 + z * p;
    p = 1.0 / 11.0 + z * p;
    p = 1.0 / 9.0 + z * p;
    p = 1.0 / 7.0 + z * p;
    p = 1.0 / 5.0 + z * p;
    p = 1.0 / 3.0 + z * p;
    const double lm = 2.0 * s + 2.0 * s * z * p;
    return e * kLn2Hi + (lm + e * kLn2Lo);
}

// exp of a double with |x| < 200, double result (may be subnormal or huge).
double expD(double x) {
    const double kd = x * kInvLn2;
    const int k = static_cast<int>(kd < 0.0 ? kd - 0.5 : kd + 0.5);  // round half away
    const double r = (x - k * kLn2Hi) - k * kLn2Lo;                  // |r| <= ~0.35
    double p = 1.0 / 6227020800.0;                                   // 1/13!
    p = 1.0 / 479001600.0 + r * p;
    p = 1.0 / 39916800.0 + r * p;
    p = 1.0 / 3628800.0 + r * p;
    p = 1.0 / 362880.0 + r * p;
    p = 1.0 / 40320.0 + r * p;
    p = 1.0 / 5040.0 + r * p;
    p = 1.0 / 720.0 + r * p;
    p = 1.0 / 120.0 + r * p;
    p = 1.0 / 24.0 + r * p;
    p = 1.0 / 6.0 + r * p;
    p = 0.5 + r * p;
    const double er = 1.0 + (r + r * r * p);
    // scale in two steps so that 2^k never leaves the double range
    const int k1 = k / 2, k2 = k - k / 2;
    return er * pow2(k1) * pow2(k2);
}

bool isIntegerF(float y, bool* odd) {
    const uint32_t u = floatBits(y) & 0x7fffffffu;
    const int e = static_cast<int>(u >> 23) - 127;
    if (e < 0) {
        *odd = false;
        return u == 0;
    }
    if (e >= 24) {
        *odd = false;
        return true;
    }
    const uint32_t mant = (u & 0x7fffff) | 0x800000;
    const int fracBits = 23 - e;
    if (mant & ((1u << fracBits) - 1)) return false;
    *odd = ((mant >> fracBits) & 1u) != 0;
    return true;
}

}  // namespace

float sqrtf(float x) { return __builtin_sqrtf(x); }

void sincosf(float x, float* s, float* c) {
    if (isNan(x) || isInf(x)) {
        *s = *c = isNan(x) ? x : quietNan();
        return;
    }
    double sd, cd;
    sinCosD(x, &sd, &cd);
    *s = static_cast<float>(sd);
    *c = static_cast<float>(cd);
}

float sinf(float x) {
    float s, c;
    sincosf(x, &s, &c);
    return s;
}

float cosf(float x) {
    float s, c;
    sincosf(x, &s, &c);
    return c;
}

float tanf(float x) {
    if (isNan(x) || isInf(x)) return isNan(x) ? x : quietNan();
    double s, c;
    sinCosD(x, &s, &c);
    return static_cast<float>(s / c);
}

float atanf(float x) {
    if (isNan(x)) return x;
    const double ax = fabsD(x);
    if (isInf(x)) return static_cast<float>(x < 0 ? -kHalfPiD : kHalfPiD);
    const double a = atanPos(ax);
    return static_cast<float>(x < 0 ? -a : a);
}

float atan2f(float y, float x) {
    if (isNan(x) || isNan(y)) return x + y;
    return static_cast<float>(atan2D(y, x));
}

float asinf(float x) {
    if (isNan(x)) return x;
    if (x > 1.0f || x < -1.0f) return quietNan();
    const double d = x;
    const double c = __builtin_sqrt((1.0 - d) * (1.0 + d));  // 1 - d and 1 + d are exact
    return static_cast<float>(atan2D(d, c));
}

float acosf(float x) {
    if (isNan(x)) return x;
    if (x > 1.0f || x < -1.0f) return quietNan();
    const double d = x;
    const double s = __builtin_sqrt((1.0 - d) * (1.0 + d));
    return static_cast<float>(atan2D(s, d));
}

float expf(float x) {
    if (isNan(x)) return x;
    if (x > 88.8f) return infinity();
    if (x < -104.0f) return 0.0f;
    return static_cast<float>(expD(x));
}

float logf(float x) {
    if (isNan(x)) return x;
    if (x < 0.0f) return quietNan();
    if (x == 0.0f) return -infinity();
    if (isInf(x)) return x;
    return static_cast<float>(logD(x));  // float subnormals are normal doubles
}

float powf(float x, float y) {
    if (y == 0.0f) return 1.0f;
    if (x == 1.0f) return 1.0f;
    if (isNan(x) || isNan(y)) return x + y;
    bool odd = false;
    const bool yInt = isIntegerF(y, &odd);
    const float ax = x < 0.0f ? -x : x;
    if (isInf(y)) {
        if (ax == 1.0f) return 1.0f;
        const bool big = ax > 1.0f;
        return (big == (y > 0.0f)) ? infinity() : 0.0f;
    }
    const bool neg = (floatBits(x) >> 31) != 0;
    if (x == 0.0f) {
        if (y < 0.0f) return (odd && neg) ? -infinity() : infinity();
        return (odd && neg) ? -0.0f : 0.0f;
    }
    if (isInf(x)) {
        float r = y < 0.0f ? 0.0f : infinity();
        return (neg && odd) ? -r : r;
    }
    if (neg && !yInt) return quietNan();
    const double l = static_cast<double>(y) * logD(ax);
    double r;
    if (l > 200.0)
        r = std::numeric_limits<double>::infinity();
    else if (l < -200.0)
        r = 0.0;
    else
        r = expD(l);
    float f = static_cast<float>(r);
    return (neg && odd) ? -f : f;
}

float fmodf(float x, float y) {
    if (isNan(x) || isNan(y) || isInf(x) || y == 0.0f) return quietNan();
    if (isInf(y)) return x;
    const double ax = fabsD(x), ay = fabsD(y);
    if (ax < ay) return x;
    // Subtract the largest ay * 2^k <= r; each subtraction is exact (Sterbenz).
    double r = ax;
    while (r >= ay) {
        double t = ay;
        while (t * 2.0 <= r) t *= 2.0;
        r -= t;
    }
    const float f = static_cast<float>(r);
    return x < 0.0f ? -f : f;
}

}  // namespace DETM_NS
