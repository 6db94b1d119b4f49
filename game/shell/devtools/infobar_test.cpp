/*
 * Checks the composed text of the information bar line by line, without a surface or a running
 * world. A fake source hands back whatever bodies, cameras, players and counters a test has stored
 * in it, and Info_vComposeBar turns these and a set of switches into overlay lines. Tests usually
 * start from one prepared ship, change a few fields or switches, compose again and look lines up
 * by index, by exact text or by what follows a known line. Each test builds its own source and
 * shares no state with the others, so they can run in any order. Expected strings include their
 * leading and trailing spaces.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "game/foundation/reference.h"
#include "game/shell/devtools/infobar.h"

namespace {

// Answers what the test puts in it.
class FakeSource : public InfoBarSource {
public:
    // The three flags decide what the matching query returns. They start true, so a test clears
    // one to remove that part; the stored value then stays put and the caller's struct is left
    // untouched.
    bool bHasBody = true;
    InfoBarBody body;
    bool bHasCamera = true;
    InfoBarCamera camera;
    bool bHasScene = true;
    InfoBarScene scene;
    std::vector<InfoBarPlayer> players;
    InfoBarCounters counters;
    InfoBarCollisionTotals totals;
    std::string playerName = "Blue";
    int iResources = 0;

    bool bViewingPlayer(std::string& name, int& resources) override {
        name = playerName;
        resources = iResources;
        return true;
    }
    bool bCurrentBody(InfoBarBody& out) override {
        if (bHasBody) out = body;
        return bHasBody;
    }
    bool bCamera(InfoBarCamera& out) override {
        if (bHasCamera) out = camera;
        return bHasCamera;
    }
    bool bScene(InfoBarScene& out) override {
        if (bHasScene) out = scene;
        return bHasScene;
    }
    // An index outside the stored players leaves the caller's struct as it was, so a test that
    // asks for more players than it stored reads the values the composer passed in instead of
    // running past the vector.
    void vPlayer(int index, InfoBarPlayer& out) override {
        if (index >= 0 && static_cast<size_t>(index) < players.size()) out = players[static_cast<size_t>(index)];
    }
    void vCounters(InfoBarCounters& out) override { out = counters; }
    void vCollisionTotals(InfoBarCollisionTotals& out) override { out = totals; }
};

// Returned by value, so a test may change its ship freely. Fields not set here keep their
// defaults: the body is alive, outside a formation, has no missions, and its currentMission is
// empty, which the editor test relies on.
FakeSource sourceWithShip() {
    FakeSource s;
    s.body.name = "Hawk";
    s.body.iBodyId = 7;
    s.body.iOwner = 1;
    // Kind 22 is above the threshold of 9, so the level of detail, depth and visibility lines
    // print. Tests that need a column without them set the kind to 4.
    s.body.iKind = 22;
    s.body.iVisibilityState = 1;
    s.body.currentOrder = "ORDER_FREE";
    // Near, far and field of view in declaration order. The last is in radians: 0.5 * 57.295788
    // prints as 28.647894.
    s.scene = {5.0f, 64500.0f, 0.5f};
    return s;
}

// Turns on the section keys of the in-game bar but leaves bEditor false, because the editor flag
// selects a different block altogether. With iPlayerNum at 1 the players section asks for a single
// player.
InfoBarSwitches everythingOn() {
    InfoBarSwitches on;
    on.iPlayerNum = 1;
    on.bPlayer = on.bRenders = on.bMissions = on.bStats = on.bCollisions = true;
    on.bPhysics = on.bPhysicsTrn = on.bPhysicsRot = on.bPhysicsSca = on.bPhysicsCam = true;
    return on;
}

// Starts from an empty vector on each call, so index 0 is the first line of this composition.
// Position and colour are dropped; tests that check those call Info_vComposeBar themselves.
std::vector<std::string> compose(const InfoBarSwitches& on, FakeSource& source) {
    std::vector<OverlayText> out;
    Info_vComposeBar(on, source, out);
    std::vector<std::string> lines;
    for (const auto& l : out) lines.push_back(l.text);
    return lines;
}

// Compares whole lines, not substrings: "Player1" would not match "Player1 " with its trailing
// space.
bool contains(const std::vector<std::string>& lines, const std::string& text) {
    return std::find(lines.begin(), lines.end(), text) != lines.end();
}

// The lines after the one given (all of them when it is missing: the test fails on the comparison).
std::vector<std::string> after(const std::vector<std::string>& lines, const std::string& text) {
    auto it = std::find(lines.begin(), lines.end(), text);
    // Only the first match counts. When the text is the last line the result is empty, which the
    // command group test uses to show that nothing follows.
    return it == lines.end() ? lines : std::vector<std::string>(it + 1, lines.end());
}

// The body is the condition for the whole in-game bar: even the players, renders and camera
// sections, which do not describe the body, stay hidden without one. The same vector is reused for
// the three calls, so a line added by any of them would show up.
TEST(InfoBarTest, WithoutACurrentBodyTheGameShowsNoBarWhateverTheKeys) {
    FakeSource source = sourceWithShip();
    source.bHasBody = false;
    source.players.resize(1);
    std::vector<OverlayText> out;
    Info_vComposeBar(everythingOn(), source, out);
    EXPECT_TRUE(out.empty());
    Info_vComposeBar(InfoBarSwitches{}, source, out);
    EXPECT_TRUE(out.empty());
    // Nothing installed answers no body either.
    InfoBarSource none;
    Info_vComposeBar(everythingOn(), none, out);
    EXPECT_TRUE(out.empty());
}

TEST(InfoBarTest, TheBodyAndSceneSectionsAreLaidOutLineByLine) {
    FakeSource source = sourceWithShip();
    source.body.bInFormation = true;
    source.body.bFormationTurning = true;
    source.body.iRefCount = 3;
    source.body.fRotSpeedMax = 0.5f;
    std::vector<OverlayText> out;
    Info_vComposeBar(InfoBarSwitches{}, source, out);
    // Stops the test before the fixed indices below could read past the end of a short column.
    ASSERT_GE(out.size(), 10u);
    for (size_t i = 0; i < out.size(); ++i) {
        EXPECT_EQ(out[i].y, static_cast<int>(13 * i)) << out[i].text;
        EXPECT_EQ(out[i].x, 0);
        EXPECT_TRUE(out[i].shadow);
    }
    auto lines = compose(InfoBarSwitches{}, source);
    EXPECT_EQ(lines[0], "Observing Hawk");
    EXPECT_EQ(lines[1], "Observing 7");
    EXPECT_EQ(lines[2], "Owner is 1");
    // The three formation lines appear because bInFormation is set; only turning is true, so
    // combat and rolling print in their negated form.
    EXPECT_EQ(lines[3], "Formation is NOT in combat");
    EXPECT_EQ(lines[4], "Formation is turning");
    EXPECT_EQ(lines[5], "Formation is NOT rolling");
    EXPECT_EQ(lines[6], "Ref Count = 3");
    EXPECT_TRUE(contains(lines, "Current LOD = 0"));
    // The rotation limit is held in radians and printed in degrees: 0.5 becomes 28.647894.
    EXPECT_TRUE(contains(lines, "Rot speed Max = 28.647894"));
    // The label says command, but the value shown here is the body's currentOrder, since the
    // missions key is off.
    EXPECT_TRUE(contains(lines, "Current Command = ORDER_FREE"));
    EXPECT_EQ(out[0].rgb, kInfoYellow);
    EXPECT_EQ(lines.back(), "OBJ_VISIBLE");
    EXPECT_EQ(out.back().rgb, kInfoLightGreen);
    // The last two lines are counted from the end, so lines added to the body section do not shift
    // them: scene first, then visibility.
    EXPECT_EQ(lines[lines.size() - 2], "Scene(n, f, fov) = 5.000000 64500.000000 28.647894 ");
    EXPECT_EQ(out[out.size() - 2].rgb, kInfoBlueA);
    // Below kind 9: no level of detail, no depth and no visibility line.
    source.body.iKind = 4;
    lines = compose(InfoBarSwitches{}, source);
    EXPECT_FALSE(contains(lines, "Current LOD = 0"));
    EXPECT_NE(lines.back(), "OBJ_VISIBLE");
}

TEST(InfoBarTest, ThePhysicsSubSectionsNeverShowWhileThePhysicsKeyIsOff) {
    FakeSource source = sourceWithShip();
    // A 3-4-5 triangle: the length of (3, 4, 0) is the square root of 9 + 16, hence "Speed Value =
    // 5.000000". Rotation and scale speeds stay zero and print 0.000000.
    source.body.motion.speed = D3DVECTOR(3, 4, 0);
    source.camera.mode = "CAMERA_MODE_TRACK";
    InfoBarSwitches on = everythingOn();
    // The translation, rotation, scale and camera keys remain on; bPhysics alone has to suppress
    // all four sub-sections.
    on.bPhysics = false;
    auto lines = compose(on, source);
    for (const char* text : {"Body is not breaked", "Speed Value = 5.000000", "Cam mode = CAMERA_MODE_TRACK",
                             "Camera is not breaked", "ScaSpeed Value = 0.000000", "RotSpeed Value = 0.000000"})
        EXPECT_FALSE(contains(lines, text)) << text;
    on.bPhysics = true;
    lines = compose(on, source);
    for (const char* text : {"Body is not breaked", "Speed Value = 5.000000", "Cam mode = CAMERA_MODE_TRACK",
                             "Camera is not breaked", "ScaSpeed Value = 0.000000", "RotSpeed Value = 0.000000"})
        EXPECT_TRUE(contains(lines, text)) << text;
    // Each sub-section follows its own key.
    on.bPhysicsTrn = on.bPhysicsCam = false;
    lines = compose(on, source);
    EXPECT_FALSE(contains(lines, "Speed Value = 5.000000"));
    EXPECT_FALSE(contains(lines, "Cam mode = CAMERA_MODE_TRACK"));
    EXPECT_TRUE(contains(lines, "RotSpeed Value = 0.000000"));
}

TEST(InfoBarTest, ThePlayerSectionListsThePlayersOfTheScenarioOnly) {
    FakeSource source = sourceWithShip();
    InfoBarPlayer p;
    p.iResources = 1500;
    p.iResearchDone = 1;
    p.iResearchTotal = 3;
    p.iCurrentFleet = 12;
    p.heroes = {{"Vega", 4}};
    source.players = {p, InfoBarPlayer{}};
    InfoBarSwitches on;
    on.bPlayer = true;
    // The key is on but the scenario has no players, so the column begins directly with the body.
    on.iPlayerNum = 0;
    auto lines = compose(on, source);
    EXPECT_EQ(lines[0], "Observing Hawk");
    on.iPlayerNum = 2;
    std::vector<OverlayText> out;
    // Composed twice from the same input: out keeps the colours, lines the text, and the indices
    // of the two agree.
    Info_vComposeBar(on, source, out);
    lines = compose(on, source);
    EXPECT_EQ(lines[0], "Player0 ");
    EXPECT_EQ(out[0].rgb, kInfoBlueB);
    EXPECT_EQ(lines[1], "  Res:1500");
    EXPECT_EQ(lines[4], "  Current Fleet:12");
    // One of three topics done gives 33, the fraction being cut off. The second player has a total
    // of 0 and must still print 0 percent, so the composer may not divide by that total unchecked.
    EXPECT_EQ(lines[11], "  Researched:33 percent");
    // Hero lines come after the fixed lines of their player, so the number of heroes moves the
    // start of the next player. That is why Player1 is searched for by text.
    EXPECT_EQ(lines[12], "  Hero Vega Kills: 4 ");
    EXPECT_TRUE(contains(lines, "Player1 "));
    EXPECT_TRUE(contains(lines, "  Researched:0 percent"));  // nothing to research
    on.bPlayer = false;
    EXPECT_EQ(compose(on, source)[0], "Observing Hawk");
}

TEST(InfoBarTest, TheRendersSectionCountsEveryListAndFollowsTheServedOnesWithTheirServerSize) {
    FakeSource source = sourceWithShip();
    cssReference live, dead;
    dead.bDestroyed = true;
    // The same live object is listed twice on purpose: entries are counted, not distinct objects,
    // giving Nbr = 3 and Destroyed = 1.
    source.counters.lists[INFO_LIST_SHIP] = {&live, &dead, &live};
    source.counters.aiServerSizes[INFO_SERVER_IMPACT] = 5;
    source.counters.aiServerSizes[INFO_SERVER_SCANNER] = 2;
    source.counters.iNodeServerFree = 2000;
    source.counters.pools = {{"cssMission", 4}};
    source.counters.iCommandMax = 100;
    source.counters.iOrderMax = 50;
    source.counters.iMissionMax = 40;
    InfoBarSwitches on;
    on.bRenders = true;
    auto lines = compose(on, source);
    EXPECT_EQ(lines[0], "Object - Total= 0  Culled= 0  Visible= 0");
    EXPECT_EQ(lines[2], "command max 100, order max 50, mission max 40");
    EXPECT_EQ(lines[3], "BodyTransform Nbr = 0, Destroyed = 0");
    EXPECT_EQ(lines[12], "Ship Nbr = 3, Destroyed = 1");
    EXPECT_EQ(after(lines, "Impact Nbr = 0, Destroyed = 0")[0], "rImpactServer size 5");
    EXPECT_EQ(after(lines, "Scanner Nbr = 0, Destroyed = 0")[0], "rScannerServer size 2");
    EXPECT_EQ(after(lines, "Mine Nbr = 0, Destroyed = 0")[0], "rNodeServer size 2000");
    EXPECT_EQ(after(lines, "Missions Servers:")[0], "cssMission 4");
    EXPECT_TRUE(contains(lines, "OrderJoinFormationDestructBaseCount = 0"));
    EXPECT_TRUE(contains(lines, "Nbr Missions Updates = 0"));
    // Six server lines between the 22 list lines.
    int servers = 0;
    // Each comparison adds 0 or 1. The node server's line also contains "Server size " but belongs
    // to no body list, so lines starting with "rNode" are left out of the count.
    for (const auto& l : lines) servers += l.find("Server size ") != std::string::npos && l.rfind("rNode", 0) != 0;
    EXPECT_EQ(servers, 6);
}

TEST(InfoBarTest, VectorsAndListCounts) {
    EXPECT_EQ(Info_vFormatVector("Pos = ", D3DVECTOR(1, 2.5f, -3)), "Pos = 1.000000 2.500000 -3.000000 ");
    cssReference a, b;
    b.bDestroyed = true;
    std::vector<OverlayText> out;
    int line = 3;
    // Three different kinds over the same list must give the same text. The null entry counts as
    // live, so the totals are 3 and 1. The line counter starts at 3 and moves on by one per call:
    // y is 39, 52 and 65, and the counter ends at 6.
    for (int kind : {0, 1, 2}) Info_vDrawListCount(out, {&a, &b, nullptr}, kind, "Ship", &line, kInfoYellow);
    ASSERT_EQ(out.size(), 3u);
    for (const auto& l : out) EXPECT_EQ(l.text, "Ship Nbr = 3, Destroyed = 1");
    EXPECT_EQ(out[0].y, 39);
    EXPECT_EQ(out[2].y, 65);
    EXPECT_EQ(line, 6);
}

TEST(InfoBarTest, ACollisionWithAPlainWorldTransformNamesItsPartnerSo) {
    FakeSource source = sourceWithShip();
    source.body.bCollidable = true;
    source.body.collisions.iCount = 2;
    // The first entry carries the name "Rock" but kind 0, so its name must be ignored. Three
    // entries stand beside an iCount of 2: the printed number is iCount as given, not the length
    // of the list.
    source.body.collisions.entries = {{0, "Rock", 0, 2.5f}, {3, "Eagle", 22, 1.0f},
                                      {InfoBarContact::kProximity, "Moon", 17, 9.0f}};
    // In declaration order: total and maximum collisions, then total and maximum proximities. The
    // maximum proximities, 2, therefore end up in the fourth line, tail[3].
    source.totals = {4, 8, 1, 2};
    InfoBarSwitches on;
    on.bCollisions = true;
    std::vector<OverlayText> out;
    Info_vComposeBar(on, source, out);
    std::vector<std::string> lines;
    for (const auto& l : out) lines.push_back(l.text);
    auto tail = after(lines, "Body is collisionnable");
    ASSERT_GE(tail.size(), 8u);
    EXPECT_EQ(tail[0], "Total Collisions = 4");
    EXPECT_EQ(tail[3], "Max Proximities = 2");
    EXPECT_EQ(tail[4], "Nbr Collision = 2");
    EXPECT_EQ(tail[5], "COLLISION_BOX WORLDTRANSFORM has no name 2.500000");
    EXPECT_EQ(tail[6], "COLLISION_DBLSPHERE Eagle 1.000000");
    EXPECT_EQ(tail[7], "PROXIMITY Moon 9.000000");
    auto it = std::find(lines.begin(), lines.end(), tail[5]);
    // Lines and out are parallel, so the position of the text in one gives the colour in the
    // other.
    EXPECT_EQ(out[static_cast<size_t>(it - lines.begin())].rgb, kInfoBlueA);
    source.body.bCollidable = false;
    EXPECT_TRUE(contains(compose(on, source), "Body is not collisionnable"));
    on.bCollisions = false;
    EXPECT_FALSE(contains(compose(on, source), "Nbr Collision = 2"));
}

TEST(InfoBarTest, TheMissionsSectionShowsTheQueueAndTheCurrentMissionsOrders) {
    // One queue and the mission expected to be current. The cases separate the two conditions:
    // kind 65 gives way only at the head and only when a second mission exists, while a
    // neighbouring kind such as 60 keeps its place.
    struct Case {
        std::vector<int> kinds;  // of the queue's missions, first is the head
        const char* current;     // the mission whose orders show
    };
    const Case cases[] = {
        {{65, 12}, "Second"},  // a head of kind 65 gives way
        {{65}, "First"},       // unless it is alone
        {{12, 65}, "First"},
        {{60, 12}, "First"},
    };
    for (const Case& c : cases) {
        FakeSource source = sourceWithShip();
        const char* names[2] = {"First", "Second"};
        for (size_t i = 0; i < c.kinds.size(); ++i) {
            // Priorities 10 and 11 tell the mission lines apart. The name of the mission is built
            // into its orders and its first command, so the text shows which mission they came
            // from.
            InfoBarMission m{names[i], static_cast<int>(10 + i), c.kinds[i], {}};
            m.orders = {{std::string(names[i]) + "Order", 1, {{std::string(names[i]) + "Command", 2}}},
                        {std::string(names[i]) + "Later", 3, {{"NotShown", 4}}}};
            source.body.missions.push_back(m);
        }
        source.body.iUpdateListSize = 9;
        InfoBarSwitches on;
        on.bMissions = true;
        auto lines = compose(on, source);
        auto tail = after(lines, "Update list size = 9");
        // The queue's mission lines, two order lines and one command line must be there before
        // they are indexed.
        ASSERT_GE(tail.size(), c.kinds.size() + 3) << c.current;
        EXPECT_EQ(tail[0], "Mission = First, 10");
        // The whole queue prints first, one line per mission, so the orders begin at its length.
        // For kinds {65, 12}, tail[0] and tail[1] are the missions, tail[2] is "Order =
        // SecondOrder, 1" and tail[4] is "Command = SecondCommand, 2".
        size_t at = c.kinds.size();
        EXPECT_EQ(tail[at], std::string("Order = ") + c.current + "Order, 1");
        EXPECT_EQ(tail[at + 1], std::string("Order = ") + c.current + "Later, 3");
        EXPECT_EQ(tail[at + 2], std::string("Command = ") + c.current + "Command, 2");
        // Both orders of the current mission are listed, but commands only for the first order.
        // "NotShown" sits in the later one.
        EXPECT_FALSE(contains(lines, "Command = NotShown, 4"));
    }
}

// The label "Current Command = " serves two sources: the order name from the body, or the name in
// the command struct. The detailed form needs both the missions key and a body that is not
// destroyed; the three steps switch one condition at a time.
TEST(InfoBarTest, TheMissionsKeyOffOrADestroyedBodyShowsTheCurrentCommandOnly) {
    FakeSource source = sourceWithShip();
    source.body.missions = {{"MISSION_FREE", 0, 1, {}}};
    source.body.command.bPresent = true;
    source.body.command.name = "COMMAND_FREE";
    InfoBarSwitches on;
    auto lines = compose(on, source);
    EXPECT_TRUE(contains(lines, "Current Command = ORDER_FREE"));
    EXPECT_FALSE(contains(lines, "Mission = MISSION_FREE, 0"));
    on.bMissions = true;
    source.body.bDestroyed = true;
    lines = compose(on, source);
    EXPECT_TRUE(contains(lines, "Current Command = ORDER_FREE"));
    EXPECT_FALSE(contains(lines, "Current Command = COMMAND_FREE"));
    source.body.bDestroyed = false;
    lines = compose(on, source);
    auto tail = after(lines, "Current Command = COMMAND_FREE");
    // Five detail lines, from Id to Oper, follow the command's name.
    ASSERT_GE(tail.size(), 5u);
    EXPECT_EQ(tail[0], " Id = 0");
    EXPECT_EQ(tail[4], " Oper = 0");
}

// One command with all shared fields filled is printed under each group, so a group that printed a
// field belonging to another would fail the exact comparison.
TEST(InfoBarTest, EachCommandGroupPrintsItsFields) {
    InfoBarCommand base;
    base.bPresent = true;
    base.name = "COMMAND_X";
    base.target = "Eagle";
    base.fDistance = 1;
    base.fRealDistance = 2;
    base.moveOff = D3DVECTOR(1, 0, 0);
    base.faceOff = D3DVECTOR(0, 1, 0);
    // Follow prints fMoveTol, here 3, while pursue prints the separate field fMoveTolerance, which
    // stays 0. The different values show a mix-up of the two.
    base.fMoveTol = 3;
    base.iCurrentMarker = 1;
    base.iMarkerCount = 2;
    base.markerScale = D3DVECTOR(1, 1, 1);
    base.fMeanDist = 4;
    base.fCurrentDist = 5;
    // These lines are shared: the follow group prints them, and so does an attack in shadow or
    // follow mode. An attack in move mode stops after its mode line, and the mean and current
    // distance belong to the follow group alone.
    const std::vector<std::string> follow = {"   Follow is FORWARD",
                                             "   Follow is ABSOLUTE",
                                             "   MoveTol = 3.000000",
                                             "   Current Marker = 1",
                                             "      Nbr = 2",
                                             "      Scale = 1.000000 1.000000 1.000000 ",
                                             "      Offset = 0.000000 0.000000 0.000000 "};
    const std::vector<std::string> attackHead = {"Attacking = Eagle",
                                                 "   Distance = 1.000000",
                                                 "   Real Distance = 2.000000",
                                                 "   MoveOff = 1.000000 0.000000 0.000000 ",
                                                 "   FaceOff = 0.000000 1.000000 0.000000 "};
    auto join = [](std::vector<std::string> a, const std::vector<std::string>& b) {
        a.insert(a.end(), b.begin(), b.end());
        return a;
    };
    struct Case {
        const char* what;
        InfoCommandGroup group;
        int iAttackMode;
        std::vector<std::string> lines;
    };
    const Case cases[] = {
        {"attack shadow", InfoCommandGroup::Attack, INFO_ATTACK_SHADOW,
         join(join(attackHead, {"   Attack mode = SHADOW"}), follow)},
        {"attack follow", InfoCommandGroup::Attack, INFO_ATTACK_FOLLOW,
         join(join(attackHead, {"   Attack mode = FOLLOW"}), follow)},
        {"attack move", InfoCommandGroup::Attack, INFO_ATTACK_MOVE, join(attackHead, {"   Attack mode = MOVE"})},
        {"follow", InfoCommandGroup::Follow, 0,
         join(follow, {"      Mean dist = 4.000000", "      Current dist = 5.000000"})},
        {"pursue", InfoCommandGroup::Pursue, 0,
         {"   Pursuing = Eagle", "   Distance = 1.000000", "   Real Distance = 2.000000",
          "   MoveOff = 1.000000 0.000000 0.000000 ", "   FaceOff = 0.000000 1.000000 0.000000 ",
          "   Move Snapped = 0", "   Move Forever = 0", "   bMovingDone = 0", "   Move Tolerance = 0.000000",
          "   Move Off Rel = 0", "   Move In Sync = 0", "   bComputeStopDistance = 0", "   fStopDistance = 0.000000",
          "   bComputeMoveDistance = 0", "   fMoveDistance = 0.000000", "   bReachingDone = true"}},
        {"orbit", InfoCommandGroup::Orbit, 0,
         {"Orbiting = Eagle", "   Orbit radius = 0.000000", "   Real orbit radius = 0.000000",
          "   Orbit speed = 0.000000", "   Turns to do = 0.000000", "   Turns done = 0.000000",
          "   MoveOff = 1.000000 0.000000 0.000000 ", "   FaceOff = 0.000000 1.000000 0.000000 "}},
        {"colocate", InfoCommandGroup::Colocate, 0,
         {"   Colocating = Eagle", "   MoveOff = 1.000000 0.000000 0.000000 "}},
        {"face", InfoCommandGroup::Face, 0,
         {"   Facing = Eagle", "   FaceOff = 0.000000 1.000000 0.000000 ", "   HasFaceUp = 0",
          "   FaceUp = 0.000000 0.000000 0.000000 "}},
        {"none", InfoCommandGroup::None, 0, {}},
    };
    for (const Case& c : cases) {
        FakeSource source = sourceWithShip();
        // Without the scene line and, through kind 4, the visibility line, the group's fields are
        // the last lines of the column. The comparison below can then be exact, and the None group
        // yields an empty list.
        source.bHasScene = false;
        source.body.iKind = 4;  // no visibility line: the group ends the column
        source.body.command = base;
        source.body.command.group = c.group;
        source.body.command.iAttackMode = c.iAttackMode;
        // Set away from its default so the expected "ABSOLUTE" depends on the field; bForward
        // keeps its default of true and gives "FORWARD".
        source.body.command.bRelative = false;
        source.body.command.bReachingDone = true;
        InfoBarSwitches on;
        on.bMissions = true;
        EXPECT_EQ(after(compose(on, source), " Oper = 0"), c.lines) << c.what;
    }
}

TEST(InfoBarTest, TheComponentsShowWithTheStatsKey) {
    FakeSource source = sourceWithShip();
    // Each kind has its own format: a frame prints both values, a generator, shield or weapon only
    // the first, a sensor none, and an interior uses the name as that of its occupant. The number
    // after the kind is iIndex, not the place in this list.
    source.body.components = {{InfoComponentKind::Frame, 0, "Hull", 10, 20},
                              {InfoComponentKind::Generator, 1, "Core", 5, 0},
                              {InfoComponentKind::Sensor, 0, "Eye", 0, 0},
                              {InfoComponentKind::Interior, 2, "Pod", 0, 0},
                              {InfoComponentKind::Shield, 0, "Wall", 1.5f, 0},
                              {InfoComponentKind::Weapon, 3, "Gun", 7, 0}};
    InfoBarSwitches on;
    EXPECT_FALSE(contains(compose(on, source), "Sensor0 (Eye) "));
    on.bStats = true;
    auto tail = after(compose(on, source), "Current Command = ORDER_FREE");
    ASSERT_GE(tail.size(), 6u);
    EXPECT_EQ(tail[0], "Frame0 (Hull) = 10.000000, 20.000000");
    EXPECT_EQ(tail[1], "Generator1 (Core) = 5.000000");
    EXPECT_EQ(tail[2], "Sensor0 (Eye) ");
    EXPECT_EQ(tail[3], "Interior2 has occupant Pod");
    EXPECT_EQ(tail[4], "Shield0 (Wall) = 1.500000");
    EXPECT_EQ(tail[5], "Weapon3 (Gun) = 7.000000");
}

// The editor ignores the section keys: all of them are on, yet the full list below is compared and
// holds nothing from the in-game sections.
TEST(InfoBarTest, TheEditorBlockStandsAtItsFixedPlaces) {
    FakeSource source = sourceWithShip();
    source.iResources = 250;
    source.camera.worldPosition = D3DVECTOR(1, 2, 3);
    source.body.fRadiusMax = 2;
    InfoBarSwitches on = everythingOn();
    on.bEditor = true;
    std::vector<OverlayText> out;
    Info_vComposeBar(on, source, out);
    std::vector<std::pair<int, std::string>> got;
    for (const auto& l : out) {
        got.push_back({l.y, l.text});
        EXPECT_EQ(l.rgb, kInfoBlueA);
        EXPECT_EQ(l.x, 0);
    }
    // Heights are multiples of 13, from row 15 (195) to row 26 (338). Rows 17, 20 and 24 are left
    // blank between the groups, so the positions are fixed and do not follow from the count of
    // lines.
    const std::vector<std::pair<int, std::string>> want = {
        {195, "Blue"},
        {208, "Resources: 250"},
        {234, "Camera Angles = 0.000000 0.000000 0.000000 "},
        {247, "Camera world pos = 1.000000 2.000000 3.000000 "},
        {273, "Observing Hawk"},
        {286, "RadiusMax = 2.000000"},
        {299, "Mission MISSION_FREE"},
        {325, "Pos = 0.000000 0.000000 0.000000 "},
        {338, "Angles = 0.000000 0.000000 0.000000 "}};
    EXPECT_EQ(got, want);
    source.body.currentMission = "MISSION_PATROL";
    // Emptied by hand before composing again, so that index 6 is the mission line of this
    // composition. A named mission prints with an equals sign, whereas the empty name above gave
    // "Mission MISSION_FREE".
    out.clear();
    Info_vComposeBar(on, source, out);
    EXPECT_EQ(out[6].text, "Mission = MISSION_PATROL");
    // Without a current body the player and camera lines stay.
    source.bHasBody = false;
    out.clear();
    Info_vComposeBar(on, source, out);
    // Name, resources, camera angles and camera position remain. Unlike the in-game bar, the
    // editor block does not depend on a current body.
    EXPECT_EQ(out.size(), 4u);
}

}  // namespace
