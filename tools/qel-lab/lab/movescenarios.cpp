// The scenarios of planning and moving: a fighter reaches a nav point, a
// fighter chases a moving ship, a fighter patrols three nav points, and a
// crowd of ships crosses an asteroid field to mirrored goals (with its
// avoidance, and blind).
#include "tools/qel-lab/lab/movescenarios.h"

#include <cstdio>
#include <cstring>

#include "game/behaviour/movecommands.h"
#include "game/behaviour/recipes.h"
#include "game/foundation/qelstream.h"
#include "game/foundation/random.h"
#include "game/foundation/vecmath.h"
#include "game/shell/config/settings.h"
#include "tools/qel-lab/lab/shipworld.h"
#include "tools/qel-lab/lab/labgamedata.h"

namespace {

// Ships and markers; the ships are saved, the markers (nav points,
// asteroids) stand still and are built again by the scenario.
class MoveWorld : public LabShipWorld {
public:
    TestUnitType freighter{SHIP_CORVETTE, 60, 200.0f, 1.0f, 2.0f, 3.0f, 4.0f};

    explicit MoveWorld(int32_t seed = 7) : LabShipWorld(seed) {
        // The world's bodies are numbered from the start, so that a world
        // built again for a saved game finds its markers under the numbers
        // the saved commands name.
        Lab_vNumberBodiesFromStart();
        // Turning rates a ship's steering can settle on (degrees per tick).
        for (TestUnitType* t : {&fighter, &freighter}) {
            t->engine.fRotSpeed = 4.0f;
            t->engine.fRotThrust = 1.0f;
        }
        world.bFeedSound = false;
    }
    // The freighter type goes before the base clears the world.
    ~MoveWorld() override { world.vClear(); }
    cssBody* pNav(const D3DVECTOR& at) { return world.pAddMarker(TRANSFORMTYPE_NAVPOINT, 1.0f, at); }
    static bool bIdle(const cssShip* s) { return std::strcmp(s->pGetCurrentMissionName(), "MISSION_FREE") == 0; }
};

// --- reach: a fighter flies to a nav point 5000 away -----------------------------------------------

class ReachScenario : public LabScenarioGround, public MoveWorld {
public:
    cssShip* ship;
    cssBody* nav;
    int iArrived = -1;

    ReachScenario() : LabScenarioGround(7) {
        ship = pAdd(fighter, 0, D3DVECTOR(0, 0, 0), D3DVECTOR(300, 0, 1000));
        nav = pNav(D3DVECTOR(1500, 200, 4750));
        world.players.events.clear();
        ship->prGiveMission(MISSION_REACHNAVPOINT, nav, nav);
    }
    void vObserve(int ticks) override {
        if (iArrived < 0 && bIdle(ship)) iArrived = ticks;
    }
    // What the scenario observed so far travels with the saved world.
    bool bSave(cssStream& s) const override {
        if (!MoveWorld::bSave(s)) return false;
        s << " iArrived: " << iArrived << "\n";
        return true;
    }
    bool bLoad(cssStream& s) override {
        if (!MoveWorld::bLoad(s)) return false;
        s >> iArrived;
        return !s.bFailed();
    }
    std::string Check(int ticks) const override {
        if (!sGroundProblem().empty()) return sGroundProblem();
        if (iArrived < 0) return LabFormat("the fighter has not arrived after %.0f ticks", ticks);
        // Arrival: within the stop distance (both radii, the nav point grown
        // by the fighter's, times 2.8) and the tolerance.
        const float stop = (nav->fRadiusMax + ship->fRadiusMax) * 2.8f + 1.0f;
        const float d = Magnitude(nav->TranslationVector - ship->TranslationVector);
        if (d > stop + 1.0f) return LabFormat("the fighter stopped %.1f from the nav point (stop %.1f)", d, stop);
        if (ticks >= iArrived + 200 && Magnitude(ship->rTranslationSpeed) > 1e-3f)
            return LabFormat("the fighter still drifts at %g", Magnitude(ship->rTranslationSpeed));
        if (NavPoint_iHeadingCount(nav) != 0) return "the nav point still counts a body heading for it";
        // The acknowledgement comes first; a task done (after a reload the
        // world was built again, which posted its acknowledgement again) after it.
        std::vector<int> seen;
        for (const PostedEvent& e : world.players.events)
            if (e.iEvent == 30 || e.iEvent == 34) seen.push_back(e.iEvent);
        if (seen.empty() || seen.front() != 30 || seen.size() > 2 || (seen.size() == 2 && seen[1] != 34))
            return "the events were not 30, then 34";
        return {};
    }
};

// --- chase: a fighter reaches a moving freighter ---------------------------------------------------

class ChaseScenario : public LabScenarioGround, public MoveWorld {
public:
    cssShip* chaser;
    cssShip* quarry;
    cssBody* far;
    int iCaught = -1;
    float fRelativeSpeed = 0.0f, fDistance = 0.0f;

    ChaseScenario() : LabScenarioGround(7) {
        quarry = pAdd(freighter, 1, D3DVECTOR(400, 0, 1200), D3DVECTOR(2400, 0, 3200));
        chaser = pAdd(fighter, 0, D3DVECTOR(0, 0, 0), D3DVECTOR(400, 0, 1200));
        far = pNav(D3DVECTOR(20000, 0, 20000));
        quarry->prGiveMission(MISSION_REACHNAVPOINT, far, far);
        chaser->prGiveMission(MISSION_REACH, quarry, quarry);
    }
    void vObserve(int ticks) override {
        if (iCaught >= 0 || !bIdle(chaser)) return;
        iCaught = ticks;
        fRelativeSpeed = Magnitude(chaser->rTranslationSpeed - quarry->rTranslationSpeed);
        fDistance = Magnitude(chaser->TranslationVector - quarry->TranslationVector);
    }
    bool bSave(cssStream& s) const override {
        if (!MoveWorld::bSave(s)) return false;
        s << " iCaught: " << iCaught << " fRelativeSpeed: " << fRelativeSpeed << " fDistance: " << fDistance << "\n";
        return true;
    }
    bool bLoad(cssStream& s) override {
        if (!MoveWorld::bLoad(s)) return false;
        s >> iCaught >> fRelativeSpeed >> fDistance;
        return !s.bFailed();
    }
    std::string Check(int ticks) const override {
        if (!sGroundProblem().empty()) return sGroundProblem();
        if (iCaught < 0) return LabFormat("the fighter has not caught the freighter after %.0f ticks", ticks);
        const float stop = (chaser->fRadiusMax + quarry->fRadiusMax) * 2.8f + 1.0f;
        if (fDistance > stop + 1.0f) return LabFormat("the chase ended %.1f away (stop %.1f)", fDistance, stop);
        // Matched: the fighter arrives moving with its quarry, not racing past it.
        if (fRelativeSpeed > 1.0f)
            return LabFormat("the fighter arrived %.2f per tick off its quarry's speed", fRelativeSpeed);
        if (Magnitude(quarry->rTranslationSpeed) < 1.0f) return "the freighter did not move";
        return {};
    }
};

// --- patrol: a fighter visits three nav points in turn ---------------------------------------------

class PatrolScenario : private LabScenarioGround, public MoveWorld {
public:
    cssShip* ship;
    cssBody* points[3];
    std::vector<int> visits;  // the points whose commands finished, in order
    const cssWorldTransform* pLast = nullptr;
    bool bEmptied = false;

    PatrolScenario() : LabScenarioGround(7) {
        ship = pAdd(fighter, 0, D3DVECTOR(0, 0, 0), D3DVECTOR(0, 0, 1));
        points[0] = pNav(D3DVECTOR(0, 0, 1200));
        points[1] = pNav(D3DVECTOR(1100, 100, 600));
        points[2] = pNav(D3DVECTOR(900, -100, -500));
        cssWorldTransform* const route[] = {points[0], points[1], points[2]};
        ship->prGiveMission(MISSION_PATROL, cssTargetArg::Objects(route, 3));
        pLast = pHeading();
    }
    const cssWorldTransform* pHeading() const {
        const auto* c = dynamic_cast<const cssCommandMove*>(ship->pGetCurrentCommand());
        return c ? c->MovingObject() : nullptr;
    }
    void vObserve(int) override {
        const cssOrder* o = ship->prFindOrder(ORDER_PATROL);
        if (!o || o->commands.size() != 3) bEmptied = true;
        const cssWorldTransform* now = pHeading();
        if (now != pLast) {
            for (int i = 0; i < 3; ++i)
                if (points[i] == pLast) visits.push_back(i);
            pLast = now;
        }
    }
    bool bSave(cssStream& s) const override {
        if (!MoveWorld::bSave(s)) return false;
        int32_t last = -1;
        for (int i = 0; i < 3; ++i)
            if (points[i] == pLast) last = i;
        s << " bEmptied: " << int32_t{bEmptied ? 1 : 0} << " iLast: " << last
          << " nbVisits: " << static_cast<int32_t>(visits.size()) << "\n";
        for (int v : visits) s << " " << int32_t{v};
        s << "\n";
        return true;
    }
    bool bLoad(cssStream& s) override {
        if (!MoveWorld::bLoad(s)) return false;
        int32_t emptied = 0, last = -1, count = 0;
        s >> emptied >> last >> count;
        if (s.bFailed() || count < 0 || count > 100000 || last < -1 || last > 2) return false;
        bEmptied = emptied != 0;
        pLast = last >= 0 ? points[last] : nullptr;
        visits.assign(static_cast<size_t>(count), 0);
        for (int& v : visits) {
            int32_t x = 0;
            s >> x;
            v = x;
        }
        return !s.bFailed();
    }
    std::string Check(int ticks) const override {
        if (bEmptied) return "the patrol order lost its points";
        if (ticks >= 3000 && visits.size() < 9)
            return LabFormat("only %.0f points visited in %.0f ticks", static_cast<double>(visits.size()), ticks);
        for (size_t i = 0; i < visits.size(); ++i)
            if (visits[i] != static_cast<int>(i % 3)) return "the points were not visited in turn";
        return {};
    }
};

// --- crowd: 50 ships cross 40 asteroids to mirrored goals --------------------------------------------

class CrowdScenario : public LabScenarioGround, public MoveWorld {
public:
    std::vector<cssBody*> goals, rocks;
    int iContacts = 0, iRockContacts = 0;  // ship-ship and ship-asteroid, per tick
    bool bAvoid;
    cssScopedValue<int32_t> avoiding;

    explicit CrowdScenario(bool avoid)
        : LabScenarioGround(29),
          MoveWorld(29),
          bAvoid(avoid),
          avoiding(g_Settings.Bodies.bIsBodyAvoiding, avoid ? 1 : 0) {
        // Blind ships bounce off the rocks they meet: hulls that outlast the crossing.
        if (!avoid) fighter.frame.Hull = 1e6f;
        // 40 asteroids in the middle of the crossing, in the plane of the lanes.
        for (int i = 0; i < 40; ++i) {
            const float x = static_cast<float>(iGetRandomInt(-1400, 1400));
            const float y = static_cast<float>((i % 20) * 130 - 1235 + iGetRandomInt(-40, 40)) + 0.5f;
            const float z = static_cast<float>(iGetRandomInt(-150, 150)) * 0.1f;
            const float r = static_cast<float>(iGetRandomInt(30, 60));
            cssBody* rock = world.pAddMarker(TRANSFORMTYPE_ASTEROID, r, D3DVECTOR(x, y, z));
            rock->IsCollidable = 1;
            rocks.push_back(rock);
        }
        // 25 ships a side, on interleaved lanes, the two sides a little
        // above and below the field's middle plane; each flies to its mirror image.
        for (int i = 0; i < 50; ++i) {
            const float side = i % 2 == 0 ? -1.0f : 1.0f;
            const float y = static_cast<float>(i) * 50.0f - 1225.0f;
            const D3DVECTOR at(side * 2600.0f, y, side * 20.0f);
            cssShip* ship = pAdd(fighter, i % 2, at, D3DVECTOR(0.0f, y, at.z));
            cssBody* goal = pNav(D3DVECTOR(-at.x, y, at.z));
            goals.push_back(goal);
            ship->prGiveMission(MISSION_REACHNAVPOINT, goal, goal);
        }
    }
    // A contact of level 4: two bounding spheres overlap (the collision
    // pass's own test, on the places the tick ended with).
    static bool bTouch(const cssWorldTransform* a, const cssWorldTransform* b) {
        const float r = a->fRadiusMax + b->fRadiusMax;
        return SquareMagnitude(a->TranslationVector - b->TranslationVector) <= r * r;
    }
    void vObserve(int) override {
        for (size_t i = 0; i < ships.size(); ++i) {
            for (const cssBody* rock : rocks) iRockContacts += bTouch(ships[i], rock) ? 1 : 0;
            for (size_t j = i + 1; j < ships.size(); ++j) iContacts += bTouch(ships[i], ships[j]) ? 1 : 0;
        }
    }
    bool bSave(cssStream& s) const override {
        if (!MoveWorld::bSave(s)) return false;
        s << " iContacts: " << int32_t{iContacts} << " iRockContacts: " << int32_t{iRockContacts} << "\n";
        return true;
    }
    bool bLoad(cssStream& s) override {
        if (!MoveWorld::bLoad(s)) return false;
        s >> iContacts >> iRockContacts;
        return !s.bFailed();
    }
    std::string Check(int ticks) const override {
        if (!sGroundProblem().empty()) return sGroundProblem();
        if (!bAvoid) {
            if (iRockContacts == 0) return "without avoidance no ship touched an asteroid (the field proves nothing)";
            return {};
        }
        if (iContacts + iRockContacts > 0)
            return LabFormat("contacts of level 4 with avoidance on: %.0f between ships, %.0f with asteroids", iContacts,
                          iRockContacts);
        int arrived = 0;
        for (const cssShip* s : ships) arrived += bIdle(s) ? 1 : 0;
        if (ticks >= 2000 && arrived < static_cast<int>(ships.size()))
            return LabFormat("only %.0f of %.0f ships arrived", arrived, static_cast<double>(ships.size()));
        return {};
    }
};

}  // namespace

std::unique_ptr<LabScenario> LabMakeReach() { return std::make_unique<ReachScenario>(); }
std::unique_ptr<LabScenario> LabMakeChase() { return std::make_unique<ChaseScenario>(); }
std::unique_ptr<LabScenario> LabMakePatrol() { return std::make_unique<PatrolScenario>(); }
std::unique_ptr<LabScenario> LabMakeCrowd() { return std::make_unique<CrowdScenario>(true); }
std::unique_ptr<LabScenario> LabMakeBlindCrowd() { return std::make_unique<CrowdScenario>(false); }
