// A player's units: filing by kind with team bases and boosted lists,
// unfiling with nested carriers, lost ships in the others' sightings,
// capture, creation, the starter ship at the key body, unit limits with and
// without queued builds, and the audit of the lists, on small worlds made in
// code.
#include <algorithm>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>

#include "game/bodies/bodies.h"
#include "game/bodies/character.h"
#include "game/bodies/doors.h"
#include "game/bodies/formation.h"
#include "game/bodies/simulation.h"
#include "game/foundation/host.h"
#include "game/foundation/qelerror.h"
#include "game/models/model.h"
#include "game/models/models_test_support.h"
#include "game/players/playerworld_test_support.h"
#include "game/models/mesh.h"
#include "game/models/object.h"
#include "game/players/race.h"
#include "game/players/playerroles.h"
#include "game/scene/presets.h"
#include "game/scene/states.h"
#include "game/tables/combat.h"

namespace {

// The services of the units, recorded.
class UnitServices : public RecordingPlayerServices {
public:
    // Filled in call order by vApplyTechBonuses. The filing test clears it for each case, so its
    // size there counts the calls made for one body, however often that body is filed.
    std::vector<const cssBodyTransform*> techBonuses;
    std::vector<std::pair<int, const cssBodyTransform*>> sightingUpdates;  // player, body
    std::vector<const cssBodyTransform*> takenFromPlayer;
    struct Event {
        int iEvent, iPlayer;
        const cssBodyTransform* pBody;
    };
    // Kept in posting order. Tests compare both the count and the fields, so a test that looks at
    // one action clears the list just before it.
    std::vector<Event> bodyEvents;
    // Bodies that vGetOpenPortals hands out. A test fills this by hand, and the entries stay until
    // the test clears them, even when the body itself has been destroyed.
    std::vector<cssBodyTransform*> openPortals;

    void vApplyTechBonuses(cssPlayer&, cssBodyTransform* body) override { techBonuses.push_back(body); }
    void vSetSightings(cssPlayer& p, cssBodyTransform* body) override { sightingUpdates.push_back({p.iPlayerId, body}); }
    void vRemoveBodyFromPlayer(cssBodyTransform* body, int) override { takenFromPlayer.push_back(body); }
    void vPostBodyEvent(int event, int player, cssBodyTransform* body) override {
        bodyEvents.push_back({event, player, body});
    }
    // Replaces what the caller's vector held instead of adding to it, and gives the same portals
    // whichever player asks.
    void vGetOpenPortals(cssPlayer&, std::vector<cssBodyTransform*>& out) override { out = openPortals; }
};

// Catches the fatal-error reports (the game goes on after them).
struct CaughtReports : FoundationHost {
    // Holds the reports that came with the before flag set; calls without it are dropped. Tests
    // that compare the number of entries rely on this.
    std::vector<std::string> seen;
    DebugSwitches switches;
    // Declared after switches, so the object it points to is built first and outlives it. The same
    // reasoning puts hostScope last: it is released before seen and switches go.
    qel::Installed<DebugSwitches>::Scope switchScope{&switches};
    qel::Installed<FoundationHost>::Scope hostScope{this};
    // The switches are already installed by now; setting the field still takes effect because the
    // scope was given their address.
    CaughtReports() { switches.error_on = 1; }
    void vFatalShutdown(const char* report, bool before) override {
        if (before) seen.emplace_back(report);
    }
    // Matches a part of the report, so a test can name the telling words without repeating the
    // whole text.
    bool bSaw(const std::string& text) const {
        return std::any_of(seen.begin(), seen.end(), [&](const std::string& s) { return s.find(text) != std::string::npos; });
    }
};

// A rock that answers its asteroid state (bases are states 3 and 4).
class TestRock : public cssShip {
public:
    // Fixed by the test when the rock is made. The rock answers with it directly, so a case can
    // choose base or no base without building up the state in the game.
    int iState;
    TestRock(const cssBodyModel* model, cssUnitType* type, int owner, int state)
        : cssShip(model, type, owner, D3DVECTOR(0, 0, 0), D3DVECTOR(0, 0, 1), 1, 0), iState(state) {
        // The cssShip constructor is given no kind, so the asteroid kind is written over whatever
        // it set. Filing and the audit go by this field, not by the C++ class.
        iTransformType = TRANSFORMTYPE_ASTEROID;
    }
    int32_t iGetAsteroidState() const override { return iState; }
};

class Units : public PlayerWorld {
protected:
    // Must stand before unitsScope, which holds its address: members are destroyed in reverse
    // order, so the services are uninstalled before the recorder goes.
    UnitServices units;
    qel::Installed<PlayerServices>::Scope unitsScope{&units};
    CaughtReports reports;
    // The second number of these types is the unit type that iGetUnitType reports: the builder's
    // 34 is what the starter ship tests look for. The unit limits also sort by it, as with type 85
    // of heavy, which counts as a fighter.
    TestUnitType fighter{2, 75, 100, 0, 1, 1, 1};
    TestUnitType capital{4, 90, 100, 0, 1, 1, 1};
    TestUnitType probe{3, 31, 100, 0, 1, 1, 1};
    TestUnitType heavy{3, 85, 100, 0, 1, 1, 1};
    TestUnitType cargo{3, 57, 100, 0, 1, 1, 1};
    TestUnitType platform{3, 71, 100, 0, 1, 1, 1};
    TestUnitType keyType{9, 32, 100, 0, 1, 1, 1};
    TestUnitType builder{4, 34, 100, 0, 1, 1, 1};
    TestUnitType infantry{3, 65, 100, 0, 1, 1, 1};
    cssHero hero;
    // Stands in the booster list of bodies by address alone; its contents are not set. It dies
    // with this fixture, before the base fixture, hence the clearing of those lists in the
    // destructor.
    BodyNode boosterNode;
    // This and the next field read global settings while the fixture is being built, before a test
    // can change them. The destructor writes them back so that one test's edit mode does not reach
    // the next.
    int savedEdit = g_Settings.Scenario.flag_scenario_edit_mode;
    int savedOverride = g_Simulation.bOverrideResearchTree;

    Units() {
        // Body-transform ids start at 0; the first body of the world is a marker.
        world.pAddMarker(TRANSFORMTYPE_NAVPOINT, 1.0f, D3DVECTOR(0, 0, 0));
        // Three players in two teams: 0 and 1 are teammates, 2 stands alone. Tests count on this
        // split for shared bases, for sightings and for the starter ship.
        vAllocate(3);
        P(0).iTeamId = P(1).iTeamId = 0;
        P(2).iTeamId = 1;
        // The two boosted lists are global and not part of a player, so entries left from an
        // earlier test would still be there; they are emptied on the way in and on the way out.
        prOrangeBoosted.vClear();
        prBlueBoosted.vClear();
    }
    ~Units() override {
        // The base fixture is torn down after the members of this one. A body still alive then
        // would keep a pointer to the dead boosterNode if its list were not cleared here.
        for (cssBodyTransform* b : cssBodyTransform::AllBodyTransforms())
            if (b->pEngine) b->pEngine->ppBoosters.clear();
        prOrangeBoosted.vClear();
        prBlueBoosted.vClear();
        g_Settings.Scenario.flag_scenario_edit_mode = savedEdit;
        g_Simulation.bOverrideResearchTree = savedOverride;
    }

    // A unit of the player of a kind, not filed.
    cssShip* Make(TestUnitType& type, cssPlayer& owner, int kind = TRANSFORMTYPE_SHIP) { return Unit(type, owner, kind); }
    // The same, filed.
    cssShip* Filed(TestUnitType& type, cssPlayer& owner, int kind = TRANSFORMTYPE_SHIP) {
        cssShip* s = Make(type, owner, kind);
        // Filing is a separate step from making. Tests that need a body the lists do not know use
        // Make and skip this call.
        owner.vAddBodyTransform(s);
        return s;
    }
    TestRock* Rock(cssPlayer& owner, int state) {
        auto* r = new TestRock(&model, &cargo.type, owner.iPlayerId, state);
        // The constructor takes the owner's number but no team. Bases are shared by team and the
        // audit compares a base's team with the player's, so the team has to be set here.
        r->iTeamId = owner.iTeamId;
        return r;
    }
    // Has to run before the body is filed, since filing is what puts a body with boosters into a
    // boosted list. An existing engine is kept; its booster list is replaced by the single node.
    void vGiveBooster(cssBodyTransform* b) {
        if (!b->pEngine) b->pEngine = std::make_unique<cssBodyEngine>();
        b->pEngine->bHasEngine = 1;
        b->pEngine->ppBoosters.assign(1, &boosterNode);
    }
    // Counts the handles instead of stopping at the first, so that a body filed twice shows up as
    // 2 and not merely as present.
    static int iEntries(const cssPlayer& p, const cssBodyTransform* b) {
        return static_cast<int>(std::count_if(p.prBodyTransforms.begin(), p.prBodyTransforms.end(),
                                              [&](const BodyHandle& h) { return h.pGet() == b; }));
    }
    // Every list of the player emptied and its living bodies destroyed.
    void vRemoveEveryShip(cssPlayer& p) {
        // Destroying a body with bDestroy(false) does not take it off the player's lists, as the
        // audit test shows with a destroyed ship still listed. The lists are therefore emptied by
        // hand.
        for (PlayerBodyList* list : {&p.prShips, &p.prSatellites, &p.prFormations, &p.prBases, &p.prHeroShips})
            list->vClear();
        // A copy, so destroying bodies cannot disturb the walk over them.
        const std::vector<cssBodyTransform*> all = cssBodyTransform::AllBodyTransforms();
        // Goes by the present owner: a body a test has handed to another player stays alive,
        // though it is gone from this player's lists.
        for (cssBodyTransform* b : all)
            if (b->iOwner == p.iPlayerId && !b->bDestroyed) b->bDestroy(false);
        p.prBodyTransforms.clear();
        p.prBuilt.clear();
    }
    // A build order of the type at the end of the unit's queue.
    static void vQueue(cssShip* unit, TestUnitType* type) {
        // A unit without a door gets one. doorComponent owns it and pDoor is the pointer through
        // which the queue is reached, so both must be set together. A second call on the same unit
        // adds to the same queue.
        if (!unit->pDoor) {
            unit->doorComponent = std::make_unique<cssBodyDoor>();
            unit->pDoor = unit->doorComponent.get();
        }
        unit->pDoor->queue.emplace_back();
        unit->pDoor->queue.back().pUnitType = &type->type;
        // The order is booked to the unit's owner at this moment; a later change of the owner
        // would not carry over to it.
        unit->pDoor->queue.back().iPlayer = unit->iOwner;
    }
    // Gives the findings as text for the failure messages. With no finding the vector is empty, so
    // front() may be called on it only once the audit has failed.
    std::vector<std::string> Audit() {
        std::vector<std::string> out;
        bAuditPlayerLists(&out);
        return out;
    }
};

// --- Filing ----------------------------------------------------------------------------------

TEST_F(Units, EachKindIsFiledInItsListsOnce) {
    hero.iHeroId = 7;
    TestUnitType heroType{4, 90, 100, 0, 1, 1, 1};
    heroType.type.pHero = &hero;
    // Bits, so one case can name several lists: a hero ship expects SHIPS | HEROES, which is 3. A
    // 0 means none of the five lists.
    enum { SHIPS = 1, HEROES = 2, SATELLITES = 4, FORMATIONS = 8, BASES = 16 };
    struct Case {
        const char* what;
        // A function and not a body, so the table can be written without making anything and each
        // body comes into being in its own pass of the loop.
        std::function<cssBodyTransform*()> make;
        int lists;          // of the owner (player 0)
        bool teammateBase;  // in player 1's prBases too
        bool bonuses;
    } cases[] = {
        {"a ship", [&] { return Make(fighter, P(0)); }, SHIPS, false, true},
        {"a hero ship with a hero record", [&] { cssShip* s = Make(heroType, P(0)); s->iIsHeroShip = 1; return s; },
         SHIPS | HEROES, false, true},
        {"a hero flag without a hero record", [&] { cssShip* s = Make(fighter, P(0)); s->iIsHeroShip = 1; return s; },
         SHIPS, false, true},
        {"a character", [&] { return Make(infantry, P(0), TRANSFORMTYPE_CHARACTER); }, SHIPS, false, true},
        {"a satellite", [&] { return Make(platform, P(0), TRANSFORMTYPE_SATELLITE); }, SATELLITES, false, true},
        {"a formation", [&] { return new cssFormation(0, FORMATION_ARROW, D3DVECTOR(0, 0, 0), D3DVECTOR(0, 0, 1),
                                                      std::vector<cssBodyTransform*>{}, 0); },
         FORMATIONS, false, false},
        {"an asteroid of state 3", [&] { return Rock(P(0), 3); }, BASES, true, true},
        {"an asteroid of state 4", [&] { return Rock(P(0), 4); }, BASES, true, true},
        {"an asteroid of state 2 is no base", [&] { return Rock(P(0), 2); }, 0, false, true},
        {"a nav point files in no kind list", [&] { return world.pAddMarker(TRANSFORMTYPE_NAVPOINT, 1, {}); }, 0,
         false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        units.techBonuses.clear();
        cssBodyTransform* b = c.make();
        // Set for the cases whose maker names no owner, such as the marker. Filing looks for an
        // earlier entry only when the body has an owner; with -1 the second call below would add a
        // second entry.
        b->iOwner = 0;
        P(0).vAddBodyTransform(b);
        P(0).vAddBodyTransform(b);  // a second filing changes nothing
        EXPECT_EQ(iEntries(P(0), b), 1);
        EXPECT_EQ(P(0).prShips.bContains(b), (c.lists & SHIPS) != 0);
        EXPECT_EQ(P(0).prHeroShips.bContains(b), (c.lists & HEROES) != 0);
        EXPECT_EQ(P(0).prSatellites.bContains(b), (c.lists & SATELLITES) != 0);
        EXPECT_EQ(P(0).prFormations.bContains(b), (c.lists & FORMATIONS) != 0);
        EXPECT_EQ(P(0).prBases.bContains(b), (c.lists & BASES) != 0);
        // Player 1 filed nothing: its entry can come only from the filing by its teammate, player
        // 0.
        EXPECT_EQ(P(1).prBases.bContains(b), c.teammateBase);
        EXPECT_FALSE(P(2).prBases.bContains(b));  // another team
        // Two filings but at most one call: the second one ends before the bonuses are applied
        // again.
        EXPECT_EQ(units.techBonuses.size(), c.bonuses ? 1u : 0u);
    }
    // The streamed text is worked out only when the check fails, so front() is not reached while
    // the list of findings is empty. The audit comes before the odd filings below, which leave a
    // body standing twice.
    EXPECT_TRUE(bAuditPlayerLists()) << Audit().front();

    // A base filed by a player that does not own it goes in no base list;
    // a body without an owner is not looked for and stands twice.
    TestRock* foreign = Rock(P(2), 3);
    P(0).vAddBodyTransform(foreign);
    EXPECT_FALSE(P(0).prBases.bContains(foreign));
    cssShip* stray = Make(fighter, P(0));
    // Taken away after Make, which sets an owner. This is the state in which filing does not look
    // for an earlier entry.
    stray->iOwner = -1;
    P(0).vAddBodyTransform(stray);
    P(0).vAddBodyTransform(stray);
    EXPECT_EQ(iEntries(P(0), stray), 2);
}

TEST_F(Units, BoostedBodiesAreListedByTheirTypesRace) {
    // Races 0 and 2 share the orange list, race 1 has the blue one, and race 3 has none, which the
    // null list stands for.
    struct Case {
        int race;
        PlayerBodyList* list;
        const char* missingReport;
    } cases[] = {
        {0, &prOrangeBoosted, "Object is not part of prOrangeBoosted"},
        {2, &prOrangeBoosted, "Object is not part of prOrangeBoosted"},
        {1, &prBlueBoosted, "Object is not part of prBlueBoosted"},
        {3, nullptr, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.race);
        // All bodies here share the one type, so the race is changed on the type before the next
        // body is filed.
        fighter.type.iCategory = c.race;
        cssShip* s = Make(fighter, P(0));
        vGiveBooster(s);
        P(0).vAddBodyTransform(s);
        // For race 3 the list is null, so both comparisons expect false: the booster alone does
        // not get a body listed.
        EXPECT_EQ(prOrangeBoosted.bContains(s), c.list == &prOrangeBoosted);
        EXPECT_EQ(prBlueBoosted.bContains(s), c.list == &prBlueBoosted);
        P(0).vRemoveBodyTransform(s, 0, 0);
        EXPECT_FALSE(prOrangeBoosted.bContains(s) || prBlueBoosted.bContains(s));
        // Unlisted before its removal: reported, and the removal goes on.
        cssShip* t = Make(fighter, P(0));
        vGiveBooster(t);
        P(0).vAddBodyTransform(t);
        // Takes the body off the boosted list behind the player's back while it stays filed
        // elsewhere. The removal must notice the gap, report it, and still return 1.
        if (c.list) c.list->bRemove(t);
        reports.seen.clear();
        EXPECT_EQ(P(0).vRemoveBodyTransform(t, 0, 0), 1);
        if (c.missingReport) {
            EXPECT_TRUE(reports.bSaw(c.missingReport));
        }
        EXPECT_FALSE(P(0).bHoldsBody(t));
    }
    fighter.type.iCategory = 0;
}

// --- Unfiling --------------------------------------------------------------------------------

TEST_F(Units, ATeamBaseLeavesEveryTeammateAndAKeyBodyStaysFiled) {
    TestRock* base = Rock(P(1), 4);
    P(1).vAddBodyTransform(base);
    // Both must hold first, or the checks after the removal would pass for a base that had never
    // been shared.
    ASSERT_TRUE(P(0).prBases.bContains(base) && P(1).prBases.bContains(base));
    // A value planted to see the removal set the bonus back to 0. The base leaves the player, and
    // what it gained there must not go with it.
    base->pComputer->afTechBonus[3] = 2.0f;
    EXPECT_EQ(P(1).vRemoveBodyTransform(base, 1, 0), 1);
    EXPECT_FALSE(P(0).prBases.bContains(base) || P(1).prBases.bContains(base));
    EXPECT_FALSE(P(1).bHoldsBody(base));
    EXPECT_EQ(base->pComputer->afTechBonus[3], 0.0f);

    // The type's number is 32, the key body's. Removal takes it off prSatellites but leaves its
    // entry in prBodyTransforms, which is why the count below is still 1.
    cssShip* key = Filed(keyType, P(0), TRANSFORMTYPE_SATELLITE);
    EXPECT_EQ(P(0).vRemoveBodyTransform(key, 1, 0), 1);
    EXPECT_FALSE(P(0).prSatellites.bContains(key));
    EXPECT_EQ(iEntries(P(0), key), 1);
    // Filed again it is not doubled; the second removal finds it missing
    // from prSatellites and says so.
    P(0).vAddBodyTransform(key);
    // The entry left in prBodyTransforms makes the second filing stop early, so the body does not
    // come back into prSatellites either. A caller cannot restore a removed key body by filing it
    // again.
    EXPECT_FALSE(P(0).prSatellites.bContains(key));
    reports.seen.clear();
    P(0).vRemoveBodyTransform(key, 1, 0);
    EXPECT_TRUE(reports.bSaw("cssPlayer::vRemoveBodyTransform: " + std::string(key->acName) +
                             " is not in of Player 0 prSatellites"));
    // Exactly one report: the missing satellite entry is the only thing the second removal
    // complains about.
    EXPECT_TRUE(reports.seen.size() == 1) << reports.seen.size();
}

TEST_F(Units, UnfilingReportsAMissingListAndGoesOn) {
    struct Case {
        const char* what;
        int kind;
        const char* list;
    } cases[] = {
        {"a ship", TRANSFORMTYPE_SHIP, "prShips"},
        {"a character", TRANSFORMTYPE_CHARACTER, "prShips"},
        {"a satellite", TRANSFORMTYPE_SATELLITE, "prSatellites"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        cssShip* s = Make(fighter, P(0), c.kind);
        // Puts the body into the main list and skips the kind lists, which makes the very mismatch
        // that the removal has to report.
        P(0).vAddToBodyTransforms(s);  // in prBodyTransforms only
        reports.seen.clear();
        // The result tells whether the body was filed, not whether its lists were in order: 1 here
        // in spite of the report, 0 for the repeated call below.
        EXPECT_EQ(P(0).vRemoveBodyTransform(s, 0, 0), 1);
        EXPECT_TRUE(reports.bSaw(std::string(s->acName) + " is not in of Player 0 " + c.list)) << reports.seen.size();
        EXPECT_FALSE(P(0).bHoldsBody(s));
        // Not filed at all (or without an owner): nothing to do, nothing said.
        reports.seen.clear();
        EXPECT_EQ(P(0).vRemoveBodyTransform(s, 0, 0), 0);
        EXPECT_TRUE(reports.seen.empty());
    }
}

TEST_F(Units, RemovalBooksTheDeadUnitsAndLeavesTheFormation) {
    // The dead units are booked by this number and not by the head: two removals raise iDeadUnits
    // by 4 and then by 8 in all.
    fighter.type.iSU = 4;
    cssShip* a = Filed(fighter, P(0));
    cssShip* b = Filed(fighter, P(0));
    auto* f = new cssFormation(0, FORMATION_ARROW, D3DVECTOR(0, 0, 0), D3DVECTOR(0, 0, 1),
                               std::vector<cssBodyTransform*>{a, b}, 0);
    P(0).vAddBodyTransform(f);
    ASSERT_EQ(f->iMemberCount(), 2);
    const int dead = P(0).iDeadUnits;
    // The second argument is the flag that makes the body leave its formation. The dead units are
    // booked with or without it.
    P(0).vRemoveBodyTransform(a, 1, 0);
    EXPECT_EQ(P(0).iDeadUnits, dead + 4);
    EXPECT_EQ(f->iGetMemberIndex(a), -1);
    // Without the flag the body keeps its formation.
    P(0).vRemoveBodyTransform(b, 0, 0);
    // b is still a member, and it stands at index 0 now that a has left the front of the
    // formation.
    EXPECT_EQ(f->iGetMemberIndex(b), 0);
    EXPECT_EQ(P(0).iDeadUnits, dead + 8);
}

TEST_F(Units, NestedCarriersGoOnceEachEvenWhenTheyDockInALoop) {
    // A carries B, B carries C (another player's), C carries A (a loop) and a
    // body without an owner.
    cssShip* a = Filed(capital, P(0));
    cssShip* b = Filed(capital, P(0));
    cssShip* c = Filed(capital, P(2));
    cssShip* loose = Make(fighter, P(0));
    loose->iOwner = -1;
    // pDockedIn points from the carried body to its carrier, so these lines read from the inside
    // out. Together they close the ring a, b, c, a; a removal that followed it without marking
    // where it had been would not come to an end.
    b->pDockedIn = a;
    c->pDockedIn = b;
    a->pDockedIn = c;
    loose->pDockedIn = c;
    cssShip* outside = Filed(fighter, P(0));

    // Without the docked flag only the carrier goes.
    EXPECT_EQ(P(0).iRemoveBody(outside, 0), 1);
    EXPECT_TRUE(outside->bDestroyed);

    // Taken after the outside ship is gone, so its loss does not enter the counts below.
    const int destroyed0 = P(0).iShipsDestroyed, destroyed2 = P(2).iShipsDestroyed;
    EXPECT_EQ(P(0).iRemoveBody(a, 1), 1);
    for (cssShip* s : {a, b, c, loose}) EXPECT_TRUE(s->bDestroyed) << s->acName;
    // Each loss goes to the body's own owner: a and b to player 0, c to player 2. The loose body
    // has no owner and is counted nowhere.
    EXPECT_EQ(P(0).iShipsDestroyed, destroyed0 + 2);
    EXPECT_EQ(P(2).iShipsDestroyed, destroyed2 + 1);
    EXPECT_EQ(P(0).prShips.iCount(), 0);
    EXPECT_EQ(P(2).prShips.iCount(), 0);
    EXPECT_TRUE(reports.seen.empty()) << reports.seen.front();
    EXPECT_TRUE(bAuditPlayerLists());
    // A null body is accepted and answered with 0.
    EXPECT_EQ(P(0).iRemoveBody(nullptr, 1), 0);
}

TEST_F(Units, ALostShipMarksTheOtherTeamsSightingsNearIt) {
    RaceListsScope lists(3);
    TestUnitType threat{2, 75, 1, 0, 1, 1, 1};
    threat.type.iCategory = 3;
    threat.type.iIndex = 9;
    fighter.type.iCategory = 3;
    fighter.type.iIndex = 4;
    P(2).prThreatUnitType = &threat.type;
    // The cell for the pair of the lost fighter (race 3, index 4) and player 2's threat type (race
    // 3, index 9), in that order. Both types get their numbers above, before the cell is worked
    // out.
    const size_t cell = uTypePairCell(3, 4, 3, 9);
    // Must hold before the table is touched: the next lines read and write it at this index.
    ASSERT_LT(cell, kTypePairCells);
    // The table is global and outlives the test, so the old value is kept and put back at the end.
    const int32_t saved = g_aiCombatTable[cell];
    g_aiCombatTable[cell] = 40;

    cssShip* s = Filed(fighter, P(0));
    // Moved after filing and before the removal, which measures from where the ship stands when it
    // is lost.
    s->TranslationVector = D3DVECTOR(1000, 0, 0);
    stcSighting near, far, teammate;
    // The ship is at (1000, 0, 0), so this sighting is 29999 away and the next exactly 30000. Only
    // the nearer one changes: the range ends just short of 30000.
    near.rLocation = D3DVECTOR(1000, 29999, 0);
    far.rLocation = D3DVECTOR(1000, 30000, 0);
    near.iFleetValue = far.iFleetValue = teammate.iFleetValue = 100;
    teammate.rLocation = s->TranslationVector;
    P(2).prAISightings = {near, far};
    P(1).prAISightings = {teammate};
    P(0).iRemoveBody(s, 0);
    EXPECT_EQ(P(2).prAISightings[0].bLostShips, 1);
    // With 40 in the table cell the fleet value falls from 100 to 60. The sighting out of range
    // keeps its 100.
    EXPECT_EQ(P(2).prAISightings[0].iFleetValue, 60);
    EXPECT_EQ(P(2).prAISightings[1].bLostShips, 0);
    EXPECT_EQ(P(2).prAISightings[1].iFleetValue, 100);
    EXPECT_EQ(P(1).prAISightings[0].iFleetValue, 100);  // a teammate lost no enemy
    // Players 1 and 2 are each updated once, in order of their numbers, and the owner is not. The
    // teammate is updated too, though its fleet value stays as it was.
    const std::vector<std::pair<int, const cssBodyTransform*>> updated = {{1, s}, {2, s}};
    EXPECT_EQ(units.sightingUpdates, updated);

    // A ship a movie script made is not counted as lost.
    cssShip* actor = Filed(fighter, P(0));
    // Set before the removal, which reads it when deciding whether to count the loss.
    actor->iMovieFlag = 1;
    const int lost = P(0).iShipsDestroyed;
    P(0).iRemoveBody(actor, 0);
    EXPECT_EQ(P(0).iShipsDestroyed, lost);
    g_aiCombatTable[cell] = saved;
    fighter.type.iCategory = 0;
    fighter.type.iIndex = 0;
}

TEST_F(Units, RemoveAllUnitsEmptiesShipsAndFormationsEvenWithAnUnfiledEntry) {
    Filed(fighter, P(0));
    Filed(capital, P(0));
    P(0).vAddBodyTransform(new cssFormation(0, FORMATION_ARROW, D3DVECTOR(0, 0, 0), D3DVECTOR(0, 0, 1),
                                            std::vector<cssBodyTransform*>{}, 0));
    cssShip* stray = Make(fighter, P(0));
    P(0).prShips.vPush(stray);  // listed but not filed: the removal cannot take it off
    // A loop that merely waited for prShips to run empty would not end here, because the stray
    // entry survives its own removal. The list must come out empty all the same, with a report
    // that names the method.
    P(0).vRemoveAllUnits();
    EXPECT_EQ(P(0).prShips.iCount(), 0);
    EXPECT_EQ(P(0).prFormations.iCount(), 0);
    EXPECT_TRUE(reports.bSaw("vRemoveAllUnits"));
}

// --- Capture ---------------------------------------------------------------------------------

TEST_F(Units, ACaptureMovesTheBodyBetweenPlayersWithItsCounts) {
    cssShip* s = Filed(fighter, P(2));
    // The next lines give the body what a computer player ties to it: an order of its own and the
    // place of main force leader. The capture must cut both, or the old owner would go on
    // commanding a ship it has lost.
    s->pComputer->pAIOrder = std::make_unique<stcAIOrder>();
    P(2).prAIState = std::make_unique<stcAIState>();
    P(2).prAIState->prMainForceLeader.vSet(s);
    P(2).bIsAI = 1;
    s->pComputer->fCaptureAmount = 3.0f;
    P(0).vCaptureBody(s);
    EXPECT_FALSE(P(2).prShips.bContains(s) || P(2).bHoldsBody(s));
    EXPECT_TRUE(P(0).prShips.bContains(s) && P(0).bHoldsBody(s));
    EXPECT_EQ(s->iOwner, 0);
    EXPECT_EQ(s->iFormerOwner, 2);
    EXPECT_EQ(s->iTeamId, P(0).iTeamId);
    // The mark of a new capture, which the unit limits do not count yet; the limits test shows
    // that a value of 3 does count.
    EXPECT_EQ(s->pComputer->iCapture, 1);
    // Whatever had gathered before, 3 here, is replaced by 100 and not added to.
    EXPECT_EQ(s->pComputer->fCaptureAmount, 100.0f);
    EXPECT_EQ(s->pComputer->pAIOrder, nullptr);
    EXPECT_EQ(P(2).prAIState->prMainForceLeader.pGet(), nullptr);
    EXPECT_EQ(P(0).shipsCaptured, 1);
    // The loser books a captured ship as a destroyed one, although the body lives on.
    EXPECT_EQ(P(2).iShipsDestroyed, 1);
    ASSERT_EQ(units.bodyEvents.size(), 1u);
    EXPECT_EQ(units.bodyEvents[0].iEvent, 18);
    // The event goes to the player who took the body, not to the one who lost it.
    EXPECT_EQ(units.bodyEvents[0].iPlayer, 0);
    EXPECT_EQ(units.bodyEvents[0].pBody, s);
    EXPECT_EQ(units.takenFromPlayer, std::vector<const cssBodyTransform*>{s});
    EXPECT_EQ(units.iDefendResets, 1);
    EXPECT_TRUE(bAuditPlayerLists()) << Audit().front();

    // A body without an owner is taken without a loss counted; one without
    // a computer is not taken.
    cssShip* drifting = Make(fighter, P(0));
    // With no former owner there is no one to book a loss against. The capture still counts for
    // the taker, and iFormerOwner keeps the -1.
    drifting->iOwner = -1;
    P(1).vCaptureBody(drifting);
    EXPECT_EQ(drifting->iOwner, 1);
    EXPECT_EQ(drifting->iFormerOwner, -1);
    EXPECT_EQ(P(1).shipsCaptured, 1);
    cssShip* plain = Make(fighter, P(2));
    // The capture state lives in the computer, so without one the call leaves the body as it was:
    // same owner, and iFormerOwner still unset.
    plain->pComputer.reset();
    P(0).vCaptureBody(plain);
    EXPECT_EQ(plain->iOwner, 2);
    EXPECT_EQ(plain->iFormerOwner, -1);
}

// --- Creation --------------------------------------------------------------------------------

TEST_F(Units, CreationMakesTheBodyOfTheTypeAndChecksTheDesign) {
    struct Case {
        const char* what;
        TestUnitType* type;
        int kind;
    } cases[] = {
        {"a ship", &fighter, TRANSFORMTYPE_SHIP},
        {"a character", &infantry, TRANSFORMTYPE_CHARACTER},
        {"a satellite kind", &platform, TRANSFORMTYPE_SATELLITE},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Cleared for each case, since the case before has put its own type in. Edit mode is
        // switched back off for the same reason.
        units.buildable.clear();
        g_Settings.Scenario.flag_scenario_edit_mode = 0;
        // The last argument asks for the check of the design. With 1 an unbuildable type gives
        // null; with 0 the same type is made on the next line.
        EXPECT_EQ(P(0).prCreateBody(&model, &c.type->type, 1), nullptr);  // not buildable
        cssBodyTransform* b = P(0).prCreateBody(&model, &c.type->type, 0);
        ASSERT_NE(b, nullptr);
        EXPECT_EQ(b->iTransformType, c.kind);
        // A character is the animated body, not a ship of its kind.
        EXPECT_EQ(dynamic_cast<cssCharacter*>(b) != nullptr, c.kind == TRANSFORMTYPE_CHARACTER);
        EXPECT_EQ(b->iOwner, 0);
        EXPECT_TRUE(P(0).bHoldsBody(b));
        // Scenario edit mode passes the check of prCreateBody, not of prCreateShip.
        g_Settings.Scenario.flag_scenario_edit_mode = 1;
        EXPECT_NE(P(0).prCreateBody(&model, &c.type->type, 1), nullptr);
        EXPECT_EQ(P(0).prCreateShip(&model, &c.type->type, D3DVECTOR(5, 0, 0), D3DVECTOR(5, 0, 1), 1), nullptr);
        units.buildable.insert(&c.type->type);
        cssBodyTransform* ship = P(0).prCreateShip(&model, &c.type->type, D3DVECTOR(5, 0, 0), D3DVECTOR(5, 0, 1), 1);
        ASSERT_NE(ship, nullptr);
        EXPECT_EQ(ship->TranslationVector.x, 5.0f);
        // Three bodies of the type have been made by now but it stands in prBuilt once, for the
        // one that came from prCreateShip.
        EXPECT_EQ(std::count(P(0).prBuilt.begin(), P(0).prBuilt.end(), &c.type->type), 1);
    }
    EXPECT_EQ(P(0).prBuilt.front(), &platform.type);  // newest first
}

// A unit made in the game draws a copy of its type's model from the world
// tables: its own states and models, the nodes of its model bound to the
// copy's meshes, every mesh naming the unit as its owner. A type whose model
// the tables do not hold, or that has none, gives a unit that draws nothing
// of its own.
TEST_F(Units, AUnitMadeInTheGameDrawsACopyOfItsTypesModel) {
    // Comes before the preset states are looked up by name on the next line.
    States_vBuildCatalogue();
    auto* shared = new cssObject(0, "CARD01", "card.bmp", 0, 1, 1, D3DVECTOR(1, 1, 1), Presets_pFind("StatesShip0"));
    ASSERT_NE(shared->pGetModel(0), nullptr);
    ASSERT_NE(shared->pStates, nullptr);
    g_ModelTables.aprModels.vAdd(shared);
    g_ModelTables.aprModels.vTerminate();
    // The type is tied to the shared object twice, by this name and by the model pointer on the
    // next line. The copy is found in the tables through them.
    std::snprintf(fighter.type.acModelName, sizeof fighter.type.acModelName, "%s", "CARD01");
    fighter.type.pModel = shared->pGetModel(0);
    units.buildable.insert(&fighter.type);

    cssBodyTransform* unit = Players_rRoles().prCreateBody(0, &fighter.type);
    ASSERT_NE(unit, nullptr);
    cssBody* drawn = unit->pBodyOrNull();
    ASSERT_NE(drawn, nullptr);
    ASSERT_NE(drawn->pInstance, nullptr);
    EXPECT_NE(drawn->pInstance.get(), shared);
    EXPECT_STREQ(drawn->pInstance->acName, "CARD01");
    ASSERT_NE(drawn->pInstance->pGetModel(0), nullptr);
    EXPECT_NE(drawn->pInstance->pGetModel(0), shared->pGetModel(0));
    // The states are copied as well as the models; two units sharing them would change each
    // other's look.
    EXPECT_NE(drawn->pInstance->pStates, shared->pStates);
    // Counts the nodes that have a mesh. Without it the loop would pass unnoticed on a model where
    // nothing was bound.
    int bound = 0;
    for (const BodyNode& n : drawn->model.nodes)
        if (n.pMesh) {
            ++bound;
            EXPECT_EQ(n.pMesh->pOwner, static_cast<cssMeshOwner*>(drawn)) << n.name;
        }
    EXPECT_GT(bound, 0);
    // Taking a second instance is refused: the unit keeps the one it draws.
    EXPECT_FALSE(Players_bGiveModelInstance(unit, &fighter.type));

    // Every other road by which a unit of the type comes into play gives it
    // its own copy too: the player's creators the editor places bodies with,
    // a placed satellite, and the ships a formation makes of unit types.
    g_Settings.Scenario.flag_scenario_edit_mode = 1;
    // A placed satellite needs a body to be attached to, and with null it is refused. This one
    // serves as that body, and its type without a model gives the case of a unit with no copy.
    cssBodyTransform* const holder = P(0).prCreateSatellite(&model, &keyType.type, D3DVECTOR(0, 0, 0),
                                                            D3DVECTOR(0, 0, 1), D3DVECTOR(0, 0, 0));
    const D3DVECTOR at(40, 0, 0), ahead(40, 0, 1);
    std::vector<cssUnitType*> formationTypes = {&fighter.type, &fighter.type};
    auto* formation = P(0).prCreateFormation(FORMATION_ARROW, at, ahead, formationTypes, TRANSFORMTYPE_SHIP, 0);
    ASSERT_NE(formation, nullptr);
    auto* group = dynamic_cast<cssFormation*>(formation);
    ASSERT_NE(group, nullptr);
    struct Road {
        const char* name;
        cssBodyTransform* body;
    };
    // Filled in order, so the creators run one after the other. With the two formation members
    // added below this comes to 4 + 2 = 6 bodies.
    std::vector<Road> roads = {
        {"prCreateBody", P(0).prCreateBody(&model, &fighter.type, 1)},
        {"prCreateShip", P(0).prCreateShip(&model, &fighter.type, at, ahead, 1)},
        {"prCreateSatellite", P(0).prCreateSatellite(&model, &fighter.type, at, ahead, D3DVECTOR(0, 0, 0))},
        {"prPlaceSatellite", P(0).prPlaceSatellite(&model, &fighter.type, holder, at, ahead, D3DVECTOR(0, 0, 0))},
    };
    for (cssBodyTransform* member : group->pGetMembers()) roads.push_back({"formation member", member});
    ASSERT_EQ(roads.size(), 6u);
    std::vector<const cssObject*> instances;
    for (const Road& road : roads) {
        ASSERT_NE(road.body, nullptr) << road.name;
        const cssBody* body = road.body->pBodyOrNull();
        ASSERT_NE(body, nullptr) << road.name;
        ASSERT_NE(body->pInstance, nullptr) << road.name;
        EXPECT_NE(body->pInstance.get(), shared) << road.name;
        EXPECT_STREQ(body->pInstance->acName, "CARD01") << road.name;
        instances.push_back(body->pInstance.get());
    }
    // Sorting brings equal pointers side by side, so a single pass for equal neighbours shows
    // whether two bodies share a copy. The order itself has no meaning.
    std::sort(instances.begin(), instances.end());
    EXPECT_EQ(std::adjacent_find(instances.begin(), instances.end()), instances.end());
    // The key body's type has no model: the holder draws nothing of its own.
    EXPECT_EQ(holder->pBodyOrNull()->pInstance, nullptr);

    // A type whose bound model the tables do not hold, and one without a model.
    cssModel stray(nullptr, D3DVECTOR(1, 1, 1), nullptr, false);
    capital.type.pModel = &stray;
    units.buildable.insert(&capital.type);
    for (TestUnitType* type : {&capital, &heavy}) {
        cssBodyTransform* plain = Players_rRoles().prCreateBody(0, &type->type);
        ASSERT_NE(plain, nullptr);
        EXPECT_EQ(plain->pBodyOrNull()->pInstance, nullptr);
    }
    // The type belongs to the fixture and outlives this local model, so the pointer is cleared
    // before the test ends. The fighter's goes before the tables that hold its model are freed.
    capital.type.pModel = nullptr;
    fighter.type.pModel = nullptr;
    // The units go before the model they copied.
    vDestroyPlayers();
    world.vClear();
    vFreeModelTables();
}

TEST_F(Units, SatellitesAndFormationsAreFiledWithTheirMarks) {
    cssBodyTransform* key = P(0).prCreateSatellite(&model, &keyType.type, D3DVECTOR(0, 0, 0), D3DVECTOR(0, 0, 1),
                                                   D3DVECTOR(0, 0, 0));
    EXPECT_NE(key->dwBodyFlags & kBodyFlagKeyBody, 0u);
    EXPECT_TRUE(P(0).prSatellites.bContains(key));
    EXPECT_EQ(P(0).prPlaceSatellite(&model, &platform.type, nullptr, {}, {0, 0, 1}, {}), nullptr);
    EXPECT_EQ(P(0).prPlaceSatellite(nullptr, &platform.type, key, {}, {0, 0, 1}, {}), nullptr);
    cssBodyTransform* placed = P(0).prPlaceSatellite(&model, &platform.type, key, {10, 0, 0}, {10, 0, 1}, {});
    ASSERT_NE(placed, nullptr);
    // The key body mark goes by the type and not by the call: this satellite belongs to the same
    // player and is attached to the key body, yet has no mark.
    EXPECT_EQ(placed->dwBodyFlags & kBodyFlagKeyBody, 0u);
    // A size of 1 also shows that the two refused calls above attached nothing.
    ASSERT_EQ(key->pBodyOrNull()->attached.size(), 1u);
    EXPECT_EQ(key->pBodyOrNull()->attached[0].pBody.pGet(), placed);

    // A computer player's formation gets an order record of one member.
    P(1).bIsAI = 1;
    // The same call for both players; the one difference that matters is bIsAI, set for player 1
    // just above.
    for (int player : {0, 1}) {
        cssBodyTransform* f = P(player).prCreateFormation(FORMATION_ARROW, D3DVECTOR(0, 0, 0), D3DVECTOR(0, 0, 1),
                                                          {&fighter.type, &fighter.type}, TRANSFORMTYPE_SHIP, 0);
        EXPECT_TRUE(P(player).prFormations.bContains(f));
        EXPECT_EQ(P(player).prShips.iCount(), 2) << "the new members are filed";
        // A formation may have no computer, so the pointer is tested before the order is read. For
        // player 0 either form counts as no order.
        const stcAIOrder* order = f->pComputer ? f->pComputer->pAIOrder.get() : nullptr;
        if (player == 1) {
            ASSERT_NE(order, nullptr);
            EXPECT_EQ(order->iMembers, 1);
        } else {
            EXPECT_EQ(order, nullptr);
        }
    }
    EXPECT_TRUE(bAuditPlayerLists()) << Audit().front();
}

class StarterShip : public Units {
protected:
    // Declared before builderModel, which is built from it, so that the model is destroyed first.
    std::unique_ptr<cssObjMesh> set;
    std::unique_ptr<cssModel> builderModel;
    cssBodyModel keyModel;
    // Held by pointer because the lists are filled in the constructor, and so that the destructor
    // can let them go at a chosen moment.
    std::unique_ptr<RaceListsScope> race0, race1;

    StarterShip() {
        States_vBuildCatalogue();
        set = modeltest::Set("BUILDER");
        modeltest::Add(*set, "HULL01_S01", "HULL.BMP", 4, -1);
        builderModel = std::make_unique<cssModel>(set.get(), D3DVECTOR{1, 1, 1}, nullptr, false);
        builder.type.pModel = builderModel.get();
        std::snprintf(builder.type.acModelName, sizeof builder.type.acModelName, "%s", "builder");
        keyModel.name = "port";
        keyModel.fRadius = 100.0f;
        race0 = std::make_unique<RaceListsScope>(0);
        race1 = std::make_unique<RaceListsScope>(1);
        // Race 0 lists the fighter ahead of the builder, so the search for the starter design has
        // to pass over a type that is not the one. Race 1 has the builder alone.
        race0->vAddType(&fighter.type);
        race0->vAddType(&builder.type);
        race1->vAddType(&builder.type);
        units.buildable.insert(&builder.type);
    }
    ~StarterShip() override {
        race0.reset();
        race1.reset();
        // builderModel is destroyed before the base fixture, to which the type belongs. Without
        // this the type would point to a dead model during the rest of the teardown.
        builder.type.pModel = nullptr;
        StateCache_vReset();
    }
    // The key body of a player: a filed satellite at (1000, 0, 0), turned a
    // quarter about y and scaled by 2.
    cssBodyTransform* Key(cssPlayer& p, int raceId) {
        cssBodyTransform* key =
            P(p.iPlayerId).prCreateSatellite(&keyModel, &keyType.type, D3DVECTOR(1000, 0, 0), D3DVECTOR(1000, 0, 1),
                                             D3DVECTOR(0, 0, 0));
        key->iRaceId = raceId;
        // Starts from the identity, so the four entries below are the whole turn and the y axis
        // stays as it is. The local point (3, 4, 5) becomes (5, 4, -3), by the scale (10, 8, -6),
        // and lands at (1010, 8, -6) in the world.
        key->RotationMatrix = D3DMatrixIdentity();
        key->RotationMatrix.m[0][0] = 0.0f;  // local x is world -z, local z is world x
        key->RotationMatrix.m[0][2] = -1.0f;
        key->RotationMatrix.m[2][0] = 1.0f;
        key->RotationMatrix.m[2][2] = 0.0f;
        key->ScaleVector = D3DVECTOR(2, 2, 2);
        // Filing the satellite does not count on this handle being set: the starter ship is looked
        // up through prKeyBody, so it is set here by hand.
        p.prKeyBody.vSet(key);
        return key;
    }
    cssShip* NewestShip(cssPlayer& p) {
        // The snapshot is taken to have the newest ship at the front. The result is null for an
        // empty list, and also when the front body is not a cssShip, as with a character.
        const std::vector<cssBodyTransform*> ships = p.prShips.Snapshot();
        return ships.empty() ? nullptr : dynamic_cast<cssShip*>(ships.front());
    }
};

TEST_F(StarterShip, TheBuilderStartsAtTheKeyBodysSlotUnderConstruction) {
    struct Case {
        const char* what;
        int race;
        bool slot;
        bool facingPoint;
        // The local offset of the ship from the key body, before scale and turn.
        std::function<D3DVECTOR(float key, float ship)> offset;
    } cases[] = {
        {"a slot with its facing point", 0, true, true, [](float, float) { return D3DVECTOR(3, 4, 5); }},
        {"a slot of one place", 1, true, false, [](float, float) { return D3DVECTOR(3, 4, 5); }},
        {"no slot, race 0", 0, false, false,
         [](float k, float s) { return D3DVECTOR(0.45f * s - (k + s), 0, 0); }},
        {"no slot, race 1", 1, false, false,
         [](float k, float s) { return D3DVECTOR(0.625f * s - (k + s), 0, 0); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        keyModel.spots.clear();
        if (c.slot) {
            BodySpotGroup g;
            // The kind the starter ship looks for. Both slot cases expect the first point as the
            // place; the second lies further along z and is not part of the expected position.
            g.iKind = 5;
            g.iCount = c.facingPoint ? 1 : 0;
            g.points = {D3DVECTOR(3, 4, 5), D3DVECTOR(3, 4, 50)};
            BodySpotGroup other;
            other.iKind = 2;
            other.points = {D3DVECTOR(9, 9, 9)};
            // The group of another kind stands first on purpose: code that took the first group
            // would put the ship at (9, 9, 9) local, far from the expected place.
            keyModel.spots = {other, g};
        }
        // Player 2 has no teammate, and player 0's teammate has no ships here, so no one else's
        // shipyard can hold the new ship back.
        cssPlayer& p = P(c.race == 0 ? 0 : 2);
        p.iRaceId = c.race;
        // The ship of the previous case would stop the next one from coming.
        vRemoveEveryShip(p);
        cssBodyTransform* key = Key(p, c.race);
        // Cleared after the key body is made, so that the single event expected below belongs to
        // the starter ship.
        units.bodyEvents.clear();
        ASSERT_EQ(p.iSpawnStarterShip(), 1);
        cssShip* ship = NewestShip(p);
        ASSERT_NE(ship, nullptr);
        EXPECT_EQ(ship->iGetUnitType(), 34);
        // The radii are read from the finished bodies, so the formula is checked with the values
        // the game itself had.
        const D3DVECTOR local = c.offset(key->fRadiusMax, ship->fRadiusMax);
        // Scaled by 2, then local x -> world -z and local z -> world x.
        const D3DVECTOR expected(1000 + 2 * local.z, 2 * local.y, -2 * local.x);
        EXPECT_NEAR(ship->TranslationVector.x, expected.x, 1e-3f);
        EXPECT_NEAR(ship->TranslationVector.y, expected.y, 1e-3f);
        EXPECT_NEAR(ship->TranslationVector.z, expected.z, 1e-3f);
        // The old position is moved along with the new one, so the ship does not seem to have
        // travelled from somewhere else in its first step.
        EXPECT_EQ(ship->rPositionOld.x, ship->TranslationVector.x);
        // Zero means the work has yet to begin. The limits test treats a ship at 0.5 as still
        // under construction.
        EXPECT_EQ(ship->pComputer->fUpgradeProgress, 0.0f);
        ASSERT_NE(ship->prFindMission(MISSION_COLOCATE), nullptr);
        ASSERT_EQ(units.bodyEvents.size(), 1u);
        EXPECT_EQ(units.bodyEvents[0].iEvent, 13);
        EXPECT_EQ(units.bodyEvents[0].pBody, ship);
        EXPECT_EQ(p.prBuilt.front(), &builder.type);
        // While it exists no other comes.
        EXPECT_EQ(p.iSpawnStarterShip(), 0);
    }
}

// A teammate's shipyard stands for the player's own builder ship, except
// when the player asks for its own: a computer player that lost its shipyard
// gets one back though a teammate's lives.
TEST_F(StarterShip, ATeammatesShipyardCountsUnlessThePlayerAsksForItsOwn) {
    cssPlayer& mate = P(1);
    mate.iTeamId = P(0).iTeamId;
    mate.iRaceId = 0;
    vRemoveEveryShip(P(0));
    vRemoveEveryShip(mate);
    // The teammate gets its ship first, through the same call, so what holds player 0 back is a
    // real starter ship.
    Key(mate, 0);
    ASSERT_EQ(mate.iSpawnStarterShip(), 1);
    ASSERT_EQ(mate.prShips.iCount(), 1);
    // Gives player 0 all it needs, so the refusal that follows can come only from the teammate's
    // shipyard and not from a missing key body.
    Key(P(0), 0);
    EXPECT_EQ(P(0).iSpawnStarterShip(), 0);
    EXPECT_EQ(P(0).prShips.iCount(), 0);
    EXPECT_EQ(P(0).iSpawnStarterShip(true), 1);
    ASSERT_EQ(P(0).prShips.iCount(), 1);
    EXPECT_EQ(NewestShip(P(0))->iGetUnitType(), 34);
    EXPECT_EQ(NewestShip(P(0))->iOwner, 0);
    // Its own now stands: no second one.
    EXPECT_EQ(P(0).iSpawnStarterShip(true), 0);
    EXPECT_EQ(P(0).prShips.iCount(), 1);
}

TEST_F(StarterShip, NothingComesWithoutAKeyBodyABuilderDesignOrItsModel) {
    struct Case {
        const char* what;
        // Runs after a setup that would succeed, and spoils one thing in it. The expected 0
        // therefore points to that one thing.
        std::function<void()> arrange;
        // Kept apart from the number of ships because 1 does not promise a ship: in the last case
        // the call says 1 and nothing has been made.
        int result;
        int ships;
    } cases[] = {
        {"no key body", [&] { P(0).prKeyBody.vReset(); }, 0, 0},
        {"a destroyed key body", [&] { P(0).prGetKeyBody()->bDestroy(false); }, 0, 0},
        {"the design not buildable", [&] { units.buildable.clear(); }, 0, 0},
        {"the design not buildable in scenario edit mode",
         [&] { units.buildable.clear(); g_Settings.Scenario.flag_scenario_edit_mode = 1; }, 1, 1},
        {"the type without a model", [&] { builder.type.pModel = nullptr; }, 0, 0},
        {"a model without a part: the creation fails and says 1",
         [&] {
             // This case has to stay last. It replaces the fixture's own model, which the loop
             // binds to the type again at each pass, so a case after it would start from the empty
             // model too.
             set = modeltest::Set("EMPTY");
             builderModel = std::make_unique<cssModel>(set.get(), D3DVECTOR{1, 1, 1}, nullptr, false);
             builder.type.pModel = builderModel.get();
         },
         1, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        vRemoveEveryShip(P(0));
        Key(P(0), 0);
        // This and the next two lines undo what earlier cases changed: the buildable set, the
        // type's model and the edit mode.
        units.buildable.insert(&builder.type);
        builder.type.pModel = builderModel.get();
        g_Settings.Scenario.flag_scenario_edit_mode = 0;
        c.arrange();
        EXPECT_EQ(P(0).iSpawnStarterShip(), c.result);
        EXPECT_EQ(P(0).prShips.iCount(), c.ships);
    }
}

// --- Limits ----------------------------------------------------------------------------------

TEST_F(Units, UnitLimitsCountByCategoryAndOptionallyTheQueuedBuilds) {
    cssPlayer& p = P(0);
    // The limits are kept small so that one or two units reach them: a probe is allowed while
    // fewer than 2 count, another unit or a capital ship while none does.
    p.iCapitalSupport = 1;
    p.iFighterSupport = 2;
    p.iProbeSupport = 2;
    p.iAuxSupport = 1;
    TestUnitType frameless{3, 57, 100, 0, 1, 1, 1};
    // Without a frame the type cannot be put in a category, and the answer is no even with no
    // units at all.
    frameless.type.pFrame = nullptr;
    struct Case {
        const char* what;
        std::function<void()> arrange;
        TestUnitType* asked;
        // The two expected answers, without and with the queued builds. They differ where a queued
        // unit fills the last place: one living probe and one queued make 2, which is no longer
        // below the limit of 2.
        bool plain, withBuilds;
    } cases[] = {
        {"one probe of two", [&] { Filed(probe, p); }, &probe, true, true},
        {"two living probes", [&] { Filed(probe, p); Filed(probe, p); }, &probe, false, false},
        {"a dead probe does not count", [&] { Filed(probe, p); Filed(probe, p)->bDestroy(false); }, &probe, true, true},
        {"a probe queued at a builder",
         [&] { Filed(probe, p); vQueue(Filed(cargo, p), &probe); }, &probe, true, false},
        {"a probe queued at a satellite",
         [&] { Filed(probe, p); vQueue(Filed(cargo, p, TRANSFORMTYPE_SATELLITE), &probe); }, &probe, true, false},
        {"a probe queued at an open portal",
         [&] {
             Filed(probe, p);
             // Made but not filed, so its queue can be reached only through the open portals that
             // the services hand out.
             cssShip* portal = Make(cargo, p, TRANSFORMTYPE_PORTAL);
             vQueue(portal, &probe);
             units.openPortals = {portal};
         },
         &probe, true, false},
        {"a new capture counts for nothing",
         [&] { Filed(probe, p); Filed(probe, p)->pComputer->iCapture = 1; }, &probe, true, true},
        {"an incorporated capture counts",
         [&] { Filed(probe, p); Filed(probe, p)->pComputer->iCapture = 3; }, &probe, false, false},
        {"a finished capital ship", [&] { Filed(capital, p); }, &capital, false, false},
        {"a capital ship under construction counts as other",
         [&] { Filed(capital, p)->pComputer->fUpgradeProgress = 0.5f; }, &capital, true, true},
        {"... and fills the other units' limit",
         [&] { Filed(capital, p)->pComputer->fUpgradeProgress = 0.5f; }, &cargo, false, false},
        {"a type 85 counts as a fighter",
         [&] { Filed(heavy, p); Filed(fighter, p); }, &fighter, false, false},
        {"a queued type 85 counts as a fighter",
         [&] { Filed(fighter, p); vQueue(Filed(capital, p), &heavy); }, &fighter, true, false},
        {"satellite kinds are never limited",
         [&] { Filed(platform, p, TRANSFORMTYPE_SATELLITE); Filed(cargo, p); }, &platform, true, true},
        {"a type without a frame", [] {}, &frameless, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        vRemoveEveryShip(p);
        // The portal of an earlier case would otherwise still be handed out, and its queued probe
        // counted again.
        units.openPortals.clear();
        c.arrange();
        // The second argument chooses whether queued builds count. Both forms are asked about the
        // same arrangement, so the difference comes from the queue alone.
        EXPECT_EQ(p.bBelowUnitLimit(&c.asked->type, 0), c.plain);
        EXPECT_EQ(p.bBelowUnitLimit(&c.asked->type, 1), c.withBuilds);
    }
    // A null type gets the same no as a type without a frame.
    EXPECT_FALSE(p.bBelowUnitLimit(nullptr, 0));
}

TEST_F(Units, RepairRaisesTheHullUpToItsTypesHull) {
    cssShip* target = Make(capital, P(0));
    cssShip* repairer = Make(fighter, P(0));
    // The rate is taken from the repairer and the hull from the target. 50 + 30 gives 80; the
    // second round would give 110 and is held at the type's 100.
    repairer->frameStats[0].fAutoRepairRate = 30.0f;
    target->frameStats[0].Hull = 50.0f;
    vAddRepairAmount(target, repairer);
    EXPECT_EQ(target->frameStats[0].Hull, 80.0f);
    vAddRepairAmount(target, repairer);
    EXPECT_EQ(target->frameStats[0].Hull, 100.0f);
    // Without a repairer the call is harmless and the hull stays as it was.
    vAddRepairAmount(target, nullptr);
    EXPECT_EQ(target->frameStats[0].Hull, 100.0f);
}

// --- Audit -----------------------------------------------------------------------------------

TEST_F(Units, TheAuditFindsEachPlantedInconsistency) {
    struct Case {
        const char* what;
        // Each of these makes exactly one body. The check below takes the newest body of the world
        // as the one at fault, so a plant that made two could name the wrong one.
        std::function<void()> plant;
        const char* finding;
    } cases[] = {
        {"a body twice in prBodyTransforms",
         [&] { cssShip* s = Filed(fighter, P(0)); P(0).prBodyTransforms.push_back(P(0).prBodyTransforms.back()); (void)s; },
         "prBodyTransforms: %s is held twice"},
        {"a ship listed but not filed", [&] { P(0).prShips.vPush(Make(fighter, P(0))); },
         "prShips: %s is not in prBodyTransforms"},
        {"a ship of another owner", [&] { Filed(fighter, P(0))->iOwner = 2; }, "%s has another owner"},
        {"a destroyed ship still listed", [&] { Filed(fighter, P(0))->bDestroy(false); }, "prShips: %s is destroyed"},
        {"a ship in the satellites", [&] { cssShip* s = Filed(fighter, P(0)); P(0).prSatellites.vPush(s); },
         "prSatellites: %s is of another kind"},
        {"a base of another team", [&] { P(0).prBases.vPush(Rock(P(2), 3)); }, "prBases: %s is not of the player's team"},
        {"the key body out of prSatellites",
         [&] {
             // Filed properly at first, then taken off the one list. The handle in prKeyBody stays
             // set, and that is what lets the audit miss the body.
             cssShip* key = Filed(keyType, P(0), TRANSFORMTYPE_SATELLITE);
             P(0).prKeyBody.vSet(key);
             P(0).prSatellites.bRemove(key);
         },
         "prSatellites: key body %s is missing"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Clears away the fault planted by the case before. A body that now belongs to player 2
        // stays alive, but is off this player's lists, which is enough for the audit.
        vRemoveEveryShip(P(0));
        // vRemoveEveryShip leaves this handle alone, so it is reset separately; a key body without
        // its list entry is itself a finding.
        P(0).prKeyBody.vReset();
        // Shows that the lists start out consistent, so what is found afterwards comes from the
        // plant.
        ASSERT_TRUE(bAuditPlayerLists()) << Audit().front();
        c.plant();
        const std::vector<std::string> found = Audit();
        ASSERT_FALSE(found.empty());
        // The audit must give the same verdict when it is not handed a vector for its findings.
        EXPECT_FALSE(bAuditPlayerLists());
        // The finding names the newest body of the world where it has a %s.
        std::string expected = c.finding;
        // Puts the body's name in place of the %s. The result is then sought as a part of a
        // finding, since one fault may bring several findings and they may carry more text around
        // it.
        if (const size_t at = expected.find("%s"); at != std::string::npos)
            expected.replace(at, 2, cssBodyTransform::AllBodyTransforms().front()->acName);
        EXPECT_TRUE(std::any_of(found.begin(), found.end(),
                                [&](const std::string& f) { return f.find(expected) != std::string::npos; }))
            << expected << " / " << found.front();
    }
}

}  // namespace
