// The seams the world and the editors call: the per-tick walk of the
// players' updates, the bounded look-up of a player and the editor's choice
// of personality.
#include "game/players/seams.h"

#include <string>
#include <vector>

#include "game/players/playerworld_test_support.h"

namespace {

// Each hook of a player's update, named with the player it ran for; the
// first hook can shrink the table while the walk runs.
class SeamServices : public RecordingPlayerServices {
public:
    std::vector<std::string> hooks;
    int iShrinkAfter = -1;  // the player whose update sets iNumPlayers
    int iShrinkTo = 0;

    void vSpyTick(cssPlayer& p) override {
        vNote(p, "spies");
        if (p.iPlayerId == iShrinkAfter) iNumPlayers = iShrinkTo;
    }
    void vAdvanceResearch(cssPlayer& p) override { vNote(p, "research"); }
    void vTickEvents(cssPlayer& p) override { vNote(p, "events"); }
    void vCheckSightings(cssPlayer& p) override { vNote(p, "sightings"); }
    // Personalities are tokens 1, 2, 3 for the types 0, 1, 2.
    AIPersonality* pGetPersonality(int type) override {
        return reinterpret_cast<AIPersonality*>(static_cast<intptr_t>(type + 1));
    }
    // Tokens are no records: nothing to seed from.
    bool bGetDoctrineSeed(AIPersonality*, PlayerDoctrineSeed&) override { return false; }

private:
    void vNote(const cssPlayer& p, const char* hook) { hooks.push_back(std::to_string(p.iPlayerId) + ":" + hook); }
};

class SeamsTest : public PlayerWorld {
protected:
    SeamServices seam;
    qel::Installed<PlayerServices>::Scope seamScope{&seam};

    // The hooks of whole updates of the given players, one after the other.
    static std::vector<std::string> Updates(const std::vector<int>& players) {
        std::vector<std::string> out;
        for (int p : players)
            for (const char* hook : {"spies", "research", "events", "sightings"})
                out.push_back(std::to_string(p) + ":" + hook);
        return out;
    }
};

TEST_F(SeamsTest, UpdatesRunWholeInTableOrderOverThePlayersOfTheWorld) {
    struct Case {
        const char* name;
        int iPlayers;
        int iEmptySlot;   // a slot freed before the walk (-1 none)
        int iForceCount;  // iNumPlayers set past the table's checks (0 none)
        int iShrinkAfter, iShrinkTo;
        std::vector<int> expected;
    };
    const Case cases[] = {
        {"one player: player 1 is built but not walked", 1, -1, 0, -1, 0, {0}},
        {"three players", 3, -1, 0, -1, 0, {0, 1, 2}},
        {"a full table", 8, -1, 0, -1, 0, {0, 1, 2, 3, 4, 5, 6, 7}},
        {"an empty slot is passed over", 4, 1, 0, -1, 0, {0, 2, 3}},
        {"a count past the table stops at its end", 8, -1, 12, -1, 0, {0, 1, 2, 3, 4, 5, 6, 7}},
        {"a table shrinking during the walk is not read past its new end", 5, -1, 0, 1, 3, {0, 1, 2}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        vAllocate(c.iPlayers);
        for (int i = 0; i < c.iPlayers; ++i)
            P(i).iNextSuBack = 1 << 30;  // no draw from the game stream
        if (c.iEmptySlot >= 0) {
            delete aprPlayers[c.iEmptySlot];
            aprPlayers[c.iEmptySlot] = nullptr;
        }
        if (c.iForceCount) iNumPlayers = c.iForceCount;
        seam.iShrinkAfter = c.iShrinkAfter;
        seam.iShrinkTo = c.iShrinkTo;
        seam.hooks.clear();

        Players_vRunUpdates();
        EXPECT_EQ(seam.hooks, Updates(c.expected));
        vDestroyPlayers();
    }
}

TEST_F(SeamsTest, PlayerLookUpIsBoundedByTheWorldsPlayers) {
    vAllocate(3);
    const struct {
        int index;
        cssPlayer* expected;
    } cases[] = {{-1, nullptr}, {0, aprPlayers[0]}, {2, aprPlayers[2]}, {3, nullptr}, {8, nullptr}, {1 << 30, nullptr}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.index);
        EXPECT_EQ(Players_prPlayer(c.index), c.expected);
    }
    vDestroyPlayers();
    vAllocate(1);  // player 1 exists but is not one of the world's players
    ASSERT_NE(aprPlayers[1], nullptr);
    EXPECT_EQ(Players_prPlayer(1), nullptr);
}

TEST_F(SeamsTest, PersonalityChoiceSetsTypeAndRecordTogether) {
    vAllocate(2);
    const struct {
        int player, type;
        bool bAccepted;
    } cases[] = {{0, 2, true},   {1, 1, true},  {1, 0, true},  {0, 3, false},
                 {0, -1, false}, {2, 1, false}, {-1, 1, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "player " << c.player << " type " << c.type);
        P(0).iPlayerDoctrine = 7;
        P(0).prPersonality = nullptr;
        P(1).iPlayerDoctrine = 7;
        P(1).prPersonality = nullptr;
        EXPECT_EQ(Players_bSetPersonality(c.player, c.type), c.bAccepted);
        for (int i = 0; i < 2; ++i) {
            const bool chosen = c.bAccepted && i == c.player;
            EXPECT_EQ(P(i).iPlayerDoctrine, chosen ? c.type : 7);
            EXPECT_EQ(P(i).prPersonality, chosen ? seam.pGetPersonality(c.type) : nullptr);
        }
    }
}

}  // namespace
