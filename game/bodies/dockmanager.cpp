/*
 * Keeps the bays of one carrier: who is docked, who holds a parking place or a door slot, and
 * which way leads through a door. vInitBays comes first, since it sets the carrier, the door count
 * and the parking geometry the other methods use. vInsert and vRemoveBody keep the docked list and
 * each body's pDockedIn in step, while vUpdateBays drops destroyed bodies and poses the parked
 * ones around the carrier. Door and parking points are in the carrier's own coordinates and must
 * be turned and moved by its matrix. Saving writes references; loading first reads them all and
 * only then looks the bodies up.
 */
#include "game/bodies/dockmanager.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "game/bodies/doors.h"
#include "game/bodies/formation.h"
#include "game/bodies/servers.h"
#include "game/foundation/matrix.h"
#include "game/foundation/qelstream.h"
#include "game/foundation/quaternion.h"
#include "game/foundation/record.h"
#include "game/foundation/vecmath.h"
#include "game/scene/motion/command.h"
#include "game/scene/motion/missionservices.h"
#include "game/scene/motion/missiontypes.h"
#include "game/scene/motion/transformai.h"
#include "game/tables/records.h"
#include "game/scene/motion/movejournal.h"
#include "platform/math/detm.h"

namespace {

constexpr float kBaysParkTurn = 0.34906584f;  // the parking pattern's turn (20 degrees)
// A docked list longer than this cannot come from a game: the reader refuses it.
constexpr int32_t kBaysMaxSavedDocked = 65536;


D3DVECTOR rBaysCross(const D3DVECTOR& a, const D3DVECTOR& b) {
    D3DVECTOR out;
    return rCrossProduct(out, a, b);
}

// A vector shorter than 1e-8 is left as it is, so nothing divides by a length near zero. Callers
// can therefore get a vector back that is not of unit length.
void vBaysNormalise(D3DVECTOR& v) {
    if (Magnitude(v) >= 1e-8f) fNormalize(v);
}

D3DVECTOR rBaysCentre(const BodyNode& n) { return (n.rMin + n.rMax) * 0.5f; }

// Gives null for a null pointer and for anything that is not a cssBody, so the result needs a test
// before use.
cssBody* pBaysBody(cssBodyTransform* b) { return dynamic_cast<cssBody*>(b); }

// A body's own contact and proximity lists are emptied (the collision pass
// fills them again for a body that collides).
void vBaysEmptyContacts(cssBodyTransform* body) {
    body->pContacts = nullptr;
    body->vClearProximities();
    body->pStrongestContact = nullptr;
    body->prStrongestOther = nullptr;
    body->iContactCount = 0;
}

// The body's place and turn set at once (its old values too), matrices rebuilt.
void vBaysPlace(cssBodyTransform* body, const D3DVECTOR& position, const D3DMATRIX* rotation) {
    // Without a rotation the body keeps its turn. With one, only the first three rows are replaced
    // in a copy of the matrix, and the Euler angles are derived from the result so that the two
    // agree.
    if (rotation) {
        D3DMATRIX m = body->RotationMatrix;
        for (int r = 0; r < 3; ++r) vSetMatrixRow(m, r, rMatrixRow(*rotation, r));
        body->RotationMatrix = m;
        EulerFromMatrix(&body->RotationVector, &body->RotationMatrix, EULER_XYZ_R);
        body->rAnglesOld = body->RotationVector;
    }
    vSetPosition(*body, position);
    // The old position follows the new one, so the jump leaves no difference between them that
    // could pass for movement.
    body->rPositionOld = position;
    body->vUpdTranslationMatrix();
    body->vUpdWorldMatrix();
}

}  // namespace

// The bays go with their carrier's door component, while the world is torn
// down or the carrier deleted: the lists are dropped without acting on the
// bodies (vClear and vReleaseAll let them out while the game runs).
cssDockManager::~cssDockManager() = default;

// Null when the carrier is null, is no cssBody or has no door component; callers must expect that.
cssDockManager* pBaysOf(const cssWorldTransform* carrier) {
    const auto* b = dynamic_cast<const cssBody*>(carrier);
    return b && b->pDoor ? b->pDoor->pDockManager.get() : nullptr;
}

// Each text goes out once per manager, however often its cause comes back. It is passed as an
// argument of "%s", so a percent sign in a carrier's name is not taken for a format.
void cssDockManager::vReport(const char* text) {
    if (std::find(reports.begin(), reports.end(), text) != reports.end()) return;
    reports.emplace_back(text);
    vBehaviourReport("%s", text);
}

// A single body gives a list of itself, a formation its members without nulls or repeats, null an
// empty list. Callers can so treat both kinds alike.
std::vector<cssBodyTransform*> cssDockManager::Members(cssBodyTransform* body) {
    std::vector<cssBodyTransform*> out;
    if (!body) return out;
    const auto* f = dynamic_cast<const cssFormation*>(body);
    if (!f) {
        out.push_back(body);
        return out;
    }
    // The raw list has room for four times the limit and one more, because nulls and repeats are
    // dropped before the limit of kMaxMembers counts.
    std::vector<cssBodyTransform*> all(kMaxMembers * 4 + 1, nullptr);
    const int n = f->iGetAllMembers(all.data(), static_cast<int>(all.size()), 0);
    for (int i = 0; i < n && static_cast<int>(out.size()) < kMaxMembers; ++i)
        if (all[static_cast<size_t>(i)] &&
            std::find(out.begin(), out.end(), all[static_cast<size_t>(i)]) == out.end())
            out.push_back(all[static_cast<size_t>(i)]);
    return out;
}

// --- Set-up -------------------------------------------------------------------------------------

void cssDockManager::vInitBays(cssBodyTransform* carrier, const cssBodyDoor* door) {
    // Bodies still docked from an earlier set-up are let out before the carrier and the geometry
    // change.
    vClear();
    prCarrier = carrier;
    m_pDoor = door;
    iNumDoors = door ? door->iDoorCount : 0;
    // The reservation table has a fixed size, so the door count is cut to kMaxDoors and later
    // checks against iNumDoors also keep the index inside the table.
    if (iNumDoors > kMaxDoors) {
        char text[160];
        std::snprintf(text, sizeof text, "cssDockManager::vInitBays: %s has %d doors; the bays serve the first %d",
                      carrier ? carrier->acName : "", iNumDoors, kMaxDoors);
        vReport(text);
        iNumDoors = kMaxDoors;
    }
    // vClear leaves the door reservations alone, so they are emptied here.
    for (auto& d : reservation)
        for (auto& slot : d)
            for (auto& column : slot) column.vReset();
    iNumParkingAreas = 0;
    parkedBodies.clear();
    auto* body = pBaysBody(carrier);
    if (!body || !door) return;
    const int type = carrier->iGetUnitType();
    // Only the base types get parking areas. With any other carrier iNumParkingAreas stays 0 and
    // the parking loops do nothing.
    if (type >= BASE1 && type <= BASE3) {
        const std::vector<BodyNode*> plots =
            cssBodyComponentLookup::pprGetComponents(&body->model, "PLOT", MESHALIAS_TRANSLUSCENT);
        if (!plots.empty() && door->ppParkingLots.empty()) {
            vReport("cssDockManager::vInitBays: a base with plots has no \"PARK\" node; it parks nothing");
        } else if (!plots.empty()) {
            iNumParkingAreas = std::min<int32_t>(static_cast<int32_t>(plots.size()), kMaxParkingAreas);
            rParkCentre = rBaysCentre(*door->ppParkingLots.front());
            rParkCentre.y += 250.0f;
            // The radius is the full distance in space, with the 250 of the raised centre in it: a
            // first plot 300 to the side and 250 below the raised centre gives about 390.5.
            fParkRadius = Magnitude(plots.front()->rPivot - rParkCentre);
            for (int i = 0; i < iNumParkingAreas; ++i) {
                const BodyNode* p = plots[static_cast<size_t>(i)];
                D3DVECTOR along = p->rTip - p->rPivot;
                D3DVECTOR across = rBaysCross(along, D3DVECTOR(0.0f, 1.0f, 0.0f));
                vBaysNormalise(along);
                vBaysNormalise(across);
                // Square to the plot's barrel and to the level direction across it: a barrel along
                // z gives (0, 1, 0). Each pass overwrites the value, so the last plot served
                // decides.
                rParkUp = rBaysCross(across, along);
            }
            // parkedBodies has one row per parking area from here on. The loops index it by
            // iNumParkingAreas without checking, so the two must change together.
            parkedBodies.assign(static_cast<size_t>(iNumParkingAreas),
                                std::vector<cssHandle<cssBodyTransform>>(kPlacesPerArea));
        }
    }
    // The inner doors stand at the end of the door list: with 5 doors, 2 of them inner, the first
    // inner one has index 3. The full door count is used here, not the one cut to kMaxDoors.
    if (door->iInnerDoorCount > 0 && !door->ppDoors.empty()) {
        rDoorPoint = rBaysCentre(*door->ppDoors[static_cast<size_t>(door->iDoorCount - door->iInnerDoorCount)]);
    } else {
        // Without inner doors the point lies below the parking centre by 0.45 of the carrier's
        // radius, so 450 for a radius of 1000.
        rDoorPoint = rParkCentre;
        rDoorPoint.y -= 0.45f * carrier->fRadiusMax;
    }
}

// Lets the bodies out and drops the parking areas as well, so vInitBays must run again before
// anything can park. The list is copied first because vRemoveBody erases from dockedBodies while
// it works.
void cssDockManager::vClear() {
    std::vector<cssBodyTransform*> docked;
    for (auto& d : dockedBodies) docked.push_back(d.get());
    for (cssBodyTransform* b : docked)
        if (b) vRemoveBody(b);
    dockedBodies.clear();
    parkedBodies.clear();
    iNumParkingAreas = 0;
}

// Unlike vClear this keeps the parking areas: vRemoveBody empties the places, and the bays can
// take bodies in again at once.
void cssDockManager::vReleaseAll() {
    std::vector<cssBodyTransform*> docked;
    for (auto& d : dockedBodies) docked.push_back(d.get());
    for (cssBodyTransform* b : docked)
        if (b) vRemoveBody(b);
    dockedBodies.clear();
}

// --- Taking in and letting out ------------------------------------------------------------------

bool cssDockManager::bIsDocked(const cssBodyTransform* body) const {
    // Looks in this carrier's list only. A formation is not found, because vInsert enters its
    // members in its stead.
    if (!body) return false;
    for (const auto& d : dockedBodies)
        if (d.get() == body) return true;
    return false;
}

// For some types the answer hangs on the missions the body has at the moment, so it can change
// between two calls. The ranges rely on the order of the unit type constants.
bool cssDockManager::bParksBody(const cssBodyTransform* body) const {
    if (!bHasParking() || !body) return false;
    const int type = body->iGetUnitType();
    if ((type >= LIGHT_FIGHTER && type <= HEAVY_FIGHTER3) || (type >= SHUTTLE && type <= SUPER_TUG_SHIP) || type == CONTAINER) return true;
    if (type < LIGHT_CARRIER && body->prFindCurrentMission(MISSION_RETIRE)) return true;
    if (type >= CARGO1 && type <= CARGO3) return body->prFindCurrentMission(MISSION_HARVEST) != nullptr;
    return false;
}

void cssDockManager::vInsertBody(cssBodyTransform* body) { vInsert(body, false); }

// Null, destroyed and already docked bodies are turned away, so a second call does no harm. A
// formation is taken apart into its members and does not enter the list itself.
void cssDockManager::vInsert(cssBodyTransform* body, bool loading) {
    if (!body || body->bDestroyed || bIsDocked(body)) return;
    if (loading) {
        // A loaded body's own record holds how it stands (its power, whether
        // it is drawn and collides): a body told to leave powers up while it
        // still waits in the bays.
        if (dynamic_cast<cssFormation*>(body)) {
            for (cssBodyTransform* m : Members(body)) vInsert(m, loading);
            return;
        }
        if (cssBody* b = pBaysBody(body)) b->pDockedIn = pBaysBody(prCarrier);
        ++Bodies_rDockingChanges();
        dockedBodies.emplace_back(body);
        return;
    }
    // This comes before the test for a formation, so a formation is brought to rest too and not
    // just its members.
    body->rTranslationSpeed = D3DVECTOR(0.0f, 0.0f, 0.0f);
    body->rTranslationAccel = D3DVECTOR(0.0f, 0.0f, 0.0f);
    body->rAppliedAccel = D3DVECTOR(0.0f, 0.0f, 0.0f);
    // Nor does it turn by itself (the parking turns a parked body).
    body->rRotationSpeed = D3DVECTOR(0.0f, 0.0f, 0.0f);
    body->rRotationAccel = D3DVECTOR(0.0f, 0.0f, 0.0f);
    if (dynamic_cast<cssFormation*>(body)) {
        for (cssBodyTransform* m : Members(body)) vInsert(m, loading);
        return;
    }
    if (cssBody* b = pBaysBody(body)) {
        b->pDockedIn = pBaysBody(prCarrier);
        // A body of a kind that parks stays drawn, since it stands in view; the others vanish into
        // the bays.
        b->vSetDisplayed(bParksBody(body) ? 1 : 0);
    }
    ++Bodies_rDockingChanges();
    dockedBodies.emplace_back(body);
    // It neither collides nor rolls itself level while docked.
    body->IsCollidable = 0;
    body->bKeepLevel = 0;
    vBaysEmptyContacts(body);
    // The counterpart of the call in vRemoveBody, which passes the same step with the opposite
    // sign to bring the power back.
    body->bSetPowerLevel(body, -0.05f, 1);
}

// The steps after the search run even if the body was not in the list, so the call also resets a
// body that is drawn, collides or parks wrongly for a free one.
void cssDockManager::vRemoveBody(cssBodyTransform* body) {
    if (!body) return;
    for (size_t i = 0; i < dockedBodies.size(); ++i)
        if (dockedBodies[i].get() == body) {
            dockedBodies.erase(dockedBodies.begin() + static_cast<std::ptrdiff_t>(i));
            break;
        }
    if (dynamic_cast<cssFormation*>(body)) {
        for (cssBodyTransform* m : Members(body)) vRemoveBody(m);
        return;
    }
    if (cssBody* b = pBaysBody(body)) {
        b->vSetDisplayed(1);
        b->pDockedIn = nullptr;
    }
    ++Bodies_rDockingChanges();
    body->IsCollidable = 1;
    body->bKeepLevel = 1;
    vBaysEmptyContacts(body);
    // The search goes on after a hit, because vReserveParkingPlace does not ask whether a body
    // already has a place; all of them are given back.
    for (auto& area : parkedBodies)
        for (auto& place : area)
            if (place.pGet() == body) place.vReset();
    // A destroyed body gets no power, but its places and contacts were cleared above like those of
    // any other.
    if (!body->bDestroyed) body->bSetPowerLevel(body, 0.05f, 1);
}

// Puts a body or a whole formation straight into the bays, without a flight through a door.
void cssDockManager::vAddBody(cssBodyTransform* body) {
    const std::vector<cssBodyTransform*> bodies = Members(body);
    for (cssBodyTransform* b : bodies) {
        // The mission changes before bParksBody is asked, because that test reads the body's
        // missions.
        b->prGiveMission(MISSION_FREE, {}, {}, {}, 1, 1);
        if (bHasParking() && bParksBody(b)) {
            int area = -1, place = -1;
            // The place is taken before the body goes in, so that the vUpdateBays below finds both
            // and sets the body there. The two numbers are not needed further; the place itself
            // holds the body.
            vReserveParkingPlace(b, &area, &place);
        }
        vInsertBody(b);
    }
    vUpdateBays();
    // vUpdateBays rebuilds the matrices of bodies in a parking place only; this covers those that
    // got none.
    for (cssBodyTransform* b : bodies) b->vUpdWorldMatrix();
}

// Lists docked bodies that are not on their way out, at most max of them. A body with a fast
// undock command still counts while its docking state is below 3 and it has a harvest mission: at
// state 2 it is listed, at 3 no longer.
int cssDockManager::iListStayingBodies(cssBodyTransform** out, int max) const {
    int n = 0;
    for (const auto& d : dockedBodies) {
        if (n >= max) break;
        cssBodyTransform* b = d.get();
        if (!b) continue;
        const cssCommand* undock = b->prFindActiveCommand(COMMAND_FAST_UNDOCK);
        const auto* state = dynamic_cast<const cssDockingState*>(undock);
        const bool stays = !undock || (state && state->iGetDockingState() < 3 &&
                                       b->prFindCurrentMission(MISSION_HARVEST) != nullptr);
        if (stays) out[n++] = b;
    }
    return n;
}

void cssDockManager::vUpdateBays() {
    // Runs from the back, because vRemoveBody and the erase shorten the list; entries not yet
    // visited keep their index. The size is tested again for the same reason.
    for (size_t i = dockedBodies.size(); i-- > 0;) {
        cssBodyTransform* b = i < dockedBodies.size() ? dockedBodies[i].get() : nullptr;
        if (!b) {
            if (i < dockedBodies.size()) dockedBodies.erase(dockedBodies.begin() + static_cast<std::ptrdiff_t>(i));
            continue;
        }
        if (b->bDestroyed) vRemoveBody(b);
    }
    if (!prCarrier) return;
    const D3DMATRIX& r = prCarrier->RotationMatrix;
    const D3DVECTOR q = prCarrier->TranslationVector + rTurned(rParkCentre, r);
    for (int area = 0; area < iNumParkingAreas; ++area)
        for (int place = 0; place < kPlacesPerArea; ++place) {
            cssBodyTransform* b = parkedBodies[static_cast<size_t>(area)][static_cast<size_t>(place)].pGet();
            cssBody* body = pBaysBody(b);
            // A place can be reserved for a body that has not docked yet. It is left to its own
            // movement until pDockedIn is set.
            if (!body || !body->pDockedIn.pGet()) continue;
            const D3DVECTOR p = prCarrier->TranslationVector + rTurned(rGetParkingPlacePoint(area, place), r);
            D3DVECTOR facing = q - p;
            vBaysNormalise(facing);
            D3DMATRIX target = D3DMatrixIdentity();
            pBuildLookAtMatrix(&target, facing, rTurned(rParkUp, r));
            cssQuaternion from, to, out;
            from.vFromMatrix(body->RotationMatrix);
            to.vFromMatrix(target);
            float dot = from.w * to.w + from.x * to.x + from.y * to.y + from.z * to.z;
            // A quaternion and its negative stand for the same turn. Flipping the sign picks the
            // shorter way round.
            if (dot < 0.0f) {
                to = cssQuaternion(-to.w, -to.x, -to.y, -to.z);
                dot = -dot;
            }
            // When the two turns are almost half a circle apart the dot product is near 0 and the
            // way between them is ill defined, so the body takes the target turn at once.
            D3DMATRIX turned = target;
            if (dot >= 0.0005f) {
                // Each call covers a twentieth of the turn that is left: from 40 degrees away the
                // body turns 2, then 1.9, and so on. The speed therefore depends on how often the
                // bays are updated.
                QuaternionSlerp(&out, 0.05f, from, to);
                out.pToMatrix(&turned);
            }
            // The position is set at once, only the turn is eased. The body is moved towards the
            // centre by its own radius, so its edge and not its middle lies at the place.
            vBaysPlace(body, p + facing * body->fRadiusMax, &turned);
        }
}

// --- Doors --------------------------------------------------------------------------------------

int cssDockManager::iChooseDoor(const cssBodyTransform* body) const {
    // The first member of a formation chooses for all of it. Door 0 is also the answer when there
    // is nothing to choose from, so the result does not prove that a door exists.
    if (!body) return 0;
    if (const auto* f = dynamic_cast<const cssFormation*>(body)) {
        std::vector<cssBodyTransform*> members = Members(const_cast<cssFormation*>(f));
        if (members.empty()) return 0;
        body = members.front();
    }
    if (iNumDoors <= 1 || (prCarrier && prCarrier->iTransformType == TRANSFORMTYPE_ASTEROID)) return 0;
    // The last door is kept for harvesting and refitting; with two doors everyone else uses the
    // first.
    if (body->prFindMission(MISSION_HARVEST) || body->prFindMission(MISSION_REFIT)) return iNumDoors - 1;
    if (iNumDoors == 2) return 0;
    const int last = iNumDoors - 1;
    const bool fighter = body->iGetUnitClass() == SHIP_FIGHTER;
    // The doors before the last are split between fighters and the rest. With 7 doors fighters get
    // 0 to 2, others 3 to 5, and door 6 is the harvest and refit door.
    const int first = fighter ? 0 : last / 2;
    const int end = fighter ? last / 2 - 1 : last - 1;
    // A body already inside gets the first door of its range; distances are measured only for one
    // coming from outside.
    if (bIsDocked(body) || !prCarrier) return first;
    int best = first;
    float bestD = -1.0f;
    for (int d = first; d <= end; ++d) {
        const BodyNode* n = pEntryNode(d);
        if (!n) continue;
        const D3DVECTOR c =
            prCarrier->TranslationVector + rTurned(rBaysCentre(*n), prCarrier->RotationMatrix);
        const float dist = SquareMagnitude(c - body->TranslationVector);
        // A negative bestD means no door measured yet. At equal distance the lower door wins, and
        // if no door of the range has an entry node the first one stands.
        if (bestD < 0.0f || dist < bestD) {
            bestD = dist;
            best = d;
        }
    }
    return best;
}

// Slot 4 is for large bodies and for anything that is no single body, slots 0 to 3 for the small
// ones. Returns -1 for a bad argument or when no fitting slot is free.
int cssDockManager::iReserveDoorSlot(cssBodyTransform* body, int door, int column) {
    if (!body || door < 0 || door >= iNumDoors || door >= kMaxDoors || column < 0 || column > 1) return -1;
    const int cls = body->iGetUnitClass();
    const bool large = body->iTransformType < TRANSFORMTYPE_BODY || cls == SHIP_CAPITAL || cls == SHIP_MINING ||
                       cls == SHIP_CORVETTE || cls == SHIP_SPECIAL;
    int slot = -1;
    if (large) {
        if (!reservation[door][4][column].pGet()) slot = 4;
    } else {
        for (int s = 0; s < 4 && slot < 0; ++s)
            if (!reservation[door][s][column].pGet()) slot = s;
    }
    if (slot < 0) return -1;
    // The column chose only which entry had to be free; the body is written into both. To free the
    // slot fully, vReleaseDoorSlots must be called for column 0 and for column 1.
    reservation[door][slot][0].vSet(body);
    reservation[door][slot][1].vSet(body);
    return slot;
}

void cssDockManager::vReleaseDoorSlots(const cssBodyTransform* body, int column) {
    if (!body || column < 0 || column > 1) return;
    for (auto& d : reservation)
        for (auto& slot : d)
            if (slot[column].pGet() == body) slot[column].vReset();
}

cssBodyTransform* cssDockManager::pGetReservation(int door, int slot, int column) const {
    if (door < 0 || door >= kMaxDoors || slot < 0 || slot >= kDoorSlots || column < 0 || column > 1) return nullptr;
    return reservation[door][slot][column].pGet();
}

// Door numbers start at 0 and node names at 1, so door 0 looks for "ENRG01". Only the start of the
// name is compared, and the first hit in model order wins. The pointer leads into the model's own
// node list and is good only as long as that list stands.
const BodyNode* cssDockManager::pEntryNode(int door) const {
    auto* body = pBaysBody(prCarrier);
    if (!body || door < 0) return nullptr;
    char name[16];
    std::snprintf(name, sizeof name, "ENRG0%d", door + 1);
    const size_t len = std::strlen(name);
    for (int m = 0; m < body->model.iModels(); ++m) {
        const cssBodyModel* model = body->model.pGetModel(m);
        if (!model) continue;
        for (const BodyNode& n : model->nodes)
            if (n.name.compare(0, len, name) == 0) return &n;
    }
    return nullptr;
}

// On failure a and b are left untouched, so the caller must check the result before using them.
bool cssDockManager::bGetDoorPoints(int door, D3DVECTOR* a, D3DVECTOR* b) const {
    const BodyNode* n = pEntryNode(door);
    if (!n) return false;
    // The door node's two reference points: its pivot on the hull and the
    // tip of its barrel, outside (a door without a tip has only its pivot).
    *a = n->rPivot;
    *b = n->bHasTip ? n->rTip : n->rPivot;
    return true;
}

// Gives the middle of the door and the shift from it that belongs to the slot, so that several
// bodies can pass side by side. Slot 4 goes through the middle with no shift. Without an entry
// node both results are zero.
bool cssDockManager::bGetDoorSlotPoints(int door, int slot, D3DVECTOR* entry, D3DVECTOR* offset) const {
    *entry = D3DVECTOR(0.0f, 0.0f, 0.0f);
    *offset = D3DVECTOR(0.0f, 0.0f, 0.0f);
    const BodyNode* n = pEntryNode(door);
    if (!n) return false;
    *entry = rBaysCentre(*n);
    if (slot == 4) return true;
    // A door with four vertices gives each small slot a point halfway from the middle to one
    // corner: a corner 40 to the side and 20 up gives a shift of 20 and 10.
    if (n->iVertexCount == 4 && slot >= 0 && slot < 4) {
        D3DVECTOR corner;
        if (n->points.size() >= 4) {
            corner = n->points[static_cast<size_t>(slot)];
        } else {
            // A quad whose vertices were not kept: the corners of its box in
            // the plane across its thinnest side, in turn.
            const D3DVECTOR e = n->rMax - n->rMin;
            // The corners go round the box: low low, high low, high high, low high. A box of 40 by
            // 20 by 2 is thinnest along z, so slot 1 gets the high x and the low y, with z left at
            // the middle.
            const int thin = e.x <= e.y && e.x <= e.z ? 0 : (e.y <= e.z ? 1 : 2);
            const bool hi1 = slot == 1 || slot == 2, hi2 = slot >= 2;
            float c[3] = {entry->x, entry->y, entry->z};
            const float lo[3] = {n->rMin.x, n->rMin.y, n->rMin.z}, hi[3] = {n->rMax.x, n->rMax.y, n->rMax.z};
            const int u = thin == 0 ? 1 : 0, v = thin == 2 ? 1 : 2;
            c[u] = hi1 ? hi[u] : lo[u];
            c[v] = hi2 ? hi[v] : lo[v];
            corner = D3DVECTOR(c[0], c[1], c[2]);
        }
        *offset = (corner - *entry) * 0.5f;
        return true;
    }
    // A plane through the node: its normal from its vertices 2, 3 and 4
    // (else from its first triangle, else the thinnest side of its box),
    // its axis the box's long diagonal.
    D3DVECTOR normal(0.0f, 0.0f, 0.0f);
    if (n->points.size() >= 5)
        normal = rBaysCross(n->points[2] - n->points[3], n->points[4] - n->points[3]);
    else if (n->bHasTriangle)
        normal = rBaysCross(n->arTriangle[1] - n->arTriangle[2], n->arTriangle[0] - n->arTriangle[2]);
    D3DVECTOR axis = n->rMax - n->rMin;
    // Vertices in one line, or no vertices and no triangle, give no normal; the thinnest side of
    // the box then stands in for it.
    if (Magnitude(normal) < 1e-8f) {
        const D3DVECTOR e = n->rMax - n->rMin;
        normal = e.x <= e.y && e.x <= e.z ? D3DVECTOR(1, 0, 0) : (e.y <= e.z ? D3DVECTOR(0, 1, 0) : D3DVECTOR(0, 0, 1));
    }
    vBaysNormalise(normal);
    vBaysNormalise(axis);
    D3DVECTOR side = rBaysCross(normal, axis);
    vBaysNormalise(side);
    // This is the part of the diagonal that lies in the door's plane, so the shifts do not push a
    // body ahead or back along the normal.
    D3DVECTOR along = rBaysCross(side, normal);
    const float radius = 0.35f * Magnitude(n->rMax - *entry);
    // The step is a fifth of a full circle, 72 degrees: slot 0 lies along the diagonal, slot 1 at
    // 72 degrees, slot 2 at 144. With a half diagonal of 100 each is 35 from the middle.
    const float angle = static_cast<float>(slot) * 1.2566371f;
    *offset = along * (detm::cosf(angle) * radius) + side * (detm::sinf(angle) * radius);
    return true;
}

// Every point is shifted by the slot's offset, so bodies in different slots fly side by side. With
// markers m0 and m1 the way in is middle, pivot, m1, m0 and the way out m0, m1, pivot, tip. Points
// beyond max are dropped without notice, so allow for the markers and two more. Returns 0 if the
// door has no node.
int cssDockManager::iBuildDoorPath(int door, int slot, bool inward, D3DVECTOR* out, int max) const {
    const BodyNode* n = pEntryNode(door);
    D3DVECTOR entry, offset, a, b;
    if (!n || !out || max <= 0 || !bGetDoorSlotPoints(door, slot, &entry, &offset) || !bGetDoorPoints(door, &a, &b))
        return 0;
    const int k = static_cast<int>(n->markers.size());
    int count = 0;
    auto add = [&](const D3DVECTOR& p) {
        if (count < max) out[count++] = p + offset;
    };
    if (inward) {
        add(entry);
        add(a);
        for (int i = k - 1; i >= 0; --i) add(n->markers[static_cast<size_t>(i)]);
    } else {
        for (int i = 0; i < k; ++i) add(n->markers[static_cast<size_t>(i)]);
        add(a);
        add(b);
    }
    return count;
}

// --- Parking ------------------------------------------------------------------------------------

void cssDockManager::vReserveParkingPlace(cssBodyTransform* body, int* area, int* place) {
    *area = *place = -1;
    // The first free place wins, area by area. If all are taken, both numbers keep the -1 set
    // above.
    for (int a = 0; a < iNumParkingAreas; ++a)
        for (int p = 0; p < kPlacesPerArea; ++p) {
            auto& slot = parkedBodies[static_cast<size_t>(a)][static_cast<size_t>(p)];
            if (slot.pGet()) continue;
            slot.vSet(body);
            *area = a;
            *place = p;
            return;
        }
}

bool cssDockManager::bFindParkingPlace(const cssBodyTransform* body, int* area, int* place) const {
    for (int a = 0; a < iNumParkingAreas; ++a)
        for (int p = 0; p < kPlacesPerArea; ++p)
            if (body && parkedBodies[static_cast<size_t>(a)][static_cast<size_t>(p)].pGet() == body) {
                *area = a;
                *place = p;
                return true;
            }
    *area = *place = -1;
    return false;
}

D3DVECTOR cssDockManager::rGetParkingPlacePoint(int area, int place) const {
    // With no areas the circle counts as one sector, which avoids a division by zero.
    const float n = static_cast<float>(iNumParkingAreas > 0 ? iNumParkingAreas : 1);
    const float sector = 6.2831855f / n;
    const float step = sector * 0.8f / 16.0f;
    // Places fill the middle 80 percent of their area's sector, in steps made for 16 places. With
    // 4 areas a sector is 90 degrees and a step 4.5: area 0 starts at 9 + 20 = 29 degrees, its
    // place 1 is at 33.5, and area 1 starts at 119. Angle 0 points along z.
    const float angle = static_cast<float>(place) * step + static_cast<float>(area) * sector +
                        (sector - sector * 0.8f) / 2.0f + kBaysParkTurn;
    return rParkCentre + D3DVECTOR(detm::sinf(angle) * fParkRadius, 0.0f, detm::cosf(angle) * fParkRadius);
}

// --- The record ---------------------------------------------------------------------------------

// The docked bodies a bays record held go in as loaded ones.
struct BaysTake {
    static void vInsertLoaded(cssDockManager& m, cssBodyTransform* body) { m.vInsert(body, true); }
};

namespace {
using DM = cssDockManager;

// The door slots' reservations: per door and slot the body going out and
// the one coming in (records of version 1 hold one number per slot,
// dropped: the slots stay empty).
struct ReservationsRead {
    // References and not pointers, since reading only gathers them; the bodies are looked up when
    // the record is taken.
    cssObjectRef refs[DM::kMaxDoors][DM::kDoorSlots][2];
};
// All kMaxDoors doors are written, whatever the carrier has, so the length of this part does not
// depend on iNumDoors.
void vDumpReservations(const DM& m, cssStream& s) {
    for (int d = 0; d < DM::kMaxDoors; ++d)
        for (int slot = 0; slot < DM::kDoorSlots; ++slot) {
            s << "reservation[i][j][out] : " << BodyReference(m.reservation[d][slot][0].pGet()) << "\n";
            s << "reservation[i][j][in] : " << BodyReference(m.reservation[d][slot][1].pGet()) << "\n";
        }
}
bool bReadReservations(const DM&, cssStream& s, int version, ReservationsRead& out) {
    // Every entry starts as -1, -1, which is what remains for a version 1 record.
    for (auto& d : out.refs)
        for (auto& slot : d)
            for (auto& column : slot) column = cssObjectRef{-1, -1};
    for (int d = 0; d < DM::kMaxDoors; ++d)
        for (int slot = 0; slot < DM::kDoorSlots; ++slot) {
            if (version <= 1) {
                int32_t old = 0;
                // The old number has to be read although it is dropped, or the values after it
                // would be taken from the wrong place.
                s >> old;
            } else {
                s >> out.refs[d][slot][0] >> out.refs[d][slot][1];
            }
        }
    return !s.bFailed();
}
void vTakeReservations(DM& m, ReservationsRead& read) {
    for (int d = 0; d < DM::kMaxDoors; ++d)
        for (int slot = 0; slot < DM::kDoorSlots; ++slot)
            for (int c = 0; c < 2; ++c) m.reservation[d][slot][c].vSet(pFindBodyByReference(read.refs[d][slot][c]));
}

// The docked bodies: their count and one row each.
void vDumpDocked(const DM& m, cssStream& s) {
    // Only live entries are counted, with the same test as the loop that writes the rows. If the
    // two differed, the reader would take the next part's values for bodies.
    int32_t count = 0;
    for (const auto& b : m.dockedBodies)
        if (b.get()) ++count;
    s << "numDockedBodies : " << count << "\n";
    for (const auto& b : m.dockedBodies)
        if (b.get()) s << "  dockedBodies[i] : " << BodyReference(b.get()) << "\n";
}
bool bReadDocked(const DM&, cssStream& s, int, std::vector<cssObjectRef>& out) {
    int32_t count = 0;
    s >> count;
    // The count is checked before the list is made, so a damaged record cannot ask for a huge or
    // negative size.
    if (s.bFailed() || count < 0 || count > kBaysMaxSavedDocked) {
        vBehaviourReport("cssDockManager::vLoadBays: bad docked count %d", count);
        s.vSetFailed();
        return false;
    }
    out.assign(static_cast<size_t>(count), cssObjectRef{});
    for (auto& r : out) s >> r;
    return !s.bFailed();
}
// Goes through vInsert, which passes over null and repeated bodies and splits formations.
void vTakeDocked(DM& m, std::vector<cssObjectRef>& read) {
    for (const cssObjectRef& r : read) BaysTake::vInsertLoaded(m, pFindBodyByReference(r));
}

// The inner parking areas (version 3 on): their count and every place of each.
struct PlacesRead {
    int32_t iAreas = 0;
    std::vector<cssObjectRef> places;
};
// The count and the rows come from two fields, so the record only reads back correctly while
// parkedBodies has iNumParkingAreas rows.
void vDumpPlaces(const DM& m, cssStream& s) {
    s << "numInnerParkingLots: " << m.iNumParkingAreas << "\n";
    for (const auto& area : m.parkedBodies)
        for (const auto& place : area) s << "  parkedBodies[i][j] : " << BodyReference(place.pGet()) << "\n";
}
bool bReadPlaces(const DM&, cssStream& s, int, PlacesRead& out) {
    s >> out.iAreas;
    if (s.bFailed() || out.iAreas < 0 || out.iAreas > DM::kMaxParkingAreas) {
        vBehaviourReport("cssDockManager::vLoadBays: bad parking area count %d", out.iAreas);
        s.vSetFailed();
        return false;
    }
    out.places.resize(static_cast<size_t>(out.iAreas) * DM::kPlacesPerArea);
    for (auto& r : out.places) s >> r;
    return !s.bFailed();
}
// Only areas that both the record and this carrier have are filled. The places lie in one flat
// list, area after area: place 3 of area 2 is at 2 * kPlacesPerArea + 3.
void vTakePlaces(DM& m, PlacesRead& read) {
    for (int a = 0; a < read.iAreas && a < m.iNumParkingAreas; ++a)
        for (int p = 0; p < DM::kPlacesPerArea; ++p)
            m.parkedBodies[static_cast<size_t>(a)][static_cast<size_t>(p)].vSet(
                pFindBodyByReference(read.places[static_cast<size_t>(a * DM::kPlacesPerArea + p)]));
}

// The blank before the version keeps it apart from a value written just
// before it without a line end (the references record's AIVar).
const qel::RecordDescription<DM>& BaysRecord() {
    // Built on first use and then shared by saving and loading, so both follow the same list of
    // parts.
    static const qel::RecordDescription<DM> d = [] {
        using Refs = std::vector<cssObjectRef>;
        qel::RecordDescription<DM> r(
            DM::kBaysVersion,
            {qel::held<DM, ReservationsRead>(&vDumpReservations, &bReadReservations, &vTakeReservations),
             qel::held<DM, Refs>(&vDumpDocked, &bReadDocked, &vTakeDocked),
             qel::held<DM, PlacesRead>(&vDumpPlaces, &bReadPlaces, &vTakePlaces, 3)});
        r.lead(" ");
        return r;
    }();
    return d;
}
}  // namespace

void cssDockManager::vSaveBays(cssStream& s) const {
    BaysRecord().vDump(*this, s);
    s.vSaveEnd();
}

// Reading and taking are separate steps: if the read fails, the bays have not been changed.
bool cssDockManager::bLoadBays(cssStream& s) {
    qel::RecordRead read;
    if (!bReadBays(s, read)) return false;
    vTakeBays(read);
    s.vLoadEnd();
    return true;
}

bool cssDockManager::bReadBays(cssStream& s, qel::RecordRead& out) const {
    // The cast is needed to pass the manager on; the read functions of the three parts take it as
    // const and put what they read into out.
    if (!BaysRecord().bRead(const_cast<cssDockManager&>(*this), s, out)) {
        s.vSetFailed();
        return false;
    }
    return true;
}

// Call this after a successful read, with vInitBays done and the bodies loaded: places are filled
// only in areas that exist, and a reference can only find a body that is there.
void cssDockManager::vTakeBays(const qel::RecordRead& read) { BaysRecord().vTake(*this, read); }
