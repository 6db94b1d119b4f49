// Direct3D vector and matrix records as the game code uses them: plain values
// with the field names of the Direct3D headers and a few inline operators.
#pragma once

#include <cstddef>

typedef float D3DVALUE;

typedef struct _D3DVECTOR {
    float x, y, z;

    _D3DVECTOR() = default;  // uninitialised like the original record; use {} for zero
    // Explicit, so that v + 1.0f fails to compile instead of quietly adding 1 to every component.
    constexpr explicit _D3DVECTOR(float f) : x(f), y(f), z(f) {}
    constexpr _D3DVECTOR(float fx, float fy, float fz) : x(fx), y(fy), z(fz) {}

    // Picks a named member instead of indexing past x as if it were an array. There is no range
    // check: every index other than 0 or 1 gives z.
    float& operator[](int i) { return i == 0 ? x : (i == 1 ? y : z); }
    const float& operator[](int i) const { return i == 0 ? x : (i == 1 ? y : z); }

    _D3DVECTOR& operator+=(const _D3DVECTOR& v) { x += v.x; y += v.y; z += v.z; return *this; }
    _D3DVECTOR& operator-=(const _D3DVECTOR& v) { x -= v.x; y -= v.y; z -= v.z; return *this; }
    _D3DVECTOR& operator*=(const _D3DVECTOR& v) { x *= v.x; y *= v.y; z *= v.z; return *this; }
    _D3DVECTOR& operator/=(const _D3DVECTOR& v) { x /= v.x; y /= v.y; z /= v.z; return *this; }
    // s arrives by value, so scaling a vector by its own component works: in v *= v.x the factor
    // stays the old x after x itself has changed.
    _D3DVECTOR& operator*=(float s) { x *= s; y *= s; z *= s; return *this; }
    _D3DVECTOR& operator/=(float s) { x /= s; y /= s; z /= s; return *this; }
} D3DVECTOR, *LPD3DVECTOR;

inline D3DVECTOR operator+(const D3DVECTOR& v) { return v; }
inline D3DVECTOR operator-(const D3DVECTOR& v) { return D3DVECTOR(-v.x, -v.y, -v.z); }
inline D3DVECTOR operator+(const D3DVECTOR& a, const D3DVECTOR& b) { return D3DVECTOR(a.x + b.x, a.y + b.y, a.z + b.z); }
inline D3DVECTOR operator-(const D3DVECTOR& a, const D3DVECTOR& b) { return D3DVECTOR(a.x - b.x, a.y - b.y, a.z - b.z); }
// Component by component, neither a dot nor a cross product: (1, 2, 3) * (4, 5, 6) is (4, 10, 18).
inline D3DVECTOR operator*(const D3DVECTOR& a, const D3DVECTOR& b) { return D3DVECTOR(a.x * b.x, a.y * b.y, a.z * b.z); }
inline D3DVECTOR operator/(const D3DVECTOR& a, const D3DVECTOR& b) { return D3DVECTOR(a.x / b.x, a.y / b.y, a.z / b.z); }
inline D3DVECTOR operator*(const D3DVECTOR& v, float s) { return D3DVECTOR(v.x * s, v.y * s, v.z * s); }
inline D3DVECTOR operator*(float s, const D3DVECTOR& v) { return D3DVECTOR(v.x * s, v.y * s, v.z * s); }
inline D3DVECTOR operator/(const D3DVECTOR& v, float s) { return D3DVECTOR(v.x / s, v.y / s, v.z / s); }
// Exact comparison without tolerance: 0 equals -0, and a vector holding a NaN is unequal even to
// itself.
inline bool operator==(const D3DVECTOR& a, const D3DVECTOR& b) { return a.x == b.x && a.y == b.y && a.z == b.z; }
inline bool operator!=(const D3DVECTOR& a, const D3DVECTOR& b) { return !(a == b); }

typedef struct _D3DMATRIX {
    // Both views share the same 16 floats, with names counted from 1 and array indices from 0, so
    // _41 is m[3][0]. The unnamed struct is a compiler extension that MSVC, GCC and Clang accept.
    union {
        struct {
            float _11, _12, _13, _14;
            float _21, _22, _23, _24;
            float _31, _32, _33, _34;
            float _41, _42, _43, _44;
        };
        float m[4][4];
    };

    _D3DMATRIX() = default;  // uninitialised like the original record; use {} for zero
    constexpr _D3DMATRIX(float a11, float a12, float a13, float a14, float a21, float a22, float a23, float a24,
                         float a31, float a32, float a33, float a34, float a41, float a42, float a43, float a44)
        : _11(a11), _12(a12), _13(a13), _14(a14), _21(a21), _22(a22), _23(a23), _24(a24),
          _31(a31), _32(a32), _33(a33), _34(a34), _41(a41), _42(a42), _43(a43), _44(a44) {}

    // Indices start at 0, unlike the digits in the member names: M(3, 0) is _41. Neither index is
    // checked.
    float& operator()(int row, int col) { return m[row][col]; }
    const float& operator()(int row, int col) const { return m[row][col]; }
} D3DMATRIX, *LPD3DMATRIX;

// Compares values rather than bytes, so 0 and -0 match and a NaN in either matrix makes them
// differ.
inline bool operator==(const D3DMATRIX& a, const D3DMATRIX& b) {
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            if (a.m[r][c] != b.m[r][c]) return false;
    return true;
}
inline bool operator!=(const D3DMATRIX& a, const D3DMATRIX& b) { return !(a == b); }

// The identity as a value (not a global: no static initialiser needed).
inline D3DMATRIX D3DMatrixIdentity() {
    return D3DMATRIX(1.0f, 0.0f, 0.0f, 0.0f, 0.0f, 1.0f, 0.0f, 0.0f, 0.0f, 0.0f, 1.0f, 0.0f, 0.0f, 0.0f, 0.0f, 1.0f);
}

// Row-vector product: (x, y, z, 1) x M without division by w.
inline D3DVECTOR operator*(const D3DVECTOR& v, const D3DMATRIX& M) {
    // Row 4 holds the translation: with _41 = 5 on an identity, (1, 0, 0) becomes (6, 0, 0). The
    // fourth column is never read, so a projective matrix loses its w here.
    return D3DVECTOR(v.x * M._11 + v.y * M._21 + v.z * M._31 + M._41,
                     v.x * M._12 + v.y * M._22 + v.z * M._32 + M._42,
                     v.x * M._13 + v.y * M._23 + v.z * M._33 + M._43);
}

// The D3DX names of the same records.
typedef D3DVECTOR D3DXVECTOR3;
// Aliases rather than new types, so the operators and the identity function above apply to them
// unchanged.
typedef D3DMATRIX D3DXMATRIX;

// Holds the points where a*x + b*y + c*z + d = 0; the plane y = 2 is (0, 1, 0, -2).
typedef struct D3DXPLANE {
    float a, b, c, d;
} D3DXPLANE;
