#include "game/bodies/ship.h"

#include <algorithm>

#include "game/foundation/qelerror.h"
#include "game/foundation/vecmath.h"

namespace {
BodyPlayers& Players() { return qel::Installed<BodyPlayers>::get(); }
BodyEffects& Effects() { return qel::Installed<BodyEffects>::get(); }
}  // namespace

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
    BodyPlayers& players = Players();
    if (owner >= 0 && iTeamId >= 0)
        for (int p = 0; p < players.iPlayerCount() && p < 8; ++p)
            if (players.iTeam(p) == iTeamId) aiScanned[p] = 1;
    iIsHeroShip = (unitType && unitType->pHero && owner >= 0) ? 1 : 0;
    name += "_" + std::to_string(owner) + "_" + std::to_string(iClassSerial);
    std::snprintf(acName, sizeof acName, "%s", name.c_str());
    pGlassNode = cssBodyComponentLookup::pvGetComponent(&model, "GLAS", MESHALIAS_TRANSLUSCENT, 0);
    vUpdWorldMatrix();
    vSetDisplayed(g_BodyTuning.bShips);
    if (counted && owner >= 0 && owner < players.iPlayerCount())
        players.vCountShipBuilt(owner, players.iShipCount(owner) + fleetBonus);
    AllShips().insert(AllShips().begin(), this);
}

cssShip::~cssShip() {
    prSpecialRef.vSet(nullptr);
    auto& all = AllShips();
    auto it = std::find(all.begin(), all.end(), this);
    if (it != all.end()) {
        all.erase(it);
        StuffOut("Ship removed: owner = %d, ID = %d\n", iOwner, iIdentity);
    }
    StuffOut("Ship destroyed: owner = %d, ID = %d\n", iOwner, iIdentity);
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
                if (script >= 0 && Effects().bCreateParticleScript(script, this, false, 1.0f))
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

void cssShip::vClearTheWay() {
    if (!g_BodyTuning.bCapitalPush || !bIsPusher(this)) return;
    const D3DVECTOR& v = rTranslationSpeed;
    const float speed = Magnitude(v);
    if (speed == 0.0f) return;
    BodyPlayers& players = Players();
    for (stcProximity* p = pProximities; p; p = p->pNext) {
        auto* q = dynamic_cast<cssBodyTransform*>(p->prOther);
        if (!q || q->bDestroyed || q->iTransformType != TRANSFORMTYPE_SHIP || bIsPusher(q)) continue;
        if (q->iTeamId != iTeamId && !players.bIsAlly(iOwner, q->iOwner)) continue;
        const float rr = fRadiusMax + q->fRadiusMax;
        if (p->fDist2 > 25.0f * rr * rr) continue;
        D3DVECTOR d = TranslationVector - q->TranslationVector;
        const float len = Magnitude(d);
        if (len == 0.0f) continue;  // lying at the ship's position
        if (len >= 1e-8f) d = d * (1.0f / len);
        if (d.x * v.x + d.y * v.y + d.z * v.z > 0.05f) continue;  // behind the ship
        const cssMission* head = q->pGetMission(0);
        const bool idle = head && (head->iType == MISSION_FREE ||
                                   (head->iType == MISSION_DEFEND && q->iMissionCount() == 1));
        if (!idle) continue;  // (belonging to a formation: built with the formations)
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

void cssShip::vUpd(float dt, D3DMATRIX* frame) {
    if (!g_BodyTuning.bShips || bDestroyed) return;
    vUpdateDamageSmoke();
    vClearTheWay();
    cssBody::vUpd(dt, frame);
    if (bDestroyed) return;
    vUpdMatrix();
    vUpdateBanking();
}

void cssShip::vUpdAliases(float dt) {
    if (!g_BodyTuning.bShips || bDestroyed) return;
    cssBody::vUpdAliases(dt);
}

void cssShip::vUpdateBanking() {
    // Banking of the drawn model is a display setting ("flag_banking", off by
    // default) and never feeds the simulation; the lateral values are cleared
    // every frame.
    fXForce = 0.0f;
    fYForce = 0.0f;
}
