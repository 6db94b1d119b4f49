// The dynamic-stats record of a body (version 1): the body's own copies of
// its unit type's rows, component by component, each list with its count.
#include "game/bodies/body.h"
#include "game/bodies/defences.h"
#include "game/bodies/sensors.h"
#include "game/bodies/weapons.h"
#include "game/foundation/qelerror.h"

namespace {
constexpr int kDynStatsVersion = 1;
// No unit type lists more entries than this; a larger stored count is a
// damaged record.
constexpr int32_t kMaxEntries = 256;

bool readCount(cssStream& s, int32_t& n) {
    s >> n;
    if (s.bFailed()) return false;
    if (n < 0 || n > kMaxEntries) {
        WarningMessage(__FILE__, __LINE__, ERR_MESSAGE, 0, "Saved game: bad dynamic-stats count %d", n);
        return false;
    }
    return true;
}

// Reads n stored entries into the body's own (as many as it has), the rest
// into scratch records that are dropped.
template <class Block, class Own>
bool readList(cssStream& s, Own&& own, int owned) {
    int32_t n = 0;
    if (!readCount(s, n)) return false;
    for (int i = 0; i < n; ++i) {
        Block* target = i < owned ? own(i) : nullptr;
        Block scratch;
        (target ? *target : scratch).vLoad(s);
        if (s.bFailed()) return false;
    }
    return true;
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
    s << static_cast<int32_t>(kDynStatsVersion) << "\n";
    s << " prBodyDynStats: " << static_cast<int32_t>(pUnitDyn ? 1 : 0) << "\n";
    if (pUnitDyn) pUnitDyn->vSaveDynamic(s);
    s << " iCount: " << static_cast<int32_t>(frameStats.size()) << "\n";
    for (const cssFrameDynamicStats& f : frameStats) f.vSave(s);
    const int weapons = pWeapon ? static_cast<int>(pWeapon->ppDynStats.size()) : 0;
    s << " iCount: " << static_cast<int32_t>(weapons) << "\n";
    for (int i = 0; i < weapons; ++i) {
        const cssWeaponDynamicStats* w = pWeapon->ppDynStats[static_cast<size_t>(i)].get();
        (w ? *w : cssWeaponDynamicStats()).vSave(s);
    }
    const int defences = pDefence ? static_cast<int>(pDefence->ppDefenceDynStats.size()) : 0;
    s << " iCount: " << static_cast<int32_t>(defences) << "\n";
    for (int i = 0; i < defences; ++i) pDefence->ppDefenceDynStats[static_cast<size_t>(i)]->vSave(s);
    const int sensors = pSensor ? static_cast<int>(pSensor->ppSensorRanges.size()) : 0;
    s << " iCount: " << static_cast<int32_t>(sensors) << "\n";
    for (int i = 0; i < sensors; ++i) pSensor->ppSensorRanges[static_cast<size_t>(i)].vSave(s);
    s << " iCount: " << int32_t{0} << "\n";
    s << " iCount: " << int32_t{0} << "\n";
    const bool engine = pEngine && pEngine->pEngineDynStats;
    s << " iCount: " << static_cast<int32_t>(engine ? 1 : 0) << "\n";
    if (engine) pEngine->pEngineDynStats->vSave(s);
    const bool plant = pGenerator && pGenerator->pPowerPlant;
    s << " iCount: " << static_cast<int32_t>(plant ? 1 : 0) << "\n";
    if (plant) pGenerator->charge.vSave(s);
    // A body with turrets: the turns and queues of their levels.
    if (pWeapon && !pWeapon->turrets.bEmpty()) pWeapon->turrets.vSave(s);
    s.vSaveEnd();
}

void cssBodyTransform::vLoadDynStats(cssStream& s) {
    if (!bReadDynStats(s)) s.vSetFailed();
}

bool cssBodyTransform::bReadDynStats(cssStream& s) {
    int32_t v = 0, has = 0;
    s >> v;
    if (s.bFailed()) return false;
    bCheckSaveVersion(v, kDynStatsVersion);
    s >> has;
    if (s.bFailed()) return false;
    if (has) {
        cssUnitState scratch;
        (pUnitDyn ? *pUnitDyn : scratch).vLoadDynamic(s);
    }
    if (!readList<cssFrameDynamicStats>(s, [&](int i) { return &frameStats[static_cast<size_t>(i)]; },
                                        static_cast<int>(frameStats.size())))
        return false;
    const int weapons = pWeapon ? static_cast<int>(pWeapon->ppDynStats.size()) : 0;
    if (!readList<cssWeaponDynamicStats>(s, [&](int i) { return pWeapon->ppDynStats[static_cast<size_t>(i)].get(); },
                                         weapons))
        return false;
    const int defences = pDefence ? static_cast<int>(pDefence->ppDefenceDynStats.size()) : 0;
    if (!readList<cssDefenseDynamicStats>(
            s, [&](int i) { return pDefence->ppDefenceDynStats[static_cast<size_t>(i)].get(); }, defences))
        return false;
    const int sensors = pSensor ? static_cast<int>(pSensor->ppSensorRanges.size()) : 0;
    if (!readList<cssSensorDynamicStats>(s, [&](int i) { return &pSensor->ppSensorRanges[static_cast<size_t>(i)]; },
                                         sensors))
        return false;
    for (int reserved = 0; reserved < 2; ++reserved) {
        int32_t n = 0;
        if (!readCount(s, n)) return false;
        for (int i = 0; i < n; ++i) {
            int32_t dropped = 0;
            s >> dropped;
        }
    }
    const int engines = pEngine && pEngine->pEngineDynStats ? 1 : 0;
    if (!readList<cssEngineDynamicStats>(s, [&](int) { return pEngine->pEngineDynStats.get(); }, engines))
        return false;
    const int plants = pGenerator && pGenerator->pPowerPlant ? 1 : 0;
    if (!readList<cssPowerPlantDynamicStats>(s, [&](int) { return &pGenerator->charge; }, plants)) return false;
    if (pWeapon && !pWeapon->turrets.bEmpty()) {
        if (!pWeapon->turrets.bLoad(s)) return false;
        pWeapon->turrets.vPlaceAll(this);
    }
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
