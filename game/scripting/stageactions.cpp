// The stage actions: MOVE ZONE, SET FOW OF SHIP and SET VISIBILITY, and the
// describe texts and the pair's facing of the slip gates (SET PLAYABLE AREA
// is in areaactions.cpp). None of them reads the trigger's owner flags.
#include <cstdio>
#include <string>
#include <vector>

#include "game/bodies/body.h"
#include "game/bodies/bodyeffects.h"
#include "game/bodies/bodykinds.h"
#include "game/bodies/formation.h"
#include "game/bodies/portal.h"
#include "game/bodies/zone.h"
#include "game/foundation/profiler.h"
#include "game/players/player.h"
#include "game/scene/motion/movejournal.h"
#include "game/scripting/scriptbodies.h"
#include "game/scripting/scriptunits.h"
#include "game/scripting/stageactions.h"
#include "game/scripting/triggerclasses.h"
#include "game/scripting/unitmatch.h"
#include "platform/math/detm.h"

namespace {
// Each bExecute below opens its profiler section under one of these numbers; the describe, player
// and load functions open none.
enum : int {
    kSectionOpenSlipGate = 191,
    kSectionCloseSlipGate = 164,
    kSectionMoveZone = 187,
    kSectionSetFOW = 203,
    kSectionSetVisibility = 237,
};

// A formation's members flattened, members of member formations included.
constexpr int kMostFlattenedMembers = 512;

const char* pcToggle(int state) { return state ? "on" : "off"; }

// The order of the operands matters: swapping them turns the result round. For example x (1, 0, 0)
// with y (0, 1, 0) gives z (0, 0, 1), and y with x gives (0, 0, -1).
D3DVECTOR rCross(const D3DVECTOR& a, const D3DVECTOR& b) {
    return D3DVECTOR(a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x);
}

// Normalises v and answers its length before; a vector within 1e-8 of zero
// length stays as it is.
float fNormalise(D3DVECTOR& v) {
    const float length = detm::sqrtf(v.x * v.x + v.y * v.y + v.z * v.z);
    // The guard keeps a zero vector from being divided by zero. Script_vFaceAway relies on the
    // length answered below to tell that its cross product came out too short to be an axis.
    if (length > 1e-8f) {
        v.x /= length;
        v.y /= length;
        v.z /= length;
    }
    return length;
}

}  // namespace

// Makes the axes b of a body that faces opposite to the axes a: the third is a's third turned
// round, the first is perpendicular to that and to a's second, and the second completes the set.
// a[0] is not read. With a = x, y, z the result is (-1, 0, 0), (0, 1, 0), (0, 0, -1), a half turn
// about y. The third axis is not normalised here, so the rows of a should be of unit length.
void Script_vFaceAway(const D3DVECTOR (&a)[3], D3DVECTOR (&b)[3]) {
    D3DVECTOR b3(-a[2].x, -a[2].y, -a[2].z);
    auto tiny = [](float v) { return v > -1e-8f && v < 1e-8f; };
    // A third row of no length gives no direction to turn round, so plain z stands in for it and
    // the cross products below have something to work with.
    if (tiny(b3.x) && tiny(b3.y) && tiny(b3.z)) b3 = D3DVECTOR(0.0f, 0.0f, 1.0f);
    D3DVECTOR b1 = rCross(a[1], b3);
    D3DVECTOR b2;
    // With unit rows this length is the sine of the angle between a[1] and b3, so the branch is
    // taken only when the two are parallel or opposite to within about 0.0001 radians.
    if (fNormalise(b1) < 0.0001f) {
        // a2 runs along b3: a helper axis made from a2's components turned round.
        D3DVECTOR t(a[1].z, a[1].x, a[1].y);
        fNormalise(t);
        b2 = rCross(b3, t);
        b1 = rCross(b2, b3);
        fNormalise(b1);
    } else {
        b2 = rCross(b3, b1);
    }
    b[0] = b1;
    b[1] = b2;
    b[2] = b3;
}

// --- OPEN SLIP GATE, CLOSE SLIPGATE ----------------------------------------------------------------

template <>
bool cssTableAction<cssOpenSlipGateAction>::bExecute(const int*) {
    const ProfileSectionScope section(kSectionOpenSlipGate);
    const auto& a = static_cast<const cssOpenSlipGateAction&>(*this);
    // A number outside the portal model table names no model: nothing opens.
    const cssBodyModel* model = Portal_pModel(a.iPortalID);
    if (!model) return true;
    cssUnitType* type = Portal_pUnitType(model);
    auto* first = new cssPortal(model, type, -1, a.rSrcLocation, a.rOrientation, a.fRate, a.fSize, 0.0f, nullptr);
    // Only the portal at the source takes the action's flag; none is written to the one at the
    // destination.
    first->bCanEnter = a.bCanEnter;
    auto* second = new cssPortal(model, type, -1, a.rDstLocation, a.rOrientation, a.fRate, a.fSize, 0.0f, nullptr);
    first->vSetOther(second);
    // Both portals carry the same number, so one CLOSE SLIPGATE with that number finds the whole
    // pair.
    first->iId = a.iId;
    const D3DMATRIX& r = first->RotationMatrix;
    const D3DVECTOR rows[3] = {D3DVECTOR(r._11, r._12, r._13), D3DVECTOR(r._21, r._22, r._23),
                               D3DVECTOR(r._31, r._32, r._33)};
    D3DVECTOR away[3];
    Script_vFaceAway(rows, away);
    // The second portal was built with the same orientation as the first. Its nine rotation terms
    // are replaced by the opposite facing, and the world matrix has to be updated afterwards or it
    // would still show the old one.
    D3DMATRIX& b = second->RotationMatrix;
    b._11 = away[0].x, b._12 = away[0].y, b._13 = away[0].z;
    b._21 = away[1].x, b._22 = away[1].y, b._23 = away[1].z;
    b._31 = away[2].x, b._32 = away[2].y, b._33 = away[2].z;
    second->vUpdWorldMatrix();
    second->vSetOther(first);
    second->iId = a.iId;
    // Both ends get the same value: 1 with the flag set, 2 without it.
    for (cssPortal* p : {first, second}) p->bIsVisibleInScenario = a.bFOW ? 1 : 2;
    return true;
}

template <>
bool cssTableAction<cssCloseSlipGateAction>::bExecute(const int*) {
    const ProfileSectionScope section(kSectionCloseSlipGate);
    const auto& a = static_cast<const cssCloseSlipGateAction&>(*this);
    // A snapshot: a portal destroyed here leaves the list only when deleted,
    // but the walk must not depend on that.
    const std::vector<cssPortal*> portals = cssPortal::AllPortals();
    for (cssPortal* p : portals) {
        // Portals already destroyed can still be in the list until they are deleted, so they are
        // passed over. The walk goes on after a match because several portals may share the
        // number.
        if (p->bDestroyed || p->iId != a.iId) continue;
        // A rate of exactly 0 means no closing animation: the portal is destroyed at once. With
        // any other rate nothing is destroyed here; the portal only receives the rate and its two
        // closing marks.
        if (a.fGrowRate == 0.0f) {
            p->bDestroy(false);
            continue;
        }
        p->fGrowRate = a.fGrowRate;
        p->iParentJumped = 1;
        p->bDone = 1;
    }
    return true;
}

template <>
const char* cssTableAction<cssOpenSlipGateAction>::pcDescribe() {
    const auto& a = static_cast<const cssOpenSlipGateAction&>(*this);
    auto vec = [](const D3DVECTOR& v) { return Script_sQuoted(Script_sVector(v.x, v.y, v.z)); };
    return Script_pcDescribed("   -Open Slipgate from Location1 " + vec(a.rSrcLocation) + " to Location2 " +
                              vec(a.rDstLocation) + ", Orientation " + vec(a.rOrientation) + ", growth Rate " +
                              Script_sQuoted(Script_sFloat(a.fRate)) + ", Size " +
                              Script_sQuoted(Script_sFloat(a.fSize)) + " ID " + Script_sQuoted(a.iId) +
                              " PortalID " + Script_sQuoted(a.iPortalID) + " CanEnter \"" +
                              (a.bCanEnter ? "yes " : "no ") + " \" FOW to Toggle \"" + pcToggle(a.bFOW));
}

template <>
const char* cssTableAction<cssCloseSlipGateAction>::pcDescribe() {
    const auto& a = static_cast<const cssCloseSlipGateAction&>(*this);
    char rate[64];
    // Six decimals always, so 0.5 reads "0.500000". Even the largest float needs fewer than 50
    // characters this way and fits the buffer.
    std::snprintf(rate, sizeof rate, "%.6f", static_cast<double>(a.fGrowRate));
    return Script_pcDescribed("   -Close Portal ID " + Script_sQuoted(a.iId) + " At Rate " + Script_sQuoted(rate));
}

// Only the two locations are places in the world and take the load offset; the orientation is left
// as read.
void vAfterOpenSlipGateLoad(cssOpenSlipGateAction& a) {
    Script_vTakeLoadOffset(a.rSrcLocation);
    Script_vTakeLoadOffset(a.rDstLocation);
}

// --- MOVE ZONE --------------------------------------------------------------------------------------

template <>
bool cssTableAction<cssMoveZoneAction>::bExecute(const int*) {
    const ProfileSectionScope section(kSectionMoveZone);
    const auto& a = static_cast<const cssMoveZoneAction&>(*this);
    cssZone* zone = Script_pZoneNamed(a.Zone);
    if (!zone) return true;
    // A named unit wins over the location, which is then not used. The unit is found by its name
    // alone: the action's player plays no part in the move.
    if (a.Unit[0]) {
        zone->iAttachToBodyNamed(a.Unit);
        return true;
    }
    // The position goes through vSetPosition so that the move journal lists the zone; readers that
    // look only at journalled moves would miss a plain assignment.
    vSetPosition(*zone, a.Location);
    // With the old position equal to the new one, the move is a jump: comparing the two shows no
    // distance travelled.
    zone->rPositionOld = a.Location;
    zone->vUpdTranslationMatrix();
    zone->vUpdWorldMatrix();
    return true;
}

// Makes the same choice as bExecute: the alternative that is not used appears as a bare
// placeholder word, such as Location "location" when a unit is named.
template <>
const char* cssTableAction<cssMoveZoneAction>::pcDescribe() {
    const auto& a = static_cast<const cssMoveZoneAction&>(*this);
    std::string text = "   -Move Zone " + Script_sQuoted(a.Zone) + " to Player \"";
    if (a.Unit[0])
        text += std::string(Script_pcPlayerName(a.Player)) + "\"s SpecificUnit " + Script_sQuoted(a.Unit) +
                " or Location \"location\"";
    else
        text += "player\"'s SpecificUnit \"unit\" or Location " +
                Script_sQuoted(Script_sVector(a.Location.x, a.Location.y, a.Location.z));
    return Script_pcDescribed(text);
}

template <>
int cssTableAction<cssMoveZoneAction>::iGetPlayer() {
    return static_cast<const cssMoveZoneAction&>(*this).Player;
}

void vAfterMoveZoneLoad(cssMoveZoneAction& a) { Script_vTakeLoadOffset(a.Location); }

// --- SET FOW OF SHIP ----------------------------------------------------------------------------------

template <>
bool cssTableAction<cssSetFOWAction>::bExecute(const int*) {
    const ProfileSectionScope section(kSectionSetFOW);
    const auto& a = static_cast<const cssSetFOWAction&>(*this);
    const cssPlayer* player = Script_pPlayer(a.Player);
    if (!player || Script_bNoneNamed(a.Unit, a.UnitParsed)) return true;
    // Only the player's satellites and ships are searched; a match in any other list of the player
    // is not touched.
    for (const PlayerBodyList* list : {&player->prSatellites, &player->prShips})
        for (cssBodyTransform* body : Script_vLiving(*list)) {
            // An entry may have no body to show, so that is checked before the flag is written.
            // Toggle on stores 2, off stores 1.
            cssBody* shown = body->pBodyOrNull();
            if (shown && bMatchUnitSpecifier(body, a.Unit, a.UnitParsed)) shown->bIsVisibleInScenario = a.State ? 2 : 1;
        }
    return true;
}

template <>
const char* cssTableAction<cssSetFOWAction>::pcDescribe() {
    const auto& a = static_cast<const cssSetFOWAction&>(*this);
    return Script_pcDescribed("   -Set Player " + Script_sQuoted(Script_pcPlayerName(a.Player)) + "'s Unit \"" +
                              a.Unit + " \" FOW to Toggle " + Script_sQuoted(pcToggle(a.State)));
}

template <>
int cssTableAction<cssSetFOWAction>::iGetPlayer() {
    return static_cast<const cssSetFOWAction&>(*this).Player;
}

// --- SET VISIBILITY --------------------------------------------------------------------------------

template <>
bool cssTableAction<cssSetVisibilityAction>::bExecute(const int*) {
    const ProfileSectionScope section(kSectionSetVisibility);
    const auto& a = static_cast<const cssSetVisibilityAction&>(*this);
    // One buffer serves every entry of the walk. It is not cleared in between, so slots from count
    // onward may hold members of an earlier formation and must not be read.
    std::vector<cssBodyTransform*> members(kMostFlattenedMembers, nullptr);
    // Read once: showing or hiding a body changes nothing of the action.
    const stcUnitSpecifier parsed = a.acUnitParsed;
    // An owner of -1 takes the bodies of every player. A shown value of 1 turns 0 into 1 but keeps
    // a 2, while 0 overwrites a 2 as well, so hiding and then showing such a body leaves it at 1.
    const int owner = a.iPlayer, shown = a.iVis;
    for (cssBodyTransform* entry : Script_WorldBodiesFor(a.acUnit, a.acUnitParsed)) {
        if ((owner != -1 && entry->iOwner != owner) || !bMatchUnitSpecifier(entry, a.acUnit, parsed)) continue;
        int count = 1;
        members[0] = entry;
        // A formation's members are written from slot 0 on, replacing the formation itself, so the
        // flag goes to the members. At most 512 are taken.
        if (entry->iTransformType == TRANSFORMTYPE_FORMATION) {
            const auto* formation = dynamic_cast<const cssFormation*>(entry);
            count = formation ? formation->iGetAllMembers(members.data(), kMostFlattenedMembers, 0) : 0;
        }
        for (int i = 0; i < count; ++i) {
            // The flattened list may hold empty slots or transforms of a kind below a body; those
            // are skipped before a body is asked for.
            cssBody* body = members[i] && members[i]->iTransformType >= TRANSFORMTYPE_BODY ? members[i]->pBodyOrNull()
                                                                                           : nullptr;
            if (!body) continue;
            // Shown again, a body hidden during fades stays so.
            if (shown == 1)
                body->bIsVisibleInScenario = body->bIsVisibleInScenario == 2 ? 2 : 1;
            else
                body->bIsVisibleInScenario = shown;
            // Done whether the body is being shown or hidden, and after its new visibility is
            // stored.
            if (a.iHolo) Body_Effects().vAddFadeBody(body);
        }
    }
    return true;
}

// Any value of iVis other than 0 reads "yes" here, though bExecute stores it as it stands.
template <>
const char* cssTableAction<cssSetVisibilityAction>::pcDescribe() {
    const auto& a = static_cast<const cssSetVisibilityAction&>(*this);
    return Script_pcDescribed("   -Player " + Script_sQuoted(Script_pcPlayerName(a.iPlayer, "NA")) + "'s AnyUnit " +
                              Script_sQuoted(a.acUnit) + " is Visible " + Script_sQuoted(a.iVis ? "yes" : "no") +
                              " is Holographic " + Script_sQuoted(a.iHolo ? "yes" : "no"));
}

// May answer -1, which for this action stands for every owner and is not an index of a player.
template <>
int cssTableAction<cssSetVisibilityAction>::iGetPlayer() {
    return static_cast<const cssSetVisibilityAction&>(*this).iPlayer;
}
