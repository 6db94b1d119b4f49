// scan-jump: a science vessel scans a cluster of rocks by itself, and a
// wing jumps to a nav point.
//   - The vessel of player 0 is sent to scan automatically: it picks the
//     nearer rock of the cluster, then goes on by itself to the other one,
//     passing over the rock it has scanned.
//     Each rock counts as scanned for player 0 and its teammate, player 2,
//     exactly 100 ticks after the vessel's scanner came up (a scan runs 101
//     ticks: one to bring the scanner up and 100 counted), never for player
//     1. An enemy of player 1 hiding at the first rock is flushed out when
//     that scan ends.
//   - A wing of two jump fighters is told to jump while a third is still on
//     its way to join: the wing waits for it, then every member is given its
//     own jump on one tick. Each opens its pair, glides in and comes out at
//     the nav point; once all are through, every pair closes, and neither a
//     portal nor the nav point keeps a user.
#include <algorithm>
#include <string>
#include <vector>

#include "game/bodies/asteroid.h"
#include "game/bodies/formation.h"
#include "game/bodies/portal.h"
#include "game/bodies/servers.h"
#include "game/bodies/testing/effectmodels.h"
#include "game/foundation/qelstream.h"
#include "game/foundation/vecmath.h"
#include "game/scene/motion/mission.h"
#include "game/scene/motion/transformai_names.h"
#include "game/world/testing/aibattle.h"
#include "game/world/testing/armed.h"
#include "game/world/testing/savedworld.h"
#include "tools/qel-lab/lab/labgamedata.h"
#include "tools/qel-lab/lab/scanjumpscenarios.h"
#include "tools/qel-lab/lab/shipworld.h"

namespace {

constexpr int kScanRocks = 2;
constexpr int kWing = 3;  // two members and the one still joining
const D3DVECTOR kJumpTo(3000.0f, 0.0f, 2500.0f);

// What the scenario holds, in its saved order.
enum : size_t {
    SJ_VESSEL = 0,
    SJ_ROCK0 = 1,  // kScanRocks rocks
    SJ_HIDER = SJ_ROCK0 + kScanRocks,
    SJ_NAV,
    SJ_WING,
    SJ_FIGHTER0,  // kWing fighters, the last the joiner
    SJ_COUNT = SJ_FIGHTER0 + kWing,
};

class ScanJumpScenario : public LabScenario {
public:
    // The world's shared objects before anything else: the world is a
    // scenario's, under the sky of the loaded world definition.
    LabGameObjects objects{66};
    // The vessel: the armed fighter's model and its radar (it scans from
    // where its radar reaches).
    ArmedTypes armed;
    cssBodyModel rockModel, fighterModel;
    TestUnitType vesselType{SHIP_MINING, SCIENCE_VESSEL, 200.0f, 1.0f, 6.0f, 3.0f, 2.0f};
    TestUnitType rockType{WORLD_OBJECT, 0, 5000.0f, 0.0f, 0.0f, 0.0f, 0.0f};
    TestUnitType enemyType{SHIP_FIGHTER, LIGHT_FIGHTER, 60.0f, 1.0f, 6.0f, 3.0f, 2.0f};
    TestUnitType jumperType{SHIP_FIGHTER, LIGHT_FIGHTER, 60.0f, 1.0f, 6.0f, 3.0f, 2.0f};
    LabMarkerNavPoints navs;
    WorldHarness world{3, 66, WorldHarness::ScenarioWorld{}};
    std::vector<BodyRef<cssBodyTransform>> bodies;

    // What was seen, per rock: the tick its scanner came up and the tick it
    // was marked for the vessel's team; the tick the hider lost its hide
    // mission; the ticks the wing's joiner joined and the members got their
    // jumps (and how many got one on that tick), the members out at the nav
    // point, the most portals at once and the last tick a portal lived.
    int32_t aiScannerUp[kScanRocks] = {-1, -1};
    int32_t aiMarked[kScanRocks] = {-1, -1};
    int32_t iHiderFreed = -1;
    int32_t iJoined = -1, iJumpsGiven = -1, iJumpersOnThatTick = 0, iJumpsBeforeJoined = 0;
    int32_t iArrived = 0, iMostPortals = 0, iLastPortal = -1;
    // The most users the live portals counted together, the most they
    // counted once every member was through, and the most the nav point
    // counted.
    int32_t iMostPortalUsers = 0, iUsersAfterJumps = 0, iMostNavUsers = 0;

    ScanJumpScenario() {
        Lab_vNumberBodiesFromStart();
        cssFormation::iFormationCounter = 0;
        world.bFeedSound = false;
        world.players[1].iTeamId = 1;
        world.players[2].iTeamId = 0;  // the vessel's teammate
        vesselType.type.apSensor[0] = &armed.armoury.sensor;
        rockModel.name = "rock";
        rockModel.fRadius = 60.0f;
        fighterModel.name = "jumper";
        fighterModel.fRadius = 4.0f;
        AIBattle_vMakeJumper(jumperType.type);
        jumperType.engine.fRotSpeed = 4.0f;
        jumperType.engine.fRotThrust = 1.0f;
        bodies.resize(SJ_COUNT);
        bodies[SJ_VESSEL].vSet(
            world.pAddShip(&armed.fighterModel, &vesselType.type, 0, D3DVECTOR(-100, 0, 0), D3DVECTOR(-100, 0, 1)));
        const D3DVECTOR rocks[kScanRocks] = {D3DVECTOR(-100, 0, 300), D3DVECTOR(150, 0, 420)};
        for (int i = 0; i < kScanRocks; ++i)
            bodies[SJ_ROCK0 + i].vSet(
                new cssAsteroid(&rockModel, &rockType.type, rocks[i], D3DVECTOR(0, 0, 0), nullptr, nullptr));
        cssShip* hider =
            world.pAddShip(&fighterModel, &enemyType.type, 1, D3DVECTOR(-400, 0, 300), D3DVECTOR(-100, 0, 300));
        bodies[SJ_HIDER].vSet(hider);
        cssNavPoint* nav = navs.pMake(0, kJumpTo);
        bodies[SJ_NAV].vSet(nav);
        std::vector<cssBodyTransform*> members;
        for (int i = 0; i < kWing; ++i) {
            const D3DVECTOR at = i + 1 < kWing ? D3DVECTOR(2000.0f + 40.0f * static_cast<float>(i), 0, 0)
                                               : D3DVECTOR(2000.0f, 0.0f, -350.0f);
            cssShip* s = world.pAddShip(&fighterModel, &jumperType.type, 0, at, at + D3DVECTOR(0, 0, 1));
            bodies[SJ_FIGHTER0 + static_cast<size_t>(i)].vSet(s);
            if (i + 1 < kWing) members.push_back(s);
        }
        auto* wing = new cssFormation(0, FORMATION_ARROW, D3DVECTOR(2020, 0, 0), D3DVECTOR(2020, 0, 100), members, 0);
        bodies[SJ_WING].vSet(wing);
        pBody(SJ_FIGHTER0 + kWing - 1)->prGiveMission(MISSION_JOINFORMATION, wing, wing);
        wing->prGiveMission(MISSION_JUMP, nav, nav);
        hider->prGiveMission(MISSION_HIDE, pBody(SJ_ROCK0), pBody(SJ_ROCK0));
        pBody(SJ_VESSEL)->prGiveMission(MISSION_AUTOSCAN, {}, {});
    }
    ~ScanJumpScenario() override {
        bodies.clear();
        world.vClear();
    }
    WorldHarness& World() override { return world; }
    void vTick() override { world.vTick(); }

    cssBodyTransform* pBody(size_t i) const { return bodies[i].get(); }

    void vObserve(int ticks) override {
        for (int i = 0; i < kScanRocks; ++i) {
            cssBodyTransform* rock = pBody(SJ_ROCK0 + static_cast<size_t>(i));
            if (aiScannerUp[i] < 0)
                for (cssBodyTransform* s : ScannerList())
                    if (s && !s->bDestroyed && Magnitude(s->TranslationVector - rock->TranslationVector) < 200.0f &&
                        pBody(SJ_VESSEL)->prFindCommand(COMMAND_SCAN) &&
                        pCommandTarget(*pBody(SJ_VESSEL)->prFindCommand(COMMAND_SCAN)) == rock)
                        aiScannerUp[i] = ticks;
            const auto* body = dynamic_cast<const cssBody*>(rock);
            if (aiMarked[i] < 0 && body && (body->aiScanned[0] & 1)) aiMarked[i] = ticks;
        }
        if (iHiderFreed < 0 && !pBody(SJ_HIDER)->prFindMission(MISSION_HIDE)) iHiderFreed = ticks;
        const auto* wing = dynamic_cast<const cssFormation*>(pBody(SJ_WING));
        if (iJoined < 0 && wing && !wing->bDestroyed && wing->iJoiningCount == 0 &&
            wing->iGetMemberIndex(pBody(SJ_FIGHTER0 + kWing - 1)) >= 0)
            iJoined = ticks;
        int jumping = 0;
        for (int i = 0; i < kWing; ++i)
            if (pBody(SJ_FIGHTER0 + static_cast<size_t>(i))->prFindMission(MISSION_JUMP)) ++jumping;
        if (iJumpsGiven < 0 && jumping > 0) {
            iJumpsGiven = ticks;
            iJumpersOnThatTick = jumping;
            if (iJoined < 0) iJumpsBeforeJoined = 1;
        }
        int out = 0;
        for (int i = 0; i < kWing; ++i)
            if (Magnitude(pBody(SJ_FIGHTER0 + static_cast<size_t>(i))->TranslationVector - kJumpTo) < 300.0f) ++out;
        iArrived = std::max(iArrived, out);
        int live = 0, users = 0;
        for (cssPortal* p : cssPortal::AllPortals())
            if (!p->bDestroyed) {
                ++live;
                users += p->iParRef;
            }
        // The portals count the jumps under way; once every member is
        // through and its jump has ended, none may count a user any more.
        iMostPortalUsers = std::max(iMostPortalUsers, users);
        int jumpsLeft = 0;
        for (int i = 0; i < kWing; ++i)
            if (pBody(SJ_FIGHTER0 + static_cast<size_t>(i))->prFindMission(MISSION_JUMP)) ++jumpsLeft;
        if (out == kWing && jumpsLeft == 0) iUsersAfterJumps = std::max(iUsersAfterJumps, users);
        const auto* navPoint = dynamic_cast<const cssNavPoint*>(pBody(SJ_NAV));
        if (navPoint) iMostNavUsers = std::max(iMostNavUsers, navPoint->iUseCount);
        iMostPortals = std::max(iMostPortals, live);
        if (live > 0) iLastPortal = ticks;
    }

    SavedWorldCatalogue Catalogue() const {
        const EffectModels& fx = SharedEffectModels();
        SavedWorldCatalogue c;
        c.models = {&armed.fighterModel, &rockModel, &fighterModel, &navs.marker, &fx.portal, &fx.scanner, &fx.explosion, &fx.impact};
        c.unitTypes = {const_cast<cssUnitType*>(&vesselType.type), const_cast<cssUnitType*>(&rockType.type),
                       const_cast<cssUnitType*>(&enemyType.type), const_cast<cssUnitType*>(&jumperType.type)};
        return c;
    }
    std::vector<int32_t*> SeenFields() {
        std::vector<int32_t*> out;
        for (int i = 0; i < kScanRocks; ++i) {
            out.push_back(&aiScannerUp[i]);
            out.push_back(&aiMarked[i]);
        }
        for (int32_t* v : {&iHiderFreed, &iJoined, &iJumpsGiven, &iJumpersOnThatTick, &iJumpsBeforeJoined, &iArrived,
                           &iMostPortals, &iLastPortal, &iMostPortalUsers, &iUsersAfterJumps, &iMostNavUsers})
            out.push_back(v);
        return out;
    }
    bool bSave(cssStream& s) const override {
        std::vector<int32_t> seen;
        for (int32_t* v : const_cast<ScanJumpScenario*>(this)->SeenFields()) seen.push_back(*v);
        return Lab_bSaveHeldWorld(s, world, Catalogue(), bodies, seen);
    }
    bool bLoad(cssStream& s) override {
        return Lab_bLoadHeldWorld(s, world, Catalogue(), static_cast<int32_t>(SJ_COUNT), bodies, SeenFields());
    }
    std::string Check(int ticks) const override {
        if (iMostPortals > 2 * kWing) return LabFormat("%.0f portals were open at once", iMostPortals);
        if (iJumpsBeforeJoined) return "the wing jumped before its last member had joined";
        if (ticks < 400) return {};
        for (int i = 0; i < kScanRocks; ++i) {
            if (aiScannerUp[i] < 0 || aiMarked[i] < 0)
                return LabFormat("rock %.0f: scanner up at %.0f, marked at %.0f", i, aiScannerUp[i], aiMarked[i]);
            if (aiMarked[i] - aiScannerUp[i] != 100)
                return LabFormat("rock %.0f was marked %.0f ticks after its scanner came up, not 100", i,
                                 aiMarked[i] - aiScannerUp[i]);
            const auto* rock = dynamic_cast<const cssBody*>(pBody(SJ_ROCK0 + static_cast<size_t>(i)));
            if (!(rock->aiScanned[2] & 1)) return LabFormat("the vessel's teammate does not know rock %.0f", i);
            if (rock->aiScanned[1] & 1) return LabFormat("the other team knows rock %.0f", i);
        }
        if (aiScannerUp[1] < aiMarked[0]) return "the second rock was scanned before the first, the nearer";
        if (iHiderFreed != aiMarked[0])
            return LabFormat("the hider left its hide at %.0f; the rock was marked at %.0f", iHiderFreed, aiMarked[0]);
        if (iJoined < 0 || iJumpsGiven < iJoined)
            return LabFormat("the joiner joined at %.0f, the jumps were given at %.0f", iJoined, iJumpsGiven);
        if (iJumpersOnThatTick != kWing)
            return LabFormat("%.0f of %.0f members got their jump on the first tick", iJumpersOnThatTick, kWing);
        if (iArrived != kWing) return LabFormat("%.0f of %.0f members came out at the nav point", iArrived, kWing);
        if (iLastPortal < 0 || iLastPortal >= ticks) return "the portals never closed";
        if (iMostPortalUsers == 0 || iMostNavUsers == 0)
            return LabFormat("the portals counted at most %.0f users and the nav point %.0f during the jumps",
                             iMostPortalUsers, iMostNavUsers);
        if (iUsersAfterJumps != 0)
            return LabFormat("the portals still counted %.0f users after every jump ended", iUsersAfterJumps);
        const auto* nav = dynamic_cast<const cssNavPoint*>(pBody(SJ_NAV));
        if (!nav || nav->iUseCount != 0) return LabFormat("the nav point counts %.0f users", nav ? nav->iUseCount : -1);
        return {};
    }
};

}  // namespace

std::unique_ptr<LabScenario> LabMakeScanJump() { return std::make_unique<ScanJumpScenario>(); }
