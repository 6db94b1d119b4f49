#include "game/bodies/mine.h"
#include "game/scene/motion/radiusceiling.h"

#include <algorithm>
#include <cstring>

#include "game/bodies/bodyeffects.h"
#include "game/bodies/bodykinds.h"
#include "game/bodies/bodylisthook.h"
#include "game/bodies/bodyworld.h"
#include "game/bodies/effectbodies.h"
#include "game/bodies/playerunits.h"
#include "game/bodies/servers.h"
#include "game/foundation/qelerror.h"
#include "game/foundation/vecmath.h"
#include "game/scene/motion/missionservices.h"
#include "game/scene/motion/movejournal.h"
#include "game/tables/tables.h"
#include "platform/math/detm.h"

int32_t cssMineGroup::iGroupCounter = 0;
int32_t cssMine::iMineCounter = 0;

namespace {

// The mine groups' marker among the effect objects' "Scanner" section.
constexpr int kMineGroupScannerObject = 2;
// A contact of at least this level (boxes touching) sets a mine off.
constexpr int32_t kMineContactLevel = 4;
// The blast of a mine whose unit type names no mine weapon.
constexpr float kPlainMineBlast = 100.0f;
// A mine ignores what lies farther than this many times the two radii.
constexpr float kMineReachFactor = 100.0f;
// The dynamic stat of a laying body that strengthens its mines.
constexpr int kMineBonusStat = 10;
// A mine's remembered view: the chase view (mode 3), eight times as far out
// as a body's default.
constexpr int32_t kMineCameraMode = 3;
constexpr float kMineCameraFactor = 8.0f;

void vPlaceMineBody(cssWorldTransform& t, const D3DVECTOR& position) {
    vSetPosition(t, position);
    t.rPositionOld = position;
    t.vUpdTranslationMatrix();
}

// A body's collision findings emptied: no contacts, no proximities.
void vForgetMineCollisions(cssWorldTransform* b) {
    b->vResetContacts();
    b->vClearProximities();
    b->pPassHead = b->pPassTail = nullptr;
    b->pPassItems = nullptr;
    b->iPassItems = 0;
}

int32_t iMineMissionType(const cssTransformAI& t) {
    const cssMission* m = t.iMissionCount() > 0 ? t.pGetMission(0) : nullptr;
    return m ? m->iType : MISSION_NONE;
}

// The first command of the mission's current order; null when it has none.
cssCommand* pMineFirstCommand(const cssMission* m) {
    if (!m || m->orders.empty() || m->orders[0].commands.empty()) return nullptr;
    return &m->orders[0].commands[0];
}

// The first weapon of the unit type's slots of the mine kind; null when none.
const cssWeaponStats* pMineWeapon(const cssUnitType* type) {
    if (!type) return nullptr;
    for (const cssWeaponSlot& slot : type->aWeaponSlots)
        if (slot.pWeapon && slot.pWeapon->iType == WEAPON_MINE) return slot.pWeapon;
    return nullptr;
}

}  // namespace

// --- The group -----------------------------------------------------------------------------------

std::vector<cssMineGroup*>& cssMineGroup::GroupList() {
    static std::vector<cssMineGroup*> list;
    return list;
}

cssMineGroup* cssMineGroup::pHolderOf(const cssBodyTransform* body) {
    if (!body || body->iTransformType != TRANSFORMTYPE_MINE) return nullptr;
    const auto* mine = dynamic_cast<const cssMine*>(body);
    return mine && mine->pPlace ? mine->pPlace->pGroup : nullptr;
}

cssMineGroup* cssMineGroup::pGroupAround(const D3DVECTOR& point) {
    for (cssMineGroup* g : GroupList())
        if (!g->bDestroyed && point.x > g->fMinX && point.x < g->fMaxX && point.y > g->fMinY && point.y < g->fMaxY &&
            point.z > g->fMinZ && point.z < g->fMaxz)
            return g;
    return nullptr;
}

cssMineGroup* cssMineGroup::pGroupOn(const cssWorldTransform* body) {
    if (!body) return nullptr;
    for (cssMineGroup* g : GroupList())
        if (!g->bDestroyed && g->prAttached.get() == body) return g;
    return nullptr;
}

cssMineGroup::cssMineGroup(const cssBodyModel* model, cssUnitType* unitType, const D3DVECTOR& position)
    : cssBody(model, unitType, -1, 1, D3DVECTOR(0.0f, 0.0f, 0.0f), D3DVECTOR(0.0f, 0.0f, 1.0f)) {
    iTransformType = TRANSFORMTYPE_MINEGROUP;
    iGroupId = iGroupCounter++;
    bIsClickable = 0;
    acName[0] = '\0';
    vPlaceMineBody(*this, position);
    vUpdWorldMatrix();
    GroupList().insert(GroupList().begin(), this);
}

cssMineGroup::cssMineGroup() : cssMineGroup(MineGroup_pSharedModel(), nullptr, D3DVECTOR(0.0f, 0.0f, 0.0f)) {}

cssMineGroup::~cssMineGroup() {
    prAttached.vSet(nullptr);
    vDropPlaces();
    vLeaveList();
    StuffOut("Mine Group destroyed: owner = %d, ID = %d", iOwner, iIdentity);
}

void cssMineGroup::vLeaveList() {
    auto& list = GroupList();
    auto it = std::find(list.begin(), list.end(), this);
    if (it == list.end()) return;
    list.erase(it);
    StuffOut("Mine Group removed: owner = %d, ID = %d", iOwner, iIdentity);
}

void cssMineGroup::vDropPlaces() {
    // Taken first: a mine's destruction frees its place through the list.
    std::vector<std::unique_ptr<MinePlace>> dropped;
    dropped.swap(places);
    for (const std::unique_ptr<MinePlace>& p : dropped) {
        cssMine* mine = p->pMine();
        p->mine.vSet(nullptr);
        if (!mine) continue;
        mine->pPlace = nullptr;
        if (!mine->bDestroyed) mine->bDestroy(false);
    }
}

void cssMineGroup::vOnDestroy() {
    cssBody::vOnDestroy();
    // The field goes with its mines.
    vDropPlaces();
    prAttached.vSet(nullptr);
}

MinePlace* cssMineGroup::pAddPlace(const D3DVECTOR& point) {
    auto place = std::make_unique<MinePlace>();
    place->rOffset = point - TranslationVector;
    place->pGroup = this;
    places.push_back(std::move(place));
    return places.back().get();
}

bool cssMineGroup::bAddMine(const cssBodyModel* model, cssUnitType* unitType, float x, float y, float z,
                            cssBodyTransform* layer) {
    for (const std::unique_ptr<MinePlace>& p : places) {
        if (p->pMine()) continue;
        new cssMine(model, unitType, iOwner, D3DVECTOR(x, y, z), p.get(), layer);
        vGatherMines();
        iIsComplete = 1;
        return true;
    }
    return false;
}

void cssMineGroup::vGatherMines() {
    // Newest first: the mine of the last place nearest the head, the field
    // right after its first mine.
    auto& all = AllBodyTransforms();
    std::vector<cssBodyTransform*> mines;
    for (auto it = places.rbegin(); it != places.rend(); ++it)
        if (cssMine* mine = (*it)->pMine()) {
            auto at = std::find(all.begin(), all.end(), mine);
            if (at == all.end()) continue;
            all.erase(at);
            mines.push_back(mine);
        }
    auto self = std::find(all.begin(), all.end(), this);
    if (self == all.end()) {
        all.insert(all.begin(), mines.begin(), mines.end());
    } else {
        all.insert(self, mines.begin(), mines.end());
    }
    Bodies_vNoteListChanged();
}

void cssMineGroup::vFill(const cssBodyModel* model, cssUnitType* unitType, bool relative) {
    // The list does not grow while it is filled.
    for (size_t i = 0; i < places.size(); ++i) {
        MinePlace* p = places[i].get();
        if (p->pMine()) continue;
        D3DVECTOR at = TranslationVector;
        if (relative) {
            const D3DVECTOR& s = ScaleVector;
            at = D3DVECTOR(s.x != 0.0f ? p->rOffset.x / s.x : 0.0f, s.y != 0.0f ? p->rOffset.y / s.y : 0.0f,
                           s.z != 0.0f ? p->rOffset.z / s.z : 0.0f);
        }
        new cssMine(model, unitType, iOwner, at, p, nullptr);
    }
    iIsComplete = 1;
}

void cssMineGroup::vAttachTo(cssBodyTransform* body) {
    prAttached.vSet(body);
    if (!body) {
        rOffset = D3DVECTOR(0.0f, 0.0f, 0.0f);
        return;
    }
    // The centre in the body's frame: the inverse turn of the difference.
    const D3DVECTOR d = TranslationVector - body->TranslationVector;
    const D3DMATRIX& r = body->RotationMatrix;
    rOffset = D3DVECTOR(d.x * r._11 + d.y * r._12 + d.z * r._13, d.x * r._21 + d.y * r._22 + d.z * r._23,
                        d.x * r._31 + d.y * r._32 + d.z * r._33);
}

void cssMineGroup::vLayOutPlaces() {
    const D3DVECTOR centre((fMinX + fMaxX) * 0.5f, (fMinY + fMaxY) * 0.5f, (fMinZ + fMaxz) * 0.5f);
    const D3DVECTOR half((fMaxX - fMinX) * 0.5f, (fMaxY - fMinY) * 0.5f, (fMaxz - fMinZ) * 0.5f);
    vPlaceMineBody(*this, centre);
    if (half.x > 0.0f && half.y > 0.0f && half.z > 0.0f) vSetScaleXYZ(half.x, half.y, half.z);
    vUpdWorldMatrix();
    const int density = std::clamp(iDensity, 1, 8);
    if (iPattern == kPatternAroundBody) {
        // Rings in the plane of the box's X and Z about the centre, every
        // ring one step further out; a ring of k places at step k.
        for (int ring = 1; ring <= density; ++ring) {
            const float f = static_cast<float>(ring) / static_cast<float>(density + 1);
            const int n = 4 * ring;
            for (int k = 0; k < n; ++k) {
                const float a = 6.2831855f * static_cast<float>(k) / static_cast<float>(n);
                pAddPlace(centre + D3DVECTOR(f * half.x * detm::cosf(a), 0.0f, f * half.z * detm::sinf(a)));
            }
        }
        return;
    }
    // A grid of the box, density places along each axis (one in the middle
    // for a density of 1).
    for (int i = 0; i < density; ++i)
        for (int j = 0; j < density; ++j)
            for (int k = 0; k < density; ++k) {
                const auto at = [density](float lo, float hi, int n) {
                    return density == 1 ? (lo + hi) * 0.5f
                                        : lo + (hi - lo) * static_cast<float>(n) / static_cast<float>(density - 1);
                };
                pAddPlace(D3DVECTOR(at(fMinX, fMaxX, i), at(fMinY, fMaxY, j), at(fMinZ, fMaxz, k)));
            }
}

int cssMineGroup::iMineCount() const {
    int n = 0;
    for (const std::unique_ptr<MinePlace>& p : places)
        if (p->pMine()) ++n;
    return n;
}

void cssMineGroup::vUpd(float dt, D3DMATRIX* frame) {
    if (bDestroyed) return;
    // Riding on a body: its place turned with it; the group dies with it.
    if (prAttached.get()) {
        cssBodyTransform* body = prAttached.get();
        if (body->bDestroyed) {
            prAttached.vSet(nullptr);
            const D3DVECTOR none(0.0f, 0.0f, 0.0f);
            cssBodySystems::iDestroyed(this, &none, 0.0f, nullptr);
            return;
        }
        D3DVECTOR turned;
        vRotateVector(*body, turned, rOffset);
        vPlaceMineBody(*this, body->TranslationVector + turned);
    }
    if (!iIsComplete) return;
    // The last mine gone and nobody laying more: the field ends (its
    // update still runs to the end of this tick).
    if (iMineCount() == 0 && iDeploying == 0) bDestroy(false);
    if (iMineMissionType(*this) != MISSION_FREE) {
        cssBody::vUpd(dt, frame);
        for (const std::unique_ptr<MinePlace>& p : places) {
            cssMine* mine = p->pMine();
            if (!mine || mine->bDestroyed || mine->iIsStarted || mine->iIsMoved || mine->pCurrentCommand()) continue;
            vForgetMineCollisions(mine);
            D3DVECTOR turned;
            vRotateVector(*this, turned, p->rOffset);
            vPlaceMineBody(*mine, TranslationVector + turned);
        }
    }
    // The idle mines learn what the group touches: each is tested against
    // it, and updates after the group.
    std::vector<cssBodyTransform*> touching;
    for (stcContact* c = pContacts; c; c = c->pNext)
        if (auto* other = dynamic_cast<cssBodyTransform*>(c->prOther); other && !other->bDestroyed)
            touching.push_back(other);
    if (!touching.empty()) {
        BehaviourWorld& world = Behaviour_World();
        for (cssBodyTransform* other : touching)
            for (size_t i = 0; i < places.size(); ++i) {
                cssMine* mine = places[i]->pMine();
                if (!mine || mine->iIsStarted || mine->bDestroyed || iMineMissionType(*mine) != MISSION_FREE)
                    continue;
                // The test is forced: a mine at home takes no part in the
                // collision pass, and is collidable only while it is made.
                const int32_t collidable = mine->IsCollidable;
                mine->IsCollidable = 1;
                Body_PairTests().bTestPair(mine, other);
                mine->IsCollidable = collidable;
                // (A world without a list of levels keeps the order of its
                // bodies: the mine goes right after the group there.)
                const int level = world.iLevel(this);
                if (level >= 0)
                    world.vMove(mine, level + 1);
                else
                    world.vAttach(mine, this);
            }
    }
    vUpdMatrix();
}

void cssMineGroup::vHashState(BodyHash& h) const {
    cssBody::vHashState(h);
    h.vInt(iGroupId);
    h.vInt(iDeploying);
    h.vInt(iIsComplete);
    h.vInt(static_cast<int32_t>(places.size()));
    for (const std::unique_ptr<MinePlace>& p : places) {
        const cssMine* mine = p->pMine();
        h.vInt(mine ? mine->iBodyTransformId : -1);
        h.vVector(p->rOffset);
    }
    h.vVector(rOffset);
    h.vBody(prAttached.get());
}

// --- The mine ------------------------------------------------------------------------------------

std::vector<cssMine*>& cssMine::MineList() {
    static std::vector<cssMine*> list;
    return list;
}

cssMine::cssMine(const cssBodyModel* model, cssUnitType* unitType, int owner, const D3DVECTOR& position,
                 MinePlace* place, cssBodyTransform* layer)
    : cssBody(model, unitType, owner, 1, D3DVECTOR(0.0f, 0.0f, 0.0f), D3DVECTOR(0.0f, 0.0f, 1.0f)) {
    iTransformType = TRANSFORMTYPE_MINE;
    iMineId = iMineCounter++;
    bIsClickable = 1;
    IsCollidable = 0;
    vForgetMineCollisions(this);
    vAppendNameNumber(iMineId);
    cssMineGroup* group = place ? place->pGroup : nullptr;
    if (group && layer) {
        if (layer->pComputer) {
            const float bonus = layer->pComputer->fGetStat(kMineBonusStat);
            if (bonus != 0.0f) fBonus = bonus;
        }
        // Out of the layer's "MINE" mesh first: the deployed command takes
        // the mine along the layer's launch line, then it heads home.
        auto* layerBody = dynamic_cast<cssBody*>(layer);
        const std::vector<BodyNode*> meshes =
            layerBody ? cssBodyComponentLookup::ppvGetMeshes(&layerBody->model, "MINE", 0xFFFFFFFFu)
                      : std::vector<BodyNode*>{};
        D3DVECTOR at = layer->TranslationVector;
        const BodyNode* chute = !meshes.empty() ? meshes.front() : nullptr;
        D3DVECTOR centre(0.0f, 0.0f, 0.0f), extents(0.0f, 0.0f, 0.0f);
        if (chute) {
            centre = (chute->rMin + chute->rMax) * 0.5f;
            extents = chute->rMax - chute->rMin;
            D3DVECTOR turned;
            vRotateVector(*layer, turned, centre * layer->ScaleVector);
            at = at + turned;
        }
        vPlaceMineBody(*this, at);
        // It leaves moving as the layer moves: the three motion values that
        // follow the position.
        rPositionInc = layer->rPositionInc;
        rTranslationSpeed = layer->rTranslationSpeed;
        rTranslationAccel = layer->rTranslationAccel;
        const cssMission* deployed = prGiveMission(MISSION_DEPLOYED, layer, layer, {}, 1, 1);
        // Thrown out of the chute: the ejection vector (ten times the
        // chute's extents) and the exit point (twice them, less its centre).
        if (cssCommand* c = pMineFirstCommand(deployed)) {
            const D3DVECTOR eject = extents * 10.0f;
            const D3DVECTOR exit = extents * 2.0f - centre;
            c->vSetTarget(layer, eject.x, eject.y, eject.z, layer, exit.x, exit.y, exit.z, 0, this);
        }
        auto* reach = new cssMission(MISSION_REACH, group, group, {}, this);
        if (cssCommand* c = pMineFirstCommand(reach)) {
            const D3DVECTOR t = place->rOffset;
            const D3DVECTOR& s = group->ScaleVector;
            const D3DVECTOR rel(s.x != 0.0f ? t.x / s.x : 0.0f, s.y != 0.0f ? t.y / s.y : 0.0f,
                                s.z != 0.0f ? t.z / s.z : 0.0f);
            c->vSetTarget(nullptr, 0.0f, 0.0f, 0.0f, group, rel.x, rel.y, rel.z, 0, this);
        }
        iAddMission(reach);
    } else if (group) {
        prGroup.vSet(group);
        pPlace = place;
        vHeadHome(1);
    }
    if (group) {
        prGroup.vSet(group);
        pPlace = place;
        place->mine.vSet(this);
        iMineGroup = group->iGroupId;
    }
    const cssWeaponStats* first = unitType ? unitType->aWeaponSlots[0].pWeapon : nullptr;
    fMaxDistance = first && first->fMaxRange != 0.0f ? first->fMaxRange : kDefaultMaxDistance;
    fTravelledDistance = 0.0f;
    vPlaceMineBody(*this, position);
    vUpdWorldMatrix();
    bodyCamera.vSetFromBody(*this, kMineCameraMode, kMineCameraFactor);
    vSetDisplayed(1);
    MineList().insert(MineList().begin(), this);
}

cssMine::~cssMine() {
    // Out of its player first: no player list keeps a deleted mine.
    Players_Units().vRemoveBody(iOwner, this, 0);
    if (pPlace) {
        pPlace->mine.vSet(nullptr);
        pPlace = nullptr;
    }
    prGroup.vSet(nullptr);
    prTarget.vSet(nullptr);
    auto& list = MineList();
    if (auto it = std::find(list.begin(), list.end(), this); it != list.end()) {
        list.erase(it);
        StuffOut("Mine removed: owner = %d, ID = %d", iOwner, iIdentity);
    }
    StuffOut("Mine destroyed: owner = %d, ID = %d", iOwner, iIdentity);
}

void cssMine::vOnDestroy() {
    cssBody::vOnDestroy();
    // A mine that went frees its place at once: the group counts it gone.
    if (pPlace) {
        pPlace->mine.vSet(nullptr);
        pPlace = nullptr;
    }
    prTarget.vSet(nullptr);
}

cssCommand* cssMine::pCurrentCommand() const {
    cssCommand* c = pGetCurrentCommand();
    return c && c->iType != COMMAND_FREE ? c : nullptr;
}

bool cssMine::bHome(D3DVECTOR* out) const {
    const cssMineGroup* group = prGroup.get();
    if (!pPlace || !group) return false;
    D3DVECTOR turned;
    vRotateVector(*group, turned, pPlace->rOffset);
    *out = group->TranslationVector + turned;
    return true;
}

float cssMine::fBlastDamage(bool outOfRange) const {
    const cssWeaponStats* w = pMineWeapon(pUnitType);
    // A mine without a unit type has the plain blast, bonus or not.
    if (!pUnitType) return outOfRange ? 0.5f * kPlainMineBlast : kPlainMineBlast;
    if (!outOfRange) return (w ? w->fEnergy : kPlainMineBlast) * fBonus;
    return (w ? 0.5f * w->fEnergy : 0.5f * kPlainMineBlast) * fBonus;
}

// The move command home aims at the place with no body to face: a mine never
// turns, so it must not wait to face its way before it moves.
void cssMine::vHeadHome(int flags) {
    cssMineGroup* group = prGroup.get();
    if (!group || !pPlace) return;
    cssMission* m = prGiveMission(MISSION_REACH, group, group, {}, flags, flags);
    if (cssCommand* c = pMineFirstCommand(m)) {
        const D3DVECTOR& t = pPlace->rOffset;
        const D3DVECTOR& s = group->ScaleVector;
        const D3DVECTOR rel(s.x != 0.0f ? t.x / s.x : 0.0f, s.y != 0.0f ? t.y / s.y : 0.0f,
                            s.z != 0.0f ? t.z / s.z : 0.0f);
        c->vSetTarget(nullptr, 0.0f, 0.0f, 0.0f, group, rel.x, rel.y, rel.z, 0, this);
    }
}

bool cssMine::bIsCandidate(const cssBodyTransform* body, float d2, float best) const {
    if (!body || body->bDestroyed) return false;
    const int k = body->iTransformType;
    if (k != TRANSFORMTYPE_SHIP && k != TRANSFORMTYPE_SATELLITE) return false;
    if (!(d2 < best)) return false;
    const float reach = kMineReachFactor * (fRadiusMax + body->fRadiusMax);
    if (!(d2 < reach * reach)) return false;
    const cssMineGroup* group = prGroup.get();
    const float field = group ? group->fRadiusMax : 0.0f;
    if (!(d2 < field * field)) return false;
    if (body->iTeamId == iTeamId) return false;
    // A sweeper clearing this very field is let be.
    if (k == TRANSFORMTYPE_SHIP && (body->iGetUnitType() == MINE_LAYER || body->iGetUnitType() == MINE_LAYER2)) {
        const cssMission* sweep = body->prFindMission(MISSION_MINESWEEP);
        const cssCommand* c = pMineFirstCommand(sweep);
        if (c && c->iType == COMMAND_MINESWEEP && c->prGetTarget() == group) return false;
    }
    return true;
}

void cssMine::vTakeTarget(cssBodyTransform* target) {
    prGiveMission(MISSION_RAM, target, target, {}, 1, 1);
    iIsStarted = 1;
    iIsMoved = 1;
    vForgetMineCollisions(this);
    IsCollidable = 1;
    prTarget.vSet(target);
}

void cssMine::vExplode(float damage, const D3DVECTOR& offset, cssBodyTransform* against) {
    // The blast takes the mine's size from its damage.
    Transform_vSetRadius(*this, damage);
    BodyRef<cssBodyTransform> hit(against);
    cssBodySystems::iDestroyed(this, &offset, damage, nullptr);
    // The ship the mine went off against takes the blast, from the blast
    // itself (an explosion from a mine: what disables rather than destroys
    // follows from that). A body explosion's own ring ends before it
    // reaches anything, so without this a mine would harm nobody.
    cssBodyTransform* target = hit.get();
    if (!target || target->bDestroyed) return;
    cssBodyTransform* blast = this;
    for (cssBodyTransform* e : ExplosionList())
        if (auto* x = dynamic_cast<cssExplosion*>(e); x && !x->bDestroyed && x->prParent.get() == this) {
            blast = x;
            break;
        }
    target->bTakeDamage(damage, blast, 1, 1);
}

void cssMine::vUpd(float dt, D3DMATRIX* frame) {
    if (bDestroyed) return;
    const cssCommand* current = pCurrentCommand();
    // At home (a mine on its way back or on an attack is not): kept at its
    // place, and on the look-out.
    if (!current && !iIsMoved) {
        D3DVECTOR home;
        if (bHome(&home)) {
            vPlaceMineBody(*this, home);
            rTranslationSpeed = D3DVECTOR(0.0f, 0.0f, 0.0f);
            cssBodyTransform* best = nullptr;
            float bestD2 = 999999.0f;
            ProximityWalk walk(*this);
            stcProximityItem items[16];
            for (int n = walk.iNext(items, 16); n > 0; n = walk.iNext(items, 16))
                for (int i = 0; i < n; ++i) {
                    auto* body = dynamic_cast<cssBodyTransform*>(items[i].prOther);
                    if (!bIsCandidate(body, items[i].fDist2, bestD2)) continue;
                    best = body;
                    bestD2 = items[i].fDist2;
                }
            // A mine of race 0 rams whatever it chose; the others only
            // ships that are not disabled.
            const bool allowed =
                best && (iRaceId == 0 || (best->iTransformType == TRANSFORMTYPE_SHIP && best->pComputer &&
                                          !best->pComputer->bIsDisabled));
            if (allowed) {
                vTakeTarget(best);
                current = pCurrentCommand();
            }
        }
    }
    // The ram is over (its target gone, or alive and missed): back to the
    // place. A mine still out on its attack without a command would
    // otherwise stay where the ram left it for good.
    cssBodyTransform* target = prTarget.get();
    if (iIsStarted && !current && (iIsMoved || (target && target->bDestroyed))) {
        prTarget.vSet(nullptr);
        iIsMoved = 0;
        IsCollidable = 0;
        vForgetMineCollisions(this);
        vHeadHome(1);
        current = pCurrentCommand();
    }
    // Touching a ship closely enough: the mine goes off against it.
    for (stcContact* c = pContacts; c; c = c->pNext) {
        auto* ship = dynamic_cast<cssBodyTransform*>(c->prOther);
        if (c->iKind < kMineContactLevel || !ship || ship->iTransformType != TRANSFORMTYPE_SHIP || ship->bDestroyed)
            continue;
        const D3DVECTOR offset = ship->TranslationVector - cssCollisions::rGetContactPoint(c);
        vExplode(fBlastDamage(false), offset, ship);
        return;
    }
    // A ram that flew past its range.
    if (current && current->iType == COMMAND_FLYTHROUGH1) {
        fTravelledDistance += Magnitude(rTranslationSpeed);
        if (fTravelledDistance > fMaxDistance) {
            vExplode(fBlastDamage(true), D3DVECTOR(0.0f, 0.0f, 0.0f), nullptr);
            return;
        }
    }
    cssBody::vUpd(dt, frame);
    if (bDestroyed) return;
    // Mines never turn, and keep no push of their own beyond the tick (their
    // speed stays: it is what a ram flies).
    rTranslationAccel = D3DVECTOR(0.0f, 0.0f, 0.0f);
    rRotationSpeed = D3DVECTOR(0.0f, 0.0f, 0.0f);
    rRotationAccel = D3DVECTOR(0.0f, 0.0f, 0.0f);
    RotationVector = D3DVECTOR(0.0f, 0.0f, 0.0f);
    RotationMatrix = D3DMatrixIdentity();
    vUpdWorldMatrix();
}

void cssMine::vHashState(BodyHash& h) const {
    cssBody::vHashState(h);
    h.vInt(iMineId);
    h.vFloat(fTravelledDistance);
    h.vFloat(fMaxDistance);
    h.vInt(iIsStarted);
    h.vInt(iIsMoved);
    h.vFloat(fBonus);
    h.vBody(prGroup.get());
    h.vBody(prTarget.get());
}

// --- Records -------------------------------------------------------------------------------------

namespace {
constexpr int kMineVersion = 1;
constexpr int kMineGroupVersion = 1;
}  // namespace

const qel::RecordDescription<cssMine>& cssMine::Record() {
    static const qel::RecordDescription<cssMine> record(
        kMineVersion, heldBaseRecord<cssMine, cssBody>(),
        {
            qel::field<&cssMine::iMineId>("iMineId: "),
            qel::text<cssMine>(" "),
            qel::field<&cssMine::fTravelledDistance>("fTravelledDistance: "),
            qel::text<cssMine>(" "),
            qel::field<&cssMine::fMaxDistance>("fMaxDistance: "),
            qel::text<cssMine>(" "),
            qel::field<&cssMine::iIsStarted>("iIsStarted: "),
            qel::text<cssMine>(" "),
            qel::field<&cssMine::iIsMoved>("iIsMoved: "),
            qel::text<cssMine>(" "),
            qel::field<&cssMine::fBonus>("fBonus: "),
            qel::text<cssMine>(" "),
        });
    return record;
}

void cssMine::vDump(cssStream& s) { Record().vDump(*this, s); }

void cssMine::vLoad(cssStream& s) {
    if (!Record().bLoad(*this, s)) s.vSetFailed();
}

void cssMine::vSaveReferences(cssStream& s) const {
    s << static_cast<int32_t>(kMineVersion) << "\n";
    cssBody::vSaveReferences(s);
    s << "prTarget: " << BodyReference(prTarget.get());
    s.vSaveEnd();
}

void cssMine::vLoadReferences(cssStream& s) {
    if (!bReadVersion(s, kMineVersion)) return;
    ReferencesRead body;
    if (!cssBody::bReadReferencesRecord(s, body)) {
        s.vSetFailed();
        return;
    }
    cssObjectRef target;
    if (!qel::bReadRecordLabel(s, "prTarget: ")) return;
    s >> target;
    if (s.bFailed()) return;
    cssBody::vTakeReferencesRecord(body);
    prTarget.vSet(pFindBodyByReference(target));
    s.vLoadEnd();
}

namespace {
using MineField = cssMineGroup;

// The places as read: each with its mine made and its record read, not yet
// the group's. A read that is refused, or never taken, ends the mines.
struct PlacesRead {
    std::vector<std::unique_ptr<MinePlace>> places;
    PlacesRead() = default;
    PlacesRead(const PlacesRead&) = delete;
    PlacesRead& operator=(const PlacesRead&) = delete;
    ~PlacesRead() {
        for (const std::unique_ptr<MinePlace>& p : places)
            if (cssMine* mine = p->pMine()) {
                p->mine.vSet(nullptr);
                mine->pPlace = nullptr;
                mine->prGroup.vSet(nullptr);
                if (!mine->bDestroyed) mine->bDestroy(false);
            }
    }
};

void vDumpPlaces(const MineField& g, cssStream& s) {
    s << static_cast<int32_t>(g.places.size()) << "\n";
    for (const std::unique_ptr<MinePlace>& p : g.places) {
        cssMine* mine = p->pMine();
        if (mine) {
            const cssUnitType* type = mine->pUnitType;
            s << " " << int32_t{1} << " ";
            s.vWriteQuoted(mine->model.name.c_str());
            s << " ";
            s.vWriteQuoted(type ? type->acName : "NONE");
            s << " " << (type ? type->iCategory : int32_t{0}) << " ";
            mine->vDump(s);
        } else {
            s << " " << int32_t{0} << " ";
        }
        s << p->rOffset << "\n";
    }
}

bool bReadPlaces(const MineField& g, cssStream& s, int, PlacesRead& out) {
    int32_t n = -1;
    s >> n;
    if (!s.bFailed() && (n < 0 || n > MineField::kMaxPlaces))
        s.vFail("the count of mine places %d is out of range (0 to %d)", n, MineField::kMaxPlaces);
    if (s.bFailed()) return false;
    for (int32_t i = 0; i < n; ++i) {
        int32_t flag = -1;
        s >> flag;
        if (!s.bFailed() && flag != 0 && flag != 1) s.vFail("the flag %d of mine place %d is not 0 or 1", flag, i);
        if (s.bFailed()) return false;
        auto place = std::make_unique<MinePlace>();
        place->pGroup = const_cast<MineField*>(&g);
        if (flag == 1) {
            char modelName[256] = "", typeName[256] = "";
            int32_t category = 0;
            s.bReadText(modelName, sizeof modelName);
            s.bReadText(typeName, sizeof typeName);
            s >> category;
            if (s.bFailed()) return false;
            const cssBodyModel* model = Body_ModelNames().pFindModelByName(modelName);
            cssUnitType* type = nullptr;
            if (std::strcmp(typeName, "NONE") != 0) {
                type = Body_ModelNames().pFindUnitTypeByName(typeName, category);
                if (!type) type = pGetUnitTypeByName(typeName, category);
            }
            if (!model) {
                s.vFail("the mine of place %d has no model named \"%s\"", i, modelName);
                return false;
            }
            auto* mine = new cssMine(model, type, 0, D3DVECTOR(0.0f, 0.0f, 0.0f), nullptr, nullptr);
            place->mine.vSet(mine);
            mine->pPlace = place.get();
            mine->prGroup.vSet(const_cast<MineField*>(&g));
            mine->iMineGroup = g.iGroupId;
            out.places.push_back(std::move(place));
            mine->vLoad(s);
            if (s.bFailed()) return false;
        } else {
            out.places.push_back(std::move(place));
        }
        s >> out.places.back()->rOffset;
        if (s.bFailed()) return false;
    }
    return true;
}

void vTakePlaces(MineField& g, PlacesRead& read) {
    g.places.swap(read.places);
    // What the group held before goes with the read.
    for (const std::unique_ptr<MinePlace>& p : read.places)
        if (cssMine* mine = p->pMine()) mine->pPlace = p.get();
    for (const std::unique_ptr<MinePlace>& p : g.places)
        if (cssMine* mine = p->pMine()) mine->iMineGroup = g.iGroupId;
}

const qel::RecordDescription<MineField>& GroupRecord() {
    static const qel::RecordDescription<MineField> record(
        kMineGroupVersion, heldBaseRecord<MineField, cssBody>(),
        {
            qel::field<&MineField::iGroupId, MineField>("", qel::kRecordEndsLine),
            qel::field<&MineField::iDensity>("iDensity: "),
            qel::text<MineField>(" "),
            qel::field<&MineField::iPattern>("iPattern: "),
            qel::text<MineField>(" "),
            qel::field<&MineField::fMinX>("fMinX: "),
            qel::text<MineField>(" "),
            qel::field<&MineField::fMaxX>("fMaxX: "),
            qel::text<MineField>(" "),
            qel::field<&MineField::fMinY>("fMinY: "),
            qel::text<MineField>(" "),
            qel::field<&MineField::fMaxY>("fMaxY: "),
            qel::text<MineField>(" "),
            qel::field<&MineField::fMinZ>("fMinZ: "),
            qel::text<MineField>(" "),
            qel::field<&MineField::fMaxz>("fMaxz: "),
            qel::text<MineField>(" "),
            qel::field<&MineField::iIsComplete>("iIsComplete: "),
            qel::text<MineField>(" "),
            qel::field<&MineField::iDeploying>("iDeploying: "),
            qel::text<MineField>(" "),
            // Only version 1 holds the offset.
            qel::field<&MineField::rOffset>("rOffset: ", 0, 1, 2),
            qel::text<MineField>(" "),
            qel::held<MineField, PlacesRead>(&vDumpPlaces, &bReadPlaces, &vTakePlaces),
        });
    return record;
}
}  // namespace

void cssMineGroup::vDump(cssStream& s) { GroupRecord().vDump(*this, s); }

void cssMineGroup::vLoad(cssStream& s) {
    if (!GroupRecord().bLoad(*this, s)) {
        s.vSetFailed();
        return;
    }
    // The box follows the play area when the scenario being loaded was
    // centred; the group and its places keep where they were saved.
    const D3DVECTOR centring = Body_LoadPlacement().rPlayAreaOffset();
    fMinX -= centring.x;
    fMaxX -= centring.x;
    fMinY -= centring.y;
    fMaxY -= centring.y;
    fMinZ -= centring.z;
    fMaxz -= centring.z;
}

void cssMineGroup::vSaveReferences(cssStream& s) const {
    s << static_cast<int32_t>(kMineGroupVersion) << "\n";
    cssBody::vSaveReferences(s);
    s << " prAttached: " << BodyReference(prAttached.get()) << "\n";
    s << static_cast<int32_t>(places.size()) << "\n";
    for (const std::unique_ptr<MinePlace>& p : places) {
        if (const cssMine* mine = p->pMine()) {
            s << " " << int32_t{1} << " " << " Body: " << BodyReference(mine) << "\n";
            mine->vSaveReferences(s);
        } else {
            s << " " << int32_t{0} << "\n";
        }
    }
    s.vSaveEnd();
}

void cssMineGroup::vLoadReferences(cssStream& s) {
    if (!bReadVersion(s, kMineGroupVersion)) return;
    ReferencesRead body;
    if (!cssBody::bReadReferencesRecord(s, body)) {
        s.vSetFailed();
        return;
    }
    cssObjectRef attached;
    int32_t n = -1;
    if (!qel::bReadRecordLabel(s, " prAttached: ")) return;
    s >> attached >> n;
    if (!s.bFailed() && n != static_cast<int32_t>(places.size()))
        s.vFail("the references name %d mine places, the group holds %d", n, static_cast<int>(places.size()));
    if (s.bFailed()) return;
    cssBody::vTakeReferencesRecord(body);
    prAttached.vSet(pFindBodyByReference(attached));
    for (int32_t i = 0; i < n; ++i) {
        int32_t flag = -1;
        s >> flag;
        if (!s.bFailed() && flag != 0 && flag != 1) s.vFail("the flag %d of mine place %d is not 0 or 1", flag, i);
        if (s.bFailed()) return;
        if (flag == 0) continue;
        cssObjectRef ref;
        if (!qel::bReadRecordLabel(s, " Body: ")) return;
        s >> ref;
        if (s.bFailed()) return;
        cssMine* mine = places[static_cast<size_t>(i)]->pMine();
        if (!mine || pFindBodyByReference(ref) != mine) {
            s.vFail("mine place %d names another body than its mine", i);
            return;
        }
        mine->vLoadReferences(s);
        if (s.bFailed()) return;
    }
    s.vLoadEnd();
}

// --- Shared models -------------------------------------------------------------------------------

const cssBodyModel* MineGroup_pSharedModel() {
    static const cssBodyModel standIn = [] {
        cssBodyModel m;
        m.name = "zone";
        m.fRadius = 1.0f;
        return m;
    }();
    return Body_pScannerModel(kMineGroupScannerObject, standIn);
}

const cssBodyModel* Mine_pSharedModel() { return Body_Effects().pGetModel(BodyEffects::MODEL_MINE, 0); }

cssUnitType* Mine_pUnitTypeForRace(int race) {
    const cssBodyModel* model = Mine_pSharedModel();
    if (!model) return nullptr;
    if (cssUnitType* t = pGetUnitTypeByModelName(model->name.c_str(), race)) return t;
    return pGetUnitTypeByModelName(model->name.c_str(), -1);
}
