// What the world answers the developer information bar: the viewing player's
// current body with its queue, its attack command and its place in the
// lists, the players' statistics and the pools, read from a harness world.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "game/bodies/formation.h"
#include "game/bodies/sensors.h"
#include "game/bodies/ship.h"
#include "game/bodies/weapons.h"
#include "game/players/playertable.h"
#include "game/shell/config/runstate.h"
#include "game/scene/motion/missiontypes.h"
#include "game/scene/motion/missionservices.h"
#include "game/world/testing/armed.h"
#include "game/world/testing/worldharness.h"
#include "game/world/worldcollisions.h"
#include "game/world/worldinfobar.h"

namespace {

// Runs the same composer that draws the bar and keeps just the text of each entry, in the order
// composed, so a test can check both content and position, as with lines[0].
std::vector<std::string> barLines(const InfoBarSwitches& on, InfoBarSource& source) {
    std::vector<OverlayText> out;
    Info_vComposeBar(on, source, out);
    std::vector<std::string> lines;
    for (const auto& l : out) lines.push_back(l.text);
    return lines;
}

// Matches a whole line exactly: leading and trailing blanks count, so "  Ships Killed:3" is found
// only with its two blanks in front.
bool hasLine(const std::vector<std::string>& lines, const std::string& text) {
    return std::find(lines.begin(), lines.end(), text) != lines.end();
}

// Two ships of different players face each other 2000 units apart along z, Hawk of player 0 and
// Raven of player 1. The member order matters: types is built before world and destroyed after it,
// so the models and unit types the ships point to outlive them.
struct WorldInfoBar : ::testing::Test {
    ArmedTypes types;
    WorldHarness world{2};
    cssPlayer* savedViewing = prViewingPlayer;
    WorldInfoBarSource source;
    cssShip* hawk = nullptr;
    cssShip* raven = nullptr;

    WorldInfoBar() {
        hawk = world.pAddShip(&types.fighterModel, &types.fighter.type, 0, D3DVECTOR(0, 0, 0), D3DVECTOR(0, 0, 1));
        raven = world.pAddShip(&types.fighterModel, &types.fighter.type, 1, D3DVECTOR(0, 0, 2000), D3DVECTOR(0, 0, -1));
        hawk->name = "Hawk";
        raven->name = "Raven";
    }
    // This body runs before the members are destroyed, so the viewing player lets go of its
    // current body while player and ship still exist. The global pointer is then put back, as it
    // would otherwise point into a harness that is gone.
    ~WorldInfoBar() override {
        if (prViewingPlayer) prViewingPlayer->vSetCurrentBody(nullptr);
        prViewingPlayer = savedViewing;
    }
};

// Two ways to have nothing to show: no viewing player at all, and a viewing player who has no
// current body. In the second case the composer must give no lines even though sections are
// switched on.
TEST_F(WorldInfoBar, WithoutAViewingPlayerOrACurrentBodyThereIsNoBar) {
    prViewingPlayer = nullptr;
    InfoBarBody body;
    EXPECT_FALSE(source.bCurrentBody(body));
    prViewingPlayer = &world.players[0];
    EXPECT_FALSE(source.bCurrentBody(body));
    InfoBarSwitches on;
    on.bRenders = on.bMissions = true;
    EXPECT_TRUE(barLines(on, source).empty());
}

TEST_F(WorldInfoBar, TheCurrentBodyShowsWithItsAttackAndTheWorldsCounters) {
    prViewingPlayer = &world.players[0];
    prViewingPlayer->vSetCurrentBody(hawk);
    strcpy(prViewingPlayer->acPlayerName, "Blue");
    prViewingPlayer->iShipsKilled = 3;
    // Raven belongs to the other player and stands ahead of Hawk. The tick that follows lets the
    // world work on the mission before the queue, order and command are read.
    ASSERT_NE(hawk->prGiveMission(MISSION_ATTACK, raven, raven, {}, 1, 1), nullptr);
    world.vTick();

    InfoBarBody body;
    ASSERT_TRUE(source.bCurrentBody(body));
    EXPECT_EQ(body.name, "Hawk");
    EXPECT_EQ(body.iOwner, 0);
    EXPECT_EQ(body.iKind, TRANSFORMTYPE_SHIP);
    EXPECT_GE(body.iRefCount, 1);  // the player's counted handle
    ASSERT_FALSE(body.missions.empty());
    // The current mission is the head of the queue, so its name must equal that of entry 0; the
    // assertion above keeps the index valid.
    EXPECT_EQ(body.currentMission, body.missions[0].name);

    InfoBarSwitches on;
    // With two players asked for, the bar must give a block for index 0 and one for index 1, both
    // checked below.
    on.iPlayerNum = 2;
    on.bPlayer = on.bRenders = on.bMissions = true;
    auto lines = barLines(on, source);
    EXPECT_EQ(lines[0], "Player0 ");
    EXPECT_TRUE(hasLine(lines, "  Ships Killed:3"));
    EXPECT_TRUE(hasLine(lines, "Player1 "));
    // The count covers the whole world, not the viewing player's side: Hawk and Raven make 2.
    EXPECT_TRUE(hasLine(lines, "Ship Nbr = 2, Destroyed = 0"));
    EXPECT_TRUE(hasLine(lines, "Observing Hawk"));
    // The standing defence heads the queue and gives way to the attack.
    ASSERT_EQ(body.missions.size(), 2u);
    EXPECT_EQ(body.missions[0].iKind, kInfoPassiveMissionKind);
    EXPECT_TRUE(hasLine(lines, "Mission = MISSION_DEFEND, 1")) << ::testing::PrintToString(lines);
    EXPECT_TRUE(hasLine(lines, "Mission = MISSION_ATTACK, 1"));
    EXPECT_TRUE(hasLine(lines, "Order = ORDER_ATTACK, 0"));
    EXPECT_TRUE(hasLine(lines, "Current Command = COMMAND_ATTACK"));
    EXPECT_TRUE(hasLine(lines, "Attacking = Raven"));
    EXPECT_TRUE(hasLine(lines, "   Attack mode = FOLLOW"));
    EXPECT_TRUE(hasLine(lines, "Missions Servers:"));

    std::string name;
    int resources = -1;
    ASSERT_TRUE(source.bViewingPlayer(name, resources));
    EXPECT_EQ(name, "Blue");
}

// The "Particle" line counts the whole particle list: debris and the single
// particles of every kind; a particle system or another body is not one.
TEST_F(WorldInfoBar, TheParticleLineCountsEverySingleParticle) {
    prViewingPlayer = &world.players[0];
    // A current body is needed even for the world's counters, since without one the bar has no
    // lines at all.
    prViewingPlayer->vSetCurrentBody(hawk);
    const struct {
        int iKind;
        bool bParticle;
    } kinds[] = {{TRANSFORMTYPE_PARTICLE_DEBRIS, true},    {TRANSFORMTYPE_PARTICLE, true},
                 {TRANSFORMTYPE_PARTICLE_IMPACT, true},    {TRANSFORMTYPE_PARTICLE_CLOUD, true},
                 {TRANSFORMTYPE_PARTICLE_EXPLOSION, true}, {TRANSFORMTYPE_PARTICLE_PUFFER, true},
                 {33, false},                              {36, false},
                 {TRANSFORMTYPE_EXPLOSION, false}};
    // The expected count is summed from the table, so a new row adjusts it by itself. As it stands
    // six of the nine markers are flagged, and the line must read "Particle Nbr = 6, Destroyed =
    // 0".
    int particles = 0;
    for (const auto& k : kinds) {
        world.pAddMarker(k.iKind, 1.0f, D3DVECTOR(0, 500, 0));
        particles += k.bParticle ? 1 : 0;
    }
    InfoBarSwitches on;
    on.bRenders = true;
    const auto lines = barLines(on, source);
    EXPECT_TRUE(hasLine(lines, "Particle Nbr = " + std::to_string(particles) + ", Destroyed = 0"))
        << ::testing::PrintToString(lines);
}

// The scan missions' tallies: the class's own count, and the base count of
// every scan mission that ended.
TEST_F(WorldInfoBar, TheScanMissionTalliesShowUnderTheirOwnNames) {
    prViewingPlayer = &world.players[0];
    prViewingPlayer->vSetCurrentBody(hawk);
    // The tallies are global, so they are copied whole and put back once the lines are composed.
    // The values 3 and 5 differ so that two swapped counters would show.
    const BehaviourTallies kept = g_BehaviourTallies;
    g_BehaviourTallies.iAutoScanClassDestroyed = 3;
    g_BehaviourTallies.iAutoScanDestroyed = 5;
    InfoBarSwitches on;
    on.iPlayerNum = 2;
    on.bPlayer = on.bRenders = on.bMissions = true;
    const auto lines = barLines(on, source);
    g_BehaviourTallies = kept;
    EXPECT_TRUE(hasLine(lines, "MissionAutoScanDestructCount = 3")) << ::testing::PrintToString(lines);
    EXPECT_TRUE(hasLine(lines, "MissionAutoScanDestructBaseCount = 5"));
}

// Hangs a hand-made list of two contacts on the ship instead of running a collision pass, so
// partners, distances and shapes are known exactly. One partner is a bare transform, which has no
// name to show; the other is a named ship.
TEST_F(WorldInfoBar, TheCollisionEntriesNameTheirPartners) {
    prViewingPlayer = &world.players[0];
    prViewingPlayer->vSetCurrentBody(hawk);
    cssWorldTransform plain;
    stcContact withPlain, withRaven;
    withPlain.prOther = &plain;
    withPlain.dwFlags = stcContact::FLAG_DIST;
    withPlain.fDist = 2.5f;
    withPlain.iKind = COLLISION_BOXES;
    withRaven.prOther = raven;
    withRaven.dwFlags = stcContact::FLAG_DIST;
    withRaven.fDist = 7.0f;
    withRaven.iKind = COLLISION_SPHERES;
    withPlain.pNext = &withRaven;
    // The contacts live on this function's stack. The ship's own list must be back before they go
    // out of scope and before the fixture takes the ship down, or the ship would keep a pointer to
    // dead memory.
    stcContact* saved = hawk->pContacts;
    hawk->pContacts = &withPlain;
    InfoBarSwitches on;
    on.bCollisions = true;
    auto lines = barLines(on, source);
    hawk->pContacts = saved;
    EXPECT_TRUE(hasLine(lines, "Nbr Collision = 2"));
    // The shape each contact was found with: the boxes met, the spheres met.
    EXPECT_TRUE(hasLine(lines, "COLLISION_BOX WORLDTRANSFORM has no name 2.500000"));
    // The distance is printed with six decimals, so 7.0 reads 7.000000, and the partner is given
    // by its own name.
    EXPECT_TRUE(hasLine(lines, "COLLISION_DBLSPHERE Raven 7.000000"));
}

// A member of a group shows the group's states: in combat, turning, and
// rolling while the group does not hold its roll level; the refresh frame
// is the drawn frame in which the body last chose its level of detail.
TEST_F(WorldInfoBar, AMemberShowsItsGroupsStatesAndItsRefreshFrame) {
    prViewingPlayer = &world.players[0];
    prViewingPlayer->vSetCurrentBody(hawk);
    // Hawk is the sole member. The group is allocated here but ended through bDestroy at the close
    // of the test, not by delete.
    auto* group = new cssFormation(0, FORMATION_NONE, D3DVECTOR(0, 0, 0), D3DVECTOR(0, 0, 1), {hawk}, 0);
    std::snprintf(group->acName, sizeof group->acName, "%s", "Wing");
    const int savedFrames = SceneFrameCount;
    // The frame counter is 17 just while the ship prepares its meshes, then goes back. Finding 17
    // in the bar later shows that the number comes from the body and not from the running counter.
    SceneFrameCount = 17;
    hawk->iPrepareLODMeshes(0, nullptr);
    SceneFrameCount = savedFrames;
    InfoBarSwitches on;
    struct Case {
        int32_t bTurning, bKeepLevel;
        const char* turning;
        const char* rolling;
    };
    // The roll text is the reverse of its flag: bKeepLevel 1 gives "NOT rolling" and 0 gives
    // "rolling". The two rows flip both flags, so each of the four texts is expected once.
    const Case cases[] = {
        {0, 1, "Formation is NOT turning", "Formation is NOT rolling"},
        {1, 0, "Formation is turning", "Formation is rolling"},
    };
    for (const Case& c : cases) {
        // The flags are written straight into the group with no tick between, so the bar must read
        // them afresh each time it is composed.
        group->bTurning = c.bTurning;
        group->bKeepLevel = c.bKeepLevel;
        const auto lines = barLines(on, source);
        EXPECT_TRUE(hasLine(lines, c.turning)) << ::testing::PrintToString(lines);
        EXPECT_TRUE(hasLine(lines, c.rolling)) << ::testing::PrintToString(lines);
        EXPECT_TRUE(hasLine(lines, "Refresh Frame = 17"));
    }
    // The ship is taken out of the group before the group is destroyed, and both happen before the
    // fixture takes the world down.
    group->bRemoveMember(hawk);
    group->bDestroy(0);
}

// The components section lists every system the body carries, and the
// collision section the manager's counters of the last pass.
TEST_F(WorldInfoBar, TheBodysSystemsAndTheCollisionCountersShow) {
    prViewingPlayer = &world.players[0];
    prViewingPlayer->vSetCurrentBody(hawk);
    // The tick runs the collision pass whose counters are compared below; the proximity count is
    // expected to be above zero after it.
    world.vTick();
    InfoBarBody body;
    ASSERT_TRUE(source.bCurrentBody(body));
    int sensors = 0, weapons = 0;
    for (const InfoBarComponent& c : body.components) {
        // A comparison adds 1 when true, so each sum is the number of components of that kind.
        sensors += c.kind == InfoComponentKind::Sensor;
        weapons += c.kind == InfoComponentKind::Weapon;
    }
    // Both systems must exist before their lists are read, so a missing one ends the test here
    // instead of being dereferenced.
    ASSERT_TRUE(hawk->pSensor && hawk->pWeapon);
    EXPECT_EQ(sensors, static_cast<int>(hawk->pSensor->ppSensorStats.size()));
    EXPECT_EQ(weapons, static_cast<int>(hawk->pWeapon->ppWeaponStats.size()));
    EXPECT_GT(weapons, 0);
    EXPECT_EQ(body.iLod, hawk->iLevelOfDetail);

    InfoBarCollisionTotals totals;
    source.vCollisionTotals(totals);
    EXPECT_EQ(totals.iTotalProximities, World_rCollisions().iProximityCount);
    EXPECT_GT(totals.iTotalProximities, 0);  // the two ships stand within range of each other
    // The maxima are peaks, so neither may lie below the figure of the latest pass.
    EXPECT_GE(totals.iMaxProximities, totals.iTotalProximities);
    EXPECT_GE(totals.iMaxCollisions, totals.iTotalCollisions);
    InfoBarSwitches on;
    on.bStats = on.bCollisions = true;
    const auto lines = barLines(on, source);
    EXPECT_TRUE(hasLine(lines, "Total Proximities = " + std::to_string(totals.iTotalProximities)));
    // Searching backwards from position 0 can match just at the start of the line, so this checks
    // the prefix and leaves the rest of the weapon's line open.
    EXPECT_TRUE(std::any_of(lines.begin(), lines.end(), [](const std::string& l) { return l.rfind("Weapon0 (", 0) == 0; }));
}

}  // namespace
