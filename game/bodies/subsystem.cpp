#include "game/bodies/subsystem.h"

#include <algorithm>

#include "game/bodies/body.h"
#include "game/bodies/bodyeffects.h"
#include "game/bodies/bodyevents.h"
#include "game/bodies/bodykinds.h"
#include "game/bodies/bodyplayers.h"
#include "game/bodies/buildqueue.h"
#include "game/bodies/computer.h"
#include "game/bodies/formation.h"
#include "game/bodies/servers.h"
#include "game/bodies/weapons.h"
#include "game/bodies/worldpause.h"
#include "game/foundation/list.h"
#include "game/foundation/qelerror.h"
#include "game/foundation/record.h"
#include "game/foundation/vecmath.h"
#include "game/tables/tables.h"

namespace {

BodyPlayers& SubPlayers() { return qel::Installed<BodyPlayers>::get(); }

D3DVECTOR rSubTurn(const D3DVECTOR& v, const D3DMATRIX& r) {
    D3DVECTOR out;
    return ::vRotateVector(r, out, v);
}

// The pod unit type of a race: the first whose frame is of unit type 61 or 63.
cssUnitType* pPodTypeOfRace(int race, bool commandoPod) {
    if (race < 0) return nullptr;
    for (cssNode* n = pGetUnitTypeList(race); n; n = n->pNext) {
        auto* t = static_cast<cssUnitType*>(n->pData);
        const int kind = t && t->pFrame ? t->pFrame->iSpecType : -1;
        if (commandoPod ? kind == 61 : (kind == TROOP_TRANSPORT_POD || kind == TROOP_TRANSPORT2_POD)) return t;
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
    auto* b = dynamic_cast<cssBody*>(body);
    return b ? b->pDoor : nullptr;
}

}  // namespace

// --- Detachables ----------------------------------------------------------------------------------------

bool cssBodyDetachable::bVisible(int slot) const {
    return slot >= 0 && slot < iSlots() && (ppPods[static_cast<size_t>(slot)]->uDrawFlags & 1u) != 0;
}

void cssBodyDetachable::vSetVisible(int slot, bool on) {
    if (slot < 0 || slot >= iSlots()) return;
    uint32_t& f = ppPods[static_cast<size_t>(slot)]->uDrawFlags;
    f = on ? (f | 1u) : (f & ~1u);
}

bool cssBodyDetachable::bCreate(cssBodyModel* model) {
    ppPods = cssBodyComponentLookup::ppvGetMeshes(model, "POD", 0x10000u);
    pbHasCommando.assign(ppPods.size(), 1);
    bIsRequested.assign(ppPods.size(), 0);
    prDeploys.clear();
    return !ppPods.empty();
}

void cssBodyDetachable::vSetLogo(BodyLogo& logo, int index) {
    if (!logo.pMesh) return;
    logo.iLogo = index;
    if (index == -1) return;
    BodyNode& mesh = *logo.pMesh;
    const float du = static_cast<float>(index % 2) * 0.5f;
    const float dv = static_cast<float>(index / 2) * 0.5f;
    float minU = 1.0f, minV = 1.0f;
    for (size_t k = 0; k + 1 < mesh.uv.size(); k += 2) {
        minU = std::min(minU, mesh.uv[k]);
        minV = std::min(minV, mesh.uv[k + 1]);
    }
    for (size_t k = 0; k + 1 < mesh.uv.size(); k += 2) {
        mesh.uv[k] = mesh.uv[k] - minU + du;
        mesh.uv[k + 1] = mesh.uv[k + 1] - minV + dv;
    }
}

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
        if (bVisible(i) || bIsRequested[static_cast<size_t>(i)]) continue;
        const D3DVECTOR d = rSlotPoint(carrier, i) - carrier->TranslationVector;
        const float dd = d.x * d.x + d.y * d.y + d.z * d.z;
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
            prDeploys.emplace_back(cssHandle<cssReference>::Counted);
            prDeploys.back().vSet(pod);
        }
    loadedDeploys.clear();
    std::vector<cssHandle<cssReference>> kept;
    for (const auto& h : prDeploys) {
        const cssReference* pod = h.pGet();
        if (pod && !pod->bDestroyed) kept.push_back(h);
    }
    prDeploys = std::move(kept);
}

void cssBodyDetachable::vUseSilo(int slot, cssBodyTransform* returning) {
    if (slot < 0 || slot >= iSlots()) return;
    vSetVisible(slot, true);
    if (returning) {
        const cssUnitState* state = returning->pUnitDyn ? returning->pUnitDyn.get() : returning->pUnitType;
        if (state && state->fSpecial[0] == 0.0f) pbHasCommando[static_cast<size_t>(slot)] = 0;
        SubPlayers().vPostEvent(EVENT_POD_RETURNED, returning->iOwner, returning);
        SubPlayers().vRemoveBody(returning->iOwner, returning, 0);
    }
    vDropDeadDeploys();
}

void cssBodyDetachable::vFreeSilo(int slot) {
    if (slot >= 0 && slot < iSlots()) bIsRequested[static_cast<size_t>(slot)] = 0;
}

cssBodyTransform* cssBodyDetachable::pLaunchPod(cssBodyTransform* k, int slot, bool destruction) {
    if (slot < 0 || slot >= iSlots() || !bVisible(slot) || !pbHasCommando[static_cast<size_t>(slot)]) return nullptr;
    cssUnitType* type = pPodTypeOfRace(k->iRaceId, false);
    if (!type) return nullptr;
    cssBodyTransform* pod = SubPlayers().prCreateBody(k->iOwner, type);
    if (!pod) return nullptr;
    SubPlayers().vAddBodyTransform(pod);
    // At the slot, at rest, facing along the pod mesh's line.
    const BodyNode* mesh = ppPods[static_cast<size_t>(slot)];
    const D3DVECTOR at = rSlotPoint(k, slot);
    D3DVECTOR along = mesh->bHasTip ? mesh->rTip - mesh->rBarrelPivot : D3DVECTOR(0.0f, 0.0f, 1.0f);
    along = rSubTurn(along, k->RotationMatrix);
    vSetWorldPosition(*pod, at);
    pod->rPositionOld = at;
    pod->rTranslationSpeed = D3DVECTOR(0.0f, 0.0f, 0.0f);
    const float length = Magnitude(along);
    if (length > 0.0001f) {
        D3DVECTOR up = rMatrixRow(k->RotationMatrix, 1);
        D3DVECTOR side;
        rCrossProduct(side, up, along);
        if (Magnitude(side) < 0.0001f) up = rMatrixRow(k->RotationMatrix, 2);
        vSetLookDirection(pod->RotationMatrix, along / length, up, true);
        pod->vGetEulerAngles(&pod->RotationVector, EULER_XYZ_R);
        pod->rAnglesOld = pod->RotationVector;
    }
    if (!destruction)
        if (auto* body = dynamic_cast<cssBody*>(pod))
            qel::Installed<BodyEffects>::get().bCreateParticleScript(2, body, true, 1.0f);
    pod->vUpdWorldMatrix();
    pod->prGiveMission(MISSION_DEPLOYED, k, k, cssTargetArg::Int(slot), 1, 1);
    if (destruction) {
        cssMission* explode = pod->prGiveMission(MISSION_EXPLODE, nullptr, nullptr, nullptr, 0, 0);
        (void)explode;
    }
    pod->vUpdateSystems(pod);
    vSetVisible(slot, false);
    if (!destruction) SubPlayers().vPostEvent(EVENT_POD_LAUNCHED, k->iOwner, pod);
    vDropDeadDeploys();
    prDeploys.emplace_back(cssHandle<cssReference>::Counted);
    prDeploys.back().vSet(pod);
    return pod;
}

std::vector<cssBodyTransform*> cssBodyDetachable::ppDetachAll(cssBodyTransform* carrier, int slot) {
    std::vector<cssBodyTransform*> launched;
    if (!carrier) return launched;
    if (slot == -2) {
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

void cssBodyDetachable::vLaunchOnDestruction(cssBodyTransform* carrier) {
    if (!carrier) return;
    for (int i = 0; i < iSlots(); ++i)
        if (bVisible(i)) pLaunchPod(carrier, i, true);
}

void cssBodyDetachable::vRestock(cssBodyTransform* k) {
    if (!k) return;
    BodyPlayers& players = SubPlayers();
    const int owner = k->iOwner;
    auto buy = [&](cssUnitType* type) {
        if (!type || players.fAvailableResources(owner) < type->fCost) return false;
        players.vSetResources(owner, players.fResources(owner) - type->fCost);
        return true;
    };
    for (int i = 0; i < iSlots(); ++i) {
        if (!bVisible(i) && players.iGetFreeSupportUnits(owner) > 0 && buy(pPodTypeOfRace(k->iRaceId, true)))
            vSetVisible(i, true);
        if (!pbHasCommando[static_cast<size_t>(i)]) {
            if (players.iGetFreeSupportUnits(owner) <= 0)
                vSetVisible(i, false);
            else if (buy(pRaceTypeOfKind(k->iRaceId, COMMANDO)))
                pbHasCommando[static_cast<size_t>(i)] = 1;
        }
    }
}

void cssBodyDetachable::vUpdate() { vDropDeadDeploys(); }

bool bIsDeployableType(const cssBodyTransform* body) {
    const int kind = body ? body->iGetUnitType() : -1;
    if (kind < 60 || kind > 68) return false;
    if (kind != 60 && kind != 62) return true;
    const cssBodySubSystem* sub = body->pSubSystem.get();
    if (!sub || !sub->pDetachable) return false;
    for (const auto& h : sub->pDetachable->prDeploys)
        if (h.pGet() && !h.pGet()->bDestroyed) return true;
    return false;
}

// --- Parkings ---------------------------------------------------------------------------------------------

int iChooseExternalParking(int visitorKind, int visitorUnitClass, int parkings) {
    static constexpr int kFormation[] = {1, 2, 0}, kFighter[] = {2, 1, 0}, kCapital[] = {1, 0}, kOther[] = {0};
    const int* order = kOther;
    int n = 1;
    if (visitorKind == TRANSFORMTYPE_FORMATION) {
        order = kFormation;
        n = 3;
    } else if (visitorUnitClass == 2) {
        order = kFighter;
        n = 3;
    } else if (visitorUnitClass == 3) {
        order = kCapital;
        n = 2;
    }
    for (int i = 0; i < n; ++i)
        if (order[i] < parkings) return order[i];
    return -1;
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

void cssBodySubSystem::vFree() {
    pSilo = nullptr;
    pLite.reset();
    pDetachable.reset();
    pLogo.reset();
}

void cssBodySubSystem::vUpdate(float dt, cssBodyTransform* body, cssBodyGenerator* generator) {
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
    if (b->fCloakDuration <= -1.0f) {
        b->fCloakDuration = -1.0f;
        return;
    }
    if (b->pComputer && b->pComputer->bIsDisabled && b->iTransformType != TRANSFORMTYPE_PLANET) return;
    const bool infantry = b->iGetUnitClass() == 4;
    const float factor = g_Settings.Bodies.fCloakRechargeFactor;
    if (b->bCloaked) {
        b->fCloakDuration += infantry ? 0.5f : 1.0f;
        const float lasts = b->frameStats.empty() ? 0.0f : b->frameStats[0].fCloakingDuration;
        if (b->fCloakDuration >= lasts) vSetCloak(b, false);
    } else {
        b->fCloakDuration -= infantry ? factor * 0.5f : factor;
    }
}

void cssBodySubSystem::vSetCloak(cssBodyTransform* b, bool on) {
    if (!b || (on ? 1 : 0) == b->bCloaked) return;
    if (b->frameStats.empty() || b->frameStats[0].fCloakingDuration == 0.0f) return;
    const cssBodyComputer* c = b->pComputer.get();
    if (on && c && !c->bIsDisabled) {
        if (auto* f = dynamic_cast<cssFormation*>(b))
            f->iStopAllBeams();
        else if (b->pWeapon)
            b->pWeapon->iStopAllBeams();
        b->fCloakDuration = 0.0f;
        b->bCloaked = 1;
        SubPlayers().vPostEvent(EVENT_CLOAKED, b->iOwner, b);
    } else {
        b->bCloaked = 0;
    }
    if (b->iTransformType > 8)
        if (auto* body = dynamic_cast<cssBody*>(b)) body->iCloakFade = 100;
}

void cssBody::vBindSubSystem() {
    cssBodySubSystem* sub = pSubSystem.get();
    if (sub && sub->pLogo) cssBodyDetachable::vSetLogo(*sub->pLogo, SubPlayers().iGetLogo(iOwner));
}

// --- The detachables' record ------------------------------------------------------------------------

namespace {
template <class V>
bool bReadPodField(cssStream& s, const char* label, V& value) {
    if (!qel::bReadRecordLabel(s, label)) return false;
    s >> value;
    return !s.bFailed();
}
}  // namespace

void Detachable_vDump(const cssBodyTransform& b, cssStream& s) {
    const cssBodyDetachable* d = b.pSubSystem ? b.pSubSystem->pDetachable.get() : nullptr;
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
        const cssObjectRef& ref = static_cast<size_t>(i) < deploys.size() ? deploys[static_cast<size_t>(i)] : none;
        s << " visible: " << int32_t{d->bVisible(i) ? 1 : 0}
          << " bIsRequested: " << d->bIsRequested[static_cast<size_t>(i)]
          << " pbHasCommando: " << d->pbHasCommando[static_cast<size_t>(i)] << " prDeploys: " << ref << "\n";
    }
}

bool Detachable_bLoad(cssBodyTransform& b, cssStream& s) {
    int32_t present = 0;
    if (!bReadPodField(s, " Detachable: ", present)) return false;
    cssBodyDetachable* d = b.pSubSystem ? b.pSubSystem->pDetachable.get() : nullptr;
    if (present == 0) return true;
    // The entries are the reading body's own pod slots.
    if (present != 1 || !d) {
        WarningMessage(__FILE__, __LINE__, ERR_MESSAGE, 0, "Saved game: a Detachable section %d for a body %s pods",
                       present, d ? "with" : "without");
        return false;
    }
    const int32_t slots = d->iSlots();
    std::vector<int32_t> visible(static_cast<size_t>(slots)), requested(visible), commando(visible);
    std::vector<cssObjectRef> deploys;
    for (int32_t i = 0; i < slots; ++i) {
        cssObjectRef ref;
        if (!bReadPodField(s, " visible: ", visible[static_cast<size_t>(i)]) ||
            !bReadPodField(s, " bIsRequested: ", requested[static_cast<size_t>(i)]) ||
            !bReadPodField(s, " pbHasCommando: ", commando[static_cast<size_t>(i)]) ||
            !bReadPodField(s, " prDeploys: ", ref))
            return false;
        const cssObjectRef none = BodyReference(nullptr);
        if (ref.iType != none.iType || ref.iId != none.iId) deploys.push_back(ref);
    }
    for (int32_t i = 0; i < slots; ++i) d->vSetVisible(i, visible[static_cast<size_t>(i)] != 0);
    d->bIsRequested = requested;
    d->pbHasCommando = commando;
    d->prDeploys.clear();
    d->loadedDeploys = deploys;
    return true;
}
