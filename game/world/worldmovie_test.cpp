// The world's answers to the movie script: recording captures the script's
// bodies and the players, and rewinding or playing (also from a saved
// script file) puts them back as they were when recording began.
#include "game/world/worldmovie.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "game/behaviour/escortcommands.h"
#include "game/bodies/formation.h"
#include "game/bodies/ship.h"
#include "game/foundation/qelstream.h"
#include "game/foundation/random.h"
#include "game/players/groups.h"
#include "game/players/player.h"
#include "game/players/playerservices.h"
#include "game/players/playertable.h"
#include "game/scripting/moviescript.h"
#include "game/shell/config/settings.h"
#include "game/world/testing/worldharness.h"
#include "game/world/worldservices.h"

namespace {

// Drives movie scripts over a two-player harness world, with the fixture's own WorldMovieWorld
// installed as the one the scripts call. The usual path is to build ships, start a recording,
// change the world, then rewind or play and compare what stands there with what was noted when
// recording began. A rewind makes new body objects, so bodies are matched by copied values, ids
// and the movie flag, not by old pointers. The refusal and version tests skip the script's
// playback: they edit the text of a captured block and hand it straight to the reset and then the
// restore, in that order.
struct MovieWorldFixture : ::testing::Test {
    WorldHarness world{2};
    cssBodyModel model;
    TestUnitType fighter{SHIP_FIGHTER, LIGHT_FIGHTER, 60.0f, 1.0f, 6.0f, 3.0f, 2.0f};
    TestUnitType destroyer{SHIP_CAPITAL, DESTROYER, 400.0f, 4.0f, 3.0f, 1.0f, 20.0f};
    WorldMovieWorld movieWorld;
    // Declared after movieWorld, so it is destroyed first and the installed pointer goes before
    // the object it points to.
    qel::Installed<MovieWorld>::Scope scope{&movieWorld};
    // Read before a test body runs, because the tests that load a saved script set this global to
    // 1.
    const int savedScriptV1 = g_Settings.Bodies.flag_script_v1;

    MovieWorldFixture() {
        model.name = "hull";
        model.fRadius = 2.0f;
        // The block finds unit types by name. The fighter keeps the name "test unit", so the
        // destroyer needs another one, or a restored destroyer could come back with the fighter's
        // type.
        std::snprintf(destroyer.type.acName, sizeof destroyer.type.acName, "%s", "destroyer");
    }
    // The clear has to be in the destructor's body: world is the first member and so is destroyed
    // last, after the model and the unit types that its ships point to.
    ~MovieWorldFixture() override {
        g_Settings.Bodies.flag_script_v1 = savedScriptV1;
        world.vClear();
    }

    // The script's bodies in the world now (living, with the movie flag), oldest first.
    static std::vector<cssShip*> ScriptShips() {
        std::vector<cssShip*> out;
        const auto& all = cssBodyTransform::AllBodyTransforms();
        // The list runs newest first, so it is walked from the back. That gives a stable order of
        // creation, which lets vExpectSame pair ships by index.
        for (auto it = all.rbegin(); it != all.rend(); ++it)
            if (auto* ship = dynamic_cast<cssShip*>(*it); ship && !ship->bDestroyed && ship->iMovieFlag) out.push_back(ship);
        return out;
    }
    // Counts the entries instead of stopping at the first, so a body filed twice gives 2 and fails
    // a check for 1.
    static int iFiled(int player, const cssBodyTransform* body) {
        int n = 0;
        for (const auto& held : aprPlayers[player]->prBodyTransforms)
            if (held.pGet() == body) ++n;
        return n;
    }
};

// Values copied out of a ship, since the ship object itself is replaced by a rewind. The unit type
// is kept as a pointer because the same type object must be found again.
struct ShipState {
    int32_t iTransformId, iBodyId, iOwner;
    const cssUnitType* pType;
    D3DVECTOR at;
    float fHull;
};

// The values fill ShipState by position, so their order must follow its fields.
ShipState StateOf(const cssShip* s) {
    return {s->iBodyTransformId, s->BodyId, s->iOwner, s->pUnitType, s->TranslationVector, s->fHull()};
}

// Pairs the two lists by position, both oldest first. The ASSERT on the sizes leaves this helper
// alone, not the calling test, and keeps the loop inside both lists.
void vExpectSame(const std::vector<ShipState>& before, const std::vector<cssShip*>& now) {
    ASSERT_EQ(before.size(), now.size());
    for (size_t i = 0; i < now.size(); ++i) {
        const ShipState s = StateOf(now[i]);
        EXPECT_EQ(s.iTransformId, before[i].iTransformId) << i;
        EXPECT_EQ(s.iBodyId, before[i].iBodyId) << i;
        EXPECT_EQ(s.iOwner, before[i].iOwner) << i;
        EXPECT_EQ(s.pType, before[i].pType) << i;
        // Compared exactly, without a tolerance: the text of the block must carry a float through
        // writing and reading unchanged.
        EXPECT_EQ(s.at.x, before[i].at.x) << i;
        EXPECT_EQ(s.at.z, before[i].at.z) << i;
        EXPECT_EQ(s.fHull, before[i].fHull) << i;
    }
}

TEST_F(MovieWorldFixture, RecordingCapturesTheWorldAndRewindAndPlayPutItBack) {
    cssShip* a = world.pAddShip(&model, &fighter.type, 0, D3DVECTOR(10, 0, 0), D3DVECTOR(10, 0, 1));
    cssShip* b = world.pAddShip(&model, &destroyer.type, 1, D3DVECTOR(-40, 0, 0), D3DVECTOR(-40, 0, 1));
    world.vTick();
    aprPlayers[0]->fResources = 500.0f;
    cssMovieScript script;
    script.vStartRecording();
    // The script owns both ships now, under negative ids.
    EXPECT_EQ(a->iMovieFlag, 1);
    // Ids are negated, and an id of 0 stays 0, so the first ship is allowed 0 while the second
    // must be below it.
    EXPECT_LE(a->iBodyTransformId, 0);
    EXPECT_LT(b->iBodyTransformId, 0);
    EXPECT_LT(b->BodyId, 0);
    std::vector<ShipState> recorded;
    // Noted after recording has begun, so the states hold the negated ids that the ships made
    // again must bear.
    for (cssShip* s : ScriptShips()) recorded.push_back(StateOf(s));
    ASSERT_EQ(recorded.size(), 2u);
    // The draw further down moves the random stream on; the rewind has to bring it back to this
    // seed.
    const int32_t seed = iGetRandomSeed();

    // The world goes on and changes: one ship moves and is hurt, the other
    // goes, a new one comes, the player spends, the stream draws.
    a->TranslationVector = D3DVECTOR(300, 0, 0);
    a->frameStats[0].Hull = 7.0f;
    aprPlayers[1]->iRemoveBody(b, 0);
    // Has no movie flag, so ScriptShips leaves it out and the count after the rewind must still be
    // 2.
    cssShip* late = world.pAddShip(&model, &fighter.type, 0, D3DVECTOR(0, 0, 90), D3DVECTOR(0, 0, 91));
    aprPlayers[0]->fResources = 3.0f;
    (void)iGetRandomInt(0, 100);
    for (int i = 0; i < 5; ++i) world.vTick();

    script.vRewind();
    vExpectSame(recorded, ScriptShips());
    // Each body made again stands in its world matrix where it stands.
    for (const cssShip* s : ScriptShips()) {
        // A Direct3D matrix keeps its translation in the fourth row: _41 is x and _43 is z.
        EXPECT_EQ(s->WorldMatrix._41, s->TranslationVector.x);
        EXPECT_EQ(s->WorldMatrix._43, s->TranslationVector.z);
    }
    EXPECT_EQ(aprPlayers[0]->fResources, 500.0f);
    EXPECT_EQ(iGetRandomSeed(), seed);
    // The ship made after recording began is no part of the script's world.
    EXPECT_FALSE(late->bDestroyed);
    EXPECT_EQ(iFiled(0, late), 1);
    // The bodies made again are filed with their owners, once.
    for (cssShip* s : ScriptShips()) EXPECT_EQ(iFiled(s->iOwner, s), 1);

    // Saved, changed again, loaded into another script and played.
    char dir[] = "/tmp/qelmovieworldXXXXXX";
    // mkdtemp writes the final name over the X's, so dir has to be a writable array and not a
    // pointer to a literal.
    ASSERT_NE(::mkdtemp(dir), nullptr);
    const std::string file = std::string(dir) + "/take.mvs";
    ASSERT_TRUE(script.bSaveFile(file.c_str()));
    // Changed after the save, so playing must show the file's position and not the one in the live
    // world.
    ScriptShips()[0]->TranslationVector = D3DVECTOR(-999, 0, 0);
    script.vClear();
    // With no script ship left, those found after iPlay must have come from the file.
    EXPECT_TRUE(ScriptShips().empty());
    cssMovieScript player;
    g_Settings.Bodies.flag_script_v1 = 1;
    ASSERT_TRUE(player.bLoadFile(file.c_str()));
    player.iPlay();
    // The ids must match too: loading and playing keep the negated ids of the block and do not
    // negate them again.
    vExpectSame(recorded, ScriptShips());
    player.vStop();
    // The file goes first, because rmdir removes an empty directory only.
    std::remove(file.c_str());
    ::rmdir(dir);
}

// Each bad block must fail with a reason that fits it and leave no script ship behind. Three are
// made from a good block, the last is a bare version line.
TEST_F(MovieWorldFixture, AnEnvironmentThatDoesNotReadWholeIsRefusedAndNamesWhy) {
    world.pAddShip(&model, &fighter.type, 0, D3DVECTOR(10, 0, 0), D3DVECTOR(10, 0, 1));
    cssMovieScript script;
    script.vStartRecording();
    const std::string good = script.sEnvironment();
    struct Case {
        const char* what;
        std::string block;
        // A part of the expected reason. An empty text is found at position 0 of any string, so
        // the cut block may give whatever reason fits the place where it breaks off.
        const char* why;
    };
    std::string unknownType = good;
    // The 11 characters are the nine of the name and its two quotes. Were the name not in the
    // block, find would give npos and replace would throw, so an unchanged block can't slip
    // through as a bad one.
    unknownType.replace(unknownType.find("\"test unit\""), 11, "\"nobody\"");
    std::string badCount = good;
    // The one recorded ship makes the count 1; the ten characters replaced run from the leading
    // space to that digit.
    badCount.replace(badCount.find(" Bodies: 1"), 10, " Bodies: -5");
    const Case cases[] = {
        {"an unknown unit type", unknownType, "no unit type is named \"nobody\""},
        {"a negative count of bodies", badCount, "out of range"},
        {"a cut block", good.substr(0, good.size() / 2), ""},
        {"another version", " MovieEnvironment: 9 ", "version 9"},
    };
    for (const Case& c : cases) {
        cssStream block;
        block.bOpenBuffer(STREAM_LOAD, c.block.data(), c.block.size(), " \t\r\n");
        // Takes out the script's bodies before each restore. In the first round that is the
        // recorded ship itself, which would otherwise still be counted by the check for an empty
        // list.
        movieWorld.vResetForScripting(false);
        EXPECT_FALSE(movieWorld.bRestoreEnvironment(block)) << c.what;
        // The reason is read while the stream is still open, before vFree.
        EXPECT_NE(std::string(block.pcFailure()).find(c.why), std::string::npos) << c.what << ": " << block.pcFailure();
        block.vFree();
        // Nothing of a refused block stays in the world.
        EXPECT_TRUE(ScriptShips().empty()) << c.what;
    }
    script.vClear();
}

// A block written before the heads carried a fog's camera flag (version 1)
// still restores its world.
TEST_F(MovieWorldFixture, AnEnvironmentOfTheFirstVersionStillRestores) {
    world.pAddShip(&model, &fighter.type, 0, D3DVECTOR(10, 0, 0), D3DVECTOR(10, 0, 1));
    cssMovieScript script;
    script.vStartRecording();
    std::string older = script.sEnvironment();
    // Built from the constant, so the search follows when the written version changes. The line
    // break is part of the match, so the whole number is replaced and not just its first digits.
    const std::string current = " MovieEnvironment: " + std::to_string(kMovieEnvironmentVersion) + "\n";
    const size_t at = older.find(current);
    ASSERT_NE(at, std::string::npos) << older;
    // Only the version line changes; the ship's record stays as it was written.
    older.replace(at, current.size(), " MovieEnvironment: 1\n");
    cssStream block;
    block.bOpenBuffer(STREAM_LOAD, older.data(), older.size(), " \t\r\n");
    movieWorld.vResetForScripting(false);
    EXPECT_TRUE(movieWorld.bRestoreEnvironment(block)) << block.pcFailure();
    block.vFree();
    // The reset took the recorded ship away and the restore made one, so a count of 2 would mean
    // the old one stayed.
    EXPECT_EQ(ScriptShips().size(), 1u);
    script.vClear();
}

// A reset for scripting refreshes every player's groups after the script's
// bodies left, so a group that held only those says it became empty.
TEST_F(MovieWorldFixture, AResetRefreshesEveryPlayersGroups) {
    // Reports one body in a group before it is compacted and none after, so a refreshed group
    // looks as if it has just lost its last body. The arguments are ignored, which lets the test
    // pass pointers to plain storage.
    class Groups : public PlayerServices {
    public:
        std::vector<int> emptied;  // player * 100 + group
        int iBodySetCount(CUIBodySet*) override { return 1; }
        int iCompactBodySet(CUIBodySet*) override { return 0; }
        void vPostEvent(int event, int player, int value) override {
            // Player and group go into one number: group 3 of player 0 gives 3, group 7 of player
            // 1 gives 107.
            if (event == kEventGroupEmpty) emptied.push_back(player * 100 + value);
        }
    } groups;
    qel::Installed<PlayerServices>::Scope services{&groups};
    CUIBodySet* const kept[2] = {aprPlayers[0]->prGroups[3], aprPlayers[1]->prGroups[7]};
    // Storage that only lends its addresses: the groups need pointers that are not null, and the
    // overrides above don't read through them.
    alignas(8) unsigned char set[2][8] = {};
    aprPlayers[0]->prGroups[3] = reinterpret_cast<CUIBodySet*>(set[0]);
    aprPlayers[1]->prGroups[7] = reinterpret_cast<CUIBodySet*>(set[1]);
    movieWorld.vResetForScripting(false);
    // The real groups go back before the check and before the fixture clears the world, so later
    // code does not meet the borrowed addresses.
    aprPlayers[0]->prGroups[3] = kept[0];
    aprPlayers[1]->prGroups[7] = kept[1];
    // Compares the whole list, so an event from another group, a repeated one or another order of
    // players fails as well.
    EXPECT_EQ(groups.emptied, (std::vector<int>{3, 107}));
}

TEST_F(MovieWorldFixture, AFormationComesBackWithItsMembers) {
    std::vector<cssBodyTransform*> wing;
    for (int i = 0; i < 3; ++i)
        wing.push_back(world.pAddShip(&model, &fighter.type, 0, D3DVECTOR(20.0f * static_cast<float>(i), 0, 0),
                                      D3DVECTOR(20.0f * static_cast<float>(i), 0, 1)));
    new cssFormation(0, FORMATION_NONE, D3DVECTOR(0, 0, 0), D3DVECTOR(0, 0, 1), wing, 0);
    world.vTick();
    cssMovieScript script;
    script.vStartRecording();
    // Nothing changes between recording and rewinding, so a difference found below comes from the
    // capture or the restore.
    script.vRewind();
    // The formation is looked up again because the rewind replaces it; the old one may still be
    // listed, marked as destroyed, and is passed over.
    std::vector<cssFormation*> formations;
    for (cssBodyTransform* b : cssBodyTransform::AllBodyTransforms())
        if (auto* f = dynamic_cast<cssFormation*>(b); f && !f->bDestroyed) formations.push_back(f);
    ASSERT_EQ(formations.size(), 1u);
    EXPECT_EQ(formations[0]->iMovieFlag, 1);
    // Stops the test on another count, so the loop below asks for members 0 to 2 of a formation
    // that has them.
    ASSERT_EQ(formations[0]->iMemberCount(), 3);
    const std::vector<cssShip*> ships = ScriptShips();
    for (int i = 0; i < 3; ++i) {
        // Its members are the ships made again, not the ones recording began with.
        EXPECT_FALSE(formations[0]->pGetMember(i)->bDestroyed) << i;
        // ScriptShips holds living ships with the movie flag, so being found there proves that the
        // member was linked to a ship of the restored world.
        EXPECT_NE(std::find(ships.begin(), ships.end(), formations[0]->pGetMember(i)), ships.end()) << i;
    }
    EXPECT_EQ(iFiled(0, formations[0]), 1);
    script.vClear();
}

TEST_F(MovieWorldFixture, PlaybackFreezesTheUnitsTheScriptDoesNotOwnAndStopPutsThemBack) {
    cssShip* own = world.pAddShip(&model, &fighter.type, 0, D3DVECTOR(10, 0, 0), D3DVECTOR(10, 0, 1));
    world.vTick();
    cssMovieScript script;
    script.vStartRecording();
    char dir[] = "/tmp/qelmoviefreezeXXXXXX";
    ASSERT_NE(::mkdtemp(dir), nullptr);
    const std::string file = std::string(dir) + "/take.mvs";
    ASSERT_TRUE(script.bSaveFile(file.c_str()));
    script.vClear();
    // Made after the recording: no part of the script's world. The
    // shipyard goes on; the other unit holds an activity of its own.
    TestUnitType yard{SHIP_CAPITAL, SHIPYARD2, 400.0f, 4.0f, 3.0f, 1.0f, 20.0f};
    cssShip* other = world.pAddShip(&model, &fighter.type, 1, D3DVECTOR(0, 0, 90), D3DVECTOR(0, 0, 91));
    cssShip* shipyard = world.pAddShip(&model, &yard.type, 1, D3DVECTOR(0, 0, -90), D3DVECTOR(0, 0, -91));
    // Neither 0, the frozen value, nor 1, the value the other ships show, so finding 5 again after
    // the stop proves that it was set aside and put back.
    other->iActivity = 5;
    cssMovieScript player;
    g_Settings.Bodies.flag_script_v1 = 1;
    ASSERT_TRUE(player.bLoadFile(file.c_str()));
    player.iPlay();
    // Starting to play is enough to freeze the unit; no tick has run.
    EXPECT_EQ(other->iActivity, 0);
    EXPECT_EQ(shipyard->iActivity, 1);
    const std::vector<cssShip*> scripted = ScriptShips();
    ASSERT_EQ(scripted.size(), 1u);
    EXPECT_EQ(scripted[0]->iActivity, 1);
    player.vStop();
    EXPECT_EQ(other->iActivity, 5);
    EXPECT_EQ(shipyard->iActivity, 1);
    (void)own;
    std::remove(file.c_str());
    ::rmdir(dir);
    // The yard's type is a local of this test and ends before the fixture's destructor runs, so
    // the shipyard that points to it has to go here.
    world.vClear();
}

// The escorts' and the tug's commands hold their formations by reference: a
// rewound script's escorts and tug point at the escort and towing
// formations made again, members of which they are, not at the ones that left.
TEST_F(MovieWorldFixture, EscortAndTowingFormationLinksPointAtTheFormationsMadeAgain) {
    vCreateFormationDefinitions();
    TestUnitType freighter{SHIP_MINING, CARGO1, 300.0f, 1.0f, 3.0f, 1.5f, 30.0f};
    TestUnitType tug{SHIP_MINING, TUG_SHIP, 150.0f, 1.0f, 4.0f, 2.0f, 20.0f};
    TestUnitType platform{STRUCTURE, GUN_PLATFORM, 300.0f, 1.0f, 4.0f, 2.0f, 40.0f};
    cssShip* cargo = world.pAddShip(&model, &freighter.type, 0, D3DVECTOR(0, 0, 0), D3DVECTOR(0, 0, 1));
    cssShip* escort = world.pAddShip(&model, &fighter.type, 0, D3DVECTOR(60, 0, -40), D3DVECTOR(0, 0, 0));
    cssShip* gun = world.pAddShip(&model, &platform.type, 0, D3DVECTOR(-60, 0, 60), D3DVECTOR(-60, 0, 70));
    cssShip* tugShip = world.pAddShip(&model, &tug.type, 0, D3DVECTOR(-70, 0, 50), D3DVECTOR(-60, 0, 60));
    escort->prGiveMission(MISSION_ESCORT, cargo, cargo, {}, 1, 1);
    tugShip->prGiveMission(MISSION_TOW, gun, gun, cssTargetArg::Int(1), 1, 1);
    // Gives the two missions time to make their formations; the asserts below stop the test if
    // either is missing.
    for (int i = 0; i < 8; ++i) world.vTick();
    // Gives the formation a body's escort or tow command holds. A missing body, a missing command
    // or one of another class gives null, since dynamic_cast of a null pointer is null.
    const auto links = [](const cssBodyTransform* b, int command) -> cssFormation* {
        const cssCommand* c = b ? b->prFindCommand(command) : nullptr;
        if (const auto* e = dynamic_cast<const cssCommandEscort*>(c)) return e->pGetFormation();
        if (const auto* t = dynamic_cast<const cssCommandTow*>(c)) return t->pGetFormation();
        return nullptr;
    };
    cssFormation* escortForm = links(escort, COMMAND_ESCORT);
    cssFormation* towForm = links(tugShip, COMMAND_TOW);
    ASSERT_NE(escortForm, nullptr);
    ASSERT_NE(towForm, nullptr);
    // Taken before recording negates them: a ship with id 3 is looked for as -3 after the rewind.
    // Read later, they would already be negative and the search would look for 3.
    const int32_t escortId = escort->iBodyTransformId, tugId = tugShip->iBodyTransformId;
    cssMovieScript script;
    script.vStartRecording();
    for (int i = 0; i < 3; ++i) world.vTick();
    script.vRewind();
    // The script's bodies made again, found by their (negated) ids.
    cssBodyTransform* escortAgain = nullptr;
    cssBodyTransform* tugAgain = nullptr;
    for (cssBodyTransform* b : cssBodyTransform::AllBodyTransforms()) {
        // Bodies that left may still be listed under the same ids, so destroyed ones are passed
        // over before the ids are compared.
        if (b->bDestroyed || !b->iMovieFlag) continue;
        if (b->iBodyTransformId == -escortId) escortAgain = b;
        if (b->iBodyTransformId == -tugId) tugAgain = b;
    }
    ASSERT_NE(escortAgain, nullptr);
    ASSERT_NE(tugAgain, nullptr);
    for (auto [body, command] : {std::pair{escortAgain, COMMAND_ESCORT}, std::pair{tugAgain, COMMAND_TOW}}) {
        cssFormation* f = links(body, command);
        ASSERT_NE(f, nullptr) << command;
        EXPECT_FALSE(f->bDestroyed) << command;
        EXPECT_TRUE(f->iMovieFlag) << command;
        // An index of 0 or more shows that the link holds in both directions: the command points
        // to the formation and the formation lists the body.
        EXPECT_GE(f->iGetMemberIndex(body), 0) << command;
    }
    script.vStop();
    // The freighter, tug and platform types are locals, so their ships must go before this test
    // returns.
    world.vClear();
}

TEST(WorldMovieInstall, TheProgramInstallsTheWorldsMovieAnswers) {
    // Starts with nothing installed, so the answer checked below must come from the install call;
    // the scope ends the change with the test.
    qel::Installed<MovieWorld>::Scope scope{nullptr};
    World_vInstallServices();
    // Compares addresses: it must be the program's one shared object, not another of the same
    // class.
    EXPECT_EQ(&Movie_World(), &World_rMovieWorld());
}

}  // namespace
