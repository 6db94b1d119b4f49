// The unit count conditions on a small world of real players and bodies.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "game/bodies/computer.h"
#include "game/bodies/zone.h"
#include "game/players/player.h"
#include "game/players/playerservices.h"
#include "game/players/playertable.h"
#include "game/scripting/runnerservices.h"
#include "game/scripting/trigger.h"
#include "game/scripting/triggerclasses.h"
#include "game/world/testing/worldharness.h"

namespace {

// Owner flags with all eight players set, for evaluations whose result should not hang on who owns
// the trigger. Only the network part of the group test passes other flags.
const int kAllOwners[8] = {1, 1, 1, 1, 1, 1, 1, 1};

// Groups of the viewing player as the interface would keep them.
class GroupServices : public PlayerServices {
public:
    // The keys are compared as addresses and never followed, so a test may use made-up pointer
    // values as sets.
    std::map<CUIBodySet*, std::vector<cssBodyTransform*>> groups;
    // Indexing the map adds an empty entry for a set it does not hold, so an unknown set counts 0
    // and lists no members.
    int iBodySetCount(CUIBodySet* set) override { return static_cast<int>(groups[set].size()); }
    void vGetBodySetMembers(CUIBodySet* set, std::vector<cssBodyTransform*>& out) override { out = groups[set]; }
};

// Each test gets a fresh fixture: a world of two players, three unit types and a zone named Gate.
// Unit places a body and files it in a player's list, Make builds a condition with its unit text
// already parsed, and the test then evaluates, changes an amount, a body or a list, and evaluates
// again. The player table, the zone list and the detected ship name are globals, so a test that
// changes them by hand has to leave them fit for the next one.
class CountConditions : public ::testing::Test {
protected:
    WorldHarness world{2};
    // Class and type id are separate names for the same bodies: the tests reach this type both as
    // SHIP_CAPITAL and as DESTROYER.
    TestUnitType capitalType{SHIP_CAPITAL, DESTROYER, 3000.0f, 0.0f, 2.0f, 1.0f, 50.0f};
    TestUnitType fighterType{SHIP_FIGHTER, LIGHT_FIGHTER, 100.0f, 0.0f, 2.0f, 1.0f, 10.0f};
    TestUnitType satelliteType{SHIP_SATELLITE, GUN_PLATFORM, 500.0f, 0.0f, 0.0f, 0.0f, 10.0f};
    cssBodyModel model;
    cssZone* zone = nullptr;

    CountConditions() {
        world.bFeedSound = false;
        model.name = "hull";
        model.fRadius = 20.0f;
        vFreeAllTriggers();
        zone = new cssZone(&model, nullptr, 1000.0f, D3DVECTOR(0, 0, 0), &ZoneList);
        zone->vSetName("Gate");
    }
    ~CountConditions() override {
        vFreeAllTriggers();
        world.vClear();
    }

    // A body of the type, collidable, placed in or out of the zone and
    // filed in the given list of the player.
    cssBodyTransform* Unit(TestUnitType& type, int owner, PlayerBodyList cssPlayer::*list, bool inZone,
                           int listOwner = -2) {
        // Gate is set at the origin: a body at 10 along x counts as inside it, one at 5000 as
        // outside.
        const D3DVECTOR at = inZone ? D3DVECTOR(10, 0, 0) : D3DVECTOR(5000, 0, 0);
        // The body's owner and the owner of the list may differ. With listOwner left at -2 both
        // are the same player; Unit(capitalType, 1, &cssPlayer::prBases, true, 0) gives a body of
        // player 1 that stands in the base list of player 0.
        cssShip* body = world.pMakeShip(&model, &type.type, owner, at, D3DVECTOR(0, 0, 1));
        body->IsCollidable = 1;
        (aprPlayers[listOwner == -2 ? owner : listOwner]->*list).vPush(body);
        return body;
    }
    cssBodyTransform* Ship(int owner, bool inZone = true) {
        return Unit(capitalType, owner, &cssPlayer::prShips, inZone);
    }

    // Builds a condition of class C for the player, leaving its amount and other settings at the
    // class defaults, so each test sets only what it is about.
    template <class C>
    std::unique_ptr<C> Make(int player, const char* unit) {
        auto c = std::make_unique<C>();
        c->Player = player;
        std::snprintf(c->Unit, sizeof c->Unit, "%s", unit);
        // The parsed form is taken from the text once, here. A test that rewrites Unit afterwards
        // must parse it again, while Amount and Zone can be changed between evaluations as they
        // are.
        vParseUnitSpecifier(c->Unit, c->UnitParsed);
        // Decided at compile time: a condition class without a Zone member drops this line, so one
        // helper serves the plain conditions and the zone ones.
        if constexpr (requires { c->Zone; }) std::snprintf(c->Zone, sizeof c->Zone, "Gate");
        return c;
    }
};

TEST_F(CountConditions, CommandCountsMatchingUnitsAndDisabledOnes) {
    Ship(0);
    Ship(0);
    cssBodyTransform* third = Ship(0);
    Unit(fighterType, 0, &cssPlayer::prShips, true);
    // The disabled flag lives in the body's computer, so one is made first if the ship came
    // without it.
    if (!third->pComputer) third->pComputer = std::make_unique<cssBodyComputer>();
    third->pComputer->bIsDisabled = 1;
    auto c = Make<cssCommandCondition>(0, "SHIP_CAPITAL");
    // Three of the four ships are capital ships, so 3 is just reached; the fighter fails the
    // class. Once iDisabled is 1 only the third ship counts, which is too few for 3 but enough for
    // 1.
    c->Amount = 3;
    EXPECT_TRUE(c->bEvaluate(kAllOwners));
    c->iDisabled = 1;
    EXPECT_FALSE(c->bEvaluate(kAllOwners));
    c->Amount = 1;
    EXPECT_TRUE(c->bEvaluate(kAllOwners));
    // Amount 0 or less: the first matching unit makes it true, none false.
    c->iDisabled = 0;
    c->Amount = 0;
    EXPECT_TRUE(c->bEvaluate(kAllOwners));
    auto none = Make<cssCommandCondition>(0, "CARRIER");
    none->Amount = 0;
    EXPECT_FALSE(none->bEvaluate(kAllOwners));
    EXPECT_EQ(c->iGetPlayer(), 0);
}

TEST_F(CountConditions, CommandCountsOwnAndUnownedBasesOfTheTeamList) {
    // Player 1's base stands in player 0's base list (same team): not counted.
    Unit(capitalType, 1, &cssPlayer::prBases, true, 0);
    auto c = Make<cssCommandCondition>(0, "all");
    c->Amount = 1;
    EXPECT_FALSE(c->bEvaluate(kAllOwners));
    Unit(capitalType, 0, &cssPlayer::prBases, true);
    EXPECT_TRUE(c->bEvaluate(kAllOwners));
    c->Amount = 2;
    EXPECT_FALSE(c->bEvaluate(kAllOwners));
    cssBodyTransform* unowned = Unit(capitalType, 0, &cssPlayer::prBases, true);
    // Ownership is dropped only after the base has been filed, so it stays in player 0's list.
    // That list now holds three bases, of which the player's own and this unowned one make up the
    // 2 asked for.
    unowned->iOwner = -1;
    EXPECT_TRUE(c->bEvaluate(kAllOwners));
}

TEST_F(CountConditions, CommandLessThan) {
    auto c = Make<cssCommandLessThanCondition>(0, "DESTROYER");
    c->Amount = 0;
    EXPECT_TRUE(c->bEvaluate(kAllOwners));  // no matching unit
    c->Amount = 2;
    Ship(0);
    EXPECT_TRUE(c->bEvaluate(kAllOwners));
    // The comparison is strict: one destroyer is less than 2, two are not.
    Ship(0);
    EXPECT_FALSE(c->bEvaluate(kAllOwners));
    // A text that names nothing: true.
    auto nothing = Make<cssCommandLessThanCondition>(0, "Nobody");
    nothing->Amount = 1;
    EXPECT_TRUE(nothing->bEvaluate(kAllOwners));
}

TEST_F(CountConditions, CommandLessThanMatchesSatellitesByTextAlone) {
    struct Case {
        const char* unit;
        bool counted;
    };
    // The class, the type id, "all" and the body's own name count the satellite. The words
    // "allies" and "detected ship" do not, even though the satellite's name is the one noted as
    // detected.
    const Case cases[] = {
        {"SHIP_SATELLITE", true}, {"GUN_PLATFORM", true}, {"all", true},     {"Sat One", true},
        {"allies", false},        {"SHIP_CAPITAL", false}, {"Nobody", false}, {"detected ship", false},
    };
    cssBodyTransform* sat = Unit(satelliteType, 0, &cssPlayer::prSatellites, true);
    std::snprintf(sat->acName, sizeof sat->acName, "Sat One");
    std::snprintf(acDetectedShip, sizeof acDetectedShip, "Sat One");
    // A destroyed satellite still counts by this rule.
    sat->bDestroy(false);
    for (const Case& c : cases) {
        auto cond = Make<cssCommandLessThanCondition>(0, c.unit);
        cond->Amount = 1;
        // With an amount of 1 the condition is true exactly when nothing was counted, hence the
        // negation.
        EXPECT_EQ(cond->bEvaluate(kAllOwners), !c.counted) << c.unit;
    }
    // The detected name is a global that outlasts the fixture, so it is emptied for the tests that
    // follow.
    acDetectedShip[0] = 0;
}

TEST_F(CountConditions, CommandAtAllMatchingShipsInside) {
    auto c = Make<cssCommandConditionAt>(0, "SHIP_CAPITAL");
    // An amount of -1 asks for all matching ships to be inside instead of for a number. Two inside
    // and one outside is false until the third is moved in.
    c->Amount = -1;
    Ship(0, true);
    Ship(0, true);
    cssBodyTransform* outside = Ship(0, false);
    EXPECT_FALSE(c->bEvaluate(kAllOwners));
    // Setting the position is enough: the next evaluation already finds the ship inside.
    outside->TranslationVector = D3DVECTOR(0, 0, 0);
    EXPECT_TRUE(c->bEvaluate(kAllOwners));
    // Ships that all fail to match: true.
    auto fighters = Make<cssCommandConditionAt>(0, "SHIP_FIGHTER");
    fighters->Amount = -1;
    EXPECT_TRUE(fighters->bEvaluate(kAllOwners));
    // No ships, a matching satellite inside: true.
    auto p1 = Make<cssCommandConditionAt>(1, "all");
    p1->Amount = -1;
    // Player 1 has no ships and no satellites yet, and that is false, unlike player 0 above, who
    // has ships of which none match.
    EXPECT_FALSE(p1->bEvaluate(kAllOwners));
    Unit(satelliteType, 1, &cssPlayer::prSatellites, true);
    EXPECT_TRUE(p1->bEvaluate(kAllOwners));
}

TEST_F(CountConditions, CommandAtCountsAndTheDefaultAmount) {
    auto c = Make<cssCommandConditionAt>(0, "all");
    EXPECT_EQ(c->Amount, -2);
    Ship(0, true);
    Ship(0, true);
    EXPECT_FALSE(c->bEvaluate(kAllOwners));  // ships never reach -2
    // Under the default amount a satellite decides the result, but only from inside the zone: this
    // one changes nothing, the next one makes it true.
    Unit(satelliteType, 0, &cssPlayer::prSatellites, false);
    EXPECT_FALSE(c->bEvaluate(kAllOwners));
    Unit(satelliteType, 0, &cssPlayer::prSatellites, true);
    EXPECT_TRUE(c->bEvaluate(kAllOwners));
    // Positive amounts count ships, satellites and bases together.
    c->Amount = 3;
    EXPECT_TRUE(c->bEvaluate(kAllOwners));
    c->Amount = 4;
    EXPECT_FALSE(c->bEvaluate(kAllOwners));
    Unit(capitalType, 0, &cssPlayer::prBases, true);
    EXPECT_TRUE(c->bEvaluate(kAllOwners));
    // No such zone: false before anything is counted.
    std::snprintf(c->Zone, sizeof c->Zone, "gate");
    // Four bodies stand inside Gate, so an amount of 1 would be met. The false result comes from
    // the name alone, which is matched with regard to case.
    c->Amount = 1;
    EXPECT_FALSE(c->bEvaluate(kAllOwners));
}

TEST_F(CountConditions, CommandLessThanAt) {
    auto c = Make<cssCommandConditionLessThanAt>(0, "all");
    c->Amount = 2;
    Ship(0, true);
    Ship(0, false);
    EXPECT_TRUE(c->bEvaluate(kAllOwners));
    // One ship inside is less than 2; the satellite inside makes it 2, which no longer is. The
    // ship outside never enters the count.
    Unit(satelliteType, 0, &cssPlayer::prSatellites, true);
    EXPECT_FALSE(c->bEvaluate(kAllOwners));
    std::snprintf(c->Zone, sizeof c->Zone, "Elsewhere");
    // A count of 0 would be less than 2, yet an unknown zone gives false and not true.
    EXPECT_FALSE(c->bEvaluate(kAllOwners));
}

TEST_F(CountConditions, LeastAndMostCompareWithTheOthersTogether) {
    struct Case {
        int mine, theirs;
        bool least, most;
    };
    // A tie satisfies both conditions, also when neither player has a ship.
    const Case cases[] = {{3, 5, true, false}, {5, 3, false, true}, {4, 4, true, true}, {0, 0, true, true}};
    for (const Case& k : cases) {
        world.vClear();
        // The ship lists belong to the global players, so they are emptied along with the world;
        // otherwise the ships of one case would add to the counts of the next.
        for (int p = 0; p < 2; ++p) aprPlayers[p]->prShips.vClear();
        for (int i = 0; i < k.mine; ++i) Ship(0);
        for (int i = 0; i < k.theirs; ++i) Ship(1);
        EXPECT_EQ(Make<cssCommandLeastCondition>(0, "DESTROYER")->bEvaluate(kAllOwners), k.least) << k.mine;
        EXPECT_EQ(Make<cssCommandMostCondition>(0, "DESTROYER")->bEvaluate(kAllOwners), k.most) << k.mine;
    }
}

TEST_F(CountConditions, LeastAndMostAtCountInsideTheZone) {
    Ship(0, true);
    Ship(0, true);
    Ship(0, false);
    Ship(0, false);
    Ship(1, true);
    // Inside the zone player 0 has two ships and player 1 has one; the two ships outside take no
    // part.
    EXPECT_TRUE(Make<cssCommandMostAtCondition>(0, "all")->bEvaluate(kAllOwners));
    EXPECT_FALSE(Make<cssCommandMostAtCondition>(1, "all")->bEvaluate(kAllOwners));
    EXPECT_FALSE(Make<cssCommandLeastAtCondition>(0, "all")->bEvaluate(kAllOwners));
    EXPECT_TRUE(Make<cssCommandLeastAtCondition>(1, "all")->bEvaluate(kAllOwners));
    auto lost = Make<cssCommandLeastAtCondition>(1, "all");
    std::snprintf(lost->Zone, sizeof lost->Zone, "None");
    EXPECT_FALSE(lost->bEvaluate(kAllOwners));
}

TEST_F(CountConditions, AccumulateComparesAvailableResources) {
    aprPlayers[0]->fResources = 500.0f;
    // The threshold comes from what the player reports, cut to a whole number, so it does not
    // exceed the available sum. Comparison 0 is therefore met, and comparison 1, a strict less
    // than, is not.
    const float available = aprPlayers[0]->fGetAvailableResources();
    auto c = std::make_unique<cssAccumulateCondition>();
    c->Player = 0;
    c->Accumulates = static_cast<int>(available);
    c->iComparison = 0;
    EXPECT_TRUE(c->bEvaluate(kAllOwners));
    c->iComparison = 1;
    EXPECT_FALSE(c->bEvaluate(kAllOwners));
    // With a value that is neither of the two comparisons the condition holds, although the amount
    // asked for is now above the available sum.
    c->iComparison = 7;
    c->Accumulates += 1;
    EXPECT_TRUE(c->bEvaluate(kAllOwners));
}

TEST_F(CountConditions, BringCountsShipsInTheZoneByCaptureState) {
    auto c = Make<cssBringCondition>(0, "all");
    c->Bring = 1;
    c->iCapture = 2;
    cssBodyTransform* plain = Ship(0, true);
    Unit(satelliteType, 0, &cssPlayer::prSatellites, true);
    EXPECT_FALSE(c->bEvaluate(kAllOwners));  // no computer in state 2; satellites never count
    if (!plain->pComputer) plain->pComputer = std::make_unique<cssBodyComputer>();
    // The ship counts once its computer's state equals the one asked for. It is the only one, so a
    // Bring of 2 still fails.
    plain->pComputer->iCapture = 2;
    EXPECT_TRUE(c->bEvaluate(kAllOwners));
    c->Bring = 2;
    EXPECT_FALSE(c->bEvaluate(kAllOwners));
    c->iCapture = -1;  // any state
    // This ship's capture state is never set here; with -1 it counts all the same and makes 2.
    Ship(0, true);
    EXPECT_TRUE(c->bEvaluate(kAllOwners));
}

TEST_F(CountConditions, CreateGroupLooksAtTheViewingPlayersGroupsOneByOne) {
    GroupServices services;
    // Declared after the services it points to, so it is destroyed before them.
    qel::Installed<PlayerServices>::Scope scope(&services);
    cssPlayer* viewer = aprPlayers[0];
    cssPlayer* saved = prViewingPlayer;
    prViewingPlayer = viewer;
    // Made-up addresses, used only as keys into the services' map.
    auto* g0 = reinterpret_cast<CUIBodySet*>(0x10);
    auto* g1 = reinterpret_cast<CUIBodySet*>(0x20);
    CUIBodySet* savedGroups[kPlayerGroups];
    // The viewer is a global player, so its groups are kept here and put back at the end of the
    // test.
    std::memcpy(savedGroups, viewer->prGroups, sizeof savedGroups);
    std::fill(std::begin(viewer->prGroups), std::end(viewer->prGroups), nullptr);
    viewer->prGroups[0] = g0;
    viewer->prGroups[1] = g1;
    services.groups[g0] = {Ship(0), Ship(0)};
    services.groups[g1] = {Ship(0), Ship(0)};
    // The condition needs a single group with at least iShips matching members; matches are not
    // added up across groups.
    auto c = std::make_unique<cssGroupOfCondition>();
    c->iShips = 3;
    std::snprintf(c->acUnit, sizeof c->acUnit, "DESTROYER");
    vParseUnitSpecifier(c->acUnit, c->acUnitParsed);
    EXPECT_FALSE(c->bEvaluate(kAllOwners));  // two groups of two
    services.groups[g1].push_back(Unit(fighterType, 0, &cssPlayer::prShips, true));
    services.groups[g1].push_back(Unit(fighterType, 0, &cssPlayer::prShips, true));
    EXPECT_FALSE(c->bEvaluate(kAllOwners));  // a group of 4 with 2 matching
    services.groups[g1].push_back(Ship(0));
    EXPECT_TRUE(c->bEvaluate(kAllOwners));   // a group of 5 with 3 matching
    EXPECT_EQ(c->iGetPlayer(), -1);

    // In a network game each peer views another player: the owners' groups
    // decide, so two peers viewing players 0 and 1 agree.
    struct Network : RunnerServices {
        bool bNetworkGame() override { return true; }
    } network;
    qel::Installed<RunnerServices>::Scope networkScope(&network);
    // The flags not listed are zero, so player 0 alone owns the trigger here, and player 1 alone
    // in the next array.
    const int owner0[kTriggerPlayers] = {1};
    const int owner1[kTriggerPlayers] = {0, 1};
    // The result has to follow the owner flags and not the view: player 0's second group holds the
    // three destroyers whichever player is being viewed.
    for (cssPlayer* peerView : {aprPlayers[0], aprPlayers[1]}) {
        prViewingPlayer = peerView;
        EXPECT_TRUE(c->bEvaluate(owner0));
        EXPECT_FALSE(c->bEvaluate(owner1));  // player 1 has no groups
    }
    // The expectations above do not end the test when they fail, so the restoring is reached in
    // that case too.
    std::memcpy(viewer->prGroups, savedGroups, sizeof savedGroups);
    prViewingPlayer = saved;
}

TEST_F(CountConditions, DescribeTexts) {
    std::snprintf(aprPlayers[0]->acPlayerName, sizeof aprPlayers[0]->acPlayerName, "Ann");
    auto command = Make<cssCommandCondition>(0, "all");
    command->Amount = 3;
    command->iDisabled = 1;
    // The amount is left unset here and in the two less-than conditions below, so the texts show
    // the defaults, -2 and -1.
    auto at = Make<cssCommandConditionAt>(0, "DESTROYER");
    auto less = Make<cssCommandLessThanCondition>(0, "all");
    auto lessAt = Make<cssCommandConditionLessThanAt>(0, "all");
    auto least = Make<cssCommandLeastCondition>(0, "all");
    auto mostAt = Make<cssCommandMostAtCondition>(0, "all");
    auto bring = Make<cssBringCondition>(0, "all");
    bring->Bring = 2;
    bring->iCapture = 3;
    auto accumulate = std::make_unique<cssAccumulateCondition>();
    accumulate->Player = 0;
    accumulate->Accumulates = 900;
    auto group = std::make_unique<cssGroupOfCondition>();
    group->iShips = 4;
    std::snprintf(group->acUnit, sizeof group->acUnit, "SHIP_FIGHTER");
    // There is no player 9, and the text then names the player as NA.
    auto nobody = Make<cssCommandMostCondition>(9, "all");
    struct Case {
        cssTriggerCondition* c;
        const char* text;
    };
    const Case cases[] = {
        {command.get(), "   -Player \"Ann\" Commands \"3\" Unit \"all\" is Disabled \"yes\""},
        {at.get(), "   -Player \"Ann\" Commands \"-2\" Units \"DESTROYER\" in Zone \"Gate\""},
        {less.get(), "   -Player \"Ann\" commands less Than \"-1\" Unit \"all\""},
        {lessAt.get(), "   -Player \"Ann\" commands less Than \"-1\" Units \"all\" in Zone \"Gate\""},
        {least.get(), "   -Player \"Ann\" Commands the Least Units \"all\""},
        {mostAt.get(), "   -Player \"Ann\" Commands the Most Units \"all\" in Zone \"Gate\""},
        {bring.get(), "   -Player \"Ann\" Brings \"2\" Unit \"all\" To Zone \"Gate\", Capture \"Incorporated Capture\""},
        {accumulate.get(), "   -Player \"Ann\" Accumulates \"900\" Resources"},
        {group.get(), "   -Create group of Number \"4\" of AnyUnit \"SHIP_FIGHTER"},
        {nobody.get(), "   -Player \"NA\" Commands the Most Units \"all\""},
    };
    // Each text is compared before the next one is asked for, so the check does not depend on how
    // long a returned text stays valid.
    for (const Case& c : cases) EXPECT_STREQ(c.c->pcDescribe(), c.text);
    // The table above has the text with the default comparison, which names none; values 0 and 1
    // each add their own words.
    accumulate->iComparison = 0;
    EXPECT_STREQ(accumulate->pcDescribe(), "   -Player \"Ann\" Accumulates \"More or Equal\" \"900\" Resources");
    accumulate->iComparison = 1;
    EXPECT_STREQ(accumulate->pcDescribe(), "   -Player \"Ann\" Accumulates \"Less Than\" \"900\" Resources");
    // A capture state of -1 reads NA, where 3 gave a name; only that part of the text is checked.
    bring->iCapture = -1;
    EXPECT_NE(std::string(bring->pcDescribe()).find("Capture \"NA\""), std::string::npos);
}

}  // namespace
