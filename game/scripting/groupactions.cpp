// The formation, group and doctrine actions: MAKE FORMATION BY BODY and BY
// NAME gather units into new formations (split at the maximum formation
// size), SET DOCTRINE sets the doctrine of matching ships and of the groups
// they fly in, MAKE GROUP fills one of a player's ten unit groups. Every one
// ignores the trigger's owners and finishes at once.
#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "game/bodies/body.h"
#include "game/bodies/bodykinds.h"
#include "game/bodies/computer.h"
#include "game/bodies/formation.h"
#include "game/bodies/playerdoctrines.h"
#include "game/bodies/servers.h"
#include "game/bodies/simulation.h"
#include "game/bodies/zone.h"
#include "game/foundation/profiler.h"
#include "game/players/player.h"
#include "game/scene/motion/movejournal.h"
#include "game/players/playerservices.h"
#include "game/players/playertable.h"
#include "game/scene/motion/mission.h"
#include "game/scripting/runnerservices.h"
#include "game/scripting/scriptunits.h"
#include "game/scripting/triggerclasses.h"
#include "game/scripting/unitmatch.h"

namespace {

// Each bExecute below passes its own value to a ProfileSectionScope, which lives until that call
// returns, early returns included.
enum : int {
    kSectionMakeFormation = 182,
    kSectionMakeFormationByName = 183,
    kSectionSetDoctrine = 202,
    kSectionMakeGroup = 235,
};

// Doubles as the last index into the name table of Script_pcDoctrineName. Being higher than the
// other named doctrines, it lets a member with any of those pull a new formation's doctrine down
// in vJoin.
constexpr int kNoDoctrine = 9;
// Bounds the index into prGroups, so valid group numbers run from 0 to 9.
constexpr int kGroupCount = 10;

// A fighter-like unit may join a new formation.
bool bQualifies(const cssBodyTransform* b) {
    // Null and destroyed bodies are turned away here, which is why MAKE FORMATION BY BODY can pass
    // the output of vResolveBodies on unfiltered.
    if (!b || b->bDestroyed) return false;
    const int kind = b->iGetUnitType();
    return b->iGetUnitClass() == 2 || kind == 85 || kind == 86 || kind == 87;
}

// The bodies a saved list names, in order: each once, those that no longer
// resolve left out (destroyed bodies stay, the caller skips them).
std::vector<cssBodyTransform*> vResolveBodies(const std::vector<cssObjectRef>& refs) {
    // The linear search keeps the order of the list, which a sort would lose. References to A, B,
    // A come out as A, B.
    std::vector<cssBodyTransform*> out;
    for (const cssObjectRef& ref : refs) {
        cssBodyTransform* b = pFindBodyByReference(ref);
        if (b && std::find(out.begin(), out.end(), b) == out.end()) out.push_back(b);
    }
    return out;
}

// Writes the length before dividing, so a caller can read it even when the vector is zero. A zero
// vector comes back unchanged instead of being divided by zero.
D3DVECTOR rNormalised(const D3DVECTOR& v, float* length = nullptr) {
    const float l = std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
    if (length) *length = l;
    return l > 0.0f ? v / l : v;
}

// The order of the operands fixes the sign: (0,1,0) with (0,0,1) gives (1,0,0), and swapping them
// gives (-1,0,0). vSetUp relies on this for the handedness of its axes.
D3DVECTOR rCross(const D3DVECTOR& a, const D3DVECTOR& b) {
    return D3DVECTOR(a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x);
}

// The formation of one execution: made for the player, gathering joiners,
// split when full.
class FormationMaker {
public:
    // The first formation is created here, so callers check the player and their other inputs
    // before they construct a maker.
    explicit FormationMaker(cssPlayer& player) : m_Player(player) { vStart(true); }

    // Gathers and sends one qualifying body (others are passed over).
    void vGather(cssBodyTransform* body) {
        // m_pFormation is null when creation failed; every later body is then passed over.
        if (!bQualifies(body) || !m_pFormation) return;
        vJoin(body);
        m_Members.push_back(body);
        // The member list fills as the joins are planned; without a planner
        // the gathered bodies count.
        const int count = std::max(m_pFormation->iMemberCount(), static_cast<int>(m_Members.size()));
        // Checked after the join, so the body that reaches the limit still belongs to the
        // formation being closed. With a limit of 3, seven qualifying bodies end up as 3, 3 and 1.
        const bool full = g_Simulation.bUseGoodFormations && count >= g_Simulation.iMaxFormationSize;
        // Holds even when bUseGoodFormations is off, so the member list stays bounded either way.
        const bool bounded = static_cast<int>(m_Members.size()) >= kScriptMaxBodies;
        if (full || bounded) {
            // The set-up must come first, because vStart replaces m_pFormation and empties
            // m_Members.
            vSetUp();
            vStart(false);
        }
    }

    // The last formation is set up when it has members.
    void vFinish() {
        // The list is empty when nothing qualified or when the last body filled a formation
        // exactly. Skipping vSetUp then also keeps it from dividing by a member count of zero.
        if (!m_Members.empty()) vSetUp();
    }

    std::vector<cssFormation*> made;

private:
    cssPlayer& m_Player;
    cssFormation* m_pFormation = nullptr;
    std::vector<cssBodyTransform*> m_Members;

    void vStart(bool first) {
        const D3DVECTOR origin(0.0f, 0.0f, 0.0f), ahead(0.0f, 0.0f, 1.0f);
        const int shape = Players_Doctrines().iDefaultFormation(m_Player.iPlayerId, kNoDoctrine);
        // The cast gives null both when nothing was created and when the result is not a
        // cssFormation.
        m_pFormation = dynamic_cast<cssFormation*>(m_Player.prCreateFormation(shape, origin, ahead, {}, 0, 0));
        // Cleared before the null check, so that vFinish has nothing to set up after a failed
        // creation.
        m_Members.clear();
        if (!m_pFormation) return;
        made.push_back(m_pFormation);
        // Only the first formation is put on kNoDoctrine. Those opened after a split keep the
        // doctrine they were created with, until a member with a lower one joins.
        if (first && m_pFormation->pComputer) m_pFormation->pComputer->iChangeDoctrine(kNoDoctrine);
    }

    // Gives the join order through prGiveMission when the body can take it, and otherwise adds the
    // mission to the body directly. Doctrines only ever go down here: from 9, members with 2, 0
    // and 5 leave the formation at 2, 0 and 0.
    void vJoin(cssBodyTransform* body) {
        cssFormation* f = m_pFormation;
        if (body->bCanTakeOrder(MISSION_JOINFORMATION))
            body->prGiveMission(MISSION_JOINFORMATION, f, f, {}, 1, 1);
        else
            body->iAddMission(new cssMission(MISSION_JOINFORMATION, f, f, {}, body));
        // The formation flies under the lowest doctrine of its members.
        if (body->pComputer && f->pComputer && body->pComputer->iGetDoctrine() < f->pComputer->iGetDoctrine())
            f->pComputer->iChangeDoctrine(body->pComputer->iGetDoctrine());
    }

    // Places the formation at the mean of its members, turns it to their mean heading, gives it
    // their pace and spreads its doctrine to them. Needs at least one member, which both callers
    // ensure.
    void vSetUp() {
        cssFormation* f = m_pFormation;
        const std::vector<cssBodyTransform*>& members = m_Members;
        f->vSetMembers(members);
        D3DVECTOR position(0, 0, 0), forward(0, 0, 0), velocity(0, 0, 0);
        for (cssBodyTransform* m : members) {
            position += m->TranslationVector;
            // The third row of a rotation matrix is the forward axis, the same layout written back
            // to the formation below.
            forward += D3DVECTOR(m->RotationMatrix._31, m->RotationMatrix._32, m->RotationMatrix._33);
            velocity += m->rTranslationSpeed;
        }
        const float n = static_cast<float>(members.size());
        position /= n;
        forward /= n;
        velocity /= n;
        // The axes: forward from the mean, the side level with the world's up.
        float length = 0.0f;
        // Only the length is wanted from the call that follows. Headings +x and +z average to
        // (0.5, 0, 0.5) with length 0.707, giving a forward of (0.707, 0, 0.707). Opposite
        // headings can cancel to zero, and the formation then faces +z.
        const D3DVECTOR meanForward = forward;
        rNormalised(meanForward, &length);
        if (meanForward == D3DVECTOR(0, 0, 0))
            forward = D3DVECTOR(0, 0, 1);
        else if (length >= 0.00000001f)
            forward = meanForward / length;
        float sideLength = 0.0f;
        // For a unit forward, sideLength is the sine of its angle to the vertical, so it nears
        // zero as the formation points straight up or down.
        D3DVECTOR side = rNormalised(rCross(D3DVECTOR(0, 1, 0), forward), &sideLength);
        D3DVECTOR up;
        // With forward almost vertical the world's up gives no usable side, so the world's z axis
        // serves as reference. Forward (0,1,0) gives up (1,0,0) and side (0,0,1).
        if (sideLength < 0.0001f) {
            up = rCross(forward, D3DVECTOR(0, 0, 1));
            side = rNormalised(rCross(up, forward));
        } else {
            // Forward and side are perpendicular unit vectors here, so up needs no normalising.
            // Forward (0,0,1) with side (1,0,0) gives (0,1,0), the same handedness as the other
            // branch.
            up = rCross(forward, side);
        }
        D3DMATRIX& r = f->RotationMatrix;
        r._11 = side.x, r._12 = side.y, r._13 = side.z;
        r._21 = up.x, r._22 = up.y, r._23 = up.z;
        r._31 = forward.x, r._32 = forward.y, r._33 = forward.z;
        // The pace: the members' mean, at most the formation's top speed.
        float speed = 0.0f;
        const D3DVECTOR direction = rNormalised(velocity, &speed);
        if (speed <= f->fTranslationSpeedMax) {
            f->rTranslationSpeed = velocity;
            vSetPosition(*f, position);
            f->rPositionOld = position;
            f->vUpdTranslationMatrix();
        } else {
            // The heading is kept and only the speed is cut: a mean speed of 50 against a maximum
            // of 40 becomes 40 in the same direction.
            f->rTranslationSpeed = direction * f->fTranslationSpeedMax;
            vSetWorldPosition(*f, position + direction * (speed * speed));
        }
        // Runs after both branches, once rotation and position have been written.
        f->vUpdWorldMatrix();
        Runner_Services().vCheckFormationSpace(f);
        if (!f->pComputer) return;
        // Read only now, after every join, so it is the doctrine vJoin settled on. Each member
        // with a computer then gets it too, including those that came with a higher one.
        const int doctrine = f->pComputer->iGetDoctrine();
        f->pComputer->vSetDoctrine(f, doctrine, 1);
        for (cssBodyTransform* m : members)
            if (m->pComputer) m->pComputer->vSetDoctrine(m, doctrine, 1);
    }
};

}  // namespace

// Anything outside 0 to 9 gives an empty string, not null, so the result can go straight into a
// describe text. The table needs one entry for each value up to kNoDoctrine.
const char* Script_pcDoctrineName(int doctrine) {
    static const char* const kNames[] = {"AGGRESSIVE", "ALWAYS ATTACK", "NEUTRAL",  "ATTACK IF ATTACKED",
                                         "(NA)",       "CHICKEN/EVASIVE", "CUSTOM1", "CUSTOM2",
                                         "CUSTOM3",    "NO DOCTRINE"};
    return doctrine >= 0 && doctrine <= kNoDoctrine ? kNames[doctrine] : "";
}

// --- MAKE FORMATION BY BODY ---------------------------------------------------------------------

template <>
bool cssTableAction<cssMakeFormationAction>::bExecute(const int*) {
    const ProfileSectionScope section(kSectionMakeFormation);
    const auto& a = static_cast<const cssMakeFormationAction&>(*this);
    cssPlayer* player = Script_pPlayer(a.iPlayer);
    // Leaves before the maker exists, so an unknown player or an empty list creates no formation.
    if (!player || a.Bodies.empty()) return true;
    const std::vector<cssBodyTransform*> bodies = vResolveBodies(a.Bodies);
    FormationMaker maker(*player);
    for (cssBodyTransform* b : bodies) maker.vGather(b);
    maker.vFinish();
    return true;
}

template <>
const char* cssTableAction<cssMakeFormationAction>::pcDescribe() {
    const auto& a = static_cast<const cssMakeFormationAction&>(*this);
    // The text shows the literal word "bodies"; the units in the list are not spelled out.
    return Script_pcDescribed(Script_sPlayerHead(a.iPlayer) + " makes a Formation with BodyList \"bodies\"");
}

template <>
int cssTableAction<cssMakeFormationAction>::iGetPlayer() {
    return static_cast<const cssMakeFormationAction&>(*this).iPlayer;
}

// --- MAKE FORMATION BY NAME ---------------------------------------------------------------------

template <>
bool cssTableAction<cssMakeFormationByNameAction>::bExecute(const int*) {
    const ProfileSectionScope section(kSectionMakeFormationByName);
    const auto& a = static_cast<const cssMakeFormationByNameAction&>(*this);
    cssPlayer* player = Script_pPlayer(a.iPlayer);
    if (!player) return true;
    // A zone name that resolves to nothing leaves this null, and the loop then takes matching
    // ships wherever they are.
    const cssZone* zone = Script_pZoneNamed(a.acZone);
    FormationMaker maker(*player);
    for (cssBodyTransform* s : Script_vLiving(player->prShips))
        if (bMatchUnitSpecifier(s, a.Unit, a.UnitParsed) && (!zone || bIsInZone(s, zone))) maker.vGather(s);
    maker.vFinish();
    return true;
}

template <>
const char* cssTableAction<cssMakeFormationByNameAction>::pcDescribe() {
    const auto& a = static_cast<const cssMakeFormationByNameAction&>(*this);
    // An empty zone name is shown as "zone".
    return Script_pcDescribed(Script_sPlayerHead(a.iPlayer) + " makes a Formation with Unit " + Script_sQuoted(a.Unit) +
                              " (in Zone " + Script_sQuoted(a.acZone[0] ? a.acZone : "zone") + ")");
}

template <>
int cssTableAction<cssMakeFormationByNameAction>::iGetPlayer() {
    return static_cast<const cssMakeFormationByNameAction&>(*this).iPlayer;
}

// --- SET DOCTRINE -----------------------------------------------------------------------------------

template <>
bool cssTableAction<cssSetDoctrineAction>::bExecute(const int*) {
    const ProfileSectionScope section(kSectionSetDoctrine);
    const auto& a = static_cast<const cssSetDoctrineAction&>(*this);
    // In this action the field Function holds the player and Seconds holds the doctrine; the
    // describe text and iGetPlayer read them the same way.
    cssPlayer* player = Script_pPlayer(a.Function);
    // A specifier that names no unit ends the action before any ship is touched.
    if (!player || Script_bNoneNamed(a.acUnit, a.acUnitParsed)) return true;
    for (cssBodyTransform* s : Script_vLiving(player->prShips)) {
        if (!bMatchUnitSpecifier(s, a.acUnit, a.acUnitParsed)) continue;
        if (s->pComputer) s->pComputer->iChangeDoctrine(a.Seconds);
        // The parent changes along with the ship, even if other ships flying in it do not match
        // the specifier. Several matching ships in one formation just set the same value on it
        // again.
        cssBodyTransform* group = s->prGetParent(0);
        if (group && group->iGetFormationUsage() >= 3 && group->pComputer) group->pComputer->iChangeDoctrine(a.Seconds);
    }
    return true;
}

template <>
const char* cssTableAction<cssSetDoctrineAction>::pcDescribe() {
    const auto& a = static_cast<const cssSetDoctrineAction&>(*this);
    return Script_pcDescribed("   -Set Player " + Script_sQuoted(Script_pcPlayerName(a.Function, "NA")) + "'s Unit " +
                              Script_sQuoted(a.acUnit) + "'s Doctrine " + Script_sQuoted(Script_pcDoctrineName(a.Seconds)));
}

template <>
int cssTableAction<cssSetDoctrineAction>::iGetPlayer() {
    return static_cast<const cssSetDoctrineAction&>(*this).Function;
}

// --- MAKE GROUP -------------------------------------------------------------------------------------

template <>
bool cssTableAction<cssMakeGroupAction>::bExecute(const int*) {
    const ProfileSectionScope section(kSectionMakeGroup);
    const auto& a = static_cast<const cssMakeGroupAction&>(*this);
    cssPlayer* player = Script_pPlayer(a.iPlayer);
    // The number indexes prGroups directly, so it has to be checked before anything else is
    // changed.
    if (!player || a.iNumber < 0 || a.iNumber >= kGroupCount) return true;
    PlayerServices& sets = Players_Services();
    std::vector<cssBodyTransform*> bodies = vResolveBodies(a.Bodies);
    // vResolveBodies keeps destroyed bodies and no bQualifies check follows here, so they are
    // dropped before the groups are touched.
    std::erase_if(bodies, [](const cssBodyTransform* b) { return b->bDestroyed; });
    // Taking the bodies out of all the player's groups first keeps a ship in one group at most: a
    // ship in group 3 that is put into group 5 leaves group 3. Bodies that the filter below
    // refuses lose their old group as well.
    for (cssBodyTransform* b : bodies)
        for (CUIBodySet* group : player->prGroups)
            if (group) sets.bRemoveFromBodySet(group, b);
    CUIBodySet* group = player->prGroups[a.iNumber];
    if (!group) return true;
    // The action replaces the group's contents; ships in it that are not on the list drop out.
    sets.vClearBodySet(group);
    // The group's owner decides which ships it takes, so every peer of a
    // network game fills it alike.
    for (cssBodyTransform* b : bodies)
        if (b->iTransformType == TRANSFORMTYPE_SHIP && b->iOwner == a.iPlayer) sets.vAddToBodySet(group, b);
    return true;
}

template <>
const char* cssTableAction<cssMakeGroupAction>::pcDescribe() {
    const auto& a = static_cast<const cssMakeGroupAction&>(*this);
    // The number is shown as stored, counting from 0.
    return Script_pcDescribed(Script_sPlayerHead(a.iPlayer) + " makes Group " + Script_sQuoted(a.iNumber) +
                              " with BodyList \"bodies\"");
}

template <>
int cssTableAction<cssMakeGroupAction>::iGetPlayer() {
    return static_cast<const cssMakeGroupAction&>(*this).iPlayer;
}
