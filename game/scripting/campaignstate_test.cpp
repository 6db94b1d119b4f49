// The campaign state file: its text against a hand-written head, a round trip
// in both forms into a new world (switches, heroes, log, research flags), the
// older versions' layouts, the persistent fleet handed to the world, and
// refused files that change nothing.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>
#include <string>

#include "game/foundation/qelstream.h"
#include "game/players/player.h"
#include "game/players/playerworld_test_support.h"
#include "game/scripting/campaignstate.h"
#include "game/tables/records.h"
#include "game/tables/research.h"
#include "game/world/testing/savedbytes.h"

namespace {

// Loads the campaign state from a string held in memory. The compact flag must match the form the
// string was saved in. A read counts as good only when the loader returns true and the stream has
// not failed as well, and the stream's reason is handed out either way so that a test can print or
// search it.
bool bRead(bool compact, const std::string& data, std::string* failure = nullptr) {
    cssStream s(16);
    s.bOpenBuffer(compact ? STREAM_COMPACT : 0, data.data(), data.size(), STREAM_SEPARATORS);
    const bool read = bLoadCampaignState(s) && !s.bFailed();
    if (failure) *failure = s.pcFailure();
    return read;
}

// Records the fleet the campaign state asks for; writes and reads one
// number per unit in place of the world's unit records.
class FakeFleet : public CampaignFleetServices {
public:
    // Set by a test before saving. It drives both the count the saver asks for and the number of
    // values written, so the two agree in the file.
    int iUnits = 0;
    std::vector<int> written;  // what the writer was given to write
    // -1 marks a value the loader has not handed over, as the counts, versions and player indexes
    // used here are zero or more.
    int iReadCount = -1, iReadVersion = -1, iLotPlayer = -1;
    std::vector<int> read;
    int iCountFleetUnits(cssPlayer&) override { return iUnits; }
    void vSaveFleetUnits(cssPlayer&, cssStream& s) override {
        // Units are numbered from 100, so a fleet of three writes 100, 101 and 102, and a lost or
        // swapped unit shows in the list read back.
        for (int i = 0; i < iUnits; ++i) s << " Unit: " << static_cast<int32_t>(100 + i) << "\n";
    }
    bool bLoadFleetUnits(cssStream& s, int version, int count, int lotPlayer) override {
        iReadCount = count;
        iReadVersion = version;
        iLotPlayer = lotPlayer;
        // Takes as many numbers as the announced count, so the stream is left at whatever follows
        // the fleet. Data that ends early is reported through the stream's failure state.
        for (int i = 0; i < count; ++i) {
            int32_t v = 0;
            s >> v;
            read.push_back(v);
        }
        return !s.bFailed();
    }
};

// Fixture for a player world together with the global campaign switches, which outlive a single
// test. The constructor keeps a copy and clears them, and the destructor puts the copy back, so a
// test may write any values without disturbing the tests after it.
class CampaignState : public PlayerWorld {
protected:
    int32_t savedSwitches[kCampaignSwitches];
    CampaignState() {
        std::copy(std::begin(CampaignSwitch), std::end(CampaignSwitch), savedSwitches);
        std::fill(std::begin(CampaignSwitch), std::end(CampaignSwitch), 0);
        // This flag is global too, so a warning raised by an earlier test must not be counted in
        // this one.
        bSaveOutOfSyncWarned = false;
    }
    ~CampaignState() override { std::copy(std::begin(savedSwitches), std::end(savedSwitches), CampaignSwitch); }

    // The player's list owns the hero. The returned pointer stays good while more heroes are
    // added, because the list holds pointers and the hero itself does not move.
    static cssHero* pAddHero(cssPlayer& p, const char* name, int available, int kills) {
        auto hero = std::make_unique<cssHero>();
        std::snprintf(hero->acName, sizeof hero->acName, "%s", name);
        hero->iIsAvailable = available;
        hero->iKills = kills;
        // A bonus derived from the kills lets one number check two fields: 7 kills give 1.75,
        // which a float holds exactly, so tests may compare it with plain equality.
        hero->afBonus[3] = 0.25f * static_cast<float>(kills);
        p.prHeros.push_back(std::move(hero));
        return p.prHeros.back().get();
    }
    // Links a new node into the player's tree and returns it, so a test can check the flags after
    // a load without searching for the item.
    static cssResearchNode* pAddResearch(cssPlayer& p, int id, int researched, int researchable) {
        auto* node = new cssResearchNode;
        node->ID_RESEARCH = id;
        node->bResearched = researched;
        node->bResearchable = researchable;
        vAppendResearchNode(p.prResearchTree, node);
        return node;
    }
    // The first world: switches, two heroes, a log entry, three items.
    void vFirstWorld() {
        vAllocate(2);
        // Each switch gets a value of its own, from -1 for the first to 26 for the tenth, so a
        // negative number is covered and a shifted or swapped switch is noticed.
        for (int i = 0; i < kCampaignSwitches; ++i) CampaignSwitch[i] = i * 3 - 1;
        pAddHero(P(0), "Ayla", 1, 7);
        pAddHero(P(0), "Borr", 0, 2);
        // A fatal assertion in a helper leaves only the helper; the calling test would go on with
        // a half-built world.
        ASSERT_TRUE(P(0).bAddLogEntry(1, "Met the fleet", "It waits at the gate"));
        // The three items differ in their flags: both set, both clear, and researched without
        // being researchable.
        pAddResearch(P(0), 10, 1, 1);
        pAddResearch(P(0), 11, 0, 0);
        pAddResearch(P(0), 12, 1, 0);
    }
    // The next world: the switches cleared, heroes and research of its own.
    void vNextWorld() {
        vDestroyPlayers();
        std::fill(std::begin(CampaignSwitch), std::end(CampaignSwitch), 0);
        // Three players where the file was written with two, so the load also has to cope with a
        // player count that is not its own.
        vAllocate(3);
    }
};

TEST_F(CampaignState, HeadIsWrittenAsTheFileLaysItOut) {
    vAllocate(2);
    // The first and the last of the ten switches are set, so the expected text fixes both ends of
    // the block and the order between them.
    CampaignSwitch[0] = 4;
    CampaignSwitch[9] = -2;
    const std::string text = sSavedBytes(false, [](cssStream& s) { ASSERT_TRUE(bSaveCampaignState(s)); });
    const std::string head =
        " Version: 6\n"
        " CampaignSwitch: 4 \n CampaignSwitch: 0 \n CampaignSwitch: 0 \n CampaignSwitch: 0 \n CampaignSwitch: 0 \n"
        " CampaignSwitch: 0 \n CampaignSwitch: 0 \n CampaignSwitch: 0 \n CampaignSwitch: 0 \n CampaignSwitch: -2 \n"
        "player_num: 2\n"
        " bPersistantFleet: 0\n"
        "Heros: 0\n";
    // Only the beginning of the file is compared, because the log part follows the head and its
    // text is not fixed here.
    ASSERT_GE(text.size(), head.size());
    EXPECT_EQ(text.substr(0, head.size()), head);
    EXPECT_NE(text.find(" Count: 0\n"), std::string::npos);
}

TEST_F(CampaignState, RoundTripCarriesSwitchesHeroesLogAndResearch) {
    // Both forms must carry the same state, so every expectation below is checked once for each of
    // them.
    for (bool compact : {false, true}) {
        SCOPED_TRACE(compact ? "compact" : "text");
        vFirstWorld();
        const std::string file = sSavedBytes(compact, [](cssStream& s) { ASSERT_TRUE(bSaveCampaignState(s)); });

        vNextWorld();
        // Ayla is known here but not offered yet; Borr is not in this scenario.
        cssHero* ayla = pAddHero(P(0), "Ayla", -1, 0);
        // The items are added in the order 10, 12, 11 while the file holds 10, 11, 12, so a load
        // that matched them by position instead of by id would fail the checks below.
        cssResearchNode* done = pAddResearch(P(0), 10, 0, 0);
        cssResearchNode* running = pAddResearch(P(0), 12, 0, 0);
        cssResearchNode* untouched = pAddResearch(P(0), 11, 1, 1);
        // Item 12 is researched in the file and in progress here, so it is the one item the load
        // has to report as completed.
        P(0).prCurrentResearch = running;
        // The list gathers over both turns of the loop, and the size check below needs it to hold
        // this load alone.
        services.completed.clear();

        std::string failure;
        ASSERT_TRUE(bRead(compact, file, &failure)) << failure;
        for (int i = 0; i < kCampaignSwitches; ++i) EXPECT_EQ(CampaignSwitch[i], i * 3 - 1);
        EXPECT_EQ(ayla->iKills, 7);
        EXPECT_EQ(ayla->afBonus[3], 1.75f);
        EXPECT_EQ(ayla->iIsAvailable, -1) << "the scenario's own availability stays";
        // The file holds two heroes, but Borr has no counterpart in this world: his record is read
        // past and no hero is created for him.
        EXPECT_EQ(P(0).prHeros.size(), 1u);
        ASSERT_EQ(P(0).iNumLogEntries, 1);
        EXPECT_EQ(P(0).aLog[0].acName, "Met the fleet");
        EXPECT_EQ(done->bResearched, 1);
        EXPECT_EQ(done->bResearchable, 1);
        EXPECT_EQ(running->bResearched, 1);
        EXPECT_EQ(untouched->bResearched, 1) << "a clear flag never un-researches";
        EXPECT_EQ(untouched->bResearchable, 1);
        ASSERT_EQ(services.completed.size(), 1u) << "only the item in progress is completed";
        EXPECT_EQ(services.completed[0], running);
        // A file of the current version must load without raising the warning that older versions
        // raise.
        EXPECT_FALSE(bSaveOutOfSyncWarned);
        vDestroyPlayers();
    }
}

// Older files: hand-written in the text form, each with what its version
// holds.
TEST_F(CampaignState, OlderVersionsReadByTheirLayout) {
    struct Case {
        const char* name;
        const char* text;
        int32_t expectSwitch0;       // CampaignSwitch[0] after reading (7 before)
        int32_t expectResearchable;  // item 5's flag after reading (0 before)
    };
    const Case cases[] = {
        {"version 6", " Version: 6\n CampaignSwitch: 1 \n CampaignSwitch: 0 \n CampaignSwitch: 0 \n CampaignSwitch: 0 \n"
                      " CampaignSwitch: 0 \n CampaignSwitch: 0 \n CampaignSwitch: 0 \n CampaignSwitch: 0 \n"
                      " CampaignSwitch: 0 \n CampaignSwitch: 0 \nplayer_num: 2\n bPersistantFleet: 0\nHeros: 0\n",
         1, 1},
        {"version 5: no researchable flags",
         " Version: 5\n CampaignSwitch: 2 \n CampaignSwitch: 0 \n CampaignSwitch: 0 \n CampaignSwitch: 0 \n"
         " CampaignSwitch: 0 \n CampaignSwitch: 0 \n CampaignSwitch: 0 \n CampaignSwitch: 0 \n"
         " CampaignSwitch: 0 \n CampaignSwitch: 0 \nplayer_num: 2\n bPersistantFleet: 0\nHeros: 0\n",
         2, 0},
        {"version 3: no switches either", " Version: 3\nplayer_num: 2\n bPersistantFleet: 0\nHeros: 0\n", 7, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        vAllocate(2);
        // The value 7 appears in none of the files, so finding it afterwards proves that the
        // version 3 layout left the switches alone.
        CampaignSwitch[0] = 7;
        cssResearchNode* item = pAddResearch(P(0), 5, 0, 0);
        // The log and research parts follow the head as the writer makes them.
        std::string tail = sSavedBytes(false, [this](cssStream& s) { P(0).vSaveLog(s); });
        tail += " Count: 1\n ID_RESEARCH: 5\n IS_RESERCHED_RESEARCH: 1\n";
        // Only version 6 files carry the second flag. Adding it to the older ones would put text
        // in the stream that their layout does not expect.
        if (std::string(c.text).find("Version: 6") != std::string::npos) tail += " IS_RESERCHED_RESEARCHABLE: 1\n";
        // Cleared for each case, so that a warning from the case before cannot satisfy the check
        // at the end.
        bSaveOutOfSyncWarned = false;
        std::string failure;
        ASSERT_TRUE(bRead(false, std::string(c.text) + tail, &failure)) << failure;
        EXPECT_EQ(CampaignSwitch[0], c.expectSwitch0);
        EXPECT_EQ(item->bResearched, 1);
        EXPECT_EQ(item->bResearchable, c.expectResearchable);
        // Every version but the current one is still loaded, yet raises the out-of-sync warning.
        EXPECT_EQ(bSaveOutOfSyncWarned, std::string(c.name) != "version 6");
        vDestroyPlayers();
    }
}

TEST_F(CampaignState, PersistentFleetIsHandedToTheWorld) {
    FakeFleet fleet;
    // The fake stands in for the world's fleet services until this scope ends, so saving and
    // loading both go through it.
    qel::Installed<CampaignFleetServices>::Scope scope(&fleet);
    for (bool compact : {false, true}) {
        SCOPED_TRACE(compact ? "compact" : "text");
        vAllocate(2);
        // Without this flag the file would say that there is no fleet, and no unit records would
        // be written.
        P(0).bPersistantFleet = 1;
        fleet.iUnits = 3;
        const std::string file = sSavedBytes(compact, [](cssStream& s) { ASSERT_TRUE(bSaveCampaignState(s)); });
        if (!compact) {
            // Only the text form has labels to search for. The units follow directly after the
            // owner and the count.
            EXPECT_NE(file.find(" bPersistantFleet: 1\n iPlayer: 0\n iCount: 3\n Unit: 100\n"), std::string::npos);
        }
        vNextWorld();
        // The reader appends to this list, so the text turn's three numbers would otherwise
        // precede those of the compact turn.
        fleet.read.clear();
        std::string failure;
        ASSERT_TRUE(bRead(compact, file, &failure)) << failure;
        EXPECT_EQ(fleet.iReadCount, 3);
        // The file's version is passed on, so the world can choose the layout of its unit records
        // by it.
        EXPECT_EQ(fleet.iReadVersion, kCampaignStateVersion);
        EXPECT_EQ(fleet.iLotPlayer, 0);
        EXPECT_EQ(fleet.read, (std::vector<int>{100, 101, 102}));
        vDestroyPlayers();
    }
}

// Files that cannot be read whole change none of the switches, heroes, log
// or research flags, and say why.
TEST_F(CampaignState, RefusedFilesChangeNothing) {
    vFirstWorld();
    P(0).bPersistantFleet = 1;
    FakeFleet fleet;
    fleet.iUnits = 1;
    std::string good;
    {
        // The fake is installed only while the good file is written; each case below installs its
        // own reader or none.
        qel::Installed<CampaignFleetServices>::Scope scope(&fleet);
        good = sSavedBytes(false, [](cssStream& s) { ASSERT_TRUE(bSaveCampaignState(s)); });
    }
    // Makes a damaged copy of the good file by changing the first match only. A pattern that is
    // not found fails the test, since the case would otherwise run on an undamaged file.
    auto replaced = [&good](const char* from, const char* to) {
        std::string t = good;
        const size_t at = t.find(from);
        EXPECT_NE(at, std::string::npos) << from;
        return at == std::string::npos ? t : t.replace(at, std::strlen(from), to);
    };
    struct Case {
        const char* name;
        std::string text;
        bool bWithFleet;  // the world can make a fleet
        const char* reason;
    };
    // Each case damages one place and names a part of the reason expected. The blank in front of
    // Count tells the research count from the fleet's iCount. The cut at 40 characters falls
    // inside the name of the second switch: the version line takes 12 and the first switch 21.
    const Case cases[] = {
        {"no world to make the fleet in", good, false, "no world"},
        {"fleet lot of a missing player", replaced(" iPlayer: 0", " iPlayer: 5"), true, "player 5"},
        {"fleet too large", replaced(" iCount: 1", " iCount: 5000"), true, "5000 persistent units"},
        {"negative hero count", replaced("Heros: 2", "Heros: -1"), true, "-1 heroes"},
        {"hero count past the data", replaced("Heros: 2", "Heros: 900"), true, "900 heroes"},
        {"research count past the data", replaced(" Count: 3", " Count: 60000"), true, "60000 research"},
        {"cut in the research", good.substr(0, good.size() - 30), true, "research item"},
        {"cut in the head", good.substr(0, 40), true, "head"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The world is set to values that differ from the file's: switches of 9, one kill instead
        // of 7, another log entry. A load that applied anything before refusing would therefore be
        // seen.
        std::fill(std::begin(CampaignSwitch), std::end(CampaignSwitch), 9);
        cssHero* hero = P(0).prHeros[0].get();
        hero->iKills = 1;
        P(0).vClearLog();
        ASSERT_TRUE(P(0).bAddLogEntry(2, "Kept", "Still here"));
        cssResearchNode* item = pFindResearchNodeById(11, P(0).prResearchTree);
        item->bResearched = 0;
        // Item 11 is researched in every case's file.
        std::string text = c.text;
        const size_t at = text.find(" ID_RESEARCH: 11\n IS_RESERCHED_RESEARCH: 0");
        // 42 is the length of the text searched for, both lines with the newline between them.
        // With the flag set in the file and clear in the world, an early write to item 11 shows
        // up.
        if (at != std::string::npos) text.replace(at, 42, " ID_RESEARCH: 11\n IS_RESERCHED_RESEARCH: 1");

        FakeFleet reader;
        // A null service stands for a world that cannot make a fleet, which must be refused even
        // though the file itself is whole.
        qel::Installed<CampaignFleetServices>::Scope scope(c.bWithFleet ? &reader : nullptr);
        std::string failure;
        EXPECT_FALSE(bRead(false, text, &failure));
        EXPECT_NE(failure.find(c.reason), std::string::npos) << failure;
        for (int32_t v : CampaignSwitch) EXPECT_EQ(v, 9);
        EXPECT_EQ(hero->iKills, 1);
        ASSERT_EQ(P(0).iNumLogEntries, 1);
        EXPECT_EQ(P(0).aLog[0].acName, "Kept");
        EXPECT_EQ(item->bResearched, 0);
    }
}

TEST_F(CampaignState, WorldWithoutPlayersWritesAndReadsNothing) {
    vDestroyPlayers();
    const std::string file = sSavedBytes(false, [](cssStream& s) { EXPECT_FALSE(bSaveCampaignState(s)); });
    // The refusal comes before the first byte, so not even a version line is left behind.
    EXPECT_TRUE(file.empty());
    std::string failure;
    EXPECT_FALSE(bRead(false, " Version: 6\n", &failure));
    EXPECT_NE(failure.find("no players"), std::string::npos) << failure;
}

}  // namespace
