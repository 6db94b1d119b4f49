// The chat line's test commands: the table of commands and how each is
// recognised, the numbers read after them (bounded, never past the text's
// end), and what each does to the viewing player, the other teams, the
// settings and the game options.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

#include "game/players/chatcommands.h"
#include "game/players/player.h"
#include "game/players/playertable.h"
#include "game/players/research_test_support.h"
#include "game/shell/config/game_options.h"
#include "game/shell/config/settings.h"

namespace {

// Answers for the interface with a switch the test can flip while it is installed; it starts out
// disabled.
class ResearchLocked : public ChatCommandServices {
public:
    bool bEnabled = false;
    bool bResearchItemEnabled() override { return bEnabled; }
};

// Three players on two teams: 0, the viewer, and 1 share team 0, and 2 is the opponent on team 1.
// That is the least that tells "own", "same team" and "enemy" apart.
class ChatCommands : public ResearchWorld {
protected:
    TestUnitType capital{SHIP_CAPITAL, DESTROYER, 3000.0f, 400.0f, 2.0f, 1.0f, 50.0f};
    // The settings are global and outlast a test. These initialisers run before the constructor's
    // body, so they hold the values from before any command, and the destructor puts them back.
    int iKeptFog = g_Settings.Interface.flag_fog_of_war;
    int iKeptFps = g_Settings.Debug.flag_fps;
    int iKeptCollisions = g_Settings.Debug.flag_collisions;

    ChatCommands() {
        vAllocate(3);
        P(0).iTeamId = 0;
        P(1).iTeamId = 0;
        P(2).iTeamId = 1;
        iViewingPlayer = 0;
        prViewingPlayer = &P(0);
        // Differs from the 3.0 the body test puts on board, so a repair can be seen.
        capital.frame.ResourcesOnBoard = 25.0f;
    }
    ~ChatCommands() override {
        // Cleared so that the global does not go on pointing at a player of this fixture.
        prViewingPlayer = nullptr;
        g_Settings.Interface.flag_fog_of_war = iKeptFog;
        g_Settings.Debug.flag_fps = iKeptFps;
        g_Settings.Debug.flag_collisions = iKeptCollisions;
    }
    // Makes a capital ship for the given player and adds it to research.bodies, the list the body
    // commands are expected to walk.
    cssShip* Listed(int owner) {
        cssShip* s = Unit(capital, P(owner));
        research.bodies.push_back(s);
        return s;
    }
};

// Commands without a number must be the whole text; the ones with a number
// are known by their first characters.
TEST_F(ChatCommands, TheTableMatchesWholeWordsOrLeadingWords) {
    struct Case {
        const char* text;
        bool command;
    };
    // A blank before or after, or lower case, spoils a whole-word command. "SUPER" and "RUN" pass
    // because SU and RU look only at their first two characters; "RESEARCH" fails because the
    // table's word goes on with " X".
    const Case cases[] = {
        {"WIN", true},          {"WIN ", false},         {"win", false},          {"GOD ON", true},
        {"god on", false},      {"GOD ON ", false},      {"GOD OFF", true},       {"GET TECH", true},
        {"GET ALL TECHS", true}, {"REPAIR ALL", true},   {"WEAKEN ENEMY", true},  {"FOGOWAR ON", true},
        {"FOGOWAR OFF", true},  {"FPS ON", true},        {"FPS OFF", true},       {"RESEARCH X 2", true},
        {"RESEARCH", false},    {"BUILD X", true},       {"SU", true},            {"SUPER", true},
        {"RU", true},           {"RUN", true},           {"R", false},            {"S", false},
        {"COLLISIONS ON", true}, {"COLLISIONS OFF", true}, {"CLEAR FOW", true},   {"", false},
        {"money", false},       {" WIN", false},
    };
    // Each matching text really runs its command on the fixture's players and settings; only the
    // answer is checked here.
    for (const Case& c : cases) EXPECT_EQ(bRunChatCheat(c.text), c.command) << "[" << c.text << "]";
    EXPECT_FALSE(bRunChatCheat(nullptr));
}

TEST_F(ChatCommands, NumbersAreReadBoundedAndNeverPastTheEnd) {
    struct Case {
        const char* text;
        // Word length plus one, as bRunChatCheat passes it: 3 for SU and RU, 8 for "BUILD X", 11
        // for "RESEARCH X".
        int from;
        float number;
    };
    // "1e30" stops at the e and gives 1, and the long run of blanks uses up the 32 characters
    // before its 9 is reached. The last rows start past the end of an empty text and at a negative
    // index; both give 0.
    const Case cases[] = {
        {"SU 40", 3, 40.0f},           {"SU", 3, 0.0f},          {"SU ", 3, 0.0f},       {"SUx", 3, 0.0f},
        {"SU abc", 3, 0.0f},           {"RU 12.5", 3, 12.5f},    {"RU -3", 3, -3.0f},    {"RU +7", 3, 7.0f},
        {"RU 1.2.3", 3, 1.2f},         {"RU 1e30", 3, 1.0f},     {"RU inf", 3, 0.0f},    {"RU nan", 3, 0.0f},
        {"RU 99999999999999999999", 3, 1e9f}, {"RU -99999999999999", 3, -1e9f},
        {"SU  5", 3, 5.0f},            {"SU \t-2", 3, -2.0f},    {"SU   ", 3, 0.0f},
        {"SU                                     9", 3, 0.0f},
        {"RESEARCH X 3", 11, 3.0f},    {"BUILD X 0.25", 8, 0.25f}, {"", 0, 0.0f},        {"", 5, 0.0f},
        {"RU 5", -1, 0.0f},
    };
    for (const Case& c : cases) {
        // The text in a buffer of its own length: a read past it would show
        // under the address sanitizer.
        const size_t n = std::strlen(c.text);
        std::unique_ptr<char[]> text(new char[n + 1]);
        // The copy takes the terminator along, since the reader relies on it to stop.
        std::memcpy(text.get(), c.text, n + 1);
        EXPECT_FLOAT_EQ(Chat_fCommandNumber(text.get(), c.from), c.number) << c.text << " @" << c.from;
    }
    EXPECT_FLOAT_EQ(Chat_fCommandNumber(nullptr, 0), 0.0f);
}

TEST_F(ChatCommands, SwitchesAndFactorsFollowTheirCommands) {
    struct Case {
        const char* text;
        // Points into the global settings, so one loop can prepare and check all the switches.
        int* setting;
        int value;
    };
    const Case cases[] = {
        {"FOGOWAR ON", &g_Settings.Interface.flag_fog_of_war, 1},
        {"FOGOWAR OFF", &g_Settings.Interface.flag_fog_of_war, 0},
        {"FPS ON", &g_Settings.Debug.flag_fps, 1},
        {"FPS OFF", &g_Settings.Debug.flag_fps, 0},
        {"COLLISIONS ON", &g_Settings.Debug.flag_collisions, 1},
        {"COLLISIONS OFF", &g_Settings.Debug.flag_collisions, 0},
    };
    // The setting is first put to the opposite value; otherwise a command that did nothing could
    // pass.
    for (const Case& c : cases) {
        *c.setting = 1 - c.value;
        EXPECT_TRUE(bRunChatCheat(c.text));
        EXPECT_EQ(*c.setting, c.value) << c.text;
    }
    g_GameOptions.fResearchSpeed = 1.0f;
    // Zero and negative factors are accepted as commands but must leave the speed at 1.0.
    EXPECT_TRUE(bRunChatCheat("RESEARCH X 0"));
    EXPECT_TRUE(bRunChatCheat("RESEARCH X -2"));
    EXPECT_FLOAT_EQ(g_GameOptions.fResearchSpeed, 1.0f);
    EXPECT_TRUE(bRunChatCheat("RESEARCH X 3"));
    EXPECT_FLOAT_EQ(g_GameOptions.fResearchSpeed, 3.0f);
    g_GameOptions.fBuildSpeed = 1.0f;
    EXPECT_TRUE(bRunChatCheat("BUILD X 2.5"));
    EXPECT_FLOAT_EQ(g_GameOptions.fBuildSpeed, 2.5f);
    // Without a number the reader gives 0, which the build speed refuses, so 2.5 stays.
    EXPECT_TRUE(bRunChatCheat("BUILD X"));
    EXPECT_FLOAT_EQ(g_GameOptions.fBuildSpeed, 2.5f);
}

TEST_F(ChatCommands, SupportUnitsAndResourcesAreSetForTheViewer) {
    P(0).iSupportUnits = 5;
    // The fraction is cut off, not rounded: 40.9 becomes 40.
    EXPECT_TRUE(bRunChatCheat("SU 40.9"));
    EXPECT_EQ(P(0).iSupportUnits, 40);
    // Reading starts at the second P. Unlike the speed factors, SU takes the 0 and sets it.
    EXPECT_TRUE(bRunChatCheat("SUPPORT"));  // letters only: the number is 0
    EXPECT_EQ(P(0).iSupportUnits, 0);
    EXPECT_TRUE(bRunChatCheat("RU 1234.5"));
    EXPECT_FLOAT_EQ(P(0).fGetResources(), 1234.5f);
    EXPECT_NE(P(2).fGetResources(), 1234.5f);  // another team
    // No viewing player: the command is still one and changes nothing.
    prViewingPlayer = nullptr;
    // Had the command reached player 0, the units would now be 9.
    EXPECT_TRUE(bRunChatCheat("SU 9"));
    EXPECT_EQ(P(0).iSupportUnits, 0);
}

TEST_F(ChatCommands, WinDefeatsEveryOtherTeamAndNothingWithoutOpponents) {
    EXPECT_TRUE(bRunChatCheat("WIN"));
    EXPECT_EQ(P(0).iVictoryState, 0);
    EXPECT_EQ(P(1).iVictoryState, 0);  // a teammate
    EXPECT_EQ(P(2).iVictoryState, -1);
    // Second round: the opponent's state is reset and it joins team 0, so WIN finds nobody to
    // defeat.
    P(2).iVictoryState = 0;
    P(2).iTeamId = 0;
    EXPECT_TRUE(bRunChatCheat("WIN"));
    for (int i = 0; i < 3; ++i) EXPECT_EQ(P(i).iVictoryState, 0);
}

TEST_F(ChatCommands, BodiesGetInvincibilityRepairsWeakeningAndAClearFog) {
    cssShip* own = Listed(0);
    cssShip* mate = Listed(1);
    cssShip* enemy = Listed(2);
    for (cssShip* s : {own, mate, enemy}) {
        // An assert rather than an expect, because the next lines write to element 0.
        ASSERT_FALSE(s->frameStats.empty());
        // Neither the frame's 400 nor the weakened 1.0, so each command's effect, or its absence,
        // shows in the armor.
        s->frameStats[0].fArmor = 10.0f;
        s->frameStats[0].ResourcesOnBoard = 3.0f;
        s->iFogowar = 0xffu;
    }
    EXPECT_TRUE(bRunChatCheat("GOD ON"));
    EXPECT_EQ(own->bIsInvincible, 1);
    // The teammate stays vulnerable, since GOD ON compares owners.
    EXPECT_EQ(mate->bIsInvincible, 0);
    EXPECT_EQ(enemy->bIsInvincible, 0);
    EXPECT_TRUE(bRunChatCheat("GOD OFF"));
    EXPECT_EQ(own->bIsInvincible, 0);

    EXPECT_TRUE(bRunChatCheat("REPAIR ALL"));
    // From the capital's frame record. The 400 is left in place on purpose for the next command,
    // which must not lower it.
    EXPECT_FLOAT_EQ(own->frameStats[0].fArmor, 400.0f);
    EXPECT_FLOAT_EQ(own->frameStats[0].ResourcesOnBoard, 25.0f);
    EXPECT_FLOAT_EQ(mate->frameStats[0].fArmor, 10.0f);

    EXPECT_TRUE(bRunChatCheat("WEAKEN ENEMY"));
    EXPECT_FLOAT_EQ(enemy->frameStats[0].fArmor, 1.0f);
    EXPECT_FLOAT_EQ(mate->frameStats[0].fArmor, 10.0f);  // the same team
    EXPECT_FLOAT_EQ(own->frameStats[0].fArmor, 400.0f);

    EXPECT_TRUE(bRunChatCheat("CLEAR FOW"));
    // Fog is cleared on the bodies of all three players, whatever their team.
    for (cssShip* s : {own, mate, enemy}) EXPECT_EQ(s->iFogowar, 0u);
}

// The research commands wait for the Research item of the interface and
// still count as commands while it is disabled.
TEST_F(ChatCommands, TechsAreGivenOnlyWhileTheResearchItemIsEnabled) {
    // One item for each situation: 1 is made done, 2 stays open to research, and 3 is made
    // unresearchable just below.
    vGiveTree(P(0), {{1, "Optics"}, {2, "Lasers", 100.0f, 10.0f, 0, {1}}, {3, "Shields"}});
    Item(P(0), 3)->bResearchable = 0;
    Item(P(0), 1)->bResearched = 1;  // already done: not applied again
    ResearchLocked locked;
    {
        const qel::Installed<ChatCommandServices>::Scope scope(&locked);
        // True although nothing is completed: the answer tells that the text is a command, not
        // that it had an effect.
        EXPECT_TRUE(bRunChatCheat("GET TECH"));
        EXPECT_TRUE(bRunChatCheat("GET ALL TECHS"));
        EXPECT_EQ(Item(P(0), 2)->bResearched, 0);
        // The same installed object now answers differently, so the service must be asked again at
        // each command.
        locked.bEnabled = true;
        EXPECT_TRUE(bRunChatCheat("GET TECH"));
        EXPECT_EQ(Item(P(0), 2)->bResearched, 1);
        EXPECT_EQ(Item(P(0), 3)->bResearched, 0);  // not researchable
        // Reset so that the 1 checked at the end can only come from GET ALL TECHS.
        P(0).bDesignCacheDirty = 0;
        EXPECT_TRUE(bRunChatCheat("GET ALL TECHS"));
        EXPECT_EQ(Item(P(0), 3)->bResearched, 1);
        EXPECT_EQ(Item(P(0), 3)->bResearchable, 1);
        EXPECT_EQ(P(0).bDesignCacheDirty, 1);
    }
}

}  // namespace
