/*
 * Creates the shared mesh pool on first use, and keeps angles in range by jumping to the opposite
 * limit or by moving to the nearer arc end.
 */
#include "game/models/pools.h"

#include "game/foundation/CMemPool.h"
#include "game/models/mesh.h"

CMemPool& MeshPool() {
    static CMemPool* pool = new CMemPool(kMeshPoolBlocks, sizeof(cssMesh));  // lives until exit
    return *pool;
}

float fWrapToLimits(float value, float minimum, float maximum) {
    if (value < minimum) return maximum;
    if (value > maximum) return minimum;
    return value;
}

float fClampAngleToArc(float a, float b, float c) {
    constexpr float kTwoPi = 6.2831855f;
    if (!(b > c)) {
        if (a >= b && a <= c) return a;
        // For b = 1, c = 2 and a = 5 the gap is about 5.28; a lies 3 past c, over half, so b is
        // returned.
        const float g = kTwoPi - (c - b);
        if (a > c) return g / 2.0f > a - c ? c : b;
        return g / 2.0f > b - a ? b : c;
    }
    if (a <= c || a >= b) return a;
    const float g = b - c;
    return b - a < g / 2.0f ? b : c;
}
