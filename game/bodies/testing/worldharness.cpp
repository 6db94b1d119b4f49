#include "game/bodies/testing/worldharness.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <unordered_set>

#include "game/bodies/bodies.h"
#include "game/bodies/defences.h"
#include "game/bodies/servers.h"
#include "game/bodies/testing/effectmodels.h"
#include "game/bodies/weapons.h"
#include "game/foundation/random.h"
#include "game/foundation/reference.h"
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

const cssBodyModel* RecordingEffects::pGetModel(int table, int) { return pModels ? pModels->pGet(table) : nullptr; }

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

void CollisionStandin::vClear(const std::vector<cssBodyTransform*>& bodies) {
    for (cssBodyTransform* b : bodies) {
        b->pContacts = nullptr;
        b->pProximities = nullptr;
        b->pStrongestContact = nullptr;
        b->prStrongestOther = nullptr;
        b->iContactCount = 0;
    }
    m_Contacts.clear();
    m_Proximities.clear();
}

void CollisionStandin::vUpdate(const std::vector<cssBodyTransform*>& bodies) {
    vClear(bodies);
    m_iPairs = 0;
    const size_t n = bodies.size();
    // Each body's extent along x grown by the proximity range: a pair is
    // tested when the extent of the body with the lower left edge (equal
    // edges: the one earlier in the list) reaches the other's left edge.
    struct Entry {
        D3DVECTOR at, speed;
        float radius, left, right;
        bool takesPart, bolt;
        int kind;
    };
    std::vector<Entry> entries(n);
    for (size_t i = 0; i < n; ++i) {
        const cssBodyTransform* b = bodies[i];
        Entry& e = entries[i];
        e.at = b->TranslationVector;
        e.radius = b->fRadiusMax;
        e.left = b->TranslationVector.x - b->fRadiusMax - fProximityRange;
        e.right = e.at.x + e.radius + fProximityRange;
        // Beams meet bodies through their sweep below, not by their sphere.
        e.takesPart = !b->bDestroyed && b->IsCollidable && b->iTransformType != TRANSFORMTYPE_BEAM;
        e.speed = b->rTranslationSpeed;
        e.bolt = b->iTransformType == TRANSFORMTYPE_BLASTER;
        e.kind = b->iTransformType;
    }
    struct Pair {
        size_t a, b;
        float d2;
        bool contact;
        // A contact found ahead, as the first body (a) sees it (the second's
        // has dotPV negated): the pair meets within the next update.
        SweptTerms ahead;
    };
    std::vector<Pair> found;
    auto vTestPair = [&](size_t i, size_t j) {
        const bool iFirst = entries[i].left != entries[j].left ? entries[i].left < entries[j].left : i < j;
        const Entry& a = entries[iFirst ? i : j];
        const Entry& b = entries[iFirst ? j : i];
        if (b.left > a.right) return;
        if ((a.bolt && bBoltPassesThrough(b.kind)) || (b.bolt && bBoltPassesThrough(a.kind))) return;
        ++m_iPairs;
        const D3DVECTOR d = b.at - a.at;
        const float d2 = d.x * d.x + d.y * d.y + d.z * d.z;
        const float reach = a.radius + b.radius + fProximityRange;
        if (d2 > reach * reach) return;
        const float touch = a.radius + b.radius;
        Pair pair{std::min(i, j), std::max(i, j), d2, d2 <= touch * touch, {}};
        // A bolt crosses a body in less than an update: it meets what its
        // path reaches before the next update, not only what it overlaps.
        if (!pair.contact && (a.bolt || b.bolt))
            pair.ahead = SweptContact(entries[pair.a].at - entries[pair.b].at,
                                      entries[pair.a].speed - entries[pair.b].speed, touch, &pair.contact);
        found.push_back(pair);
    };
    // Candidates come from a uniform grid: each body sits in the cell of its
    // centre, the cells as wide as the reach of the two largest bodies in the
    // grid (their spheres grown by half the proximity range, with a margin
    // against rounding), so bodies within reach lie in the same or
    // neighbouring cells. Bodies far larger than most, or out where the grid
    // cannot count, are tested against all.
    const double halfRange = 0.5 * static_cast<double>(fProximityRange);
    std::vector<double> grown(n, 0.0);
    std::vector<double> sizes;
    for (size_t i = 0; i < n; ++i) {
        if (!entries[i].takesPart) continue;
        grown[i] = (static_cast<double>(entries[i].radius) + halfRange) * (1.0 + 1e-6) + 1.0;
        sizes.push_back(grown[i]);
    }
    std::vector<size_t> large;
    // A cell's key packs its three coordinates, each offset into 21 bits.
    constexpr int64_t kCellBias = int64_t{1} << 20;
    std::vector<std::pair<uint64_t, uint32_t>> keyed;
    if (!sizes.empty()) {
        std::nth_element(sizes.begin(), sizes.begin() + static_cast<std::ptrdiff_t>(sizes.size() / 2), sizes.end());
        const double cap = 2.0 * sizes[sizes.size() / 2];
        double widest = 0.0;
        for (size_t i = 0; i < n; ++i)
            if (entries[i].takesPart && grown[i] <= cap) widest = std::max(widest, grown[i]);
        const double C = 2.0 * widest;
        for (size_t i = 0; i < n; ++i) {
            if (!entries[i].takesPart) continue;
            const double p[3] = {entries[i].at.x, entries[i].at.y, entries[i].at.z};
            uint64_t key = 0;
            bool inGrid = grown[i] <= cap;
            for (int k = 0; k < 3 && inGrid; ++k) {
                const double c = std::floor(p[k] / C);
                inGrid = std::isfinite(c) && std::fabs(c) < static_cast<double>(kCellBias - 2);
                if (inGrid) key = (key << 21) | static_cast<uint64_t>(static_cast<int64_t>(c) + kCellBias);
            }
            if (inGrid)
                keyed.push_back({key, static_cast<uint32_t>(i)});
            else
                large.push_back(i);
        }
    }
    std::sort(keyed.begin(), keyed.end());
    // The occupied cells (runs of the sorted bodies) in an open-addressed table.
    struct Run {
        uint64_t key;
        size_t begin, end;
    };
    std::vector<Run> runs;
    for (size_t s = 0; s < keyed.size();) {
        size_t e = s + 1;
        while (e < keyed.size() && keyed[e].first == keyed[s].first) ++e;
        runs.push_back({keyed[s].first, s, e});
        s = e;
    }
    int slotBits = 4;
    while ((size_t{1} << slotBits) < 2 * runs.size()) ++slotBits;
    const size_t slots = size_t{1} << slotBits;
    std::vector<uint32_t> table(slots, 0);  // a run's index + 1; 0 is empty
    auto slotOf = [&](uint64_t key) { return static_cast<size_t>((key * 0x9e3779b97f4a7c15ull) >> (64 - slotBits)); };
    for (size_t r = 0; r < runs.size(); ++r) {
        size_t at = slotOf(runs[r].key);
        while (table[at]) at = (at + 1) & (slots - 1);
        table[at] = static_cast<uint32_t>(r + 1);
    }
    auto findRun = [&](uint64_t key) -> const Run* {
        for (size_t at = slotOf(key); table[at]; at = (at + 1) & (slots - 1))
            if (runs[table[at] - 1].key == key) return &runs[table[at] - 1];
        return nullptr;
    };
    // Each pair of neighbouring cells once: the 13 neighbours whose offset
    // is positive in (x, y, z) order.
    for (const Run& run : runs) {
        for (size_t u = run.begin; u < run.end; ++u)
            for (size_t w = u + 1; w < run.end; ++w) vTestPair(keyed[u].second, keyed[w].second);
        for (int dx = 0; dx <= 1; ++dx)
            for (int dy = dx ? -1 : 0; dy <= 1; ++dy)
                for (int dz = (dx || dy) ? -1 : 1; dz <= 1; ++dz) {
                    const uint64_t key = run.key + (static_cast<uint64_t>(static_cast<int64_t>(dx)) << 42) +
                                         (static_cast<uint64_t>(static_cast<int64_t>(dy)) << 21) +
                                         static_cast<uint64_t>(static_cast<int64_t>(dz));
                    const Run* other = findRun(key);
                    if (!other) continue;
                    for (size_t u = run.begin; u < run.end; ++u)
                        for (size_t w = other->begin; w < other->end; ++w) vTestPair(keyed[u].second, keyed[w].second);
                }
    }
    for (size_t k = 0; k < large.size(); ++k) {
        const size_t i = large[k];
        for (size_t j = 0; j < n; ++j) {
            if (j == i || !entries[j].takesPart) continue;
            // Two large bodies meet once.
            if (j < i && std::binary_search(large.begin(), large.end(), j)) continue;
            vTestPair(i, j);
        }
    }
    // Pairs are bucketed by their first body (counting sort), then each
    // bucket is sorted by the second: the list order of the pairs.
    std::vector<size_t> firsts(n + 1, 0);
    for (const Pair& p : found) ++firsts[p.a + 1];
    for (size_t i = 0; i < n; ++i) firsts[i + 1] += firsts[i];
    std::vector<Pair> pairs(found.size());
    {
        std::vector<size_t> next(firsts.begin(), firsts.end() - 1);
        for (const Pair& p : found) pairs[next[p.a]++] = p;
    }
    for (size_t i = 0; i < n; ++i)
        std::sort(pairs.begin() + static_cast<std::ptrdiff_t>(firsts[i]),
                  pairs.begin() + static_cast<std::ptrdiff_t>(firsts[i + 1]),
                  [](const Pair& x, const Pair& y) { return x.b < y.b; });
    // Beams sweep a segment (their position along their speed vector): a
    // body is met where the segment enters its sphere, at a contact depth
    // that is the fraction of the segment; level 7 (meshes touch) when the
    // segment passes within half the body's radius of its centre, else 4.
    struct Sweep {
        size_t beam, other;
        float t;
        int level;
    };
    std::vector<Sweep> sweeps;
    for (size_t i = 0; i < n; ++i) {
        cssBodyTransform* beam = bodies[i];
        if (beam->bDestroyed || beam->iTransformType != TRANSFORMTYPE_BEAM) continue;
        const D3DVECTOR p = beam->TranslationVector, v = beam->rTranslationSpeed;
        const float vv = v.x * v.x + v.y * v.y + v.z * v.z;
        if (vv <= 0.0f) continue;
        // The segment's extent along x: a sphere it meets has its centre
        // within its radius of that extent.
        const float x0 = std::min(p.x, p.x + v.x), x1 = std::max(p.x, p.x + v.x);
        for (size_t j = 0; j < n; ++j) {
            const Entry& b = entries[j];
            if (j == i || !b.takesPart) continue;
            ++m_iPairs;
            if (b.at.x + b.radius < x0 || b.at.x - b.radius > x1) continue;
            const D3DVECTOR w = b.at - p;
            float closest = (w.x * v.x + w.y * v.y + w.z * v.z) / vv;
            closest = closest < 0.0f ? 0.0f : (closest > 1.0f ? 1.0f : closest);
            const D3DVECTOR q = p + v * closest - b.at;
            const float miss2 = q.x * q.x + q.y * q.y + q.z * q.z;
            const float r = b.radius;
            if (miss2 > r * r) continue;
            // The entry: |p + v t - c|^2 = r^2, the smaller root (0 from inside).
            const float bq = -(w.x * v.x + w.y * v.y + w.z * v.z);
            const float cq = w.x * w.x + w.y * w.y + w.z * w.z - r * r;
            float t = 0.0f;
            if (cq > 0.0f) {
                const float disc = bq * bq - vv * cq;
                t = (-bq - detm::sqrtf(disc > 0.0f ? disc : 0.0f)) / vv;
                t = t < 0.0f ? 0.0f : t;
            }
            sweeps.push_back({i, j, t, miss2 <= 0.25f * r * r ? 7 : 4});
        }
    }
    m_Proximities.resize(pairs.size() * 2);
    size_t contacts = 0;
    for (const Pair& p : pairs) contacts += p.contact ? 2 : 0;
    m_Contacts.resize(contacts + sweeps.size());
    size_t pi = 0, ci = 0;
    for (size_t k = sweeps.size(); k-- > 0;) {
        const Sweep& sw = sweeps[k];
        cssBodyTransform* self = bodies[sw.beam];
        stcContact& c = m_Contacts[ci++];
        c = stcContact{};
        c.iKind = sw.level;
        c.fTime = sw.t;
        c.dwFlags = stcContact::FLAG_TIME;
        const D3DVECTOR d = bodies[sw.other]->TranslationVector - self->TranslationVector;
        c.fDist2 = d.x * d.x + d.y * d.y + d.z * d.z;
        c.prOther = bodies[sw.other];
        c.pNext = self->pContacts;
        self->pContacts = &c;
        self->iContactCount = self->iContactCount < 0 ? 1 : self->iContactCount + 1;
    }
    // Walk backwards so that each list reads in pair order after pushing at the head.
    for (size_t k = pairs.size(); k-- > 0;) {
        const Pair& p = pairs[k];
        cssBodyTransform* ends[2] = {bodies[p.a], bodies[p.b]};
        for (int e = 0; e < 2; ++e) {
            cssBodyTransform* self = ends[e];
            cssBodyTransform* other = ends[1 - e];
            stcProximity& prox = m_Proximities[pi++];
            prox.fDist2 = p.d2;
            prox.prOther = other;
            prox.pContact = nullptr;
            prox.pNext = self->pProximities;
            self->pProximities = &prox;
            if (p.contact) {
                stcContact& c = m_Contacts[ci++];
                c = stcContact{};
                c.iKind = 4;
                c.fDist2 = p.d2;
                // The speed at which the pair meets (the collision response's strength).
                const D3DVECTOR dv = self->rTranslationSpeed - other->rTranslationSpeed;
                c.fRelSpeed2 = dv.x * dv.x + dv.y * dv.y + dv.z * dv.z;
                if (p.ahead.swept) {
                    c.fGap2 = p.ahead.gap2;
                    c.fTimeClosest = p.ahead.timeClosest;
                    c.fDotPV = e == 0 ? p.ahead.dotPV : -p.ahead.dotPV;
                    c.fMinDist = self->fRadiusMax + other->fRadiusMax;
                    c.dwFlags |= stcContact::FLAG_MINDIST;
                }
                c.prOther = other;
                c.pNext = self->pContacts;
                self->pContacts = &c;
                prox.pContact = &c;
                self->iContactCount = self->iContactCount < 0 ? 1 : self->iContactCount + 1;
                if (!self->pStrongestContact || p.d2 < self->fStrongestDist2) {
                    self->pStrongestContact = &c;
                    self->prStrongestOther = other;
                    self->fStrongestDist2 = p.d2;
                    self->usStrongestKind = 4;
                }
            }
        }
    }
}

// --- World -------------------------------------------------------------------------------------

WorldHarness::WorldHarness(int playerCount, int32_t seed)
    : m_PlayersScope(&players), m_EffectsScope(&effects), m_PlannerScope(&Behaviour_Planner()) {
    effects.pModels = &SharedEffectModels();
    cssBodyTransform::vResetSerialCounter();
    cssShip::iShipCounter = 0;
    vResetAIIdentities();
    vSetRandomSeed(seed);
    vRandomNewFrame();
    players.players.resize(static_cast<size_t>(std::max(0, playerCount)));
    for (int p = 0; p < playerCount; ++p) {
        players.players[static_cast<size_t>(p)].iTeam = p;
        players.players[static_cast<size_t>(p)].iRace = p % 2;
    }
    m_pPreviousSoundList = &qel::Installed<SoundBodies>::get();
    g_PlayArea = PlayAreaRecord{};
    g_iBodyUpdateTick = 0;
    vCreateBodyServers();
}

WorldHarness::~WorldHarness() {
    vClear();
    vFreeBodyServers();
    qel::Installed<SoundBodies>::install(m_pPreviousSoundList);
    g_PlayArea = PlayAreaRecord{};
}

void WorldHarness::vSetBounds(const D3DVECTOR& min, const D3DVECTOR& max) {
    g_PlayArea.bActive = true;
    g_PlayArea.rMin = min;
    g_PlayArea.rMax = max;
}

cssShip* WorldHarness::pAddShip(const cssBodyModel* model, cssUnitType* type, int owner, const D3DVECTOR& at,
                                const D3DVECTOR& facing) {
    auto* ship = new cssShip(model, type, owner, at, facing, 1, 1);
    players.vAddBody(ship);
    return ship;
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

namespace {
bool bIsEffectBody(int kind) { return kind == 5 || (kind >= 25 && kind <= 28) || (kind >= 30 && kind <= 40); }
}  // namespace

void WorldHarness::vTick() {
    iFlushDeferredDeletes();
    g_iBodyUpdateTick = iUpdateCounter;
    g_iWorldPause = iPauseWord;
    // Walk snapshots: destruction inside the walk changes the lists.
    const std::vector<cssBodyTransform*> list = cssBodyTransform::AllBodyTransforms();
    collisions.vUpdate(list);
    if (!(iPauseWord & 1)) {
        for (cssBodyTransform* t : list)
            if (!t->bDestroyed && !bIsEffectBody(t->iTransformType)) t->vUpdate(1.0f, nullptr);
    }
    for (cssBodyTransform* t : list)
        if (auto* b = dynamic_cast<cssBody*>(t); b && !b->bDestroyed) b->vUpdAliases(1.0f);
    if (!(iPauseWord & 1)) {
        for (cssBodyTransform* t : list)
            if (!t->bDestroyed && bIsEffectBody(t->iTransformType)) t->vUpdate(1.0f, nullptr);
        vUpdateBodyServers();
        // The players' lists as far as their bodies are still in the world (a
        // body destroyed without its player's knowledge may be gone).
        const std::vector<cssBodyTransform*>& all = cssBodyTransform::AllBodyTransforms();
        const std::unordered_set<const cssBodyTransform*> present(all.begin(), all.end());
        std::vector<std::vector<cssBodyTransform*>> playerBodies;
        for (const PlayerRecord& p : players.players) {
            playerBodies.emplace_back();
            for (cssBodyTransform* b : p.bodies)
                if (present.count(b)) playerBodies.back().push_back(b);
        }
        cssBodyComputer::vRunAuraPass(cssBodyTransform::AllBodyTransforms(), playerBodies);
        ++iUpdateCounter;
        g_iBodyUpdateTick = iUpdateCounter;
    }
    // The servers' trim may have deleted pooled bodies of the snapshot: the
    // contact records are cleared on the bodies that are still there.
    collisions.vClear(cssBodyTransform::AllBodyTransforms());
    m_uChecksum = ComputeChecksum();
    if (bFeedSound) Bodies_vFeedSound();
}

uint64_t WorldHarness::ComputeChecksum() {
    BodyHash h;
    for (cssBodyTransform* t : cssBodyTransform::AllBodyTransforms())
        if (!t->bDestroyed) t->vHashState(h);
    h.vInt(iGetRandomSeed());
    h.vInt(iGetRandomCallCount());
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
    for (PlayerRecord& p : players.players) p.bodies.clear();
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
