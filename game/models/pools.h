// The block pools of the model classes that exist in large numbers, and the
// two angle functions that keep animated angles within their limits.
#pragma once

#include <cstddef>

class CMemPool;

constexpr int kMeshPoolBlocks = 16000;
constexpr int kAliasHolderPoolBlocks = 1024;
constexpr int kAliasTranslucentPoolBlocks = 2048;
constexpr int kAliasUVPoolBlocks = 1024;

// The mesh pool (made on first use, lives until exit).
CMemPool& MeshPool();

// Below the minimum gives the maximum, above the maximum the minimum; any
// other value is returned unchanged.
float fWrapToLimits(float value, float minimum, float maximum);
// Keeps an angle inside the arc from b to c (increasing, through 2 pi when
// b > c): an angle outside goes to the nearer end across the gap.
float fClampAngleToArc(float a, float b, float c);
