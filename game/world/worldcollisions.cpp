#include "game/world/worldcollisions.h"
#include "game/scene/motion/radiusceiling.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <functional>
#include <limits>

#include "game/bodies/body.h"
#include "game/bodies/bodykinds.h"
#include "game/bodies/zone.h"
#include "game/foundation/qelerror.h"
#include "game/foundation/vecmath.h"
#include "game/models/object.h"
#include "game/models/orientedbox.h"
#include "game/shell/config/settings.h"
#include "platform/math/detm.h"

namespace {

constexpr int kParticleSystemType = 36;

// The pairs of kinds that never collide, each set in both orders.
struct NeverCollide {
    int32_t first;
    int32_t others[9];
};
constexpr int kNone = -1;
constexpr NeverCollide kNeverCollide[] = {
    {TRANSFORMTYPE_ASTEROID,
     {TRANSFORMTYPE_ASTEROID, TRANSFORMTYPE_ASTEROIDCLUSTER, TRANSFORMTYPE_PLANET, TRANSFORMTYPE_SUN, kNone}},
    {TRANSFORMTYPE_ASTEROIDCLUSTER,
     {TRANSFORMTYPE_ASTEROIDCLUSTER, TRANSFORMTYPE_SCRIPT, TRANSFORMTYPE_ZONE, kParticleSystemType, kNone}},
    {TRANSFORMTYPE_BLASTER,
     {TRANSFORMTYPE_BLASTER, TRANSFORMTYPE_BEAM, TRANSFORMTYPE_ENERGYSPHERE, TRANSFORMTYPE_EXPLOSION,
      TRANSFORMTYPE_MISSILE, kParticleSystemType, TRANSFORMTYPE_SCRIPT, TRANSFORMTYPE_SUN, TRANSFORMTYPE_ZONE}},
    {TRANSFORMTYPE_BEAM,
     {TRANSFORMTYPE_BEAM, TRANSFORMTYPE_ENERGYSPHERE, TRANSFORMTYPE_EXPLOSION, TRANSFORMTYPE_MISSILE,
      kParticleSystemType, TRANSFORMTYPE_SUN, TRANSFORMTYPE_ZONE, kNone}},
    {TRANSFORMTYPE_EXPLOSION,
     {TRANSFORMTYPE_EXPLOSION, TRANSFORMTYPE_ENERGYSPHERE, TRANSFORMTYPE_PLANET, TRANSFORMTYPE_SUN, TRANSFORMTYPE_ZONE,
      TRANSFORMTYPE_PARTICLE_DEBRIS, kNone}},
    {TRANSFORMTYPE_ENERGYSPHERE,
     {TRANSFORMTYPE_PLANET, TRANSFORMTYPE_ZONE, kParticleSystemType, TRANSFORMTYPE_SUN, kNone}},
    {TRANSFORMTYPE_MINE, {TRANSFORMTYPE_MINE, TRANSFORMTYPE_MINEGROUP, kNone}},
    {TRANSFORMTYPE_MISSILE, {TRANSFORMTYPE_MISSILE, kParticleSystemType, TRANSFORMTYPE_SUN, TRANSFORMTYPE_ZONE, kNone}},
    {TRANSFORMTYPE_PARTICLE_DEBRIS, {TRANSFORMTYPE_SHOCK, kNone}},
    {TRANSFORMTYPE_PLANET, {TRANSFORMTYPE_PLANET, kNone}},
    {TRANSFORMTYPE_PORTAL, {TRANSFORMTYPE_ZONE, kNone}},
    {TRANSFORMTYPE_SUN, {TRANSFORMTYPE_ZONE, kNone}},
    {TRANSFORMTYPE_SCRIPT, {TRANSFORMTYPE_SCRIPT, kNone}},
    {TRANSFORMTYPE_ZONE, {TRANSFORMTYPE_ZONE, kNone}},
};

bool bKnownType(int32_t type) { return type >= 0 && type < TRANSFORMTYPE_COUNT; }
// The kinds fit the collision masks' bits, with bit 63 for the rest.
static_assert(TRANSFORMTYPE_COUNT == 46 && TRANSFORMTYPE_COUNT < 63);

bool bSceneryType(int32_t type) {
    return type == TRANSFORMTYPE_SUN || type == TRANSFORMTYPE_PLANET || type == TRANSFORMTYPE_ASTEROID;
}

float fPairDot(const D3DVECTOR& a, const D3DVECTOR& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }

D3DVECTOR rPairCross(const D3DVECTOR& a, const D3DVECTOR& b) {
    return D3DVECTOR(a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x);
}

D3DVECTOR rPairRow(const D3DMATRIX& m, int row) { return D3DVECTOR(m.m[row][0], m.m[row][1], m.m[row][2]); }

// Where the body goes within the tick: its speed. (The acceleration of its
// last translation step is not part of a saved game: a reloaded world could
// not repeat a displacement that counted it.)
D3DVECTOR rDisplacement(const cssWorldTransform* b) { return b->rTranslationSpeed; }

// The body's world matrix as its parts give it (rows: the turned axes,
// scaled; fourth row: the position). Composed here from the parts a saved
// game holds, so that a reloaded world places its boxes where the running
// one did.
D3DMATRIX BoxWorldMatrix(const cssWorldTransform* b) {
    D3DMATRIX m = D3DMatrixIdentity();
    const bool plain = b->cssScaling::bIsIdentity == 1;
    const float scale[3] = {b->ScaleVector.x, b->ScaleVector.y, b->ScaleVector.z};
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c) m.m[r][c] = plain ? b->RotationMatrix.m[r][c] : b->RotationMatrix.m[r][c] * scale[r];
    m._41 = b->TranslationVector.x;
    m._42 = b->TranslationVector.y;
    m._43 = b->TranslationVector.z;
    return m;
}

// A body's model box: the reference model's bounds (else the first model's)
// of its instance; a body drawn without an instance uses the box of its
// model's nodes. False when the body has neither.
bool bModelBox(const cssWorldTransform* b, D3DVECTOR& centre, D3DVECTOR& min, D3DVECTOR& max) {
    const auto* body = dynamic_cast<const cssBody*>(b);
    if (!body) return false;
    if (body->pInstance) {
        const cssModel* model = body->pInstance->pGetRefModel();
        if (!model) model = body->pInstance->pGetModel(0);
        if (model && model->bHasSize()) {
            centre = model->rCentre();
            min = model->rMin();
            max = model->rMax();
            return true;
        }
    }
    body->model.vGetBox(min, max);
    centre = (min + max) * 0.5f;
    return true;
}

// The body's oriented boxes (none: null).
const std::vector<stcOrientedBox>* pBoxList(const cssWorldTransform* b) {
    const auto* body = dynamic_cast<const cssBody*>(b);
    if (!body || !body->pInstance || !body->pInstance->pBoxes) return nullptr;
    return body->pInstance->pBoxes.get();
}

size_t iBoxCount(const cssWorldTransform* b) {
    const std::vector<stcOrientedBox>* boxes = pBoxList(b);
    return boxes ? boxes->size() : 0;
}

// The eight corners of the body's model box in the world.
bool bModelCorners(const cssWorldTransform* b, D3DVECTOR corners[8]) {
    D3DVECTOR centre, min, max;
    if (!bModelBox(b, centre, min, max)) return false;
    vBoxCorners(min - centre, max - centre, corners);
    const D3DMATRIX world = BoxWorldMatrix(b);
    for (int k = 0; k < 8; ++k) corners[k] = corners[k] * world;
    return true;
}

// The scale components and their mean, none of them zero: a body scaled flat
// has no box to meet.
bool bUsableScale(const D3DVECTOR& s, float& mean) {
    mean = (s.x + s.y + s.z) / 3.0f;
    return s.x != 0.0f && s.y != 0.0f && s.z != 0.0f && mean != 0.0f && std::isfinite(mean);
}

void vResetCollisionData(cssWorldTransform* b) {
    b->iContactCount = -1;
    b->pContacts = nullptr;
    b->vClearProximities();
    b->pStrongestContact = nullptr;
    b->usStrongestKind = 0;
    b->prStrongestOther = nullptr;
    b->fStrongestDist2 = 0.0f;
    b->dwExtra[0] = b->dwExtra[1] = b->dwExtra[2] = 0;
}

}  // namespace

namespace {
// Writes one proximity record.
void vStoreProximity(stcCollisionProximity& p, stcCollisionContact* contact, float dist2, uint32_t round,
                     cssWorldTransform* other, stcCollisionProximity* next) {
    p.pContact = contact;
    p.fDist2 = dist2;
    p.uRound = round;
    p.prOther = other;
    p.pNext = next;
}
}  // namespace

// --- The candidate grid ----------------------------------------------------------------------

// Cells of the x-z plane a little wider than half the range: two entries
// within range lie at most two cells apart. Entry i gathers the entries below
// it from its cell and the 24 around it, keeps those within range in a bit
// set, and visits them by ascending index: the order of the plain loop. A
// cell whose entries' box lies wholly out of range is passed over, and one
// wholly within range is taken whole: rounding is monotonic, so the distance
// of each entry lies between those of the box's nearest and farthest points.
struct cssCollisionManager::Grid {
    std::vector<float> xs, zs;
    std::vector<int64_t> keyOf;                // per entry
    std::vector<std::pair<int64_t, int>> sorted;
    std::vector<int64_t> cellKeys;             // sorted, unique
    std::vector<int> cellOf;                   // per entry
    std::vector<int> neighbours;               // kAround per cell, -1 for none
    // An entry in its cell, with its place in the x-z plane beside it.
    struct Member {
        float x, z;
        int j;
    };
    std::vector<std::vector<Member>> members;  // per cell, entries entered so far
    // Per cell, the box of the x-z places of all its entries.
    struct Box {
        float x0, x1, z0, z1;
    };
    std::vector<Box> boxes;
    std::vector<uint64_t> bits;

    int iFindCell(int64_t key) const {
        auto at = std::lower_bound(cellKeys.begin(), cellKeys.end(), key);
        return at != cellKeys.end() && *at == key ? static_cast<int>(at - cellKeys.begin()) : -1;
    }
};

namespace {
constexpr double kCellLimit = 1e15;
constexpr int kCellReach = 2;  // cells of half the range: two apart at most
constexpr int kAround = (2 * kCellReach + 1) * (2 * kCellReach + 1);
int64_t iCellKey(int64_t cx, int64_t cz) { return (cx << 32) ^ (cz & 0xffffffffLL); }
}  // namespace

cssCollisionManager::cssCollisionManager() : m_pGrid(std::make_unique<Grid>()) {
    for (auto& row : aiCollide)
        for (int32_t& v : row) v = 1;
    for (const NeverCollide& rule : kNeverCollide)
        for (int32_t other : rule.others) {
            if (other == kNone) break;
            aiCollide[rule.first][other] = 0;
            aiCollide[other][rule.first] = 0;
        }
    m_Entries.reserve(kPlannedEntries);
    uMakerRound = m_uRound;
}

void cssCollisionManager::vResetCounters() {
    iEntryCount = iFirstDynamic = iContactCount = iProximityCount = 0;
    m_iPairsExamined = m_iBoxTests = 0;
    // The records are handed out again from the first: a new round, and the
    // copies' runs with them.
    if (++m_uRound == 0) m_uRound = 1;
    uMakerRound = m_uRound;
    m_iItemBlock = m_iItemUsed = 0;
    m_iWritten = 0;
    m_CopyContacts.clear();
}

void cssCollisionManager::vAddBody(cssBodyTransform* body) {
    if (static_cast<size_t>(iEntryCount) >= m_Entries.size()) m_Entries.resize(static_cast<size_t>(iEntryCount) + 1);
    stcCollisionEntry& e = m_Entries[static_cast<size_t>(iEntryCount)];
    e.fHalfRange = fRange * 0.5f;
    e.rPosition = body->TranslationVector;
    e.fRadius = body->fRadiusMax;
    e.rVelocity = body->rTranslationSpeed;
    e.iType = body->iTransformType;
    e.pBody = body;
    e.usFlags = static_cast<uint16_t>(body->sDetailFlags);
    e.usLevel = body->usTestLevel;
    e.pGroup = body->iTransformType == TRANSFORMTYPE_SHIP && g_Settings.flag_user8 ? body->prGetParent(0, -1) : nullptr;
    if (m_WantsCopy.size() <= static_cast<size_t>(iEntryCount)) m_WantsCopy.resize(static_cast<size_t>(iEntryCount) + 1);
    m_WantsCopy[static_cast<size_t>(iEntryCount)] = body->pComputer ? 1 : 0;
    body->usStrongestKind = 0;
    body->fStrongestDist2 = 99999.0f;
    body->pContacts = nullptr;
    body->vClearProximities();
    ++iEntryCount;
    if (iEntryCount > kPlannedEntries && !m_bToldEntries) {
        m_bToldEntries = true;
        StuffOut("The collision table passed %d entries: it grows", kPlannedEntries);
    }
}

bool cssCollisionManager::bEntered(const cssBodyTransform* body) const {
    return std::find(m_ZonesEntered.begin(), m_ZonesEntered.end(), body) != m_ZonesEntered.end();
}

bool cssCollisionManager::bCollectBodies(const std::vector<cssBodyTransform*>& list, bool reset) {
    vResetCounters();
    m_ZonesEntered.clear();
    // A body that may not collide is not entered; its lists are emptied, so
    // that nothing reads records of an earlier tick that the stores hand out
    // again.
    auto take = [&](cssBodyTransform* b) {
        if (!b->IsCollidable) {
            vResetCollisionData(b);
            return;
        }
        if (reset) vResetCollisionData(b);
        if (b->bDestroyed) return;
        vAddBody(b);
        if (b->iTransformType == TRANSFORMTYPE_ZONE) m_ZonesEntered.push_back(b);
    };
    // The scenery first: asteroids, then suns, then planets, each in the
    // order of the world's body transforms.
    const std::vector<cssBodyTransform*>& all = cssBodyTransform::AllBodyTransforms();
    for (int32_t type : {TRANSFORMTYPE_ASTEROID, TRANSFORMTYPE_SUN, TRANSFORMTYPE_PLANET})
        for (cssBodyTransform* b : all)
            if (b && b->iTransformType == type) take(b);
    iFirstDynamic = iEntryCount;
    for (cssBodyTransform* b : list)
        if (b && !bSceneryType(b->iTransformType)) take(b);
    return iEntryCount != 0;
}

void cssCollisionManager::vAddZones() {
    for (cssZone* zone : ZoneList.Zones()) {
        // A zone the collection entered already is not entered twice.
        if (!zone || !zone->IsCollidable || bEntered(zone)) continue;
        vResetCollisionData(zone);
        if (!zone->bDestroyed) vAddBody(zone);
    }
}

bool cssCollisionManager::bMayPair(const stcCollisionEntry& A, const stcCollisionEntry& B) const {
    if (bKnownType(A.iType) && bKnownType(B.iType) && !aiCollide[A.iType][B.iType]) return false;
    if (A.pGroup && A.pGroup == B.pGroup) return false;
    const float dx = B.rPosition.x - A.rPosition.x, dz = B.rPosition.z - A.rPosition.z;
    return !(dx * dx + dz * dz > fRange * fRange);
}

void cssCollisionManager::vClassify(const stcCollisionEntry& A, const stcCollisionEntry& B, stcCollisionTest& test) {
    const D3DVECTOR D = B.rPosition - A.rPosition;
    const float d2 = D.x * D.x + D.z * D.z + D.y * D.y;
    test = stcCollisionTest{};
    test.iKind = COLLISION_NEAR;
    test.fDist2 = d2;
    const int level = std::min(A.usLevel, B.usLevel);
    if (level < 1) return;
    const float reach = A.fRadius + B.fRadius;
    const float gap = d2 - reach * reach;
    if (gap < 0.0f) {
        test.iKind = COLLISION_SPHERES;
    } else {
        const D3DVECTOR V = B.rVelocity - A.rVelocity;
        const float dot = fPairDot(D, V);
        if (!(dot < -1e-12f)) return;
        const float vv = fPairDot(V, V);
        const float s = vv + dot;
        if (s <= 0.0f && dot + s + gap >= 0.0f) return;
        const float t = -dot / vv;
        const float m = -(t * dot + gap);
        if (m < 0.0f) return;
        test.iKind = COLLISION_SPHERES;
        test.fTime = t;
        test.fPenetration = m;
        test.fRelSpeed2 = vv;
        test.fApproach = dot;
    }
    if (level > 1) vBoxTests(A.pBody, B.pBody, A.usFlags, B.usFlags, test);
}

void cssCollisionManager::vBoxTests(cssWorldTransform* A, cssWorldTransform* B, uint16_t flagsA, uint16_t flagsB,
                                    stcCollisionTest& test) {
    const bool boxA = (flagsA & 1) != 0, boxB = (flagsB & 1) != 0;
    if (!boxA && !boxB) return;
    ++m_iBoxTests;
    bool hit;
    if (boxA && boxB)
        hit = bSweptBoxes(A, B, test.fTime);
    else if (boxA)
        hit = bBoxVsSphere(A, B, test.fTime);
    else
        hit = bBoxVsSphere(B, A, test.fTime);
    if (!hit) return;
    test.iKind = COLLISION_BOXES;
    test.fRelSpeed2 = 1.0f;
    test.fPenetration = 0.0f;
}

float cssCollisionManager::fSpeedBound(const D3DVECTOR& v) {
    constexpr float kUnbounded = std::numeric_limits<float>::infinity();
    for (const float c : {v.x, v.y, v.z}) {
        // Not finite, or so fast that no pair it makes is looked at first.
        if (!(std::fabs(c) < 1e15f)) return kUnbounded;
        // Components this small would leave the squared relative speed of a
        // pair in the range where single precision loses its digits.
        if (c != 0.0f && std::fabs(c) < 1e-6f) return kUnbounded;
    }
    return detm::sqrtf(v.x * v.x + v.y * v.y + v.z * v.z) * 1.0001f;
}

bool cssCollisionManager::bApartThroughTick(float d2, float reach, float speeds) {
    // Within the tick the centres come no closer than their distance less
    // the relative speed, at most `speeds`. The margin of one per cent
    // leaves the classification's nearest approach, rounding and all, well
    // clear of the radii (at least a ten-thousandth of d2 against errors of
    // about a millionth). Distances of the scale a world uses only: below
    // one unit, or past where the squares stay finite, the classification
    // decides. A NaN or infinite bound says no.
    const float bound = (speeds + std::fabs(reach)) * 1.01f;
    return d2 >= 1.0f && d2 < 1e30f && d2 > bound * bound;
}

namespace {
// The squared distance of two entries of the pass's packed table, and whether
// their pair is near and nothing more (one of the two is tested at level 0,
// or they surely stay apart through the tick).
template <class PassBody>
inline bool bNearAtFirstLook(const PassBody& A, const PassBody& B, float& d2) {
    // The distance as the classification computes it.
    const float dx = B.x - A.x, dy = B.y - A.y, dz = B.z - A.z;
    d2 = dx * dx + dz * dz + dy * dy;
    return std::min(A.usLevel, B.usLevel) < 1 ||
           cssCollisionManager::bApartThroughTick(d2, A.fRadius + B.fRadius, A.fSpeed + B.fSpeed);
}
}  // namespace

inline void cssCollisionManager::vWriteProximities(cssWorldTransform* first, cssWorldTransform* second,
                                                   stcCollisionContact* contactFirst,
                                                   stcCollisionContact* contactSecond, float dist2,
                                                   stcCollisionProximity*& headFirst,
                                                   stcCollisionProximity*& headSecond) {
    stcCollisionProximity* p1;
    stcCollisionProximity* p2;
    m_Proximities.vTakeTwo(m_iWritten, p1, p2);
    m_iWritten += 2;
    iProximityCount += 2;
    // One body paired with itself (entered twice) has one head: the second
    // record follows the first.
    vStoreProximity(*p1, contactFirst, dist2, m_uRound, second, headFirst);
    headFirst = p1;
    vStoreProximity(*p2, contactSecond, dist2, m_uRound, first, headSecond);
    headSecond = p2;
}

void cssCollisionManager::vRecordEntryPair(int32_t a, int32_t b) {
    ++m_iPairsExamined;
    stcCollisionTest test;
    float d2;
    if (bNearAtFirstLook(m_Pass[static_cast<size_t>(a)], m_Pass[static_cast<size_t>(b)], d2)) {
        test.iKind = COLLISION_NEAR;
        test.fDist2 = d2;
    } else {
        vClassify(m_Entries[static_cast<size_t>(a)], m_Entries[static_cast<size_t>(b)], test);
    }
    // Entered bodies are in play, and nothing takes them out of it during
    // the pass.
    m_Notes[m_iNotesUsed++] = PairNote{b, test.fDist2};
    vWriteRecords(m_ItemOf[static_cast<size_t>(a)].prOther, m_ItemOf[static_cast<size_t>(b)].prOther, test,
                  m_Heads[static_cast<size_t>(m_Pass[static_cast<size_t>(a)].iSlot)],
                  m_Heads[static_cast<size_t>(m_Pass[static_cast<size_t>(b)].iSlot)]);
}

void cssCollisionManager::vRoomForNotes(size_t more) {
    if (m_Notes.size() < m_iNotesUsed + more) m_Notes.resize(std::max(m_Notes.size() * 2, m_iNotesUsed + more));
}

inline void cssCollisionManager::vNoteEntryPair(int32_t a, const PassBody& A, int32_t b, size_t k) {
    float d2;
    if (bNearAtFirstLook(A, m_Pass[static_cast<size_t>(b)], d2)) {
        m_Notes[k] = PairNote{b, d2};
        return;
    }
    stcCollisionTest test;
    vClassify(m_Entries[static_cast<size_t>(a)], m_Entries[static_cast<size_t>(b)], test);
    m_Notes[k] = PairNote{b, test.fDist2};
    if (test.iKind >= 2) m_NoteContacts.emplace_back(k, iContactsOf(a, b, test));
}

void cssCollisionManager::vEndEntryNotes(int32_t a, size_t first, size_t count) {
    m_NoteStart[static_cast<size_t>(a)] = first;
    m_Down[static_cast<size_t>(a)] = static_cast<int32_t>(count);
    m_iNotesUsed = first + count;
    m_iPairsExamined += static_cast<int>(count);
    iProximityCount += 2 * static_cast<int32_t>(count);
    vTellRecords();
}

void cssCollisionManager::vRecordEntryPairs(int32_t a, const int32_t* partners, size_t count) {
    vRoomForNotes(count);
    const size_t first = m_iNotesUsed;
    int32_t* up = m_Up.data();
    for (size_t k = 0; k < count; ++k) ++up[partners[k]];
    if (m_bSharedHeads) {
        m_NoteStart[static_cast<size_t>(a)] = first;
        m_Down[static_cast<size_t>(a)] = static_cast<int32_t>(count);
        for (size_t k = 0; k < count; ++k) vRecordEntryPair(a, partners[k]);
        return;
    }
    // Without a body entered twice every entry keeps a copy (the records
    // stay in the copies): each pair gets its note, with its contacts where
    // it is more than near.
    const PassBody A = m_Pass[static_cast<size_t>(a)];
    for (size_t k = 0; k < count; ++k) vNoteEntryPair(a, A, partners[k], first + k);
    vEndEntryNotes(a, first, count);
}

uint64_t cssCollisionManager::uCollideMask(int32_t type) const {
    return bKnownType(type) ? m_CollideMask[type] : ~uint64_t{0};
}

int32_t cssCollisionManager::iContactsOf(int32_t a, int32_t b, const stcCollisionTest& test) {
    return test.iKind >= 2 ? iWriteContacts(m_ItemOf[static_cast<size_t>(a)].prOther,
                                            m_ItemOf[static_cast<size_t>(b)].prOther, test)
                           : -1;
}

void cssCollisionManager::vTellRecords() {
    if (iProximityCount > kPlannedRecords && !m_bToldRecords) {
        m_bToldRecords = true;
        StuffOut("The collision proximities passed %d records: the store grows", kPlannedRecords);
    }
}

void cssCollisionManager::vStartPass() {
    const size_t n = static_cast<size_t>(iEntryCount);
    for (int t = 0; t < TRANSFORMTYPE_COUNT; ++t) {
        uint64_t mask = uint64_t{1} << 63;
        for (int u = 0; u < TRANSFORMTYPE_COUNT; ++u)
            if (aiCollide[t][u]) mask |= uint64_t{1} << u;
        m_CollideMask[t] = mask;
    }
    m_Pass.resize(n);
    m_ItemOf.resize(n);
    m_Heads.resize(n);
    m_bSharedHeads = false;
    for (size_t i = 0; i < n; ++i) {
        const stcCollisionEntry& e = m_Entries[i];
        cssWorldTransform* body = e.pBody;
        PassBody& p = m_Pass[i];
        p.x = e.rPosition.x;
        p.y = e.rPosition.y;
        p.z = e.rPosition.z;
        p.fRadius = e.fRadius;
        p.fSpeed = fSpeedBound(e.rVelocity);
        p.iType = e.iType;
        p.usLevel = e.usLevel;
        p.usKindBit = static_cast<uint16_t>(bKnownType(e.iType) ? e.iType : 63);
        // A body entered twice keeps one list: its later entries take the
        // head of its first (uPassRound, 0 for every entered body until the
        // copies are made, holds the first entry's index plus one meanwhile).
        if (body->uPassRound) {
            p.iSlot = static_cast<int32_t>(body->uPassRound - 1);
            m_bSharedHeads = true;
        } else {
            p.iSlot = static_cast<int32_t>(i);
            body->uPassRound = static_cast<uint32_t>(i + 1);
        }
        m_ItemOf[i] = stcProximityItem{body, 0.0f, e.iType};
        m_Heads[i] = body->pGetProximities();
    }
    for (size_t i = 0; i < n; ++i) m_Entries[i].pBody->uPassRound = 0;
    // Without a body entered twice every list is one entry's: each entered
    // body keeps a copy, and the records stay in it until the list is read.
    m_bCopiesOnly = !m_bSharedHeads;
}

void cssCollisionManager::vEndPass() {
    if (m_bCopiesOnly) return;
    for (size_t i = 0, n = static_cast<size_t>(iEntryCount); i < n; ++i)
        m_Entries[i].pBody->vSetProximities(m_Heads[static_cast<size_t>(m_Pass[i].iSlot)], *this);
}

void cssCollisionManager::vFindPairs() {
    m_iPairsExamined = 0;
    m_iBoxTests = 0;
    vStartCopies();
    vStartPass();
    if (iEntryCount > iFirstDynamic) {
        // The grid stands only for finite places within reach of its cells;
        // anything else takes the plain loop (which gives the same lists).
        bool plain = false;
        for (int i = 0; i < iEntryCount && !plain; ++i) {
            const D3DVECTOR& p = m_Entries[static_cast<size_t>(i)].rPosition;
            plain = !(std::fabs(p.x) < kCellLimit) || !(std::fabs(p.z) < kCellLimit);
        }
        if (plain)
            vFindPairsPlain();
        else
            vFindPairsGrid();
    }
    vEndPass();
    vMakeCopies();
}

void cssCollisionManager::vStartCopies() {
    const size_t n = static_cast<size_t>(iEntryCount);
    m_iNotesUsed = 0;
    m_NoteContacts.clear();
    m_NoteStart.assign(n, 0);
    m_Down.assign(n, 0);
    m_Up.assign(n, 0);
    m_TailBefore.resize(n);
    for (size_t i = 0; i < n; ++i) {
        cssWorldTransform* body = m_Entries[i].pBody;
        m_TailBefore[i] = body->pGetProximities();
        // No copy until this pass has made one.
        body->pPassHead = nullptr;
        body->pPassItems = nullptr;
        body->iPassItems = 0;
        body->uPassRound = 0;
    }
}

stcProximityItem* cssCollisionManager::pTakeItems(size_t count) {
    constexpr size_t kBlock = size_t{1} << 18;
    while (m_iItemBlock < m_ItemBlocks.size() && m_iItemUsed + count > m_ItemBlockSize[m_iItemBlock]) {
        ++m_iItemBlock;
        m_iItemUsed = 0;
    }
    if (m_iItemBlock == m_ItemBlocks.size()) {
        // Room to grow into, so that a pass a little larger than the last
        // does not make a block again.
        const size_t size = std::max(kBlock, count + count / 2);
        m_ItemBlocks.push_back(std::make_unique_for_overwrite<stcProximityItem[]>(size));
        m_ItemBlockSize.push_back(size);
        m_iItemUsed = 0;
    }
    stcProximityItem* run = m_ItemBlocks[m_iItemBlock].get() + m_iItemUsed;
    m_iItemUsed += count;
    return run;
}

void cssCollisionManager::vMakeCopies() {
    const size_t n = static_cast<size_t>(iEntryCount);
    if (!n) return;
    // Each entry's run in the order of its list, the newest pair first: the
    // partners above it (paired later, the latest first), then those below
    // it (the highest first). Every partner stands once, so a run is its
    // partners by descending entry.
    size_t total = 0;
    for (size_t i = 0; i < n; ++i) total += static_cast<size_t>(m_Up[i]) + static_cast<size_t>(m_Down[i]);
    stcProximityItem* items = total ? pTakeItems(total) : nullptr;
    // m_Up becomes the place before which the next partner above goes.
    size_t start = 0;
    for (size_t i = 0; i < n; ++i) {
        cssWorldTransform* body = m_Entries[i].pBody;
        const int32_t count = m_Up[i] + m_Down[i];
        m_Up[i] += static_cast<int32_t>(start);
        if (m_bCopiesOnly) {
            // The list is the copy, then the list from before the pass.
            body->vSetProximities(const_cast<stcCollisionProximity*>(m_TailBefore[i]));
            body->pPassHead = nullptr;
            body->pPassTail = m_TailBefore[i];
            body->pPassItems = count > 0 ? items + start : nullptr;
            body->iPassItems = count;
            body->uPassRound = m_uRound;
            body->pPassMaker = this;
        } else if (m_WantsCopy[i]) {
            if (body->uPassRound == m_uRound) {
                // A body entered twice: its list mixes both entries'
                // records, so it keeps no copy.
                body->pPassHead = nullptr;
                body->pPassItems = nullptr;
                body->iPassItems = 0;
            } else if (count > 0) {
                body->pPassHead = body->pGetProximities();
                body->pPassTail = m_TailBefore[i];
                body->pPassItems = items + start;
                body->iPassItems = count;
                body->uPassRound = m_uRound;
            } else {
                body->uPassRound = m_uRound;
            }
        }
        start += static_cast<size_t>(count);
    }
    int32_t* aboveAt = m_Up.data();
    const PairNote* notes = m_Notes.data();
    const std::pair<size_t, int32_t>* contact = m_NoteContacts.data();
    const std::pair<size_t, int32_t>* contactsEnd = contact + m_NoteContacts.size();
    for (size_t a = static_cast<size_t>(iFirstDynamic); a < n; ++a) {
        const size_t first = m_NoteStart[a], down = static_cast<size_t>(m_Down[a]);
        // Entry a's partners below it, from the end of its run back.
        stcProximityItem* below = items + aboveAt[a] + down;
        const stcProximityItem self = m_ItemOf[a];
        // Both records of the note at k: a's of the partner, the partner's
        // of a.
        stcProximityItem* item;
        stcProximityItem* mirror;
        auto put = [&](size_t k) {
            const PairNote note = notes[k];
            item = --below;
            *item = m_ItemOf[static_cast<size_t>(note.iOther)];
            item->fDist2 = note.fDist2;
            mirror = items + --aboveAt[note.iOther];
            *mirror = self;
            mirror->fDist2 = note.fDist2;
        };
        const size_t end = first + down;
        for (size_t k = first; k < end;) {
            // The notes up to the next pair with contacts, then that pair.
            const size_t stop = contact != contactsEnd && contact->first < end ? contact->first : end;
            for (; k < stop; ++k) put(k);
            if (k == end) break;
            put(k++);
            m_CopyContacts.emplace_back(item, &m_Contacts.rTake(contact->second));
            m_CopyContacts.emplace_back(mirror, &m_Contacts.rTake(contact->second + 1));
            ++contact;
        }
    }
    std::sort(m_CopyContacts.begin(), m_CopyContacts.end(),
              [](const auto& x, const auto& y) { return std::less<const stcProximityItem*>()(x.first, y.first); });
}

void cssCollisionManager::vMakeList(const cssCollisions& c) {
    const stcProximityItem* items = c.pPassItems;
    const int32_t n = c.iPassItems;
    auto* next = const_cast<stcCollisionProximity*>(c.pPassTail);
    if (n <= 0) {
        c.vSetProximities(next);
        return;
    }
    // The records of the copy's contacts, found by their place.
    const auto before = [](const std::pair<const stcProximityItem*, stcCollisionContact*>& x,
                           const stcProximityItem* q) { return std::less<const stcProximityItem*>()(x.first, q); };
    auto contactsEnd = std::lower_bound(m_CopyContacts.begin(), m_CopyContacts.end(), items + n, before);
    const auto contactsBegin = std::lower_bound(m_CopyContacts.begin(), contactsEnd, items, before);
    // Written from the last record of the copy back, each ahead of the one
    // after it.
    const int32_t first = m_iWritten;
    m_iWritten += n;
    for (int32_t k = n; k-- > 0;) {
        const stcProximityItem& item = items[k];
        stcCollisionContact* contact = nullptr;
        if (contactsEnd != contactsBegin && (contactsEnd - 1)->first == &item) contact = (--contactsEnd)->second;
        stcCollisionProximity& p = m_Proximities.rTake(first + k);
        vStoreProximity(p, contact, item.fDist2, m_uRound, item.prOther, next);
        next = &p;
    }
    c.vSetProximities(next);
    c.pPassHead = next;
}

void cssCollisionManager::vFindPairsPlain() {
    for (int i = iFirstDynamic; i < iEntryCount; ++i) {
        const stcCollisionEntry& A = m_Entries[static_cast<size_t>(i)];
        m_Partners.clear();
        for (int j = 0; j < i; ++j)
            if (bMayPair(A, m_Entries[static_cast<size_t>(j)])) m_Partners.push_back(j);
        vRecordEntryPairs(i, m_Partners.data(), m_Partners.size());
    }
}

void cssCollisionManager::vFindPairsGrid() {
    Grid& g = *m_pGrid;
    const size_t n = static_cast<size_t>(iEntryCount);
    // Cells one per cent wider than their share of the range, so that
    // rounding of the single-precision distance cannot reach past the cells
    // searched.
    const double cell = static_cast<double>(fRange) * 1.01 / kCellReach;
    g.xs.resize(n);
    g.zs.resize(n);
    g.keyOf.resize(n);
    g.sorted.resize(n);
    for (size_t i = 0; i < n; ++i) {
        const D3DVECTOR& p = m_Entries[i].rPosition;
        g.xs[i] = p.x;
        g.zs[i] = p.z;
        const int64_t cx = static_cast<int64_t>(std::floor(static_cast<double>(p.x) / cell));
        const int64_t cz = static_cast<int64_t>(std::floor(static_cast<double>(p.z) / cell));
        g.keyOf[i] = iCellKey(cx, cz);
        g.sorted[i] = {g.keyOf[i], static_cast<int>(i)};
    }
    std::sort(g.sorted.begin(), g.sorted.end());
    g.cellKeys.clear();
    for (const auto& k : g.sorted)
        if (g.cellKeys.empty() || g.cellKeys.back() != k.first) g.cellKeys.push_back(k.first);
    const size_t cells = g.cellKeys.size();
    g.cellOf.resize(n);
    for (size_t i = 0; i < n; ++i) g.cellOf[i] = g.iFindCell(g.keyOf[i]);
    g.neighbours.resize(cells * kAround);
    for (size_t c = 0; c < cells; ++c) {
        const int64_t cx = g.cellKeys[c] >> 32;
        const int64_t cz = static_cast<int32_t>(g.cellKeys[c] & 0xffffffffLL);
        int k = 0;
        for (int64_t dx = -kCellReach; dx <= kCellReach; ++dx)
            for (int64_t dz = -kCellReach; dz <= kCellReach; ++dz)
                g.neighbours[c * kAround + static_cast<size_t>(k++)] = g.iFindCell(iCellKey(cx + dx, cz + dz));
    }
    if (g.members.size() < cells) g.members.resize(cells);
    for (size_t c = 0; c < cells; ++c) g.members[c].clear();
    constexpr float kHuge = std::numeric_limits<float>::max();
    g.boxes.assign(cells, Grid::Box{kHuge, -kHuge, kHuge, -kHuge});
    for (size_t i = 0; i < n; ++i) {
        Grid::Box& box = g.boxes[static_cast<size_t>(g.cellOf[i])];
        box.x0 = std::min(box.x0, g.xs[i]);
        box.x1 = std::max(box.x1, g.xs[i]);
        box.z0 = std::min(box.z0, g.zs[i]);
        box.z1 = std::max(box.z1, g.zs[i]);
    }
    g.bits.assign((n + 63) / 64, 0);
    const float R2 = fRange * fRange;
    // A cell whose box lies wholly beyond the range, or wholly within it, by
    // a ten-thousandth of it: the distance of single precision finds every
    // entry of it the same, out or within.
    const float outside = R2 * 1.0001f, inside = R2 * 0.9999f;
    for (int j = 0; j < iFirstDynamic; ++j) {
        const size_t uj = static_cast<size_t>(j);
        g.members[static_cast<size_t>(g.cellOf[uj])].push_back(Grid::Member{g.xs[uj], g.zs[uj], j});
    }
    for (int i = iFirstDynamic; i < iEntryCount; ++i) {
        const size_t ui = static_cast<size_t>(i);
        const float xi = g.xs[ui], zi = g.zs[ui];
        const int* around = &g.neighbours[static_cast<size_t>(g.cellOf[ui]) * kAround];
        uint64_t* bits = g.bits.data();
        size_t lowWord = g.bits.size(), highWord = 0;
        for (int k = 0; k < kAround; ++k) {
            if (around[k] < 0) continue;
            const std::vector<Grid::Member>& in = g.members[static_cast<size_t>(around[k])];
            const Grid::Member* ms = in.data();
            const size_t count = in.size();
            if (!count) continue;
            const Grid::Box& box = g.boxes[static_cast<size_t>(around[k])];
            const float nearX = std::max(std::max(box.x0 - xi, xi - box.x1), 0.0f);
            const float nearZ = std::max(std::max(box.z0 - zi, zi - box.z1), 0.0f);
            if (nearX * nearX + nearZ * nearZ > outside) continue;
            const float farX = std::max(std::fabs(box.x0 - xi), std::fabs(box.x1 - xi));
            const float farZ = std::max(std::fabs(box.z0 - zi), std::fabs(box.z1 - zi));
            if (farX * farX + farZ * farZ < inside) {
                for (size_t m = 0; m < count; ++m) bits[ms[m].j >> 6] |= uint64_t{1} << (ms[m].j & 63);
            } else {
                for (size_t m = 0; m < count; ++m) {
                    const Grid::Member& member = ms[m];
                    const float dx = member.x - xi, dz = member.z - zi;
                    const uint64_t within = !(dx * dx + dz * dz > R2);
                    bits[member.j >> 6] |= within << (member.j & 63);
                }
            }
            lowWord = std::min(lowWord, static_cast<size_t>(ms[0].j >> 6));
            highWord = std::max(highWord, static_cast<size_t>(ms[count - 1].j >> 6));
        }
        const uint64_t collides = uCollideMask(m_Pass[ui].iType);
        const cssBodyTransform* group = m_Entries[ui].pGroup;
        const size_t words = std::min(highWord + 1, g.bits.size());
        // Each partner in the bit set in turn, ascending (the set is left
        // empty).
        auto eachPartner = [&](auto&& take) {
            for (size_t w = lowWord; w < words; ++w) {
                uint64_t word = bits[w];
                bits[w] = 0;
                while (word) {
                    const int j = static_cast<int>(w * 64) + __builtin_ctzll(word);
                    word &= word - 1;
                    if (!((collides >> m_Pass[static_cast<size_t>(j)].usKindBit) & 1)) continue;
                    if (group && group == m_Entries[static_cast<size_t>(j)].pGroup) continue;
                    take(j);
                }
            }
        };
        if (m_bSharedHeads) {
            m_Partners.clear();
            eachPartner([&](int j) { m_Partners.push_back(j); });
            vRecordEntryPairs(i, m_Partners.data(), m_Partners.size());
        } else {
            // Each partner noted as it is found (at most i of them).
            vRoomForNotes(ui);
            const size_t first = m_iNotesUsed;
            size_t k = first;
            const PassBody P = m_Pass[ui];
            int32_t* up = m_Up.data();
            eachPartner([&](int j) {
                ++up[j];
                vNoteEntryPair(i, P, j, k++);
            });
            vEndEntryNotes(i, first, k - first);
        }
        g.members[static_cast<size_t>(g.cellOf[ui])].push_back(Grid::Member{xi, zi, i});
    }
}


void cssCollisionManager::vRecordPair(cssWorldTransform* first, cssWorldTransform* second,
                                      const stcCollisionTest& test) {
    if (!first->IsCollidable || !second->IsCollidable) return;
    stcCollisionProximity*& headFirst = first->rProximityHead(*this);
    vWriteRecords(first, second, test, headFirst, second->rProximityHead(*this));
}

void cssCollisionManager::vWriteRecords(cssWorldTransform* first, cssWorldTransform* second,
                                        const stcCollisionTest& test, stcCollisionProximity*& headFirst,
                                        stcCollisionProximity*& headSecond) {
    stcCollisionContact* contactFirst = nullptr;
    stcCollisionContact* contactSecond = nullptr;
    if (test.iKind >= 2) {
        const int32_t contact = iWriteContacts(first, second, test);
        contactFirst = &m_Contacts.rTake(contact);
        contactSecond = &m_Contacts.rTake(contact + 1);
    }
    vWriteProximities(first, second, contactFirst, contactSecond, test.fDist2, headFirst, headSecond);
    vTellRecords();
}

int32_t cssCollisionManager::iWriteContacts(cssWorldTransform* first, cssWorldTransform* second,
                                            const stcCollisionTest& test) {
    const int32_t taken = iContactCount;
    stcCollisionContact* contactFirst = nullptr;
    stcCollisionContact* contactSecond = nullptr;
    {
        m_Contacts.vTakeTwo(iContactCount, contactFirst, contactSecond);
        iContactCount += 2;
        if (iContactCount > kPlannedRecords && !m_bToldRecords) {
            m_bToldRecords = true;
            StuffOut("The collision contacts passed %d records: the store grows", kPlannedRecords);
        }
        const bool spheres = test.iKind == COLLISION_SPHERES;
        const float reach = first->fRadiusMax + second->fRadiusMax;
        auto write = [&](stcCollisionContact& c, cssWorldTransform* self, cssWorldTransform* other, float approach) {
            c.dwFlags = spheres ? stcContact::FLAG_MINDIST : 0u;
            c.fDist = test.fDist2;
            c.fMinDist = spheres ? reach : 0.0f;
            c.fTime = 0.0f;
            c.rPoint = D3DVECTOR(0.0f, 0.0f, 0.0f);
            c.iKind = test.iKind;
            c.prOther = other;
            c.pNext = self->pContacts;
            c.fDotPV = approach;
            c.fGap2 = test.fPenetration;
            c.fTimeClosest = test.fTime;
            c.fRelSpeed2 = test.fRelSpeed2;
            c.fDist2 = test.fDist2;
            self->pContacts = &c;
            ++self->iContactCount;
            if (test.iKind >= self->usStrongestKind) {
                self->usStrongestKind = static_cast<uint16_t>(test.iKind);
                self->pStrongestContact = &c;
                self->prStrongestOther = other;
                self->fStrongestDist2 = test.fDist2;
            }
        };
        write(*contactFirst, first, second, test.fApproach);
        write(*contactSecond, second, first, -test.fApproach);
    }
    return taken;
}

// --- Tests outside the pass ------------------------------------------------------------------

bool cssCollisionManager::bTestPair(cssWorldTransform* first, cssWorldTransform* second, bool force) {
    if (!first || !second) return false;
    if (!force) {
        if (!first->IsCollidable || !second->IsCollidable) return false;
        const int32_t a = first->iTransformType, b = second->iTransformType;
        if (bKnownType(a) && bKnownType(b) && !aiCollide[a][b]) return false;
    }
    const int level = std::min(first->usTestLevel, second->usTestLevel);
    stcCollisionTest test;
    test.iKind = COLLISION_NONE;
    test.fDist2 = -1.0f;
    test.fRelSpeed2 = 0.0f;
    const D3DVECTOR d = second->TranslationVector - first->TranslationVector;
    const float d2 = fPairDot(d, d);
    const float reach = first->fRadiusMax + second->fRadiusMax + fRange;
    if (!(d2 < reach * reach)) return false;
    test.iKind = COLLISION_NEAR;
    // The proximity record carries the pair's distance (not a mark).
    test.fDist2 = d2;
    if (level >= 1 && bSweptSpheres(first, second, test) && level >= 2)
        vBoxTests(first, second, static_cast<uint16_t>(first->sDetailFlags), static_cast<uint16_t>(second->sDetailFlags),
                  test);
    // The records reach lists the tick's walks read: their bodies' radii
    // stay under the tick's radius ceiling.
    Transform_vRaiseRadiusCeiling(first->fRadiusMax);
    Transform_vRaiseRadiusCeiling(second->fRadiusMax);
    vRecordPair(first, second, test);
    return false;
}

void cssCollisionManager::vTestAgainstList(cssWorldTransform* body, const cssCollisions& other) {
    if (!body) return;
    for (const stcCollisionProximity* p = other.pGetProximities(); p; p = p->pNext) {
        cssWorldTransform* q = p->prOther;
        // A body never meets itself.
        if (!q || q == body || q->bDestroyed) continue;
        const int32_t a = body->iTransformType, b = q->iTransformType;
        if (bKnownType(a) && bKnownType(b) && !aiCollide[a][b]) continue;
        bTestPair(body, q, true);
    }
}

bool cssCollisionManager::bSweptSpheres(const cssWorldTransform* A, const cssWorldTransform* B,
                                        stcCollisionTest& test) const {
    const D3DVECTOR D = A->TranslationVector - B->TranslationVector;
    const D3DVECTOR V = A->rTranslationSpeed - B->rTranslationSpeed;
    const float d2 = fPairDot(D, D);
    const float reach = A->fRadiusMax + B->fRadiusMax;
    const float gap = d2 - reach * reach;
    if (gap < 0.0f) {
        test.iKind = COLLISION_SPHERES;
        test.fDist2 = d2;
        test.fPenetration = 0.0f;
        test.fTime = 0.0f;
        test.fRelSpeed2 = 1.0f;
        test.fApproach = -1.0f;
        return true;
    }
    const float dot = fPairDot(D, V);
    if (dot >= 0.0f) return false;
    const float vv = fPairDot(V, V);
    const float s = vv + dot;
    if (s <= 0.0f && s + dot + gap > 0.0f) return false;
    const float t = -dot / vv;
    const float q = t * dot + gap;
    if (q > 0.0f) return false;
    test.iKind = COLLISION_SPHERES;
    test.fDist2 = d2;
    test.fPenetration = -q;
    test.fTime = t;
    test.fRelSpeed2 = vv;
    test.fApproach = dot;
    return true;
}

bool cssCollisionManager::bSweepAxis(const D3DVECTOR& axis, const D3DVECTOR& displacementA,
                                     const D3DVECTOR& displacementB, const D3DVECTOR cornersA[8],
                                     const D3DVECTOR cornersB[8], float& entry, float& exit) {
    return bSweepAxisOBB(axis, displacementA, displacementB, cornersA, cornersB, entry, exit);
}

bool cssCollisionManager::bSweptBoxes(const cssWorldTransform* A, const cssWorldTransform* B, float& time) const {
    if (A->iTransformType < TRANSFORMTYPE_BODY || B->iTransformType < TRANSFORMTYPE_BODY) return false;
    D3DVECTOR cornersA[8], cornersB[8];
    if (!bModelCorners(A, cornersA) || !bModelCorners(B, cornersB)) return false;
    float entry = 0.0f, exit = 1.0f;
    const D3DVECTOR dispA = rDisplacement(A), dispB = rDisplacement(B);
    const D3DMATRIX worldA = BoxWorldMatrix(A), worldB = BoxWorldMatrix(B);
    for (int r = 0; r < 3; ++r)
        if (!bSweepAxis(rPairRow(worldA, r), dispA, dispB, cornersA, cornersB, entry, exit)) return false;
    for (int r = 0; r < 3; ++r)
        if (!bSweepAxis(rPairRow(worldB, r), dispA, dispB, cornersA, cornersB, entry, exit)) return false;
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) {
            const D3DVECTOR axis = rPairCross(rPairRow(worldA, i), rPairRow(worldB, j));
            if (fPairDot(axis, axis) < 0.001f) continue;
            if (!bSweepAxis(axis, dispA, dispB, cornersA, cornersB, entry, exit)) return false;
        }
    if (entry > exit) return false;
    time = entry;
    const size_t boxesA = iBoxCount(A), boxesB = iBoxCount(B);
    if (A->usTestLevel >= 3 && B->usTestLevel >= 3 && boxesA && boxesB && (boxesA > 1 || boxesB > 1))
        return bBoxListsHit(A, B, time);
    return true;
}

bool cssCollisionManager::bBoxListsHit(const cssWorldTransform* A, const cssWorldTransform* B, float& time) const {
    if (A->iTransformType < TRANSFORMTYPE_BODY || B->iTransformType < TRANSFORMTYPE_BODY) return false;
    time = 1.0f;
    const std::vector<stcOrientedBox>* boxesA = pBoxList(A);
    if (!boxesA || boxesA->empty()) return false;
    const std::vector<stcOrientedBox>* boxesB = pBoxList(B);
    if (!boxesB) return false;
    const D3DVECTOR dispA = rDisplacement(A), dispB = rDisplacement(B);
    const D3DMATRIX worldA = BoxWorldMatrix(A), worldB = BoxWorldMatrix(B);
    for (const stcOrientedBox& a : *boxesA)
        for (const stcOrientedBox& b : *boxesB) bSweptOrientedBoxes(a, worldA, b, worldB, dispA, dispB, time);
    return time < 1.0f;
}

bool cssCollisionManager::bBoxVsSphere(const cssWorldTransform* A, const cssWorldTransform* B, float& time) const {
    const D3DVECTOR S = A->ScaleVector;
    float mean;
    if (!bUsableScale(S, mean)) return false;
    D3DVECTOR centre, min, max;
    if (!bModelBox(A, centre, min, max)) return false;
    const D3DVECTOR D = B->TranslationVector - A->TranslationVector;
    const D3DVECTOR W = rDisplacement(B) - rDisplacement(A);
    const float scale[3] = {S.x, S.y, S.z};
    const float lo[3] = {min.x - centre.x, min.y - centre.y, min.z - centre.z};
    const float hi[3] = {max.x - centre.x, max.y - centre.y, max.z - centre.z};
    float p[3], v[3];
    for (int k = 0; k < 3; ++k) {
        const D3DVECTOR row = rPairRow(A->RotationMatrix, k);
        p[k] = fPairDot(D, row) / scale[k];
        v[k] = fPairDot(W, row) / scale[k];
    }
    const float r = B->fRadiusMax / mean;
    float entry = 0.0f, exit = 1.0f;
    if (!bSweepSphereSlabs(p, v, lo, hi, r, entry, exit)) return false;
    if (A->usTestLevel >= 3 && B->usTestLevel >= 3 && iBoxCount(A) > 1) return bBoxListVsSphere(A, B, time);
    time = entry;
    return true;
}

bool cssCollisionManager::bBoxListVsSphere(const cssWorldTransform* A, const cssWorldTransform* B,
                                           float& time) const {
    if (A->iTransformType < TRANSFORMTYPE_BODY) return false;
    const D3DVECTOR S = A->ScaleVector;
    float mean;
    if (!bUsableScale(S, mean)) return false;
    D3DMATRIX M = A->RotationMatrix;
    const float scale[3] = {S.x, S.y, S.z};
    for (int k = 0; k < 3; ++k)
        for (int c = 0; c < 4; ++c) M.m[k][c] /= scale[k];
    const D3DVECTOR D = B->TranslationVector - A->TranslationVector;
    const D3DVECTOR W = rDisplacement(B) - rDisplacement(A);
    const float r = B->fRadiusMax / mean;
    time = 1.0f;
    const std::vector<stcOrientedBox>* boxes = pBoxList(A);
    if (!boxes || boxes->empty()) return false;
    for (const stcOrientedBox& box : *boxes) bSweptSphereVsOrientedBox(box, M, D, r, W, time);
    return time < 1.0f;
}

cssCollisionManager& World_rCollisions() {
    static cssCollisionManager manager;
    return manager;
}

bool bWithinDistance(const cssWorldTransform* first, const D3DVECTOR& firstVelocity, const cssWorldTransform* second,
                     const D3DVECTOR& secondVelocity, float distance, int) {
    if (!first || !second) return false;
    return fGetClosestApproach(first->TranslationVector, firstVelocity, second->TranslationVector, secondVelocity) <=
           distance * distance;
}
