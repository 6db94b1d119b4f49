#include "game/world/testing/savedworld.h"

#include <algorithm>
#include <cstring>
#include <unordered_map>
#include <unordered_set>

#include "game/bodies/asteroid.h"
#include "game/bodies/asteroidcluster.h"
#include "game/bodies/bodyworld.h"
#include "game/bodies/beam.h"
#include "game/bodies/blaster.h"
#include "game/bodies/character.h"
#include "game/bodies/effectbodies.h"
#include "game/bodies/energysphere.h"
#include "game/bodies/envbodies.h"
#include "game/bodies/formation.h"
#include "game/bodies/mine.h"
#include "game/bodies/missile.h"
#include "game/bodies/navpoint.h"
#include "game/bodies/orbitgroup.h"
#include "game/bodies/planets.h"
#include "game/bodies/satellite.h"
#include "game/bodies/scanner.h"
#include "game/bodies/servers.h"
#include "game/bodies/ship.h"
#include "game/bodies/starfield.h"
#include "game/bodies/zone.h"
#include "game/foundation/qelerror.h"
#include "game/foundation/qelstream.h"
#include "game/scene/motion/idleentries.h"
#include "game/scene/motion/missionservices.h"
#include "game/scene/motion/transformai.h"
#include "game/world/testing/worldharness.h"
#include "game/world/worldbodylist.h"

namespace {

// The body servers in the saved order.
std::vector<cssBodyServer*> Servers() {
    return {ShieldServer, ImpactServer, ExplosionServer, ScannerServer, BeamServer, BlasterServer};
}

// 2: the world body list's order follows the carriers' formations.
// 3: the asteroid fields (orbit groups) come before the bodies, and the head
// of a body of the asteroids' kind says whether it is a rock of its own
// class (" Rock: 1") or a plain body of that kind (0).
// 4: the head of a zone says whether it is one of the system's sun zones
// (" System: 1") or a zone of the zone list (0), and the head of a sun or a
// planet whether it is a body of its class (" Own: 1") or a plain body of
// that kind (0).
// 5: the head of a mine group or a mine says whether it is a body of its
// class (" Own: 1") or a plain body of that kind (0); the mines of a field
// are written in their group's record.
// 7: the head of a fog says whether it travels with the camera
// (" Attached: 1") or stands where it is (0).
constexpr int32_t kSavedWorldVersion = kBodyHeadVersion;
// What a saved world may hold of asteroid fields.
constexpr int32_t kMaxOrbitGroups = 1 << 16;
constexpr int32_t kMaxBodies = 1 << 20;

// The docking and parking formations (formation kinds 1 and 2) are not
// saved as bodies: their carriers make them and write them in their own
// records. Their member lists follow the others'.
bool bIsCarrierFormation(const cssBodyTransform* b) {
    const auto* f = dynamic_cast<const cssFormation*>(b);
    return f && (f->iFormationUsage == 1 || f->iFormationUsage == 2);
}


// The bodies in play that a saved world holds, oldest first. The pieces an
// asteroid cluster carries are written in their cluster's record.
std::vector<cssBodyTransform*> SavedBodiesInPlay() {
    std::vector<cssBodyTransform*> bodies;
    const auto& all = cssBodyTransform::AllBodyTransforms();
    for (auto it = all.rbegin(); it != all.rend(); ++it)
        if (!bIsCarrierFormation(*it) && !cssAsteroidCluster::pHolderOf(*it) && !cssMineGroup::pHolderOf(*it))
            bodies.push_back(*it);
    return bodies;
}

// The pieces the clusters among the bodies carry, cluster by cluster in the
// bodies' order: their references, queues and places in the list follow
// the bodies'. A loader that made them with their clusters finds them so.
std::vector<cssBodyTransform*> ClusterPieces(const std::vector<cssBodyTransform*>& bodies) {
    std::vector<cssBodyTransform*> pieces;
    for (cssBodyTransform* b : bodies)
        if (b->iTransformType == TRANSFORMTYPE_ASTEROIDCLUSTER)
            if (const auto* c = dynamic_cast<const cssAsteroidCluster*>(b))
                for (const cssAsteroidCluster::Member& m : c->aMembers)
                    if (cssBody* piece = m.prBody.get()) pieces.push_back(piece);
    return pieces;
}

// The mines the fields among the bodies hold, field by field in the
// bodies' order and place by place: their references come with their
// fields' (a field writes each mine's after its own), their queues and
// places in the list follow the bodies'.
std::vector<cssBodyTransform*> FieldMines(const std::vector<cssBodyTransform*>& bodies) {
    std::vector<cssBodyTransform*> mines;
    for (cssBodyTransform* b : bodies)
        if (b->iTransformType == TRANSFORMTYPE_MINEGROUP)
            if (const auto* g = dynamic_cast<const cssMineGroup*>(b))
                for (const std::unique_ptr<MinePlace>& p : g->places)
                    if (cssMine* mine = p->pMine()) mines.push_back(mine);
    return mines;
}

// While a saved world loads, the models it names are those of its catalogue.
class CatalogueModelNames final : public BodyModelNames {
public:
    explicit CatalogueModelNames(const SavedWorldCatalogue& catalogue) : m_Catalogue(catalogue) {}
    const cssBodyModel* pFindModelByName(const char* name) override {
        return name && *name ? World_pFindCatalogueModel(m_Catalogue, name) : nullptr;
    }
    cssUnitType* pFindUnitTypeByName(const char* name, int category) override {
        for (cssUnitType* t : m_Catalogue.unitTypes)
            if (t && name && t->iCategory == category && std::strcmp(t->acName, name) == 0) return t;
        return nullptr;
    }

private:
    const SavedWorldCatalogue& m_Catalogue;
};

// The asteroid fields of a saved world, each into a new group of the list;
// a field saved without its parameter block is dropped.
bool bLoadOrbitGroups(cssStream& s, std::vector<OrbitGroup*>& out) {
    int32_t n = -1;
    s >> n;
    if (s.bFailed() || n < 0 || n > kMaxOrbitGroups) {
        WarningMessage(__FILE__, __LINE__, ERR_MESSAGE, 0, "Saved world: bad count of asteroid fields %d", n);
        if (!s.bFailed()) s.vFail("the count of asteroid fields %d is out of range (0 to %d)", n, kMaxOrbitGroups);
        s.vNoteFailure("OrbitGroups");
        return false;
    }
    for (int32_t i = 0; i < n; ++i) {
        const int32_t counter = OrbitGroup::s_iCounter;
        auto* g = new OrbitGroup();
        if (!g->bLoad(s)) {
            delete g;
            OrbitGroup::s_iCounter = counter;
            if (!s.bFailed()) s.vFail("asteroid field %d was refused", i);
            s.vNoteFailure("asteroid field %d", i);
            return false;
        }
        if (!g->Params) {
            g->vClear();
            delete g;
            continue;
        }
        out.push_back(g);
    }
    return true;
}

}  // namespace

std::vector<cssFormation*> SavedWorld_CarrierFormations() {
    std::vector<cssFormation*> out;
    const auto& all = cssBodyTransform::AllBodyTransforms();
    for (auto it = all.rbegin(); it != all.rend(); ++it)
        // A formation whose carrier went (destroyed, not yet deleted) is no
        // part of the world.
        if (bIsCarrierFormation(*it) && !(*it)->bDestroyed) out.push_back(static_cast<cssFormation*>(*it));
    // By their ids, which their carriers give them again: a carrier makes
    // them afresh in its own order, which levelling changed since.
    std::stable_sort(out.begin(), out.end(), [](const cssFormation* a, const cssFormation* b) {
        return a->iBodyTransformId < b->iBodyTransformId;
    });
    return out;
}

std::vector<cssBodyTransform*> SavedWorldBodies(bool pools) {
    // Oldest first: a loader that builds in this order gets the same list.
    std::vector<cssBodyTransform*> bodies = SavedBodiesInPlay();
    if (pools)
        for (cssBodyServer* server : Servers())
            if (server)
                for (const cssBodyServer::FreeEntry& e : server->FreeList()) bodies.push_back(e.pBody);
    return bodies;
}

namespace {
bool bSaveWorldRest(cssStream& s, const std::vector<cssBodyTransform*>& bodies);
}  // namespace

bool bSaveWorldTo(cssStream& s, const SavedWorldCatalogue& catalogue, bool pools) {
    const std::vector<cssBodyTransform*> bodies = SavedWorldBodies(pools);
    const size_t inPlay = SavedBodiesInPlay().size();
    s << kSavedWorldVersion << "\n";
    // The asteroid fields, oldest first (each read joins the head of the
    // list again), before the asteroids that join them.
    const std::vector<OrbitGroup*>& groups = OrbitGroup::List();
    s << " OrbitGroups: " << static_cast<int32_t>(groups.size()) << "\n";
    for (auto it = groups.rbegin(); it != groups.rend(); ++it) (*it)->vDump(s);
    s << " Bodies: " << static_cast<int32_t>(inPlay) << "\n";
    for (size_t i = 0; i < inPlay; ++i) {
        World_vWriteBodyHead(s, catalogue, bodies[i]);
        bodies[i]->vDump(s);
    }
    if (pools) {
        const std::vector<cssBodyServer*> servers = Servers();
        s << " Servers: " << static_cast<int32_t>(servers.size()) << "\n";
        for (cssBodyServer* server : servers) {
            s << " iTick: " << (server ? server->iTick : 0) << " Pooled: "
              << static_cast<int32_t>(server ? server->FreeList().size() : 0) << "\n";
            if (!server) continue;
            for (const cssBodyServer::FreeEntry& e : server->FreeList()) {
                s << " Stamp: " << e.iStamp;
                World_vWriteBodyHead(s, catalogue, e.pBody);
                e.pBody->vDump(s);
            }
        }
    }
    // The clusters' pieces and the fields' mines came with their holders'
    // records.
    {
        const std::vector<cssBodyTransform*> inPlayBodies(bodies.begin(),
                                                          bodies.begin() + static_cast<std::ptrdiff_t>(inPlay));
        std::vector<cssBodyTransform*> pieces = ClusterPieces(inPlayBodies);
        const std::vector<cssBodyTransform*> mines = FieldMines(inPlayBodies);
        pieces.insert(pieces.end(), mines.begin(), mines.end());
        if (!pieces.empty()) {
            std::vector<cssBodyTransform*> withPieces = bodies;
            withPieces.insert(withPieces.begin() + static_cast<std::ptrdiff_t>(inPlay), pieces.begin(), pieces.end());
            return bSaveWorldRest(s, withPieces);
        }
    }
    return bSaveWorldRest(s, bodies);
}

namespace {
bool bSaveWorldRest(cssStream& s, const std::vector<cssBodyTransform*>& bodies) {
    for (cssBodyTransform* b : bodies)
        if (!cssMineGroup::pHolderOf(b)) b->vSaveReferences(s);
    for (cssBodyTransform* b : bodies) b->vSaveDynStats(s);
    for (cssBodyTransform* b : bodies) b->vSaveMissions(s);
    // The formations' member lists, once every queue is read.
    for (cssBodyTransform* b : bodies)
        if (auto* f = dynamic_cast<cssFormation*>(b)) f->vSaveMembers(s);
    const std::vector<cssFormation*> carried = SavedWorld_CarrierFormations();
    s << " CarrierFormations: " << static_cast<int32_t>(carried.size()) << "\n";
    for (cssFormation* f : carried) f->vSaveMembers(s);
    // And their queues: a carrier makes them with its own missions, which
    // they have left since (one whose carrier went goes free).
    for (cssFormation* f : carried) f->vSaveMissions(s);
    // Where each stands in the list of bodies: the carriers make them again
    // beside themselves, but levelling moved them since.
    // A destroyed one is not made again: the places count past it.
    const auto& all = cssBodyTransform::AllBodyTransforms();
    for (cssFormation* f : carried) {
        int32_t at = 0;
        for (auto it = all.begin(); it != all.end() && *it != f; ++it)
            if (!(bIsCarrierFormation(*it) && (*it)->bDestroyed)) ++at;
        s << " " << at;
    }
    s << "\n";
    // And their update levels: a formation the carrier made again starts
    // unattached, and attaching it would move it in the list once more.
    for (cssFormation* f : carried) s << " " << f->iListLevel;
    s << "\n";
    // The world body list in its order, each body by its place among those
    // written (the bodies, then the carriers' formations); their levels
    // came with them. The loader links the list again in this order.
    std::unordered_map<const cssBodyTransform*, int32_t> places;
    for (size_t i = 0; i < bodies.size(); ++i) places.emplace(bodies[i], static_cast<int32_t>(i));
    for (size_t i = 0; i < carried.size(); ++i) places.emplace(carried[i], static_cast<int32_t>(bodies.size() + i));
    std::vector<cssBodyTransform*> listed;
    WorldHarness::vListBodies(listed);
    std::vector<int32_t> order;
    for (const cssBodyTransform* b : listed)
        if (auto it = places.find(b); it != places.end()) order.push_back(it->second);
    s << " ListOrder: " << static_cast<int32_t>(order.size()) << "\n";
    for (int32_t at : order) s << " " << at;
    s << "\n";
    return !s.bWriteFailed();
}
}  // namespace

std::string SaveWorld(const SavedWorldCatalogue& catalogue, bool compact) {
    cssStream s(1 << 20);
    s.bOpen(compact ? STREAM_COMPACT : 0, nullptr, STREAM_SEPARATORS);
    bSaveWorldTo(s, catalogue, false);
    return sStreamWritten(s);
}

bool bLoadWorld(const std::string& data, const SavedWorldCatalogue& catalogue, bool compact) {
    cssStream s(16);
    s.bOpenBuffer(compact ? STREAM_COMPACT : 0, data.data(), data.size(), STREAM_SEPARATORS);
    if (!bLoadWorldFrom(s, catalogue, false) || !s.bExpectEnd()) {
        cssStarField3D::vForgetLoadedSky();
        return false;
    }
    // The whole world is read: the sky is built anew.
    cssStarField3D::vSettleLoadedSky();
    return true;
}

namespace {
bool bLoadWorldInto(cssStream& s, const SavedWorldCatalogue& catalogue, bool pools, std::vector<OrbitGroup*>& groups);
}  // namespace

// A refused world takes back everything it made, whatever it got to: its
// asteroid fields (each with the rocks and clusters it holds) and every
// body it read or its bodies made; the world it was read into keeps what it
// had.
bool bLoadWorldFrom(cssStream& s, const SavedWorldCatalogue& catalogue, bool pools) {
    CatalogueModelNames names(catalogue);
    qel::Installed<BodyModelNames>::Scope namesScope{&names};
    const std::vector<cssBodyTransform*>& all = cssBodyTransform::AllBodyTransforms();
    const std::unordered_set<const cssBodyTransform*> before(all.begin(), all.end());
    std::vector<OrbitGroup*> groups;
    // A sky left by a load that was never settled is not this load's.
    cssStarField3D::vForgetLoadedSky();
    if (bLoadWorldInto(s, catalogue, pools, groups)) {
        vSettleSharedLoad();
        return true;
    }
    vForgetSharedLoad();
    cssStarField3D::vForgetLoadedSky();
    const int32_t destroying = g_bDestroyingBodies;
    g_bDestroyingBodies = 1;
    // A field that went with its last rock during the load is no longer listed.
    for (OrbitGroup* g : groups) {
        const std::vector<OrbitGroup*>& list = OrbitGroup::List();
        if (std::find(list.begin(), list.end(), g) == list.end()) continue;
        g->vClear();
        delete g;
    }
    // The bodies the load made, newest first (a snapshot: destroying one
    // may take others with it).
    const std::vector<cssBodyTransform*> made = [&] {
        std::vector<cssBodyTransform*> out;
        for (cssBodyTransform* b : all)
            if (!before.count(b)) out.push_back(b);
        return out;
    }();
    for (cssBodyTransform* b : made) {
        if (!b->bDestroyed) {
            b->vClearMissions(true);
            b->bDestroy(false);
        }
        if (b->bDestroyed && b->iRefCount == 0 && !b->bIsQueuedForDeletion()) bQueueForDeletion(b);
    }
    g_bDestroyingBodies = destroying;
    return false;
}

namespace {
bool bLoadWorldInto(cssStream& s, const SavedWorldCatalogue& catalogue, bool pools, std::vector<OrbitGroup*>& groups) {
    int32_t version = 0, count = 0;
    s >> version;
    bCheckSaveVersion(version, kSavedWorldVersion);
    if (version >= 3 && !bLoadOrbitGroups(s, groups)) return false;
    s >> count;
    if (s.bFailed() || count < 0 || count > kMaxBodies) {
        WarningMessage(__FILE__, __LINE__, ERR_MESSAGE, 0, "Saved world: bad body count %d", count);
        s.vFail("the count of bodies %d is out of range (0 to %d)", count, kMaxBodies);
        s.vNoteFailure("Bodies");
        return false;
    }
    std::vector<cssBodyTransform*> bodies;
    for (int32_t i = 0; i < count; ++i) {
        cssBodyTransform* b = World_pReadBody(s, catalogue, i, version);
        if (!b) return false;
        bodies.push_back(b);
    }
    // The clusters' pieces and the fields' mines, made by their holders,
    // follow the bodies.
    const std::vector<cssBodyTransform*> pieces = ClusterPieces(bodies);
    const std::vector<cssBodyTransform*> mines = FieldMines(bodies);
    bodies.insert(bodies.end(), pieces.begin(), pieces.end());
    bodies.insert(bodies.end(), mines.begin(), mines.end());
    // The pooled bodies are read as bodies in play (the references of
    // others resolve to them) and go into their servers once all is read.
    struct Pooled {
        cssBodyTransform* pBody;
        cssBodyServer* pServer;
        int32_t iStamp;
    };
    std::vector<Pooled> pooled;
    if (pools) {
        const std::vector<cssBodyServer*> servers = Servers();
        int32_t serverCount = 0;
        s >> serverCount;
        if (s.bFailed() || serverCount != static_cast<int32_t>(servers.size())) {
            WarningMessage(__FILE__, __LINE__, ERR_MESSAGE, 0, "Saved world: %d body servers, not %d", serverCount,
                           static_cast<int>(servers.size()));
            s.vFail("the count of body servers %d is not %d", serverCount, static_cast<int>(servers.size()));
            s.vNoteFailure("Servers");
            return false;
        }
        for (cssBodyServer* server : servers) {
            int32_t tick = 0, n = 0;
            s >> tick >> n;
            if (s.bFailed() || n < 0 || (n > 0 && (!server || n > server->iMaxFree))) {
                WarningMessage(__FILE__, __LINE__, ERR_MESSAGE, 0, "Saved world: bad pool of %d bodies", n);
                s.vFail("the count of pooled bodies %d is out of range (0 to %d)", n, server ? server->iMaxFree : 0);
                s.vNoteFailure("Pooled");
                return false;
            }
            if (server) server->iTick = tick;
            for (int32_t k = 0; k < n; ++k) {
                int32_t stamp = 0;
                s >> stamp;
                cssBodyTransform* b = s.bFailed() ? nullptr : World_pReadBody(s, catalogue, count + k, version);
                if (!b) return false;
                bodies.push_back(b);
                pooled.push_back({b, server, stamp});
            }
        }
    }

    for (size_t i = 0; i < bodies.size() && !s.bFailed(); ++i) {
        // A field reads its mines' references with its own.
        if (cssMineGroup::pHolderOf(bodies[i])) continue;
        bodies[i]->vLoadReferences(s);
        if (s.bFailed()) s.vNoteFailure("the references of body %zu", i);
    }
    // The fields' centres and mist rings, now that every body exists.
    for (OrbitGroup* g : groups)
        if (std::find(OrbitGroup::List().begin(), OrbitGroup::List().end(), g) != OrbitGroup::List().end())
            g->vResolveReferences();
    for (size_t i = 0; i < bodies.size() && !s.bFailed(); ++i) {
        bodies[i]->vLoadDynStats(s);
        if (s.bFailed()) s.vNoteFailure("the dynamic stats of body %zu", i);
    }
    for (size_t i = 0; i < bodies.size(); ++i) {
        cssBodyTransform* b = bodies[i];
        const int reports = iBehaviourReportCount();
        if (!b->bLoadMissions(s, true)) {
            if (!s.bFailed())
                s.vFail("%s", iBehaviourReportCount() != reports ? pcLastBehaviourReport() : "the queue was refused");
            s.vNoteFailure("the mission queue of body %zu", i);
            return false;
        }
        // A body that left play holds no missions (its queue ended with it);
        // the queue's reader gives an empty queue its free mission.
        if (b->bDestroyed) b->vClearMissions(true);
    }
    for (cssBodyTransform* b : bodies)
        if (auto* f = dynamic_cast<cssFormation*>(b); f && !f->bLoadMembers(s)) {
            WarningMessage(__FILE__, __LINE__, ERR_MESSAGE, 0, "Saved world: a formation's member list does not load");
            s.vFail("a formation's member list was refused");
            s.vNoteFailure("the members of formation %d", f->iBodyTransformId);
            return false;
        }
    // The carriers' formations, made again by their carriers.
    const std::vector<cssFormation*> carried = SavedWorld_CarrierFormations();
    int32_t carriedCount = 0;
    s >> carriedCount;
    if (s.bFailed() || carriedCount != static_cast<int32_t>(carried.size())) {
        WarningMessage(__FILE__, __LINE__, ERR_MESSAGE, 0, "Saved world: %d carrier formations, not %d", carriedCount,
                       static_cast<int>(carried.size()));
        s.vFail("the count of carrier formations %d is not %d", carriedCount, static_cast<int>(carried.size()));
        s.vNoteFailure("CarrierFormations");
        return false;
    }
    for (cssFormation* f : carried)
        if (!f->bLoadMembers(s)) {
            WarningMessage(__FILE__, __LINE__, ERR_MESSAGE, 0, "Saved world: a carrier formation's members do not load");
            s.vFail("a carrier formation's member list was refused");
            s.vNoteFailure("the members of carrier formation %d", f->iBodyTransformId);
            return false;
        }
    for (cssFormation* f : carried) {
        const int reports = iBehaviourReportCount();
        if (!f->bLoadMissions(s, true)) {
            if (!s.bFailed())
                s.vFail("%s", iBehaviourReportCount() != reports ? pcLastBehaviourReport() : "the queue was refused");
            s.vNoteFailure("the mission queue of carrier formation %d", f->iBodyTransformId);
            return false;
        }
    }
    // Every parent link is read now (the member lists link members that had
    // none), the carriers' formations last.
    std::vector<cssBodyTransform*> linked = bodies;
    linked.insert(linked.end(), carried.begin(), carried.end());
    cssBodyTransform::iCutParentLoops(linked);
    // Back to their places in the list: taken out, then put in nearest the
    // head first (every other body already stands in its saved order).
    std::vector<std::pair<int32_t, cssFormation*>> places;
    for (cssFormation* f : carried) {
        int32_t at = -1;
        s >> at;
        if (!s.bFailed() && (at < 0 || at > static_cast<int32_t>(cssBodyTransform::AllBodyTransforms().size())))
            s.vFail("the place %d of a carrier formation is outside the list of bodies", at);
        places.emplace_back(at, f);
    }
    for (cssFormation* f : carried) s >> f->iListLevel;
    if (s.bFailed()) {
        s.vNoteFailure("the carrier formations' places");
        return false;
    }
    std::stable_sort(places.begin(), places.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    // The world body list's order: each body once, among those read.
    std::vector<cssBodyTransform*> order;
    if (version >= 2) {
        std::vector<cssBodyTransform*> saved = bodies;
        saved.insert(saved.end(), carried.begin(), carried.end());
        int32_t listed = 0;
        s >> listed;
        if (!s.bFailed() && (listed < 0 || listed > static_cast<int32_t>(saved.size())))
            s.vFail("the list of %d bodies is longer than the %d bodies read", listed,
                    static_cast<int>(saved.size()));
        std::vector<uint8_t> taken(saved.size(), 0);
        for (int32_t k = 0; k < listed && !s.bFailed(); ++k) {
            int32_t at = -1;
            s >> at;
            if (s.bFailed()) break;
            if (at < 0 || at >= static_cast<int32_t>(saved.size()) || taken[static_cast<size_t>(at)]) {
                s.vFail("the list's entry %d (body %d) is out of range or repeated", k, at);
                break;
            }
            taken[static_cast<size_t>(at)] = 1;
            order.push_back(saved[static_cast<size_t>(at)]);
        }
        if (s.bFailed()) {
            s.vNoteFailure("ListOrder");
            return false;
        }
    }
    // Into the pools, oldest first, each with the stamp it was pooled with.
    const int32_t tick = g_iBodyUpdateTick;
    for (const Pooled& p : pooled) {
        g_iBodyUpdateTick = p.iStamp;
        p.pBody->bDestroyed = false;
        const bool taken = p.pServer->bRecycleBody(p.pBody);
        g_iBodyUpdateTick = tick;
        if (!taken) {
            WarningMessage(__FILE__, __LINE__, ERR_MESSAGE, 0, "Saved world: a pooled body found no room in its pool");
            s.vFail("a pooled body found no room in its pool");
            return false;
        }
    }
    // The carriers' formations back to their places, counted among the
    // bodies in play: the pooled bodies, made last, have left the list.
    auto& all = cssBodyTransform::AllBodyTransforms();
    for (const auto& place : places) {
        auto self = std::find(all.begin(), all.end(), place.second);
        if (self != all.end()) all.erase(self);
    }
    for (const auto& [at, f] : places)
        all.insert(all.begin() + std::clamp<std::ptrdiff_t>(at, 0, static_cast<std::ptrdiff_t>(all.size())), f);
    // The bodies joined the list as they were built, before their levels
    // were read: the list is linked again in the saved order (a save
    // without one: the order of the bodies in play).
    if (g_pBodyList) {
        if (version < 2) order = cssBodyTransform::AllBodyTransforms();
        g_pBodyList->vRelink(order.data(), static_cast<int>(order.size()));
    }
    return true;
}
}  // namespace
