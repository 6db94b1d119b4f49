// The door component: built from the carrier's model nodes, its formations
// named and placed once the carrier is in the world, its slots and queries,
// and its rows of the body-transform record.
#include "game/bodies/doors.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "game/bodies/doorcommands.h"
#include "game/bodies/formation.h"
#include "game/bodies/playerunits.h"
#include "game/foundation/qelerror.h"
#include "game/foundation/qelstream.h"
#include "game/foundation/record.h"
#include "game/foundation/vecmath.h"
#include "game/scene/motion/orbit.h"
#include "game/scene/motion/movejournal.h"
#include "platform/base/strings.h"

namespace {

constexpr float kSqrt3 = 1.7320508f;
constexpr int32_t kMaxDoorRecords = 1024;
constexpr int kDockingShape = 13;
constexpr int kParkingShape = 22;
constexpr float kParkingSpacing = 20.0f;

// The whole mesh name of a node (a node made by hand has only its name).
const std::string& sDoorMeshName(const BodyNode* n) { return n->partName.empty() ? n->name : n->partName; }

// The number the last two characters of a name form; -1 when they are not two digits.
int iDoorNameSuffix(const std::string& name) {
    if (name.size() < 2) return -1;
    const char a = name[name.size() - 2], b = name[name.size() - 1];
    if (a < '0' || a > '9' || b < '0' || b > '9') return -1;
    return (a - '0') * 10 + (b - '0');
}

void vDoorReport(std::string* last, const char* fmt, const char* name, int a, int b = 0) {
    char text[256];
    std::snprintf(text, sizeof text, fmt, name, a, b);
    FatalError("game/body", __LINE__, ERR_MESSAGE, 0, "%s", text);
    if (last) *last = text;
}

D3DVECTOR rDoorCross(const D3DVECTOR& a, const D3DVECTOR& b) {
    D3DVECTOR out;
    rCrossProduct(out, a, b);
    return out;
}


// Where a colocated formation stands for its place in its carrier's frame:
// the place scaled and turned with the carrier, from the carrier's position.
D3DVECTOR rColocatedAt(const cssWorldTransform& carrier, const D3DVECTOR& place) {
    return carrier.TranslationVector + rTurned(place * carrier.ScaleVector, carrier.RotationMatrix);
}

// The normal of a node's first triangle, normalised; false without one.
bool bDoorTriangleNormal(const BodyNode* n, D3DVECTOR* out) {
    if (!n || !n->bHasTriangle) return false;
    D3DVECTOR v = rDoorCross(n->arTriangle[1] - n->arTriangle[0], n->arTriangle[2] - n->arTriangle[0]);
    if (Magnitude(v) < 1e-8f) return false;
    fNormalize(v);
    *out = v;
    return true;
}

// The up axis of a path: (0, 0, 1) when its direction points mainly along y.
D3DVECTOR rDoorPathUp(const D3DVECTOR& direction) {
    D3DVECTOR v = direction;
    if (Magnitude(v) > 0.0f) fNormalize(v);
    const float y = std::fabs(v.y);
    return y >= std::fabs(v.x) && y >= std::fabs(v.z) ? D3DVECTOR(0, 0, 1) : D3DVECTOR(0, 1, 0);
}

void vDestroyDoorFormation(cssFormation* f) {
    if (f && !f->bDestroyed) f->bDestroy(false);
}

}  // namespace

cssBodyDoor::cssBodyDoor() = default;

cssBodyDoor::cssBodyDoor(cssBodyModel* model, int unitType, const char* carrierName) {
    vInitDoors(model, unitType, carrierName);
}

cssBodyDoor::~cssBodyDoor() {
    vFreeDoors();
    pDockManager.reset();
}

cssBodyDoor* cssBodyDoor::pFit(cssBody* body) {
    if (!body) return nullptr;
    auto door = std::make_unique<cssBodyDoor>(&body->model, body->iGetUnitType(), body->acName);
    if (door->iDoorCount == 0 && door->iParkingLotCount == 0) return nullptr;
    body->doorComponent = std::move(door);
    body->pDoor = body->doorComponent.get();
    return body->pDoor;
}

void cssBodyDoor::vFreeDoors() {
    ppDoors.clear();
    pfDoorSize.clear();
    aiDoorPlay.clear();
    for (BodyRef<cssFormation>& f : ppDockFormations) vDestroyDoorFormation(f.get());
    ppDockFormations.clear();
    ppDocked.clear();
    ppParkingLots.clear();
    ppInteriorMeshes.clear();
    ppInteriors.clear();
    for (auto& plots : pppPlotFormations)
        for (BodyRef<cssFixedFormation>& f : plots) vDestroyDoorFormation(f.get());
    pppPlotFormations.clear();
    pppPlots.clear();
    ppfPlotLength.clear();
    fMaxPlotLength = 0.0f;
    queue.clear();
    iDoorCount = iInnerDoorCount = iParkingLotCount = 0;
    reports.clear();
}

void cssBodyDoor::vInitDoors(cssBodyModel* model, int unitType, const char* carrierName) {
    vFreeDoors();
    m_sCarrierName = carrierName ? carrierName : "";
    using L = cssBodyComponentLookup;
    const std::vector<BodyNode*> inner = L::pprGetComponents(model, "DOOI", MESHALIAS_UV);
    const std::vector<BodyNode*> outer =
        L::pprGetComponents(model, bIsTroopPod(unitType) ? "DOOR" : "ENRG", MESHALIAS_UV);
    ppDoors = outer;
    ppDoors.insert(ppDoors.end(), inner.begin(), inner.end());
    iDoorCount = static_cast<int32_t>(ppDoors.size());
    iInnerDoorCount = static_cast<int32_t>(inner.size());
    aiDoorPlay.assign(ppDoors.size(), 0);
    const D3DVECTOR origin(0, 0, 0), ahead(0, 0, 1);
    auto newDockFormation = [&]() {
        auto* f = new cssFormation(-1, kDockingShape, origin, ahead, {}, 0);
        f->iFormationUsage = 1;
        f->iFormationUsageType = 2;
        ppDockFormations.emplace_back(f);
    };
    for (const BodyNode* door : ppDoors) {
        const D3DVECTOR c = (door->rMin + door->rMax) * 0.5f;
        const float e[6] = {std::fabs(door->rMin.x - c.x), std::fabs(door->rMin.y - c.y), std::fabs(door->rMin.z - c.z),
                            std::fabs(door->rMax.x - c.x), std::fabs(door->rMax.y - c.y), std::fabs(door->rMax.z - c.z)};
        pfDoorSize.push_back(*std::min_element(e, e + 6) / kSqrt3);
        newDockFormation();
    }
    ppInteriorMeshes = L::ppvGetMeshes(model, "INTR", 2u);
    ppParkingLots = L::pprGetComponents(model, "PARK", MESHALIAS_GLOW);
    iParkingLotCount = static_cast<int32_t>(ppParkingLots.size());
    ppDocked.assign(ppParkingLots.size(), BodyLink());
    if (iDoorCount == 0)
        for (int i = 0; i < iParkingLotCount; ++i) newDockFormation();
    ppInteriors = L::pprGetComponents(model, "INTR", MESHALIAS_TRANSLUSCENT);
    const std::vector<BodyNode*> plots = L::pprGetComponents(model, "PLOT", MESHALIAS_TRANSLUSCENT);
    pppPlots.assign(ppInteriors.size(), {});
    pppPlotFormations.resize(ppInteriors.size());
    ppfPlotLength.assign(ppInteriors.size(), {});
    if (iInteriorCount() > iParkingLotCount && iParkingLotCount >= 0)
        vDoorReport(&reports.emplace_back(), "cssBodyDoor::vInitDoors: %s has %d interiors but %d parking berths",
                    m_sCarrierName.c_str(), iInteriorCount(), iParkingLotCount);
    if (!plots.empty()) {
        for (int i = 0; i < iInteriorCount(); ++i) {
            const int suffix = iDoorNameSuffix(sDoorMeshName(ppInteriors[static_cast<size_t>(i)]));
            if (suffix < 0) continue;
            const int state = i < iOuterCount() ? 3 : 4;
            for (BodyNode* plot : plots) {
                if (iDoorNameSuffix(sDoorMeshName(plot)) != suffix) continue;
                pppPlots[static_cast<size_t>(i)].push_back(plot);
                auto* f = new cssFixedFormation(-1, kParkingSpacing, kParkingShape, origin, ahead, 0);
                f->iFormationUsage = 1;
                f->iFormationUsageType = state;
                pppPlotFormations[static_cast<size_t>(i)].emplace_back(f);
                const float length = plot->bHasTip ? Magnitude(plot->rTip - plot->rPivot) : 0.0f;
                ppfPlotLength[static_cast<size_t>(i)].push_back(length);
                fMaxPlotLength = std::max(fMaxPlotLength, length);
            }
        }
    }
    queue.clear();
}

void cssBodyDoor::vInitBodyDoors(cssBodyTransform* carrier) { vSetUpFormations(carrier, true); }

void cssBodyDoor::vSetUpFormations(cssBodyTransform* carrier, bool placeNow) {
    if (!carrier) return;
    if (!pDockManager && iDoorCount > 0) {
        pDockManager = std::make_unique<cssDockManager>();
        pDockManager->vInitBays(carrier, this);
    }
    const char* name = carrier->acName;
    DoorCommands& commands = qel::Installed<DoorCommands>::get();
    auto place = [&](cssFormation* f, const char* label, int i, const D3DVECTOR& start, const D3DVECTOR& end,
                     const D3DVECTOR& up) {
        if (!f) return;
        // The name is cut to the formation's name field.
        char text[256];
        std::snprintf(text, sizeof text, label, name, i);
        qel::copyText(f->acName, sizeof f->acName, text);
        f->iOwner = carrier->iOwner;
        f->iTeamId = carrier->iTeamId;
        f->iRaceId = carrier->iRaceId;
        cssMission* m = f->prGiveMission(MISSION_COLOCATE, carrier, carrier, {}, 1, 0);
        if (cssCommand* c = m ? f->pGetCurrentCommand() : nullptr) commands.vSetColocatePath(*c, start, end, 1, up);
        // Made at the world's origin, the formation would take its first step
        // to the carrier for motion, and a unit launched onto it then would
        // be thrown off by that jump: it stands where its carrier holds it
        // from now on, so that its first step measures only the carrier's own
        // motion. A loaded formation keeps the place it was saved at.
        if (placeNow) {
            const D3DVECTOR p = rColocatedAt(*carrier, start);
            vSetPosition(*f, p);
            f->rPositionOld = p;
            f->vUpdTranslationMatrix();
        }
    };
    if (iDoorCount == 0) {
        for (int i = 0; i < iDockFormationCount(); ++i) {
            cssFormation* f = pGetDockFormation(i);
            const int plots = iPlotCount(i);
            if (plots != 1) {
                vDoorReport(&reports.emplace_back(), "cssBodyDoor::vInitBodyDoors: %s has interior with %d parking lots",
                            name, plots);
                continue;
            }
            const BodyNode* berth = ppParkingLots[static_cast<size_t>(i)];
            if (berth->markers.size() < 2) {
                vDoorReport(&reports.emplace_back(), "cssBodyDoor::vInitBodyDoors: %s berth %d has %d points, not 2",
                            name, i, static_cast<int>(berth->markers.size()));
                continue;
            }
            D3DVECTOR d = berth->markers.back() - berth->markers[berth->markers.size() - 2];
            if (Magnitude(d) > 0.0f) fNormalize(d);
            const BodyNode* interiorMesh = i < static_cast<int>(ppInteriorMeshes.size())
                                               ? ppInteriorMeshes[static_cast<size_t>(i)]
                                               : (i < iInteriorCount() ? ppInteriors[static_cast<size_t>(i)] : nullptr);
            D3DVECTOR n;
            if (!bDoorTriangleNormal(interiorMesh, &n)) {
                vDoorReport(&reports.emplace_back(), "cssBodyDoor::vInitBodyDoors: %s interior %d has no triangle",
                            name, i);
                continue;
            }
            const float r = carrier->fRadiusMax;
            place(f, "%s Interior %d External Parking", i, n * -r + d * (1.5f * r), n * -r - d * (1.5f * r),
                  rDoorPathUp(d));
        }
    } else {
        for (int i = 0; i < iDoorCount && i < iDockFormationCount(); ++i) {
            const BodyNode* door = ppDoors[static_cast<size_t>(i)];
            const D3DVECTOR v = door->rTip - door->rPivot;
            const D3DVECTOR c = (door->rMin + door->rMax) * 0.5f;
            // The axis of v's smallest component (a tie takes y, then z, then x).
            const float ax = std::fabs(v.x), ay = std::fabs(v.y), az = std::fabs(v.z);
            int axis = 0;
            if (ay <= ax && ay <= az)
                axis = 1;
            else if (az <= ax)
                axis = 2;
            D3DVECTOR out = c;
            float* o = axis == 0 ? &out.x : axis == 1 ? &out.y : &out.z;
            const float cc = axis == 0 ? c.x : axis == 1 ? c.y : c.z;
            const float lo = axis == 0 ? door->rMin.x : axis == 1 ? door->rMin.y : door->rMin.z;
            const float hi = axis == 0 ? door->rMax.x : axis == 1 ? door->rMax.y : door->rMax.z;
            *o = cc >= 0.0f ? hi + (hi - cc) : lo - (cc - lo);
            place(pGetDockFormation(i), "%s Door %d External Parking", i, out + v, out - v, rDoorPathUp(v));
        }
    }
    for (int i = 0; i < iInteriorCount(); ++i) {
        for (int j = 0; j < iPlotCount(i); ++j) {
            cssFixedFormation* f = pGetPlotFormation(i, j);
            const BodyNode* plot = pppPlots[static_cast<size_t>(i)][static_cast<size_t>(j)];
            if (!f) continue;
            char label[96];
            std::snprintf(label, sizeof label, "%%s Interior %%d Parking %d mesh %s", j, sDoorMeshName(plot).c_str());
            D3DVECTOR up(0, 1, 0);
            bDoorTriangleNormal(plot, &up);
            place(f, label, i, plot->rPivot, plot->rTip, up);
        }
    }
}

// --- Doors -------------------------------------------------------------------------------------------

void cssBodyDoor::vSetDoorState(int index, int close) {
    if (index < 0 || index >= iDoorCount) return;
    int32_t& play = aiDoorPlay[static_cast<size_t>(index)];
    if ((close && play == 0) || (!close && play == 1)) return;
    BodyNode* door = ppDoors[static_cast<size_t>(index)];
    door->fx.iUVState = 27;
    door->fx.bFinished = 0;
    door->fx.iDirection = close ? -1 : 1;
    play = close ? 0 : 1;
}

int cssBodyDoor::iSetAllDoorStates(int close) {
    for (int i = 0; i < iDoorCount; ++i) vSetDoorState(i, close);
    return iDoorCount;
}

float cssBodyDoor::fGetDoorState(int index) const {
    if (index < 0 || index >= iDoorCount) return -1.0f;
    const BodyNodeEffect& fx = ppDoors[static_cast<size_t>(index)]->fx;
    const int frames = fx.iFrameEnd - fx.iFrameStart;
    if (frames <= 0) return aiDoorPlay[static_cast<size_t>(index)] ? 1.0f : 0.0f;
    return std::clamp(static_cast<float>(fx.iFrame - fx.iFrameStart) / static_cast<float>(frames), 0.0f, 1.0f);
}

void cssBodyDoor::vOpenAllDoors(const cssBodyTransform*) {
    const bool interiorView = iDoorState != 0 || iDoorCount == 0;
    for (int i = 0; i < iParkingLotCount; ++i) {
        BodyNode* berth = ppParkingLots[static_cast<size_t>(i)];
        berth->bEnabled = 1;
        berth->uDrawFlags |= 1u;
        if (i < iInteriorCount()) {
            BodyNode* interior = ppInteriors[static_cast<size_t>(i)];
            interior->bEnabled = 1;
            interior->uDrawFlags |= 1u;
            for (BodyNode* plot : pppPlots[static_cast<size_t>(i)]) {
                plot->bEnabled = 1;
                plot->uDrawFlags |= 1u;
            }
        }
        if (cssBody* docked = pGetDocked(i); docked && !docked->prFindActiveOrder(ORDER_ENTER_INTERIOR))
            docked->vSetDisplayed(1);
        for (int j = 0; j < iPlotCount(i); ++j)
            if (cssFixedFormation* f = pGetPlotFormation(i, j))
                for (cssBodyTransform* m : LiveMembers(f))
                    if (auto* b = dynamic_cast<cssBody*>(m)) b->vSetDisplayed(interiorView ? 1 : 0);
    }
    for (BodyNode* mesh : ppInteriorMeshes) mesh->uDrawFlags |= 1u;
}

void cssBodyDoor::vOpenAllDoors(cssBodyDoor* door, int state) {
    if (!door) return;
    door->iDoorState = state;
    door->vOpenAllDoors(nullptr);
}

// --- Lookups and slots -----------------------------------------------------------------------------

int cssBodyDoor::iPlotCount(int interior) const {
    if (interior < 0 || interior >= static_cast<int>(pppPlotFormations.size())) return 0;
    return static_cast<int>(pppPlotFormations[static_cast<size_t>(interior)].size());
}

cssFixedFormation* cssBodyDoor::pGetPlotFormation(int interior, int plot) const {
    if (plot < 0 || plot >= iPlotCount(interior)) return nullptr;
    return pppPlotFormations[static_cast<size_t>(interior)][static_cast<size_t>(plot)].get();
}

float cssBodyDoor::fGetPlotLength(int interior, int plot) const {
    if (plot < 0 || plot >= iPlotCount(interior)) return 0.0f;
    return ppfPlotLength[static_cast<size_t>(interior)][static_cast<size_t>(plot)];
}

cssFormation* cssBodyDoor::pGetDockFormation(int i) const {
    if (i < 0 || i >= iDockFormationCount()) return nullptr;
    return ppDockFormations[static_cast<size_t>(i)].get();
}

cssBody* cssBodyDoor::pGetDocked(int i) const {
    if (i < 0 || i >= static_cast<int>(ppDocked.size())) return nullptr;
    return ppDocked[static_cast<size_t>(i)];
}

bool cssBodyDoor::bSetDocked(cssBody* body, int i) {
    if (i < 0 || i >= static_cast<int>(ppDocked.size())) return false;
    cssBody* now = ppDocked[static_cast<size_t>(i)];
    if (now) return now == body;
    ppDocked[static_cast<size_t>(i)] = body;
    return true;
}

cssBody* cssBodyDoor::pTakeDocked(int i) {
    if (i < 0 || i >= static_cast<int>(ppDocked.size())) return nullptr;
    cssBody* body = ppDocked[static_cast<size_t>(i)];
    if (body && body->iTransformType > TRANSFORMTYPE_SCRIPT) body->vSetDisplayed(1);
    ppDocked[static_cast<size_t>(i)] = nullptr;
    return body;
}

int cssBodyDoor::iFindDocked(const cssBody* body) const {
    if (!body) return -1;
    for (size_t i = 0; i < ppDocked.size(); ++i)
        if (ppDocked[i] == body) return static_cast<int>(i);
    return -1;
}

int cssBodyDoor::iGetDockedBodies(cssBodyTransform** out, int n) const {
    if (!out || n <= 0) return 0;
    int count = 0;
    for (int i = 0; i < iOuterCount() && i < iInteriorCount(); ++i) {
        for (int j = 0; j < iPlotCount(i); ++j) {
            const cssFixedFormation* f = pGetPlotFormation(i, j);
            if (!f) continue;
            for (cssBodyTransform* m : LiveMembers(f)) {
                if (!m || m->prFindActiveCommand(COMMAND_WAITON_EXIT) || m->prFindMission(MISSION_UNDOCK)) continue;
                if (auto* group = dynamic_cast<cssFormation*>(m)) {
                    count = group->iGetAllMembers(out, n, count);
                } else if (count < n - 1) {
                    out[count++] = m;
                }
            }
        }
    }
    out[std::min(count, n - 1)] = nullptr;
    return count;
}

std::vector<cssBodyTransform*> cssBodyDoor::LiveMembers(const cssFormation* f) {
    std::vector<cssBodyTransform*> out;
    vAppendLiveMembers(f, out);
    return out;
}

void cssBodyDoor::vAppendLiveMembers(const cssFormation* f, std::vector<cssBodyTransform*>& out) {
    if (!f) return;
    for (cssBodyTransform* m : f->pGetMembers()) {
        bool held = false;
        for (const BodyRef<cssBodyTransform>& r : f->referenced) held = held || (m && r.get() == m);
        if (held && !m->bDestroyed) out.push_back(m);
    }
}

std::vector<cssBody*> cssBodyDoor::ParkedBodies(size_t max) const {
    std::vector<cssBody*> out;
    for (int i = 0; i < iInteriorCount(); ++i)
        for (int j = 0; j < iPlotCount(i); ++j)
            if (const cssFixedFormation* f = pGetPlotFormation(i, j))
                for (cssBodyTransform* m : LiveMembers(f))
                    if (auto* b = dynamic_cast<cssBody*>(m); b && out.size() < max) out.push_back(b);
    return out;
}

int cssBodyDoor::iCountOccupants() const {
    int n = 0;
    for (const BodyLink& docked : ppDocked) n += docked.pGet() ? 1 : 0;
    for (int i = 0; i < iInteriorCount(); ++i)
        for (int j = 0; j < iPlotCount(i); ++j)
            n += static_cast<int>(LiveMembers(pGetPlotFormation(i, j)).size());
    return n;
}

cssBody* cssBodyDoor::pGetInteriorBody(int i, int j, int k) const {
    const std::vector<cssBodyTransform*> live = LiveMembers(pGetPlotFormation(i, j));
    return k >= 0 && k < static_cast<int>(live.size()) ? dynamic_cast<cssBody*>(live[static_cast<size_t>(k)]) : nullptr;
}

int cssBodyDoor::iGetInteriorOf(const cssBodyTransform* formation) const {
    const auto* f = dynamic_cast<const cssFormation*>(formation);
    if (!f || f->iFormationUsage != 1 || (f->iFormationUsageType != 3 && f->iFormationUsageType != 4)) return -1;
    for (int i = 0; i < iInteriorCount(); ++i)
        for (int j = 0; j < iPlotCount(i); ++j)
            if (pGetPlotFormation(i, j) == f) return i;
    return -1;
}

cssFormation* cssBodyDoor::pGetDockFormation(cssBodyTransform* body) {
    int guard = 0;
    for (cssBodyTransform* p = body ? body->pGetParent() : nullptr; p && guard < 64; p = p->pGetParent(), ++guard) {
        auto* f = dynamic_cast<cssFormation*>(p);
        if (f && f->iFormationUsage == 1 && (f->iFormationUsageType == 3 || f->iFormationUsageType == 4)) return f;
    }
    return nullptr;
}

cssFixedFormation* cssBodyDoor::pFindParking(const cssBodyTransform* body, int* interior) const {
    if (interior) *interior = -1;
    if (!body) return nullptr;
    for (int i = 0; i < iInteriorCount(); ++i)
        for (int j = 0; j < iPlotCount(i); ++j) {
            cssFixedFormation* f = pGetPlotFormation(i, j);
            if (!f || f->iGetMemberIndex(body) < 0) continue;
            if (interior) *interior = i;
            return f;
        }
    return nullptr;
}

bool cssBodyDoor::bIsDoorBusy(int i) const {
    if (i < 0 || i >= iParkingLotCount) return false;
    return ppParkingLots[static_cast<size_t>(i)]->markers.size() > 1;
}

bool cssBodyDoor::bSendToDoor(cssBodyTransform* body, int i) {
    if (!body || ppDockFormations.empty() || i < 0 || i >= iDockFormationCount() || i >= iParkingLotCount)
        return false;
    cssFormation* f = pGetDockFormation(i);
    if (!f || f->bDestroyed) return false;
    // An idle body takes it at once. A busy one takes it just in front of
    // what it does now: that is the docking mission that asked for the
    // door, which waits behind the join with what it still has to do (a
    // garage-bound body's mission ends in the free order, which would hold
    // a join queued behind it for good); the door finds it again as the
    // body's purpose when it takes the body in.
    const cssMission* head = body->pGetMission(0);
    if (!head || head->iType == MISSION_FREE) return body->prGiveMission(MISSION_JOINFORMATION, f, f, {}, 1, 0) != nullptr;
    auto* m = new cssMission(MISSION_JOINFORMATION, f, f, {}, body);
    body->vInsertMissionNear(m, body->iGetCurrentPriority(), false);
    return true;
}

void cssBodyDoor::vSetPlotsDisplayed(int on) {
    for (int i = 0; i < iInteriorCount(); ++i)
        for (int j = 0; j < iPlotCount(i); ++j)
            if (cssFixedFormation* f = pGetPlotFormation(i, j))
                for (cssBodyTransform* m : LiveMembers(f))
                    if (auto* b = dynamic_cast<cssBody*>(m)) b->vSetDisplayed(on);
}

void cssBodyDoor::vSetDockedDisplayed(int on) {
    for (const BodyLink& docked : ppDocked)
        if (cssBody* b = docked) b->vSetDisplayed(on);
}

// --- Launching ---------------------------------------------------------------------------------------

cssFixedFormation* cssBodyDoor::vSetLaunchPosition(const cssBodyModel& model, const D3DVECTOR& scale,
                                                    const D3DVECTOR& position) {
    cssFixedFormation* best = nullptr;
    float bestNeed = 0.0f;
    for (int i = iInnerDoorCount > 0 ? iOuterCount() : 0; i < iInteriorCount(); ++i) {
        if (pGetDocked(i)) continue;
        for (int j = 0; j < iPlotCount(i); ++j) {
            cssFixedFormation* f = pGetPlotFormation(i, j);
            if (!f) continue;
            const float need = f->fGetRadiusMaxWith(model, scale.x, scale.y, scale.z, position);
            if (need > fGetPlotLength(i, j)) continue;
            if (!best || need < bestNeed) {
                best = f;
                bestNeed = need;
            }
        }
    }
    return best;
}

void cssBodyDoor::vPlaceLaunchedBody(cssBodyTransform* body, cssFormation* formation) {
    if (!body || !formation) return;
    body->vClearMissions(true);
    formation->bAddMember(body, -1);
    D3DVECTOR offset(0, 0, 0);
    if (cssSlotKeeper* k = formation->pGetSlotKeeper(body)) offset = rTurned(k->Slot().rOffset(), formation->RotationMatrix);
    vSetPosition(*body, formation->TranslationVector + offset);
    body->rPositionOld = body->TranslationVector;
    body->vUpdTranslationMatrix();
    body->cssRotation::vCopy(*formation);
    body->rTranslationSpeed = formation->rTranslationSpeed + rDoorCross(formation->rRotationSpeed, offset);
}

void vCreateOrbitingBody(cssBodyTransform* body, cssUnitType* unitType, cssWorldTransform* formation) {
    if (!body || !unitType) return;
    cssBodyTransform* unit = Players_Units().prLaunchUnit(body->iOwner, unitType, body);
    if (!unit || !formation) return;
    if (!unit->prGiveMission(MISSION_ORBIT, formation, formation, {}, 1, 0)) return;
    cssCommand* c = unit->pGetCurrentCommand();
    if (!c) return;
    // The radius is measured from where the unit comes out; it never stops turning.
    cssOrbit tmpl(0, 0, -1.0f);
    tmpl.vSetAngularSpeed(0.0f, 0.0005f, 0.0f);
    qel::Installed<DoorCommands>::get().vSetOrbit(*c, tmpl, unit);
}

int32_t cssBodyDoor::iPackPlot(int interior, int plot) {
    return static_cast<int32_t>((static_cast<uint32_t>(interior) & 0xffffu) << 16 | (static_cast<uint32_t>(plot) & 0xffffu));
}

// --- Records ---------------------------------------------------------------------------------------

void cssBodyDoor::vDumpParkings(cssStream& s) const {
    s << " DoorParkings: " << static_cast<int32_t>(ppDockFormations.size()) << "\n";
    for (const BodyRef<cssFormation>& f : ppDockFormations) f.get()->vDump(s);
    s << " InteriorParks: " << static_cast<int32_t>(iInteriorCount()) << "\n";
    for (int i = 0; i < iInteriorCount(); ++i) {
        s << " iInteriorPlots: " << static_cast<int32_t>(iPlotCount(i)) << "\n";
        for (int j = 0; j < iPlotCount(i); ++j) {
            pGetPlotFormation(i, j)->vDump(s);
            s << " Radius: " << fGetPlotLength(i, j) << "\n";
        }
    }
    if (iInteriorCount() > 0) s << " MaxMaxRadius: " << fMaxPlotLength << "\n";
}

namespace {
// A door formation record the door has no formation for is read into one
// of these and dropped.
cssFormation* pScratchDoorFormation() {
    return new cssFixedFormation(-1, kParkingSpacing, kParkingShape, D3DVECTOR(0, 0, 0), D3DVECTOR(0, 0, 1), 0);
}

template <class V>
bool bReadDoorValue(cssStream& s, const char* label, V& value) {
    if (!qel::bReadRecordLabel(s, label)) return false;
    s >> value;
    return !s.bFailed();
}

bool bDoorCount(cssStream& s, int32_t n, const char* what) {
    if (!s.bFailed() && n >= 0 && n <= kMaxDoorRecords) return true;
    WarningMessage(__FILE__, __LINE__, ERR_MESSAGE, 0, "Saved game: bad %s count %d", what, n);
    s.vSetFailed();
    return false;
}
}  // namespace

bool cssBodyDoor::bLoadParkings(cssStream& s, cssBodyTransform* carrier) {
    ParkingsRead read;
    if (!bReadParkings(s, read)) return false;
    vTakeParkings(read, carrier);
    return true;
}

bool cssBodyDoor::bReadParkings(cssStream& s, ParkingsRead& out) const {
    out = ParkingsRead();
    int32_t n = 0;
    if (!bReadDoorValue(s, " DoorParkings: ", n) || !bDoorCount(s, n, "DoorParkings")) return false;
    out.dock.resize(static_cast<size_t>(n));
    for (int32_t i = 0; i < n; ++i)
        if (!bReadFormationRecord(s, pGetDockFormation(i), &pScratchDoorFormation, out.dock[static_cast<size_t>(i)]))
            return false;
    int32_t interiors = 0;
    if (!bReadDoorValue(s, " InteriorParks: ", interiors) || !bDoorCount(s, interiors, "InteriorParks")) return false;
    out.plots.resize(static_cast<size_t>(interiors));
    out.radius.resize(static_cast<size_t>(interiors));
    for (int32_t i = 0; i < interiors; ++i) {
        int32_t plots = 0;
        if (!bReadDoorValue(s, " iInteriorPlots: ", plots) || !bDoorCount(s, plots, "iInteriorPlots")) return false;
        std::vector<cssFormationRead>& formations = out.plots[static_cast<size_t>(i)];
        std::vector<float>& radius = out.radius[static_cast<size_t>(i)];
        formations.resize(static_cast<size_t>(plots));
        radius.assign(static_cast<size_t>(plots), 0.0f);
        for (int32_t j = 0; j < plots; ++j)
            if (!bReadFormationRecord(s, pGetPlotFormation(i, j), &pScratchDoorFormation,
                                      formations[static_cast<size_t>(j)]) ||
                !bReadDoorValue(s, " Radius: ", radius[static_cast<size_t>(j)]))
                return false;
    }
    if (interiors > 0) {
        if (!bReadDoorValue(s, " MaxMaxRadius: ", out.fMaxRadius)) return false;
        out.bHasMax = true;
    }
    return true;
}

void cssBodyDoor::vTakeParkings(const ParkingsRead& read, cssBodyTransform* carrier) {
    for (const cssFormationRead& f : read.dock) vTakeFormationRecord(f);
    for (size_t i = 0; i < read.plots.size(); ++i)
        for (size_t j = 0; j < read.plots[i].size(); ++j) {
            vTakeFormationRecord(read.plots[i][j]);
            if (static_cast<int>(j) < iPlotCount(static_cast<int>(i))) ppfPlotLength[i][j] = read.radius[i][j];
        }
    if (read.bHasMax) fMaxPlotLength = read.fMaxRadius;
    if (carrier) vSetUpFormations(carrier, false);
    bSlotsToRestore = true;
}

cssOrder* DoorCommands::pMakeOrder(int32_t type, cssWorldTransform*, int32_t, cssTransformAI*) {
    return new cssOrder(type, 0);
}
