#include "tools/qel-lab/lab/playersscenarios.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "game/bodies/computer.h"
#include "game/bodies/formation.h"
#include "game/bodies/satellite.h"
#include "game/bodies/testing/effectmodels.h"
#include "game/foundation/list.h"
#include "game/foundation/qelstream.h"
#include "game/models/model.h"
#include "game/models/models_test_support.h"
#include "game/players/gameevents.h"
#include "game/players/playertable.h"
#include "game/scene/presets.h"
#include "game/tables/tables.h"
#include "game/world/testing/armed.h"
#include "game/world/testing/battle.h"
#include "game/world/testing/savedworld.h"
#include "tools/qel-lab/lab/labgamedata.h"
#include "tools/qel-lab/lab/shipworld.h"
#include "tools/qel-lab/lab/labgamedata.h"

namespace {

// --- What the lab's player worlds share -------------------------------------------------------

// The players' services of a lab world: the world's bodies and satellites,
// each player's detection flags, every design buildable, and the body
// events recorded by the harness and posted through the real roles, and the
// technology bonuses recorded and given by the players' done research.
class LabPlayerServices : public PlayerServices {
public:
    explicit LabPlayerServices(WorldHarness& world) : m_World(world) {}
    // Body-transform id -> one bit per player.
    std::map<int32_t, uint32_t> detected;

    int iUpdateTick() override { return m_World.iUpdateCounter; }
    void vGetWorldBodies(std::vector<cssBodyTransform*>& out) override {
        out.clear();
        for (cssBodyTransform* t : cssBodyTransform::AllBodyTransforms())
            if (!t->bDestroyed) out.push_back(t);
    }
    void vGetWorldSatellites(std::vector<cssBodyTransform*>& out) override {
        out.assign(cssSatellite::Satellites().begin(), cssSatellite::Satellites().end());
    }
    bool bDetectedBy(cssBodyTransform* body, int player) override {
        if (!body || player < 0 || player >= kMaxPlayers) return false;
        const auto it = detected.find(body->iBodyTransformId);
        return it != detected.end() && ((it->second >> player) & 1u) != 0;
    }
    void vSetDetectedBy(cssBodyTransform* body, int player) override {
        if (body && player >= 0 && player < kMaxPlayers) detected[body->iBodyTransformId] |= 1u << player;
    }
    uint32_t uDetectors(const cssBodyTransform* body) const {
        const auto it = body ? detected.find(body->iBodyTransformId) : detected.end();
        return it == detected.end() ? 0u : it->second;
    }
    bool bCanBuildDesign(cssPlayer&, cssUnitType*) override { return true; }
    void vApplyTechBonuses(cssPlayer& player, cssBodyTransform* body) override {
        m_World.players.techBonusBodies.push_back(body);
        PlayerServices::vApplyTechBonuses(player, body);
    }
    void vPostBodyEvent(int event, int player, cssBodyTransform* body) override {
        m_World.players.vPostEvent(event, player, body);
    }

    // The flags in the saved form: per body (by its saved index) its bits.
    void vSave(cssStream& s) const {
        std::vector<std::pair<int32_t, uint32_t>> kept;
        for (cssBodyTransform* t : cssBodyTransform::AllBodyTransforms())
            if (const uint32_t bits = uDetectors(t); bits && Lab_iBodyIndex(t) >= 0)
                kept.emplace_back(Lab_iBodyIndex(t), bits);
        s << " nbDetected: " << static_cast<int32_t>(kept.size());
        for (const auto& [index, bits] : kept) s << " " << index << " " << bits;
        s << "\n";
    }
    bool bLoad(cssStream& s) {
        detected.clear();
        int32_t n = 0;
        s >> n;
        if (!s.bFailed() && (n < 0 || n > (1 << 20))) s.vFail("the count of detected bodies %d is out of range", n);
        for (int32_t i = 0; i < n && !s.bFailed(); ++i) {
            int32_t index = -1;
            uint32_t bits = 0;
            s >> index >> bits;
            cssBodyTransform* b = Lab_pBodyAt(index);
            if (!s.bFailed() && !b) s.vFail("the detected body %d is no body of the saved world", index);
            if (!s.bFailed()) detected[b->iBodyTransformId] = bits;
        }
        if (s.bFailed()) s.vNoteFailure("the players' detection");
        return !s.bFailed();
    }

private:
    WorldHarness& m_World;
};

// What the lab's saved world leaves out of the player records and these
// scenarios change: team, race, the neutral flags, the key body, the
// capture counts.
void vSavePlayerRecords(cssStream& s, const WorldHarness& world) {
    for (int p = 0; p < world.players.iCount(); ++p) {
        const cssPlayer& r = world.players[p];
        s << " iTeamId: " << int32_t{r.iTeamId} << " iRaceId: " << int32_t{r.iRaceId} << " abIsNeutral:";
        for (int f : r.abIsNeutral) s << " " << int32_t{f};
        s << " prKeyBody: " << Lab_iBodyIndex(r.prGetKeyBody()) << " shipsCaptured: " << int32_t{r.shipsCaptured}
          << " iShipsDestroyed: " << int32_t{r.iShipsDestroyed} << "\n";
    }
}

bool bLoadPlayerRecords(cssStream& s, WorldHarness& world) {
    for (int p = 0; p < world.players.iCount() && !s.bFailed(); ++p) {
        cssPlayer& r = world.players[p];
        int32_t team = 0, race = 0, key = -1, captured = 0, lost = 0;
        int32_t flags[8] = {};
        s >> team >> race;
        for (int32_t& f : flags) s >> f;
        s >> key >> captured >> lost;
        if (!s.bFailed() && (team < 0 || team >= kMaxPlayers || race < 0 || race > 4))
            s.vFail("player %d: team %d or race %d out of range", p, team, race);
        if (!s.bFailed() && key >= 0 && !Lab_pBodyAt(key)) s.vFail("player %d: the key body %d is no body", p, key);
        if (s.bFailed()) {
            s.vNoteFailure("the record of player %d", p);
            return false;
        }
        r.iTeamId = team;
        r.iRaceId = race;
        std::copy(std::begin(flags), std::end(flags), r.abIsNeutral);
        r.prKeyBody.vSet(Lab_pBodyAt(key));
        r.shipsCaptured = captured;
        r.iShipsDestroyed = lost;
    }
    return !s.bFailed();
}

using BodyKeep = cssHandle<cssBodyTransform>;

void vKeep(std::vector<BodyKeep>& list, cssBodyTransform* b) {
    list.emplace_back(BodyKeep::Weak);
    list.back().vSet(b);
}

void vSaveBodies(cssStream& s, const std::vector<BodyKeep>& list) {
    s << " nbBodies: " << static_cast<int32_t>(list.size());
    for (const BodyKeep& b : list) s << " " << Lab_iBodyIndex(b.pGet());
    s << "\n";
}

bool bLoadBodies(cssStream& s, std::vector<BodyKeep>& list, int32_t most) {
    list.clear();
    int32_t n = 0;
    s >> n;
    if (!s.bFailed() && (n < 0 || n > most)) s.vFail("the count of kept bodies %d is out of range (0 to %d)", n, most);
    for (int32_t i = 0; i < n && !s.bFailed(); ++i) {
        int32_t index = -1;
        s >> index;
        vKeep(list, Lab_pBodyAt(index));
    }
    if (s.bFailed()) s.vNoteFailure("the scenario's bodies");
    return !s.bFailed();
}

// A fixed array of ints in the saved form.
template <size_t N>
void vSaveInts(cssStream& s, const char* label, const int32_t (&values)[N]) {
    s << label;
    for (int32_t v : values) s << " " << v;
    s << "\n";
}
template <size_t N>
void vLoadInts(cssStream& s, int32_t (&values)[N]) {
    for (int32_t& v : values) s >> v;
}

// The world offset of a local one: scaled by the body's scale, turned by its orientation.
D3DVECTOR rLocalToWorld(const cssBodyTransform& body, const D3DVECTOR& local) {
    const D3DVECTOR v(local.x * body.ScaleVector.x, local.y * body.ScaleVector.y, local.z * body.ScaleVector.z);
    const D3DMATRIX& m = body.RotationMatrix;
    return body.TranslationVector + D3DVECTOR(v.x * m.m[0][0] + v.y * m.m[1][0] + v.z * m.m[2][0],
                                              v.x * m.m[0][1] + v.y * m.m[1][1] + v.z * m.m[2][1],
                                              v.x * m.m[0][2] + v.y * m.m[1][2] + v.z * m.m[2][2]);
}

float fDistance(const D3DVECTOR& a, const D3DVECTOR& b) {
    const D3DVECTOR d = a - b;
    return std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
}

// The first audit finding of a run: the tick and what was found (the text
// is for the report; a reloaded run keeps the tick).
struct AuditWatch {
    int32_t iTick = -1;
    std::string finding;
    void vAfterTick(int ticks) {
        if (iTick >= 0) return;
        std::vector<std::string> findings;
        if (bAuditPlayerLists(&findings)) return;
        iTick = ticks;
        finding = findings.empty() ? std::string("(no text)") : findings.front();
    }
    std::string Check() const {
        if (iTick < 0) return {};
        return LabFormat("the audit of the player lists failed after tick %.0f", iTick) +
               (finding.empty() ? std::string() : ": " + finding);
    }
};

// --- players-8: relations, detection, key bodies and the starter ship ---------------------------

constexpr int kEightPlayers = 8;
constexpr int kRelationsTick = 10;
constexpr int kSatellitesTick = 20;
constexpr int kKeyBodiesTick = 30;
constexpr int kStarterTick = 40;
constexpr int kKeyBodyType = 32;
constexpr int kPlainSatelliteType = 45;
// The builders of races 0 and 1: a shipyard (34), whose search takes the
// teammates' shipyards too, and a builder of type 35, the owner's own only.
constexpr int kBuilderTypes[2] = {34, 35};
constexpr int kStarterOrder[kEightPlayers] = {1, 0, 3, 2, 5, 4, 7, 6};
constexpr int kStarterEvent = 13;
constexpr int kStarterSlot = 5;

// The relations set at tick 10, in order: player, other, relation (0 Friend,
// 1 Neutral, 2 Enemy). From the allocation's two teams (even players 0,
// odd 1) they make four teams of two: {0,1} team 0, {2,3} team 2, {4,5}
// team 3, {6,7} team 1. The last two change no team: a Neutral between
// teammates sets only their flags, and an Enemy between teammates finds no
// free team number.
struct LabRelation {
    int iPlayer, iOther, iRelation;
};
constexpr LabRelation kRelations[] = {{1, 0, 0}, {2, 0, 2}, {3, 2, 0}, {4, 0, 2},
                                      {5, 4, 0}, {6, 7, 0}, {2, 3, 1}, {0, 1, 2}};
constexpr int32_t kFinalTeams[kEightPlayers] = {0, 0, 2, 2, 3, 3, 1, 1};
// Player p first detects only its own marker ship; a Friend shares what the
// player detects then with the whole team it joins, as that team stood: the
// players that detect each marker at the end. Player 1's ship goes to team 0
// (players 0, 2, 4 and 6) with player 1, and on to player 7 when player 6
// joins it.
constexpr uint32_t kFinalDetectors[kEightPlayers] = {
    0x01u, 0x01u | 0x02u | 0x04u | 0x10u | 0x40u | 0x80u, 0x04u, 0x04u | 0x08u, 0x10u, 0x10u | 0x20u, 0x40u | 0x80u,
    0x80u};

// The models of the key bodies and the builder ship.
struct PlayerModels {
    cssBodyModel marker, keyport;
    std::unique_ptr<cssObjMesh> mesh;
    std::unique_ptr<cssModel> builder;
    std::shared_ptr<cssBodyModel> builderBody;
    PlayerModels() {
        marker.name = "marker";
        marker.fRadius = 20.0f;
        keyport.name = "keyport";
        keyport.fRadius = 150.0f;
        // The builder's berth: a slot of the starter kind with its facing point.
        BodySpotGroup berth;
        berth.iKind = kStarterSlot;
        berth.iCount = 1;
        berth.points = {D3DVECTOR(0.0f, 40.0f, 260.0f), D3DVECTOR(0.0f, 40.0f, 600.0f)};
        BodySpotGroup light;
        light.iKind = 2;
        light.points = {D3DVECTOR(9.0f, 9.0f, 9.0f)};
        keyport.spots = {light, berth};
        static const bool catalogue = (States_vBuildCatalogue(), true);
        (void)catalogue;
        mesh = modeltest::Set("BUILDER");
        modeltest::Add(*mesh, "HULL01_S01", "HULL.BMP", 4, -1);
        builder = std::make_unique<cssModel>(mesh.get(), D3DVECTOR{1, 1, 1}, nullptr, false);
        builderBody = cssBodyModel::FromModel(*builder, "builder");
    }
};

// The races' unit-type lists, each with its builder, while the scope lives.
class RaceTypesScope {
public:
    RaceTypesScope(cssUnitType* builder0, cssUnitType* builder1) {
        for (int r = 0; r < 2; ++r) {
            m_Saved[r] = g_GameTables.apUnitTypes[r];
            g_GameTables.apUnitTypes[r] = nullptr;
            new cssNode(g_GameTables.apUnitTypes[r], r == 0 ? builder0 : builder1, true);
        }
    }
    ~RaceTypesScope() {
        for (int r = 0; r < 2; ++r) {
            iDeleteNodeList(g_GameTables.apUnitTypes[r]);
            g_GameTables.apUnitTypes[r] = m_Saved[r];
        }
    }
    RaceTypesScope(const RaceTypesScope&) = delete;
    RaceTypesScope& operator=(const RaceTypesScope&) = delete;

private:
    cssNode* m_Saved[2] = {};
};

class PlayersEightScenario : public LabScenario {
public:
    // The world's shared objects first: the world is a scenario file's,
    // under the sky of the loaded world definition.
    LabGameObjects objects{31};
    PlayerModels models;
    TestUnitType marker{SHIP_FIGHTER, 75, 100.0f, 0.0f, 1.0f, 1.0f, 1.0f};
    TestUnitType keyTypes[2] = {{9, kKeyBodyType, 5000.0f, 0.0f, 0.0f, 0.0f, 100.0f},
                                {9, kKeyBodyType, 5000.0f, 0.0f, 0.0f, 0.0f, 100.0f}};
    TestUnitType plainTypes[2] = {{9, kPlainSatelliteType, 500.0f, 0.0f, 0.0f, 0.0f, 10.0f},
                                  {9, kPlainSatelliteType, 500.0f, 0.0f, 0.0f, 0.0f, 10.0f}};
    TestUnitType builders[2] = {{SHIP_CAPITAL, kBuilderTypes[0], 800.0f, 4.0f, 1.0f, 1.0f, 50.0f},
                                {SHIP_CAPITAL, kBuilderTypes[1], 800.0f, 4.0f, 1.0f, 1.0f, 50.0f}};
    WorldHarness world;
    LabPlayerServices services{world};
    qel::Installed<PlayerServices>::Scope servicesScope{&services};
    RaceTypesScope raceTypes{&builders[0].type, &builders[1].type};
    AuditWatch audit;
    // Each player's marker, the key body it should get, the builder it made.
    std::vector<BodyKeep> markers, keys, made;
    // What the starter ships showed when they were made: the call's answer,
    // how far each stood from the berth (in thousandths), whether it started
    // under construction, and the events 13 posted for it.
    int32_t aiStarter[kEightPlayers] = {-1, -1, -1, -1, -1, -1, -1, -1};
    int32_t aiBerthMiss[kEightPlayers] = {};
    int32_t aiUnderConstruction[kEightPlayers] = {};
    int32_t aiStarterEvents[kEightPlayers] = {};

    PlayersEightScenario() : world(kEightPlayers, 31, WorldHarness::ScenarioWorld{}) {
        Lab_vNumberBodiesFromStart();
        cssFormation::iFormationCounter = 0;
        cssSatellite::iSatelliteCounter = 0;
        world.bFeedSound = false;
        for (int r = 0; r < 2; ++r) {
            keyTypes[r].type.iCategory = r;
            plainTypes[r].type.iCategory = r;
            std::snprintf(keyTypes[r].type.acName, sizeof keyTypes[r].type.acName, "home port %d", r);
        }
        for (TestUnitType& b : builders) {
            b.type.pModel = models.builder.get();
            std::snprintf(b.type.acModelName, sizeof b.type.acModelName, "%s", "builder");
            std::snprintf(b.type.acName, sizeof b.type.acName, "%s", "builder");
        }
        // The allocation's teams (even players with player 0, odd with
        // player 1) and races; player 7 shares race 0 with player 6.
        for (int p = 0; p < kEightPlayers; ++p) {
            world.players[p].iTeamId = p % 2;
            world.players[p].iRaceId = p == 7 ? 0 : p % 2;
        }
        for (int p = 0; p < kEightPlayers; ++p) {
            const D3DVECTOR at = rHome(p) + D3DVECTOR(0.0f, 300.0f, 0.0f);
            cssShip* s = world.pAddShip(&models.marker, &marker.type, p, at, D3DVECTOR(0, 300, 0));
            vKeep(markers, s);
            services.vSetDetectedBy(s, p);
        }
    }
    ~PlayersEightScenario() override {
        markers.clear();
        keys.clear();
        made.clear();
        world.vClear();
        for (TestUnitType& b : builders) b.type.pModel = nullptr;
    }

    static D3DVECTOR rHome(int p) {
        const float a = 6.2831853f * static_cast<float>(p) / kEightPlayers;
        return D3DVECTOR(4000.0f * std::cos(a), 0.0f, 4000.0f * std::sin(a));
    }
    cssPlayer& P(int p) const { return world.players[p]; }

    WorldHarness& World() override { return world; }
    void vTick() override {
        const int now = world.iUpdateCounter;
        if (now == kRelationsTick)
            for (const LabRelation& r : kRelations) P(r.iPlayer).iSetRelation(&P(r.iOther), r.iRelation);
        if (now == kSatellitesTick) vPlaceSatellites();
        if (now == kKeyBodiesTick) vAssignKeyBodies();
        if (now == kStarterTick) vStarterShips();
        world.vTick();
    }
    void vObserve(int ticks) override { audit.vAfterTick(ticks); }

    // Players 0 to 6 place at their home, in order, a plain satellite and two
    // home ports of their race and team: the satellite list is newest first,
    // so the first port placed is the last that matches and becomes the key
    // body. Player 7 places none: it shares race and team with player 6 and
    // takes player 6's. Player 6 also places a port of race 1, which matches
    // nobody of its team.
    void vPlaceSatellites() {
        keys.clear();
        for (int p = 0; p < kEightPlayers - 1; ++p) {
            const int race = P(p).iRaceId;
            const D3DVECTOR home = rHome(p);
            const D3DVECTOR ahead(0.0f, 0.0f, 1.0f);
            P(p).prCreateSatellite(&models.keyport, &plainTypes[race].type, home + D3DVECTOR(0, -600, 0),
                                   home + D3DVECTOR(0, -600, 0) + ahead, D3DVECTOR(0, 0, 0));
            cssBodyTransform* first =
                P(p).prCreateSatellite(&models.keyport, &keyTypes[race].type, home, home + ahead, D3DVECTOR(0, 0, 0));
            P(p).prCreateSatellite(&models.keyport, &keyTypes[race].type, home + D3DVECTOR(0, 600, 0),
                                   home + D3DVECTOR(0, 600, 0) + ahead, D3DVECTOR(0, 0, 0));
            vKeep(keys, first);
        }
        vKeep(keys, keys[6].pGet());
        P(6).prCreateSatellite(&models.keyport, &keyTypes[1].type, rHome(6) + D3DVECTOR(0, 1200, 0),
                               rHome(6) + D3DVECTOR(0, 1200, 1), D3DVECTOR(0, 0, 0));
    }

    // Every player asks for its builder, the odd player of each team first.
    // The race 1 players get their own builders (type 35), which keep no
    // teammate from its shipyard; the race 0 players get shipyards, and the
    // search for one takes the teammates' shipyards too: player 7 (race 0,
    // key body player 6's) gets its shipyard at the shared berth, and then
    // player 6 gets none.
    void vStarterShips() {
        made.assign(kEightPlayers, BodyKeep(BodyKeep::Weak));
        for (int p : kStarterOrder) {
            const size_t events = world.players.events.size();
            const cssBodyTransform* newest = P(p).prShips.Snapshot().empty() ? nullptr : P(p).prShips.Snapshot().front();
            aiStarter[p] = P(p).iSpawnStarterShip();
            const std::vector<cssBodyTransform*> ships = P(p).prShips.Snapshot();
            cssBodyTransform* builder = !ships.empty() && ships.front() != newest ? ships.front() : nullptr;
            made[static_cast<size_t>(p)].vSet(builder);
            if (!builder) continue;
            cssBodyTransform* key = P(p).prGetKeyBody();
            const D3DVECTOR berth = key ? rLocalToWorld(*key, models.keyport.spots[1].points[0]) : D3DVECTOR(0, 0, 0);
            aiBerthMiss[p] = static_cast<int32_t>(std::lround(fDistance(builder->TranslationVector, berth) * 1000.0f));
            aiUnderConstruction[p] = builder->pComputer && builder->pComputer->fUpgradeProgress == 0.0f ? 1 : 0;
            for (size_t i = events; i < world.players.events.size(); ++i) {
                const PostedEvent& e = world.players.events[i];
                if (e.iEvent == kStarterEvent && e.iPlayer == p && e.pBody == builder) ++aiStarterEvents[p];
            }
        }
    }

    std::string CheckRelations() const {
        for (int p = 0; p < kEightPlayers; ++p) {
            if (P(p).iTeamId != kFinalTeams[p])
                return LabFormat("player %.0f is on team %.0f, not %.0f", p, P(p).iTeamId, kFinalTeams[p]);
            for (int q = 0; q < kEightPlayers; ++q) {
                const int neutral = (p == 2 && q == 3) || (p == 3 && q == 2) ? 1 : 0;
                if (P(p).abIsNeutral[q] != neutral)
                    return LabFormat("player %.0f's neutral flag for player %.0f is %.0f", p, q, P(p).abIsNeutral[q]);
            }
            const cssBodyTransform* m = markers[static_cast<size_t>(p)].pGet();
            if (!m || m->iTeamId != kFinalTeams[p])
                return LabFormat("player %.0f's ship is not on its team", p);
            if (services.uDetectors(m) != kFinalDetectors[p])
                return LabFormat("player %.0f's ship is detected by players %.0f (bits), not %.0f", p,
                                 services.uDetectors(m), kFinalDetectors[p]);
        }
        // Allies and enemies by team: each player has exactly one ally.
        for (int p = 0; p < kEightPlayers; ++p) {
            int allies = 0;
            for (int q = 0; q < kEightPlayers; ++q) allies += q != p && P(q).iTeamId == P(p).iTeamId ? 1 : 0;
            if (allies != 1) return LabFormat("player %.0f has %.0f allies, not one", p, allies);
        }
        return {};
    }

    std::string CheckKeyBodies() const {
        if (keys.size() != static_cast<size_t>(kEightPlayers)) return "the home ports were not placed";
        for (int p = 0; p < kEightPlayers; ++p) {
            cssBodyTransform* key = keys[static_cast<size_t>(p)].pGet();
            if (!key || P(p).prGetKeyBody() != key)
                return LabFormat("player %.0f's key body is not the last matching home port of the list", p);
            if (!P(p).prSatellites.bContains(key) || !P(p).bHoldsBody(key))
                return LabFormat("player %.0f's key body is not in its satellites and bodies", p);
            if (!(key->dwBodyFlags & kBodyFlagKeyBody)) return LabFormat("player %.0f's key body has no mark", p);
        }
        return {};
    }

    std::string CheckStarterShips() const {
        for (int p = 0; p < kEightPlayers; ++p) {
            const int expected = p == 6 ? 0 : 1;
            if (aiStarter[p] != expected)
                return LabFormat("player %.0f's starter ship call said %.0f, not %.0f", p, aiStarter[p], expected);
            cssBodyTransform* builder =
                made.size() == static_cast<size_t>(kEightPlayers) ? made[static_cast<size_t>(p)].pGet() : nullptr;
            if (p == 6) {
                if (builder || aiStarterEvents[p] != 0) return "player 6 got a starter ship beside player 7's shipyard";
                continue;
            }
            if (!builder || builder->bDestroyed) return LabFormat("player %.0f's starter ship is gone", p);
            if (builder->iGetUnitType() != kBuilderTypes[P(p).iRaceId] || builder->iOwner != p)
                return LabFormat("player %.0f's starter ship is not its builder", p);
            if (aiBerthMiss[p] > 1) return LabFormat("player %.0f's builder started %.0f thousandths off its berth", p, aiBerthMiss[p]);
            if (!aiUnderConstruction[p]) return LabFormat("player %.0f's builder did not start under construction", p);
            if (aiStarterEvents[p] != 1)
                return LabFormat("player %.0f's builder came with %.0f events 13, not one", p, aiStarterEvents[p]);
            if (!builder->prFindMission(MISSION_COLOCATE)) return LabFormat("player %.0f's builder left its key body", p);
            if (!P(p).prShips.bContains(builder)) return LabFormat("player %.0f's builder is not in its ships", p);
        }
        return {};
    }

    std::string Check(int ticks) const override {
        if (std::string a = audit.Check(); !a.empty()) return a;
        if (ticks > kRelationsTick)
            if (std::string r = CheckRelations(); !r.empty()) return r;
        if (ticks > kKeyBodiesTick)
            if (std::string r = CheckKeyBodies(); !r.empty()) return r;
        if (ticks > kStarterTick)
            if (std::string r = CheckStarterShips(); !r.empty()) return r;
        return {};
    }

    SavedWorldCatalogue Catalogue() const {
        SavedWorldCatalogue c;
        c.models = {&models.marker, &models.keyport, models.builderBody.get()};
        c.unitTypes = {const_cast<cssUnitType*>(&marker.type),        const_cast<cssUnitType*>(&keyTypes[0].type),
                       const_cast<cssUnitType*>(&keyTypes[1].type),   const_cast<cssUnitType*>(&plainTypes[0].type),
                       const_cast<cssUnitType*>(&plainTypes[1].type), const_cast<cssUnitType*>(&builders[0].type),
                       const_cast<cssUnitType*>(&builders[1].type)};
        return c;
    }
    bool bSave(cssStream& s) const override {
        if (!Lab_bSaveWorld(s, world, Catalogue())) return false;
        vSavePlayerRecords(s, world);
        services.vSave(s);
        for (const auto* list : {&markers, &keys, &made}) vSaveBodies(s, *list);
        s << " iSatelliteCounter: " << cssSatellite::iSatelliteCounter << "\n";
        for (cssSatellite* sat : cssSatellite::Satellites()) s << " " << sat->iClassSerial;
        s << "\n";
        vSaveInts(s, " aiStarter:", aiStarter);
        vSaveInts(s, " aiBerthMiss:", aiBerthMiss);
        vSaveInts(s, " aiUnderConstruction:", aiUnderConstruction);
        vSaveInts(s, " aiStarterEvents:", aiStarterEvents);
        s << " iAuditTick: " << audit.iTick << "\n";
        return !s.bWriteFailed();
    }
    bool bLoad(cssStream& s) override {
        markers.clear();
        keys.clear();
        made.clear();
        world.vClear();
        if (!Lab_bLoadWorld(s, world, Catalogue())) return false;
        if (!bLoadPlayerRecords(s, world) || !services.bLoad(s)) return false;
        for (auto* list : {&markers, &keys, &made})
            if (!bLoadBodies(s, *list, kEightPlayers)) return false;
        s >> cssSatellite::iSatelliteCounter;
        for (cssSatellite* sat : cssSatellite::Satellites()) s >> sat->iClassSerial;
        vLoadInts(s, aiStarter);
        vLoadInts(s, aiBerthMiss);
        vLoadInts(s, aiUnderConstruction);
        vLoadInts(s, aiStarterEvents);
        s >> audit.iTick;
        if (s.bFailed()) return false;
        Lab_vQueueUnheldDestroyed();
        return true;
    }
};

// --- capture: a long battle whose ships change hands -------------------------------------------

constexpr int kCapturePlayers = 4;
constexpr int kFirstCapture = 60;
constexpr int kCaptureEvery = 97;
constexpr int kCapturedEvent = 18;

class CaptureScenario : public LabScenarioGround, public LabScenario {
public:
    BattleScenario battle;
    LabPlayerServices services{battle.world};
    qel::Installed<PlayerServices>::Scope servicesScope{&services};
    AuditWatch audit;
    int32_t iCaptures = 0, iNoneToTake = 0;
    // The first capture that did not do what the players' capture call
    // promises: its tick and what was wrong.
    int32_t iFaultTick = -1, iFault = 0;

    enum Fault : int32_t {
        FAULT_NONE,
        FAULT_OWNER,
        FAULT_TEAM,
        FAULT_TAKER_LISTS,
        FAULT_OLD_LISTS,
        FAULT_COUNTS,
        FAULT_COMPUTER,
        FAULT_EVENT,
    };

    CaptureScenario() : LabScenarioGround(41), battle(kCapturePlayers, 10, 2, 1500.0f, 41) {
        battle.bReplaceLosses = true;
    }

    cssPlayer& P(int p) const { return battle.world.players[p]; }
    WorldHarness& World() override { return battle.world; }
    void vTick() override {
        const int now = battle.world.iUpdateCounter;
        if (now >= kFirstCapture && (now - kFirstCapture) % kCaptureEvery == 0) vCapture(now);
        battle.vTick();
    }
    void vObserve(int ticks) override { audit.vAfterTick(ticks); }

    // Capture k: player k % 4 takes the newest living ship of the player
    // one, two or three seats on (turning with k / 4).
    void vCapture(int now) {
        const int k = iCaptures + iNoneToTake;
        const int taker = k % kCapturePlayers;
        const int victim = (taker + 1 + (k / kCapturePlayers) % (kCapturePlayers - 1)) % kCapturePlayers;
        cssShip* body = nullptr;
        for (size_t i = battle.ships.size(); i-- > 0 && !body;) {
            cssShip* s = battle.pShip(i);
            if (s && s->iOwner == victim && s->pComputer) body = s;
        }
        if (!body) {
            ++iNoneToTake;
            return;
        }
        cssPlayer& to = P(taker);
        cssPlayer& from = P(victim);
        const int captured = to.shipsCaptured, lost = from.iShipsDestroyed;
        const size_t events = battle.world.players.events.size();
        to.vCaptureBody(body);
        ++iCaptures;
        Fault fault = FAULT_NONE;
        if (body->iOwner != taker) fault = FAULT_OWNER;
        else if (body->iTeamId != to.iTeamId) fault = FAULT_TEAM;
        else if (!to.bHoldsBody(body) || !to.prShips.bContains(body)) fault = FAULT_TAKER_LISTS;
        else if (from.bHoldsBody(body) || from.prShips.bContains(body)) fault = FAULT_OLD_LISTS;
        else if (to.shipsCaptured != captured + 1 || from.iShipsDestroyed != lost + 1) fault = FAULT_COUNTS;
        else if (body->pComputer->iCapture != 1 || body->pComputer->fCaptureAmount != 100.0f) fault = FAULT_COMPUTER;
        else {
            int posted = 0;
            for (size_t i = events; i < battle.world.players.events.size(); ++i) {
                const PostedEvent& e = battle.world.players.events[i];
                posted += e.iEvent == kCapturedEvent && e.iPlayer == taker && e.pBody == body ? 1 : 0;
            }
            if (posted != 1) fault = FAULT_EVENT;
        }
        if (fault != FAULT_NONE && iFaultTick < 0) {
            iFaultTick = now;
            iFault = fault;
        }
    }

    std::string Check(int ticks) const override {
        if (!sGroundProblem().empty()) return sGroundProblem();
        if (std::string a = audit.Check(); !a.empty()) return a;
        static const char* const kFaults[] = {
            "",
            "the captured ship has not the taker as owner",
            "the captured ship is not on the taker's team",
            "the captured ship is not in the taker's lists",
            "the captured ship is still in its old owner's lists",
            "the capture and loss counts did not grow by one",
            "the captured ship's computer is not marked captured",
            "the capture did not post one event 18 for the taker",
        };
        if (iFaultTick >= 0)
            return LabFormat("capture at tick %.0f: ", iFaultTick) +
                   (iFault >= 0 && iFault < static_cast<int32_t>(std::size(kFaults)) ? kFaults[iFault] : "?");
        const int due = ticks > kFirstCapture ? (ticks - kFirstCapture - 1) / kCaptureEvery + 1 : 0;
        if (iCaptures + iNoneToTake != due)
            return LabFormat("%.0f captures were tried, not %.0f", iCaptures + iNoneToTake, due);
        if (ticks >= 1000 && iCaptures < due / 2) return LabFormat("only %.0f of %.0f captures found a ship", iCaptures, due);
        int captured = 0;
        for (int p = 0; p < kCapturePlayers; ++p) captured += P(p).shipsCaptured;
        if (captured != iCaptures) return LabFormat("the players count %.0f captures, not %.0f", captured, iCaptures);
        return {};
    }

    bool bSave(cssStream& s) const override {
        if (!Lab_bSaveBattle(s, battle)) return false;
        vSavePlayerRecords(s, battle.world);
        s << " iCaptures: " << iCaptures << " iNoneToTake: " << iNoneToTake << " iFaultTick: " << iFaultTick
          << " iFault: " << iFault << " iAuditTick: " << audit.iTick << "\n";
        return !s.bWriteFailed();
    }
    bool bLoad(cssStream& s) override {
        if (!Lab_bLoadBattle(s, battle)) return false;
        if (!bLoadPlayerRecords(s, battle.world)) return false;
        s >> iCaptures >> iNoneToTake >> iFaultTick >> iFault >> audit.iTick;
        if (s.bFailed() || iCaptures < 0 || iNoneToTake < 0) return false;
        Lab_vQueueUnheldDestroyed();
        return true;
    }
};

// --- events: the alert lines and voices the players' events decide -----------------------------

constexpr int kEventPlayerCount = 4;
constexpr int kUnderAttack = 38;
constexpr int kCloakDisrupted = 62;
constexpr int kResearchComplete = 14;
constexpr int kShipIncorporated = 19;
constexpr int kSpyReport = 42;
constexpr const char* kSpyReportText = "Spy report: the enemy builds";
constexpr int kUnderAttackTicks[3] = {5, 600, 2200};
constexpr int kCloakTicks[3] = {10, 50, 200};
constexpr int kResearchTicks[3] = {20, 60, 130};
constexpr int kSpyTick = 30;
constexpr int kFloodFirst = 100, kFloodLast = 179;        // player 2, every tick
constexpr int kSwitchFirst = 280, kSwitchLast = 419;      // player 3, every tick
constexpr int kMessagesOff = 300, kMessagesOn = 400;      // the switch off in [300, 400)
constexpr int kEventsTicks = 3500;

// The events' host of the scenario: four players seen by player 0, the
// world's tick as both clocks, the "Messages" switch as the scenario sets
// it, an interface there, voices counted. While a load rebuilds the lines
// it answers the saved clocks instead and stays silent. Only the voices of
// the scenario's own posts count (the world's bodies post through the
// program's events, which reach this host too).
class LabEventsHost : public GameEventsHost {
public:
    explicit LabEventsHost(WorldHarness& world) : m_World(world) {}
    bool bMessages = true;
    int32_t iVoices = 0;
    bool bRestoring = false;
    int iRestoreFrame = 0, iRestoreUpdate = 0;
    uint32_t uRestoreTicks = 0;
    bool bRestoreLines = true;
    bool bCounting = false;

    int iPlayerCount() override { return kEventPlayerCount; }
    int iViewingPlayer() override { return 0; }
    int iPlayerRace(int player) override { return player % 2; }
    int iRenderFrame() override { return bRestoring ? iRestoreFrame : m_World.iUpdateCounter; }
    int iUpdateCounter() override { return bRestoring ? iRestoreUpdate : m_World.iUpdateCounter; }
    uint32_t uTickCount() override {
        return bRestoring ? uRestoreTicks : static_cast<uint32_t>(m_World.iUpdateCounter) * 16u;
    }
    bool bMessagesOn() override { return bRestoring ? bRestoreLines : bMessages; }
    bool bInterfaceExists() override { return true; }
    bool bVoiceAllowed() override { return !bRestoring; }
    void vPlayVoice(int, int) override {
        if (bCounting) ++iVoices;
    }

private:
    WorldHarness& m_World;
};

class EventsScenario : public LabScenario {
public:
    // The world's shared objects before anything else: the world is a
    // scenario's, under the sky of the loaded world definition.
    LabGameObjects objects{19};
    ArmedTypes types;
    WorldHarness world;
    LabEventsHost host{world};
    qel::Installed<GameEventsHost>::Scope hostScope{&host};
    cssGameEvents events;
    std::vector<BodyKeep> ships;
    // What the events decided, counted as the scenario posted: posts, lines
    // stored, posts that made no line (with the switch on, and off), a
    // "Cloaking Disrupted" too soon (answered with the earlier frame), lines
    // dropped from a full list, lines expired.
    int32_t iPosted = 0, iStored = 0, iThrottled = 0, iSwitchedOff = 0, iTooSoon = 0, iDropped = 0, iExpired = 0;
    int32_t aiUnderAttack[3] = {-1, -1, -1}, aiCloak[3] = {-1, -1, -1};
    // Player 2's list once its flood ended: its length and its oldest line's tick.
    int32_t iFloodLines = -1, iFloodOldest = -1;

    EventsScenario() : world(kEventPlayerCount, 19, WorldHarness::ScenarioWorld{}) {
        Lab_vNumberBodiesFromStart();
        world.bFeedSound = false;
        for (int p = 0; p < kEventPlayerCount; ++p) {
            const D3DVECTOR at(400.0f * static_cast<float>(p), 0.0f, 0.0f);
            cssShip* s = world.pAddShip(&types.fighterModel, &types.fighter.type, p, at, at + D3DVECTOR(0, 0, 1));
            vKeep(ships, s);
        }
    }
    ~EventsScenario() override {
        events.vClear();
        ships.clear();
        world.vClear();
    }
    WorldHarness& World() override { return world; }

    int iLines() const {
        int n = 0;
        for (int p = 0; p < kEventPlayerCount; ++p) n += events.iLineCount(p);
        return n;
    }
    // One post through the events, tallied by what it did to the lines.
    int iPost(int type, int player, cssBodyTransform* body) {
        const int before = events.iLineCount(player);
        host.bCounting = true;
        const int answer = events.iPostEvent(type, player, body);
        host.bCounting = false;
        const int after = events.iLineCount(player);
        ++iPosted;
        const int stored = type == kCloakDisrupted && answer > 1 ? 0 : answer;
        iStored += stored;
        if (type == kCloakDisrupted && answer > 1) ++iTooSoon;
        else if (stored == 0 && host.bMessages) ++iThrottled;
        else if (stored == 0) ++iSwitchedOff;
        if (stored > 0 && after == before) iDropped += stored;
        return answer;
    }
    static int iIndexOf(const int (&ticks)[3], int now) {
        for (int i = 0; i < 3; ++i)
            if (ticks[i] == now) return i;
        return -1;
    }

    void vTick() override {
        const int now = world.iUpdateCounter;
        host.bMessages = now < kMessagesOff || now >= kMessagesOn;
        if (const int i = iIndexOf(kUnderAttackTicks, now); i >= 0)
            aiUnderAttack[i] = iPost(kUnderAttack, 0, ships[0].pGet());
        if (const int i = iIndexOf(kCloakTicks, now); i >= 0) aiCloak[i] = iPost(kCloakDisrupted, 1, ships[1].pGet());
        if (iIndexOf(kResearchTicks, now) >= 0) iPost(kResearchComplete, 0, nullptr);
        if (now >= kFloodFirst && now <= kFloodLast) iPost(kShipIncorporated, 2, ships[2].pGet());
        if (now >= kSwitchFirst && now <= kSwitchLast) iPost(kShipIncorporated, 3, ships[3].pGet());
        if (now == kSpyTick) {
            ++iPosted;
            iStored += events.iPostText(kSpyReport, kSpyReportText, 3, 0);
        }
        if (now == kFloodLast) {
            iFloodLines = events.iLineCount(2);
            const stcGameEvent* oldest = events.pLine(2, iFloodLines - 1);
            iFloodOldest = oldest ? oldest->iUpdate : -1;
        }
        const int before = iLines();
        events.vExpireEvents();
        iExpired += before - iLines();
        world.vTick();
    }

    // The tallies a run of this many ticks ends with.
    std::string Check(int ticks) const override {
        if (!objects.sProblem().empty()) return objects.sProblem();
        const auto passed = [&](int tick) { return ticks > tick; };
        for (int p = 0; p < kEventPlayerCount; ++p)
            if (events.iLineCount(p) > kEventLines) return LabFormat("player %.0f holds %.0f lines", p, events.iLineCount(p));
        // "Under Attack!" of one owner: a second one 595 frames on makes no
        // line, a third 1,600 frames on does.
        const int32_t attack[3] = {1, 0, 1};
        for (int i = 0; i < 3; ++i)
            if (passed(kUnderAttackTicks[i]) && aiUnderAttack[i] != attack[i])
                return LabFormat("\"Under Attack!\" %.0f stored %.0f lines, not %.0f", i + 1, aiUnderAttack[i], attack[i]);
        // "Cloaking Disrupted" 40 frames after the first answers the first's frame.
        const int32_t cloak[3] = {1, kCloakTicks[0], 1};
        for (int i = 0; i < 3; ++i)
            if (passed(kCloakTicks[i]) && aiCloak[i] != cloak[i])
                return LabFormat("\"Cloaking Disrupted\" %.0f answered %.0f, not %.0f", i + 1, aiCloak[i], cloak[i]);
        // Voices: the first "Under Attack!" and the first "Research Complete";
        // a repeat within 100 frames of the last post is silent (the second
        // research is 40 frames on, the third 70 after the second), and the
        // third "Under Attack!" is 1,600 frames after the second.
        const int32_t voices = (passed(5) ? 1 : 0) + (passed(20) ? 1 : 0) + (passed(2200) ? 1 : 0);
        if (host.iVoices != voices) return LabFormat("%.0f voice alerts, not %.0f", host.iVoices, voices);
        // The full list keeps its 50 newest lines.
        if (passed(kFloodLast) && (iFloodLines != kEventLines || iFloodOldest != kFloodLast - kEventLines + 1))
            return LabFormat("the flooded list holds %.0f lines from tick %.0f", iFloodLines, iFloodOldest);
        if (ticks < kEventsTicks) return {};
        // The whole run: 3 + 3 + 3 + 80 + 140 posts and a spy report.
        const struct {
            const char* what;
            int32_t seen, expected;
        } tallies[] = {
            {"posts", iPosted, 230},
            {"lines stored", iStored, 3 + 2 + 2 + 80 + 40 + 1},
            {"posts throttled", iThrottled, 1},
            {"posts with the switch off", iSwitchedOff, 100},
            {"cloaking posts too soon", iTooSoon, 1},
            {"lines dropped from the full list", iDropped, 30},
            // Each line leaves 3,001 ticks after it came, one per player and
            // tick; the spy report and the last "Under Attack!" stay.
            {"lines expired", iExpired, 1 + 3 + 2 + 50 + 40},
            {"lines left", iLines(), 2},
        };
        for (const auto& t : tallies)
            if (t.seen != t.expected) return LabFormat("%.0f ", t.seen) + t.what + LabFormat(", not %.0f", t.expected);
        const stcGameEvent* spy = events.pLine(3, 0);
        if (!spy || spy->iType != kSpyReport || spy->iUpdate != -1) return "the spy report did not stay";
        return {};
    }

    SavedWorldCatalogue Catalogue() const {
        const EffectModels& fx = SharedEffectModels();
        SavedWorldCatalogue c;
        c.models = {&types.fighterModel, &types.destroyerModel, &fx.beam, &fx.shield, &fx.explosion, &fx.impact};
        c.unitTypes = {const_cast<cssUnitType*>(&types.fighter.type), const_cast<cssUnitType*>(&types.destroyer.type)};
        return c;
    }
    bool bSave(cssStream& s) const override {
        if (!Lab_bSaveWorld(s, world, Catalogue())) return false;
        vSaveBodies(s, ships);
        // The lines, oldest first, and the last post of every player and type.
        for (int p = 0; p < kEventPlayerCount; ++p) {
            s << " nbLines: " << static_cast<int32_t>(events.iLineCount(p)) << "\n";
            for (int i = events.iLineCount(p); i-- > 0;) {
                const stcGameEvent* l = events.pLine(p, i);
                s << " " << int32_t{l->iType} << " " << Lab_iBodyIndex(l->prBody.pGet()) << " " << int32_t{l->iValue}
                  << " " << int32_t{l->iUpdate} << " " << l->dwTickCount << "\n";
            }
        }
        std::vector<int32_t> posts;
        for (int p = 0; p < kEventPlayerCount; ++p)
            for (int t = 0; t < kEventTypes; ++t)
                if (events.iLastPost(p, t) != 0) posts.insert(posts.end(), {p, t, events.iLastPost(p, t)});
        s << " nbLastPosts: " << static_cast<int32_t>(posts.size() / 3);
        for (int32_t v : posts) s << " " << v;
        s << "\n";
        s << " iPosted: " << iPosted << " iStored: " << iStored << " iThrottled: " << iThrottled
          << " iSwitchedOff: " << iSwitchedOff << " iTooSoon: " << iTooSoon << " iDropped: " << iDropped
          << " iExpired: " << iExpired << " iVoices: " << host.iVoices << " iFlood: " << iFloodLines << " "
          << iFloodOldest << "\n";
        vSaveInts(s, " aiUnderAttack:", aiUnderAttack);
        vSaveInts(s, " aiCloak:", aiCloak);
        return !s.bWriteFailed();
    }
    // The lines come back through the events' own store (oldest first, with
    // the saved clocks answered), the last posts through posts that store
    // no line; the host stays silent meanwhile.
    bool bLoad(cssStream& s) override {
        ships.clear();
        events.vClear();
        world.vClear();
        if (!Lab_bLoadWorld(s, world, Catalogue())) return false;
        if (!bLoadBodies(s, ships, kEventPlayerCount)) return false;
        host.bRestoring = true;
        bool ok = true;
        for (int p = 0; p < kEventPlayerCount && ok; ++p) {
            int32_t n = 0;
            s >> n;
            if (s.bFailed() || n < 0 || n > kEventLines) ok = false;
            for (int32_t i = 0; i < n && ok; ++i) {
                int32_t type = -1, body = -1, value = 0, update = 0;
                uint32_t stamp = 0;
                s >> type >> body >> value >> update >> stamp;
                if (s.bFailed() || type < 0 || type >= kEventTypes) {
                    ok = false;
                    break;
                }
                host.bRestoreLines = true;
                host.iRestoreUpdate = update;
                host.uRestoreTicks = stamp;
                const bool text = type == kSpyReport;
                ok = events.iAddRecord(p, type, Lab_pBodyAt(body), text ? kSpyReportText : nullptr, value) == 1;
            }
        }
        int32_t posts = 0;
        if (ok) s >> posts;
        if (s.bFailed() || posts < 0 || posts > kEventPlayerCount * kEventTypes) ok = false;
        for (int32_t i = 0; i < posts && ok; ++i) {
            int32_t p = -1, type = -1, frame = 0;
            s >> p >> type >> frame;
            if (s.bFailed() || p < 0 || p >= kEventPlayerCount || type < 0 || type >= kEventTypes) {
                ok = false;
                break;
            }
            host.bRestoreLines = false;
            host.iRestoreFrame = frame;
            events.iPostEvent(type, p, nullptr);
        }
        host.bRestoring = false;
        host.bRestoreLines = true;
        if (!ok) return false;
        s >> iPosted >> iStored >> iThrottled >> iSwitchedOff >> iTooSoon >> iDropped >> iExpired >> host.iVoices >>
            iFloodLines >> iFloodOldest;
        vLoadInts(s, aiUnderAttack);
        vLoadInts(s, aiCloak);
        if (s.bFailed()) return false;
        Lab_vQueueUnheldDestroyed();
        return true;
    }
};

}  // namespace

std::unique_ptr<LabScenario> LabMakePlayersEight() { return std::make_unique<PlayersEightScenario>(); }
std::unique_ptr<LabScenario> LabMakeCapture() { return std::make_unique<CaptureScenario>(); }
std::unique_ptr<LabScenario> LabMakeEvents() { return std::make_unique<EventsScenario>(); }
