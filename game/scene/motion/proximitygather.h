// The near records of a run of proximity records. A walk that reads only
// the records within some distance (in a crowd most of a body's list lies
// beyond it) gathers their places first, in the run's order, by their own
// distances alone; with the vector unit four records are tested at a step
// and a step of four far ones is passed over at once.
#pragma once

#include <cstddef>

#include "game/scene/motion/collisions.h"

#if defined(__SSE2__)
#include <xmmintrin.h>
#endif

// Writes to `keep` the places (ascending) of the records of run[0..n) that
// hold another and are `always`'s or not far, and answers how many. A record
// is far when its squared distance is above reach2 and at least beyond2 (an
// infinite reach2 makes none far; so does a NaN distance).
inline int Proximity_iGatherNear(const stcProximityItem* run, int n, float reach2, float beyond2,
                                 const cssWorldTransform* always, int* keep) {
    int kept = 0;
    int k = 0;
#if defined(__SSE2__)
    static_assert(sizeof(stcProximityItem) == 16 && offsetof(stcProximityItem, fDist2) == 8,
                  "the four distances are gathered from the records' third words");
    const __m128 r2 = _mm_set1_ps(reach2), b2 = _mm_set1_ps(beyond2);
    for (; k + 4 <= n; k += 4) {
        const float* w = reinterpret_cast<const float*>(run + k);
        const __m128 d = _mm_movelh_ps(_mm_unpackhi_ps(_mm_loadu_ps(w), _mm_loadu_ps(w + 4)),
                                       _mm_unpackhi_ps(_mm_loadu_ps(w + 8), _mm_loadu_ps(w + 12)));
        const int far = _mm_movemask_ps(_mm_and_ps(_mm_cmpgt_ps(d, r2), _mm_cmpge_ps(d, b2)));
        if (far == 15 && (!always || (run[k].prOther != always && run[k + 1].prOther != always &&
                                      run[k + 2].prOther != always && run[k + 3].prOther != always)))
            continue;
        for (int j = 0; j < 4; ++j) {
            const cssWorldTransform* other = run[k + j].prOther;
            if (other && (!((far >> j) & 1) || other == always)) keep[kept++] = k + j;
        }
    }
#endif
    for (; k < n; ++k) {
        const stcProximityItem& r = run[k];
        if (!r.prOther) continue;
        if (r.prOther != always && r.fDist2 > reach2 && r.fDist2 >= beyond2) continue;
        keep[kept++] = k;
    }
    return kept;
}
