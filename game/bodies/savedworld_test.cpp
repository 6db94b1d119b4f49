// A world in the middle of a battle saved through every body's own save
// slot, loaded by the saved-world loader into a fresh world and saved again.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "game/bodies/beam.h"
#include "game/bodies/blaster.h"
#include "game/bodies/effectbodies.h"
#include "game/bodies/energysphere.h"
#include "game/bodies/envbodies.h"
#include "game/bodies/fogfactors.h"
#include "game/bodies/missile.h"
#include "game/bodies/orbitgroup.h"
#include "game/bodies/portal.h"
#include "game/bodies/servers.h"
#include "game/bodies/formation.h"
#include "game/bodies/testing/asteroidmodels.h"
#include "game/bodies/testing/effectmodels.h"
#include "game/bodies/weapons.h"
#include "game/foundation/qelstream.h"
#include "game/foundation/reference.h"
#include "game/world/testing/battle.h"
#include "game/world/testing/carrierworld.h"
#include "game/world/testing/savedworld.h"
#include "game/world/testing/worldharness.h"
#include "game/world/worldbodylist.h"

namespace {

// A capital ship with one beam mount.
struct Beamer {
    cssWeaponStats row;
    TestUnitType type{SHIP_CAPITAL, DESTROYER, 4000.0f, 4.0f, 2.5f, 6.0f, 8.0f};
    cssBodyModel model;
    Beamer() {
        vSetWeaponRow(row, "BEAM", WEAPON_BEAM, 10.0f, 0.01f, 0.05f);
        row.fMaxRange = 3000.0f;
        model.name = "beamer";
        model.fRadius = 20.0f;
        model.nodes = {MakeNode("GUN01", MESHALIAS_TRANSFORM, {-0.2f, -0.2f, 0.0f}, {0.2f, 0.2f, 1.0f})};
        type.type.aWeaponSlots[0].pWeapon = &row;
    }
};

// The energy sphere's model: one "BLAS" node that is both a frame
// animation and a see-through part.
const cssBodyModel& SphereModel() {
    static const cssBodyModel model = [] {
        cssBodyModel m;
        m.name = "esphere";
        m.nodes = {MakeNode("BLAS01", MESHALIAS_HOLDER, {-1, -1, 0}, {1, 1, 0})};
        m.nodes[0].aiHeldTypes = {MESHALIAS_UV, MESHALIAS_TRANSLUSCENT};
        return m;
    }();
    return model;
}

SavedWorldCatalogue Catalogue(ArmedTypes& armed, Beamer& beamer) {
    const EffectModels& fx = SharedEffectModels();
    SavedWorldCatalogue c;
    c.models = {&armed.fighterModel, &armed.destroyerModel, &beamer.model, &fx.beam, &fx.shield, &fx.explosion,
                &fx.impact, &SphereModel()};
    c.unitTypes = {&armed.fighter.type, &armed.destroyer.type, &beamer.type.type};
    return c;
}

// A body's record as a saved world writes it: its head, then its own save.
std::string sBodyRecord(const SavedWorldCatalogue& catalogue, cssBodyTransform* body, bool compact) {
    cssStream out(1 << 16);
    out.bOpen(compact ? STREAM_COMPACT : 0, nullptr, STREAM_SEPARATORS);
    World_vWriteBodyHead(out, catalogue, body);
    body->vDump(out);
    return sStreamWritten(out);
}

// The model at `by` times its size, under the same name (the definitions
// load one model file at several scales so).
cssBodyModel Scaled(const cssBodyModel& from, float by) {
    cssBodyModel m = from;
    m.fRadius *= by;
    for (BodyNode& n : m.nodes) {
        n.rMin = n.rMin * by;
        n.rMax = n.rMax * by;
    }
    return m;
}

// A missile that ended keeps the blast's size as its radius while something
// still holds it; a load takes the radius from its size again.
int iEndedMissilesHeld() {
    int n = 0;
    for (const cssBodyTransform* t : cssBodyTransform::AllBodyTransforms())
        n += t->iTransformType == TRANSFORMTYPE_MISSILE && t->bDestroyed ? 1 : 0;
    return n;
}

int iCount(int kind) {
    int n = 0;
    for (const cssBodyTransform* t : cssBodyTransform::AllBodyTransforms())
        n += t->iTransformType == kind && !t->bDestroyed ? 1 : 0;
    return n;
}

struct Saved {
    std::string compact, text;
};

// Fights until bolts, missiles, beams and shield flashes are all in flight.
Saved SaveMidBattle() {
    BattleScenario battle(2, 5, 2, 900.0f, 11);
    Beamer beamer;
    cssShip* beamShip = battle.world.pAddShip(&beamer.model, &beamer.type.type, 1, {0, 0, 300}, {0, 0, 0});
    SavedWorldCatalogue catalogue = Catalogue(battle.types, beamer);
    for (int t = 0; t < 3000; ++t) {
        battle.vTick();
        cssBodyTransform* target = nullptr;
        for (size_t i = 0; i < battle.ships.size() && !target; ++i)
            if (cssShip* s = battle.pShip(i); s && s->iOwner == 0) target = s;
        if (!beamShip->bDestroyed && target && !beamShip->pWeapon->ppLiveShots[0].get())
            beamShip->pWeapon->vFire(0, beamShip, target, -1);
        if (t > 50 && iCount(TRANSFORMTYPE_BLASTER) > 0 && iCount(TRANSFORMTYPE_MISSILE) > 0 &&
            iCount(TRANSFORMTYPE_BEAM) > 0 && iCount(TRANSFORMTYPE_SHIELD) > 0 && iEndedMissilesHeld() == 0)
            break;
    }
    EXPECT_GT(iCount(TRANSFORMTYPE_BLASTER), 0);
    EXPECT_GT(iCount(TRANSFORMTYPE_MISSILE), 0);
    EXPECT_GT(iCount(TRANSFORMTYPE_BEAM), 0);
    EXPECT_GT(iCount(TRANSFORMTYPE_SHIELD), 0);
    // An energy sphere grows around a ship that lives.
    for (size_t i = 0; i < battle.ships.size(); ++i)
        if (cssShip* s = battle.pShip(i)) {
            new cssEnergySphere(&SphereModel(), nullptr, s->iOwner, s, 1.0f, 0.0f, 200.0f, 1.01f, D3DVECTOR(0, 0, 0));
            break;
        }
    EXPECT_GT(iCount(TRANSFORMTYPE_ENERGYSPHERE), 0);
    Saved saved{SaveWorld(catalogue, true), SaveWorld(catalogue, false)};
    return saved;
}

TEST(SavedWorld, AMidBattleWorldLoadsThroughEveryClassAndSavesAgainByteForByte) {
    const Saved saved = SaveMidBattle();
    // The records carry their labels and every class wrote its own part.
    for (const char* label : {" prSpecialRef: ", " fTravelledDistance: ", " fBeamRadius: ", " rStartSpeed: ",
                              " rPosOffset: ", " iFogowar: ", " BodyId: ", " afPowerUpBonus: ", " parent: "})
        EXPECT_NE(saved.text.find(label), std::string::npos) << label;
    for (bool compact : {false, true}) {
        const std::string& data = compact ? saved.compact : saved.text;
        ArmedTypes armed;
        Beamer beamer;
        SavedWorldCatalogue catalogue = Catalogue(armed, beamer);
        WorldHarness world(2, 99);
        ASSERT_TRUE(bLoadWorld(data, catalogue, compact)) << (compact ? "compact" : "text");
        const std::string again = SaveWorld(catalogue, compact);
        EXPECT_EQ(again.size(), data.size()) << (compact ? "compact" : "text");
        if (again != data) {
            size_t k = 0;
            while (k < data.size() && k < again.size() && data[k] == again[k]) ++k;
            const size_t head = compact ? std::string::npos : data.rfind(" Kind: ", k);
            if (!compact) {
                size_t n = 0, at = 0;
                while ((at = data.find("MissionNumber:", at)) != std::string::npos && at < k) ++n, ++at;
                std::vector<size_t> heads;
                for (at = 0; (at = data.find(" Kind: ", at)) != std::string::npos; ++at) heads.push_back(at);
                if (n > 0 && n - 1 < heads.size()) ADD_FAILURE() << "queue of " << data.substr(heads[n - 1], 60);
            }
            ADD_FAILURE() << (compact ? "compact" : "text") << ": first difference at " << k << " in "
                          << (head == std::string::npos ? std::string() : data.substr(head, 60)) << ": \""
                          << data.substr(k > 60 ? k - 60 : 0, 160) << "\" vs \""
                          << again.substr(k > 60 ? k - 60 : 0, 160) << "\"";
        }
        world.vClear();
    }
}

TEST(SavedWorld, AShotWhoseRangeIsNoNumberIsRefused) {
    WorldHarness world(2);
    ArmedTypes armed;
    Beamer beamer;
    SavedWorldCatalogue catalogue = Catalogue(armed, beamer);
    auto* missile = new cssMissile(nullptr, nullptr, 0, nullptr, 0, 0, 0, 0, 0, 1, nullptr, -1);
    std::string text = SaveWorld(catalogue, false);
    missile->bDestroy(true);
    world.vClear();
    const size_t at = text.find(" fMaxDistance: ");
    ASSERT_NE(at, std::string::npos);
    const size_t end = text.find(' ', at + std::strlen(" fMaxDistance: "));
    text.replace(at, end - at, " fMaxDistance: nan");
    WorldHarness again(2);
    EXPECT_FALSE(bLoadWorld(text, catalogue, false));
    again.vClear();
}

// The ids of a carrier's door formations in the order of the list of bodies,
// with their update levels and the ids of their members.
struct DoorFormationsSeen {
    std::vector<int32_t> ids, levels, members;
};
DoorFormationsSeen SeeDoorFormations(const cssBodyDoor& door) {
    DoorFormationsSeen seen;
    for (cssBodyTransform* b : cssBodyTransform::AllBodyTransforms())
        for (int i = 0; i < door.iDockFormationCount(); ++i)
            if (door.pGetDockFormation(i) == b) {
                const auto* f = static_cast<const cssFormation*>(b);
                seen.ids.push_back(f->iBodyTransformId);
                seen.levels.push_back(f->iListLevel);
                for (const cssBodyTransform* m : f->pGetMembers()) seen.members.push_back(m ? m->iBodyTransformId : -1);
                seen.members.push_back(-2);
            }
    return seen;
}

// A carrier makes its door formations again when it loads, in its own order;
// attaching them behind the carrier had changed that order. Each comes back
// with its own members, its place in the list and its level.
TEST(SavedWorld, ACarriersDoorFormationsComeBackWithTheirMembersPlacesAndLevels) {
    for (const bool compact : {true, false}) {
        CarrierWorld w(CarrierSpecOf(3, 0, 0, 0, 0));
        ASSERT_NE(w.door, nullptr);
        ASSERT_EQ(w.door->iDockFormationCount(), 3);
        cssShip* fighter = w.Fighter(D3DVECTOR(400, 0, 0));
        ASSERT_TRUE(w.door->pGetDockFormation(1)->bAddMember(fighter));
        // Attached behind the carrier in the list's order, as their update
        // does (in the world body list, one level below the carrier).
        auto& all = cssBodyTransform::AllBodyTransforms();
        const std::vector<cssBodyTransform*> walk = all;
        for (cssBodyTransform* b : walk)
            for (int i = 0; i < 3; ++i)
                if (w.door->pGetDockFormation(i) == b) {
                    all.erase(std::find(all.begin(), all.end(), b));
                    all.insert(std::find(all.begin(), all.end(), w.carrier) + 1, b);
                    g_pBodyList->iMove(b, w.carrier->iListLevel + 1);
                }
        const DoorFormationsSeen before = SeeDoorFormations(*w.door);
        std::string data;
        cssShip* carrier = w.pSaveAndReload(compact, &data);
        ASSERT_NE(carrier, nullptr) << compact;
        ASSERT_NE(carrier->pDoor, nullptr);
        const DoorFormationsSeen after = SeeDoorFormations(*carrier->pDoor);
        EXPECT_EQ(after.ids, before.ids) << compact;
        EXPECT_EQ(after.levels, before.levels) << compact;
        EXPECT_EQ(after.members, before.members) << compact;
        EXPECT_EQ(SaveWorld(w.Catalogue(), compact), data) << compact;
        w.world.vClear();
    }
}

bool bInItsLevelSegment(const cssBodyTransform* b) {
    for (cssNode* n = g_pBodyList->pLevelHead(b->iListLevel)->pNext; n && n->pData; n = n->pNext)
        if (n->pData == b) return true;
    return false;
}

// A body read on its own (as a movie script's environment is) joins the
// world's list where it was made, then takes its saved level: it must be
// linked again at that level, where its removal looks for it. Left at the
// level it was made with, its removal missed the entry, which then pointed
// at the deleted body.
TEST(SavedWorld, ABodyReadAloneSitsInTheListAtItsSavedLevel) {
    for (const bool compact : {false, true}) {
        CarrierWorld w(CarrierSpecOf(1, 0, 0, 0, 0));
        ASSERT_NE(w.door, nullptr);
        cssBodyTransform* formation = w.door->pGetDockFormation(0);
        ASSERT_NE(formation, nullptr);
        g_pBodyList->iMove(formation, w.carrier->iListLevel + 3);
        ASSERT_EQ(formation->iListLevel, w.carrier->iListLevel + 3);
        const SavedWorldCatalogue catalogue = w.Catalogue();
        const std::string data = sBodyRecord(catalogue, formation, compact);
        cssStream in(16);
        in.bOpenBuffer(compact ? STREAM_COMPACT : 0, data.data(), data.size(), STREAM_SEPARATORS);
        const int before = g_pBodyList->iCount();
        cssBodyTransform* read = World_pReadBody(in, catalogue, 0, kBodyHeadVersion);
        ASSERT_NE(read, nullptr) << compact;
        EXPECT_EQ(read->iListLevel, formation->iListLevel) << compact;
        EXPECT_TRUE(bInItsLevelSegment(read)) << compact;
        EXPECT_EQ(g_pBodyList->iCount(), before + 1) << compact;
        read->bDestroy(1);
        iFlushDeferredDeletes();
        EXPECT_EQ(g_pBodyList->iCount(), before) << compact;
        w.world.vClear();
    }
}

// The number of links from a body to the top of its parent chain, or -1
// when the chain has not ended after far more links than any formation nests.
int iLinksToTop(const cssBodyTransform* b) {
    for (int links = 0; links < 1000; ++links, b = b->parent.get())
        if (!b->parent.get()) return links;
    return -1;
}

// Each body of the list by the reference a save names it by (kind, id),
// with its parent's.
using NamedLink = std::array<int32_t, 4>;
std::vector<NamedLink> ParentLinks() {
    std::vector<NamedLink> links;
    for (const cssBodyTransform* b : cssBodyTransform::AllBodyTransforms()) {
        const cssObjectRef self = BodyReference(b), up = BodyReference(b->parent.get());
        links.push_back({self.iType, self.iId, up.iType, up.iId});
    }
    return links;
}

void vUnlinkParents() {
    for (cssBodyTransform* b : cssBodyTransform::AllBodyTransforms()) b->parent.vSet(nullptr);
}

// A damaged save whose parent chains close on themselves: two formations
// that name each other, three ships in a ring, and a formation that names
// as its parent the formation it holds as a member; with good links into and
// beside them. The load cuts the link no member list backs, else that of the
// loop's body read last, and keeps every other link; the world it gives
// saves and loads again unchanged.
TEST(SavedWorld, AParentChainClosingOnItselfLosesOneLinkAndTheRestLoads) {
    for (const bool compact : {false, true}) {
        ArmedTypes armed;
        Beamer beamer;
        SavedWorldCatalogue catalogue = Catalogue(armed, beamer);
        std::string data;
        std::vector<NamedLink> expected;
        {
            WorldHarness world(2);
            std::vector<cssShip*> ships;
            for (int i = 0; i < 6; ++i) {
                const D3DVECTOR at(100.0f * static_cast<float>(i), 0, 0);
                ships.push_back(world.pAddShip(&armed.fighterModel, &armed.fighter.type, 0, at, at));
            }
            auto* a = new cssFormation(-1, FORMATION_ARROW, D3DVECTOR(0, 0, 900), D3DVECTOR(0, 0, 1), {}, 0);
            auto* b = new cssFormation(-1, FORMATION_ARROW, D3DVECTOR(0, 0, 950), D3DVECTOR(0, 0, 1), {}, 0);
            a->parent.vSet(b);
            b->parent.vSet(a);
            ships[0]->parent.vSet(a);
            ships[1]->parent.vSet(ships[2]);
            ships[2]->parent.vSet(ships[3]);
            ships[3]->parent.vSet(ships[1]);
            ships[4]->parent.vSet(ships[5]);
            // The held formation is read after its holder: its link closes
            // the loop, but the holder's member list backs it.
            auto* holder = new cssFormation(-1, FORMATION_ARROW, D3DVECTOR(0, 0, 990), D3DVECTOR(0, 0, 1), {}, 0);
            auto* held = new cssFormation(-1, FORMATION_ARROW, D3DVECTOR(0, 0, 990), D3DVECTOR(0, 0, 1), {}, 0);
            ASSERT_TRUE(holder->bAddMember(held));
            ASSERT_EQ(held->pGetParent(), holder);
            holder->parent.vSet(held);
            data = SaveWorld(catalogue, compact);
            expected = ParentLinks();
            const auto& all = cssBodyTransform::AllBodyTransforms();
            const size_t holderAt = static_cast<size_t>(std::find(all.begin(), all.end(), holder) - all.begin());
            ASSERT_LT(holderAt, expected.size());
            expected[holderAt][2] = -1;
            expected[holderAt][3] = -1;
            const std::vector<cssBodyTransform*> read = SavedWorldBodies(false);
            for (std::vector<const cssBodyTransform*> loop :
                 {std::vector<const cssBodyTransform*>{a, b}, {ships[1], ships[2], ships[3]}}) {
                const cssBodyTransform* last = nullptr;
                for (const cssBodyTransform* t : read)
                    if (std::find(loop.begin(), loop.end(), t) != loop.end()) last = t;
                const size_t at = static_cast<size_t>(std::find(all.begin(), all.end(), last) - all.begin());
                ASSERT_LT(at, expected.size());
                expected[at][2] = -1;
                expected[at][3] = -1;
            }
            vUnlinkParents();
            world.vClear();
        }
        WorldHarness world(2);
        ASSERT_TRUE(bLoadWorld(data, catalogue, compact)) << compact;
        for (const cssBodyTransform* t : cssBodyTransform::AllBodyTransforms())
            EXPECT_GE(iLinksToTop(t), 0) << compact << " kind " << t->iTransformType;
        EXPECT_EQ(ParentLinks(), expected) << compact;
        const std::string again = SaveWorld(catalogue, compact);
        vUnlinkParents();
        world.vClear();
        WorldHarness third(2);
        ASSERT_TRUE(bLoadWorld(again, catalogue, compact)) << compact;
        EXPECT_EQ(ParentLinks(), expected) << compact;
        EXPECT_EQ(SaveWorld(catalogue, compact), again) << compact;
        vUnlinkParents();
        third.vClear();
    }
}

TEST(SavedWorld, ClassCountersStartAgainInEveryWorld) {
    for (int round = 0; round < 2; ++round) {
        WorldHarness world(2);
        auto* missile = new cssMissile(nullptr, nullptr, 0, nullptr, 0, 0, 0, 0, 0, 1, nullptr, -1);
        cssBlaster* bolt = cssBodyServer::pSpawnBlaster(0, nullptr, 0, 0, 0, 0, 0, 1, 1.0f, 1.0f, -1);
        cssShield* flash = cssBodyServer::pSpawn(&SharedEffectModels().shield, nullptr, 0, missile, 0, 0, 0,
                                                 nullptr, nullptr);
        EXPECT_EQ(missile->iClassSerial, 0) << round;
        ASSERT_NE(bolt, nullptr);
        EXPECT_EQ(bolt->iClassSerial, 0) << round;
        ASSERT_NE(flash, nullptr);
        EXPECT_EQ(flash->iClassSerial, 0) << round;
        world.vClear();
    }
}

// The limits a ship ran with in the saved tick (a combat speed, a pause's
// turn limits) and its radius come back with it: the next tick's collision
// answer reads them before the ship's own update sets them again.
TEST(SavedWorld, AShipTakesBackTheLimitsAndRadiusItWasSavedWith) {
    ArmedTypes armed;
    Beamer beamer;
    SavedWorldCatalogue catalogue = Catalogue(armed, beamer);
    std::array<std::string, 2> data;
    {
        WorldHarness world(2, 5);
        cssShip* ship = world.pAddShip(&armed.fighterModel, &armed.fighter.type, 0, {0, 0, 0}, {0, 0, 1});
        ship->fTranslationSpeedMax = 0.875f;
        ship->fTranslationAccelMax = 0.125f;
        ship->fRotationSpeedMax = 0.01f;
        ship->fRotationAccelMax = 0.002f;
        ship->fRadiusMax = 33.0f;
        data = {SaveWorld(catalogue, true), SaveWorld(catalogue, false)};
        world.vClear();
    }
    for (bool compact : {true, false}) {
        WorldHarness world(2, 5);
        ASSERT_TRUE(bLoadWorld(data[compact ? 0 : 1], catalogue, compact)) << compact;
        const cssBodyTransform* ship = nullptr;
        for (const cssBodyTransform* t : cssBodyTransform::AllBodyTransforms())
            if (t->iTransformType == TRANSFORMTYPE_SHIP) ship = t;
        ASSERT_NE(ship, nullptr);
        EXPECT_FLOAT_EQ(ship->fTranslationSpeedMax, 0.875f) << compact;
        EXPECT_FLOAT_EQ(ship->fTranslationAccelMax, 0.125f) << compact;
        EXPECT_FLOAT_EQ(ship->fRotationSpeedMax, 0.01f) << compact;
        EXPECT_FLOAT_EQ(ship->fRotationAccelMax, 0.002f) << compact;
        EXPECT_FLOAT_EQ(ship->fRadiusMax, 33.0f) << compact;
        EXPECT_EQ(SaveWorld(catalogue, compact), data[compact ? 0 : 1]) << compact;
        world.vClear();
    }
}

// A running world with a box field of rocks, and a save of a second such
// world damaged at each stage of the load: in its fields, among its bodies,
// in their references and at the world body list, the last thing read. The
// refused load takes back every field and body it made (a field that holds
// rocks too), and once the deletions ran the running world holds what it
// held, its field its own rocks.
TEST(SavedWorld, ARefusedLoadTakesBackItsFieldsAndBodiesAndTheRunningWorldKeepsItsOwn) {
    const int32_t groupCounter = OrbitGroup::s_iCounter;
    const std::vector<OrbitGroup*> groupsAtStart = OrbitGroup::List();
    AsteroidModelTable table;
    WorldHarness world{2, 7};
    auto field = [&table] {
        auto* g = new OrbitGroup();
        g->Params = std::make_unique<OrbitParams>();
        OrbitParams& p = *g->Params;
        p.ast_minx = p.ast_miny = p.ast_minz = -4000.0f;
        p.ast_maxx = p.ast_maxy = p.ast_maxz = 4000.0f;
        p.ast_size_range_min = 0.5f, p.ast_size_range_max = 1.0f;
        for (int i = 0; i < 6; ++i) new cssAsteroid(table.pRow(i % 4), nullptr, g->Params.get(), g);
        return g;
    };
    SavedWorldCatalogue catalogue;
    catalogue.models = table.Models();
    field();
    for (int t = 0; t < 3; ++t) world.vTick();
    const std::string saved = SaveWorld(catalogue, false);
    world.vClear();
    ASSERT_EQ(OrbitGroup::List(), groupsAtStart);
    // The running world.
    OrbitGroup* own = field();
    ASSERT_EQ(own->asteroids.size(), 6u);
    const std::vector<cssBodyTransform*> rocks = own->asteroids;
    world.vTick();
    const std::vector<OrbitGroup*> groups = OrbitGroup::List();
    const std::vector<cssBodyTransform*> bodies = cssBodyTransform::AllBodyTransforms();
    struct Cut {
        const char* after;  // the line after the first one holding this is cut
        const char* stage;
    } cuts[] = {{"Params 1", "a field"}, {" Bodies: ", "the bodies"}, {"ListOrder", "the list"}};
    for (const Cut& c : cuts) {
        SCOPED_TRACE(c.stage);
        const size_t at = saved.find(c.after);
        ASSERT_NE(at, std::string::npos);
        const size_t line = saved.find('\n', at);
        ASSERT_NE(line, std::string::npos);
        // The line after it, cut in its middle.
        size_t end = saved.find('\n', line + 1);
        end = end == std::string::npos ? saved.size() : end;
        EXPECT_FALSE(bLoadWorld(saved.substr(0, line + 1 + (end - line - 1) / 2), catalogue, false));
        iFlushDeferredDeletes();
        EXPECT_EQ(OrbitGroup::List(), groups);
        EXPECT_EQ(cssBodyTransform::AllBodyTransforms(), bodies);
        EXPECT_EQ(own->asteroids, rocks);
    }
    // And somewhere late among the bodies or their references.
    const size_t refs = saved.find(" ListOrder");
    ASSERT_NE(refs, std::string::npos);
    EXPECT_FALSE(bLoadWorld(saved.substr(0, refs * 9 / 10), catalogue, false));
    iFlushDeferredDeletes();
    EXPECT_EQ(OrbitGroup::List(), groups);
    EXPECT_EQ(cssBodyTransform::AllBodyTransforms(), bodies);
    // The world runs on.
    world.vTick();
    EXPECT_EQ(own->asteroids, rocks);
    world.vClear();
    vClearGroupsSince(groupsAtStart);
    OrbitGroup::s_iCounter = groupCounter;
    cssAsteroid::iAsteroidCounter = 0;
}

// A fog's head says whether it travels with the camera: read back, such a
// fog travels with it again (its depth ratio taken from its model as a new
// one does, the view factor set back to 1), and one that stands stays
// standing. A head of version 6, written before the flag, reads as a fog
// that stands; a flag other than 0 or 1 is refused and named.
TEST(SavedWorld, AFogComesBackTravellingWithTheCameraOrStandingAsItWasSaved) {
    WorldHarness world(1);
    cssBodyModel model;
    model.name = "fogshell";
    SavedWorldCatalogue catalogue;
    catalogue.models = {&model};
    struct Case {
        int32_t iAttached;
        int32_t iVersion;
        const char* pcFlag;  // replaces " Attached: 1" or " Attached: 0"; null keeps it
        bool bLoads;
        int32_t iReadAttached;
    };
    const Case cases[] = {
        {1, kBodyHeadVersion, nullptr, true, 1},
        {0, kBodyHeadVersion, nullptr, true, 0},
        {1, 6, "", true, 0},
        {1, kBodyHeadVersion, " Attached: 2", false, 0},
    };
    for (const Case& c : cases) {
        auto* fog = new cssFog(&model, nullptr, D3DVECTOR(0, 0, 0), D3DVECTOR(0, 0, 0), c.iAttached);
        std::string data = sBodyRecord(catalogue, fog, false);
        const std::string flag = c.iAttached ? " Attached: 1" : " Attached: 0";
        const size_t at = data.find(flag);
        ASSERT_NE(at, std::string::npos) << data;
        if (c.pcFlag) data.replace(at, flag.size(), c.pcFlag);
        FogFactors().bSetFactor(0, 4.0f);
        cssStream in(16);
        in.bOpenBuffer(0, data.data(), data.size(), STREAM_SEPARATORS);
        auto* read = dynamic_cast<cssFog*>(World_pReadBody(in, catalogue, 0, c.iVersion));
        EXPECT_EQ(read != nullptr, c.bLoads) << c.iVersion << " " << (c.pcFlag ? c.pcFlag : "");
        if (!c.bLoads) {
            EXPECT_NE(std::string(in.pcFailure()).find("Attached"), std::string::npos) << in.pcFailure();
        } else if (read) {
            EXPECT_EQ(read->bViewAttached, c.iReadAttached);
            EXPECT_EQ(read->fDepthRatio, c.iReadAttached ? fog->fDepthRatio : -1.0f);
            EXPECT_EQ(FogFactors().afFactor[0], c.iReadAttached ? 1.0f : 4.0f);
        }
        FogFactors().vReset();
        world.vClear();
    }
}


// The definitions load one model file at several scales under one name (a
// missile and a torpedo, two shields), and a head names a body's model by
// name alone: a body made from the second of two such models comes back
// from its own, told by the size its record keeps, not from the first one
// of the name; one made from the first stays on the first. A third model of
// another name and the same size is never taken.
TEST(SavedWorld, ABodyMadeFromOneOfTwoModelsOfOneNameComesBackFromItsOwn) {
    WorldHarness world(1);
    const cssBodyModel& shieldModel = SharedEffectModels().shield;
    cssBodyModel shot = SharedEffectModels().mine;
    shot.name = "msl01";
    const cssBodyModel bigShot = Scaled(shot, 2.0f), wideShield = Scaled(shieldModel, 1.5f);
    cssBodyModel stranger = Scaled(shot, 2.0f);
    stranger.name = "msl02";
    SavedWorldCatalogue catalogue;
    catalogue.models = {&stranger, &shot, &shieldModel, &bigShot, &wideShield};
    struct Case {
        const char* pcWhat;
        const cssBodyModel* pModel;
        bool bShield;
    };
    const Case cases[] = {
        {"missile", &shot, false},
        {"torpedo", &bigShot, false},
        {"shield", &shieldModel, true},
        {"wide shield", &wideShield, true},
    };
    for (const bool compact : {false, true})
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.pcWhat) + (compact ? " compact" : " text"));
            cssBodyTransform* made = c.bShield ? static_cast<cssBodyTransform*>(new cssShield(c.pModel, nullptr, 0))
                                               : new cssMissile(c.pModel, nullptr, 0, nullptr, 1, 2, 3, 0, 0, 1,
                                                                nullptr, -1);
            const std::string data = sBodyRecord(catalogue, made, compact);
            cssStream in(16);
            in.bOpenBuffer(compact ? STREAM_COMPACT : 0, data.data(), data.size(), STREAM_SEPARATORS);
            const int before = g_pBodyList->iCount();
            cssBodyTransform* read = World_pReadBody(in, catalogue, 0, kBodyHeadVersion);
            ASSERT_NE(read, nullptr) << in.pcFailure();
            EXPECT_FALSE(in.bFailed());
            EXPECT_EQ(g_pBodyList->iCount(), before + 1) << "no body is left over";
            const cssBodyModel& back = read->pBodyOrNull()->model;
            EXPECT_EQ(back.name, c.pModel->name);
            EXPECT_EQ(back.fRadius, c.pModel->fRadius);
            ASSERT_EQ(back.nodes.size(), c.pModel->nodes.size());
            EXPECT_EQ(back.nodes[0].rMax.x, c.pModel->nodes[0].rMax.x);
            EXPECT_EQ(read->TranslationVector.x, made->TranslationVector.x);
            // It saves again as it was saved.
            EXPECT_EQ(sBodyRecord(catalogue, read, compact), data);
            world.vClear();
        }
}


// A body whose own model is the second of two of one name is made once, from
// that model, and nothing of a first try stays behind: a portal read back
// makes its parking line as it reads its record, and a portal made first
// from the other model, read, and dropped again left its parking line,
// destroyed, in the list of bodies, where it moved every later body's place
// (and the portal counter had counted two portals).
TEST(SavedWorld, APortalOfTheSecondModelOfItsNameIsMadeOnceAndLeavesNothingBehind) {
    WorldHarness world(1);
    const cssBodyModel& narrow = SharedEffectModels().portal;
    const cssBodyModel wide = Scaled(narrow, 3.0f);
    SavedWorldCatalogue catalogue;
    catalogue.models = {&narrow, &wide};
    for (const bool compact : {false, true}) {
        SCOPED_TRACE(compact ? "compact" : "text");
        // An open pair: a portal opens only towards its partner.
        auto* made = new cssPortal(&wide, nullptr, 0, D3DVECTOR(0, 0, 0), D3DVECTOR(0, 0, 1e6f), 10.0f, 20.0f, 0.0f,
                                   nullptr);
        auto* partner = new cssPortal(&narrow, nullptr, 0, D3DVECTOR(3000, 0, 0), D3DVECTOR(3000, 0, 1e6f), 10.0f,
                                      20.0f, 0.0f, nullptr);
        made->vSetOther(partner);
        partner->vSetOther(made);
        for (int i = 0; i < 20 && !made->bDone; ++i) world.vTick();
        ASSERT_NE(made->pGetParking(), nullptr);
        const std::string data = sBodyRecord(catalogue, made, compact);

        const std::vector<cssBodyTransform*> before = cssBodyTransform::AllBodyTransforms();
        const int32_t portalsMade = cssPortal::iPortalCounter;
        cssStream in(16);
        in.bOpenBuffer(compact ? STREAM_COMPACT : 0, data.data(), data.size(), STREAM_SEPARATORS);
        cssBodyTransform* read = World_pReadBody(in, catalogue, 0, kBodyHeadVersion);
        ASSERT_NE(read, nullptr) << in.pcFailure();
        EXPECT_FALSE(in.bFailed());
        EXPECT_EQ(read->pBodyOrNull()->model.fRadius, wide.fRadius);
        EXPECT_EQ(cssPortal::iPortalCounter, portalsMade + 1) << "one portal is made";
        std::vector<cssBodyTransform*> added;
        for (cssBodyTransform* b : cssBodyTransform::AllBodyTransforms())
            if (std::find(before.begin(), before.end(), b) == before.end()) added.push_back(b);
        auto* portal = dynamic_cast<cssPortal*>(read);
        ASSERT_NE(portal, nullptr);
        ASSERT_NE(portal->pGetParking(), nullptr);
        // The portal and its parking line, both in play, newest first.
        ASSERT_EQ(added.size(), 2u);
        EXPECT_EQ(added[0], portal->pGetParking());
        EXPECT_EQ(added[1], read);
        for (const cssBodyTransform* b : added) EXPECT_FALSE(b->bDestroyed);
        world.vClear();
    }
}

}  // namespace
