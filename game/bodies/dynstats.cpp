// The dynamic-stats record of a body (version 1): the body's own copies of
// its unit type's rows, component by component, each list with its count.
#include "game/bodies/body.h"
#include "game/bodies/defences.h"
#include "game/bodies/sensors.h"
#include "game/bodies/weapons.h"
#include "game/foundation/qelerror.h"
#include "game/foundation/record.h"

namespace {
constexpr int kDynStatsVersion = 1;
// No unit type lists more entries than this; a larger stored count is a
// damaged record.
constexpr int32_t kMaxEntries = 256;

using Body = cssBodyTransform;

bool readCount(cssStream& s, int32_t& n) {
    s >> n;
    if (s.bFailed()) return false;
    if (n < 0 || n > kMaxEntries) {
        WarningMessage(__FILE__, __LINE__, ERR_MESSAGE, 0, "Saved game: bad dynamic-stats count %d", n);
        return false;
    }
    return true;
}

// The unit's state block and its hero, read into copies of the body's own.
struct UnitRead {
    int32_t has = 0;
    cssUnitState state;
    cssHero hero;
};

void dumpUnit(const Body& b, cssStream& s) {
    s << " prBodyDynStats: " << static_cast<int32_t>(b.pUnitDyn ? 1 : 0) << "\n";
    if (b.pUnitDyn) b.pUnitDyn->vSaveDynamic(s);
}

bool readUnit(const Body& b, cssStream& s, int, UnitRead& out) {
    s >> out.has;
    if (s.bFailed()) return false;
    if (!out.has) return true;
    if (b.pUnitDyn) out.state = *b.pUnitDyn;
    if (out.state.pHero) {
        out.hero = *out.state.pHero;
        out.state.pHero = &out.hero;
    }
    out.state.vLoadDynamic(s);
    return !s.bFailed();
}

void takeUnit(Body& b, UnitRead& read) {
    if (!read.has || !b.pUnitDyn) return;
    cssHero* hero = b.pUnitDyn->pHero;
    *b.pUnitDyn = read.state;
    b.pUnitDyn->pHero = hero;
    if (hero) *hero = read.hero;
}

// A list of one component's entries, the count before them: the body's own
// entries (Own::pAt gives entry i, null where the body has none), the
// stored ones beyond them read into scratch entries and dropped.
template <class Own>
struct EntryList {
    using Entry = typename Own::Entry;
    static void dump(const Body& b, cssStream& s) {
        const int n = Own::iCount(b);
        s << " iCount: " << static_cast<int32_t>(n) << "\n";
        for (int i = 0; i < n; ++i) {
            const Entry* e = Own::pAt(const_cast<Body&>(b), i);
            (e ? *e : Entry()).vSave(s);
        }
    }
    static bool read(const Body& b, cssStream& s, int, std::vector<Entry>& out) {
        int32_t n = 0;
        if (!readCount(s, n)) return false;
        const int owned = Own::iCount(b);
        for (int i = 0; i < n; ++i) {
            const Entry* own = i < owned ? Own::pAt(const_cast<Body&>(b), i) : nullptr;
            Entry e = own ? *own : Entry();
            e.vLoad(s);
            if (s.bFailed()) return false;
            if (i < owned) out.push_back(std::move(e));
        }
        return true;
    }
    static void take(Body& b, std::vector<Entry>& read) {
        for (size_t i = 0; i < read.size(); ++i)
            if (Entry* own = Own::pAt(b, static_cast<int>(i))) Own::vTake(*own, read[i]);
    }
    static qel::RecordField<Body> field() { return qel::held<Body, std::vector<Entry>>(&dump, &read, &take); }
};

template <class E>
void takePlain(E& own, E& read) {
    own = read;
}

// The entries that hang a record of their own (a weapon's bubble, a
// shield's jiggle) keep it: its values are taken into it.
template <class E, class R>
void takeKeepingPart(E& own, E& read, std::unique_ptr<R> E::*part) {
    std::unique_ptr<R> kept = std::move(own.*part);
    own = read;
    if (kept && own.*part) *kept = *(own.*part);
    own.*part = std::move(kept);
}

struct Frames {
    using Entry = cssFrameDynamicStats;
    static int iCount(const Body& b) { return static_cast<int>(b.frameStats.size()); }
    static Entry* pAt(Body& b, int i) { return &b.frameStats[static_cast<size_t>(i)]; }
    static void vTake(Entry& own, Entry& read) { takePlain(own, read); }
};
struct Weapons {
    using Entry = cssWeaponDynamicStats;
    static int iCount(const Body& b) { return b.pWeapon ? static_cast<int>(b.pWeapon->ppDynStats.size()) : 0; }
    static Entry* pAt(Body& b, int i) { return b.pWeapon->ppDynStats[static_cast<size_t>(i)].get(); }
    static void vTake(Entry& own, Entry& read) { takeKeepingPart(own, read, &Entry::prBubbleStats); }
};
struct Defences {
    using Entry = cssDefenseDynamicStats;
    static int iCount(const Body& b) {
        return b.pDefence ? static_cast<int>(b.pDefence->ppDefenceDynStats.size()) : 0;
    }
    static Entry* pAt(Body& b, int i) { return b.pDefence->ppDefenceDynStats[static_cast<size_t>(i)].get(); }
    static void vTake(Entry& own, Entry& read) { takeKeepingPart(own, read, &Entry::prJiggleStats); }
};
struct Sensors {
    using Entry = cssSensorDynamicStats;
    static int iCount(const Body& b) { return b.pSensor ? static_cast<int>(b.pSensor->ppSensorRanges.size()) : 0; }
    static Entry* pAt(Body& b, int i) { return &b.pSensor->ppSensorRanges[static_cast<size_t>(i)]; }
    static void vTake(Entry& own, Entry& read) { takePlain(own, read); }
};
struct Engines {
    using Entry = cssEngineDynamicStats;
    static int iCount(const Body& b) { return b.pEngine && b.pEngine->pEngineDynStats ? 1 : 0; }
    static Entry* pAt(Body& b, int) { return b.pEngine->pEngineDynStats.get(); }
    static void vTake(Entry& own, Entry& read) { takePlain(own, read); }
};
struct Plants {
    using Entry = cssPowerPlantDynamicStats;
    static int iCount(const Body& b) { return b.pGenerator && b.pGenerator->pPowerPlant ? 1 : 0; }
    static Entry* pAt(Body& b, int) { return &b.pGenerator->charge; }
    static void vTake(Entry& own, Entry& read) { takePlain(own, read); }
};

// Two lists no body fills any more: always empty when written; stored
// entries are read and dropped.
void dumpReserved(const Body&, cssStream& s) { s << " iCount: " << int32_t{0} << "\n"; }
bool readReserved(const Body&, cssStream& s, int, int32_t& dropped) {
    int32_t n = 0;
    if (!readCount(s, n)) return false;
    for (int i = 0; i < n; ++i) s >> dropped;
    return !s.bFailed();
}
void takeReserved(Body&, int32_t&) {}

// A body with turrets: the turns and queues of their levels.
bool hasTurrets(const Body& b) { return b.pWeapon && !b.pWeapon->turrets.bEmpty(); }
void dumpTurrets(const Body& b, cssStream& s) { b.pWeapon->turrets.vSave(s); }
bool readTurrets(const Body& b, cssStream& s, int, cssTurretLevelsRead& read) {
    return b.pWeapon->turrets.bRead(s, read);
}
void takeTurrets(Body& b, cssTurretLevelsRead& read) { b.pWeapon->turrets.vTake(read); }

const qel::RecordDescription<Body>& DynStatsRecord() {
    static const qel::RecordDescription<Body> d = [] {
        std::vector<qel::RecordField<Body>> fields = {
            qel::held<Body, UnitRead>(&dumpUnit, &readUnit, &takeUnit),
            EntryList<Frames>::field(),
            EntryList<Weapons>::field(),
            EntryList<Defences>::field(),
            EntryList<Sensors>::field(),
            qel::held<Body, int32_t>(&dumpReserved, &readReserved, &takeReserved),
            qel::held<Body, int32_t>(&dumpReserved, &readReserved, &takeReserved),
            EntryList<Engines>::field(),
            EntryList<Plants>::field(),
        };
        for (qel::RecordField<Body>& f : qel::when<Body>(
                 &hasTurrets, {qel::held<Body, cssTurretLevelsRead>(&dumpTurrets, &readTurrets, &takeTurrets)}))
            fields.push_back(std::move(f));
        return qel::RecordDescription<Body>(kDynStatsVersion, std::move(fields));
    }();
    return d;
}
}  // namespace

void cssBodyTransform::vApplyTubes(const std::vector<int32_t>& marks) {
    if (!pWeapon) return;
    const int first = pWeapon->iMountCount - pWeapon->iMineMounts - pWeapon->iTorpedoMounts;
    for (size_t k = 0; k < marks.size() && static_cast<int>(k) < pWeapon->iTorpedoMounts; ++k) {
        BodyNode* tube = pWeapon->ppMounts[static_cast<size_t>(first) + k];
        tube->uDrawFlags = (tube->uDrawFlags & ~1u) | (marks[k] ? 1u : 0u);
    }
}

void cssBodyTransform::vSaveDynStats(cssStream& s) const {
    DynStatsRecord().vDump(*this, s);
    s.vSaveEnd();
}

void cssBodyTransform::vLoadDynStats(cssStream& s) {
    if (!bReadDynStats(s)) s.vSetFailed();
}

bool cssBodyTransform::bReadDynStats(cssStream& s) {
    // The whole record is read before the body takes any of it, the
    // turrets' levels too.
    qel::RecordRead read;
    if (!DynStatsRecord().bRead(*this, s, read)) return false;
    DynStatsRecord().vTake(*this, read);
    if (hasTurrets(*this)) pWeapon->turrets.vPlaceAll(this);
    s.vLoadEnd();
    // The refresh derives what the engine row gives again; the mass and the
    // motion limits stay as the body's own record saved them (a combat speed
    // or a move's limit of the saved tick is not the engine's plain value).
    const float mass = fMass, speed = fTranslationSpeedMax, accel = fTranslationAccelMax;
    const float turn = fRotationSpeedMax, turnAccel = fRotationAccelMax, scaling = fScalingAccelMax;
    vRefreshStats(this, nullptr);
    fMass = mass;
    fTranslationSpeedMax = speed;
    fTranslationAccelMax = accel;
    fRotationSpeedMax = turn;
    fRotationAccelMax = turnAccel;
    fScalingAccelMax = scaling;
    return true;
}

void BodyHash::vBody(const cssBodyTransform* b) { vInt(b ? b->iBodyTransformId : -1); }

void cssBodyTransform::vHashState(BodyHash& h) const {
    h.vInt(iTransformType);
    h.vInt(iBodyTransformId);  // per world (the body serial never restarts)
    h.vVector(TranslationVector);
    const D3DMATRIX& r = RotationMatrix;
    for (float v : {r._11, r._12, r._13, r._21, r._22, r._23, r._31, r._32, r._33}) h.vFloat(v);
    h.vVector(rTranslationSpeed);
    h.vFloat(fHull());
    h.vFloat(pDefence ? pDefence->fGetShieldValue() : 0.0f);
    if (pWeapon)
        for (float c : pWeapon->pfCharge) h.vFloat(c);
    h.vFloat(pGenerator ? pGenerator->charge.fGeneratorCharge : 0.0f);
    h.vInt(iAfterBurner);
    h.vInt(iAfterBurnerRecharge);
    h.vVector(ScaleVector);
    h.vVector(rRotationSpeed);
    h.vFloat(fPowerLevel);
    h.vInt(bIsPoweredup);
    // The missile stock: the frame's missiles and mines, the loaded tubes.
    h.vInt(frameStats.empty() ? -1 : frameStats[0].iNumberOfMissiles);
    h.vInt(frameStats.empty() ? -1 : frameStats[0].iNumberOfMines);
    if (pWeapon) {
        h.vInt(pWeapon->bUseMissiles);
        h.vInt(pWeapon->iNextMissileMount);
        for (const BodyNode* m : pWeapon->ppMounts) h.vInt(m ? static_cast<int32_t>(m->uDrawFlags & 1u) : -1);
    }
    if (const cssBodyComputer* c = pComputer.get()) {
        h.vInt(c->iDoctrine);
        h.vInt(c->iDoctrineWait);
        h.vInt(c->bDoctrineRequest);
        h.vInt(c->iCapture);
        h.vFloat(c->fCaptureAmount);
        h.vInt(c->bIsDisabled);
        h.vFloat(c->fDisabledAmount);
        h.vFloat(c->fUpgradeProgress);
        for (int p = 0; p < 8; ++p) h.vInt(c->aiIsAttacked[p]);
        h.vBody(c->prProximityTarget.get());
        // Whether the proximity check already answered this frame is no
        // state (every frame starts without it): its place holds 0, so that
        // the checksums keep their layout.
        h.vInt(0);
        h.vInt(c->iProximityCountdown);
        if (const stcAIOrder* o = c->pAIOrder.get()) {
            h.vInt(o->iAction);
            h.vInt(o->iMembers);
            h.vInt(o->iTypeBuilt);
            h.vBody(o->prTarget.get());
        }
    }
}
