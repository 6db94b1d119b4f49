#include "game/world/worldmovie.h"

#include <algorithm>
#include <cstring>

#include "game/bodies/body.h"
#include "game/bodies/formation.h"
#include "game/foundation/installed.h"
#include "game/foundation/qelerror.h"
#include "game/foundation/qelstream.h"
#include "game/players/gameevents.h"
#include "game/players/player.h"
#include "game/players/playertable.h"
#include "game/tables/records.h"
#include "game/tables/tables.h"
#include "game/world/worldbodyrecord.h"
#include "game/world/worldtick.h"

namespace {

// What an environment block may hold.
constexpr int32_t kMovieMaxBodies = 1 << 16;
constexpr int32_t kMovieMaxUnitTypes = 4096;

const cssBodyModel* pMovieBodyModel(const cssBodyTransform* t) {
    const cssBody* body = t ? t->pBodyOrNull() : nullptr;
    return body ? &body->model : nullptr;
}

int32_t iMovieTypeId(const cssUnitType* t) { return t->pFrame ? t->pFrame->iSpecType : -1; }

// The unit type a block names by its name, table and unit type id: among
// those the world's bodies had, else in the game's tables.
cssUnitType* pMovieUnitType(const std::vector<cssUnitType*>& known, const char* name, int32_t category, int32_t id) {
    for (cssUnitType* t : known)
        if (t && std::strcmp(t->acName, name) == 0 && t->iCategory == category && iMovieTypeId(t) == id) return t;
    cssUnitType* t = pGetUnitTypeByName(name, category);
    return t && iMovieTypeId(t) == id ? t : nullptr;
}

// The id fields of a body the script owns are negative: the bodies made
// while it records or plays take the counters' (positive) ids.
void vNegateIds(cssBodyTransform* b) {
    if (b->iBodyTransformId > 0) b->iBodyTransformId = -b->iBodyTransformId;
    if (cssBody* body = b->pBodyOrNull(); body && body->BodyId > 0) body->vSetBodyId(-body->BodyId);
}

cssPlayer* pMoviePlayer(int index) {
    return index >= 0 && index < iNumPlayers && index < kMaxPlayers ? aprPlayers[index] : nullptr;
}

}  // namespace

void WorldMovieWorld::vLearnBodies() {
    for (cssBodyTransform* b : cssBodyTransform::AllBodyTransforms()) {
        if (!b || b->bDestroyed) continue;
        if (const cssBodyModel* m = pMovieBodyModel(b); m && !m->name.empty() &&
                                                         std::none_of(m_Models.begin(), m_Models.end(),
                                                                      [m](const cssBodyModel& k) { return k.name == m->name; }))
            m_Models.push_back(*m);
        if (b->pUnitType && std::find(m_UnitTypes.begin(), m_UnitTypes.end(), b->pUnitType) == m_UnitTypes.end())
            m_UnitTypes.push_back(b->pUnitType);
    }
}

std::vector<const cssBodyModel*> WorldMovieWorld::Models() const {
    std::vector<const cssBodyModel*> out;
    for (const cssBodyModel& m : m_Models) out.push_back(&m);
    return out;
}

void WorldMovieWorld::vForgetCatalogue() {
    m_Models.clear();
    m_UnitTypes.clear();
}

// The block: its version; the unit types its heads name (by their names);
// the script's bodies (formations last), each with its head and object
// part; then their references, dynamic stats, missions and the
// formations' member lists; last every player's record and the script's
// bodies filed with it.
bool WorldMovieWorld::bCaptureEnvironment(cssStream& s, const std::vector<cssBodyTransform*>& tracked, bool) {
    vLearnBodies();
    // Oldest first (the list of all bodies holds the newest first), so that
    // a restore that makes them in this order lists them as they were.
    std::vector<cssBodyTransform*> bodies;
    for (auto it = tracked.rbegin(); it != tracked.rend(); ++it)
        if (*it && !(*it)->bDestroyed && (*it)->iTransformType != TRANSFORMTYPE_FORMATION) bodies.push_back(*it);
    const size_t plain = bodies.size();
    for (auto it = tracked.rbegin(); it != tracked.rend(); ++it)
        if (*it && !(*it)->bDestroyed && (*it)->iTransformType == TRANSFORMTYPE_FORMATION) bodies.push_back(*it);
    for (cssBodyTransform* b : bodies) vNegateIds(b);

    SavedWorldCatalogue catalogue;
    catalogue.models = Models();
    for (cssBodyTransform* b : bodies)
        if (b->pUnitType && std::find(catalogue.unitTypes.begin(), catalogue.unitTypes.end(), b->pUnitType) ==
                                catalogue.unitTypes.end())
            catalogue.unitTypes.push_back(b->pUnitType);

    s << " MovieEnvironment: " << kMovieEnvironmentVersion << "\n";
    s << " UnitTypes: " << static_cast<int32_t>(catalogue.unitTypes.size()) << "\n";
    for (const cssUnitType* t : catalogue.unitTypes) {
        s.vWriteQuoted(t->acName);
        s << " " << t->iCategory << " " << iMovieTypeId(t) << "\n";
    }
    s << " Bodies: " << static_cast<int32_t>(plain) << " Formations: " << static_cast<int32_t>(bodies.size() - plain)
      << "\n";
    for (cssBodyTransform* b : bodies) {
        World_vWriteBodyHead(s, catalogue, b);
        b->vDump(s);
    }
    for (const cssBodyTransform* b : bodies) b->vSaveReferences(s);
    for (const cssBodyTransform* b : bodies) b->vSaveDynStats(s);
    for (const cssBodyTransform* b : bodies) b->vSaveMissions(s);
    for (cssBodyTransform* b : bodies)
        if (const auto* f = dynamic_cast<const cssFormation*>(b)) f->vSaveMembers(s);
    s << " Players: " << static_cast<int32_t>(iNumPlayers) << "\n";
    for (int p = 0; p < iNumPlayers && p < kMaxPlayers; ++p) {
        if (!aprPlayers[p]) continue;
        aprPlayers[p]->vSaveStats(s);
        std::vector<int32_t> filed;
        for (size_t i = 0; i < bodies.size(); ++i)
            if (bodies[i]->iOwner == p) filed.push_back(static_cast<int32_t>(i));
        s << " Units: " << static_cast<int32_t>(filed.size());
        for (int32_t i : filed) s << " " << i;
        s << "\n";
    }
    return !s.bWriteFailed();
}

bool WorldMovieWorld::bRestoreEnvironment(cssStream& s) {
    int32_t version = 0, typeCount = 0;
    s >> version;
    if (!s.bFailed() && version != kMovieEnvironmentVersion && version != 1)
        s.vFail("the environment's version %d is not 1 or %d", version, kMovieEnvironmentVersion);
    // The heads of a version 1 block carry no fog flag.
    const int32_t headVersion = version == 1 ? 6 : kBodyHeadVersion;
    s >> typeCount;
    if (!s.bFailed() && (typeCount < 0 || typeCount > kMovieMaxUnitTypes))
        s.vFail("the count of unit types %d is out of range (0 to %d)", typeCount, kMovieMaxUnitTypes);
    if (s.bFailed()) return false;
    vLearnBodies();
    SavedWorldCatalogue catalogue;
    catalogue.models = Models();
    for (int32_t i = 0; i < typeCount; ++i) {
        char name[kTableTextSize + 1] = "";
        int32_t category = 0, id = 0;
        s.bReadText(name, sizeof name);
        s >> category >> id;
        cssUnitType* type = s.bFailed() ? nullptr : pMovieUnitType(m_UnitTypes, name, category, id);
        if (!s.bFailed() && !type)
            s.vFail("no unit type is named \"%s\" (table %d, unit type id %d)", name, category, id);
        if (s.bFailed()) {
            s.vNoteFailure("unit type %d of the environment", i);
            return false;
        }
        catalogue.unitTypes.push_back(type);
    }
    int32_t plain = 0, formations = 0;
    s >> plain >> formations;
    if (!s.bFailed() && (plain < 0 || formations < 0 || plain > kMovieMaxBodies || formations > kMovieMaxBodies))
        s.vFail("the counts of bodies %d and formations %d are out of range (0 to %d)", plain, formations,
                kMovieMaxBodies);
    if (s.bFailed()) return false;
    // The bodies are read whole before any joins its owner's lists; one
    // refused takes the bodies read before it out of the world again.
    std::vector<cssBodyTransform*> bodies;
    const auto refuse = [&bodies]() {
        for (cssBodyTransform* b : bodies) b->bDestroy(0);
        return false;
    };
    for (int32_t i = 0; i < plain + formations; ++i) {
        cssBodyTransform* b = World_pReadBody(s, catalogue, i, headVersion);
        if (!b) return refuse();
        b->iMovieFlag = 1;
        bodies.push_back(b);
    }
    for (size_t i = 0; i < bodies.size() && !s.bFailed(); ++i) bodies[i]->vLoadReferences(s);
    for (size_t i = 0; i < bodies.size() && !s.bFailed(); ++i) bodies[i]->vLoadDynStats(s);
    if (s.bFailed()) {
        s.vNoteFailure("the references and stats of the environment's bodies");
        return refuse();
    }
    for (size_t i = 0; i < bodies.size(); ++i)
        if (!bodies[i]->bLoadMissions(s, true)) {
            if (!s.bFailed()) s.vFail("the queue was refused");
            s.vNoteFailure("the missions of the environment's body %zu", i);
            return refuse();
        }
    for (cssBodyTransform* b : bodies)
        if (auto* f = dynamic_cast<cssFormation*>(b); f && !f->bLoadMembers(s)) {
            if (!s.bFailed()) s.vFail("a formation's member list was refused");
            s.vNoteFailure("the members of the environment's formation %d", f->iBodyTransformId);
            return refuse();
        }
    cssBodyTransform::iCutParentLoops(bodies);
    int32_t players = 0;
    s >> players;
    if (!s.bFailed() && players != iNumPlayers)
        s.vFail("the environment holds %d players, the world %d", players, iNumPlayers);
    if (s.bFailed()) return refuse();
    std::vector<std::vector<int32_t>> filed(static_cast<size_t>(std::max(players, 0)));
    for (int p = 0; p < players && p < kMaxPlayers; ++p) {
        if (!aprPlayers[p]) continue;
        aprPlayers[p]->vLoadStats(s);
        int32_t n = 0;
        s >> n;
        if (!s.bFailed() && (n < 0 || n > static_cast<int32_t>(bodies.size())))
            s.vFail("player %d files %d of the %zu bodies", p, n, bodies.size());
        for (int32_t k = 0; k < n && !s.bFailed(); ++k) {
            int32_t at = -1;
            s >> at;
            if (!s.bFailed() && (at < 0 || at >= static_cast<int32_t>(bodies.size())))
                s.vFail("player %d files body %d, not one of the %zu", p, at, bodies.size());
            filed[static_cast<size_t>(p)].push_back(at);
        }
        if (s.bFailed()) {
            s.vNoteFailure("the record of player %d in the environment", p);
            return refuse();
        }
    }
    for (int p = 0; p < players; ++p)
        if (cssPlayer* player = pMoviePlayer(p))
            for (int32_t at : filed[static_cast<size_t>(p)]) player->vAddBodyTransform(bodies[static_cast<size_t>(at)]);
    // The world matrix is no part of a body's record: each body made again
    // stands where its record puts it before the world next moves it (a
    // picture of the rewound world, a pick of a body in it).
    for (cssBodyTransform* b : bodies) {
        b->vUpdTranslationMatrix();
        b->vPrepareWorldMatrix();
    }
    return true;
}

void WorldMovieWorld::vResetForScripting(bool recording) {
    vLearnBodies();
    if (recording) Players_rGameEvents().vClear();
    // The script's bodies leave the world, from a copy of the list (their
    // removal changes it). They are deleted in the world's own time (a reset
    // may come from a trigger in the middle of a tick); until then the ids a
    // restore gives again find the new bodies, which are the newest.
    const std::vector<cssBodyTransform*> all = cssBodyTransform::AllBodyTransforms();
    for (cssBodyTransform* b : all) {
        if (!b || b->bDestroyed || !b->iMovieFlag) continue;
        if (cssPlayer* owner = pMoviePlayer(b->iOwner))
            owner->iRemoveBody(b, 0);
        if (!b->bDestroyed) b->bDestroy(0);
    }
    // Every player's groups let go of the bodies that left (a group left
    // empty says so, as in a tick's update).
    for (int p = 0; p < iNumPlayers && p < kMaxPlayers; ++p)
        if (cssPlayer* player = aprPlayers[p]) player->vRefreshGroups();
    iPeakCollisions = 0;
    iPeakProximities = 0;
}

void WorldMovieWorld::vFreezeUntracked(bool freeze) {
    // What a freeze set aside goes back first (a second freeze would
    // otherwise set aside the zeros of the first).
    for (auto& [held, activity] : m_Frozen)
        if (cssBodyTransform* b = held.pGet(); b && !b->bDestroyed) b->iActivity = activity;
    m_Frozen.clear();
    if (!freeze) return;
    const std::vector<cssBodyTransform*> all = cssBodyTransform::AllBodyTransforms();
    for (cssBodyTransform* b : all) {
        if (!b || b->bDestroyed || b->iMovieFlag) continue;
        switch (b->iTransformType) {
        case TRANSFORMTYPE_SPACEPORT:
        case TRANSFORMTYPE_SATELLITE:
        case TRANSFORMTYPE_SHIP:
        case TRANSFORMTYPE_MISSILE: break;
        default: continue;
        }
        // The shipyards go on building; a body without a unit type is frozen.
        const int type = b->pUnitType && b->pUnitType->pFrame ? b->pUnitType->pFrame->iSpecType : -1;
        if (type == SHIPYARD || type == SHIPYARD2 || type == SHIPYARD3) continue;
        m_Frozen.emplace_back();
        m_Frozen.back().first.vSet(b);
        m_Frozen.back().second = b->iActivity;
        b->iActivity = 0;
    }
}

void WorldMovieWorld::vWorldUpdate() { ::vWorldUpdate(1); }

WorldMovieWorld& World_rMovieWorld() {
    static WorldMovieWorld world;
    return world;
}

void World_vInstallMovieWorld() { qel::Installed<MovieWorld>::install(&World_rMovieWorld()); }
