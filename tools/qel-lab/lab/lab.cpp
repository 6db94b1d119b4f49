#include "tools/qel-lab/lab/lab.h"

#include "game/world/worldbodylist.h"

#include "game/bodies/doors.h"
#include "game/bodies/formation.h"
#include "game/bodies/navpoint.h"
#include "game/bodies/simulation.h"
#include "tools/qel-lab/lab/labfiles.h"
#include "tools/qel-lab/lab/labgamedata.h"
#include "tools/qel-lab/lab/labtriggers.h"
#include "tools/qel-lab/lab/shipworld.h"
#include "platform/fs/fs.h"

#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <cctype>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <utility>

#include "game/behaviour/colocate.h"
#include "game/behaviour/itemservers.h"
#include "game/behaviour/shadow.h"
#include "game/bodies/asteroid.h"
#include "game/bodies/beam.h"
#include "game/bodies/testing/effectmodels.h"
#include "game/bodies/weapons.h"
#include "game/world/testing/harnesstriggers.h"
#include "game/world/testing/savedworld.h"
#include "game/world/worldcreate.h"
#include "game/world/worldservices.h"
#include "game/bodies/blaster.h"
#include "game/bodies/doors.h"
#include "game/bodies/character.h"
#include "game/bodies/bodyhash.h"
#include "game/bodies/effectbodies.h"
#include "game/bodies/missile.h"
#include "game/bodies/orbitgroup.h"
#include "game/foundation/reference.h"
#include "game/bodies/starfield.h"
#include "game/bodies/servers.h"
#include "game/foundation/qelstream.h"
#include "game/foundation/random.h"
#include "game/players/playertable.h"
#include "game/tables/research.h"
#include "game/tables/tables.h"

namespace {

// A body's number within its world (the body ids run on across worlds of one process).
int32_t iIdOf(const cssWorldTransform* w) {
    const auto* b = dynamic_cast<const cssBodyTransform*>(w);
    return b ? b->iBodyTransformId : -1;
}

void vDigestCommand(BodyHash& f, const cssCommand& c) {
    f.vInt(c.iType);
    f.vInt(c.iPriority);
    f.vInt(c.iCommandOp);
    f.vInt(c.iCommandFlow);
    f.vInt(c.bDoCheckLevel);
    if (const auto* k = dynamic_cast<const cssCommandColocate*>(&c)) {
        f.vInt(iIdOf(k->prGetMoveRef()));
        f.vInt(iIdOf(k->prGetFaceRef()));
        f.vVector(k->rRefMoveOffset);
        f.vVector(k->rRefFaceOffset);
        f.vInt(k->bFaceSnap);
    } else if (const auto* s = dynamic_cast<const cssCommandStandin*>(&c)) {
        f.vInt(iIdOf(s->prTarget.get()));
        f.vVector(s->rPoint);
        f.vFloat(s->fRadius);
    }
}

}  // namespace

namespace {
void vDigestQueue(BodyHash& f, const cssTransformAI& t) {
    f.vInt(t.iMissionCount());
    for (const cssMission& m : t.Missions()) {
        f.vInt(m.iType);
        f.vInt(m.iPriority);
        f.vInt(m.iMissionOp);
        f.vInt(m.iMissionFlow);
        f.vInt(m.iMissionSource);
        f.vInt(static_cast<int32_t>(m.orders.size()));
        for (const cssOrder& o : m.orders) {
            f.vInt(o.iType);
            f.vInt(o.iPriority);
            f.vInt(o.iOrderOp);
            f.vInt(o.iOrderFlow);
            f.vInt(static_cast<int32_t>(o.commands.size()));
            for (const cssCommand& c : o.commands) vDigestCommand(f, c);
        }
    }
}
}  // namespace

namespace {
// The star fields are the sky, drawn around the camera: the world never
// reads them and a load builds the sky anew, so the digest leaves them out
// as the world's checksum does.
bool bSkyBody(const cssBodyTransform& t) { return t.iTransformType == TRANSFORMTYPE_STARFIELD; }

void vDigestBody(BodyHash& f, const cssBodyTransform& t) {
    f.vInt(t.iBodyTransformId);
    vDigestQueue(f, t);
    // A turret's levels: their turns and their queues.
    if (t.pWeapon)
        for (const auto& level : t.pWeapon->turrets.levels) {
            f.vVector(level->RotationVector);
            vDigestQueue(f, *level);
        }
}
}  // namespace

namespace {
void vDigestList(BodyHash& f, const PlayerBodyList& list) {
    const std::vector<cssBodyTransform*> bodies = list.Snapshot();
    f.vInt(static_cast<int32_t>(bodies.size()));
    for (const cssBodyTransform* b : bodies) f.vBody(b);
}

// A player's research, when it has a tree: the running item and its clock,
// the counters, and every item's state. Players without a tree add nothing.
void vDigestResearch(BodyHash& f, const cssPlayer& r) {
    if (!r.prResearchTree) return;
    f.vInt(r.prCurrentResearch ? r.prCurrentResearch->ID_RESEARCH : -1);
    f.vFloat(r.fResearchTime);
    f.vFloat(r.fResearchResources);
    for (int v : {r.iResearchDone, r.protosResearched, r.iMaxResearch, r.iDeadSpys}) f.vInt(v);
    for (const cssNode* n = r.prResearchTree; n; n = n->pNext) {
        const auto* item = static_cast<const cssResearchNode*>(n->pData);
        if (!item) continue;
        for (int v : {item->ID_RESEARCH, item->bResearched, item->bResearchable, item->bTechFound}) f.vInt(v);
        f.vFloat(item->TIME_RESEARCH);
        for (int32_t mark : item->aiDetected) f.vInt(mark);
    }
}

// Per player of the world: its resources and support units, its body lists
// (each body by its id, a body gone as -1), its groups' members and its pings.
void vDigestPlayers(BodyHash& f) {
    f.vInt(iNumPlayers);
    std::vector<cssBodyTransform*> members;
    for (int p = 0; p < iNumPlayers && p < kMaxPlayers; ++p) {
        cssPlayer* r = aprPlayers[p];
        f.vInt(r ? r->iPlayerId : -1);
        if (!r) continue;
        f.vFloat(r->fResources);
        for (int v : {r->iSupportUnits, r->iGetBonusSupportUnits(), r->iDeadUnits, r->iResearchUnits, r->iSpyUnits,
                      r->iGetFreeSupportUnits()})
            f.vInt(v);
        f.vInt(static_cast<int32_t>(r->prBodyTransforms.size()));
        for (const BodyHandle& h : r->prBodyTransforms) f.vBody(h.pGet());
        for (const PlayerBodyList* list : {&r->prShips, &r->prSatellites, &r->prBases, &r->prHeroShips, &r->prFormations})
            vDigestList(f, *list);
        for (CUIBodySet* group : r->prGroups) {
            Players_Services().vGetBodySetMembers(group, members);
            f.vInt(group ? static_cast<int32_t>(members.size()) : -1);
            for (const cssBodyTransform* b : members) f.vBody(b);
        }
        vDigestResearch(f, *r);
        f.vInt(r->iNumPings);
        for (int i = 0; i < r->iNumPings && i < kPlayerMaxPings; ++i) {
            const stcPing* ping = r->aprPings[i];
            if (!ping) continue;
            f.vInt(ping->iPlayerId);
            f.vBody(ping->prBody.pGet());
            f.vInt(static_cast<int32_t>(ping->iColor));
            f.vFloat(ping->fAnimProgress);
        }
    }
}
}  // namespace

uint64_t LabDigest() {
    BodyHash f;
    const uint64_t world = WorldHarness::ComputeChecksum();
    f.vBytes(&world, sizeof world);
    for (cssBodyTransform* t : cssBodyTransform::AllBodyTransforms())
        if (!t->bDestroyed && !bSkyBody(*t)) vDigestBody(f, *t);
    vDigestPlayers(f);
    // Only a world that runs triggers digests them.
    if (HarnessTriggers::pActive()) Lab_vDigestTriggers(f);
    return f.h;
}

std::vector<LabBodyDigest> LabBodyDigests() {
    std::vector<LabBodyDigest> out;
    const std::vector<cssBodyTransform*>& all = cssBodyTransform::AllBodyTransforms();
    for (size_t i = 0; i < all.size(); ++i) {
        const cssBodyTransform* t = all[i];
        if (t->bDestroyed || bSkyBody(*t)) continue;
        BodyHash f;
        t->vHashState(f);
        vDigestBody(f, *t);
        out.push_back({static_cast<int32_t>(i), t->iBodyTransformId, t->iTransformType, f.h});
    }
    return out;
}

LabSession::LabSession(bool pools)
    : m_iOldCommands(bPoolCommands), m_iOldOrders(bPoolOrders), m_iOldMissions(bPoolMissions) {
    bPoolCommands = bPoolOrders = bPoolMissions = pools ? 1 : 0;
    vCreateItemServers();
    vCreateSharedAIObjects();
}

LabSession::~LabSession() {
    vDestroySharedAIObjects();
    vDestroyItemServers();
    bPoolCommands = m_iOldCommands;
    bPoolOrders = m_iOldOrders;
    bPoolMissions = m_iOldMissions;
}

void Lab_vEndTick() { vTrimItemServers(); }

std::string LabStreamData(const cssStream& s) {
    return sStreamWritten(s);
}

void Lab_vFuzzLoadScenario(const LabScenarioInfo& info, const std::string& saved, bool compact) {
    LabSession session;
    std::unique_ptr<LabScenario> sc = info.Make();
    std::string why;
    if (Lab_bLoadScenario(*sc, saved, compact, why)) {
        // A world that loaded runs on.
        for (int t = 0; t < 3; ++t) {
            sc->vTick();
            Lab_vEndTick();
        }
    } else if (why.find("byte ") == std::string::npos) {
        std::fprintf(stderr, "a refusal that names no place: \"%s\"\n", why.c_str());
        std::abort();
    }
}

std::vector<uint8_t> Lab_FuzzSeed(const LabScenarioInfo& info, int ticks, bool compact, uint8_t selector) {
    LabSession session;
    std::unique_ptr<LabScenario> sc = info.Make();
    for (int t = 0; t < ticks; ++t) {
        sc->vTick();
        Lab_vEndTick();
    }
    cssStream out(1 << 16);
    out.bOpen(compact ? STREAM_COMPACT : 0, nullptr, STREAM_SEPARATORS);
    if (!sc->bSave(out)) return {};
    const std::string data = LabStreamData(out);
    std::vector<uint8_t> seed{selector};
    seed.insert(seed.end(), data.begin(), data.end());
    return seed;
}

// --- Saved ship worlds ------------------------------------------------------------------------------

namespace {
// The draws of the random stream since the seed, replayed one by one on a
// load: a big battle makes over half a million in a thousand ticks, so the
// bound only keeps a damaged count from stalling the load (a second or so).
constexpr int32_t kMaxRandomCalls = 1 << 28;

// A queue that did not load: the stream says why (the behaviour's own
// report, when it made one since `reports`, if the stream itself read
// nothing wrong) and whose queue it was.
void vFailQueue(cssStream& s, int reports, const char* whose, size_t i) {
    if (!s.bFailed())
        s.vFail("%s", iBehaviourReportCount() != reports ? pcLastBehaviourReport() : "the queue was refused");
    s.vNoteFailure(whose, i);
}
}  // namespace

// 2: the world body list's order follows the ships' places.
constexpr int32_t kLabShipsVersion = 2;

bool Lab_bSaveShips(cssStream& s, const WorldHarness& world, const std::vector<cssShip*>& ships) {
    s << " qellab " << kLabShipsVersion << "\n";
    s << " iUpdateCounter: " << world.iUpdateCounter << "\n";
    s << " iRandomSeed: " << iGetRandomSeed() << " iRandomCalls: " << static_cast<int32_t>(iGetRandomCallCount())
      << "\n";
    s << " iLastAIIdentity: " << iLastAIIdentity << "\n";
    s << " nbShips: " << static_cast<int32_t>(ships.size()) << "\n";
    // The update order: the ships' places in the body list.
    const std::vector<cssBodyTransform*>& all = cssBodyTransform::AllBodyTransforms();
    for (const cssShip* ship : ships)
        s << " iListIndex: "
          << static_cast<int32_t>(std::find(all.begin(), all.end(), static_cast<const cssBodyTransform*>(ship)) -
                                  all.begin())
          << "\n";
    // The world body list in its order, each body by its place among all
    // (their levels come with the ships' records; the others keep theirs).
    std::vector<cssBodyTransform*> listed;
    WorldHarness::vListBodies(listed);
    s << " ListOrder: " << static_cast<int32_t>(listed.size()) << "\n";
    for (const cssBodyTransform* b : listed)
        s << " " << static_cast<int32_t>(std::find(all.begin(), all.end(), b) - all.begin());
    s << "\n";
    // The tick of each player's next support unit back (the world's tick
    // updates the players).
    s << " nbPlayers: " << static_cast<int32_t>(world.players.iCount());
    for (int p = 0; p < world.players.iCount(); ++p) s << " " << int32_t{world.players[p].iNextSuBack};
    s << "\n";
    // The rotation record has no place for the renormalisation count: the
    // lab carries it, or a reloaded world renormalises on other ticks.
    for (const cssShip* ship : ships) s << " iRenormCount: " << ship->iRenormCount << "\n";
    for (cssShip* ship : ships) ship->vDump(s);
    for (const cssShip* ship : ships) ship->vSaveReferences(s);
    for (const cssShip* ship : ships) ship->vSaveDynStats(s);
    for (const cssShip* ship : ships) ship->vSaveMissions(s);
    return !s.bWriteFailed();
}

bool Lab_bLoadShips(cssStream& s, WorldHarness& world, const std::vector<cssShip*>& ships) {
    int32_t version = 0, counter = 0, seed = 0, calls = 0, identity = 0, count = 0;
    s >> version;
    if (!s.bFailed() && version != kLabShipsVersion)
        s.vFail("the ships' save version %d is not %d", version, kLabShipsVersion);
    s >> counter >> seed >> calls;
    if (!s.bFailed() && (calls < 0 || calls > kMaxRandomCalls))
        s.vFail("the count of random draws %d is out of range (0 to %d)", calls, kMaxRandomCalls);
    s >> identity >> count;
    if (!s.bFailed() && count != static_cast<int32_t>(ships.size()))
        s.vFail("the count of ships %d is not %d", count, static_cast<int>(ships.size()));
    if (s.bFailed()) {
        s.vNoteFailure("the ships' head");
        return false;
    }
    std::vector<int32_t> places(ships.size()), renorm(ships.size());
    for (int32_t& p : places) s >> p;
    int32_t listed = 0;
    s >> listed;
    const size_t bodies = cssBodyTransform::AllBodyTransforms().size();
    if (!s.bFailed() && (listed < 0 || static_cast<size_t>(listed) > bodies))
        s.vFail("the list of %d bodies is longer than the world's %zu", listed, bodies);
    std::vector<int32_t> listOrder;
    for (int32_t k = 0; k < listed && !s.bFailed(); ++k) {
        int32_t at = -1;
        s >> at;
        if (!s.bFailed() && (at < 0 || static_cast<size_t>(at) >= bodies))
            s.vFail("the list's entry %d (body %d) is out of range", k, at);
        listOrder.push_back(at);
    }
    int32_t players = 0;
    s >> players;
    if (!s.bFailed() && players != static_cast<int32_t>(world.players.iCount()))
        s.vFail("the count of players %d is not %d", players, world.players.iCount());
    std::vector<int32_t> nextBack(static_cast<size_t>(s.bFailed() ? 0 : players));
    for (int32_t& t : nextBack) s >> t;
    for (int32_t& r : renorm) s >> r;
    if (s.bFailed()) {
        s.vNoteFailure("the ships' places");
        return false;
    }
    for (size_t i = 0; i < ships.size(); ++i) {
        ships[i]->vLoad(s);
        if (s.bFailed()) {
            s.vNoteFailure("ship %zu", i);
            return false;
        }
    }
    for (size_t i = 0; i < ships.size() && !s.bFailed(); ++i) {
        ships[i]->vLoadReferences(s);
        if (s.bFailed()) s.vNoteFailure("the references of ship %zu", i);
    }
    cssBodyTransform::iCutParentLoops(std::vector<cssBodyTransform*>(ships.begin(), ships.end()));
    for (size_t i = 0; i < ships.size() && !s.bFailed(); ++i) {
        ships[i]->vLoadDynStats(s);
        if (s.bFailed()) s.vNoteFailure("the dynamic stats of ship %zu", i);
    }
    if (s.bFailed()) return false;
    for (size_t i = 0; i < ships.size(); ++i)
        if (const int reports = iBehaviourReportCount(); !ships[i]->bLoadMissions(s, true)) {
            vFailQueue(s, reports, "the mission queue of ship %zu", i);
            return false;
        }
    if (s.bFailed()) return false;
    for (size_t i = 0; i < ships.size(); ++i) ships[i]->iRenormCount = renorm[i];
    for (size_t p = 0; p < nextBack.size(); ++p) world.players[static_cast<int>(p)].iNextSuBack = nextBack[p];
    world.iUpdateCounter = counter;
    g_iBodyUpdateTick = counter;
    // The ships take their saved places in the body list (the other bodies keep theirs).
    std::vector<cssBodyTransform*>& all = cssBodyTransform::AllBodyTransforms();
    std::vector<cssBodyTransform*> order(all.size(), nullptr);
    std::vector<cssBodyTransform*> rest;
    for (size_t i = 0; i < ships.size(); ++i) {
        const int32_t p = places[i];
        if (p < 0 || static_cast<size_t>(p) >= order.size() || order[static_cast<size_t>(p)]) {
            s.vFail("the place %d of ship %zu in the body list is out of range or taken", p, i);
            return false;
        }
        order[static_cast<size_t>(p)] = ships[i];
    }
    for (cssBodyTransform* b : all)
        if (std::find(ships.begin(), ships.end(), b) == ships.end()) rest.push_back(b);
    size_t next = 0;
    for (cssBodyTransform*& slot : order)
        if (!slot) slot = next < rest.size() ? rest[next++] : nullptr;
    if (std::find(order.begin(), order.end(), nullptr) != order.end()) {
        s.vFail("the ships' places leave a gap in the body list");
        return false;
    }
    all = order;
    // The world body list as it was saved (the ships' records moved their levels).
    if (g_pBodyList) {
        std::vector<cssBodyTransform*> linked;
        std::vector<uint8_t> taken(all.size(), 0);
        for (int32_t at : listOrder) {
            if (taken[static_cast<size_t>(at)]) {
                s.vFail("the body %d stands twice in the list", at);
                return false;
            }
            taken[static_cast<size_t>(at)] = 1;
            linked.push_back(all[static_cast<size_t>(at)]);
        }
        g_pBodyList->vRelink(linked.data(), static_cast<int>(linked.size()));
    }
    // The draws of this tick so far, then the stream where it stood.
    vRandomNewFrame();
    for (int32_t i = 0; i < calls; ++i) iRandom();
    vSetRandomSeed(seed);
    iLastAIIdentity = identity;
    return true;
}

// --- Saved worlds of coming and going bodies ------------------------------------------------------

namespace {
// The bodies of the world last saved or loaded, in the stream's order.
std::vector<cssBodyTransform*>& SavedOrder() {
    static std::vector<cssBodyTransform*> order;
    return order;
}

// The world's counters that the records leave to the world.
struct WorldCounters {
    int32_t* pValue;
    const char* pcLabel;
};
std::vector<WorldCounters> Counters() {
    return {{&iLastAIIdentity, " iLastAIIdentity: "},
            {&iNextCommandId, " iNextCommandId: "},
            {&cssBodyTransform::iBodyTransformIdCounter, " iBodyTransformIdCounter: "},
            {&cssBodyTransform::iStaggerCounter, " iStaggerCounter: "},
            {&cssBody::iBodyIdCounter, " iBodyIdCounter: "},
            {&cssShip::iShipCounter, " iShipCounter: "},
            {&cssShield::iShieldCounter, " iShieldCounter: "},
            {&cssImpact::iImpactCounter, " iImpactCounter: "},
            {&cssExplosion::iExplosionCounter, " iExplosionCounter: "},
            {&cssBeam::iBeamCounter, " iBeamCounter: "},
            {&cssBlaster::iBlasterCounter, " iBlasterCounter: "},
            {&cssMissile::iMissileCounter, " iMissileCounter: "},
            {&cssFormation::iFormationCounter, " iFormationCounter: "},
            {&cssNavPoint::iNavPointCounter, " iNavPointCounter: "},
            {&cssAsteroid::iAsteroidCounter, " iAsteroidCounter: "},
            {&OrbitGroup::s_iCounter, " iOrbitGroupCounter: "},
            {&cssCharacter::iCharacterCounter, " iCharacterCounter: "}};
}
// 2: each player's support units follow its units.
// 3: a world that runs triggers ends with their part (labtriggers.h); a
// world without triggers still writes 2.
// 5 (4 without triggers): the tick of each player's next support unit back
// follows its support units (the world's tick updates the players).
// 7 (6 without triggers): each body's part ends with the ticks its capital
// attack runs have waited on their targets.
// 9 (8 without triggers): each body's part holds its roll-levelling switch,
// a group's its speed keeping's flags and a computer's its nearest enemy;
// the bodies' part is followed by the carriers' formations'
// renormalisation counts and update phases and by the doors' docking slots;
// the characters' counter ends the counters.
// 11 (10 without triggers): each player's units are followed by its key body
// and its current body (the cursor of its builders' rotation, which holds
// its body: a destroyed key body stays in the world while it is current);
// a carrier formation's part ends with its computer's nearest enemy.
constexpr int32_t kLabWorldVersion = 11;
constexpr int32_t kLabWorldVersionWithoutTriggers = 10;
constexpr int32_t kMaxPlayerBodies = 1 << 20;
constexpr int32_t kMaxSupportUnits = kSupportOverride;
constexpr int32_t kMaxCapitalAttackRuns = 1 << 16;
}  // namespace

int32_t Lab_iBodyIndex(const cssBodyTransform* body) {
    if (!body) return -1;
    const std::vector<cssBodyTransform*>& order = SavedOrder();
    auto it = std::find(order.begin(), order.end(), body);
    return it == order.end() ? -1 : static_cast<int32_t>(it - order.begin());
}

cssBodyTransform* Lab_pBodyAt(int32_t index) {
    const std::vector<cssBodyTransform*>& order = SavedOrder();
    return index >= 0 && static_cast<size_t>(index) < order.size() ? order[static_cast<size_t>(index)] : nullptr;
}

bool Lab_bReadBodyList(cssStream& s, int32_t count, std::vector<cssBodyTransform*>& out) {
    out.clear();
    int32_t saved = 0;
    s >> saved;
    if (s.bFailed() || saved != count) return false;
    for (int32_t i = 0; i < count; ++i) {
        int32_t index = -1;
        s >> index;
        cssBodyTransform* b = s.bFailed() ? nullptr : Lab_pBodyAt(index);
        if (!b) return false;
        out.push_back(b);
    }
    return true;
}

void Lab_vWriteHeldBodies(cssStream& s, const std::vector<BodyRef<cssBodyTransform>>& bodies) {
    s << " nbBodies: " << static_cast<int32_t>(bodies.size());
    for (const auto& b : bodies) s << " " << Lab_iBodyIndex(b.get());
    s << "\n";
}

bool Lab_bReadHeldBodies(cssStream& s, int32_t count, std::vector<BodyRef<cssBodyTransform>>& bodies) {
    bodies.clear();
    std::vector<cssBodyTransform*> list;
    if (!Lab_bReadBodyList(s, count, list)) return false;
    for (cssBodyTransform* b : list) bodies.emplace_back(b);
    return true;
}

namespace {
// The scenario's catalogue with the models and unit types of the bodies the
// world made itself (a scenario world's sky) after its own: the scenario's
// unit types keep their indices. The models of the game's effect bodies
// come first: the scenario's catalogue may hold the effect models built in
// code under the same names.
SavedWorldCatalogue WithWorldCatalogue(const SavedWorldCatalogue& catalogue, const WorldHarness& world) {
    SavedWorldCatalogue all = catalogue;
    const std::vector<const cssBodyModel*> game = world.effects.GameModels();
    all.models = game;
    for (const cssBodyModel* m : catalogue.models)
        if (!World_pFindCatalogueModel(all, m->name.c_str())) all.models.push_back(m);
    const SavedWorldCatalogue& own = world.rWorldCatalogue();
    for (const cssBodyModel* m : own.models)
        if (!World_pFindCatalogueModel(all, m->name.c_str())) all.models.push_back(m);
    const auto add = [&all](cssUnitType* t) {
        if (t && std::find(all.unitTypes.begin(), all.unitTypes.end(), t) == all.unitTypes.end())
            all.unitTypes.push_back(t);
    };
    for (cssUnitType* t : own.unitTypes) add(t);
    // The unit types the effect bodies take by their models' names in the
    // game's tables (a mine laid takes its race's), after all the others.
    for (const cssBodyModel* m : game)
        for (int category = 0; category < kUnitCategories; ++category)
            add(pGetUnitTypeByModelName(m->name.c_str(), category));
    return all;
}
}  // namespace

bool Lab_bSaveWorld(cssStream& s, const WorldHarness& world, const SavedWorldCatalogue& scenarioCatalogue) {
    const SavedWorldCatalogue catalogue = WithWorldCatalogue(scenarioCatalogue, world);
    const bool triggers = world.pTriggers() != nullptr;
    s << " qelworld " << (triggers ? kLabWorldVersion : kLabWorldVersionWithoutTriggers) << "\n";
    s << " iUpdateCounter: " << world.iUpdateCounter << " iPauseWord: " << world.iPauseWord << "\n";
    s << " iRandomSeed: " << iGetRandomSeed() << " iRandomCalls: " << static_cast<int32_t>(iGetRandomCallCount())
      << "\n";
    for (const WorldCounters& c : Counters()) s << c.pcLabel << *c.pValue << "\n";
    SavedOrder() = SavedWorldBodies(true);
    if (!bSaveWorldTo(s, catalogue, true)) return false;
    for (const cssBodyTransform* b : SavedOrder()) {
        s << " iRenormCount: " << b->iRenormCount << " iStaggerPhase: " << b->iStaggerPhase;
        // Whether it levels its roll: a body keeps what the last group it
        // flew in set, which the rotation record leaves out.
        s << " bKeepLevel: " << b->bKeepLevel;
        // A power-down or power-up under way (the record keeps only whether it is powered).
        s << " fPowerLevel: " << b->fPowerLevel << " fPowerRate: " << b->fPowerRate;
        // The mounts' charges (the weapon component has no record of them).
        s << " pfCharge: " << static_cast<int32_t>(b->pWeapon ? b->pWeapon->pfCharge.size() : 0);
        if (b->pWeapon)
            for (float c : b->pWeapon->pfCharge) s << " " << c;
        // A shield flash's translucency as its defence last set it.
        // An effect body's parent and attacker (a bolt has no saved reference).
        if (const auto* fx = dynamic_cast<const cssEffectBody*>(b))
            s << " prParent: " << Lab_iBodyIndex(fx->prParent.get()) << " prAgressor: "
              << Lab_iBodyIndex(fx->prAgressor.get());
        // and the shot it shows (its event source).
        if (const auto* flash = dynamic_cast<const cssShield*>(b))
            s << " fIntensity: " << flash->fIntensity << " prSource: " << Lab_iBodyIndex(flash->prSource.get());
        // A nav point's radius as the bodies heading for it have grown it.
        if (dynamic_cast<const cssNavPoint*>(b)) s << " fRadiusMax: " << b->fRadiusMax;
        // A group's speed keeping: whether a hostile was near and whether it
        // turned (a reload would guess them from the saved limits).
        if (const auto* f = dynamic_cast<const cssFormation*>(b))
            s << " bEnemyNear: " << f->bEnemyNear << " bTurning: " << f->bTurning;
        // The nearest enemy its computer found last, kept until its next look,
        // and whether that look still answers (it does until the body's own
        // update of the next tick: what asks before then gets the same).
        if (b->pComputer)
            s << " prProximityTarget: " << Lab_iBodyIndex(b->pComputer->prProximityTarget.get())
              << " bProximityValid: " << b->pComputer->bProximityValid;
        // The capital attack runs' waiting (their record leaves it out).
        const std::vector<int32_t> stays = Shadow_StayCounts(*b);
        s << " aiStayCount: " << static_cast<int32_t>(stays.size());
        for (int32_t n : stays) s << " " << n;
        s << "\n";
    }
    // The carriers' formations, made again by their carriers when these are
    // read: their rotation's renormalisation count and update phase.
    const std::vector<cssFormation*> carried = SavedWorld_CarrierFormations();
    s << " nbCarrierFormations: " << static_cast<int32_t>(carried.size()) << "\n";
    for (const cssFormation* f : carried) {
        s << " iRenormCount: " << f->iRenormCount << " iStaggerPhase: " << f->iStaggerPhase;
        if (f->pComputer)
            s << " prProximityTarget: " << Lab_iBodyIndex(f->pComputer->prProximityTarget.get())
              << " bProximityValid: " << f->pComputer->bProximityValid;
        s << "\n";
    }
    // The carriers' docking slots: who holds each (a body between its way
    // out of a parking and its door's vacancy request holds its slot with no
    // request in its queue to find it by).
    std::vector<const cssBodyTransform*> doors;
    for (const cssBodyTransform* b : SavedOrder())
        if (const cssBody* body = b->pBodyOrNull(); body && body->pDoor) doors.push_back(b);
    s << " nbDoors: " << static_cast<int32_t>(doors.size()) << "\n";
    for (const cssBodyTransform* b : doors) {
        const std::vector<BodyLink>& slots = b->pBodyOrNull()->pDoor->ppDocked;
        s << " iCarrier: " << Lab_iBodyIndex(b) << " ppDocked: " << static_cast<int32_t>(slots.size());
        for (const BodyLink& held : slots) s << " " << Lab_iBodyIndex(held.pGet());
        s << "\n";
    }
    // Per player its statistics (the kills as three counts: ships, bases,
    // and a count the players no longer keep, 0) and its units.
    s << " nbPlayers: " << static_cast<int32_t>(world.players.iCount()) << "\n";
    for (int p = 0; p < world.players.iCount(); ++p) {
        const cssPlayer& r = world.players[p];
        s << " fResources: " << r.fResources << " iShipsBuilt: " << int32_t{r.iShipsBuilt}
          << " iLargestFleet: " << int32_t{r.iLargestFleet} << " aiKills: " << int32_t{r.iShipsKilled} << " "
          << int32_t{r.basesDestroyed} << " " << int32_t{0} << "\n";
        // The units that are still in the world, newest first.
        std::vector<int32_t> units;
        for (const cssBodyTransform* b : world.players.Bodies(p))
            if (const int32_t i = Lab_iBodyIndex(b); i >= 0) units.push_back(i);
        s << " nbUnits: " << static_cast<int32_t>(units.size());
        for (int32_t i : units) s << " " << i;
        s << "\n";
        s << " prKeyBody: " << Lab_iBodyIndex(r.prGetKeyBody()) << " prCurrentBody: "
          << Lab_iBodyIndex(r.prGetCurrentBody()) << "\n";
        s << " iSupportUnits: " << int32_t{r.iSupportUnits} << " iDeadUnits: " << int32_t{r.iDeadUnits}
          << " iResearchUnits: " << int32_t{r.iResearchUnits} << " iSpyUnits: " << int32_t{r.iSpyUnits}
          << " iNextSuBack: " << int32_t{r.iNextSuBack} << "\n";
    }
    if (triggers && !Lab_bSaveTriggers(s, world)) return false;
    return !s.bWriteFailed();
}

bool Lab_bLoadWorld(cssStream& s, WorldHarness& world, const SavedWorldCatalogue& scenarioCatalogue) {
    const SavedWorldCatalogue catalogue = WithWorldCatalogue(scenarioCatalogue, world);
    int32_t version = 0, counter = 0, pause = 0, seed = 0, calls = 0;
    s >> version;
    if (!s.bFailed() && version != kLabWorldVersion && version != kLabWorldVersionWithoutTriggers)
        s.vFail("the world's save version %d is not %d or %d", version, kLabWorldVersionWithoutTriggers,
                kLabWorldVersion);
    s >> counter >> pause >> seed >> calls;
    if (!s.bFailed() && (calls < 0 || calls > kMaxRandomCalls))
        s.vFail("the count of random draws %d is out of range (0 to %d)", calls, kMaxRandomCalls);
    const std::vector<WorldCounters> counters = Counters();
    std::vector<int32_t> values(counters.size());
    for (int32_t& v : values) s >> v;
    if (s.bFailed()) {
        s.vNoteFailure("the world's counters");
        return false;
    }
    world.iUpdateCounter = counter;
    world.iPauseWord = pause;
    g_iBodyUpdateTick = counter;
    // The commands the load replaces stand nothing down.
    auto* bodyList = dynamic_cast<WorldBodyList*>(&qel::Installed<BehaviourWorld>::get());
    if (bodyList) bodyList->bLoadingWorld = true;
    const bool loaded = bLoadWorldFrom(s, catalogue, true);
    if (bodyList) bodyList->bLoadingWorld = false;
    if (!loaded) return false;
    SavedOrder() = SavedWorldBodies(true);
    for (size_t i = 0; i < SavedOrder().size(); ++i) {
        cssBodyTransform* b = SavedOrder()[i];
        int32_t charges = 0;
        s >> b->iRenormCount >> b->iStaggerPhase >> b->bKeepLevel >> b->fPowerLevel >> b->fPowerRate >> charges;
        const size_t mounts = b->pWeapon ? b->pWeapon->pfCharge.size() : 0;
        if (!s.bFailed() && charges != static_cast<int32_t>(mounts))
            s.vFail("the count of charges %d is not the body's %zu mounts", charges, mounts);
        if (s.bFailed()) {
            s.vNoteFailure("the lab's part of body %zu", i);
            return false;
        }
        for (size_t m = 0; m < mounts; ++m) s >> b->pWeapon->pfCharge[m];
        if (auto* fx = dynamic_cast<cssEffectBody*>(b)) {
            int32_t parent = -1, attacker = -1;
            s >> parent >> attacker;
            fx->prParent.vSet(Lab_pBodyAt(parent));
            fx->prAgressor.vSet(Lab_pBodyAt(attacker));
        }
        if (auto* flash = dynamic_cast<cssShield*>(b)) {
            int32_t source = -1;
            s >> flash->fIntensity >> source;
            flash->prSource.vSet(Lab_pBodyAt(source));
        }
        if (dynamic_cast<cssNavPoint*>(b)) s >> b->fRadiusMax;
        if (auto* f = dynamic_cast<cssFormation*>(b)) s >> f->bEnemyNear >> f->bTurning;
        if (b->pComputer) {
            int32_t nearest = -1, answered = 0;
            s >> nearest >> answered;
            if (!s.bFailed() && nearest != -1 && !Lab_pBodyAt(nearest))
                s.vFail("the nearest enemy %d of body %zu is no body of the saved world", nearest, i);
            if (!s.bFailed() && answered != 0 && answered != 1)
                s.vFail("the proximity answer flag %d of body %zu is not 0 or 1", answered, i);
            b->pComputer->prProximityTarget.vSet(Lab_pBodyAt(nearest));
            b->pComputer->bProximityValid = answered;
        }
        int32_t runs = 0;
        s >> runs;
        if (!s.bFailed() && (runs < 0 || runs > kMaxCapitalAttackRuns))
            s.vFail("the count of capital attack runs %d is out of range (0 to %d)", runs, kMaxCapitalAttackRuns);
        std::vector<int32_t> stays(s.bFailed() ? 0 : static_cast<size_t>(runs));
        for (int32_t& n : stays) s >> n;
        if (!s.bFailed() && !Shadow_bRestoreStayCounts(*b, stays))
            s.vFail("the %d waiting counts are not those of body %zu's capital attack runs", runs, i);
        if (s.bFailed()) {
            s.vNoteFailure("the lab's part of body %zu", i);
            return false;
        }
    }
    const std::vector<cssFormation*> carried = SavedWorld_CarrierFormations();
    int32_t carriedCount = 0;
    s >> carriedCount;
    if (!s.bFailed() && carriedCount != static_cast<int32_t>(carried.size()))
        s.vFail("the count of carrier formations %d is not the reloaded world's %zu", carriedCount, carried.size());
    for (cssFormation* f : carried) {
        if (s.bFailed()) break;
        s >> f->iRenormCount >> f->iStaggerPhase;
        if (!f->pComputer) continue;
        int32_t nearest = -1, answered = 0;
        s >> nearest >> answered;
        if (!s.bFailed() && nearest != -1 && !Lab_pBodyAt(nearest))
            s.vFail("the nearest enemy %d of a carrier formation is no body of the saved world", nearest);
        if (!s.bFailed() && answered != 0 && answered != 1)
            s.vFail("the proximity answer flag %d of a carrier formation is not 0 or 1", answered);
        f->pComputer->prProximityTarget.vSet(Lab_pBodyAt(nearest));
        f->pComputer->bProximityValid = answered;
    }
    if (s.bFailed()) {
        s.vNoteFailure("the lab's part of the carrier formations");
        return false;
    }
    int32_t doorCount = 0;
    s >> doorCount;
    if (!s.bFailed() && (doorCount < 0 || static_cast<size_t>(doorCount) > SavedOrder().size()))
        s.vFail("the count of doors %d is out of range (0 to %zu)", doorCount, SavedOrder().size());
    for (int32_t k = 0; k < doorCount && !s.bFailed(); ++k) {
        int32_t at = -1, slots = 0;
        s >> at >> slots;
        cssBodyTransform* carrier = s.bFailed() ? nullptr : Lab_pBodyAt(at);
        cssBody* body = carrier ? carrier->pBodyOrNull() : nullptr;
        cssBodyDoor* door = body ? body->pDoor : nullptr;
        if (!s.bFailed() && !door) s.vFail("the body %d holds no door", at);
        if (!s.bFailed() && slots != static_cast<int32_t>(door->ppDocked.size()))
            s.vFail("the count of docking slots %d is not the door's %zu", slots, door->ppDocked.size());
        for (int32_t d = 0; d < slots && !s.bFailed(); ++d) {
            int32_t held = -1;
            s >> held;
            cssBodyTransform* t = s.bFailed() ? nullptr : Lab_pBodyAt(held);
            cssBody* unit = t ? t->pBodyOrNull() : nullptr;
            if (!s.bFailed() && held != -1 && !unit) s.vFail("the docking slot %d of body %d holds no body (%d)", d, at, held);
            if (!s.bFailed()) door->ppDocked[static_cast<size_t>(d)] = unit;
        }
        // The slots stand as saved: nothing to find again by the queues.
        if (!s.bFailed()) door->bSlotsToRestore = false;
    }
    if (s.bFailed()) {
        s.vNoteFailure("the lab's part of the doors");
        return false;
    }
    int32_t players = 0;
    s >> players;
    if (!s.bFailed() && players != static_cast<int32_t>(world.players.iCount()))
        s.vFail("the count of players %d is not %d", players, world.players.iCount());
    if (s.bFailed()) {
        s.vNoteFailure("nbPlayers");
        return false;
    }
    // Each player's units, newest first: filed again once every player is
    // read (a teammate's base is filed with both, and forgetting one
    // player's bodies would take it from the other).
    std::vector<std::vector<cssBodyTransform*>> filedOf(static_cast<size_t>(world.players.iCount()));
    std::vector<std::pair<cssBodyTransform*, cssBodyTransform*>> heldOf(static_cast<size_t>(world.players.iCount()));
    for (int p = 0; p < world.players.iCount(); ++p) {
        cssPlayer& r = world.players[p];
        int32_t built = 0, largest = 0, ships = 0, bases = 0, unkept = 0, units = 0;
        float resources = 0.0f;
        s >> resources >> built >> largest >> ships >> bases >> unkept >> units;
        if (!s.bFailed() && (units < 0 || units > kMaxPlayerBodies))
            s.vFail("the count of units %d is out of range (0 to %d)", units, kMaxPlayerBodies);
        if (s.bFailed()) {
            s.vNoteFailure("player %d", p);
            return false;
        }
        r.fResources = resources;
        r.iShipsBuilt = built;
        r.iLargestFleet = largest;
        r.iShipsKilled = ships;
        r.basesDestroyed = bases;
        std::vector<cssBodyTransform*>& filed = filedOf[static_cast<size_t>(p)];
        for (int32_t k = 0; k < units && !s.bFailed(); ++k) {
            int32_t i = -1;
            s >> i;
            if (!s.bFailed() && (i < 0 || static_cast<size_t>(i) >= SavedOrder().size()))
                s.vFail("the unit %d is no body of the saved world", i);
            if (cssBodyTransform* b = Lab_pBodyAt(i)) filed.push_back(b);
        }
        int32_t key = -1, current = -1;
        s >> key >> current;
        for (const int32_t i : {key, current})
            if (!s.bFailed() && (i < -1 || i >= static_cast<int32_t>(SavedOrder().size())))
                s.vFail("the key or current body %d is no body of the saved world", i);
        if (s.bFailed()) {
            s.vNoteFailure("the units of player %d", p);
            return false;
        }
        heldOf[static_cast<size_t>(p)] = {Lab_pBodyAt(key), Lab_pBodyAt(current)};
        int32_t supportUnits = 0, deadUnits = 0, researchUnits = 0, spyUnits = 0, nextBack = 0;
        s >> supportUnits >> deadUnits >> researchUnits >> spyUnits >> nextBack;
        if (!s.bFailed())
            for (int32_t v : {supportUnits, deadUnits, researchUnits, spyUnits})
                if (v < -kMaxSupportUnits || v > kMaxSupportUnits) {
                    s.vFail("a support unit count %d is out of range (%d to %d)", v, -kMaxSupportUnits,
                            kMaxSupportUnits);
                    break;
                }
        if (s.bFailed()) {
            s.vNoteFailure("the support units of player %d", p);
            return false;
        }
        r.iSupportUnits = supportUnits;
        r.iDeadUnits = deadUnits;
        r.iResearchUnits = researchUnits;
        r.iSpyUnits = spyUnits;
        r.iNextSuBack = nextBack;
    }
    // Filed again oldest first, so that the lists stand as saved. A
    // destroyed unit (a player keeps its destroyed key body) left its kind's
    // list when it was removed: it is filed among the units only.
    for (int p = 0; p < world.players.iCount(); ++p) world.players.vForgetBodies(p);
    for (int p = 0; p < world.players.iCount(); ++p) {
        cssPlayer& r = world.players[p];
        const std::vector<cssBodyTransform*>& filed = filedOf[static_cast<size_t>(p)];
        for (auto b = filed.rbegin(); b != filed.rend(); ++b) {
            if (!(*b)->bDestroyed) {
                r.vAddBodyTransform(*b);
                continue;
            }
            BodyHandle unit;
            unit.vSet(*b);
            r.prBodyTransforms.push_back(unit);
        }
        r.prKeyBody.vSet(heldOf[static_cast<size_t>(p)].first);
        r.vSetCurrentBody(heldOf[static_cast<size_t>(p)].second);
    }
    if (version == kLabWorldVersion && !Lab_bLoadTriggers(s, world)) {
        s.vNoteFailure("the world's triggers");
        return false;
    }
    // The whole world is read: the sky is built anew.
    cssStarField3D::vSettleLoadedSky();
    // The counters as the saved world left them (building the bodies moved them).
    for (size_t i = 0; i < counters.size(); ++i) *counters[i].pValue = values[i];
    // The draws of this tick so far, then the stream where it stood.
    vRandomNewFrame();
    for (int32_t i = 0; i < calls; ++i) iRandom();
    vSetRandomSeed(seed);
    // The checksum the saved tick ended with: a world checked before it ticks
    // again (reloaded at its last tick) is checked against it.
    world.vRecomputeChecksum();
    return true;
}

void Lab_vClearWorldAndFields(WorldHarness& world) {
    world.vClear();
    World_vClearAsteroidFields();
}

void Lab_vNumberBodiesFromStart() {
    int32_t next = 0;
    for (const cssBodyTransform* t : cssBodyTransform::AllBodyTransforms())
        if (const cssBody* b = t->pBodyOrNull()) next = std::max(next, b->BodyId + 1);
    cssBody::iBodyIdCounter = next;
}

void Lab_vQueueUnheldDestroyed() {
    for (cssBodyTransform* b : cssBodyTransform::AllBodyTransforms())
        if (b->bDestroyed && b->iRefCount == 0 && !b->bIsQueuedForDeletion()) bQueueForDeletion(b);
}

bool Lab_bSaveHeldWorld(cssStream& s, const WorldHarness& world, const SavedWorldCatalogue& catalogue,
                        const std::vector<BodyRef<cssBodyTransform>>& bodies, const std::vector<int32_t>& seen) {
    if (!Lab_bSaveWorld(s, world, catalogue)) return false;
    Lab_vWriteHeldBodies(s, bodies);
    for (int32_t v : seen) s << " " << v;
    s << "\n";
    return !s.bWriteFailed();
}

bool Lab_bLoadHeldWorld(cssStream& s, WorldHarness& world, const SavedWorldCatalogue& catalogue, int32_t count,
                        std::vector<BodyRef<cssBodyTransform>>& bodies, const std::vector<int32_t*>& seen) {
    bodies.clear();
    world.vClear();
    if (!Lab_bLoadWorld(s, world, catalogue)) return false;
    if (!Lab_bReadHeldBodies(s, count, bodies)) return false;
    for (int32_t* v : seen) s >> *v;
    if (s.bFailed()) return false;
    Lab_vQueueUnheldDestroyed();
    return true;
}

// --- The runner --------------------------------------------------------------------------------------

namespace {

// Called after each tick a run passes (and before the first, with 0).
using LabTickHook = std::function<void(LabScenario&, int)>;

// Runs ticks [from, to) of a scenario, collecting digests.
void vRun(LabScenario& sc, int from, int to, LabResult& r, const LabOptions& options,
          const LabTickHook& atTick = nullptr) {
    if (atTick && from == 0) atTick(sc, 0);
    for (int t = from; t < to; ++t) {
        sc.vTick();
        Lab_vEndTick();
        sc.vObserve(t + 1);
        r.digests.push_back(LabDigest());
        if (options.shot && t + 1 == options.iShotAt) options.shot(sc);
        if (atTick) atTick(sc, t + 1);
    }
}

// The world's saved form in the given stream form; false when the scenario cannot be saved.
bool bSaveScenario(const LabScenario& sc, bool compact, std::string& data) {
    cssStream out(1 << 16);
    out.bOpen(compact ? STREAM_COMPACT : 0, nullptr, STREAM_SEPARATORS);
    if (!sc.bSave(out)) return false;
    data = LabStreamData(out);
    return true;
}

// A scenario built fresh with the saved world loaded over it; null (and the
// result's failure set) when it does not load.
std::unique_ptr<LabScenario> LoadScenario(const LabScenarioInfo& info, const std::string& data, bool compact,
                                          LabResult& r) {
    std::unique_ptr<LabScenario> sc = info.Make();
    std::string why;
    if (!Lab_bLoadScenario(*sc, data, compact, why)) {
        r.failure = "the saved world did not load: " + why;
        return nullptr;
    }
    return sc;
}

}  // namespace

bool Lab_bLoadScenario(LabScenario& sc, const std::string& data, bool compact, std::string& why) {
    cssStream in(16);
    const int reports = iBehaviourReportCount();
    if (!in.bOpenBuffer(compact ? STREAM_COMPACT : 0, data.data(), data.size(), STREAM_SEPARATORS)) {
        why = "the saved world of " + std::to_string(data.size()) + " bytes is too large to read";
        return false;
    }
    // The bodies are wired while the scenario loads: a destroyed body whose
    // last reference a reader lets go of (a queue made afresh by its carrier
    // and replaced by the saved one) waits until every holder is read again
    // (its player's current body, say); what nothing holds then goes.
    const bool wasLoading = std::exchange(bScenarioLoading, true);
    const bool loaded = sc.bLoad(in);
    bScenarioLoading = wasLoading;
    Lab_vQueueUnheldDestroyed();
    if (loaded && in.bExpectEnd()) return true;
    // A loader that refused without a word still stopped somewhere.
    if (!in.bFailed())
        in.vFail("%s", iBehaviourReportCount() != reports ? pcLastBehaviourReport()
                                                          : "the scenario refused its saved world");
    why = in.pcFailure();
    return false;
}

namespace {

void vFinish(const LabScenario& sc, int ticks, LabResult& r) {
    r.failure = sc.Check(ticks);
    r.uDigest = r.digests.empty() ? LabDigest() : r.digests.back();
    r.uSimulationDigest = g_Simulation.uDigest();
}

}  // namespace

namespace {
LabResult RunOnce(const LabScenarioInfo& info, const LabOptions& options, int ticks,
                  const LabTickHook& atTick = nullptr) {
    LabResult r;
    r.iTicks = ticks;
    r.digests.reserve(static_cast<size_t>(ticks));
    LabSession session(options.bPools);
    std::unique_ptr<LabScenario> sc = info.Make();
    const bool saving = options.iSaveAt >= 0 && options.iSaveAt <= ticks;
    if (options.shot && options.iShotAt == 0) options.shot(*sc);
    vRun(*sc, 0, saving ? options.iSaveAt : ticks, r, options, atTick);
    if (saving) {
        std::string data;
        if (!bSaveScenario(*sc, options.bCompact, data)) {
            r.failure = "the scenario cannot be saved";
            return r;
        }
        // The old world goes first (the body lists are the program's), then
        // a fresh one is built as the scenario builds it and the save is loaded over it.
        sc.reset();
        sc = LoadScenario(info, data, options.bCompact, r);
        if (!sc) return r;
        vRun(*sc, options.iSaveAt, ticks, r, options);
    }
    vFinish(*sc, ticks, r);
    // A reload at the last tick runs no tick: the reloaded world itself is
    // what ends the run.
    if (saving && options.iSaveAt == ticks) r.uDigest = LabDigest();
    return r;
}

// The saved world loaded into a freshly built scenario in a fresh session,
// run from the save's tick to the end.
LabResult RunFromSave(const LabScenarioInfo& info, const LabOptions& options, int ticks, const std::string& data) {
    LabResult r;
    r.iTicks = ticks;
    r.iFirstTick = options.iSaveAt;
    r.bFromContinuousSave = true;
    r.digests.reserve(static_cast<size_t>(ticks - options.iSaveAt));
    LabSession session(options.bPools);
    std::unique_ptr<LabScenario> sc = LoadScenario(info, data, options.bCompact, r);
    if (!sc) return r;
    vRun(*sc, options.iSaveAt, ticks, r, options);
    vFinish(*sc, ticks, r);
    return r;
}
}  // namespace

// --- Continuous runs kept for the saved runs ------------------------------------------------------

namespace {

// What names one continuous run: the scenario, its ticks and pools, and this
// very program (its size and time), so a file a rebuilt program left is never taken.
std::string ContinuousRunHeader(const LabScenarioInfo& info, int ticks, bool pools) {
    std::error_code ec;
    const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", ec);
    uintmax_t size = 0;
    long long stamp = 0;
    if (!ec) {
        size = std::filesystem::file_size(self, ec);
        if (!ec) stamp = static_cast<long long>(std::filesystem::last_write_time(self, ec).time_since_epoch().count());
    }
    if (ec) return {};  // unknown program: nothing is written or taken
    char text[256];
    std::snprintf(text, sizeof text, "qel-lab continuous %s ticks %d pools %d program %ju %lld", info.pcName, ticks,
                  pools ? 1 : 0, size, stamp);
    return text;
}

// The digests of a continuous run; false with `why` when they cannot be written.
bool bWriteContinuousRun(const std::string& file, const std::string& header, const LabResult& r, std::string& why) {
    if (header.empty()) return true;  // an unknown program leaves nothing
    return Lab_bWriteFile(file, Lab_ContinuousRunBytes(header, r.uDigest, r.digests.data(), r.digests.size()), why);
}

// The continuous run's world at a tick, in both forms. A world that cannot
// be saved writes nothing: its saved runs find no file and save themselves.
// False with `why` when a file cannot be written.
bool bWriteContinuousSaves(const std::string& digestsFile, const std::string& run, const LabScenario& sc, int tick,
                           std::string& why) {
    for (const bool compact : {true, false}) {
        std::string data;
        if (!bSaveScenario(sc, compact, data)) return true;
        if (!Lab_bWriteFile(LabContinuousSaveFile(digestsFile, tick, compact),
                            Lab_ContinuousSaveBytes(run, tick, compact, data), why))
            return false;
    }
    return true;
}

// The saved world the named continuous run wrote at a tick. Taken when the
// file holds exactly it; OtherRun when there is none or it names another
// run (the saved run then saves itself); Damaged, with `why`, when it names
// this run but its data is damaged or the name holds no regular file.
LabSaveTaken eReadContinuousSave(const std::string& digestsFile, const std::string& run, int tick, bool compact,
                                 std::string& data, std::string& why) {
    if (run.empty()) return LabSaveTaken::OtherRun;
    const std::string file = LabContinuousSaveFile(digestsFile, tick, compact);
    std::string bytes;
    switch (Lab_eReadFile(file, bytes, why)) {
        case LabFileRead::Missing:
            return LabSaveTaken::OtherRun;
        case LabFileRead::Refused:
            return LabSaveTaken::Damaged;
        case LabFileRead::Read:
            break;
    }
    const LabSaveTaken taken = Lab_eTakeContinuousSave(bytes, run, tick, compact, data, why);
    if (taken == LabSaveTaken::Damaged) why = file + ": " + why;
    return taken;
}

}  // namespace

namespace {
// Where a run that reloaded a save went another way than the continuous
// run, tick by tick; empty when it did not.
std::string Divergence(const LabResult& saved, const LabResult& straight, int at) {
    for (size_t k = 0; k < saved.digests.size(); ++k) {
        const size_t t = static_cast<size_t>(saved.iFirstTick) + k;
        if (t >= straight.digests.size()) break;
        if (saved.digests[k] != straight.digests[t]) {
            char text[160];
            std::snprintf(text, sizeof text,
                          "after the reload at tick %d the digest of tick %zu differs from the continuous run's", at,
                          t + 1);
            return text;
        }
    }
    if (saved.uDigest != straight.uDigest) return "the final digest differs from the continuous run's";
    return {};
}

}  // namespace

std::string LabContinuousSaveFile(const std::string& digestsFile, int tick, bool compact) {
    return digestsFile + ".save_" + std::to_string(tick) + (compact ? "_compact" : "_text");
}

LabResult RunLabScenario(const LabScenarioInfo& info, const LabOptions& options) {
    const int ticks = options.iTicks >= 0 ? options.iTicks : info.iDefaultTicks;
    const std::string run = ContinuousRunHeader(info, ticks, options.bPools);
    if (options.iSaveAt < 0) {
        LabTickHook saves;
        std::string unwritten;  // why a save could not be written
        if (!options.continuousOut.empty() && !options.shot && !options.continuousSaves.empty() && !run.empty())
            saves = [&](LabScenario& sc, int tick) {
                if (unwritten.empty() &&
                    std::find(options.continuousSaves.begin(), options.continuousSaves.end(), tick) !=
                        options.continuousSaves.end())
                    bWriteContinuousSaves(options.continuousOut, run, sc, tick, unwritten);
            };
        LabResult r = RunOnce(info, options, ticks, saves);
        if (r.failure.empty() && !unwritten.empty()) r.failure = "the continuous run's save was not written: " + unwritten;
        std::string why;
        if (!options.continuousOut.empty() && !options.shot && r.failure.empty() &&
            !bWriteContinuousRun(options.continuousOut, run, r, why))
            r.failure = "the continuous run's digests were not written: " + why;
        return r;
    }
    LabOptions continuous = options;
    continuous.iSaveAt = -1;
    continuous.shot = nullptr;
    LabResult straight;
    bool shared = false;
    if (!options.continuousIn.empty() && !run.empty()) {
        std::string bytes, why;
        const LabFileRead read = Lab_eReadFile(options.continuousIn, bytes, why);
        if (read == LabFileRead::Refused) {
            LabResult refused;
            refused.failure = "the continuous run's digests were not read: " + why;
            return refused;
        }
        if (read == LabFileRead::Read) {
            const LabRunTaken taken =
                Lab_eTakeContinuousRun(bytes, run, ticks, straight.uDigest, straight.digests, why);
            shared = taken == LabRunTaken::Taken;
            // A damaged file costs the continuous run, never the result.
            if (taken == LabRunTaken::Damaged)
                std::fprintf(stderr, "qel-lab: %s is damaged (%s): the continuous run runs again\n",
                             options.continuousIn.c_str(), why.c_str());
            straight.iTicks = ticks;
        }
    }
    if (!shared) straight = RunOnce(info, continuous, ticks);
    // The continuous run's own save at this tick, when it was asked for one,
    // spares running up to it again; without it (or with one another program
    // or run left) the run saves itself. A damaged one is refused.
    std::string data;
    const bool offered = std::find(options.continuousSaves.begin(), options.continuousSaves.end(),
                                   options.iSaveAt) != options.continuousSaves.end();
    LabSaveTaken taken = LabSaveTaken::OtherRun;
    std::string why;
    if (shared && offered && !options.shot)
        taken = eReadContinuousSave(options.continuousIn, run, options.iSaveAt, options.bCompact, data, why);
    if (taken == LabSaveTaken::Damaged) {
        LabResult refused;
        refused.failure = "the saved world did not load: " + why;
        return refused;
    }
    LabResult saved =
        taken == LabSaveTaken::Taken ? RunFromSave(info, options, ticks, data) : RunOnce(info, options, ticks);
    if (!saved.failure.empty()) return saved;
    saved.failure = Divergence(saved, straight, options.iSaveAt);
    return saved;
}

namespace {
// A sweep's saves wait on disk until the continuous run ends: a big world
// saved at every tick of a few hundred would fill the disk, so each one is
// kept deflated, behind its unpacked length (8 bytes, little-endian).
constexpr uint64_t kMaxSweepSave = uint64_t{1} << 30;

bool bPackSweepSave(const std::string& data, std::string& packed) {
    if (data.size() >= kMaxSweepSave) return false;
    uLongf capacity = compressBound(static_cast<uLong>(data.size()));
    packed.assign(8 + capacity, '\0');
    for (int i = 0; i < 8; ++i) packed[i] = static_cast<char>((uint64_t{data.size()} >> (8 * i)) & 0xFF);
    if (compress2(reinterpret_cast<Bytef*>(packed.data() + 8), &capacity,
                  reinterpret_cast<const Bytef*>(data.data()), static_cast<uLong>(data.size()), 1) != Z_OK)
        return false;
    packed.resize(8 + capacity);
    return true;
}

bool bUnpackSweepSave(const std::string& packed, std::string& data, std::string& why) {
    uint64_t size = 0;
    if (packed.size() < 8) {
        why = "a sweep save is cut short";
        return false;
    }
    for (int i = 0; i < 8; ++i) size |= uint64_t{static_cast<unsigned char>(packed[i])} << (8 * i);
    if (size >= kMaxSweepSave) {
        why = "a sweep save names a size beyond its bound";
        return false;
    }
    data.assign(size, '\0');
    uLongf length = static_cast<uLongf>(size);
    if (uncompress(reinterpret_cast<Bytef*>(data.data()), &length, reinterpret_cast<const Bytef*>(packed.data() + 8),
                   static_cast<uLong>(packed.size() - 8)) != Z_OK ||
        length != size) {
        why = "a sweep save does not unpack";
        return false;
    }
    return true;
}
}  // namespace

std::vector<std::string> RunLabSaveSweep(const LabScenarioInfo& info, const LabOptions& options, int first, int last,
                                         int step, std::string* continuousFailure) {
    const int ticks = options.iTicks >= 0 ? options.iTicks : info.iDefaultTicks;
    // The continuous run goes once: it leaves its world saved at every tick
    // of the sweep in a scratch folder (a big world's saves do not all fit
    // in memory), and each save is then loaded into a fresh world and run
    // to the end.
    // The game's shared objects load once for the whole sweep, as the game
    // loads them once at start and keeps them across the saved games it loads.
    const LabGameObjects::KeepWhile keepObjects;
    // The scratch folder is made afresh under a name no one can predict.
    std::error_code ec;
    std::string pattern = (std::filesystem::temp_directory_path(ec) / "qel-lab-sweep-XXXXXX").string();
    if (ec || !mkdtemp(pattern.data())) {
        if (continuousFailure) *continuousFailure = "no scratch folder for the sweep's saves";
        return {std::to_string(first) + " (result: FAIL: no scratch folder for the sweep's saves)"};
    }
    const std::filesystem::path scratch(pattern);
    auto fileOf = [&scratch](int tick) { return (scratch / std::to_string(tick)).string(); };
    auto swept = [&](int tick) { return tick >= first && tick <= last && (tick - first) % step == 0; };
    // The saves are this run's own scratch, read back by it and removed:
    // nothing reads them after a crash, so they are not flushed to disk
    // (a flush per save would leave the run waiting on the disk).
    qel::fs::FolderWriter scratchWriter(pattern, false);
    LabOptions continuous = options;
    continuous.iSaveAt = -1;
    continuous.shot = nullptr;
    const LabResult straight = RunOnce(info, continuous, ticks, [&](LabScenario& sc, int tick) {
        std::string data, packed;
        // A save that cannot be written is missing below, and named there.
        if (swept(tick) && bSaveScenario(sc, options.bCompact, data) && bPackSweepSave(data, packed))
            scratchWriter.write(std::to_string(tick), packed.data(), packed.size());
    });
    if (continuousFailure) *continuousFailure = straight.failure;
    std::vector<std::string> failed;
    for (int tick = first; tick <= last; tick += step) {
        std::string data;
        std::string packed;
        std::string why;
        std::string unread;
        if (Lab_eReadFile(fileOf(tick), packed, unread) != LabFileRead::Read) {
            why = unread.empty() ? "the scenario cannot be saved" : unread;
        } else if (bUnpackSweepSave(packed, data, why)) {
            LabOptions at = options;
            at.iSaveAt = tick;
            const LabResult r = RunFromSave(info, at, ticks, data);
            // A run cut short may fail the scenario's own check: the reload
            // must then fail it the same way.
            why = r.failure != straight.failure ? (r.failure.empty() ? "the continuous run failed: " + straight.failure
                                                                     : r.failure)
                                                : Divergence(r, straight, tick);
        }
        std::filesystem::remove(fileOf(tick), ec);
        if (!why.empty()) failed.push_back(std::to_string(tick) + " (result: FAIL: " + why + ")");
    }
    std::filesystem::remove_all(scratch, ec);
    return failed;
}

namespace {
bool bWriteText(const std::string& file, const std::string& text) {
    std::string why;
    return Lab_bWriteFile(file, text, why);
}

std::string BodyDigestLines(const std::vector<LabBodyDigest>& a, const std::vector<LabBodyDigest>& b, int* differing) {
    std::string out;
    *differing = 0;
    char line[160];
    for (size_t i = 0; i < std::max(a.size(), b.size()); ++i) {
        const LabBodyDigest* x = i < a.size() ? &a[i] : nullptr;
        const LabBodyDigest* y = i < b.size() ? &b[i] : nullptr;
        if (x && y && x->iId == y->iId && x->iKind == y->iKind && x->uDigest == y->uDigest) continue;
        ++*differing;
        std::snprintf(line, sizeof line, "%zu continuous: list %d id %d kind %d %016" PRIx64
                      " / reloaded: list %d id %d kind %d %016" PRIx64 "\n",
                      i, x ? x->iListIndex : -1, x ? x->iId : -1, x ? x->iKind : -1, x ? x->uDigest : 0,
                      y ? y->iListIndex : -1, y ? y->iId : -1, y ? y->iKind : -1, y ? y->uDigest : 0);
        out += line;
    }
    return out;
}
}  // namespace

std::string LabExplainSave(const LabScenarioInfo& info, const LabOptions& options, const std::string& folder) {
    std::error_code ec;
    std::filesystem::create_directories(folder, ec);
    if (ec) return {};
    const int at = options.iSaveAt;
    std::string data, savedText, continuousNext, reloadedText, reloadedNext;
    std::vector<LabBodyDigest> continuousBodies, reloadedBodies;
    LabResult r;
    {
        LabSession session(options.bPools);
        std::unique_ptr<LabScenario> sc = info.Make();
        vRun(*sc, 0, at, r, options);
        if (!bSaveScenario(*sc, options.bCompact, data) || !bSaveScenario(*sc, false, savedText))
            return "the scenario cannot be saved";
        vRun(*sc, at, at + 1, r, options);
        bSaveScenario(*sc, false, continuousNext);
        continuousBodies = LabBodyDigests();
    }
    {
        LabSession session(options.bPools);
        std::unique_ptr<LabScenario> sc = LoadScenario(info, data, options.bCompact, r);
        if (!sc) {
            // The save that does not load, in the text form, to look into.
            bWriteText((std::filesystem::path(folder) / "saved.txt").string(), savedText);
            return r.failure;
        }
        bSaveScenario(*sc, false, reloadedText);
        vRun(*sc, at, at + 1, r, options);
        bSaveScenario(*sc, false, reloadedNext);
        reloadedBodies = LabBodyDigests();
    }
    int differing = 0;
    const std::string bodies = BodyDigestLines(continuousBodies, reloadedBodies, &differing);
    const std::filesystem::path dir(folder);
    if (!bWriteText((dir / "saved.txt").string(), savedText) || !bWriteText((dir / "resaved.txt").string(), reloadedText) ||
        !bWriteText((dir / "continuous_next.txt").string(), continuousNext) ||
        !bWriteText((dir / "reloaded_next.txt").string(), reloadedNext) ||
        !bWriteText((dir / "bodies_next.txt").string(), bodies))
        return {};
    char summary[240];
    std::snprintf(summary, sizeof summary,
                  "saved at tick %d: the reload saves %s; after one more tick the saves %s and %d bodies differ", at,
                  reloadedText == savedText ? "the same" : "otherwise",
                  continuousNext == reloadedNext ? "agree" : "differ", differing);
    return summary;
}

std::string LabFormat(const char* fmt, double a, double b, double c) {
    char text[240];
    std::snprintf(text, sizeof text, fmt, a, b, c);
    return text;
}

SavedWorldCatalogue Lab_ArmedCatalogue(const ArmedTypes& types) {
    const EffectModels& fx = SharedEffectModels();
    SavedWorldCatalogue c;
    c.models = {&types.fighterModel, &types.destroyerModel, &fx.beam, &fx.shield, &fx.explosion, &fx.impact};
    c.unitTypes = {const_cast<cssUnitType*>(&types.fighter.type), const_cast<cssUnitType*>(&types.destroyer.type)};
    return c;
}

SavedWorldCatalogue Lab_BattleCatalogue(const BattleScenario& battle) { return Lab_ArmedCatalogue(battle.types); }

bool Lab_bSaveBattle(cssStream& s, const BattleScenario& battle) {
    if (!Lab_bSaveWorld(s, battle.world, Lab_BattleCatalogue(battle))) return false;
    const std::vector<cssBodyTransform*> targets = battle.Targets();
    s << " nbSlots: " << static_cast<int32_t>(battle.ships.size()) << "\n";
    for (size_t i = 0; i < battle.ships.size(); ++i)
        s << " ship: " << Lab_iBodyIndex(battle.ships[i].pGet()) << " target: " << Lab_iBodyIndex(targets[i]) << "\n";
    return !s.bWriteFailed();
}

bool Lab_bLoadBattle(cssStream& s, BattleScenario& battle) {
    battle.vForgetBodies();
    battle.world.vClear();
    if (!Lab_bLoadWorld(s, battle.world, Lab_BattleCatalogue(battle))) return false;
    int32_t slots = 0;
    s >> slots;
    if (s.bFailed() || slots != static_cast<int32_t>(battle.ships.size())) return false;
    std::vector<cssBodyTransform*> targets(battle.ships.size());
    for (size_t i = 0; i < battle.ships.size(); ++i) {
        int32_t ship = -1, target = -1;
        s >> ship >> target;
        battle.ships[i].vSet(dynamic_cast<cssShip*>(Lab_pBodyAt(ship)));
        targets[i] = Lab_pBodyAt(target);
    }
    if (s.bFailed()) return false;
    battle.vSetTargets(targets);
    return true;
}
