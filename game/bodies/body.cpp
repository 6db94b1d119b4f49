#include "game/bodies/body.h"
#include "game/scene/motion/radiusceiling.h"

#include <algorithm>
#include <cmath>
#include <unordered_map>
#include <cstdio>
#include <cstring>
#include <type_traits>
#include <typeinfo>

#include "game/bodies/asteroid.h"
#include "game/bodies/beam.h"
#include "game/bodies/fogfactors.h"
#include "game/bodies/bodies.h"
#include "game/bodies/bodyeffects.h"
#include "game/bodies/bodylisthook.h"
#include "game/bodies/boardingspots.h"
#include "game/bodies/doors.h"
#include "game/bodies/effectbodies.h"
#include "game/bodies/formation.h"
#include "game/bodies/navpoint.h"
#include "game/bodies/playerview.h"
#include "game/bodies/servers.h"
#include "game/bodies/subsystem.h"
#include "game/bodies/weapons.h"
#include "game/foundation/host.h"
#include "game/foundation/installed.h"
#include "game/foundation/list.h"
#include "game/foundation/qelerror.h"
#include "game/foundation/random.h"
#include "game/foundation/vecmath.h"
#include "game/models/effects.h"
#include "game/models/mesh.h"
#include "game/scene/motion/command.h"
#include "game/scene/motion/idleentries.h"
#include "game/scene/motion/mission.h"
#include "game/scene/motion/missionservices.h"
#include "game/scene/motion/missiontypes.h"
#include "game/scene/motion/order.h"
#include "game/scene/motion/sceneconfig.h"
#include "game/models/model.h"
#include "game/models/object.h"
#include "game/scene/motion/transformai.h"
#include "game/scene/renderlist.h"
#include "game/scene/statesset.h"
#include "game/scene/viewport.h"
#include "game/shell/config/runstate.h"
#include "game/shell/config/settings.h"
#include "platform/math/detm.h"

namespace {
void vTrace(const char* what, int owner, int id) {
    char line[96];
    std::snprintf(line, sizeof line, "%s: owner = %d, ID = %d", what, owner, id);
    StuffOut("%s\n", line);
}

template <class T>
void vUnlink(std::vector<T*>& list, T* item) {
    auto it = std::find(list.begin(), list.end(), item);
    if (it != list.end()) list.erase(it);
}
}  // namespace

// --- Body transform ----------------------------------------------------------------------------

int32_t cssBodyTransform::iBodyTransformIdCounter = 0;
int32_t cssBodyTransform::iStaggerCounter = 0;

std::vector<cssBodyTransform*>& cssBodyTransform::AllBodyTransforms() {
    static std::vector<cssBodyTransform*> list;
    return list;
}

void cssBodyTransform::vResetSerialCounter() {
    iStaggerCounter = 0;
    iBodyTransformIdCounter = 0;
}

cssBodyTransform::cssBodyTransform(int owner, int inWorld)
    : cssBodyTransform(owner, inWorld, iBodyTransformIdCounter++) {}

cssBodyTransform::cssBodyTransform(DrawingOnly) : cssBodyTransform(-1, 0, -1) {}

cssBodyTransform::cssBodyTransform(int owner, int inWorld, int32_t id) : cssTransformAI(inWorld, 0) {
    iTransformType = TRANSFORMTYPE_BODYTRANSFORM;
    iBodyTransformId = id;
    iInWorld = inWorld;
    if (inWorld) {
        iStaggerPhase = iStaggerCounter++;
        if (iStaggerCounter > 120) iStaggerCounter = 0;
    }
    dwBodyFlags = 0;
    iOwner = owner;
    PlayerTable& players = Players_Table();
    if (owner >= 0 && players.bHasPlayer(owner)) {
        iTeamId = players.iTeam(owner);
        iRaceId = players.iRace(owner);
    }
    // Made while the movie scripter records or plays.
    const int movie = foundationHost().iMovieScriptState();
    iMovieFlag = (movie == 1 || movie == 2) ? 1 : 0;
    if (inWorld) {
        AllBodyTransforms().insert(AllBodyTransforms().begin(), this);
        Bodies_vNoteListChanged();
        Bodies_ListHook().vBodyAdded(this);
    }
    vKnownToOwnSide();
}

void cssBodyTransform::vKnownToOwnSide() {
    if (g_BodySettings.bScenarioEditMode) return;
    iFogowar = 0;
    if (iTeamId >= 0 && iTeamId < 16) iFogowar |= 3u << (iTeamId * 2);
}

cssBodyTransform::~cssBodyTransform() {
    vForgetSoundEntry(this);
    if (iInWorld) Bodies_ListHook().vBodyRemoved(this);
    auto& all = AllBodyTransforms();
    auto it = std::find(all.begin(), all.end(), this);
    if (it != all.end()) {
        all.erase(it);
        Bodies_vNoteListChanged();
        vTrace("BodyTransform removed", iOwner, iIdentity);
    }
    prNoColDamage.vSet(nullptr);
    parent.vSet(nullptr);
    vTrace("BodyTransform destroyed", iOwner, iIdentity);
}

void cssBodyTransform::vOnDestroy() {
    // The commands of a destroyed body end now: they let go of their targets
    // (and of the body itself), so that no two dead bodies keep each other.
    vClearMissions(true);
    // So do the commands of its turrets.
    if (pWeapon) pWeapon->turrets.vClearMissions();
    // The cached nearest enemy, prNoColDamage, the AI order's target and the
    // parent go, so that two destroyed bodies cannot keep each other.
    if (pComputer) {
        pComputer->prProximityTarget.vSet(nullptr);
        pComputer->bProximityValid = 0;
    }
    prNoColDamage.vSet(nullptr);
    if (pComputer && pComputer->pAIOrder) pComputer->pAIOrder->prTarget.vSet(nullptr);
    parent.vSet(nullptr);
}

cssBodyTransform* cssBodyTransform::prGetParent(int n, int formationKind, cssMission** missionOut, cssOrder** orderOut,
                                                cssCommand** commandOut) {
    const bool outs = missionOut || orderOut || commandOut;
    if (!outs) {
        if (n == 0) return parent.pLive();
        // n links upward from the parent: the chain must reach that far.
        cssBodyTransform* p = parent.get();
        for (int i = 0; i < n && p; ++i) p = p->parent.get();
        if (!p) return nullptr;
    }
    // The n-th orbit command of the belong missions names the formation.
    int count = 0;
    for (int mi = 0; mi < iMissionCount(); ++mi) {
        cssMission* m = pGetMission(mi);
        if (!m) break;
        if (m->iType < MISSION_BELONG || m->iType > MISSION_BELONG_POSsnap_FACEsnap) continue;
        for (cssOrder& o : m->orders) {
            if (o.iType < ORDER_BELONG || o.iType > ORDER_BELONG_POSsnap_FACEsnap) continue;
            for (cssCommand& c : o.commands) {
                if (c.iType < COMMAND_ORBIT || c.iType > COMMAND_ORBIT_POSsnap_FACEsnap) continue;
                if (count++ != n) continue;
                auto* f = dynamic_cast<cssBodyTransform*>(pCommandTarget(c));
                if (!f || f->iTransformType != TRANSFORMTYPE_FORMATION || f->bDestroyed) return nullptr;
                if (formationKind >= 0 && f->iGetFormationUsage() != formationKind) return nullptr;
                if (missionOut) *missionOut = m;
                if (orderOut) *orderOut = &o;
                if (commandOut) *commandOut = &c;
                return f;
            }
        }
    }
    return nullptr;
}

cssBodyTransform* cssBodyTransform::pGetTopParent() {
    cssBodyTransform* p = prGetParent(0);
    for (int link = 1; p && link < kMaxParentLinks; ++link) {
        cssBodyTransform* up = p->prGetParent(0);
        if (!up) break;
        p = up;
    }
    return p;
}

namespace {
// The body a transform-AI object is part of, if any: what dynamic_cast
// answers, which the most-derived type and the place of the transform-AI
// part within it decide. The last few such pairs are remembered, so that
// the bodies given mission after mission are not searched for each time.
cssBodyTransform* pQueueBody(cssTransformAI& object) {
    struct Known {
        const std::type_info* pType = nullptr;
        std::ptrdiff_t iPart = 0;
        bool bBody = false;
    };
    static Known s_Known[4];
    static unsigned s_uNext = 0;
    const std::type_info* type = &typeid(object);
    const std::ptrdiff_t part =
        reinterpret_cast<const char*>(&object) - static_cast<const char*>(dynamic_cast<const void*>(&object));
    for (const Known& known : s_Known)
        if (known.pType == type && known.iPart == part)
            return known.bBody ? static_cast<cssBodyTransform*>(&object) : nullptr;
    cssBodyTransform* body = dynamic_cast<cssBodyTransform*>(&object);
    // Remembered only where the plain conversion gives the same body.
    if (!body || body == static_cast<cssBodyTransform*>(&object))
        s_Known[s_uNext++ % std::size(s_Known)] = Known{type, part, body != nullptr};
    return body;
}
}  // namespace

void BodyQueueServices::vLeaveFormation(cssTransformAI& object) {
    if (!bDetachOnNewMission) return;
    if (auto* body = pQueueBody(object)) body->vLeaveFormation();
}

bool BodyQueueServices::bArmSourceMarking(cssTransformAI& object) {
    auto* body = pQueueBody(object);
    return body ? body->bArmSourceMarking() : true;
}

cssTransformAI* BodyQueueServices::prUpdatingFormation(cssTransformAI& object) {
    auto* body = pQueueBody(object);
    return body ? body->prUpdatingFormation() : nullptr;
}

void BodyQueueServices::vUpdFormationAI(cssTransformAI& formation) {
    // Each formation up a chain of groups hands on in turn; a chain that
    // rings back on itself stops after as many links as a body may have.
    static int s_iHandOverDepth = 0;
    auto* body = dynamic_cast<cssBodyTransform*>(&formation);
    if (!body || s_iHandOverDepth >= cssBodyTransform::kMaxParentLinks) return;
    ++s_iHandOverDepth;
    body->vUpdAI();
    --s_iHandOverDepth;
}

bool BodyQueueServices::bIsFirstMember(const cssTransformAI& formation, const cssTransformAI* member) {
    const auto* body = dynamic_cast<const cssBodyTransform*>(&formation);
    return body && body->bIsFirstMember(member);
}

void BodyQueueServices::vResetAsteroidState(cssTransformAI& object) {
    if (auto* rock = dynamic_cast<cssAsteroid*>(&object)) rock->vForgetOrbitCommand();
}

BodyQueueServices& Bodies_QueueServices() {
    static BodyQueueServices services;
    return services;
}

void Bodies_vInstallQueueServices() { qel::Installed<QueueBodyServices>::install(&Bodies_QueueServices()); }

void cssBodyTransform::vLeaveFormation() {
    // Each formation above the body lets it go in turn (a joining one too),
    // for as long as there is one and it agrees.
    for (int link = 0; link < kMaxParentLinks; ++link) {
        auto* f = dynamic_cast<cssFormation*>(prGetParent(0));
        if (!f || !f->bRemoveMember(this)) break;
    }
}

bool cssBodyTransform::bCameraTakesTheSlot() {
    return !qel::Installed<DeveloperKeys>::get().bNetworkGame() && Players_View().bCameraFliesFree();
}

void cssBodyTransform::vUpdAI() {
    if (bDestroyed || bCameraTakesTheSlot()) return;
    vUpd(1.0f);
}

cssTransformAI* cssBodyTransform::prUpdatingFormation() {
    cssBodyTransform* formation = prGetParent(0);
    return formation && formation->iGetFormationUsage() >= 3 ? formation : nullptr;
}

bool cssBodyTransform::bIsFirstMember(const cssTransformAI* member) const {
    return member && const_cast<cssBodyTransform*>(this)->pGetMemberAt(0) == member;
}

bool cssBodyTransform::bArmSourceMarking() {
    if (cssBodyComputer* c = pComputer.get())
        if (!bIsNullVector(c->prOrgDocPosition)) c->prOrgDocPosition = D3DVECTOR(0.0f, 0.0f, 0.0f);
    PlayerTable& players = Players_Table();
    return !players.bHasPlayer(iOwner) || !players.bIsComputer(iOwner);
}

namespace {
// The bodies a carrier holds: its interiors' occupants and its filled docking slots.
int iCountOccupants(const cssBodyTransform* carrier) {
    const auto* b = dynamic_cast<const cssBody*>(carrier);
    const cssBodyDoor* door = b ? b->pDoor : nullptr;
    return door ? door->iCountOccupants() : 0;
}
}  // namespace

bool cssBodyTransform::bPreUpdMission(cssMission* m) {
    if (m->iType != MISSION_BUILD && m->iType != MISSION_BOARD) return cssTransformAI::bPreUpdMission(m);
    const cssOrder* order = m->orders.empty() ? nullptr : &m->orders[0];
    const cssCommand* command = m->prGetCommand(0);
    auto* target = command ? dynamic_cast<cssBodyTransform*>(pCommandTarget(*command)) : nullptr;
    if (m->iType == MISSION_BUILD) {
        // The site is known to the builder and far enough built.
        if (command && command->iType == COMMAND_REACH && target && iOwner >= 0 && iOwner < 8 &&
            target->aiScanned[iOwner] == 1 && target->iGetBuildStage() >= 3)
            return false;
    } else if (m->iType == MISSION_BOARD && order && order->iType == ORDER_REPAIR) {
        if (command && command->iType == COMMAND_REACH && target &&
            (target->bDestroyed || target->fHull() >= target->fMaxHull())) {
            iAddMission(prSharedFreeMission());
            return false;
        }
    } else if (m->iType == MISSION_BOARD && order && order->iType == ORDER_STEAL) {
        const BoardingState state = Boarding_eState(this, m, &target);
        if (state != BOARDING_ENDED) return true;
        const bool ours = target && !target->bDestroyed && target->iTeamId == iTeamId;
        const int type = iGetUnitType();
        if (bIsTroopTransport(type)) {
            if (ours) {
                prGiveMission(MISSION_WAITON_EXIT, target, target, nullptr, 1, 1);
                // Its pods are out of its hands now.
                if (pSubSystem && pSubSystem->pDetachable) pSubSystem->pDetachable->vClearDeploys();
            }
        } else if (bIsTroopPod(type)) {
            if (ours && pUnitDyn) pUnitDyn->fSpecial[0] = 0.0f;
            const int targetType = target ? target->iGetUnitType() : -1;
            // A light carrier with room for the pod waits for it to come out.
            if (target && !target->bDestroyed && (targetType == LIGHT_CARRIER || targetType == LIGHT_CARRIER2) &&
                iCountOccupants(target) <= 1)
                prGiveMission(MISSION_WAITON_EXIT, target, target, nullptr, 1, 1);
            iAddMission(new cssMission(MISSION_REATTACH, nullptr, nullptr, nullptr, this));
        }
        return false;
    }
    return cssTransformAI::bPreUpdMission(m);
}

namespace {
// The order checks of one examined body with a computer (the body itself, or
// a member of the ordered formation): false when it refuses the mission.
bool bExaminedBodyTakesOrder(cssBodyTransform* b, int32_t t, bool towing) {
    cssBodyComputer* c = b->pComputer.get();
    if (!c) return true;
    if (c->iCapture == 1 || c->iCapture == 2) {
        switch (t) {
            case MISSION_FREE: case MISSION_EXPLODE: case MISSION_REACH: case MISSION_REACHNAVPOINT:
            case MISSION_ENTER_INTERIOR: case MISSION_DOCK_INTERIOR: case MISSION_DOCK: case MISSION_DOCK_RESEARCH:
            case MISSION_DOCK_INCORPORATE: case MISSION_UNDOCK: case MISSION_FAST_DOCK: case MISSION_FAST_UNDOCK:
                break;
            default: return false;
        }
    }
    // A towing formation takes its disabled members along whatever it is told.
    if (c->bIsDisabled && !towing) {
        if (t == MISSION_FREE) return true;
        if (t != MISSION_DEFEND && t != MISSION_BELONG) return false;
    }
    if (t > MISSION_FREE && t != MISSION_UNDOCK && !b->bIsPoweredup) b->bSetPowerLevel(b, 0.05f, 1);
    return true;
}
}  // namespace

static_assert(!std::is_base_of_v<cssBody, cssFormation>, "bCanTakeOrder asks a body with a model no formation cast");

bool cssBodyTransform::bCanTakeOrder(int32_t t) {
    if (pComputer && pComputer->fUpgradeProgress < 1.0f) return false;  // still being built
    if (bDestroyed) return true;
    // The examined bodies: the body itself, or every member of a formation
    // (member formations flattened; at most 511 bodies). A body with a model
    // is never a formation: it is spared the cast, which costs much on this
    // many-based class and is asked for every ship a script orders.
    const auto* formation = pBodyOrNull() ? nullptr : dynamic_cast<const cssFormation*>(this);
    if (formation) {
        constexpr int kMaxExamined = 512;
        std::vector<cssBodyTransform*> examined(kMaxExamined, nullptr);
        const int n = formation->iGetAllMembers(examined.data(), kMaxExamined, 0);
        const bool towing = formation->iGetFormationUsage() == 4;
        for (int i = 0; i < n; ++i)
            if (examined[static_cast<size_t>(i)] && !bExaminedBodyTakesOrder(examined[static_cast<size_t>(i)], t, towing))
                return false;
    } else if (!bExaminedBodyTakesOrder(this, t, false)) {
        return false;
    }
    cssBodyTransform* dockedIn = nullptr;
    if (bIsDocked(&dockedIn)) {
        if (t == MISSION_SET_POSITION) return true;
        // Parked in an inner interior: only the way out through the garage.
        if (dockedIn && dockedIn->iGetFormationUsageType() == 4)
            return t == MISSION_WAITON_EXIT || t == MISSION_UNDOCK_GARAGE || t == MISSION_UNDOCKINTERIOR_GARAGE;
        return t == MISSION_FREE || t == MISSION_WAITON_EXIT || t == MISSION_UNDOCK ||
               t == MISSION_DOCKINTERIOR_GARAGE || t == MISSION_RETIRE || t == MISSION_FAST_UNDOCK;
    }
    const cssMission* head = iMissionCount() > 0 ? pGetMission(0) : nullptr;
    if (!head) return true;
    const int32_t h = head->iType;
    if (h >= MISSION_ENTER_INTERIOR && h <= MISSION_UNDOCKINTERIOR_GARAGE && h != MISSION_DOCK) return false;
    if (h == MISSION_UNHIDE) return false;
    if ((h == MISSION_REFIT || h == MISSION_HARVEST) && !head->orders.empty() &&
        (head->orders.front().iType == ORDER_EXIT_INTERIOR || head->orders.front().iType == ORDER_ENTER_INTERIOR))
        return false;
    // A fast docking takes a new order only until its final approach to the
    // door slot; a fast undocking only once it is through the door.
    if (h == MISSION_FAST_DOCK || h == MISSION_FAST_UNDOCK) {
        const bool docking = h == MISSION_FAST_DOCK;
        const auto* stage =
            dynamic_cast<const cssDockingState*>(head->prFindCommand(docking ? COMMAND_FAST_DOCK : COMMAND_FAST_UNDOCK));
        if (!stage) return true;  // nothing under way to break off
        return docking ? stage->iGetDockingState() < 3 : stage->iGetDockingState() > 2;
    }
    return true;
}

bool cssBodyTransform::bUpdSystems() {
    if (!pComputer || bDestroyed || g_BodySettings.bOverrideAi || g_BodyTuning.bOverrideDoctrine) return false;
    const int doctrine = pComputer->iDoctrine;
    if (iOwner >= 0 && iOwner < Players_Table().iPlayerCount()) {
        if (doctrine == 9) return false;
        if (doctrine >= 6 && doctrine <= 8 && Players_Doctrines().iMapDoctrine(iOwner, doctrine) == 9) return false;
    }
    if (iGetUnitType() == DESTRUCTION_PROBE || iGetUnitClass() == STRUCTURE) return false;
    if (prFindMission(MISSION_REFIT) || prFindMission(MISSION_HIDE) || prFindMission(MISSION_UNHIDE) ||
        prFindMission(MISSION_JOINFORMATION) || prFindMission(MISSION_FAST_UNDOCK))
        return false;
    if (pComputer->bIsDisabled) return false;
    if (bCloakHoldsUpkeep()) return false;
    if (iOwner < 0) return false;
    if (pComputer->iDoctrineWait != 0) return false;
    return pComputer->bUpdateDoctrine(this);
}

bool cssBodyTransform::bCloakHoldsUpkeep() {
    if (iTransformType != TRANSFORMTYPE_FORMATION) return bCloaked || prFindCommand(COMMAND_CLOAK);
    // A formation: the first member that neither runs a cloak nor is told to
    // cloak lets the upkeep run; a cloaked member met before it holds it only
    // when no such member follows.
    bool marked = false;
    for (int i = 0;; ++i) {
        cssBodyTransform* m = pGetMemberAt(i);
        if (!m) break;
        const bool cloakCommand = m->prFindCommand(COMMAND_CLOAK) != nullptr;
        if (m->bCloaked || cloakCommand) marked = true;
        if (m->fCloakDuration == -1.0f && !cloakCommand) return false;
    }
    return marked;
}

void cssBodyTransform::vOnTaskDone(int32_t last) {
    if (bDestroyed || iOwner < 0 || iOwner >= Players_Table().iPlayerCount()) return;
    if (last == MISSION_CLOAK || last == MISSION_JOINFORMATION || last == MISSION_REQUEST_POWER ||
        last == MISSION_DOCK || last == MISSION_UNDOCK || last == MISSION_FAST_DOCK || last == MISSION_FAST_UNDOCK)
        return;
    if (iMissionCount() == 0 || pGetMission(0)->iType != MISSION_FREE) return;
    if (iTransformType != TRANSFORMTYPE_SHIP) return;
    Players_Events().vPostEvent(EVENT_TASK_DONE + iShipVoice(iGetUnitClass(), iGetUnitType()), iOwner, this);
}

bool cssBodyTransform::bSetDisabled(int on, int check) { return bSetBodyDisabled(this, on != 0, check != 0); }

void cssBodyTransform::vShowHitEffect(float, cssBodyTransform* attacker) {
    if (!attacker) return;
    // A blaster's hit draws one explosion model (nothing is spawned yet); the
    // draw keeps every peer's game stream in step.
    if (attacker->iTransformType == TRANSFORMTYPE_BLASTER) {
        iGetRandomInt(0, 6);
        return;
    }
    // A beam makes one impact where it ends on the body, for the body's owner.
    if (attacker->iTransformType != TRANSFORMTYPE_BEAM) return;
    // (Only a beam body has an end point; a body merely marked as a beam has none.)
    if (const auto* beam = dynamic_cast<const cssBeam*>(attacker))
        cssImpact::pShowBeamHit(this, attacker, beam->rHitPoint - TranslationVector);
}

// --- Body -----------------------------------------------------------------------------------------

int32_t cssBody::iBodyIdCounter = 0;

std::vector<cssBody*>& cssBody::AllBodies() {
    static std::vector<cssBody*> list;
    return list;
}

namespace {
// The bodies of the list of all bodies by BodyId, the newest last (while a
// world loads, two bodies may briefly share an id).
std::unordered_map<int32_t, std::vector<cssBody*>>& BodiesById() {
    static std::unordered_map<int32_t, std::vector<cssBody*>> index;
    return index;
}
void vUnindex(cssBody* body, int32_t id) {
    auto& index = BodiesById();
    auto it = index.find(id);
    if (it == index.end()) return;
    auto& v = it->second;
    v.erase(std::remove(v.begin(), v.end(), body), v.end());
    if (v.empty()) index.erase(it);
}
}  // namespace

cssBody* cssBody::pFindById(int32_t id) {
    auto& index = BodiesById();
    auto it = index.find(id);
    return it == index.end() || it->second.empty() ? nullptr : it->second.back();
}

void cssBody::vEnterAllBodies(cssBody* body) {
    AllBodies().insert(AllBodies().begin(), body);
    BodiesById()[body->BodyId].push_back(body);
    body->bIndexed = true;
}

bool cssBody::bLeaveAllBodies(cssBody* body) {
    if (body->bIndexed) vUnindex(body, body->BodyId);
    body->bIndexed = false;
    auto& all = AllBodies();
    auto it = std::find(all.begin(), all.end(), body);
    if (it == all.end()) return false;
    all.erase(it);
    return true;
}

void cssBody::vSetBodyId(int32_t id) {
    if (bIndexed) {
        vUnindex(this, BodyId);
        BodiesById()[id].push_back(this);
    }
    BodyId = id;
    if (id >= iBodyIdCounter) iBodyIdCounter = id + 1;
}

void cssBody::vBindModelStates(cssStates* base) {
    TransformStateEntry world(D3DTRANSFORMSTATE_WORLD, kStateValueUnknown);
    TransformStateEntry* transforms[] = {&world, nullptr};
    pModelStates = new cssStatesObject(base, nullptr, nullptr, nullptr, transforms);
    pModelStates->bSetEntry(STATE_KIND_TRANSFORM, D3DTRANSFORMSTATE_WORLD, StatePtr<cssTransform>(this), 0);
}

cssBody::cssBody(int32_t kind, cssStates* base) : cssBodyTransform(DrawingOnly{}) {
    iTransformType = kind;
    iFogowar = 0xFFFFFFFFu;
    BodyId = -1;
    bSystemsActive = 0;
    vBindModelStates(base);
}

cssBody::cssBody(const cssBodyModel* shared, cssUnitType* unitType, int owner, int registerFlag,
                 const D3DVECTOR& position, const D3DVECTOR& facing, const D3DVECTOR* scale)
    : cssBodyTransform(owner, registerFlag) {
    if (shared) model = *shared;
    iTransformType = TRANSFORMTYPE_BODY;
    BodyId = iBodyIdCounter++;
    if (BodyId >= (1 << 25)) {
        // Player commands carry body ids in 25 bits.
        FatalError(__FILE__, __LINE__, ERR_MESSAGE, 0, "cssBody: BodyId %d does not fit the command form", BodyId);
    }
    bIsClickable = 1;
    vBindModelStates(nullptr);
    name = std::to_string(iIdentity) + "_" + model.name;
    std::snprintf(acName, sizeof acName, "%s", name.c_str());
    vSetWorldPosition(*this, position);
    rPositionOld = position;
    if (!(facing.x == position.x && facing.y == position.y && facing.z == position.z))
        vSetAnglesToPoint(position, facing);
    const float r = model.fRadius;
    if (scale)
        vSetSize(r * scale->x, r * scale->y, r * scale->z);
    else
        vSetSize(r, r, r);
    Transform_vSetRadius(*this, r * (scale ? std::max(scale->x, std::max(scale->y, scale->z)) : 1.0f));
    vUpdWorldMatrix();
    if (registerFlag) {
        vCreateComponents(&model, unitType, fRadiusMax);
        vRefreshStats(this, unitType);
        // A model with doors or parking berths makes a carrier.
        cssBodyDoor::pFit(this);
        vBindSubSystem();
        if (pComputer && owner != -1 && pComputer->iDoctrine >= 0 && pComputer->iDoctrine <= 9) {
            const int cls = iGetUnitClass();
            const int kind = iGetUnitType();
            PlayerDoctrines& doctrines = Players_Doctrines();
            int d = -1;
            if (cls == SHIP_FIGHTER || bIsHeavyFighter(kind))
                d = doctrines.iDefaultDoctrine(owner, 0);
            else if (cls == SHIP_CAPITAL)
                d = doctrines.iDefaultDoctrine(owner, 1);
            else if (unitType)
                d = doctrines.iDefaultDoctrine(owner, 2);
            if (d >= 0) pComputer->iDoctrine = d;
        }
    }
    if (unitType) iRaceId = unitType->iCategory;
    PlayerTable& players = Players_Table();
    if (owner >= 0 && players.bHasPlayer(owner) && players.bIsComputer(owner) && pComputer) {
        pComputer->pAIOrder = std::make_unique<stcAIOrder>();
        pComputer->pAIOrder->iMembers = 1;
    }
    if (registerFlag) {
        vEnterAllBodies(this);
        Players_Events().vPostEvent(EVENT_UNIT_CREATED, owner, this);
    }
    if (pComputer) pComputer->bTakeDoctrineTables(owner);
}

cssBody::~cssBody() {
    pModelStates->bSetEntry(STATE_KIND_TRANSFORM, D3DTRANSFORMSTATE_WORLD, 0, 0);
    if (bLeaveAllBodies(this)) {
        vTrace("Body removed", iOwner, iIdentity);
    }
    vTrace("Body destroyed", iOwner, iIdentity);
    if (pInstance && pInstance->pStates)
        pInstance->pStates->bSetEntry(STATE_KIND_TRANSFORM, D3DTRANSFORMSTATE_WORLD, 0, 0);
    model.iBindInstance(nullptr);
    pInstance.reset();
    for (cssMesh* m : meshes) delete m;
    delete pModelStates;
}

void cssBody::vOnDestroy() {
    Players_Events().vPostEvent(EVENT_UNIT_LOST, iOwner, this);
    cssBodyTransform::vOnDestroy();
    // The bodies on the turning parts are set free; the parts are walked
    // twice, so each of them is told twice.
    std::vector<BodyNode*> parts;
    for (BodyNode& n : model.nodes)
        if (n.bHasAliasType(MESHALIAS_TRANSFORM)) parts.push_back(&n);
    for (int pass = 0; pass < 2; ++pass)
        for (BodyNode* n : parts) vFreePartBodies(n);
    // A carrier lets out what it holds; a docked body leaves its carrier's bays.
    if (pDoor && pDoor->pDockManager) pDoor->pDockManager->vReleaseAll();
    if (cssDockManager* bays = pBaysOf(pDockedIn.pGet())) bays->vRemoveBody(this);
}

void cssBody::vFreePartBodies(BodyNode* part) {
    if (!part) return;
    // The turret level the part carries in the simulation, and the transform
    // of the drawn mesh.
    cssTransformAI* level = pWeapon ? pWeapon->turrets.pLevelOfNode(part) : nullptr;
    cssTransformAI* drawn = part->pMesh ? part->pMesh->pOwnTransform : nullptr;
    if (level) level->prGiveMission(MISSION_FREE, {}, {}, {}, 1, 1);
    if (drawn && drawn != level && drawn != static_cast<cssTransformAI*>(this))
        drawn->prGiveMission(MISSION_FREE, {}, {}, {}, 1, 1);
}

void cssBody::vUpd(float dt, D3DMATRIX* frame) {
    if (bDestroyed) return;
    if (iCloakFade != 0) --iCloakFade;
    // The proximity check answered for the last frame.
    if (pComputer) pComputer->bProximityValid = 0;
    if (pEngine) vUpdAfterBurner();
    vUpdCombatSpeed();
    if (bAttraction) {
        // Walk a snapshot: the pull never changes the list, but other code may.
        const std::vector<cssBodyTransform*> all = AllBodyTransforms();
        for (cssBodyTransform* t : all) {
            if (t == this || t->bDestroyed) continue;
            const int k = t->iTransformType;
            const bool ship = k == TRANSFORMTYPE_SHIP;
            const bool rock = (k == TRANSFORMTYPE_ASTEROID || k == TRANSFORMTYPE_ASTEROIDCLUSTER) &&
                              t->iMissionCount() > 0 && t->pGetMission(0)->iType < MISSION_ORBIT_POSsnap_FACEsnap;
            if (!ship && !rock) continue;
            const D3DVECTOR d = t->TranslationVector - TranslationVector;
            const float s = d.x * d.x + d.y * d.y + d.z * d.z;
            const float D = 2.0f * (t->fRadiusMax + fRadiusMax);
            if (s > t->fMass * fMassFactor * 1000.0f + D * D * fDistanceFactor) continue;
            if (s < fRadiusMax * fRadiusMax) continue;
            const float len = Magnitude(d);
            const D3DVECTOR n = (len > -1e-8f && len < 1e-8f) ? d : d * (1.0f / len);
            // Guarded: a zero force factor or a zero distance would give an
            // infinite pull (and NaN speeds).
            if (fForceFactor == 0.0f || D == 0.0f) continue;
            const float k2 = s / (D * D / 4.0f) / fForceFactor;
            if (k2 == 0.0f) continue;
            t->rTranslationSpeed = t->rTranslationSpeed - n * (1.0f / k2);
        }
    }
    cssTransformAI::vUpdMissions(dt, frame);
    // The turrets turn on the hull where it now stands.
    if (pWeapon && !bDestroyed) pWeapon->vUpdTurrets(dt, this);
    if (prSpermy && !bDestroyed) qel::Installed<BodyEffects>::get().vBuildTrail(this);
}

void cssBody::vUpdAfterBurner() {
    // Burning: a hostile in reach of the AI reactions while the body is not
    // on an attack of its own. Each tick of burn spends one charge and
    // raises the engine limits by the afterburner factor; an empty
    // afterburner recharges instead.
    cssBodyTransform* hostile = nullptr;
    if (pComputer && !prFindMission(MISSION_ATTACK)) hostile = pComputer->prCheckProximityForAI(this);
    if (!hostile) {
        if (iAfterBurnerRecharge < iGetAfterBurnerRechargeMax()) ++iAfterBurnerRecharge;
        return;
    }
    if (iAfterBurner <= 0) {
        vSetAfterBurnerRecharge(iAfterBurnerRecharge + 1);
        return;
    }
    vSetAfterBurner(iAfterBurner - 1);
    if (!pEngine->bHasRecords()) return;
    const cssEngineDynamicStats& e = *pEngine->pEngineDynStats;
    // A body of mass 0 would give an infinite acceleration limit.
    const float mass = fMass != 0.0f ? fMass : 12.34567f;
    const float m = fGetAfterBurnerFactor() + 1.0f;
    fTranslationSpeedMax = m * e.fSpeed;
    fTranslationAccelMax = m * e.fThrust / mass;
}

void cssBody::vUpdCombatSpeed() {
    if (iTransformType != TRANSFORMTYPE_SHIP || !pEngine || !pEngine->bHasRecords()) return;
    if (g_BodyTuning.bCheckBox6 && (!pUnitType || iGetUnitType() < LIGHT_FIGHTER)) return;
    bThreatNear = 0;
    const cssEngineDynamicStats& e = *pEngine->pEngineDynStats;
    // A body of mass 0 would give an infinite acceleration limit.
    const float mass = fMass != 0.0f ? fMass : 12.34567f;
    fTranslationSpeedMax = e.fSpeed;
    fTranslationAccelMax = e.fThrust / mass;
    // A member of a formation of kind 2 or above keeps the plain limits: the
    // formation sets the pace.
    if (const cssBodyTransform* formation = prGetParent(0); formation && formation->iGetFormationUsage() >= 2) return;
    if (prFindCurrentMission(MISSION_DOCK) || prFindCurrentMission(MISSION_HIDE) ||
        prFindCurrentMission(MISSION_BUILD))
        return;
    // A threat: the first armed body of another side within 10000 units,
    // unless this ship is ramming or joining a formation.
    if (!prFindMission(MISSION_RAM) && !prFindMission(MISSION_KAMIKAZE) && !prFindMission(MISSION_JOINFORMATION)) {
        // The list read a batch at a time (the pass's records from the
        // body's side-by-side copy).
        constexpr int kBatch = 32;
        stcProximityItem batch[kBatch];
        ProximityWalk walk(*this);
        const stcProximityItem* run = nullptr;
        for (int n; !bThreatNear && (n = walk.iNextRun(run, batch, kBatch)) > 0;) {
            for (int k = 0; k < n; ++k) {
                const stcProximityItem& p = run[k];
                if (p.fDist2 > 1e8f) continue;
                // Every kind from the body transform's on is a body transform:
                // the kind tells it without a type test (this runs for every
                // neighbour of every ship, every tick).
                if (!p.prOther || p.prOther->iTransformType < TRANSFORMTYPE_BODYTRANSFORM) continue;
                const auto* other = static_cast<const cssBodyTransform*>(p.prOther);
                if (other->iWeaponMounts() == 0 || other->iOwner < 0 || other->iTeamId == iTeamId) continue;
                bThreatNear = 1;
                break;
            }
        }
    }
    if (bThreatNear) {
        // The afterburner adds its factor (formations: their members' smallest).
        const float m = bAfterBurnerActive ? fGetAfterBurnerFactor() + 1.0f : 1.0f;
        fTranslationSpeedMax = m * e.fSpeed * g_BodyTuning.fFormTranslationSpeedFactor;
        fTranslationAccelMax = m * e.fThrust * g_BodyTuning.fFormTranslationAccelFactor / mass;
    }
}

float fGetTimeToReach(const cssBodyTransform* mover, const cssBodyTransform* target, float* distance) {
    const D3DVECTOR d = target->TranslationVector - mover->TranslationVector;
    const float gap = Magnitude(d) - (mover->fRadiusMax + target->fRadiusMax) * 2.8f;
    if (distance) *distance = gap;
    const float v = Magnitude(mover->rTranslationSpeed);
    const float V = mover->fTranslationSpeedMax, A = mover->fTranslationAccelMax;
    // A mover that cannot accelerate or move, or that is already there, has
    // no time to show (the formula would divide by zero).
    if (A <= 0.0f || V <= 0.0f || gap <= 0.0f) return 0.0f;
    const float t1 = (V - v) / A;
    float time;
    if ((V * V - v * v) / (2.0f * gap) > A)
        time = v / A;
    else
        time = t1 + (gap - (A * t1 * t1 / 2.0f + v * t1) - V * V / (2.0f * A)) / V + 1.0f;
    return time < 1.0f ? 0.0f : time;
}

void cssBody::vUpdAliases(float dt) {
    if (bDestroyed) return;
    // The drawn model's effects (glows, texture frames, turning parts) step
    // with the body; they only change what is seen.
    if (pInstance) {
        stcAliasUpdate record;
        cssMeshAlias::vInitCursor(record, this);
        record.bPaused = g_iWorldPause & 1;
        pInstance->bUpdAliases(&record, dt);
    }
    if (!(g_iWorldPause & 1)) vUpdateSystems(this);
}

const char* cssBody::pSetLabel(const char* text) {
    label.clear();
    if (!text || !*text) return text;
    // A nav point reads "-1" and "-2" as its missile-point flag (off, on):
    // scripts and the editor mark missile points that way.
    if (auto* nav = dynamic_cast<cssNavPoint*>(this); nav && iTransformType == TRANSFORMTYPE_NAVPOINT) {
        const bool off = std::strcmp(text, "-1") == 0, on = std::strcmp(text, "-2") == 0;
        if (off || on) {
            nav->bIsMissilePoint = on ? 1 : 0;
            return text;
        }
    }
    label = text;
    return label.c_str();
}

void cssBody::vAppendNameNumber(int number) {
    name += "_" + std::to_string(number);
    std::snprintf(acName, sizeof acName, "%s", name.c_str());
}

cssMesh* cssBody::pAddMesh(uint32_t flags, int textureId) {
    auto* mesh = new cssMesh;
    mesh->uFlags = flags;
    mesh->pOwner = this;
    TextureStageEntry tex(0, D3DTSS_QELTEXTUREID, static_cast<StateValue>(static_cast<intptr_t>(textureId)));
    TextureStageEntry* stages[] = {&tex, nullptr};
    mesh->pStates = new cssStatesSet(pModelStates, nullptr, nullptr, textureId >= 0 ? stages : nullptr, nullptr);
    meshes.push_back(mesh);
    return mesh;
}

namespace {
// Meshes of model 0 that are drawn with every coarser model too (boosters'
// flames, atmospheres).
bool bDrawnWithEveryLevel(const cssMesh* m) {
    return std::strncmp(m->acName, "BOST", 4) == 0 || std::strncmp(m->acName, "ATMO", 4) == 0;
}

void vCountPolygons(int polygons) {
    CullingCounters.iPolygonsTotal += polygons;
    CullingCounters.iPolygonsVisible += polygons;
}

// What the components set on the nodes reaches the drawn meshes: the first
// draw flag and, for the effect, its enabled flag.
void vPushNodeStates(cssBodyModel& model) {
    for (BodyNode& node : model.nodes) {
        if (!node.pMesh) continue;
        node.pMesh->bDrawEnabled = static_cast<int32_t>(node.uDrawFlags & 1u);
        if (node.pEffect) node.pEffect->bIsUpdatable = node.bEnabled;
    }
}
}  // namespace

void cssBody::vSetDisplayed(int on) {
    iDisplayFlag = on;
    if (!pDoor) return;
    pDoor->vSetPlotsDisplayed(on);
    pDoor->vSetDockedDisplayed(on);
}

void cssBody::vAddToRenderList(cssScene* scene, cssCamera*) {
    if (bDestroyed) return;
    // The lights of model 0 (also those held by holders) light the frame
    // whether or not the body itself is drawn.
    cssModel* first = pInstance ? pInstance->pGetModel(0) : nullptr;
    if (first && scene) iCollectAliasLights(first->effects, scene->FrameLights);
    ++CullingCounters.iObjectsTotal;
    if (!bInView || !iDisplayFlag) {
        ++CullingCounters.iObjectsCulled;
        return;
    }
    ++CullingCounters.iObjectsVisible;
    for (cssMesh* m : meshes) {
        vCountPolygons(static_cast<int>(m->indices.size() / 3));
        m->vAddToRenderList(pRenderList);
    }
    if (!pInstance) return;
    for (int m = 0; m < model.iModels(); ++m) vPushNodeStates(*model.pGetModel(m));
    // The model of the chosen level; from level 1 on, model 0's booster and
    // atmosphere meshes go with it.
    const int level = iLevelOfDetail;
    if (cssModel* drawn = pInstance->pGetModel(level)) vCountPolygons(drawn->iTotalIndices / 3);
    pInstance->iAddToRenderList(pRenderList, level);
    if (level == 0 || !first) return;
    for (const cssModelLevel* l : first->levels) {
        if (!l) continue;
        for (cssMesh* m : l->meshes)
            if (m && bDrawnWithEveryLevel(m)) m->vAddToRenderList(pRenderList);
    }
}

void cssBody::vSetModelInstance(std::unique_ptr<cssObject> instance) {
    model.iBindInstance(nullptr);
    pInstance = std::move(instance);
    if (!pInstance) return;
    if (pInstance->pStates)
        pInstance->pStates->bSetEntry(STATE_KIND_TRANSFORM, D3DTRANSFORMSTATE_WORLD, StatePtr<cssTransform>(this), 0);
    vSetMeshOwner();
    model.iBindInstance(pInstance.get());
    // A colour given before the instance came shows on its material now.
    for (const BodyNode& n : model.nodes) n.vShowColour();
    // The logo shown on the instance's own mesh.
    vBindSubSystem();
}

void cssBody::vSetTranslucentColour(const D3DVECTOR& colour) {
    BodyNode* node = model.pFirstTranslucency();
    if (!node) return;
    node->rColour = colour;
    node->bColourSet = 1;
    node->vShowColour();
}

namespace {
float fSignOf(float v) { return v < 0.0f ? -1.0f : 1.0f; }
}  // namespace

void vTurnLevel(cssBodyTransform* body, float dt) {
    const D3DMATRIX& m = body->RotationMatrix;
    const D3DVECTOR& p = body->TranslationVector;
    // A point 1000 ahead along the forward axis, at the body's height.
    const D3DVECTOR ahead(p.x + 1000.0f * m._31, p.y, p.z + 1000.0f * m._33);
    D3DVECTOR angles;
    body->vGetLocalAnglesTo(&angles, p, ahead, nullptr);
    const float fy = m._32, uy = m._22, ry = m._12;
    float c = detm::sqrtf(fy * fy + uy * uy);
    if (c > 1.0f) c = 1.0f;
    c *= fSignOf(uy);
    const float a = c <= -1.0f ? 3.14f : c >= 1.0f ? 0.0f : detm::acosf(c);
    const float e = -(a * fSignOf(ry));
    const float roll = e + fSignOf(e) * g_SceneConfig.body_Yhover;
    body->bTurnTowards(D3DVECTOR(angles.x, angles.y, roll), dt);
}

bool bBodyDrawsOwnSphere(cssBody*) { return false; }
bool bAsteroidDrawnInBatch(cssBody*) { return false; }

void vApplyBodyDisplaySwitches(const BodiesSettings& s, cssNode* bodies) {
    if (!s.flag_display_switches) return;
    int planets = 0;
    for (cssNode* n = bodies; n; n = n->pNext) {
        auto* body = static_cast<cssBody*>(n->pData);
        if (!body) continue;
        switch (body->iTransformType) {
            case TRANSFORMTYPE_SUN: body->vSetDisplayed(s.flag_sun); break;
            case TRANSFORMTYPE_ASTEROID: body->vSetDisplayed(s.flag_asteroids); break;
            case TRANSFORMTYPE_NAVPOINT: body->vSetDisplayed(s.flag_navpoint); break;
            case TRANSFORMTYPE_SATELLITE: body->vSetDisplayed(s.flag_satellite); break;
            case TRANSFORMTYPE_PLANET:
                if (planets < 2) body->vSetDisplayed(planets == 0 ? s.flag_home_planet1 : s.flag_home_planet2);
                ++planets;
                break;
            default: break;
        }
    }
}

BodyLink::BodyLink(cssBody* body) { vSet(body); }

BodyLink& BodyLink::operator=(cssBody* body) {
    vSet(body);
    return *this;
}

// --- View, level of detail, pick test ---------------------------------------------------------

namespace {
// The eight corners of a box in view space, through the body's world matrix
// (scale, turn, place) and the camera's view matrix.
void vBoxInView(const cssBody& body, const D3DVECTOR& lo, const D3DVECTOR& hi, const D3DMATRIX& viewMatrix,
                D3DVECTOR out[8]) {
    for (int c = 0; c < 8; ++c) {
        const D3DVECTOR p((c & 1) ? hi.x : lo.x, (c & 2) ? hi.y : lo.y, (c & 4) ? hi.z : lo.z);
        out[c] = (p * body.WorldMatrix) * viewMatrix;
    }
}

// The mesh flags of linked meshes: carried by another body, following a turret.
constexpr uint32_t kMeshLinkedToBody = 0x10000u, kMeshFollowsTurret = 0x8000u;
// A mesh drawn behind everything else of the body (the "far" flag): its
// camera distance is pushed out so that it never pulls the near plane in.
constexpr uint32_t kMeshFar = 0x1000000u;
constexpr float kFarMeshDistance = 1000000.0f;

float fLargest(const D3DVECTOR& v) { return std::max(v.x, std::max(v.y, v.z)); }
float fSmallest(const D3DVECTOR& v) { return std::min(v.x, std::min(v.y, v.z)); }
}  // namespace

int cssBody::bIsInView(cssCamera* camera, cssScene* view) {
    int result = 0;
    if (bDestroyed || !camera) {
        bInView = iPrepareLODMeshes(0, camera);
        return bInView;
    }
    // Seen by the viewer: always without fog of war or in the editor;
    // asteroids and nav points always, others once the viewer's team knows them.
    bool seen = !g_BodyTuning.bFogOfWar || g_BodySettings.bScenarioEditMode ||
                iTransformType == TRANSFORMTYPE_ASTEROID || iTransformType == TRANSFORMTYPE_NAVPOINT;
    if (!seen) {
        const int viewer = Players_View().iViewingPlayer();
        PlayerTable& players = Players_Table();
        const int team = viewer >= 0 && players.bHasPlayer(viewer) ? players.iTeam(viewer) : -1;
        seen = viewer < 0 || (team >= 0 && team < 16 && ((iFogowar >> (team * 2)) & 3u) != 0);
    }
    if (!seen) {
        bInView = iPrepareLODMeshes(0, camera);
        return bInView;
    }
    const D3DVECTOR v = TranslationVector * camera->mView;
    if (!IsClip) {
        vUpdMeshDistances(camera, view, v);
        pVisibility = pAddVisibilityRecord(this, v.x, v.y, v.z);
        bInView = iPrepareLODMeshes(2, camera);
        return bInView;
    }
    fProjectedWidth = fProjectedHeight = fProjectedSize = 0.0f;
    D3DVECTOR lo, hi;
    model.vGetBox(lo, hi);
    D3DVECTOR corner[8];
    vBoxInView(*this, lo, hi, camera->mView, corner);
    float sx, sy;
    vGetViewSlopes(view, &sx, &sy);
    // The world's visibility step pushes the view's near plane out before the
    // bodies pull it in to what is nearest: the frustum's front is then the
    // nearest the near plane comes by the settings.
    const float nearPlane = view ? std::min(view->fNearPlane, g_BodySettings.fMinNearClip) : 1.0f;
    const float farPlane = view ? view->fFarPlane : 100000.0f;
    // Outside when every corner lies beyond one plane of the frustum; wholly
    // inside when every corner lies within all of them.
    int beyond[6] = {};
    int inside = 0;
    D3DVECTOR bmin = corner[0], bmax = corner[0];
    for (const D3DVECTOR& c : corner) {
        const bool l = c.x < -c.z * sx, r = c.x > c.z * sx, b = c.y < -c.z * sy, t = c.y > c.z * sy;
        const bool n = c.z < nearPlane, f = c.z > farPlane;
        beyond[0] += l, beyond[1] += r, beyond[2] += b, beyond[3] += t, beyond[4] += n, beyond[5] += f;
        if (!l && !r && !b && !t && !n && !f) ++inside;
        bmin = D3DVECTOR(std::min(bmin.x, c.x), std::min(bmin.y, c.y), std::min(bmin.z, c.z));
        bmax = D3DVECTOR(std::max(bmax.x, c.x), std::max(bmax.y, c.y), std::max(bmax.z, c.z));
    }
    const bool outside = std::any_of(std::begin(beyond), std::end(beyond), [](int k) { return k == 8; });
    if (outside) {
        fSurfaceDistance = Magnitude(v) - fLargest(ScaleVector) * model.fRadius;
        bInView = iPrepareLODMeshes(0, camera);
        return bInView;
    }
    // The projected extent: the half extents over the slopes at the body's
    // depth (the nearest depth in front of the eye when the centre is not).
    const float z = std::max(v.z, std::max(bmin.z, nearPlane));
    fProjectedWidth = std::fabs((bmax.x - bmin.x) * 0.5f / (z * sx));
    fProjectedHeight = std::fabs((bmax.y - bmin.y) * 0.5f / (z * sy));
    fProjectedSize = fProjectedWidth * fProjectedHeight;
    result = inside == 8 ? 1 : 2;
    if (g_BodyTuning.bCullSmallBodies) {
        // Minimum sizes are pixels: the view's inverse width and height turn
        // them into fractions of the screen.
        float mx = g_BodyTuning.fMinScreenX, my = g_BodyTuning.fMinScreenY;
        if (pUnitType && pUnitType->fResThresholdX > 0.0f && pUnitType->fResThresholdY > 0.0f) {
            mx = pUnitType->fResThresholdX;
            my = pUnitType->fResThresholdY;
        }
        if (mx > 0.0f && my > 0.0f) {
            const float fx = view && view->fInvWidth > 0.0f ? view->fInvWidth : 1.0f;
            const float fy = view && view->fInvHeight > 0.0f ? view->fInvHeight : 1.0f;
            if (fProjectedWidth < mx * fx && fProjectedHeight < my * fy) result = 0;
        }
    }
    if (result != 0) {
        vUpdMeshDistances(camera, view, v);
        pVisibility = pAddVisibilityRecord(this, v.x, v.y, v.z);
    }
    bInView = iPrepareLODMeshes(result, camera);
    return bInView;
}

void cssBody::vUpdMeshDistances(cssCamera* camera, cssScene* view, const D3DVECTOR& viewPosition) {
    const float largest = fLargest(ScaleVector);
    fSurfaceDistance = Magnitude(viewPosition) - largest * model.fRadius;
    const bool moveNear = iDisplayFlag != 0 && view != nullptr;
    if (moveNear && fSurfaceDistance > 0.0f && fSurfaceDistance < view->fNearPlane) view->vSetNearPlane(fSurfaceDistance);
    if (!camera) return;
    for (int m = 0; m < model.iModels(); ++m) {
        for (BodyNode& node : model.pGetModel(m)->nodes) {
            const D3DVECTOR centre = (node.rMin + node.rMax) * 0.5f;
            const D3DVECTOR half = (node.rMax - node.rMin) * 0.5f;
            const D3DVECTOR c = (centre * WorldMatrix) * camera->mView;
            float d;
            if (node.uMeshFlags & kMeshLinkedToBody) {
                // Linked to another body: from its pivot, less the largest scaled extent.
                const D3DVECTOR p = (node.rPivot * WorldMatrix) * camera->mView;
                d = Magnitude(p) - largest * fLargest(half);
            } else if (node.uMeshFlags & kMeshFollowsTurret) {
                // A mesh that follows a turret: less the smallest scale of the body's radius.
                d = Magnitude(c) - fSmallest(ScaleVector) * model.fRadius - 0.00001f;
                if (d < 0.0f) d = view ? view->fNearPlane : 1.0f;
            } else {
                d = Magnitude(c) - largest * Magnitude(half);
            }
            if (node.uMeshFlags & kMeshFar) d += kFarMeshDistance;
            node.fCameraDistance = d;
            if (moveNear && d > 0.0f && d < view->fNearPlane) view->vSetNearPlane(d);
        }
    }
}

int cssBody::vSelectLOD(cssCamera* camera) {
    const int n = model.iModels();
    int level;
    auto fromTable = [&](const float* table, int entries) {
        int k = 0;
        // The 0.0 that ends the table is no threshold: k is then the count.
        while (k < entries && table[k] != 0.0f && table[k] > fProjectedSize) ++k;
        int l = k;
        if (l < g_BodyTuning.iMinLOD) l = g_BodyTuning.iMinLOD;
        if (l > g_BodyTuning.iMaxLOD) l = g_BodyTuning.iMaxLOD;
        return l;
    };
    if (g_BodyTuning.bFixedLOD) {
        if (g_BodyTuning.iFixedLOD < 0) {
            // A fixed level below 0 turns the switch off for one choice.
            g_BodyTuning.bFixedLOD = 0;
            vSelectLOD(camera);
            g_BodyTuning.bFixedLOD = 1;
            return n;
        }
        level = g_BodyTuning.iFixedLOD < n ? g_BodyTuning.iFixedLOD : iLevelOfDetail;
    } else if (pUnitType && pUnitType->aiLOD[0]) {
        level = pUnitType->aiLOD[1] < n ? pUnitType->aiLOD[1] : iLevelOfDetail;
    } else if (pUnitType) {
        level = fromTable(pUnitType->afLOD, kLodThresholds + 1);
    } else {
        level = fromTable(g_BodyTuning.afLOD, 9);
    }
    if (level >= n) level = n - 1;
    if (level < 0) level = 0;
    iLevelOfDetail = level;
    return n;
}

int cssBody::iPrepareLODMeshes(int value, cssCamera* camera) {
    vSelectLOD(camera);
    iRefreshFrame = SceneFrameCount;
    if (cssBodyModel* m = model.pGetModel(iLevelOfDetail))
        for (BodyNode& node : m->nodes) node.iRenderState = 2;
    return value;
}

float cssBody::fHitTest(int, int, float x, float y, cssCamera* camera, cssScene* view) {
    if (!iDisplayFlag || bInView == 0 || !camera) return -1.0f;
    const D3DVECTOR v = TranslationVector * camera->mView;
    cssBodyModel* m = model.pGetModel(iLevelOfDetail);
    if (!m) m = &model;
    D3DVECTOR lo, hi;
    m->vGetBox(lo, hi);
    D3DVECTOR corner[8];
    vBoxInView(*this, lo, hi, camera->mView, corner);
    D3DVECTOR bmin = corner[0], bmax = corner[0];
    for (const D3DVECTOR& c : corner) {
        bmin = D3DVECTOR(std::min(bmin.x, c.x), std::min(bmin.y, c.y), std::min(bmin.z, c.z));
        bmax = D3DVECTOR(std::max(bmax.x, c.x), std::max(bmax.y, c.y), std::max(bmax.z, c.z));
    }
    const float depthExtent = (bmax.z - bmin.z) * 0.5f;
    const float front = v.z - depthExtent;
    if (front <= 0.0f) return -1.0f;
    // The screen point at the front's depth: pixels from the view's centre
    // over the focal length (else over the slopes of a view without size).
    float px, py;
    if (view && view->fFocalLength > 0.0f) {
        px = (x - view->fHalfWidth) * front / view->fFocalLength;
        py = (view->fHalfHeight - y) * front / view->fFocalLength;
    } else {
        float sx, sy;
        vGetViewSlopes(view, &sx, &sy);
        px = x * sx * front;
        py = y * sy * front;
    }
    if (px < bmin.x || px > bmax.x || py < bmin.y || py > bmax.y) return -1.0f;
    return std::fabs(v.z - depthExtent);
}

void cssBody::vSetMeshOwner() {
    for (cssMesh* m : meshes) m->pOwner = this;
    if (!pInstance) return;
    for (int i = 0; i < pInstance->iModels(); ++i)
        for (cssModelLevel* l : pInstance->pGetModel(i)->levels)
            if (l)
                for (cssMesh* m : l->meshes)
                    if (m) m->pOwner = this;
}

BodyNode* cssBody::pStartUVAlias(int number, const char* tag) {
    BodyNode* node = cssBodyComponentLookup::pvGetComponent(&model, tag, MESHALIAS_UV, number);
    if (!node) return nullptr;
    // Restart the frame animation from its first frame.
    node->fx.iFrame = node->fx.iDirection < 0 ? node->fx.iFrameEnd : node->fx.iFrameStart;
    node->fx.bFinished = 0;
    node->fx.iUVState = 27;
    return node;
}

cssBody* cssBody::pGetBillboardAlias(int number, const char* tag) {
    BodyNode* node = cssBodyComponentLookup::pvGetComponent(&model, tag, MESHALIAS_BILLBOARD, number);
    // The billboard's mesh carries the body that owns the mesh.
    return node && node->bHasBody ? this : nullptr;
}

int cssBody::iGetLightAliasValue(int number, const char* tag) {
    BodyNode* node = cssBodyComponentLookup::pvGetComponent(&model, tag, MESHALIAS_LIGHT, number);
    return node ? node->fx.bLight : 0;
}
