// The collision manager: once per update tick it copies every collidable body
// into a flat table, pairs the moving bodies with everything entered before
// them, classifies each pair (near, spheres meeting, boxes meeting) and
// writes the results into per-body contact and proximity lists. The bodies'
// responses, steering and weapons read the lists later in the same tick; the
// pair tests other subsystems run between ticks append to the same lists.
//
// Pairing order: the scenery (asteroids, suns, planets) is entered first and
// never paired within itself; then entry i (ascending) meets every entry j
// below it (ascending), and each record goes to the head of its body's list.
// The order of every list, and the strongest contact (the later of equal
// kinds), follow from it; the grid that finds the candidates visits them in
// exactly that order.
#pragma once

#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

#include "game/scene/motion/collisions.h"
#include "platform/math/d3dtypes.h"

class cssBodyTransform;
class cssWorldTransform;

enum CollisionKind : int32_t {
    COLLISION_NONE = 0,
    COLLISION_NEAR = 1,
    COLLISION_SPHERES = 4,
    COLLISION_BOXES = 7,
};

// The per-body records of the two stores (their readers are the accessors of
// cssCollisions).
using stcCollisionContact = stcContact;
using stcCollisionProximity = stcProximity;

// One collidable body as the pass reads it, copied at the start of the pass.
struct alignas(16) stcCollisionEntry {
    float fHalfRange = 0.0f;
    D3DVECTOR rPosition{0.0f, 0.0f, 0.0f};
    float fRadius = 0.0f;
    D3DVECTOR rVelocity{0.0f, 0.0f, 0.0f};
    int32_t iType = 0;
    cssWorldTransform* pBody = nullptr;
    // Bit 0: tested with its oriented boxes.
    uint16_t usFlags = 0;
    // 0 near only, 1 spheres, 2 model boxes, 3 or more box lists.
    uint16_t usLevel = 0;
    // The ship's first formation when "flag_user8" is on; else null.
    const cssBodyTransform* pGroup = nullptr;
};

// The result of testing one pair.
struct stcCollisionTest {
    int32_t iKind = COLLISION_NONE;
    float fDist2 = 0.0f;
    // The sum of the radii squared less the smallest squared distance of the
    // centres along their relative motion (0 when they overlap already).
    float fPenetration = 0.0f;
    // Spheres: the time of closest approach; boxes: the entry time.
    float fTime = 0.0f;
    float fRelSpeed2 = 1.0f;
    // Relative position dotted with relative velocity (second less first).
    float fApproach = 0.0f;
};

// Records handed out by a counter from chunks that are allocated when first
// needed and kept: a record never moves, and the order of the records is the
// order they were taken in, however many a tick needs.
template <class Record>
class CollisionStore {
public:
    static constexpr int kChunkBits = 16;
    static constexpr int kChunkSize = 1 << kChunkBits;

    Record& rTake(int32_t index) {
        const size_t chunk = static_cast<size_t>(index) >> kChunkBits;
        if (chunk >= m_Chunks.size()) vGrow(chunk);
        return m_Chunks[chunk][static_cast<size_t>(index) & (kChunkSize - 1)];
    }
    // Records index and index + 1 (the second beside the first unless the
    // first ends its chunk).
    void vTakeTwo(int32_t index, Record*& first, Record*& second) {
        first = &rTake(index);
        second = (static_cast<size_t>(index) & (kChunkSize - 1)) + 1 < kChunkSize ? first + 1 : &rTake(index + 1);
    }
    const Record& rAt(int32_t index) const {
        return m_Chunks[static_cast<size_t>(index) >> kChunkBits][static_cast<size_t>(index) & (kChunkSize - 1)];
    }
    size_t iCapacity() const { return m_Chunks.size() * kChunkSize; }

private:
    void vGrow(size_t chunk) {
        while (m_Chunks.size() <= chunk) m_Chunks.push_back(std::make_unique<Record[]>(kChunkSize));
    }
    std::vector<std::unique_ptr<Record[]>> m_Chunks;
};

class cssCollisionManager final : public cssProximityMaker {
public:
    // The sizes the table and the stores were first planned with; a tick
    // that passes them is noted once in the log (the stores grow).
    static constexpr int kPlannedEntries = 4096;
    static constexpr int kPlannedRecords = 655360;

    cssCollisionManager();
    cssCollisionManager(const cssCollisionManager&) = delete;
    cssCollisionManager& operator=(const cssCollisionManager&) = delete;

    const float fRange = 50000.0f;
    int32_t iEntryCount = 0;
    int32_t iFirstDynamic = 0;
    // Records of the tick: the contacts taken from their store and the
    // proximity records given (a pass's records are written to their store
    // only as their lists are read); the world's collision and proximity
    // counters.
    int32_t iContactCount = 0;
    int32_t iProximityCount = 0;
    // 1 where bodies of the two kinds may collide.
    int32_t aiCollide[46][46];

    // The broadphase table (iEntryCount entries are this tick's).
    const stcCollisionEntry* pEntries() const { return m_Entries.data(); }
    const stcCollisionEntry& rEntry(int i) const { return m_Entries[static_cast<size_t>(i)]; }
    // Record k of a store (k below the count; of the proximity store, below
    // the records written).
    const stcCollisionContact& rContact(int32_t k) const { return m_Contacts.rAt(k); }
    const stcCollisionProximity& rProximity(int32_t k) const { return m_Proximities.rAt(k); }
    int32_t iProximitiesWritten() const { return m_iWritten; }

    // The start of a tick: every counter 0.
    void vResetCounters();
    // Starts the pass: the counters, then the scenery (asteroids, suns,
    // planets of the world's body transforms), then the other bodies of
    // `list` in order. True when an entry was made.
    bool bCollectBodies(const std::vector<cssBodyTransform*>& list, bool reset);
    // The live zones join (after a collection that made entries).
    void vAddZones();
    // Appends one entry.
    void vAddBody(cssBodyTransform* body);
    // Pairs and classifies the entries, recording the results.
    void vFindPairs();
    // Writes the records of one tested pair for both bodies.
    void vRecordPair(cssWorldTransform* first, cssWorldTransform* second, const stcCollisionTest& test);

    // The classification of the pass for two entries that passed the type,
    // group and range checks (box tests included); A is the later entry.
    void vClassify(const stcCollisionEntry& A, const stcCollisionEntry& B, stcCollisionTest& test);
    // The checks before it: the type table, the group, the x-z range.
    bool bMayPair(const stcCollisionEntry& A, const stcCollisionEntry& B) const;

    // Tests and records one pair now (forced: whatever the live flags and
    // the type table say); always false, the result is in the records.
    bool bTestPair(cssWorldTransform* first, cssWorldTransform* second, bool force);
    // The body against every body in the other's proximity list.
    void vTestAgainstList(cssWorldTransform* body, const cssCollisions& other);

    // Writes out the records a pass left in the body's copy.
    void vMakeList(const cssCollisions& c) override;

    // The pair tests (time in ticks, 0 now to 1 the next tick).
    bool bSweptSpheres(const cssWorldTransform* A, const cssWorldTransform* B, stcCollisionTest& test) const;
    bool bSweptBoxes(const cssWorldTransform* A, const cssWorldTransform* B, float& time) const;
    static bool bSweepAxis(const D3DVECTOR& axis, const D3DVECTOR& displacementA, const D3DVECTOR& displacementB,
                           const D3DVECTOR cornersA[8], const D3DVECTOR cornersB[8], float& entry, float& exit);
    bool bBoxVsSphere(const cssWorldTransform* box, const cssWorldTransform* sphere, float& time) const;
    bool bBoxListsHit(const cssWorldTransform* A, const cssWorldTransform* B, float& time) const;
    bool bBoxListVsSphere(const cssWorldTransform* box, const cssWorldTransform* sphere, float& time) const;

    // The pass's first look at a pair: an upper bound of a body's speed (the
    // length of its velocity; +inf where the bound is not kept exact enough:
    // a velocity with a non-zero component too small, or not finite), and
    // whether two bodies at squared distance d2, of radii summing to reach
    // and of speed bounds summing to speeds, surely stay apart through the
    // tick: then the classification finds them near and nothing more. False
    // does not tell that they meet; the classification decides it.
    static float fSpeedBound(const D3DVECTOR& velocity);
    static bool bApartThroughTick(float d2, float reach, float speeds);

    // Pairs examined (passed the type table, the group and the range) in
    // the last pass, and box tests run.
    int iPairsExamined() const { return m_iPairsExamined; }
    int iBoxTests() const { return m_iBoxTests; }

private:
    struct PassBody;
    // The box tests of a sphere contact of bodies at level 2 or more.
    void vBoxTests(cssWorldTransform* A, cssWorldTransform* B, uint16_t flagsA, uint16_t flagsB,
                   stcCollisionTest& test);
    // Entries a and b (b below a) paired in the pass; entry a with each of
    // its partners in turn.
    void vRecordEntryPair(int32_t a, int32_t b);
    void vRecordEntryPairs(int32_t a, const int32_t* partners, size_t count);
    // Where every entry keeps a copy: the note of pair (a, b) at place k of
    // the notes, with its contacts where it is more than near; then the end
    // of entry a's notes, `count` of them from `first`.
    [[gnu::always_inline]] inline void vNoteEntryPair(int32_t a, const PassBody& A, int32_t b, size_t k);
    void vEndEntryNotes(int32_t a, size_t first, size_t count);
    // The two proximity records of a pair, put at the heads of the two lists
    // given (no note in the log).
    [[gnu::always_inline]] inline void vWriteProximities(cssWorldTransform* first, cssWorldTransform* second, stcCollisionContact* contactFirst,
                           stcCollisionContact* contactSecond, float dist2, stcCollisionProximity*& headFirst,
                           stcCollisionProximity*& headSecond);
    // The contact records of a pair of entries whose records stay in the
    // copies (the first's index; -1 for a pair that is only near).
    int32_t iContactsOf(int32_t a, int32_t b, const stcCollisionTest& test);
    // The note in the log when the proximity store first grows past its plan.
    void vTellRecords();
    // The records of a pair whose bodies are known to be in play; their lists
    // start at the two heads given.
    void vWriteRecords(cssWorldTransform* first, cssWorldTransform* second, const stcCollisionTest& test,
                       stcCollisionProximity*& headFirst, stcCollisionProximity*& headSecond);
    // The two contact records of a pair of kind 2 or more; the first's index
    // (the second's is the next).
    int32_t iWriteContacts(cssWorldTransform* first, cssWorldTransform* second, const stcCollisionTest& test);
    // The packed copy of what the pairing reads of the entries, and the
    // list heads the pass writes (see vStartPass).
    void vStartPass();
    void vEndPass();
    bool bEntered(const cssBodyTransform* body) const;
    void vFindPairsPlain();
    void vFindPairsGrid();
    // The side-by-side copies of the pass's proximity records, one run per
    // entered body (see ProximityWalk).
    void vStartCopies();
    void vMakeCopies();

    std::vector<stcCollisionEntry> m_Entries;
    // Per entry, side by side, what the pair tests of the pass read.
    struct PassBody {
        float x, y, z;
        float fRadius;
        float fSpeed;  // fSpeedBound of the velocity
        int32_t iType;
        uint16_t usLevel;
        // The kind's bit in the masks of kinds that collide (63 for a kind
        // outside the table).
        uint16_t usKindBit;
        int32_t iSlot;  // the entry's list head in m_Heads
    };
    std::vector<PassBody> m_Pass;
    // Per kind of the table, the bits of the kinds it collides with (and bit
    // 63); made from aiCollide as a pass starts.
    uint64_t m_CollideMask[46] = {};
    uint64_t uCollideMask(int32_t type) const;
    // Per entry, the record a copy holds of it (its body and kind).
    std::vector<stcProximityItem> m_ItemOf;
    // The proximity list heads during the pass, one per entered body (a body
    // entered twice shares one); written to the bodies when it ends.
    std::vector<stcCollisionProximity*> m_Heads;
    // Whether an entered body has more than one entry (their heads shared).
    bool m_bSharedHeads = false;
    // The partners of the entry being paired, ascending.
    std::vector<int32_t> m_Partners;
    // The pass's pairs, entry by entry: entry a's lower partners (ascending)
    // with the squared distances, at m_NoteStart[a] onwards, m_Down[a] of
    // them; m_Up[x] counts the pairs in which x is the lower entry. The
    // contacts of the pairs that have them, by the note's place, ascending.
    struct PairNote {
        int32_t iOther;
        float fDist2;
    };
    std::vector<PairNote> m_Notes;
    size_t m_iNotesUsed = 0;
    std::vector<std::pair<size_t, int32_t>> m_NoteContacts;
    std::vector<size_t> m_NoteStart;
    std::vector<int32_t> m_Down, m_Up;
    // Room for `more` notes past the used ones.
    void vRoomForNotes(size_t more);
    // Whether this pass leaves its records in the copies alone (every
    // entered body keeps one; not where a body is entered twice).
    bool m_bCopiesOnly = false;
    // The copies' records that have contacts, by the record's place (sorted
    // when the copies are made).
    std::vector<std::pair<const stcProximityItem*, stcCollisionContact*>> m_CopyContacts;
    // Proximity records written to the store this round.
    int32_t m_iWritten = 0;
    // Per entry: 1 when its body has a computer. Every entered body gets a
    // copy while the pass leaves its records in the copies alone; otherwise
    // only these do (the walks that run every tick are their own).
    std::vector<uint8_t> m_WantsCopy;
    std::vector<const stcProximity*> m_TailBefore;
    // The copies' runs: blocks that are kept once made (a run never moves,
    // whatever later rounds need), handed out again from the first each round.
    std::vector<std::unique_ptr<stcProximityItem[]>> m_ItemBlocks;
    std::vector<size_t> m_ItemBlockSize;
    size_t m_iItemBlock = 0, m_iItemUsed = 0;
    stcProximityItem* pTakeItems(size_t count);
    // The round of the stores: it moves on whenever their counters restart.
    uint32_t m_uRound = 1;
    CollisionStore<stcCollisionContact> m_Contacts;
    CollisionStore<stcCollisionProximity> m_Proximities;
    // The zones the collection entered (so that the zone step does not enter
    // them twice).
    std::vector<const cssBodyTransform*> m_ZonesEntered;
    // The grid's working lists, kept from pass to pass.
    struct Grid;
    std::unique_ptr<Grid> m_pGrid;
    int m_iPairsExamined = 0;
    int m_iBoxTests = 0;
    bool m_bToldEntries = false, m_bToldRecords = false;
};

// The world's one collision manager (built on first use, kept to the end).
cssCollisionManager& World_rCollisions();

// Whether the two bodies, moving with the given velocities, come within the
// distance of each other (the last argument is not used).
bool bWithinDistance(const cssWorldTransform* first, const D3DVECTOR& firstVelocity, const cssWorldTransform* second,
                     const D3DVECTOR& secondVelocity, float distance, int unused);
