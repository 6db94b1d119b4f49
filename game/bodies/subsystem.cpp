/*
 * Gives a body its optional parts, found by mesh name in its model: lights, a logo, a launch trail
 * node and pod slots. It also adds the parkings where visitors wait and a cloak timer. The pod
 * slots share one index across their meshes and flag lists, and a slot's stock is nothing more
 * than the draw bit of its pod mesh. Pods launched before a save come back as references first and
 * become handles on the next update, when the other bodies exist. Saved records are read whole
 * into a holder and only then taken over by the body, so a failed read leaves the body's own
 * fields alone.
 */
#include "game/bodies/subsystem.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <tuple>

#include "game/bodies/body.h"
#include "game/bodies/bodyeffects.h"
#include "game/bodies/bodyevents.h"
#include "game/bodies/bodykinds.h"
#include "game/bodies/buildqueue.h"
#include "game/bodies/computer.h"
#include "game/bodies/doorcommands.h"
#include "game/bodies/doors.h"
#include "game/bodies/formation.h"
#include "game/bodies/playerevents.h"
#include "game/bodies/playerresources.h"
#include "game/bodies/playerstatistics.h"
#include "game/bodies/playertable.h"
#include "game/bodies/playerunits.h"
#include "game/bodies/servers.h"
#include "game/bodies/ship.h"
#include "game/bodies/weapons.h"
#include "game/bodies/worldpause.h"
#include "game/foundation/list.h"
#include "game/foundation/qelerror.h"
#include "game/foundation/record.h"
#include "game/foundation/vecmath.h"
#include "game/models/mesh.h"
#include "game/models/vtx.h"
#include "game/tables/tables.h"
#include "platform/base/strings.h"

namespace {

D3DVECTOR rSubTurn(const D3DVECTOR& v, const D3DMATRIX& r) {
    D3DVECTOR out;
    return ::vRotateVector(r, out, v);
}

// The pod unit type of a race: the first whose frame is of a pod unit type.
cssUnitType* pPodTypeOfRace(int race, bool commandoPod) {
    // The list order decides between several matches. pLaunchPod asks with commandoPod false and
    // takes whichever troop pod comes first, while vRestock pays for exactly TROOP_TRANSPORT_POD,
    // so the two can pick different types for one race.
    if (race < 0) return nullptr;
    for (cssNode* n = pGetUnitTypeList(race); n; n = n->pNext) {
        auto* t = static_cast<cssUnitType*>(n->pData);
        const int kind = t && t->pFrame ? t->pFrame->iSpecType : -1;
        if (commandoPod ? kind == TROOP_TRANSPORT_POD : bIsTroopPod(kind)) return t;
    }
    return nullptr;
}

// The first unit type of a race of the unit type number.
cssUnitType* pRaceTypeOfKind(int race, int kind) {
    if (race < 0) return nullptr;
    for (cssNode* n = pGetUnitTypeList(race); n; n = n->pNext) {
        auto* t = static_cast<cssUnitType*>(n->pData);
        if (t && t->pFrame && t->pFrame->iSpecType == kind) return t;
    }
    return nullptr;
}

// The door component a model asks for: its docking berths ("PARK") and
// interiors ("INTR"). The door code builds the rest of it from the model.
// The door component of the body (a carrier's), or null.
cssBodyDoor* pBodyDoor(cssBodyTransform* body) {
    // The body part by the body's own answer (cheaper than a cast; every body asks in every tick).
    cssBody* b = body ? body->pBodyOrNull() : nullptr;
    return b ? b->pDoor : nullptr;
}

}  // namespace

// --- Detachables ----------------------------------------------------------------------------------------

bool cssBodyDetachable::bVisible(int slot) const {
    return slot >= 0 && slot < iSlots() && (ppPods[static_cast<size_t>(slot)]->uDrawFlags & 1u) != 0;
}

// Only bit 0 changes, so the other draw flags of the mesh survive. Since this bit is the stock
// record too, hiding a pod empties its slot for launching, restocking and saving alike.
void cssBodyDetachable::vSetVisible(int slot, bool on) {
    if (slot < 0 || slot >= iSlots()) return;
    uint32_t& f = ppPods[static_cast<size_t>(slot)]->uDrawFlags;
    f = on ? (f | 1u) : (f & ~1u);
}

bool cssBodyDetachable::bCreate(cssBodyModel* model) {
    // The pointers lead to the model's own nodes, so this component must not outlive the model it
    // was made from.
    ppPods = cssBodyComponentLookup::ppvGetMeshes(model, "POD", 0x10000u);
    // The flag lists run parallel to ppPods and are indexed without a further check, so they must
    // keep one entry per pod mesh. A new slot has its commando and no request on it.
    pbHasCommando.assign(ppPods.size(), 1);
    bIsRequested.assign(ppPods.size(), 0);
    prDeploys.clear();
    // False makes vCreate throw the component away, so a body holding a detachable made there has
    // at least one slot.
    return !ppPods.empty();
}

namespace {
// Moves a list of texture coordinates into logo cell (du, dv): the smallest u
// and v (each from 1.0) go to the cell's corner. `at(k)` gives vertex k's u, v.
template <class UV>
void vShiftLogoCoordinates(size_t count, float du, float dv, UV at) {
    // A list with u from 0.1 to 0.4 moved to du 0.5 ends at 0.5 to 0.8. Because the minimum starts
    // at 1.0, a list lying wholly above that is measured from 1.0: 1.2 to 1.4 would land at 0.7 to
    // 0.9.
    float minU = 1.0f, minV = 1.0f;
    for (size_t k = 0; k < count; ++k) {
        auto [u, v] = at(k);
        minU = std::min(minU, u);
        minV = std::min(minV, v);
    }
    // A second pass is needed because no vertex may move before the minimum over the whole list is
    // known.
    for (size_t k = 0; k < count; ++k) {
        // Each caller returns a tuple of references from std::tie, so u and v name the vertex's
        // own coordinates and the assignments below write through to it. A callback returning
        // plain values would leave the list unchanged.
        auto [u, v] = at(k);
        u = u - minU + du;
        v = v - minV + dv;
    }
}
}  // namespace

// Index -1 is recorded but moves nothing. The shift is taken from the current minimum and not from
// the original coordinates, so a logo can be changed again later without first restoring the old
// one.
void cssBodyDetachable::vSetLogo(BodyLogo& logo, int index) {
    if (!logo.pMesh) return;
    logo.iLogo = index;
    if (index == -1) return;
    BodyNode& node = *logo.pMesh;
    // Logo i sits in column i mod 2 (the remainder taking i's sign) and row i div 2.
    const float du = static_cast<float>(index % 2) * 0.5f;
    // The integer division comes before the conversion: index 3 gives du 0.5 and dv 0.5, index 2
    // gives du 0 and dv 0.5. Indices 0 to 3 fill the four half-size cells of the sheet.
    const float dv = static_cast<float>(index / 2) * 0.5f;
    // The body's own coordinates of a node made by hand.
    vShiftLogoCoordinates(node.uv.size() / 2, du, dv, [&node](size_t k) {
        return std::tie(node.uv[2 * k], node.uv[2 * k + 1]);
    });
    // The drawn mesh of the body's model instance: its vertex buffer is the
    // body's own (a shared one is copied first, so no other ship changes).
    cssMesh* mesh = node.pMesh;
    if (!mesh) return;
    if (mesh->pVTX) {
        // The flag alone does not settle it, since a buffer marked as owned may still be held
        // elsewhere; the use count shows that. After the copy both tests fail, and a later logo
        // change edits the buffer in place.
        if (!mesh->bOwnsVTX || mesh->pVTX.use_count() > 1) {
            mesh->pVTX = cssVTX::pDeepCopy(mesh->pVTX);
            mesh->bOwnsVTX = 1;
        }
        std::vector<cssVertex>& v = mesh->pVTX->vertices;
        vShiftLogoCoordinates(v.size(), du, dv, [&v](size_t k) { return std::tie(v[k].tu, v[k].tv); });
    } else {
        std::vector<D3DLVERTEX>& v = mesh->vertices;
        vShiftLogoCoordinates(v.size(), du, dv, [&v](size_t k) { return std::tie(v[k].tu, v[k].tv); });
    }
}

// Scales first, then turns, then moves, as the pod's point is given in the carrier's unscaled
// frame. With the carrier unturned at (100, 0, 0) and scaled by 2, a pivot of (1, 0, 3) lands at
// (102, 0, 6). The slot is not checked here, so callers must pass a valid one.
D3DVECTOR cssBodyDetachable::rSlotPoint(const cssBodyTransform* k, int slot) const {
    const BodyNode* pod = ppPods[static_cast<size_t>(slot)];
    const D3DVECTOR p = pod->bHasTip ? pod->rBarrelPivot : pod->rPivot;
    const D3DVECTOR scaled(p.x * k->ScaleVector.x, p.y * k->ScaleVector.y, p.z * k->ScaleVector.z);
    return k->TranslationVector + rSubTurn(scaled, k->RotationMatrix);
}

int cssBodyDetachable::iGetNearestFreeSilo(cssBodyTransform* carrier, cssBodyTransform* body) const {
    if (!carrier || !body || ppPods.empty()) return -1;
    int best = -1;
    float bestDistance = 9e30f;
    for (int i = 0; i < iSlots(); ++i) {
        // A slot is free only when no pod is shown in it and none has asked for it, which keeps
        // two pods from heading for the same silo.
        if (bVisible(i) || bIsRequested[static_cast<size_t>(i)]) continue;
        const D3DVECTOR d = rSlotPoint(carrier, i) - carrier->TranslationVector;
        const float dd = d.x * d.x + d.y * d.y + d.z * d.z;
        // Squared lengths order the same way as lengths, so no root is taken. The strict
        // comparison keeps the lower slot on a tie, and the result stays -1 when no slot is free.
        if (dd < bestDistance) {
            bestDistance = dd;
            best = i;
        }
    }
    return best;
}

void cssBodyDetachable::vDropDeadDeploys() {
    // Launched pods of a loaded carrier, found again now that every body exists.
    for (const cssObjectRef& ref : loadedDeploys)
        if (cssBodyTransform* pod = pFindBodyByReference(ref)) {
            // The counted handle keeps the reference object reachable after the pod is destroyed,
            // so the bDestroyed test below has something to read.
            prDeploys.emplace_back(cssHandle<cssReference>::Counted);
            prDeploys.back().vSet(pod);
        }
    // A reference that found no body is dropped along with the rest, so there is just one attempt.
    // Running this before the whole load is finished would lose pods that had not been read yet.
    loadedDeploys.clear();
    std::vector<cssHandle<cssReference>> kept;
    for (const auto& h : prDeploys) {
        const cssReference* pod = h.pGet();
        // Removing entries closes the gaps, so a position in prDeploys is not the number of the
        // slot the pod left.
        if (pod && !pod->bDestroyed) kept.push_back(h);
    }
    prDeploys = std::move(kept);
}

void cssBodyDetachable::vUseSilo(int slot, cssBodyTransform* returning) {
    if (slot < 0 || slot >= iSlots()) return;
    vSetVisible(slot, true);
    if (returning) {
        // The body's own changeable state goes before the shared values of its type.
        const cssUnitState* state = returning->pUnitDyn ? returning->pUnitDyn.get() : returning->pUnitType;
        // A pod that comes back with this value at 0 has lost its commando. The slot then shows a
        // pod, but pLaunchPod refuses an ordered launch from it until vRestock has bought a new
        // commando.
        if (state && state->fSpecial[0] == 0.0f) pbHasCommando[static_cast<size_t>(slot)] = 0;
        // The event goes out before the removal, while the pod still belongs to its owner's units.
        Players_Events().vPostEvent(EVENT_POD_RETURNED, returning->iOwner, returning);
        // Back in its silo the pod leaves play: the slot stands for it now.
        Players_Units().vRemoveBody(returning->iOwner, returning, 1);
    }
    // Done after the removal, so that a pod destroyed by it leaves the launched list in the same
    // call.
    vDropDeadDeploys();
}

// Withdraws the request only; the pod mesh stays as it is. If the slot is empty,
// iGetNearestFreeSilo can offer it again.
void cssBodyDetachable::vFreeSilo(int slot) {
    if (slot >= 0 && slot < iSlots()) bIsRequested[static_cast<size_t>(slot)] = 0;
}

// Every refusal comes before the slot is touched, so a null result means the stock is as it was: a
// bad or empty slot, no commando for an ordered launch, no pod type for the race, or no body
// created.
cssBodyTransform* cssBodyDetachable::pLaunchPod(cssBodyTransform* k, int slot, bool destruction) {
    // An order launches a stocked pod with its commando; a dying carrier
    // sends out every stocked pod.
    if (slot < 0 || slot >= iSlots() || !bVisible(slot)) return nullptr;
    if (!destruction && !pbHasCommando[static_cast<size_t>(slot)]) return nullptr;
    cssUnitType* type = pPodTypeOfRace(k->iRaceId, false);
    if (!type) return nullptr;
    cssBodyTransform* pod = Players_Units().prCreateBody(k->iOwner, type);
    if (!pod) return nullptr;
    Players_Units().vAddBodyTransform(pod);
    Players_Statistics().vCountPodLaunched(k->iOwner);
    // At the slot, at rest, facing along the pod mesh's line.
    const BodyNode* mesh = ppPods[static_cast<size_t>(slot)];
    const D3DVECTOR at = rSlotPoint(k, slot);
    // A mesh without a tip has no line to follow and sends the pod along the carrier's own z axis.
    // Either direction is in the carrier's frame until it is turned below.
    D3DVECTOR along = mesh->bHasTip ? mesh->rTip - mesh->rBarrelPivot : D3DVECTOR(0.0f, 0.0f, 1.0f);
    along = rSubTurn(along, k->RotationMatrix);
    vSetWorldPosition(*pod, at);
    // The previous position is set as well, so that the first step does not see a jump from
    // wherever the body was created.
    pod->rPositionOld = at;
    pod->rTranslationSpeed = D3DVECTOR(0.0f, 0.0f, 0.0f);
    const float length = Magnitude(along);
    // A line this short has no usable direction and dividing by its length would blow up, so the
    // pod then keeps the rotation it was created with.
    if (length > 0.0001f) {
        D3DVECTOR up = rMatrixRow(k->RotationMatrix, 1);
        D3DVECTOR side;
        rCrossProduct(side, up, along);
        // An up axis parallel to the launch line cannot fix the roll. For an unturned carrier
        // launching along (0, 1, 0), row 1 gives a cross product of zero, and row 2, (0, 0, 1), is
        // used in its place.
        if (Magnitude(side) < 0.0001f) up = rMatrixRow(k->RotationMatrix, 2);
        vSetLookDirection(pod->RotationMatrix, along / length, up, true);
        // The angles are taken back from the new matrix so that both describe the same turn; a
        // later rebuild from stale angles would swing the pod round.
        pod->vGetEulerAngles(&pod->RotationVector, EULER_XYZ_R);
        pod->rAnglesOld = pod->RotationVector;
    }
    if (!destruction)
        if (auto* body = dynamic_cast<cssBody*>(pod))
            qel::Installed<BodyEffects>::get().bCreateParticleScript(2, body, true, 1.0f);
    // Position and rotation must be final by now, as the world matrix is built from them before
    // the missions run.
    pod->vUpdWorldMatrix();
    // The launch mark: a pod launched from a silo holds itself, so it is not
    // sent home before its deployment has run.
    if (auto* ship = dynamic_cast<cssShip*>(pod)) ship->prSpecialRef.vSet(ship);
    pod->prGiveMission(MISSION_DEPLOYED, k, k, cssTargetArg::Int(slot), 1, 1);
    // A pod of a dying carrier explodes once it is out: its explode mission
    // goes to the end of the queue, a step after the deployment.
    if (destruction) pod->iAddMission(new cssMission(MISSION_EXPLODE, cssTargetArg(), cssTargetArg(), cssTargetArg(), pod));
    pod->vUpdateSystems(pod);
    // The slot empties only now that the launch has succeeded. Its commando flag is left alone, so
    // a slot restocked with a pod while this one is out needs no second commando.
    vSetVisible(slot, false);
    // Only an ordered launch is announced, although the statistics above count both kinds.
    if (!destruction) Players_Events().vPostEvent(EVENT_POD_LAUNCHED, k->iOwner, pod);
    // The launched-pod list keeps one entry per slot, as its record does: a
    // pod launched while every entry holds a living pod is not listed.
    vDropDeadDeploys();
    if (prDeploys.size() < static_cast<size_t>(iSlots())) {
        prDeploys.emplace_back(cssHandle<cssReference>::Counted);
        prDeploys.back().vSet(pod);
    }
    return pod;
}

// Slot -1 launches from every slot, -2 from the first one that is stocked and has its commando,
// and another value from that slot alone. Slots that refuse add nothing, so the result can be
// shorter than asked for, or empty.
std::vector<cssBodyTransform*> cssBodyDetachable::ppDetachAll(cssBodyTransform* carrier, int slot) {
    std::vector<cssBodyTransform*> launched;
    if (!carrier) return launched;
    if (slot == -2) {
        // -3 stands for not found yet: it keeps the search going and, if it is still there
        // afterwards, shows that no slot qualifies.
        slot = -3;
        for (int i = 0; i < iSlots() && slot == -3; ++i)
            if (bVisible(i) && pbHasCommando[static_cast<size_t>(i)]) slot = i;
        if (slot == -3) return launched;
    }
    for (int i = 0; i < iSlots(); ++i) {
        if (slot != -1 && i != slot) continue;
        if (cssBodyTransform* pod = pLaunchPod(carrier, i, false)) launched.push_back(pod);
    }
    return launched;
}

// The true flag skips the commando test. Each launch clears its slot's draw bit, so a second call
// cannot send the same pod out twice.
void cssBodyDetachable::vLaunchOnDestruction(cssBodyTransform* carrier) {
    if (!carrier) return;
    for (int i = 0; i < iSlots(); ++i)
        if (bVisible(i)) pLaunchPod(carrier, i, true);
}

// Slots are served in order and each purchase is charged at once, so when money or support units
// run short it is the later slots that stay empty.
void cssBodyDetachable::vRestock(cssBodyTransform* k) {
    if (!k) return;
    PlayerResources& resources = Players_Resources();
    const int owner = k->iOwner;
    auto buy = [&](cssUnitType* type) {
        // The available amount decides whether the price can be met, but the price comes off the
        // full balance: with 500 available of 800, a cost of 300 leaves 500. A race without the
        // wanted type buys nothing.
        if (!type || resources.fAvailableResources(owner) < type->fCost) return false;
        resources.vSetResources(owner, resources.fResources(owner) - type->fCost);
        return true;
    };
    for (int i = 0; i < iSlots(); ++i) {
        // Buying has to stay the last condition, because it spends the money; moved forward, it
        // would charge for slots that are full or have no support unit left.
        if (!bVisible(i) && resources.iGetFreeSupportUnits(owner) > 0 && buy(pPodTypeOfRace(k->iRaceId, true)))
            vSetVisible(i, true);
        // With no support unit free, a slot lacking its commando loses its pod as well. Otherwise
        // the commando is bought separately, and if that fails the pod stays shown but cannot be
        // launched by order.
        if (!pbHasCommando[static_cast<size_t>(i)]) {
            if (resources.iGetFreeSupportUnits(owner) <= 0)
                vSetVisible(i, false);
            else if (buy(pRaceTypeOfKind(k->iRaceId, COMMANDO)))
                pbHasCommando[static_cast<size_t>(i)] = 1;
        }
    }
}

// Both lists must go together: references left in loadedDeploys would be turned into handles again
// by the next vDropDeadDeploys.
void cssBodyDetachable::vClearDeploys() {
    prDeploys.clear();
    loadedDeploys.clear();
}

void cssBodyDetachable::vUpdate() { vDropDeadDeploys(); }

bool bIsDeployableType(const cssBodyTransform* body) {
    const int kind = body ? body->iGetUnitType() : -1;
    // This relies on the unit type numbers from TROOP_TRANSPORT to COMMANDO5 being one unbroken
    // range; a new type placed between them would count as deployable.
    if (kind < TROOP_TRANSPORT || kind > COMMANDO5) return false;
    if (!bIsTroopTransport(kind)) return true;
    const cssBodySubSystem* sub = body->pSubSystem.get();
    if (!sub || !sub->pDetachable) return false;
    // A transport itself qualifies only while one of its launched pods lives. Pods still waiting
    // in loadedDeploys are not counted, so a freshly loaded carrier answers false until its first
    // update has found them.
    for (const auto& h : sub->pDetachable->prDeploys)
        if (h.pGet() && !h.pGet()->bDestroyed) return true;
    return false;
}

// --- Parkings ---------------------------------------------------------------------------------------------

int iChooseExternalParking(int visitorKind, int visitorUnitClass, int parkings) {
    // Each list is in order of preference and the first parking that exists wins. A fighter
    // visiting a body with two parkings skips 2 and gets 1. As every list ends in 0, the result is
    // -1 only when there are no parkings.
    static constexpr int kFormation[] = {1, 2, 0}, kFighter[] = {2, 1, 0}, kCapital[] = {1, 0}, kOther[] = {0};
    const int* order = kOther;
    int n = 1;
    if (visitorKind == TRANSFORMTYPE_FORMATION) {
        order = kFormation;
        n = 3;
    } else if (visitorUnitClass == SHIP_FIGHTER) {
        order = kFighter;
        n = 3;
    } else if (visitorUnitClass == SHIP_CORVETTE) {
        order = kCapital;
        n = 2;
    }
    for (int i = 0; i < n; ++i)
        if (order[i] < parkings) return order[i];
    return -1;
}

namespace {
constexpr int kExternalParkingShape = 14;  // FORMATION_LINE_RIGHT
constexpr int kAttackParkingShape = 18;    // FORMATION_FLAT_STAR_CENTERED

// A parking formation: no owner, kind 1, at the origin facing +z.
void vMarkParking(cssFormation* f, int state) {
    f->iFormationUsage = 1;
    // The external parkings pass 1 here and the attack parking 0.
    f->iFormationUsageType = state;
}

// The parking stays with the body at the offset (in the body's frame),
// facing the second point with the up axis when the flag is set.
void vParkWith(cssFormation* f, cssBodyTransform* body, const char* label, const D3DVECTOR& offset,
               const D3DVECTOR& second, int32_t flag, const D3DVECTOR& up) {
    char text[256];
    // The external labels arrive with their number already printed in, so the 0 is an unused extra
    // argument for them, which snprintf ignores. The attack label still has its %d and ends in
    // "Parking 0".
    std::snprintf(text, sizeof text, label, body->acName, 0);
    qel::copyText(f->acName, sizeof f->acName, text);
    cssMission* m = f->prGiveMission(MISSION_COLOCATE, body, body, {}, 1, 1);
    // The path belongs to the command the mission has just made, so it can only be set after the
    // mission is given, and is skipped if no command came of it.
    if (cssCommand* c = m ? f->pGetCurrentCommand() : nullptr)
        qel::Installed<DoorCommands>::get().vSetColocatePath(*c, offset, second, flag, up);
}
}  // namespace

void cssBodySubSystem::vCreateParkings(const cssBodyDoor* door, int unitClass) {
    if (!door || door->iInteriorCount() == 0 || !ppExternalParkings.empty()) return;
    // A fighter-class body gets one parking, a corvette two and other bodies three.
    // iChooseExternalParking falls back to lower numbers to suit the smaller counts.
    const int count = unitClass == SHIP_FIGHTER ? 1 : (unitClass == SHIP_CORVETTE ? 2 : 3);
    const D3DVECTOR origin(0, 0, 0), ahead(0, 0, 1);
    for (int i = 0; i < count; ++i) {
        // The parkings start at the origin and belong nowhere until vInitParkings ties them to the
        // body, so the two calls go together.
        auto* f = new cssFixedFormation(-1, 1.0f, kExternalParkingShape, origin, ahead, 0);
        vMarkParking(f, 1);
        ppExternalParkings.emplace_back(f);
    }
    auto* attack = new cssFormation(-1, kAttackParkingShape, origin, ahead, {}, 0);
    vMarkParking(attack, 0);
    pAttackParking.vSet(attack);
}

void cssBodySubSystem::vInitParkings(cssBodyTransform* b) {
    cssBodyDoor* door = pBodyDoor(b);
    if (!door) return;
    // Comes before the door count and the door list are used below.
    door->vInitBodyDoors(b);
    const bool doors = door->iDoorCount > 0;
    const float r = b->fRadiusMax;
    // A small satellite keeps its parkings twice as far out.
    const bool smallSatellite = b->iTransformType == TRANSFORMTYPE_SATELLITE && r < 3000.0f;
    // For a radius of 1000, a satellite gets h 1000 and m 2000, where another body gets h 500 and
    // m 1000. From a radius of 3000 on, a satellite is treated like the others.
    const float h = smallSatellite ? r : r / 2.0f;
    const float m = smallSatellite ? 2.0f * r : r;
    static constexpr float kSpacing[3] = {1000.0f, 60.0f, 25.0f};
    static constexpr float kAlong[3] = {1.85f, 1.65f, 1.45f};
    const D3DVECTOR zero(0, 0, 0), up(0, 1, 0);
    // The limit of 3 matches the length of the spacing and distance tables.
    for (size_t i = 0; i < ppExternalParkings.size() && i < 3; ++i) {
        cssFixedFormation* f = ppExternalParkings[i].get();
        if (!f) continue;
        f->fSlotSpacing = kSpacing[i];
        const float k = static_cast<float>(i);
        // With doors and a radius of 1000 (h 500, m 1000), parking 0 lies at (1850, -1000, -1000)
        // and parking 1 at (1650, -500, 0). Without doors they line up ahead along z, at 8000 and
        // 9000.
        const D3DVECTOR offset = doors ? D3DVECTOR(m * kAlong[i], (k - 2.0f) * h, (k - 1.0f) * m)
                                       : D3DVECTOR(0.0f, 0.0f, (k + 8.0f) * r);
        char label[64];
        std::snprintf(label, sizeof label, "%%s External Parking %d", static_cast<int>(i));
        vParkWith(f, b, label, offset, zero, 0, up);
    }
    if (cssFormation* f = pAttackParking.get()) {
        if (doors) {
            const BodyNode* first = door->ppDoors.front();
            const D3DVECTOR start = first->rPivot;
            D3DVECTOR d = first->rTip - first->rPivot;
            // A door whose tip equals its pivot has no direction. Its zero vector is left as it
            // is, and the parking then sits on the pivot itself.
            if (Magnitude(d) > 0.0f) fNormalize(d);
            const float ax = std::fabs(d.x);
            // A door pointing mainly along x takes z as up, and one pointing mainly along z takes
            // y.
            const D3DVECTOR faceUp = std::fabs(d.y) > ax || std::fabs(d.z) > ax ? D3DVECTOR(0, 1, 0) : D3DVECTOR(0, 0, 1);
            // The parking waits half a radius out from the door and looks back at it: 500 units
            // for a radius of 1000.
            vParkWith(f, b, "%s Attack Parking %d", start + d * (r / 2.0f), start, 1, faceUp);
        } else {
            // Without doors it waits two radii behind the body and faces the body's centre.
            vParkWith(f, b, "%s Attack Parking %d", D3DVECTOR(0.0f, 0.0f, -2.0f * r), zero, 1, up);
        }
    }
}

cssFormation* cssBodySubSystem::pGetExternalParking(const cssBodyTransform* visitor) const {
    if (!visitor || ppExternalParkings.empty()) return nullptr;
    const int i = iChooseExternalParking(visitor->iTransformType, visitor->iGetUnitClass(),
                                         static_cast<int>(ppExternalParkings.size()));
    return i < 0 ? nullptr : ppExternalParkings[static_cast<size_t>(i)].get();
}

// --- The sub-system -----------------------------------------------------------------------------------------

cssBodySubSystem::cssBodySubSystem() = default;
cssBodySubSystem::~cssBodySubSystem() { vFree(); }

float cssBodySubSystem::fGetWeight() const {
    return (pLite ? pLite->fGetWeight() : 0.0f);
}

std::unique_ptr<cssBodySubSystem> cssBodySubSystem::pCreate(cssBodyModel* model, cssUnitType* unitType) {
    if (!model) return nullptr;
    auto sub = std::make_unique<cssBodySubSystem>();
    sub->vCreate(model, unitType);
    // The members are tested instead of bHasContent, because a model with only a logo leaves that
    // flag at 0 and must still keep its sub-system. On null the body has none until vBindSubSystem
    // makes one for parkings.
    if (!sub->pLite && !sub->pLogo && !sub->pSilo && !sub->pDetachable) return nullptr;
    return sub;
}

void cssBodySubSystem::vCreate(cssBodyModel* model, cssUnitType*) {
    bHasContent = 0;
    // Lights, kept only when they found something to hold.
    if (!pLite) pLite = std::make_unique<cssBodyLite>();
    pLite->vInitLights(model);
    if (!pLite->bHasContent()) pLite.reset();
    // The logo: the first "LOGO" mesh, logo 0, not drawn until it is set.
    const std::vector<BodyNode*> logos = cssBodyComponentLookup::ppvGetMeshes(model, "LOGO", 0xFFFFFFFFu);
    if (!logos.empty()) {
        if (!pLogo) pLogo = std::make_unique<BodyLogo>();
        pLogo->pMesh = logos.front();
        pLogo->iLogo = 0;
        pLogo->pMesh->uDrawFlags &= ~1u;
    }
    // The "SILO" node of the launch trail.
    pSilo = cssBodyComponentLookup::pvGetComponent(model, "SILO", MESHALIAS_TRANSLUSCENT, -1);
    if (pSilo) bHasContent = 1;
    // The pods.
    if (!pDetachable) pDetachable = std::make_unique<cssBodyDetachable>();
    if (!pDetachable->bCreate(model)) pDetachable.reset();
    if (pLite || pDetachable) bHasContent = 1;
}

int cssBodySubSystem::iCountDesignNodes(cssBodyModel* model, int unitType, int* count) {
    int lights = 0;
    cssBodyLite::vCountLights(model, &lights);
    const char* doorTag = unitType == TROOP_TRANSPORT_POD || unitType == TROOP_TRANSPORT2_POD ? "DOOR" : "ENRG";
    // The two pod types are counted by their door nodes and other units by their energy nodes,
    // both on top of the lights.
    const int n = lights + static_cast<int>(cssBodyComponentLookup::pprGetComponents(model, doorTag, MESHALIAS_UV).size());
    if (count) *count = n;
    return n;
}

void cssBodySubSystem::vFree() {
    pSilo = nullptr;
    // The parkings are bodies in the world, so they are destroyed explicitly before the references
    // go. One that has already been destroyed elsewhere must not be destroyed a second time.
    for (CountedRef<cssFixedFormation>& f : ppExternalParkings)
        if (cssFixedFormation* p = f.get(); p && !p->bDestroyed) p->bDestroy(false);
    ppExternalParkings.clear();
    if (cssFormation* p = pAttackParking.get(); p && !p->bDestroyed) p->bDestroy(false);
    pAttackParking.vSet(nullptr);
    pLite.reset();
    pDetachable.reset();
    pLogo.reset();
}

void cssBodySubSystem::vUpdate(float dt, cssBodyTransform* body, cssBodyGenerator* generator) {
    // A disabled body's lights stand still and its launched-pod list is not tidied until it works
    // again. Planets carry on regardless.
    if (body->pComputer && body->pComputer->bIsDisabled && body->iTransformType != TRANSFORMTYPE_PLANET) return;
    if (pLite) pLite->vUpdate(dt, body, generator);
    if (pDetachable) pDetachable->vUpdate();
}

void cssBodySubSystem::vAdvanceQueue(cssBodyTransform* body) {
    cssBodyDoor* door = pBodyDoor(body);
    if (!door || door->queue.empty() || (g_iWorldPause & 1)) return;
    cssBuildQueue::vAdvanceBuildQueue(door, 1.0f, body);
}

// --- The cloak ----------------------------------------------------------------------------------------------

void cssBodySubSystem::vUpdateCloak(cssBodyTransform* b) {
    // A disabled body's timer stands still, ready or not.
    if (b->pComputer && b->pComputer->bIsDisabled && b->iTransformType != TRANSFORMTYPE_PLANET) return;
    // The timer counts up from 0 while the body is cloaked and down to -1 afterwards; -1 means
    // ready. Values below it are clamped so that the countdown stops there.
    if (b->fCloakDuration <= -1.0f) {
        b->fCloakDuration = -1.0f;
        return;
    }
    // A capital ship cloaks twice as long and recharges at half speed.
    const bool capital = b->iGetUnitClass() == SHIP_CAPITAL;
    // With a cloaking duration of 100 and a factor of 0.5, an ordinary ship stays cloaked for 100
    // calls and needs 202 to fall from 100 to -1. A capital ship takes 200 and 404.
    const float factor = g_Settings.Bodies.fCloakRechargeFactor;
    if (b->bCloaked) {
        b->fCloakDuration += capital ? 0.5f : 1.0f;
        const float lasts = b->frameStats.empty() ? 0.0f : b->frameStats[0].fCloakingDuration;
        if (b->fCloakDuration >= lasts) vSetCloak(b, false);
    } else {
        b->fCloakDuration -= capital ? factor * 0.5f : factor;
    }
}

bool cssBodySubSystem::bCloakReady(const cssBodyTransform* b) {
    // Anything above -1 is still cloaked or recharging. A cloaking duration of 0 marks a body that
    // cannot cloak.
    if (!b || b->bDestroyed || b->bCloaked || b->fCloakDuration > -1.0f) return false;
    return !b->frameStats.empty() && b->frameStats[0].fCloakingDuration != 0.0f;
}

void cssBodySubSystem::vSetCloak(cssBodyTransform* b, bool on) {
    if (!b || (on ? 1 : 0) == b->bCloaked) return;
    if (b->frameStats.empty() || b->frameStats[0].fCloakingDuration == 0.0f) return;
    const cssBodyComputer* c = b->pComputer.get();
    // Cloaking needs a computer that works. A request without one ends in the other branch, where
    // the flag is already 0 and stays so.
    if (on && c && !c->bIsDisabled) {
        if (auto* f = dynamic_cast<cssFormation*>(b))
            f->iStopAllBeams();
        else if (b->pWeapon)
            b->pWeapon->iStopAllBeams();
        // Starting from 0 gives the cloak its full duration, and the beams are stopped first so
        // that none keeps firing from a cloaked ship.
        b->fCloakDuration = 0.0f;
        b->bCloaked = 1;
        Players_Events().vPostEvent(EVENT_CLOAKED, b->iOwner, b);
    } else {
        // The timer keeps its value, so an early end shortens the recharge: dropped at 40, the
        // body has 41 to count down and not 101.
        b->bCloaked = 0;
    }
    if (b->iTransformType > 8)
        if (auto* body = dynamic_cast<cssBody*>(b)) body->iCloakFade = 100;
}

void cssBody::vBindSubSystem() {
    // A body whose door component has interiors keeps its visitors' parkings
    // in its sub-system.
    if (pDoor && pDoor->iInteriorCount() > 0) {
        // A model without lights, logo, trail node or pods gave the body no sub-system, but its
        // parkings need one to live in.
        if (!pSubSystem) pSubSystem = std::make_unique<cssBodySubSystem>();
        // Parkings that are already there stay as they are, so binding again does not give them
        // new missions.
        if (pSubSystem->ppExternalParkings.empty()) {
            pSubSystem->vCreateParkings(pDoor, iGetUnitClass());
            pSubSystem->vInitParkings(this);
        }
    }
    cssBodySubSystem* sub = pSubSystem.get();
    // The logo follows the current owner, so a body that changes hands shows the new one only
    // after this has run again.
    if (sub && sub->pLogo) cssBodyDetachable::vSetLogo(*sub->pLogo, Players_Table().iGetLogo(iOwner));
}

// --- The detachables' record ------------------------------------------------------------------------

namespace {
// Stops at the first failure, which lets callers chain several fields with || and leave at the
// first bad one.
template <class V>
bool bReadPodField(cssStream& s, const char* label, V& value) {
    if (!qel::bReadRecordLabel(s, label)) return false;
    s >> value;
    return !s.bFailed();
}
}  // namespace

void Detachable_vDump(const cssBodyTransform& b, cssStream& s) {
    const cssBodyDetachable* d = b.pSubSystem ? b.pSubSystem->pDetachable.get() : nullptr;
    // Written for bodies without pods too, so that the reader finds the section in every record.
    s << " Detachable: " << int32_t{d ? 1 : 0} << "\n";
    if (!d) return;
    // The launched pods as the next tick sees them (loaded ones not yet found again included).
    std::vector<cssObjectRef> deploys;
    for (const auto& h : d->prDeploys) {
        const cssReference* pod = h.pGet();
        if (pod) deploys.push_back(BodyReference(dynamic_cast<const cssBodyTransform*>(pod)));
    }
    for (const cssObjectRef& ref : d->loadedDeploys) deploys.push_back(ref);
    for (int i = 0; i < d->iSlots(); ++i) {
        const cssObjectRef none = BodyReference(nullptr);
        // Pods and slots are paired by position only: the reference on line i need not be the pod
        // that left slot i. Positions past the end of the list write the null reference.
        const cssObjectRef& ref = static_cast<size_t>(i) < deploys.size() ? deploys[static_cast<size_t>(i)] : none;
        // Detachable_bRead expects these fields in this same order.
        s << " visible: " << int32_t{d->bVisible(i) ? 1 : 0}
          << " bIsRequested: " << d->bIsRequested[static_cast<size_t>(i)]
          << " pbHasCommando: " << d->pbHasCommando[static_cast<size_t>(i)] << " prDeploys: " << ref << "\n";
    }
}

bool Detachable_bLoad(cssBodyTransform& b, cssStream& s) {
    cssDetachableRead read;
    if (!Detachable_bRead(b, s, read)) return false;
    Detachable_vTake(b, read);
    return true;
}

bool Detachable_bRead(const cssBodyTransform& b, cssStream& s, cssDetachableRead& out) {
    // Starting from an empty holder keeps bPresent false until the last field has been read, and
    // Detachable_vTake ignores a holder without it.
    out = cssDetachableRead();
    int32_t present = 0;
    if (!bReadPodField(s, " Detachable: ", present)) return false;
    const cssBodyDetachable* d = b.pSubSystem ? b.pSubSystem->pDetachable.get() : nullptr;
    // A record without the section is valid even for a body with pods; its slots then stay as they
    // were created.
    if (present == 0) return true;
    // The entries are the reading body's own pod slots.
    if (present != 1 || !d) {
        WarningMessage(__FILE__, __LINE__, ERR_MESSAGE, 0, "Saved game: a Detachable section %d for a body %s pods",
                       present, d ? "with" : "without");
        return false;
    }
    // The record holds no slot count, so the body must already have the slots of its model; a
    // different number would throw the rest of the stream out of step.
    const int32_t slots = d->iSlots();
    out.visible.assign(static_cast<size_t>(slots), 0);
    out.requested = out.commando = out.visible;
    for (int32_t i = 0; i < slots; ++i) {
        cssObjectRef ref;
        if (!bReadPodField(s, " visible: ", out.visible[static_cast<size_t>(i)]) ||
            !bReadPodField(s, " bIsRequested: ", out.requested[static_cast<size_t>(i)]) ||
            !bReadPodField(s, " pbHasCommando: ", out.commando[static_cast<size_t>(i)]) ||
            !bReadPodField(s, " prDeploys: ", ref))
            return false;
        const cssObjectRef none = BodyReference(nullptr);
        if (ref.iType != none.iType || ref.iId != none.iId) out.deploys.push_back(ref);
    }
    out.bPresent = true;
    return true;
}

void Detachable_vTake(cssBodyTransform& b, const cssDetachableRead& read) {
    cssBodyDetachable* d = b.pSubSystem ? b.pSubSystem->pDetachable.get() : nullptr;
    if (!read.bPresent || !d) return;
    for (size_t i = 0; i < read.visible.size(); ++i) d->vSetVisible(static_cast<int>(i), read.visible[i] != 0);
    d->bIsRequested = read.requested;
    d->pbHasCommando = read.commando;
    // The saved pods may not exist yet at this point, so only their references are kept;
    // vDropDeadDeploys looks them up later.
    d->prDeploys.clear();
    d->loadedDeploys = read.deploys;
}

// --- The parkings' record -------------------------------------------------------------------------------

namespace {
constexpr int32_t kMaxParkingRecords = 3;

// A parking formation record the body has no formation for is read into
// one of these and dropped.
cssFormation* pScratchExternalParking() {
    return new cssFixedFormation(-1, 1.0f, kExternalParkingShape, D3DVECTOR(0, 0, 0), D3DVECTOR(0, 0, 1), 0);
}
cssFormation* pScratchAttackParking() {
    return new cssFormation(-1, kAttackParkingShape, D3DVECTOR(0, 0, 0), D3DVECTOR(0, 0, 1), {}, 0);
}

// The range is checked before the callers size a list by the count, as -1 turned into an unsigned
// size would be enormous. Failing the stream also stops the reads that follow.
bool bParkingCount(cssStream& s, int32_t n, const char* what) {
    if (!s.bFailed() && n >= 0 && n <= kMaxParkingRecords) return true;
    WarningMessage(__FILE__, __LINE__, ERR_MESSAGE, 0, "Saved game: bad %s count %d", what, n);
    s.vSetFailed();
    return false;
}

// The label of the attack parking: "iAttackParking" with one, "AttackParking"
// without (the compact form keeps no labels).
bool bReadAttackParkingLabel(cssStream& s) {
    if (s.bFailed()) return false;
    if (s.bIsCompact()) return true;
    // The search runs on a copy of the position, so if the first label does not match, the
    // fallback reads from where the stream stood. The test for 0 is needed because strchr also
    // matches the terminator of its list.
    int pos = s.iPos;
    while (pos < s.iLength && s.pcBuffer[pos] != 0 && std::strchr(" \t\r\n", s.pcBuffer[pos])) ++pos;
    static constexpr char kWith[] = "iAttackParking:";
    // The remaining length is compared first, so the 15 characters of the label are not looked for
    // past the end of the buffer.
    if (s.iLength - pos >= static_cast<int>(sizeof kWith - 1) &&
        std::strncmp(s.pcBuffer + pos, kWith, sizeof kWith - 1) == 0) {
        s.iPos = pos + static_cast<int>(sizeof kWith - 1);
        return true;
    }
    return qel::bReadRecordLabel(s, " AttackParking: ");
}
}  // namespace

void Parkings_vDump(const cssBodyTransform& b, cssStream& s) {
    const cssBodySubSystem* sub = b.pSubSystem.get();
    const int32_t n = sub ? static_cast<int32_t>(sub->ppExternalParkings.size()) : 0;
    s << " Parkings: " << n << "\n";
    for (int32_t i = 0; i < n; ++i)
        if (cssFixedFormation* f = sub->ppExternalParkings[static_cast<size_t>(i)].get()) f->vDump(s);
}

bool Parkings_bLoad(cssBodyTransform& b, cssStream& s) {
    cssParkingsRead read;
    if (!Parkings_bRead(b, s, read)) return false;
    Parkings_vTake(b, read);
    return true;
}

bool Parkings_bRead(const cssBodyTransform& b, cssStream& s, cssParkingsRead& out) {
    out = cssParkingsRead();
    int32_t n = 0;
    if (!bReadPodField(s, " Parkings: ", n) || !bParkingCount(s, n, "Parkings")) return false;
    const cssBodySubSystem* sub = b.pSubSystem.get();
    out.formations.resize(static_cast<size_t>(n));
    for (int32_t i = 0; i < n; ++i) {
        // Records and parkings pair up by position. A record beyond the body's own parkings gets
        // null here and goes into a scratch formation, which still moves the stream past it.
        cssFormation* own = sub && static_cast<size_t>(i) < sub->ppExternalParkings.size()
                                ? sub->ppExternalParkings[static_cast<size_t>(i)].get()
                                : nullptr;
        if (!bReadFormationRecord(s, own, &pScratchExternalParking, out.formations[static_cast<size_t>(i)]))
            return false;
    }
    out.iCount = n;
    return true;
}

void Parkings_vTake(cssBodyTransform& b, const cssParkingsRead& read) {
    for (const cssFormationRead& f : read.formations) vTakeFormationRecord(f);
    // The body's parkings end at the stored count.
    if (cssBodySubSystem* sub = b.pSubSystem.get())
        while (sub->ppExternalParkings.size() > static_cast<size_t>(read.iCount)) {
            // With three parkings and a stored count of 1, numbers 2 and 1 are destroyed and 0
            // stays. A larger stored count adds none.
            if (cssFixedFormation* f = sub->ppExternalParkings.back().get(); f && !f->bDestroyed) f->bDestroy(false);
            sub->ppExternalParkings.pop_back();
        }
}

void AttackParking_vDump(const cssBodyTransform& b, cssStream& s) {
    cssFormation* f = b.pSubSystem ? b.pSubSystem->pAttackParking.get() : nullptr;
    if (!f) {
        s << " AttackParking: " << int32_t{0} << "\n";
        return;
    }
    // The label itself differs from the empty case, which is why the reader has to try two of
    // them.
    s << " iAttackParking: " << int32_t{1} << "\n";
    f->vDump(s);
}

bool AttackParking_bLoad(cssBodyTransform& b, cssStream& s) {
    cssParkingsRead read;
    if (!AttackParking_bRead(b, s, read)) return false;
    AttackParking_vTake(b, read);
    return true;
}

bool AttackParking_bRead(const cssBodyTransform& b, cssStream& s, cssParkingsRead& out) {
    out = cssParkingsRead();
    int32_t n = 0;
    if (!bReadAttackParkingLabel(s)) return false;
    s >> n;
    if (!bParkingCount(s, n, "AttackParking")) return false;
    const cssBodySubSystem* sub = b.pSubSystem.get();
    out.formations.resize(static_cast<size_t>(n));
    // Only the first record can belong to the body's attack parking; further ones, which the count
    // check allows up to 3, are read and dropped.
    for (int32_t i = 0; i < n; ++i)
        if (!bReadFormationRecord(s, i == 0 && sub ? sub->pAttackParking.get() : nullptr, &pScratchAttackParking,
                                  out.formations[static_cast<size_t>(i)]))
            return false;
    out.iCount = n;
    return true;
}

void AttackParking_vTake(cssBodyTransform& b, const cssParkingsRead& read) {
    for (const cssFormationRead& f : read.formations) vTakeFormationRecord(f);
    cssBodySubSystem* sub = b.pSubSystem.get();
    // A stored count of 0 means the saved body had no attack parking, so the one made at creation
    // goes. In the opposite case, a stored parking is dropped if the body has none of its own.
    if (read.iCount == 0 && sub)
        if (cssFormation* f = sub->pAttackParking.get()) {
            if (!f->bDestroyed) f->bDestroy(false);
            sub->pAttackParking.vSet(nullptr);
        }
}
