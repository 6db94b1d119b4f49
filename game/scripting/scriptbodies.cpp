/*
 * Gives the trigger scripts guarded access to players, world bodies and zones, and carries out the
 * steps that take a body out of play. Body walks first ask the pass index for a list and otherwise
 * take a fresh copy from Runner_Services(); callers read a ScriptBodies the same way in both
 * cases. Zone names are resolved through two static caches, one per zone list, that are emptied
 * when the tick or the list changes. Refund and removal check the owner's index before they touch
 * the player, and destruction holds a global debris switch for the length of one call. Describe
 * texts share one buffer, so a new text overwrites the one before it.
 */
#include "game/scripting/scriptbodies.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <utility>

#include "game/bodies/body.h"
#include "game/bodies/bodytuning.h"
#include "game/bodies/defences.h"
#include "game/bodies/zone.h"
#include "game/players/player.h"
#include "game/players/playertable.h"
#include "game/scene/motion/movejournal.h"
#include "game/scripting/flowactions.h"
#include "game/scripting/runnerservices.h"
#include "game/scripting/scriptworld.h"
#include "game/scripting/trigger.h"
#include "game/scripting/unitindex.h"
#include "game/tables/records.h"
#include "platform/math/detm.h"

namespace {
// Sets the debris switch for one destruction and puts back what it was.
class DebrisSwitchScope {
public:
    // The old value is read in the initialiser list, before the body overwrites the switch, so
    // nested scopes unwind in order.
    explicit DebrisSwitchScope(int noDebris) : m_iSaved(g_BodyTuning.bOverrideDebris) {
        g_BodyTuning.bOverrideDebris = noDebris;
    }
    ~DebrisSwitchScope() { g_BodyTuning.bOverrideDebris = m_iSaved; }
    DebrisSwitchScope(const DebrisSwitchScope&) = delete;
    DebrisSwitchScope& operator=(const DebrisSwitchScope&) = delete;

private:
    int m_iSaved;
};

// The zones the scripts found by name in this tick, per list: a name is
// looked up once a tick while the list stays as it was. A kept zone is
// answered only while it still bears the name (a zone renamed since is
// looked up again); names that found none are not kept.
class ZoneNameCache {
public:
    explicit ZoneNameCache(const cssZoneList& list) : m_List(list) {}
    cssZone* pFind(const char* name) {
        const int tick = Scripting_World().iUpdateTick();
        // Kept pointers are dropped before any of them is followed, since a zone found before the
        // list changed may have left it.
        if (tick != m_iTick || m_List.uChanges() != m_uChanges) {
            m_Found.clear();
            m_iTick = tick;
            m_uChanges = m_List.uChanges();
        }
        // The entry of a renamed zone is passed over, not erased, so the lookup below can append a
        // second entry under the same name.
        for (const auto& [kept, zone] : m_Found)
            if (kept == name && std::strcmp(zone->ZoneName, name) == 0) return zone;
        cssZone* zone = cssZone::pFindByName(m_List, name);
        if (zone) m_Found.emplace_back(name, zone);
        return zone;
    }

private:
    const cssZoneList& m_List;
    int m_iTick = -1;
    uint32_t m_uChanges = 0;
    std::vector<std::pair<std::string, cssZone*>> m_Found;
};

// Built on first use and bound to the list by reference, so later changes to the list are seen
// through uChanges().
ZoneNameCache& ScenarioZones() {
    static ZoneNameCache cache(ZoneList);
    return cache;
}
ZoneNameCache& SunZones() {
    static ZoneNameCache cache(SystemZoneList);
    return cache;
}
}  // namespace

cssPlayer* Script_pPlayer(int index) {
    // Both limits are tested: the live player count and the size of the table. A null slot inside
    // them is passed on as null.
    return index >= 0 && index < iNumPlayers && index < kMaxPlayers ? aprPlayers[index] : nullptr;
}

const char* Script_pcPlayerName(int index, const char* none) {
    const cssPlayer* player = Script_pPlayer(index);
    return player ? player->acPlayerName : none;
}

// A null slot fails as well, so a caller may use Script_pPlayer(index) without a further check
// after a true answer.
bool Script_bPlayerIndex(int index) { return index >= 0 && index < iNumPlayers && Script_pPlayer(index); }

ScriptBodies Script_WorldBodies() {
    if (UnitIndexBodies shared = UnitIndex_World()) return ScriptBodies(std::move(shared));
    std::vector<cssBodyTransform*> bodies;
    Runner_Services().vGetWorldBodies(bodies);
    return ScriptBodies(std::move(bodies));
}

ScriptBodies Script_WorldBodiesFor(const char* text, const stcUnitSpecifier& parsed) {
    // The index's list of a name grows in place when bodies are made: the walk takes a copy.
    if (const std::vector<cssBodyTransform*>* named = UnitIndex_pNamed(text, parsed)) return ScriptBodies(*named);
    // Null means the index cannot answer for this text. An empty list is an answer and does not
    // lead here.
    return Script_WorldBodies();
}

ScriptZoneWalk::ScriptZoneWalk(const cssZone& zone) : m_Zone(zone) {
    UnitIndexBodies world;
    UnitIndexPlaces places;
    if (!UnitIndex_bInZone(zone, world, places)) {
        m_All = Script_WorldBodies();
        return;
    }
    // The places are numbers into this very list, so both are kept together, along with the mark
    // and shape that bStillFound() compares later.
    m_pWorld = std::move(world);
    m_pPlaces = std::move(places);
    m_Mark = UnitIndex_Mark();
    m_Shape = stcZoneShape::Of(zone);
    m_pJournal = &cssMoveJournal::rGet();
    m_pServices = &Runner_Services();
}

bool ScriptZoneWalk::bStillFound() const {
    return m_pJournal->uNotedEver() == m_Mark.uMovesEver && m_pServices->uWorldBodiesStamp() == m_Mark.uList &&
           m_Shape.bSameAs(m_Zone);
}

bool Script_bNoneNamed(const char* text, const stcUnitSpecifier& parsed) {
    const std::vector<cssBodyTransform*>* named = UnitIndex_pNamed(text, parsed);
    // False also covers "not known", so it does not prove that some body bears the name.
    return named && named->empty();
}

cssZone* Script_pZoneNamed(const char* name) {
    if (!name || !name[0]) return nullptr;
    return ScenarioZones().pFind(name);
}

cssZone* Script_pZoneOrSunZone(const char* name) {
    if (cssZone* z = Script_pZoneNamed(name)) return z;
    // The first lookup answers null for an empty name too; without this test an empty name would
    // go on to the sun zones.
    if (!name || !name[0]) return nullptr;
    return SunZones().pFind(name);
}

float Script_fZoneRadius(const cssZone* zone) {
    const D3DVECTOR& radii = zone->rRadii();
    // Radii of (-300, 100, 50) give 300: the sign of a semi-axis does not count.
    return std::fmax(std::fmax(std::fabs(radii.x), std::fabs(radii.y)), std::fabs(radii.z));
}

float Script_fZoneFactor(const cssZone* zone, const cssBodyTransform* body, float R, float r0) {
    const D3DVECTOR d3 = body->TranslationVector - zone->TranslationVector;
    const float d = detm::sqrtf(d3.x * d3.x + d3.y * d3.y + d3.z * d3.z);
    // With R 500, r0 100 and d 300 the factor is 0.5. It is not clamped: d 600 gives -0.25. R and
    // r0 must differ.
    return (R - d) / (R - r0);
}

bool Script_bSolarShielded(const cssBodyTransform* b) {
    const cssDefenseStats* s = b->pDefence ? b->pDefence->pFirstStats() : nullptr;
    return s && s->iSolar != 0;
}

void Script_vRefund(const cssBodyTransform* body, int index) {
    cssPlayer* owner = Script_bPlayerIndex(index) ? Script_pPlayer(index) : nullptr;
    if (!owner || !body->pUnitType) return;
    // With 10 dead units and a type that costs 3, 7 remain.
    owner->iSetDeadUnits(owner->iGetDeadUnits() - body->pUnitType->iSU);
}

void Script_vRemoveFromPlay(cssBodyTransform* body) {
    const int index = body->iOwner;
    if (!Script_bPlayerIndex(index)) return;
    cssPlayer* owner = Script_pPlayer(index);
    owner->iShipsDestroyed -= 1;
    owner->iRemoveBody(body, 0);
    Script_vRefund(body, index);
}

void Script_vDestroy(cssBodyTransform* body, int debris) {
    // The switch means "no debris", so the parameter is inverted: 0 gives 1, and any other value
    // gives 0.
    const DebrisSwitchScope scope(1 - (debris != 0 ? 1 : 0));
    const D3DVECTOR zero(0.0f, 0.0f, 0.0f);
    cssBodySystems::iDestroyed(body, &zero, 0.0f, nullptr);
}

void Script_vTakeLoadOffset(D3DVECTOR& at) {
    const D3DVECTOR offset = Scripting_FlowServices().rLoadOffset();
    at.x -= offset.x;
    at.y -= offset.y;
    at.z -= offset.z;
}

std::string Script_sQuoted(const std::string& text) { return "\"" + text + "\""; }
std::string Script_sQuoted(int value) { return Script_sQuoted(std::to_string(value)); }

std::string Script_sFloat(float value) {
    char text[48];
    // %g drops trailing zeros: 2.5f becomes "2.5" and 3.0f becomes "3".
    std::snprintf(text, sizeof text, "%.7g", static_cast<double>(value));
    return text;
}

std::string Script_sVector(float x, float y, float z) {
    return Script_sFloat(x) + ", " + Script_sFloat(y) + ", " + Script_sFloat(z);
}

const char* Script_pcDescribed(const std::string& text) {
    // A text longer than the buffer is cut to fit and still ends in a zero.
    std::snprintf(acDescribeBuffer, sizeof acDescribeBuffer, "%s", text.c_str());
    return acDescribeBuffer;
}
