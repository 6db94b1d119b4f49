// portal: three kinds of portal pair in one world.
//   - A scout with a jump drive (a negative jump time) jumps to a nav point:
//     its jump opens a parented pair, the entry ten scout radii ahead. The
//     scout glides into the entry, comes out at the exit, and both ends close
//     70 ticks after it passed, shrinking by 15% a tick.
//   - A second scout's drive opens a timed pair (jump time 120): nobody may
//     only pass through it, and it closes 120 ticks after it opened.
//   - A script opens a slip gate pair with id 7 around a freighter waiting
//     at the first gate: once open, the gate sends the freighter to the
//     second, which it then leaves for the parking line in front of it. The
//     script closes the pair with rate 5 later on.
#include <algorithm>
#include <string>
#include <vector>

#include "game/bodies/portal.h"
#include "game/bodies/testing/effectmodels.h"
#include "game/foundation/qelstream.h"
#include "game/foundation/vecmath.h"
#include "game/scene/motion/transformai_names.h"
#include "game/scripting/triggerclasses.h"
#include "game/world/testing/savedworld.h"
#include "tools/qel-lab/lab/peripheryscenarios.h"
#include "tools/qel-lab/lab/shipworld.h"
#include "tools/qel-lab/lab/labgamedata.h"

namespace {

constexpr int kGateId = 7;
constexpr int kOpenGateAt = 5;
constexpr int kCloseGateAt = 300;
constexpr int32_t kTimedLife = 120;

class PortalScenario : public LabScenario {
public:
    // The world's shared objects before anything else: the world is a
    // scenario's, under the sky of the loaded world definition.
    LabGameObjects objects{64};
    cssBodyModel scoutModel, freighterModel;
    TestUnitType jumper{SHIP_FIGHTER, LIGHT_FIGHTER, 60.0f, 1.0f, 6.0f, 3.0f, 2.0f};
    TestUnitType timedJumper{SHIP_FIGHTER, LIGHT_FIGHTER, 60.0f, 1.0f, 6.0f, 3.0f, 2.0f};
    TestUnitType freighter{SHIP_CORVETTE, 60, 200.0f, 1.0f, 2.0f, 3.0f, 4.0f};
    LabMarkerNavPoints navs;
    WorldHarness world{2, 64, WorldHarness::ScenarioWorld{}};
    // The scout, its nav point, the timed scout, its nav point, the freighter.
    std::vector<BodyRef<cssBodyTransform>> bodies;

    // What was seen: the tick the scout came out of the exit, the ticks
    // each pair began to close and left play, the most portals at once, the
    // tick the freighter came through and whether it joined the parking line.
    int32_t iScoutPassed = -1, iScoutPairClosing = -1, iScoutPairGone = -1;
    int32_t iTimedOpened = -1, iTimedClosing = -1, iTimedGone = -1;
    int32_t iGateOpened = -1, iFreighterPassed = -1, iFreighterParked = -1, iGateClosing = -1, iGateGone = -1;
    int32_t iMostPortals = 0;

    PortalScenario() {
        Lab_vNumberBodiesFromStart();
        world.bFeedSound = false;
        scoutModel.name = "scout";
        scoutModel.fRadius = 3.0f;
        freighterModel.name = "freighter";
        freighterModel.fRadius = 8.0f;
        for (TestUnitType* t : {&jumper, &timedJumper}) {
            t->type.bJump = 1;
            t->type.iPortalID = 0;
            t->type.fJumpGrowth = 10.0f;
            t->type.lJumpRecharge = 1000;
            t->engine.fRotSpeed = 4.0f;
            t->engine.fRotThrust = 1.0f;
        }
        jumper.type.fJumpTime = -1.0f;
        timedJumper.type.fJumpTime = static_cast<float>(kTimedLife);
        cssShip* scout = world.pAddShip(&scoutModel, &jumper.type, 0, D3DVECTOR(0, 0, 0), D3DVECTOR(0, 0, 1));
        cssNavPoint* scoutNav = navs.pMake(0, D3DVECTOR(0, 0, 2500));
        cssShip* timed =
            world.pAddShip(&scoutModel, &timedJumper.type, 1, D3DVECTOR(1500, 0, 0), D3DVECTOR(1500, 0, 1));
        cssNavPoint* timedNav = navs.pMake(1, D3DVECTOR(1500, 0, 2500));
        cssShip* hauler =
            world.pAddShip(&freighterModel, &freighter.type, 0, D3DVECTOR(-1500, 0, 300), D3DVECTOR(-1500, 0, 1300));
        for (cssBodyTransform* b : {static_cast<cssBodyTransform*>(scout), static_cast<cssBodyTransform*>(scoutNav),
                                    static_cast<cssBodyTransform*>(timed), static_cast<cssBodyTransform*>(timedNav),
                                    static_cast<cssBodyTransform*>(hauler)})
            bodies.emplace_back(b);
        scout->prGiveMission(MISSION_JUMP, scoutNav, scoutNav);
        timed->prGiveMission(MISSION_JUMP, timedNav, timedNav);
    }
    ~PortalScenario() override {
        bodies.clear();
        world.vClear();
    }
    WorldHarness& World() override { return world; }

    void vTick() override {
        const int tick = world.iUpdateCounter;
        if (tick == kOpenGateAt) {
            cssOpenSlipGateAction open;
            open.rSrcLocation = D3DVECTOR(-1500, 0, 300);
            open.rDstLocation = D3DVECTOR(-1500, 0, 2800);
            open.rOrientation = D3DVECTOR(-1500, 0, 1300);
            open.fSize = 60.0f;
            open.fRate = 10.0f;
            open.iId = kGateId;
            open.iPortalID = 0;
            open.bCanEnter = 1;
            open.bFOW = 1;
            open.bExecute(nullptr);
        }
        if (tick == kCloseGateAt) {
            cssCloseSlipGateAction close;
            close.iId = kGateId;
            close.fGrowRate = 5.0f;
            close.bExecute(nullptr);
        }
        world.vTick();
    }

    cssBodyTransform* pBody(size_t i) const { return bodies[i].get(); }

    // The live portals opened by a body's jump (their parent or, once it
    // passed, their place), or by the script (their id).
    static std::vector<cssPortal*> Pair(const D3DVECTOR& entry) {
        std::vector<cssPortal*> out;
        for (cssPortal* p : cssPortal::AllPortals()) {
            if (p->bDestroyed) continue;
            const cssPortal* o = p->pGetOther();
            if (Magnitude(p->TranslationVector - entry) < 200.0f || (o && Magnitude(o->TranslationVector - entry) < 200.0f))
                out.push_back(p);
        }
        return out;
    }
    static bool bAnyClosing(const std::vector<cssPortal*>& pair) {
        return std::any_of(pair.begin(), pair.end(), [](const cssPortal* p) { return p->bIsClosing(); });
    }

    void vObserve(int ticks) override {
        int live = 0;
        for (cssPortal* p : cssPortal::AllPortals())
            if (!p->bDestroyed) ++live;
        iMostPortals = std::max(iMostPortals, live);
        // The scout's pair: entry near its start, exit at its nav point.
        const std::vector<cssPortal*> scoutPair = Pair(D3DVECTOR(0, 0, 0));
        if (iScoutPassed < 0 && Magnitude(pBody(0)->TranslationVector - D3DVECTOR(0, 0, 2500)) < 100.0f)
            iScoutPassed = ticks;
        if (iScoutPassed >= 0 && iScoutPairClosing < 0 && bAnyClosing(scoutPair)) iScoutPairClosing = ticks;
        if (iScoutPairClosing >= 0 && iScoutPairGone < 0 && scoutPair.empty()) iScoutPairGone = ticks;
        // The timed pair.
        const std::vector<cssPortal*> timedPair = Pair(D3DVECTOR(1500, 0, 0));
        if (iTimedOpened < 0 && !timedPair.empty() && timedPair.front()->bDone) iTimedOpened = ticks;
        if (iTimedOpened >= 0 && iTimedClosing < 0 && bAnyClosing(timedPair)) iTimedClosing = ticks;
        if (iTimedClosing >= 0 && iTimedGone < 0 && timedPair.empty()) iTimedGone = ticks;
        // The slip gate.
        std::vector<cssPortal*> gate;
        for (cssPortal* p : cssPortal::AllPortals())
            if (!p->bDestroyed && p->iId == kGateId) gate.push_back(p);
        if (iGateOpened < 0 && gate.size() == 2 && gate[0]->bDone && gate[1]->bDone) iGateOpened = ticks;
        if (iFreighterPassed < 0 && Magnitude(pBody(4)->TranslationVector - D3DVECTOR(-1500, 0, 2800)) < 100.0f)
            iFreighterPassed = ticks;
        if (iFreighterParked < 0)
            for (const cssPortal* p : gate)
                if (const cssFormation* f = p->pGetParking(); f && f->iGetMemberIndex(pBody(4)) >= 0)
                    iFreighterParked = ticks;
        if (iGateOpened >= 0 && iGateClosing < 0 && bAnyClosing(gate)) iGateClosing = ticks;
        if (iGateClosing >= 0 && iGateGone < 0 && gate.empty()) iGateGone = ticks;
    }

    SavedWorldCatalogue Catalogue() const {
        const EffectModels& fx = SharedEffectModels();
        SavedWorldCatalogue c;
        c.models = {&scoutModel, &freighterModel, &navs.marker, &fx.portal};
        c.unitTypes = {const_cast<cssUnitType*>(&jumper.type), const_cast<cssUnitType*>(&timedJumper.type),
                       const_cast<cssUnitType*>(&freighter.type)};
        return c;
    }
    bool bSave(cssStream& s) const override { return Lab_bSaveHeldWorld(s, world, Catalogue(), bodies, Seen()); }
    bool bLoad(cssStream& s) override { return Lab_bLoadHeldWorld(s, world, Catalogue(), 5, bodies, SeenFields()); }
    std::vector<int32_t*> SeenFields() {
        return {&iScoutPassed, &iScoutPairClosing, &iScoutPairGone, &iTimedOpened,    &iTimedClosing, &iTimedGone,
                &iGateOpened,  &iFreighterPassed,  &iFreighterParked, &iGateClosing, &iGateGone,     &iMostPortals};
    }
    std::vector<int32_t> Seen() const {
        std::vector<int32_t> out;
        for (int32_t* v : const_cast<PortalScenario*>(this)->SeenFields()) out.push_back(*v);
        return out;
    }
    bool bFrameShot(LabShotFrame* frame) const override {
        // Beside and behind the scout, looking at its entry portal ahead.
        frame->eye = D3DVECTOR(30.0f, 12.0f, -20.0f);
        frame->angles = D3DVECTOR(0.2f, -0.54f, 0.0f);
        return true;
    }
    std::string Check(int ticks) const override {
        if (!objects.sProblem().empty()) return objects.sProblem();
        if (iMostPortals > 6) return LabFormat("%.0f portals were open at once; three pairs were opened", iMostPortals);
        if (ticks < 400) return {};
        if (iScoutPassed < 0) return "the scout never came out of its exit portal";
        if (iScoutPairClosing < 0) return "the scout's pair never began to close";
        if (iScoutPairClosing - iScoutPassed < 69 || iScoutPairClosing - iScoutPassed > 71)
            return LabFormat("the scout's pair began to close %.0f ticks after it passed, not 70",
                             iScoutPairClosing - iScoutPassed);
        // From its full radius down to a hundredth, by 15% a tick: 29 ticks at most.
        if (iScoutPairGone < 0 || iScoutPairGone - iScoutPairClosing > 30)
            return LabFormat("the scout's pair closed at %.0f, began at %.0f: not a fast shrink", iScoutPairGone,
                             iScoutPairClosing);
        if (iTimedOpened < 0 || iTimedClosing < 0 || iTimedGone < 0)
            return LabFormat("the timed pair opened at %.0f, closed from %.0f, gone at %.0f", iTimedOpened,
                             iTimedClosing, iTimedGone);
        if (iTimedClosing - iTimedOpened < kTimedLife - 1 || iTimedClosing - iTimedOpened > kTimedLife + 1)
            return LabFormat("the timed pair began to close %.0f ticks after it opened, not %.0f",
                             iTimedClosing - iTimedOpened, kTimedLife);
        if (iGateOpened < 0) return "the slip gate pair never opened";
        if (iFreighterPassed < 0 || iFreighterPassed < iGateOpened)
            return LabFormat("the freighter came through at %.0f; the gate opened at %.0f", iFreighterPassed,
                             iGateOpened);
        if (iFreighterParked < 0) return "the freighter never joined the parking line in front of the second gate";
        if (iGateClosing < kCloseGateAt || iGateGone < 0)
            return LabFormat("the slip gate closed from %.0f, gone at %.0f; the script closed it at %.0f",
                             iGateClosing, iGateGone, kCloseGateAt);
        for (const cssPortal* p : cssPortal::AllPortals())
            if (!p->bDestroyed) return "portals are left after every pair closed";
        return {};
    }
};

}  // namespace

std::unique_ptr<LabScenario> LabMakePortal() { return std::make_unique<PortalScenario>(); }
