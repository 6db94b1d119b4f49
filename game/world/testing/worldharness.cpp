#include "game/world/testing/worldharness.h"

#include "game/world/testing/harnesstriggers.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>

#include "game/behaviour/registry.h"
#include "game/bodies/bodies.h"
#include "game/bodies/defences.h"
#include "game/bodies/servers.h"
#include "game/bodies/simulation.h"
#include "game/bodies/testing/effectmodels.h"
#include "game/bodies/weapons.h"
#include "game/foundation/random.h"
#include "game/foundation/reference.h"
#include "game/players/playertable.h"
#include "game/shell/audio/hum.h"
#include "game/world/world.h"
#include "game/world/worldbodylist.h"
#include "game/world/worldcreate.h"
#include "game/world/worldtick.h"
#include "platform/math/detm.h"

// --- Effects ---------------------------------------------------------------------------------

namespace {
int iIdOf(const cssBodyTransform* b) {
    const auto* body = dynamic_cast<const cssBody*>(b);
    return body ? body->BodyId : -1;
}
}  // namespace

bool RecordingEffects::bCreateParticleScript(int index, cssBody* body, bool, float) {
    calls.push_back({Call::SCRIPT, index, iIdOf(body)});
    return true;
}
void RecordingEffects::vSpawnExplosion(int definition, float, cssBodyTransform* body) {
    calls.push_back({Call::EXPLOSION, definition, iIdOf(body)});
}
void RecordingEffects::vSpawnDebris(cssBody* body, int mesh) { calls.push_back({Call::DEBRIS, mesh, iIdOf(body)}); }
void RecordingEffects::vAddFadeBody(cssBody* body) { calls.push_back({Call::FADE, 0, iIdOf(body)}); }
void RecordingEffects::vOnBodyTransfer(cssBodyTransform* body, cssBodyTransform*) {
    calls.push_back({Call::TRANSFER, 0, iIdOf(body)});
}

const cssBodyModel* RecordingEffects::pGetModel(int table, int index) {
    return pModels ? pModels->pGet(table, index) : nullptr;
}

// --- Collisions ------------------------------------------------------------------------------

namespace {
// The swept-sphere test of a pair that does not overlap: d is the first
// body's position less the second's, v its speed less the second's, R the
// sum of the radii. The pair meets when it closes and its closest approach
// within the next update comes within R.
struct SweptTerms {
    float gap2 = 0.0f, timeClosest = 0.0f, relSpeed2 = 1.0f, dotPV = -1.0f;
    bool swept = false;
};
SweptTerms SweptContact(const D3DVECTOR& d, const D3DVECTOR& v, float R, bool* meets) {
    SweptTerms ahead;
    *meets = false;
    const float dv = d.x * v.x + d.y * v.y + d.z * v.z;
    const float vv = v.x * v.x + v.y * v.y + v.z * v.z;
    const float h = d.x * d.x + d.y * d.y + d.z * d.z - R * R;
    if (dv >= -1e-12f || vv <= 0.0f) return ahead;
    if (dv + vv <= 0.0f && h + 2.0f * dv + vv >= 0.0f) return ahead;
    const float closest2 = dv * dv / vv;
    if (h - closest2 > 0.0f) return ahead;
    ahead.gap2 = closest2 - h;
    ahead.timeClosest = -dv / vv;
    ahead.relSpeed2 = vv;
    ahead.dotPV = dv;
    ahead.swept = true;
    *meets = true;
    return ahead;
}

// Kinds a bolt never meets: other shots, explosions and the bodies that
// stand for places or effects.
bool bBoltPassesThrough(int kind) {
    switch (kind) {
        case TRANSFORMTYPE_BLASTER:
        case TRANSFORMTYPE_BEAM:
        case TRANSFORMTYPE_ENERGYSPHERE:
        case TRANSFORMTYPE_EXPLOSION:
        case TRANSFORMTYPE_MISSILE:
        case TRANSFORMTYPE_SCRIPT:
        case TRANSFORMTYPE_SUN:
        case TRANSFORMTYPE_ZONE: return true;
        default: return false;
    }
}
}  // namespace

namespace {
constexpr uint32_t kCellBolt = 1u;
constexpr uint32_t kCellPassedByBolts = 2u;

// The walks over the body list touch each body once, most of them briefly:
// the memory of the bodies a little further on is asked for ahead, so that
// it comes in while this one is worked on (the object first, then the
// fields the walks read).
constexpr size_t kBodyFetchAhead = 12;
template <class Body>
inline void vFetchBodiesAhead(const std::vector<Body*>& list, size_t i) {
    if (i + 2 * kBodyFetchAhead < list.size()) __builtin_prefetch(list[i + 2 * kBodyFetchAhead]);
    if (i + kBodyFetchAhead < list.size()) {
        const cssBodyTransform* b = list[i + kBodyFetchAhead];
        __builtin_prefetch(&b->bDestroyed);
        __builtin_prefetch(&b->iTransformType);
        __builtin_prefetch(&b->TranslationVector);
    }
}
// The collision fields a body's lists are written into.
inline void vFetchListsAhead(const std::vector<cssBodyTransform*>& list, size_t i) {
    if (i + kBodyFetchAhead < list.size()) {
        cssBodyTransform* b = list[i + kBodyFetchAhead];
        __builtin_prefetch(&b->pProximities, 1);
        __builtin_prefetch(&b->fStrongestDist2, 1);
    }
}
}  // namespace

struct CollisionStandin::Work {
    // A body as the pair test reads it, packed so that the bodies of one
    // grid cell lie side by side in memory.
    struct CollisionCell {
        float x, y, z, radius, left, right;
        uint32_t index;  // in the body list
        uint32_t flags;  // kCellBolt, kCellPassedByBolts
    };
    // An occupied grid cell: its key and its run of bodies in cell order.
    // The cell's bodies that are not bolts come first, its bolts from
    // `bolts` on (two bolts never meet).
    struct CollisionRun {
        uint64_t key;
        size_t begin, bolts, end;
    };
    // A beam's segment entering a body's sphere.
    struct BeamSweep {
        size_t beam, other;
        float t;
        int level;
    };
    // A contact found ahead, as the pair's first body sees it.
    struct Ahead {
        float gap2, timeClosest, dotPV;
    };
    struct Entry {
        D3DVECTOR at, speed;
        float radius;
        bool takesPart;
        bool sweeps;  // a beam in play
    };
    struct Pair {
        uint32_t a, b;  // list indices, a < b
        float d2;
        int32_t ahead;  // the contact found ahead (index into aheads), -1 for none
        bool contact;
    };
    std::vector<Entry> entries;
    std::vector<CollisionCell> byIndex, byCell;
    // A body's neighbour: the other's place in the list, whether this body
    // is the pair's first (its lower place).
    struct Near {
        uint32_t other;
        float d2;
        int32_t ahead;
        bool contact, first;
    };
    std::vector<Pair> found;
    std::vector<Near> nears;
    std::vector<uint8_t> isLarge;
    std::vector<std::pair<double, uint32_t>> byLow;
    std::vector<uint32_t> oddExtents;
    std::vector<Ahead> aheads;
    std::vector<double> grown, sizes;
    std::vector<size_t> large;
    std::vector<std::pair<uint64_t, uint32_t>> keyed;
    std::vector<CollisionRun> runs;
    std::vector<uint32_t> table;  // a run's index + 1; 0 is empty
    std::vector<size_t> firsts, next;
    std::vector<BeamSweep> sweeps;
    float fRange = 0.0f;
    int iTested = 0;

    // A pair is tested when the extent along x of the body with the lower
    // left edge (equal edges: the one earlier in the list) reaches the
    // other's left edge; it is kept when the bodies are within reach.
    // Whether p is the pair's first body: the lower left edge, on equal
    // edges the one earlier in the list.
    static bool bExtentFirst(const CollisionCell& p, const CollisionCell& q) {
        return p.left != q.left ? p.left < q.left : p.index < q.index;
    }
    void vTest(const CollisionCell& p, const CollisionCell& q) {
        const bool pFirst = bExtentFirst(p, q);
        const CollisionCell& a = pFirst ? p : q;
        const CollisionCell& b = pFirst ? q : p;
        if (b.left > a.right) return;
        if (((a.flags & kCellBolt) && (b.flags & kCellPassedByBolts)) ||
            ((b.flags & kCellBolt) && (a.flags & kCellPassedByBolts)))
            return;
        ++iTested;
        const float dx = b.x - a.x, dy = b.y - a.y, dz = b.z - a.z;
        const float d2 = dx * dx + dy * dy + dz * dz;
        const float reach = a.radius + b.radius + fRange;
        if (d2 > reach * reach) return;
        const float touch = a.radius + b.radius;
        Pair pair{std::min(p.index, q.index), std::max(p.index, q.index), d2, -1, d2 <= touch * touch};
        // A bolt crosses a body in less than an update: it meets what its
        // path reaches before the next update, not only what it overlaps.
        if (!pair.contact && ((a.flags | b.flags) & kCellBolt)) {
            const Entry& ea = entries[pair.a];
            const Entry& eb = entries[pair.b];
            const SweptTerms ahead = SweptContact(ea.at - eb.at, ea.speed - eb.speed, touch, &pair.contact);
            if (ahead.swept) {
                pair.ahead = static_cast<int32_t>(aheads.size());
                aheads.push_back({ahead.gap2, ahead.timeClosest, ahead.dotPV});
            }
        }
        found.push_back(pair);
    }
};

CollisionStandin::CollisionStandin() : m_pWork(std::make_unique<Work>()) {}
CollisionStandin::~CollisionStandin() = default;

namespace {
// A body's contact lists emptied (nothing points into the records after).
inline void vClearContactLists(cssBodyTransform* b) {
    b->pContacts = nullptr;
    b->pProximities = nullptr;
    b->pStrongestContact = nullptr;
    b->prStrongestOther = nullptr;
    b->iContactCount = 0;
}
}  // namespace

void CollisionStandin::vClear(const std::vector<cssBodyTransform*>& bodies) {
    for (size_t i = 0; i < bodies.size(); ++i) {
        vFetchBodiesAhead(bodies, i);
        vClearContactLists(bodies[i]);
    }
}

void CollisionStandin::vUpdate(const std::vector<cssBodyTransform*>& bodies) {
    // Every body's lists are written at the end (none when it has no
    // neighbours), which clears what an earlier update left.
    Work& w = *m_pWork;
    w.iTested = 0;
    w.fRange = fProximityRange;
    w.found.clear();
    w.aheads.clear();
    const size_t n = bodies.size();
    // Each body's extent along x grown by the proximity range (the pair
    // test's first step).
    w.entries.resize(n);
    w.byIndex.resize(n);
    for (size_t i = 0; i < n; ++i) {
        vFetchBodiesAhead(bodies, i);
        const cssBodyTransform* b = bodies[i];
        Work::Entry& e = w.entries[i];
        e.at = b->TranslationVector;
        e.radius = b->fRadiusMax;
        e.speed = b->rTranslationSpeed;
        // Beams meet bodies through their sweep below, not by their sphere.
        e.takesPart = !b->bDestroyed && b->IsCollidable && b->iTransformType != TRANSFORMTYPE_BEAM;
        e.sweeps = !b->bDestroyed && b->iTransformType == TRANSFORMTYPE_BEAM;
        Work::CollisionCell& c = w.byIndex[i];
        c.x = e.at.x;
        c.y = e.at.y;
        c.z = e.at.z;
        c.radius = e.radius;
        c.left = b->TranslationVector.x - b->fRadiusMax - fProximityRange;
        c.right = e.at.x + e.radius + fProximityRange;
        c.index = static_cast<uint32_t>(i);
        c.flags = (b->iTransformType == TRANSFORMTYPE_BLASTER ? kCellBolt : 0u) |
                  (bBoltPassesThrough(b->iTransformType) ? kCellPassedByBolts : 0u);
    }
    // Candidates come from a uniform grid: each body sits in the cell of its
    // centre, the cells as wide as the reach of the two largest bodies in the
    // grid (their spheres grown by half the proximity range, with a margin
    // against rounding), so bodies within reach lie in the same or
    // neighbouring cells. Bodies far larger than most, or out where the grid
    // cannot count, are tested apart (below).
    const double halfRange = 0.5 * static_cast<double>(fProximityRange);
    w.grown.assign(n, 0.0);
    w.sizes.clear();
    for (size_t i = 0; i < n; ++i) {
        if (!w.entries[i].takesPart) continue;
        w.grown[i] = (static_cast<double>(w.entries[i].radius) + halfRange) * (1.0 + 1e-6) + 1.0;
        w.sizes.push_back(w.grown[i]);
    }
    w.large.clear();
    w.keyed.clear();
    // A cell's key packs its three coordinates, each offset into 21 bits.
    constexpr int64_t kCellBias = int64_t{1} << 20;
    if (!w.sizes.empty()) {
        std::nth_element(w.sizes.begin(), w.sizes.begin() + static_cast<std::ptrdiff_t>(w.sizes.size() / 2),
                         w.sizes.end());
        const double cap = 2.0 * w.sizes[w.sizes.size() / 2];
        double widest = 0.0;
        for (size_t i = 0; i < n; ++i)
            if (w.entries[i].takesPart && w.grown[i] <= cap) widest = std::max(widest, w.grown[i]);
        const double C = 2.0 * widest;
        for (size_t i = 0; i < n; ++i) {
            if (!w.entries[i].takesPart) continue;
            const double p[3] = {w.entries[i].at.x, w.entries[i].at.y, w.entries[i].at.z};
            uint64_t key = 0;
            bool inGrid = w.grown[i] <= cap;
            for (int k = 0; k < 3 && inGrid; ++k) {
                const double c = std::floor(p[k] / C);
                inGrid = std::isfinite(c) && std::fabs(c) < static_cast<double>(kCellBias - 2);
                if (inGrid) key = (key << 21) | static_cast<uint64_t>(static_cast<int64_t>(c) + kCellBias);
            }
            if (inGrid)
                w.keyed.push_back({key, static_cast<uint32_t>(i)});
            else
                w.large.push_back(i);
        }
    }
    std::sort(w.keyed.begin(), w.keyed.end());
    // The bodies in cell order, and the occupied cells (runs of them) in an
    // open-addressed table.
    w.byCell.resize(w.keyed.size());
    for (size_t k = 0; k < w.keyed.size(); ++k) w.byCell[k] = w.byIndex[w.keyed[k].second];
    w.runs.clear();
    // Within its cell the bodies go bolts last, and each part by the lower
    // edge of their extent (equal edges: list order), the order in which the
    // pair test takes a pair's first body; a body then meets only those that
    // start within its extent.
    for (size_t s = 0; s < w.keyed.size();) {
        size_t e = s + 1;
        while (e < w.keyed.size() && w.keyed[e].first == w.keyed[s].first) ++e;
        const auto first = w.byCell.begin() + static_cast<std::ptrdiff_t>(s);
        const auto last = w.byCell.begin() + static_cast<std::ptrdiff_t>(e);
        std::sort(first, last, [](const Work::CollisionCell& p, const Work::CollisionCell& q) {
            const bool pBolt = (p.flags & kCellBolt) != 0, qBolt = (q.flags & kCellBolt) != 0;
            return pBolt != qBolt ? qBolt : Work::bExtentFirst(p, q);
        });
        size_t bolts = s;
        while (bolts < e && !(w.byCell[bolts].flags & kCellBolt)) ++bolts;
        w.runs.push_back({w.keyed[s].first, s, bolts, e});
        s = e;
    }
    int slotBits = 4;
    while ((size_t{1} << slotBits) < 2 * w.runs.size()) ++slotBits;
    const size_t slots = size_t{1} << slotBits;
    w.table.assign(slots, 0);
    auto slotOf = [&](uint64_t key) { return static_cast<size_t>((key * 0x9e3779b97f4a7c15ull) >> (64 - slotBits)); };
    for (size_t r = 0; r < w.runs.size(); ++r) {
        size_t at = slotOf(w.runs[r].key);
        while (w.table[at]) at = (at + 1) & (slots - 1);
        w.table[at] = static_cast<uint32_t>(r + 1);
    }
    auto findRun = [&](uint64_t key) -> const Work::CollisionRun* {
        for (size_t at = slotOf(key); w.table[at]; at = (at + 1) & (slots - 1))
            if (w.runs[w.table[at] - 1].key == key) return &w.runs[w.table[at] - 1];
        return nullptr;
    };
    // Each pair of neighbouring cells once: the 13 neighbours whose offset
    // is positive in (x, y, z) order.
    const Work::CollisionCell* cells = w.byCell.data();
    // The pairs of two spans of cells, each span in that order (one part of
    // a run): each body meets the bodies of the other span that come after
    // it and start within its extent (later ones start further on).
    auto vTestOneWay = [&](size_t begin, size_t end, size_t otherBegin, size_t otherEnd) {
        size_t from = otherBegin;
        for (size_t u = begin; u < end; ++u) {
            while (from < otherEnd && !Work::bExtentFirst(cells[u], cells[from])) ++from;
            for (size_t v = from; v < otherEnd && cells[v].left <= cells[u].right; ++v) w.vTest(cells[u], cells[v]);
        }
    };
    auto vTestSpans = [&](size_t begin, size_t end, size_t otherBegin, size_t otherEnd) {
        vTestOneWay(begin, end, otherBegin, otherEnd);
        vTestOneWay(otherBegin, otherEnd, begin, end);
    };
    // Two runs: every pair but those of two bolts.
    auto vTestRuns = [&](const Work::CollisionRun& one, const Work::CollisionRun& two) {
        vTestSpans(one.begin, one.bolts, two.begin, two.bolts);
        vTestSpans(one.begin, one.bolts, two.bolts, two.end);
        vTestSpans(one.bolts, one.end, two.begin, two.bolts);
    };
    for (const Work::CollisionRun& run : w.runs) {
        for (size_t u = run.begin; u < run.bolts; ++u)
            for (size_t v = u + 1; v < run.bolts && cells[v].left <= cells[u].right; ++v) w.vTest(cells[u], cells[v]);
        vTestSpans(run.begin, run.bolts, run.bolts, run.end);
        for (int dx = 0; dx <= 1; ++dx)
            for (int dy = dx ? -1 : 0; dy <= 1; ++dy)
                for (int dz = (dx || dy) ? -1 : 1; dz <= 1; ++dz) {
                    const uint64_t key = run.key + (static_cast<uint64_t>(static_cast<int64_t>(dx)) << 42) +
                                         (static_cast<uint64_t>(static_cast<int64_t>(dy)) << 21) +
                                         static_cast<uint64_t>(static_cast<int64_t>(dz));
                    const Work::CollisionRun* other = findRun(key);
                    if (!other) continue;
                    vTestRuns(run, *other);
                }
    }
    // Large bodies meet every other body whose extent along x overlaps
    // theirs (a pair whose extents do not overlap fails the pair test's
    // first step): the others sorted by the lower end of their extent, a
    // large body tests those that start within the widest extent below its
    // own, with a margin against rounding. Extents that do not count (out
    // where floats fail) are tested against all.
    if (!w.large.empty()) {
        w.isLarge.assign(n, 0);
        for (size_t i : w.large) w.isLarge[i] = 1;
        w.byLow.clear();
        w.oddExtents.clear();
        double widestSpan = 0.0;
        for (size_t j = 0; j < n; ++j) {
            if (!w.entries[j].takesPart) continue;
            const Work::CollisionCell& c = w.byIndex[j];
            if (!std::isfinite(c.left) || !std::isfinite(c.right)) {
                w.oddExtents.push_back(static_cast<uint32_t>(j));
                continue;
            }
            const double lo = std::min(c.left, c.right), hi = std::max(c.left, c.right);
            widestSpan = std::max(widestSpan, hi - lo);
            w.byLow.push_back({lo, static_cast<uint32_t>(j)});
        }
        std::sort(w.byLow.begin(), w.byLow.end());
        for (const size_t i : w.large) {
            const Work::CollisionCell& c = w.byIndex[i];
            auto vTestWith = [&](size_t j) {
                // Two large bodies meet once.
                if (j == i || (j < i && w.isLarge[j])) return;
                w.vTest(c, w.byIndex[j]);
            };
            if (!std::isfinite(c.left) || !std::isfinite(c.right)) {
                for (size_t j = 0; j < n; ++j)
                    if (w.entries[j].takesPart) vTestWith(j);
                continue;
            }
            const double lo = std::min(c.left, c.right), hi = std::max(c.left, c.right);
            const double margin = 1e-6 * (widestSpan + std::fabs(lo) + std::fabs(hi));
            const double from = lo - widestSpan - margin, to = hi + margin;
            auto at = std::lower_bound(w.byLow.begin(), w.byLow.end(), std::pair<double, uint32_t>{from, 0u});
            for (; at != w.byLow.end() && at->first <= to; ++at) vTestWith(at->second);
            for (const uint32_t j : w.oddExtents) vTestWith(j);
        }
    }
    m_iPairs = w.iTested;
    // Beams sweep a segment (their position along their speed vector): a
    // body is met where the segment enters its sphere, at a contact depth
    // that is the fraction of the segment; level 7 (meshes touch) when the
    // segment passes within half the body's radius of its centre, else 4.
    w.sweeps.clear();
    for (size_t i = 0; i < n; ++i) {
        if (!w.entries[i].sweeps) continue;
        const D3DVECTOR p = w.entries[i].at, v = w.entries[i].speed;
        const float vv = v.x * v.x + v.y * v.y + v.z * v.z;
        if (vv <= 0.0f) continue;
        // The segment's extent along x: a sphere it meets has its centre
        // within its radius of that extent.
        const float x0 = std::min(p.x, p.x + v.x), x1 = std::max(p.x, p.x + v.x);
        for (size_t j = 0; j < n; ++j) {
            const Work::Entry& b = w.entries[j];
            if (j == i || !b.takesPart) continue;
            ++m_iPairs;
            if (b.at.x + b.radius < x0 || b.at.x - b.radius > x1) continue;
            const D3DVECTOR d = b.at - p;
            float closest = (d.x * v.x + d.y * v.y + d.z * v.z) / vv;
            closest = closest < 0.0f ? 0.0f : (closest > 1.0f ? 1.0f : closest);
            const D3DVECTOR q = p + v * closest - b.at;
            const float miss2 = q.x * q.x + q.y * q.y + q.z * q.z;
            const float r = b.radius;
            if (miss2 > r * r) continue;
            // The entry: |p + v t - c|^2 = r^2, the smaller root (0 from inside).
            const float bq = -(d.x * v.x + d.y * v.y + d.z * v.z);
            const float cq = d.x * d.x + d.y * d.y + d.z * d.z - r * r;
            float t = 0.0f;
            if (cq > 0.0f) {
                const float disc = bq * bq - vv * cq;
                t = (-bq - detm::sqrtf(disc > 0.0f ? disc : 0.0f)) / vv;
                t = t < 0.0f ? 0.0f : t;
            }
            w.sweeps.push_back({i, j, t, miss2 <= 0.25f * r * r ? 7 : 4});
        }
    }
    // Each body's neighbours in list order: a pair lists each body with the
    // other, and each body's run is sorted by the other's place in the list.
    w.firsts.assign(n + 1, 0);
    size_t contacts = w.sweeps.size();
    for (const Work::Pair& p : w.found) {
        ++w.firsts[p.a + 1];
        ++w.firsts[p.b + 1];
        contacts += p.contact ? 2 : 0;
    }
    for (size_t i = 0; i < n; ++i) w.firsts[i + 1] += w.firsts[i];
    w.nears.resize(w.found.size() * 2);
    w.next.assign(w.firsts.begin(), w.firsts.end() - 1);
    for (const Work::Pair& p : w.found) {
        w.nears[w.next[p.a]++] = {p.b, p.d2, p.ahead, p.contact, true};
        w.nears[w.next[p.b]++] = {p.a, p.d2, p.ahead, p.contact, false};
    }
    for (size_t i = 0; i < n; ++i)
        if (w.firsts[i + 1] - w.firsts[i] > 1)
            std::sort(w.nears.begin() + static_cast<std::ptrdiff_t>(w.firsts[i]),
                      w.nears.begin() + static_cast<std::ptrdiff_t>(w.firsts[i + 1]),
                      [](const Work::Near& x, const Work::Near& y) { return x.other < y.other; });
    // The records grow to the most an update has needed and stay; every
    // field a list reads is written below.
    if (m_Proximities.size() < w.nears.size()) m_Proximities.resize(w.nears.size());
    if (m_Contacts.size() < contacts) m_Contacts.resize(contacts);
    // Every body's lists, written once: its proximities in list order; its
    // contacts, those of its pairs in list order, then a beam's sweeps; the
    // strongest contact the nearest, the later of equals.
    size_t pi = 0, ci = 0, si = 0;
    for (size_t x = 0; x < n; ++x) {
        vFetchListsAhead(bodies, x);
        cssBodyTransform* self = bodies[x];
        const Work::Entry& me = w.entries[x];
        stcProximity* proximities = nullptr;
        stcProximity** proximityEnd = &proximities;
        stcContact* contactList = nullptr;
        stcContact** contactEnd = &contactList;
        int32_t count = 0;
        stcContact* strongest = nullptr;
        cssBodyTransform* strongestOther = nullptr;
        float strongestDist2 = 0.0f;
        for (size_t k = w.firsts[x]; k < w.firsts[x + 1]; ++k) {
            const Work::Near& near = w.nears[k];
            cssBodyTransform* other = bodies[near.other];
            stcProximity& prox = m_Proximities[pi++];
            prox.fDist2 = near.d2;
            prox.prOther = other;
            prox.pContact = nullptr;
            prox.pNext = nullptr;
            *proximityEnd = &prox;
            proximityEnd = &prox.pNext;
            if (!near.contact) continue;
            const Work::Entry& them = w.entries[near.other];
            stcContact& c = m_Contacts[ci++];
            c = stcContact{};
            c.iKind = 4;
            c.fDist2 = near.d2;
            // The speed at which the pair meets (the collision response's strength).
            const D3DVECTOR dv = me.speed - them.speed;
            c.fRelSpeed2 = dv.x * dv.x + dv.y * dv.y + dv.z * dv.z;
            if (near.ahead >= 0) {
                const Work::Ahead& ahead = w.aheads[static_cast<size_t>(near.ahead)];
                c.fGap2 = ahead.gap2;
                c.fTimeClosest = ahead.timeClosest;
                c.fDotPV = near.first ? ahead.dotPV : -ahead.dotPV;
                c.fMinDist = me.radius + them.radius;
                c.dwFlags |= stcContact::FLAG_MINDIST;
            }
            c.prOther = other;
            *contactEnd = &c;
            contactEnd = &c.pNext;
            prox.pContact = &c;
            ++count;
            if (!strongest || near.d2 <= strongestDist2) {
                strongest = &c;
                strongestOther = other;
                strongestDist2 = near.d2;
            }
        }
        for (; si < w.sweeps.size() && w.sweeps[si].beam == x; ++si) {
            const Work::BeamSweep& sw = w.sweeps[si];
            stcContact& c = m_Contacts[ci++];
            c = stcContact{};
            c.iKind = sw.level;
            c.fTime = sw.t;
            c.dwFlags = stcContact::FLAG_TIME;
            const D3DVECTOR d = w.entries[sw.other].at - me.at;
            c.fDist2 = d.x * d.x + d.y * d.y + d.z * d.z;
            c.prOther = bodies[sw.other];
            *contactEnd = &c;
            contactEnd = &c.pNext;
            ++count;
        }
        self->pProximities = proximities;
        self->pContacts = contactList;
        self->iContactCount = count;
        self->pStrongestContact = strongest;
        self->prStrongestOther = strongestOther;
        if (strongest) {
            self->fStrongestDist2 = strongestDist2;
            self->usStrongestKind = 4;
        }
    }
}

// --- Players ---------------------------------------------------------------------------------

HarnessPlayers::HarnessPlayers() : m_Services(this) {}

int HarnessPlayers::iCount() const { return iNumPlayers; }

cssPlayer& HarnessPlayers::operator[](int p) const { return *aprPlayers[p]; }

std::vector<cssBodyTransform*> HarnessPlayers::Bodies(int p) const {
    std::vector<cssBodyTransform*> out;
    const cssPlayer* r = p >= 0 && p < kMaxPlayers ? aprPlayers[p] : nullptr;
    if (!r) return out;
    for (auto h = r->prBodyTransforms.rbegin(); h != r->prBodyTransforms.rend(); ++h)
        if (cssBodyTransform* b = h->pGet()) out.push_back(b);
    return out;
}

void HarnessPlayers::vForgetBodies(int p) {
    cssPlayer& r = (*this)[p];
    r.prBodyTransforms.clear();
    r.prShips.vClear();
    r.prSatellites.vClear();
    r.prBases.vClear();
    r.prHeroShips.vClear();
    r.prFormations.vClear();
}

void HarnessPlayers::vSetFreeSupportUnits(int p, int n) {
    cssPlayer& r = (*this)[p];
    r.iSupportUnits += n - r.iGetFreeSupportUnits();
}

std::vector<int> HarnessPlayers::EventsOf(int player) const {
    std::vector<int> out;
    for (const PostedEvent& e : events)
        if (e.iPlayer == player) out.push_back(e.iEvent);
    return out;
}

void HarnessPlayers::vPostEvent(int event, int player, cssBodyTransform* body) {
    const auto* b = dynamic_cast<cssBody*>(body);
    events.push_back({event, player, body, b ? b->BodyId : -1});
    Players_rRoles().vPostEvent(event, player, body);
}

int HarnessPlayers::EventsHost::iPlayerCount() { return Players_Table().iPlayerCount(); }

int HarnessPlayers::EventsHost::iPlayerRace(int player) { return Players_Table().iRace(player); }

void HarnessPlayers::EventsHost::vAttachSound(int sound, cssBodyTransform* body, const D3DVECTOR& position,
                                              float range) {
    Sound_vAttachSound(sound, &body->soundView, position, range);
}

void HarnessPlayers::EventsHost::vDetachSound(int sound, cssBodyTransform* body) {
    Sound_vDetachSound(sound, &body->soundView);
}

namespace {
constexpr int kHarnessSupportUnits = 1000;

// A player of the harness's world: no personality, no doctrine defaults
// (the computers keep their own), team = index, a thousand support units.
void vNeutralPlayer(cssPlayer& r, int p) {
    r.iTeamId = p;
    r.iRaceId = p % 2;
    r.iLogo = p;
    r.bIsAI = 0;
    r.iFighterDoctrine = r.iCapitalDoctrine = r.iSupportDoctrine = -1;
    for (int d = 0; d < kPlayerDoctrineSlots; ++d) {
        r.aiSubDoctrine[d] = -1;
        r.afGroupAttackValue[d] = 0.0f;
        r.aiDefaultFormation[d] = 0;
        r.afRetreatAtDamage[d] = 0.0f;
        r.aiRefit[d] = 0;
        r.aiRepairRange[d] = 0;
    }
    r.iSetSupportUnits(kHarnessSupportUnits);
    r.iResearchUnits = 0;
    r.iSpyUnits = 0;
    r.iCapitalSupport = r.iFighterSupport = r.iAuxSupport = r.iProbeSupport = kHarnessSupportUnits;
}
}  // namespace

// --- World -------------------------------------------------------------------------------------

WorldHarness::WorldHarness(int playerCount, int32_t seed)
    : m_KeptSettings{g_Settings.Debug.flag_collisions,
                     g_Settings.Scenario.flag_triggers,
                     g_Settings.Scenario.flag_system_triggers,
                     g_Settings.Scenario.autosave,
                     g_Settings.Debug.fast_update_list,
                     g_Settings.bScenarioEditorPause,
                     g_Settings.bPause,
                     bWorldFrozen,
                     fTimeFactor},
      m_PlayersScope(&players),
      m_EffectsScope(&effects),
      m_PlannerScope(&Behaviour_Planner()),
      m_QueueScope(&Bodies_QueueServices()) {
    // The behaviour's classes load and answer the bodies as in the program.
    Behaviour_vInstallRegistry();
    effects.pModels = &SharedEffectModels();
    cssBodyTransform::vResetSerialCounter();
    cssShip::iShipCounter = 0;
    vResetAIIdentities();
    // The world's steps as a headless test world runs them: contacts found,
    // no triggers until asked for, no autosave, not paused, one step a tick
    // (the editor's mode stays as the owner set it).
    g_Settings.Debug.flag_collisions = 1;
    g_Settings.Scenario.flag_triggers = 0;
    g_Settings.Scenario.autosave = 0;
    g_Settings.Debug.fast_update_list = 0;
    g_Settings.bScenarioEditorPause = 0;
    g_Settings.bPause = 0;
    bWorldFrozen = 0;
    fTimeFactor = 1.0f;
    // The players first: their heroes draw from the game stream, which the
    // world then seeds afresh.
    bSetNumPlayers(std::clamp(playerCount, 1, kMaxPlayers), "the test world");
    // The simulation inputs stay as the owner set them (tests and the lab
    // set them directly, not through the settings a new world reads).
    const SimulationSettings simulation = g_Simulation;
    bCreateWorld(nullptr);
    g_Simulation = simulation;
    prViewingPlayer = nullptr;  // a headless world has no viewer
    for (int p = 0; p < iNumPlayers; ++p)
        if (aprPlayers[p]) vNeutralPlayer(*aprPlayers[p], p);
    vSetRandomSeed(seed);
    vRandomNewFrame();
    m_pPreviousSoundList = &qel::Installed<SoundBodies>::get();
    g_PlayArea = PlayAreaRecord{};
    vCreateBodyServers();
}

WorldHarness::~WorldHarness() {
    m_pTriggers.reset();
    vClear();
    bDestroyWorld();
    vFreeBodyServers();
    qel::Installed<SoundBodies>::install(m_pPreviousSoundList);
    g_PlayArea = PlayAreaRecord{};
    const KeptSettings& k = m_KeptSettings;
    g_Settings.Debug.flag_collisions = k.iCollisions;
    g_Settings.Scenario.flag_triggers = k.iTriggers;
    g_Settings.Scenario.flag_system_triggers = k.iSystemTriggers;
    g_Settings.Scenario.autosave = k.iAutosave;
    g_Settings.Debug.fast_update_list = k.iFastList;
    g_Settings.bScenarioEditorPause = k.iEditorPause;
    g_Settings.bPause = k.iPause;
    bWorldFrozen = k.iFrozen;
    fTimeFactor = k.fTimeFactor;
    UpdateCounter = 0;
    g_iBodyUpdateTick = 0;
}

void WorldHarness::vSetBounds(const D3DVECTOR& min, const D3DVECTOR& max) {
    g_PlayArea.bActive = true;
    g_PlayArea.rMin = min;
    g_PlayArea.rMax = max;
}

cssShip* WorldHarness::pAddShip(const cssBodyModel* model, cssUnitType* type, int owner, const D3DVECTOR& at,
                                const D3DVECTOR& facing) {
    cssShip* ship = pMakeShip(model, type, owner, at, facing);
    if (owner >= 0 && owner < kMaxPlayers && aprPlayers[owner]) aprPlayers[owner]->vAddBodyTransform(ship);
    return ship;
}

cssShip* WorldHarness::pMakeShip(const cssBodyModel* model, cssUnitType* type, int owner, const D3DVECTOR& at,
                                 const D3DVECTOR& facing) {
    return new cssShip(model, type, owner, at, facing, 1, 1);
}

cssBody* WorldHarness::pAddMarker(int kind, float radius, const D3DVECTOR& at) {
    cssBodyModel m;
    m.name = "marker";
    m.fRadius = radius;
    auto* body = new cssBody(&m, nullptr, -1, 1, at, at);
    body->iTransformType = kind;
    body->IsCollidable = 0;
    return body;
}

HarnessTriggers& WorldHarness::rRunTriggers(bool systemTriggers, int viewing) {
    m_pTriggers.reset();
    m_pTriggers = std::make_unique<HarnessTriggers>(*this, systemTriggers, viewing);
    return *m_pTriggers;
}

void WorldHarness::vListBodies(std::vector<cssBodyTransform*>& out) {
    out.clear();
    if (!g_pBodyList) {
        out = cssBodyTransform::AllBodyTransforms();
        return;
    }
    for (const cssNode* n = g_pBodyList->pStart(); n; n = n->pNext)
        if (n->pData && n->pData != cssBodyList::kRemovedEntry) out.push_back(static_cast<cssBodyTransform*>(n->pData));
}

bool WorldHarness::CollisionPass::bCollect() {
    vListBodies(m_World.m_TickBodies);
    return !m_World.m_TickBodies.empty();
}

void WorldHarness::CollisionPass::vFindPairs(cssWorldCollisions& counters) {
    m_World.collisions.vUpdate(m_World.m_TickBodies);
    counters.iPairTests += m_World.collisions.iPairsTested();
}

void WorldHarness::vTick() {
    vWorldUpdate(1);
    // The contact records are cleared on the bodies still there (the
    // servers' trim may have deleted pooled ones).
    vListBodies(m_TickBodies);
    for (size_t i = 0; i < m_TickBodies.size(); ++i) {
        vFetchBodiesAhead(m_TickBodies, i);
        vFetchListsAhead(m_TickBodies, i);
        vClearContactLists(m_TickBodies[i]);
    }
    m_bChecksumDue = true;
    if (bFeedSound) Bodies_vFeedSound();
}

uint64_t WorldHarness::uChecksum() const {
    if (m_bChecksumDue) {
        m_uChecksum = ComputeChecksum();
        m_bChecksumDue = false;
    }
    return m_uChecksum;
}

uint64_t WorldHarness::ComputeChecksum() {
    BodyHash h;
    static std::vector<cssBodyTransform*> all;
    vListBodies(all);
    for (size_t i = 0; i < all.size(); ++i) {
        vFetchBodiesAhead(all, i);
        cssBodyTransform* b = all[i];
        if (!b->bDestroyed) b->vHashState(h);
    }
    h.vInt(iGetRandomSeed());
    h.vInt(iGetRandomCallCount());
    h.vInt(UpdateCounter);
    for (int p = 0; p < iNumPlayers && p < kMaxPlayers; ++p)
        if (aprPlayers[p]) h.vFloat(aprPlayers[p]->fGetResources());
    return h.h;
}

void WorldHarness::vClear() {
    // The teardown: pooled bodies go first, and nothing is pooled while it runs.
    vPurgeBodyServers();
    g_bDestroyingBodies = 1;
    const std::vector<cssBodyTransform*> list = cssBodyTransform::AllBodyTransforms();
    collisions.vClear(list);
    for (cssBodyTransform* t : list) {
        t->vClearMissions(true);  // drops the counted references of commands
        t->bDestroy(true);
        // A body a load brought back destroyed and unheld (it died in the
        // tick of the save) was never queued: it goes with the rest.
        if (t->bDestroyed && t->iRefCount == 0 && !t->bIsQueuedForDeletion()) bQueueForDeletion(t);
    }
    iFlushDeferredDeletes();
    g_bDestroyingBodies = 0;
    for (int p = 0; p < iNumPlayers && p < kMaxPlayers; ++p)
        if (aprPlayers[p]) players.vForgetBodies(p);
    Bodies_vStopFeedingSound();
    qel::Installed<SoundBodies>::install(m_pPreviousSoundList);
}

TestUnitType::TestUnitType(int unitClass, int unitTypeId, float hull, float armour, float speed, float thrust,
                           float weight) {
    frame.iType = unitClass;
    frame.iSpecType = unitTypeId;
    frame.Hull = hull;
    frame.fArmor = armour;
    frame.fWeight = weight;
    frame.fAutoRepairThreshold = 0.0f;
    engine.fSpeed = speed;
    engine.fThrust = thrust;
    engine.fRotSpeed = 90.0f;
    engine.fRotThrust = 90.0f;
    engine.fEnergy = 1.0f;
    engine.iAfterBurner = 100;
    engine.iAfterBurnerRecharge = 1000;
    engine.fAfterBurnerFactor = 1.0f;
    plant.fGeneratorCharge = 100.0f;
    plant.fRegenRate = 1.0f;
    type.pFrame = &frame;
    type.pEngine = &engine;
    type.pPowerPlant = &plant;
    std::strcpy(type.acName, "test unit");
}

TestUnitType::~TestUnitType() {
    // Bodies that still use the type give up their components with it, as a
    // table reload does for a type that is gone, so no body reads it later.
    for (cssBodyTransform* t : cssBodyTransform::AllBodyTransforms())
        if (t->pUnitType == &type) t->vFreeComponents();
}
