#include "game/bodies/proximityeach.h"
#include "game/bodies/ship.h"

#include <algorithm>
#include <limits>

#include "game/bodies/bodyeffects.h"
#include "game/foundation/qelerror.h"
#include "game/foundation/vecmath.h"
#include "game/scene/motion/radiusceiling.h"
#include "game/scene/motion/sceneconfig.h"
#include "platform/math/detm.h"

int32_t cssShip::iShipCounter = 0;

std::vector<cssShip*>& cssShip::AllShips() {
    static std::vector<cssShip*> list;
    return list;
}

cssShip::cssShip(const cssBodyModel* model, cssUnitType* unitType, int owner, int)
    : cssBody(model, unitType, owner, 1, D3DVECTOR(0, 0, 0), D3DVECTOR(0, 0, 1)) {
    vConstruct(unitType, owner, true, 1);
}

cssShip::cssShip(const cssBodyModel* model, cssUnitType* unitType, int owner, const D3DVECTOR& position,
                 const D3DVECTOR& facing, int registerFlag, int statisticsFlag)
    : cssBody(model, unitType, owner, registerFlag, position, facing) {
    vConstruct(unitType, owner, registerFlag && statisticsFlag, 0);
}

void cssShip::vConstruct(cssUnitType* unitType, int owner, bool counted, int fleetBonus) {
    iTransformType = TRANSFORMTYPE_SHIP;
    iClassSerial = iShipCounter++;
    PlayerTable& players = Players_Table();
    if (owner >= 0 && iTeamId >= 0)
        for (int p = 0; p < players.iPlayerCount() && p < 8; ++p)
            if (players.iTeam(p) == iTeamId) aiScanned[p] = 1;
    iIsHeroShip = (unitType && unitType->pHero && owner >= 0) ? 1 : 0;
    // A hero design built by its owner: the owner's design is taken (no
    // longer open to the hero choice) and the ship carries it.
    if (iIsHeroShip)
        if (cssHero* design = Players_Research().prFindDesign(owner, unitType->pHero->iHeroId)) {
            design->iIsAvailable = 0;
            if (pUnitDyn) pUnitDyn->pHero = design;
        }
    name += '_';
    name += std::to_string(owner);
    name += '_';
    name += std::to_string(iClassSerial);
    std::snprintf(acName, sizeof acName, "%s", name.c_str());
    pGlassNode = cssBodyComponentLookup::pvGetComponent(&model, "GLAS", MESHALIAS_TRANSLUSCENT, 0);
    vUpdWorldMatrix();
    vSetDisplayed(g_BodySettings.bShips);
    PlayerStatistics& statistics = Players_Statistics();
    if (counted && owner >= 0 && owner < players.iPlayerCount())
        statistics.vCountShipBuilt(owner, statistics.iShipCount(owner) + fleetBonus);
    AllShips().insert(AllShips().begin(), this);
}

cssShip::~cssShip() {
    // Out of its player first: no player list keeps a deleted ship.
    Players_Units().vRemoveBody(iOwner, this, 0);
    prSpecialRef.vSet(nullptr);
    auto& all = AllShips();
    auto it = std::find(all.begin(), all.end(), this);
    if (it != all.end()) {
        all.erase(it);
        StuffOut("Ship removed: owner = %d, ID = %d", iOwner, iIdentity);
    }
    StuffOut("Ship destroyed: owner = %d, ID = %d", iOwner, iIdentity);
}

void cssShip::vOnDestroy() {
    cssBody::vOnDestroy();
    prSpecialRef.vSet(nullptr);
    for (int32_t& slot : aiEffectScripts) slot = -1;
}

void cssShip::vOnDestroyedTurn() {
    vRotate(D3DVECTOR(-rDestroyAngles.x, -rDestroyAngles.y, rDestroyAngles.z));
}

int cssShip::iSmokeScript(int slot) const {
    if (slot < 0 || slot > 4) return -1;
    const int cls = iGetUnitClass(), type = iGetUnitType();
    int base;
    if (cls == SHIP_FIGHTER)
        base = 3;
    else if (cls == SHIP_CORVETTE)
        base = 44;
    else if (cls == SHIP_CAPITAL) {
        if (type == DESTROYER || type == DESTROYER2)
            base = 49;
        else if (type == LIGHT_CARRIER || type == LIGHT_CARRIER2)
            base = 59;
        else if (type == BATTLE_CRUISER || type == BATTLE_CRUISER2)
            base = 64;
        else if (type == DREADNAUGHT)
            base = iRaceId == 2 ? 84 : iRaceId == 3 ? 89 : 94;
        else
            return -1;
    } else {
        base = 8;
    }
    return base + slot;
}

void cssShip::vUpdateDamageSmoke() {
    const float h = fHull(), m = fMaxHull();
    const bool want[3] = {m * 0.75f > h, h < m * 0.5f, m * 0.25f > h};
    for (int slot = 0; slot < 3; ++slot) {
        if (want[slot]) {
            if (aiEffectScripts[slot] < 0) {
                const int script = iSmokeScript(slot);
                if (script >= 0 && Body_Effects().bCreateParticleScript(script, this, false, 1.0f))
                    aiEffectScripts[slot] = script;
            }
        } else {
            aiEffectScripts[slot] = -1;
        }
    }
}

namespace {
bool bIsPusher(const cssBodyTransform* b) {
    return b->iGetUnitClass() == SHIP_CAPITAL || b->iGetUnitType() == CARGO1 || b->iGetUnitType() == CARGO2;
}
}  // namespace

bool cssShip::bMakesWayFor(cssBodyTransform* q) const {
    const cssMission* head = q->iMissionCount() > 0 ? q->pGetMission(0) : nullptr;
    if (!head) return false;
    if (head->iType == MISSION_FREE) return true;
    const cssMission* second = q->iMissionCount() > 1 ? q->pGetMission(1) : nullptr;
    if (head->iType == MISSION_DEFEND && !second) return true;
    const bool belongs = head->iType == MISSION_BELONG ||
                         (head->iType == MISSION_DEFEND && second && second->iType == MISSION_BELONG);
    if (!belongs) return false;
    // A member steps aside while its formation is a docking group or idle,
    // unless the formation is gathering on this very ship.
    cssBodyTransform* formation = q->prGetParent(0);
    if (!formation) return false;
    const cssMission* formationHead = formation->iMissionCount() > 0 ? formation->pGetMission(0) : nullptr;
    if (formation->iGetFormationUsage() != 1 && !(formationHead && formationHead->iType == MISSION_FREE)) return false;
    for (const cssMission& m : formation->Missions())
        for (const cssOrder& o : m.orders)
            for (const cssCommand& c : o.commands)
                if (c.iType == COMMAND_COLOCATE && pCommandTarget(c) == this) return false;
    return true;
}

void cssShip::vClearTheWay() {
    if (!g_BodySettings.bCapitalPush || !bIsPusher(this)) return;
    const D3DVECTOR& v = rTranslationSpeed;
    const float speed = Magnitude(v);
    if (speed == 0.0f) return;
    PlayerTable& players = Players_Table();
    // Within a tick, a record farther than five times the ship's reach with
    // the tick's largest radius (the radius ceiling) holds no ship near
    // enough to push: it is passed over on its own distance, its body unread.
    const float ceiling = Transform_fRadiusCeiling();
    float far2 = std::numeric_limits<float>::infinity();
    if (ceiling >= 0.0f) {
        const float reach = (fRadiusMax < 0.0f ? -fRadiusMax : fRadiusMax) + ceiling;
        far2 = 25.0f * reach * reach;
    }
    // The list read from the ship's side-by-side copy, a batch at a time, the
    // near records gathered and their neighbours' kinds fetched ahead.
    constexpr int kBatch = 64;
    stcProximityItem batch[kBatch];
    ProximityWalk walk(*this);
    const stcProximityItem* run = nullptr;
    for (int n; (n = walk.iNextRun(run, batch, kBatch)) > 0;) {
        int keep[kBatch];
        int kept = 0;
        for (int m = 0; m < n; ++m) {
            keep[kept] = m;
            kept += static_cast<int>(run[m].prOther != nullptr) & static_cast<int>(!(run[m].fDist2 > far2));
        }
        for (int i = 0; i < kept; ++i) __builtin_prefetch(&run[keep[i]].prOther->iTransformType);
        for (int i = 0; i < kept; ++i) {
            const stcProximityItem* p = &run[keep[i]];
            // Only ships are pushed, and a ship is a body transform: its kind
            // tells it without a type test (the walk runs every tick).
            cssWorldTransform* w = p->prOther;
            if (!w || w->iTransformType != TRANSFORMTYPE_SHIP) continue;
            auto* q = static_cast<cssBodyTransform*>(w);
            // The tests only read: the distance first, the unit class after.
            const float rr = fRadiusMax + q->fRadiusMax;
            if (p->fDist2 > 25.0f * rr * rr || q->bDestroyed || bIsPusher(q)) continue;
            if (q->iTeamId != iTeamId && !players.bIsAlly(iOwner, q->iOwner)) continue;
            D3DVECTOR d = TranslationVector - q->TranslationVector;
            const float len = Magnitude(d);
            if (len == 0.0f) continue;  // lying at the ship's position
            if (len >= 1e-8f) d = d * (1.0f / len);
            if (d.x * v.x + d.y * v.y + d.z * v.z > 0.05f) continue;  // behind the ship
            if (!bMakesWayFor(q)) continue;
            // A zero distance would divide by zero: such a ship was passed over above.
            const float k = p->fDist2 / (rr * rr);
            if (k == 0.0f) continue;
            D3DVECTOR pushed = d * (-(speed / k));
            const float limit = std::max(q->fTranslationSpeedMax / 5.0f, fTranslationSpeedMax);
            const float plen = Magnitude(pushed);
            if (plen > limit && plen >= 1e-8f) pushed = pushed * (limit / plen);
            q->rTranslationSpeed = pushed;
        }
    }
}

void cssShip::vReattachPod() {
    const int type = iGetUnitType();
    if (type != TROOP_TRANSPORT_POD && type != TROOP_TRANSPORT2_POD) return;
    if (cssBodyTransform* transport = prSpecialRef.get()) {
        if (!transport->bDestroyed) return;
        // Its transport is gone: the pod goes home once.
        prSpecialRef.vSet(nullptr);
        prGiveMission(MISSION_REATTACH, nullptr, nullptr, nullptr, 1, 1);
        return;
    }
    if (prFindMission(MISSION_EXTRACT_ARTIFACT) || prFindMission(MISSION_REATTACH) || prFindMission(MISSION_BOARD) ||
        prFindCommand(COMMAND_STEAL))
        return;
    prGiveMission(MISSION_REATTACH, nullptr, nullptr, nullptr, 1, 1);
}

void cssShip::vAutoLevel(float dt) {
    if (!g_BodySettings.bAutoYup || !auto_yup || g_BodySettings.bScenarioEditMode || pDockedIn) return;
    const cssMission* head = iMissionCount() > 0 ? pGetMission(0) : nullptr;
    if (!head || (head->iType != MISSION_FREE && head->iType != MISSION_DEFEND) || iMissionCount() > 1) return;
    vTurnLevel(this, dt);
}

bool cssShip::bFreeAngles() const {
    if (prFindCurrentMission(MISSION_ATTACK) || prFindMission(MISSION_HARVEST)) return true;
    // The formation's attack frees its members; its harvest escort frees its leader.
    cssBodyTransform* formation = const_cast<cssShip*>(this)->prGetParent(0);
    if (!formation) return false;
    if (formation->prFindCurrentMission(MISSION_ATTACK)) return true;
    return formation->prFindCurrentMission(MISSION_ESCORT_HARVEST) && formation->pGetMemberAt(0) == this;
}

void cssShip::vCaptureAlert() {
    if (!pComputer || pComputer->iCapture != 1) return;
    Proximity_vEach(*this, [&](const stcProximityItem& p) {
        const auto* other = dynamic_cast<const cssBodyTransform*>(p.prOther);
        if (!other || other->bDestroyed || other->iTeamId == -1 || other->iTeamId == iTeamId || !other->bHasSensor())
            return;
        const float s = other->fSensorRange();
        if (s * s / 2.0f > p.fDist2) pComputer->iCapture = 2;
    });
}

void cssShip::vUpd(float dt, D3DMATRIX* frame) {
    if (!g_BodySettings.bShips || bDestroyed) return;
    vUpdateDamageSmoke();
    vClearTheWay();
    vReattachPod();
    vCaptureAlert();
    vRespondToContacts();
    if (bDestroyed) return;
    vAutoLevel(dt);
    // Attacking and harvesting ships turn without the angle limits this step.
    {
        FreeAnglesScope freeAngles(bFreeAngles());
        cssBody::vUpd(dt, frame);
    }
    if (bDestroyed) return;
    vUpdMatrix();
    vUpdateBanking();
}

void cssShip::vUpdAliases(float dt) {
    if (!g_BodySettings.bShips || bDestroyed) return;
    cssBody::vUpdAliases(dt);
}

float cssShip::fBankingChannel(float history[32], int32_t& direction, float value, float sample, float max,
                               float factor) {
    float sum = 0.0f;
    bool allZero = true;
    for (int i = 0; i < 32; ++i) {
        sum += history[i];
        if (history[i] != 0.0f) allZero = false;
    }
    const float mean = (sample + sum) / 33.0f;
    // A reversal: the new sample counts as 0 (the mean keeps it).
    if ((value < 0.0f && direction > 0) || (value > 0.0f && direction < 0)) sample = 0.0f;
    if (allZero) direction = 0;
    if (sample != 0.0f) direction = value < 0.0f ? -1 : 1;
    const float signedMax = direction < 0 ? -max : max;
    for (int i = 0; i < 31; ++i) history[i] = history[i + 1];
    history[31] = sample;
    return -(mean * mean * signedMax) * factor;
}

namespace {
float fClampTo(float v, float limit) {
    const float l = limit < 0.0f ? -limit : limit;
    const float a = v < 0.0f ? -v : v;
    return a <= l ? v : (v < 0.0f ? -l : l);
}
}  // namespace

void cssShip::vUpdateBanking() {
    // Banking turns the drawn model only: the ship's own rotation (and so the
    // simulation) never sees it.
    const BodySettings& t = g_BodySettings;
    if (t.bBanking && t.fBankingMaxRoll != 0.0f) {
        const float yaw = rRotationSpeed.y;
        // A ship that cannot turn has no turn to bank into.
        const float turn = fRotationSpeedMax != 0.0f ? (yaw < 0.0f ? -yaw : yaw) / fRotationSpeedMax : 0.0f;
        const float side = std::min(fXForce < 0.0f ? -fXForce : fXForce, 1.0f);
        const float r1 = fBankingChannel(fYBankingOldRot, iBankingDirRot, yaw, turn, t.fBankingMaxRoll,
                                         t.fBankingFactorRot);
        const float r2 = fBankingChannel(fYBankingOldAv, iBankingDirAv, fXForce, side, t.fBankingMaxRoll,
                                         t.fBankingFactorAv);
        const float r3 = fBankingChannel(fYBankingOldAvX, iBankingDirAvX, fXForce, side, t.fBankingMaxPitch,
                                         t.fBankingFactorAvX);
        const float roll = r1 + r2;
        rBankAngles = D3DVECTOR(fClampTo(r3, t.fBankingMaxYaw), fClampTo(roll, t.fBankingMaxYaw),
                                fClampTo(roll, t.fBankingMaxRoll));
        const cssRotation bank(D3DVECTOR(-rBankAngles.x, -rBankAngles.y, rBankAngles.z));
        bank.vInverseRotateVectorRec(&WorldMatrix);
    }
    fXForce = 0.0f;
    fYForce = 0.0f;
}
