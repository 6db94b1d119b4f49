// Groups, pings, log and default doctrines of a player: the saved records
// against hand-written text fixtures (and their compact form made by the
// writer), refused records, the 20-ping and 128-entry bounds, the log's
// stamps and the default doctrine table.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "game/bodies/bodies.h"
#include "game/bodies/formation.h"
#include "game/players/groups.h"
#include "game/players/playerworld_test_support.h"
#include "game/world/testing/savedbytes.h"

namespace {

// Body sets that hold their members (weak handles, as the tests need no
// references of their own), ping points made in the harness, a mission
// index and the log-discard switch.
class GroupServices : public RecordingPlayerServices {
public:
    explicit GroupServices(WorldHarness& w) : world(&w) {}
    // What a CUIBodySet pointer addresses in these tests. pNewBodySet casts a Set to that type and
    // Of casts it back, so such a pointer may go only through these services and must never be
    // used as a real CUIBodySet.
    struct Set {
        std::vector<BodyHandle> members;
    };
    // Owns every set handed out. Each lies in its own allocation, so growth of the vector moves
    // the owners only and the pointers held in prGroups stay valid.
    std::vector<std::unique_ptr<Set>> sets;
    // Counts the calls of prCreatePingPoint, so that a test can tell a ping refused before its nav
    // point was made from one refused after.
    int iPointsMade = 0;
    // The mission index stamped into the low 16 bits of a log entry's time; -1 is outside a
    // campaign, where those bits are 0.
    int iMission = -1;
    // Throws a loaded log away only together with edit mode; either of the two alone leaves it.
    bool bDiscard = false;

    CUIBodySet* pNewBodySet() override {
        sets.push_back(std::make_unique<Set>());
        return reinterpret_cast<CUIBodySet*>(sets.back().get());
    }
    // Deletes nothing: the set stays in the vector above until the services themselves go, so a
    // pointer to it outlives its player.
    void vDeleteBodySet(CUIBodySet*) override {}
    int iBodySetCount(CUIBodySet* set) override { return static_cast<int>(Of(set).members.size()); }
    // Drops the handles whose body no longer lives and returns how many members are left. The
    // other calls do not drop them, so a plain count may include dead members.
    int iCompactBodySet(CUIBodySet* set) override {
        std::erase_if(Of(set).members, [](const BodyHandle& h) { return !bLivingBody(h.pGet()); });
        return iBodySetCount(set);
    }
    // Replaces what was in the list and keeps the order in which members were added, which the
    // group tests compare. Dead members are not filtered out here.
    void vGetBodySetMembers(CUIBodySet* set, std::vector<cssBodyTransform*>& out) override {
        out.clear();
        for (const BodyHandle& h : Of(set).members) out.push_back(h.pGet());
    }
    // Silently ignores a body that is not living, one already in the set, and any body once the
    // set holds 512, so the count can stay the same after a call.
    void vAddToBodySet(CUIBodySet* set, cssBodyTransform* body) override {
        if (!bLivingBody(body) || Of(set).members.size() >= size_t(kBodySetCapacity)) return;
        for (const BodyHandle& h : Of(set).members)
            if (h.pGet() == body) return;
        Of(set).members.emplace_back();
        Of(set).members.back().vSet(body);
    }
    // Makes a real nav point in the harness's world, so a test can destroy it and watch what
    // becomes of its ping. The player number is not used.
    cssBodyTransform* prCreatePingPoint(int, const D3DVECTOR& at) override {
        ++iPointsMade;
        return world->pAddMarker(TRANSFORMTYPE_NAVPOINT, 5.0f, at);
    }
    int iCampaignMissionIndex() override { return iMission; }
    bool bDiscardLoadedLog() override { return bDiscard; }

    static Set& Of(CUIBodySet* set) { return *reinterpret_cast<Set*>(set); }

private:
    // Not owned; the harness has to outlive these services.
    WorldHarness* world;
};

class PlayerGroups : public PlayerWorld {
protected:
    // Declared before the scope that installs it, so it is destroyed after the scope has ended and
    // is never left installed while dead. It takes the base fixture's world, which is built
    // earlier.
    GroupServices groups{world};
    qel::Installed<PlayerServices>::Scope groupsScope{&groups};
    // The edit mode as it stood before the test. The setting is global, so the destructor puts it
    // back for the tests that follow.
    bool savedEditMode = g_Settings.Scenario.flag_scenario_edit_mode != 0;

    PlayerGroups() { vAllocate(2); }
    // The players go while the members are still alive: a destructor's body runs before its
    // members are destroyed, so the services are still installed for whatever the players release.
    ~PlayerGroups() override {
        vDestroyPlayers();
        g_Settings.Scenario.flag_scenario_edit_mode = savedEditMode;
    }

    cssBody* Body(int kind = TRANSFORMTYPE_SHIP) { return world.pAddMarker(kind, 10.0f, D3DVECTOR(0, 0, 0)); }
    // Copies a group's members out through the services, in the order they were added.
    std::vector<cssBodyTransform*> Members(cssPlayer& p, int group) {
        std::vector<cssBodyTransform*> out;
        groups.vGetBodySetMembers(p.prGroups[group], out);
        return out;
    }
    static std::string sText(const char* format, ...) __attribute__((format(printf, 1, 2))) {
        // vsnprintf cuts a longer text to 4095 characters without an error, so longer records are
        // put together as strings instead.
        char buffer[4096];
        va_list args;
        va_start(args, format);
        std::vsnprintf(buffer, sizeof buffer, format, args);
        va_end(args);
        return buffer;
    }
};

using SaveFn = void (cssPlayer::*)(cssStream&) const;
using LoadFn = void (cssPlayer::*)(cssStream&);

std::string sSaved(cssPlayer& p, SaveFn save, bool compact) {
    return sSavedBytes(compact, [&](cssStream& s) { (p.*save)(s); });
}

// Loads the bytes; the stream's failure text ("" when it read them).
std::string sLoad(cssPlayer& p, LoadFn load, bool compact, const std::string& data) {
    std::string failure;
    bLoadedBytes(compact, data, [&](cssStream& s) {
        (p.*load)(s);
        // Copied while the stream is at hand, as the text is needed after the callback returns.
        // The result of bLoadedBytes is left unused: callers judge the load by this text alone.
        failure = s.pcFailure();
        return !s.bFailed();
    });
    return failure;
}

// The golden in both forms: read from the hand-written text, saved again
// byte for byte; its compact form (the writer's) read into the other player
// and saved again byte for byte, and in text form equal to the golden.
void vExpectRoundTrips(cssPlayer& first, cssPlayer& second, SaveFn save, LoadFn load, const std::string& golden) {
    // A failed ASSERT leaves this helper only; the calling test goes on with its next line.
    ASSERT_EQ(sLoad(first, load, false, golden), "");
    EXPECT_EQ(sSaved(first, save, false), golden);
    const std::string compact = sSaved(first, save, true);
    ASSERT_EQ(sLoad(second, load, true, compact), "");
    EXPECT_EQ(sSaved(second, save, true), compact);
    // Closes the circle: text to first player, compact to second, and back to the same text, so
    // neither form may lose or alter a field on the way.
    EXPECT_EQ(sSaved(second, save, false), golden);
}

// --- Groups -------------------------------------------------------------------------------------

TEST_F(PlayerGroups, GroupsAndTheCurrentBodyRoundTripInBothForms) {
    cssBody* a = Body();
    cssBody* b = Body();
    cssBody* c = Body();
    std::string golden = "1\nPLAYER_NUM_GROUPS: 10";
    for (int i = 0; i < 10; ++i) {
        // The blanks belong to the record. The golden is compared byte for byte, so one space more
        // or less in the writer fails the test even if the reader would accept it.
        if (i == 0)
            golden += sText(" 1\n  numBodies : 2   body :  [ Type: 0 Id: %d ]    body :  [ Type: 0 Id: %d ]  ",
                            a->BodyId, b->BodyId);
        else if (i == 3)
            golden += sText(" 1\n  numBodies : 1   body :  [ Type: 0 Id: %d ]  ", c->BodyId);
        else
            golden += " 1\n  numBodies : 0 ";
    }
    golden += sText(" [ Type: 0 Id: %d ] ", c->BodyId);
    // Taken before the loads. Body c is also in group 3 of both players, but the sets here hold
    // weak handles, so the two loads may add only the two current-body references.
    const int refs = c->iRefCount;
    vExpectRoundTrips(P(0), P(1), &cssPlayer::vSaveGroups, &cssPlayer::vLoadGroups, golden);
    EXPECT_EQ(Members(P(1), 0), (std::vector<cssBodyTransform*>{a, b}));
    EXPECT_EQ(Members(P(1), 3), (std::vector<cssBodyTransform*>{c}));
    EXPECT_TRUE(Members(P(1), 9).empty());
    EXPECT_EQ(P(1).prGetCurrentBody(), c);
    EXPECT_EQ(c->iRefCount, refs + 2);  // the current body of both players is counted
}

TEST_F(PlayerGroups, TwelveSavedGroupsKeepTheFirstTenAndAShortCountLeavesTheRestEmpty) {
    cssBody* body = Body();
    // Builds a record of the given number of sets, with the body in one of them and a current body
    // that refers to nothing. An index of -1 matches no set and leaves all of them empty.
    auto saved = [&](int count, int groupWithBody) {
        std::string t = sText("1\nPLAYER_NUM_GROUPS: %d", count);
        for (int i = 0; i < count; ++i)
            t += i == groupWithBody ? sText(" 1\n  numBodies : 1   body :  [ Type: 0 Id: %d ]  ", body->BodyId)
                                    : std::string(" 1\n  numBodies : 0 ");
        return t + " [ Type: -1 Id: -1 ] ";
    };
    // The body sits in the last set kept (index 9), the last dropped (11), the first dropped (10)
    // and the last of a short record (2). With a count of 0 the current body follows the count
    // directly.
    struct Case {
        int count, groupWithBody, expectGroup;  // -1: in no group
    } cases[] = {{12, 9, 9}, {12, 11, -1}, {12, 10, -1}, {3, 2, 2}, {0, -1, -1}};
    for (const Case& c : cases) {
        // New players for each case, so a body loaded by one case cannot be found in the groups of
        // the next.
        vDestroyPlayers();
        vAllocate(2);
        ASSERT_EQ(sLoad(P(0), &cssPlayer::vLoadGroups, false, saved(c.count, c.groupWithBody)), "") << c.count;
        // All ten sets must exist whatever the record's count was; after a record of three, sets 3
        // to 9 are there and empty.
        for (int g = 0; g < kPlayerGroups; ++g) {
            ASSERT_NE(P(0).prGroups[g], nullptr);
            EXPECT_EQ(Members(P(0), g).size(), g == c.expectGroup ? 1u : 0u) << c.count << " groups, group " << g;
        }
        EXPECT_EQ(P(0).prGetCurrentBody(), nullptr);  // a reference to nothing leaves it as it was
    }
}

// --- Refused records ---------------------------------------------------------------------------

TEST_F(PlayerGroups, BadRecordsAreRefusedWithACauseAndChangeNothing) {
    cssBody* body = Body();
    // One log entry, one ping and one group member to lose: a refused record that first cleared
    // the old state, or took a part of the new, shows up in the comparisons below.
    P(0).bAddLogEntry(1, "kept", "entry");
    P(0).prAddPing(0, body, D3DVECTOR(0, 0, 0), 7);
    groups.vAddToBodySet(P(0).prGroups[4], body);
    const std::string ping1 = " 1\n iPlayerId: 1 prBody:  [ Type: -1 Id: -1 ]  iColor: 3 fAnimProgress: 0.5\n";
    // 5000 characters, one too many: the bound counts the terminator, so 4999 is the longest name
    // a record may carry.
    const std::string longName(kLogNameCapacity, 'n');
    std::string pings21 = "1\niNumPings: 21";
    // All 21 pings are written out in full, so the refusal has to come from the count, one above
    // the 20 a player can hold, and not from a short read.
    for (int i = 0; i < 21; ++i) pings21 += ping1;
    struct Case {
        const char* what;
        SaveFn save;
        LoadFn load;
        std::string data;
        // A part of the failure text, enough to show that the record was refused for the expected
        // reason.
        const char* cause;
    } cases[] = {
        {"65 groups", &cssPlayer::vSaveGroups, &cssPlayer::vLoadGroups, "1\nPLAYER_NUM_GROUPS: 65", "65 groups"},
        {"negative groups", &cssPlayer::vSaveGroups, &cssPlayer::vLoadGroups, "1\nPLAYER_NUM_GROUPS: -1", "-1 groups"},
        {"513 bodies", &cssPlayer::vSaveGroups, &cssPlayer::vLoadGroups,
         "1\nPLAYER_NUM_GROUPS: 10 1\n  numBodies : 513 ", "513 bodies in a group"},
        {"group cut short", &cssPlayer::vSaveGroups, &cssPlayer::vLoadGroups,
         "1\nPLAYER_NUM_GROUPS: 10 1\n  numBodies : 0  1\n  numBodies : 2   body :  [ Type: 0 Id: 1 ] ", "group 1"},
        {"21 pings", &cssPlayer::vSavePings, &cssPlayer::vLoadPings, pings21, "21 pings"},
        {"ping player 9", &cssPlayer::vSavePings, &cssPlayer::vLoadPings,
         "1\niNumPings: 1 1\n iPlayerId: 9 prBody:  [ Type: -1 Id: -1 ]  iColor: 3 fAnimProgress: 0\n", "out of range"},
        {"ping player 2 of 2", &cssPlayer::vSavePings, &cssPlayer::vLoadPings,
         "1\niNumPings: 1 1\n iPlayerId: 2 prBody:  [ Type: -1 Id: -1 ]  iColor: 3 fAnimProgress: 0\n", "player 2"},
        {"ping without a player", &cssPlayer::vSavePings, &cssPlayer::vLoadPings,
         "1\niNumPings: 2" + ping1 + " 1\n iPlayerId: -1 prBody:  [ Type: -1 Id: -1 ]  iColor: 3 fAnimProgress: 0\n",
         "player -1"},
        {"1025 log entries", &cssPlayer::vSaveLog, &cssPlayer::vLoadLog, "1\n iNumLogEntries: 1025", "1025 log entries"},
        {"log name past its bound", &cssPlayer::vSaveLog, &cssPlayer::vLoadLog,
         "1\n iNumLogEntries: 1 iLogEntryType: 0 iLogEntryTime: 65537 iLogEntryName: \"" + longName +
             "\"\n iLogEntryDesc: \"d\"\n",
         "log entry 0"},
        {"log text unterminated", &cssPlayer::vSaveLog, &cssPlayer::vLoadLog,
         "1\n iNumLogEntries: 1 iLogEntryType: 0 iLogEntryTime: 65537 iLogEntryName: \"open", "log entry 0"},
        {"foreign label", &cssPlayer::vSaveLog, &cssPlayer::vLoadLog, "1\n iNumPings: 0", "iNumLogEntries"},
    };
    for (const Case& c : cases) {
        // The same player goes through all the cases. Saving before and after each one compares
        // the kind of record under test; the counts after the loop cover the other kinds.
        const std::string before = sSaved(P(0), c.save, false);
        const std::string failure = sLoad(P(0), c.load, false, c.data);
        // Also fails if the record was accepted, as the failure text is then empty and holds no
        // cause.
        EXPECT_NE(failure.find(c.cause), std::string::npos) << c.what << ": " << failure;
        EXPECT_EQ(sSaved(P(0), c.save, false), before) << c.what;
    }
    EXPECT_EQ(P(0).iNumPings, 1);
    EXPECT_EQ(P(0).iNumLogEntries, 1);
    EXPECT_EQ(Members(P(0), 4).size(), 1u);
}

TEST_F(PlayerGroups, AnotherVersionWarnsOnceAndReadsOn) {
    // The flag is global, so it is cleared first, or an earlier warning would pass for this one,
    // and cleared again at the end for the tests that follow.
    bSaveOutOfSyncWarned = false;
    // The record says version 2 where the writer puts 1, with the fields unchanged. It must raise
    // the warning, yet load without a failure.
    ASSERT_EQ(sLoad(P(0), &cssPlayer::vLoadLog, false,
                    "2\n iNumLogEntries: 1 iLogEntryType: 2 iLogEntryTime: 65536 iLogEntryName: \"a\"\n"
                    " iLogEntryDesc: \"b\"\n"),
              "");
    EXPECT_TRUE(bSaveOutOfSyncWarned);
    EXPECT_EQ(P(0).iNumLogEntries, 1);
    EXPECT_EQ(P(0).aLog[0].acDesc, "b");
    bSaveOutOfSyncWarned = false;
}

// --- Pings ---------------------------------------------------------------------------------------

TEST_F(PlayerGroups, PingsRoundTripInBothFormsAndHoldTheirBodiesWeakly) {
    cssBody* nav = Body(TRANSFORMTYPE_NAVPOINT);
    const int refs = nav->iRefCount;
    // The colour is written as a signed number: 0xff0000ff is 4278190335, and less 4294967296 that
    // gives -16776961. A progress of zero is written "0." with no digit after the point.
    const std::string golden = sText(
        "1\niNumPings: 2 1\n iPlayerId: 0 prBody:  [ Type: 0 Id: %d ]  iColor: -16776961 fAnimProgress: 0.25\n"
        " 1\n iPlayerId: 0 prBody:  [ Type: -1 Id: -1 ]  iColor: 255 fAnimProgress: 0.\n",
        nav->BodyId);
    ASSERT_EQ(sLoad(P(0), &cssPlayer::vLoadPings, false, golden), "");
    EXPECT_EQ(sSaved(P(0), &cssPlayer::vSavePings, false), golden);
    ASSERT_EQ(P(0).iNumPings, 2);
    EXPECT_EQ(P(0).aprPings[0]->prBody.pGet(), nav);
    EXPECT_EQ(P(0).aprPings[0]->iColor, 0xff0000ffu);
    // The ping in the list refers to the nav point without adding to its count, so a ping does not
    // keep its point alive.
    EXPECT_EQ(nav->iRefCount, refs);
    // The compact form, loaded into the second player's block: the pings
    // name player 0, so they join player 0's list (now four long).
    const std::string compact = sSaved(P(0), &cssPlayer::vSavePings, true);
    ASSERT_EQ(sLoad(P(1), &cssPlayer::vLoadPings, true, compact), "");
    EXPECT_EQ(P(1).iNumPings, 0);
    ASSERT_EQ(P(0).iNumPings, 4);
    // Each call takes the ping at the front, so the list goes from four to two, and the two left
    // must save to the very bytes that were loaded.
    P(0).vDeletePing(0);
    P(0).vDeletePing(0);
    EXPECT_EQ(sSaved(P(0), &cssPlayer::vSavePings, true), compact);
    EXPECT_EQ(sSaved(P(0), &cssPlayer::vSavePings, false), golden);
}

TEST_F(PlayerGroups, TheTwentyFirstPingMakesNothingAndASurplusLoadedPingIsDropped) {
    // Without a body given, each ping makes its own nav point, which brings the counter to 20. The
    // colour is the index, so the ping in slot 19 can be recognised further down.
    for (int i = 0; i < kPlayerMaxPings; ++i)
        ASSERT_NE(P(0).prAddPing(0, nullptr, D3DVECTOR(float(i), 0, 0), uint32_t(i)), nullptr);
    EXPECT_EQ(groups.iPointsMade, kPlayerMaxPings);
    // Compared after the refused ping: a point that was made and then abandoned would still be in
    // the list of all bodies.
    const size_t bodies = cssBodyTransform::AllBodyTransforms().size();
    EXPECT_EQ(P(0).prAddPing(0, nullptr, D3DVECTOR(0, 0, 0), 99), nullptr);
    EXPECT_EQ(groups.iPointsMade, kPlayerMaxPings);  // no nav point for it
    EXPECT_EQ(cssBodyTransform::AllBodyTransforms().size(), bodies);
    // With two players, -1 and 5 both name nobody, and the refusal must come before a nav point is
    // made.
    EXPECT_EQ(P(0).prAddPing(-1, nullptr, D3DVECTOR(0, 0, 0), 1), nullptr);  // no player, nothing made
    EXPECT_EQ(P(0).prAddPing(5, nullptr, D3DVECTOR(0, 0, 0), 1), nullptr);
    EXPECT_EQ(groups.iPointsMade, kPlayerMaxPings);

    // A loaded ping for a full list is read and dropped; one for player 1 is listed.
    const std::string saved =
        "1\niNumPings: 2 1\n iPlayerId: 0 prBody:  [ Type: -1 Id: -1 ]  iColor: 1 fAnimProgress: 0\n"
        " 1\n iPlayerId: 1 prBody:  [ Type: -1 Id: -1 ]  iColor: 2 fAnimProgress: 0\n";
    ASSERT_EQ(sLoad(P(1), &cssPlayer::vLoadPings, false, saved), "");
    // Unlike a ping that names no player, one for a full list does not fail the record: player 0
    // keeps the old twenty and the next ping still reaches player 1.
    EXPECT_EQ(P(0).iNumPings, kPlayerMaxPings);
    EXPECT_EQ(P(0).aprPings[19]->iColor, 19u);
    ASSERT_EQ(P(1).iNumPings, 1);
    EXPECT_EQ(P(1).aprPings[0]->iColor, 2u);
}

TEST_F(PlayerGroups, APingWhoseNavPointGoesIsRemovedAndItsMarkCleared) {
    stcPing* kept = P(0).prAddPing(0, nullptr, D3DVECTOR(0, 0, 0), 1);
    stcPing* doomed = P(0).prAddPing(0, nullptr, D3DVECTOR(1, 0, 0), 2);
    ASSERT_TRUE(kept && doomed);
    // Read now because vRemove empties the ping's handle, after which the point could not be
    // reached through it.
    cssBodyTransform* keptPoint = kept->prBody.pGet();
    ASSERT_NE(keptPoint, nullptr);
    EXPECT_EQ(kept->iPlayerId, 0);
    EXPECT_EQ(kept->fAnimProgress, 0.0f);
    // Nothing holds the doomed point: a destroy deletes it at the next drain,
    // the tick's first step; the same tick's update of the players then
    // removes its ping.
    doomed->prBody.pGet()->bDestroy(false);
    world.vTick();
    ASSERT_EQ(P(0).iNumPings, 1);
    EXPECT_EQ(P(0).aprPings[0], kept);
    // Taking a ping out clears its point's mark and lets go of the point.
    kept->vRemove();
    EXPECT_EQ(P(0).iNumPings, 0);
    EXPECT_EQ(groups.pingMarksCleared, std::vector<const cssBodyTransform*>{keptPoint});
    EXPECT_EQ(kept->prBody.pGet(), nullptr);
    EXPECT_FALSE(keptPoint->bDestroyed);
    // vRemove takes the ping off the player's list without freeing it, so from then on it belongs
    // to the caller.
    delete kept;
}

// --- Log -----------------------------------------------------------------------------------------

TEST_F(PlayerGroups, LogEntriesAreStampedWithTheMissionAndASequenceAndDuplicatesRefused) {
    groups.iMission = 4;
    EXPECT_TRUE(P(1).bAddLogEntry(0, "a", "x"));
    EXPECT_TRUE(P(1).bAddLogEntry(0, "b", "x"));
    EXPECT_FALSE(P(1).bAddLogEntry(0, "b", "x"));  // the same type and texts
    EXPECT_TRUE(P(1).bAddLogEntry(1, "b", "x"));   // another type
    groups.iMission = -1;
    EXPECT_TRUE(P(1).bAddLogEntry(0, "c", "x"));
    EXPECT_TRUE(P(1).bAddLogEntry(0, "d", "x"));
    // The mission is in the low 16 bits and the sequence number above: the first entry of mission
    // 4 is 4 + 65536 = 65540. The refused duplicate uses up no number, so the entry after it gets
    // 3. Outside a campaign both entries are numbered 1.
    const uint32_t expected[] = {4u | 1u << 16, 4u | 2u << 16, 4u | 3u << 16, 1u << 16, 1u << 16};
    ASSERT_EQ(P(1).iNumLogEntries, 5);
    for (int i = 0; i < 5; ++i) EXPECT_EQ(P(1).aLog[i].iLogEntryTime, expected[i]) << i;
    // One "Log Entry Received" per entry taken, none for the duplicate.
    std::vector<std::vector<int>> events;
    for (const auto& e : groups.postedEvents)
        if (e[0] == kEventLogEntryReceived) events.push_back(e);
    EXPECT_EQ(events, std::vector<std::vector<int>>(5, {kEventLogEntryReceived, 1, 1}));
}

TEST_F(PlayerGroups, TheLogHoldsAHundredAndTwentyEightEntries) {
    // Each name is the index as text, since entries with the same type and texts would be refused
    // as duplicates long before the log is full.
    for (int i = 0; i < kPlayerMaxLog; ++i) ASSERT_TRUE(P(0).bAddLogEntry(0, std::to_string(i).c_str(), "")) << i;
    EXPECT_FALSE(P(0).bAddLogEntry(0, "one more", ""));
    EXPECT_EQ(P(0).iNumLogEntries, kPlayerMaxLog);
    EXPECT_EQ(P(0).aLog[127].iLogEntryTime, 1u << 16);  // outside a campaign every entry is the first
    // Saved, the 128 load back; a record of 130 keeps the first 128.
    std::string saved = sSaved(P(0), &cssPlayer::vSaveLog, false);
    const std::string head = " iNumLogEntries: 128";
    // Only the count is changed; the two entries appended below make the record as long as it now
    // claims, as a short read would fail it.
    saved.replace(saved.find(head), head.size(), " iNumLogEntries: 130");
    const std::string extra = " iLogEntryType: 0 iLogEntryTime: 65536 iLogEntryName: \"x\"\n iLogEntryDesc: \"\"\n";
    saved += extra + extra;
    // An entry already there, to show that loading replaces the log: afterwards slot 0 holds "0"
    // and not "old".
    P(1).bAddLogEntry(3, "old", "old");
    ASSERT_EQ(sLoad(P(1), &cssPlayer::vLoadLog, false, saved), "");
    EXPECT_EQ(P(1).iNumLogEntries, kPlayerMaxLog);
    EXPECT_EQ(P(1).aLog[0].acName, "0");
    EXPECT_EQ(sSaved(P(1), &cssPlayer::vSaveLog, false), sSaved(P(0), &cssPlayer::vSaveLog, false));
    // Texts are kept within their bounds.
    P(0).vClearLog();
    // Longer than both bounds, so the name is cut to 4999 characters and the description to 9999.
    const std::string longText(20000, 'z');
    ASSERT_TRUE(P(0).bAddLogEntry(0, longText.c_str(), longText.c_str()));
    EXPECT_EQ(P(0).aLog[0].acName.size(), kLogNameCapacity - 1);
    EXPECT_EQ(P(0).aLog[0].acDesc.size(), kLogDescCapacity - 1);
    // The longest texts that adding can produce must also pass the reader's bounds. The golden is
    // the writer's own text here, so this checks that reader and writer agree, not the layout.
    vExpectRoundTrips(P(0), P(1), &cssPlayer::vSaveLog, &cssPlayer::vLoadLog, sSaved(P(0), &cssPlayer::vSaveLog, false));
}

TEST_F(PlayerGroups, TheLogRoundTripsAndLoadedTimesAreChecked) {
    // The times are the sequence number times 65536 plus the mission: 262145 is 4 * 65536 + 1,
    // entry 4 of mission 1, and 6619135 is 100 * 65536 + 65535, the largest time that is kept.
    const std::string golden =
        "1\n iNumLogEntries: 3"
        " iLogEntryType: 2 iLogEntryTime: 262145 iLogEntryName: \"Convoy\"\n iLogEntryDesc: \"It's late.\"\n"
        " iLogEntryType: 0 iLogEntryTime: 262146 iLogEntryName: \"\"\n iLogEntryDesc: \"two words\"\n"
        " iLogEntryType: 1 iLogEntryTime: 6619135 iLogEntryName: \"high\"\n iLogEntryDesc: \"x\"\n";
    vExpectRoundTrips(P(0), P(1), &cssPlayer::vSaveLog, &cssPlayer::vLoadLog, golden);
    EXPECT_EQ(P(1).aLog[2].iLogEntryTime, 0x0064ffffu);  // mission 65535, entry 100 of it
    EXPECT_EQ(P(1).aLog[0].acDesc, "It's late.");

    // Sequence numbers above 100 lose their time; edit mode with the
    // discard switch throws the log away.
    struct Case {
        // A sequence of 100 is the last to keep its time. At 101 the time turns 0 but the entry
        // stays. The last three cases show that the log is dropped only when edit mode and the
        // switch are both on.
        uint32_t time, expect;
        bool editMode, discard;
        int entries;
    } cases[] = {{4u | 100u << 16, 4u | 100u << 16, false, false, 1},
                 {4u | 101u << 16, 0, false, false, 1},
                 {7u | 1u << 16, 7u | 1u << 16, true, false, 1},
                 {7u | 1u << 16, 7u | 1u << 16, false, true, 1},
                 {7u | 1u << 16, 0, true, true, 0}};
    for (const Case& c : cases) {
        g_Settings.Scenario.flag_scenario_edit_mode = c.editMode;
        groups.bDiscard = c.discard;
        const std::string saved =
            sText("1\n iNumLogEntries: 1 iLogEntryType: 0 iLogEntryTime: %u iLogEntryName: \"n\"\n"
                  " iLogEntryDesc: \"d\"\n",
                  c.time);
        ASSERT_EQ(sLoad(P(0), &cssPlayer::vLoadLog, false, saved), "");
        // One entry after each of the first four loads also shows that a load replaces the entry
        // of the case before.
        ASSERT_EQ(P(0).iNumLogEntries, c.entries) << c.time;
        if (c.entries) {
            EXPECT_EQ(P(0).aLog[0].iLogEntryTime, c.expect) << c.time;
        }
    }
}

// --- Default doctrines -------------------------------------------------------------------------

TEST_F(PlayerGroups, DefaultDoctrinesSetSixSlotsAndTheClassDoctrines) {
    cssPlayer& p = P(0);
    // Every slot gets -1 first, so one that the defaults leave alone can be told from one set to
    // 0.
    for (int i = 0; i < kPlayerDoctrineSlots; ++i) {
        p.afRetreatAtDamage[i] = -1.0f;
        p.aiRepairRange[i] = p.aiRefit[i] = p.aiDefaultFormation[i] = p.aiSubDoctrine[i] = -1;
        p.afGroupAttackValue[i] = -1.0f;
    }
    p.iFighterDoctrine = p.iCapitalDoctrine = p.iSupportDoctrine = 0;
    p.vSetDefaultDoctrines();
    // The rows of -1 are slots 1, 3, 4 and 9, which the call must not touch. The group attack
    // value has no column, as it must stay -1 in all ten slots.
    struct Row {
        float retreat;
        int repair, refit, formation, sub;
    } const expected[kPlayerDoctrineSlots] = {
        {0.0f, 0, 0, FORMATION_TILTED_X, 0}, {-1.0f, -1, -1, -1, -1},         {0.8f, 1, 1, FORMATION_WEDGE, 2},
        {-1.0f, -1, -1, -1, -1},             {-1.0f, -1, -1, -1, -1},         {0.001f, 4, 4, FORMATION_ARROW, 5},
        {0.7f, 2, 1, FORMATION_PRONG, 2},    {0.7f, 2, 1, FORMATION_TILTED_STAR, 2},
        {0.7f, 2, 1, FORMATION_X_CENTERED, 2}, {-1.0f, -1, -1, -1, -1}};
    for (int i = 0; i < kPlayerDoctrineSlots; ++i) {
        EXPECT_EQ(p.afRetreatAtDamage[i], expected[i].retreat) << "slot " << i;
        EXPECT_EQ(p.aiRepairRange[i], expected[i].repair) << "slot " << i;
        EXPECT_EQ(p.aiRefit[i], expected[i].refit) << "slot " << i;
        EXPECT_EQ(p.aiDefaultFormation[i], expected[i].formation) << "slot " << i;
        EXPECT_EQ(p.aiSubDoctrine[i], expected[i].sub) << "slot " << i;
        EXPECT_EQ(p.afGroupAttackValue[i], -1.0f) << "slot " << i;
    }
    EXPECT_EQ(p.iFighterDoctrine, 2);
    EXPECT_EQ(p.iCapitalDoctrine, 2);
    EXPECT_EQ(p.iSupportDoctrine, 2);
    // The checks above compare names with names and would still hold if the enumeration were
    // renumbered; these two pin the numbers themselves.
    EXPECT_EQ(FORMATION_TILTED_X, 26);
    EXPECT_EQ(FORMATION_X_CENTERED, 4);
    // A new player has them from the start.
    cssPlayer fresh(0);
    EXPECT_EQ(fresh.aiDefaultFormation[2], FORMATION_WEDGE);
    EXPECT_EQ(fresh.iCapitalDoctrine, 2);
}

// A computer's per-doctrine copies set to a mark no doctrine table holds.
void vMarkDoctrineCopies(cssBodyComputer& c) {
    // The marks fill whole arrays, so each of the ten doctrines shows on its own whether it was
    // written.
    std::fill(std::begin(c.afRetreatAtDamage), std::end(c.afRetreatAtDamage), -7.0f);
    std::fill(std::begin(c.aiRefit), std::end(c.aiRefit), -7);
    std::fill(std::begin(c.aiRepairRange), std::end(c.aiRepairRange), -7);
}

// The doctrine table handed to the bodies: exactly the player's living
// bodies with a computer take the new values of all ten doctrines, its
// formation flies the table's shape for its doctrine, and a saved and
// reloaded ship keeps what it took.
TEST_F(PlayerGroups, TheDoctrineTableReachesExactlyThePlayersLivingComputers) {
    vCreateFormationDefinitions();
    TestUnitType type{SHIP_FIGHTER, LIGHT_FIGHTER, 100.0f, 0.0f, 6.0f, 3.0f, 2.0f};
    cssShip* first = Unit(type, P(0));
    cssShip* second = Unit(type, P(0));
    cssShip* lost = Unit(type, P(0));
    cssShip* foreign = Unit(type, P(1));
    cssShip* foreignMember = Unit(type, P(1));
    auto* formation = new cssFormation(0, FORMATION_ARROW, D3DVECTOR(0, 0, 0), D3DVECTOR(0, 0, 1),
                                       std::vector<cssBodyTransform*>{first}, 0);
    auto* foreignFormation = new cssFormation(1, FORMATION_ARROW, D3DVECTOR(0, 0, 0), D3DVECTOR(0, 0, 1),
                                              std::vector<cssBodyTransform*>{foreignMember}, 0);
    // Owned by player 0 but without a computer: handing out the table has to pass it over and must
    // not give it one.
    cssBody* plain = Body();
    plain->iOwner = 0;
    ASSERT_EQ(plain->pComputer, nullptr);
    // Only marks the ship. No tick follows in this test, so the object and its computer can still
    // be read below.
    lost->bDestroy(false);
    ASSERT_TRUE(lost->bDestroyed);

    // Every computer starts from a mark the table never holds.
    const std::vector<cssBodyTransform*> computers = {first, second, lost, foreign, foreignMember, formation,
                                                      foreignFormation};
    for (cssBodyTransform* b : computers) {
        ASSERT_NE(b->pComputer, nullptr);
        vMarkDoctrineCopies(*b->pComputer);
    }
    // Doctrine 6 makes slot 6 of the default formations the one that decides the shape these two
    // formations fly.
    formation->pComputer->iDoctrine = 6;
    foreignFormation->pComputer->iDoctrine = 6;
    // Both owners, the destroyed ship and the body without a computer are listed together, so
    // nothing is sorted out before vApplyDoctrineTable runs.
    groups.bodies = {first, second, lost, foreign, foreignMember, formation, foreignFormation, plain};

    // The players change their tables; only player 0 hands its out.
    for (int d = 0; d < kPlayerDoctrineSlots; ++d) {
        for (cssPlayer* p : {&P(0), &P(1)}) {
            // Keeps the two tables apart: player 0 gets refits 10 to 19 and repair ranges 30 to
            // 39, player 1 gets 50 to 59 and 70 to 79. A value taken from the wrong player cannot
            // pass.
            const int base = p->iPlayerId == 0 ? 10 : 50;
            p->afRetreatAtDamage[d] = 0.05f * static_cast<float>(d + 1 + base);
            p->aiRefit[d] = base + d;
            p->aiRepairRange[d] = base + 20 + d;
        }
    }
    // Both formations start as an arrow, so the final shape tells its cause: wedge for player 0's
    // table, prong for player 1's, arrow for none.
    P(0).aiDefaultFormation[6] = FORMATION_WEDGE;
    P(1).aiDefaultFormation[6] = FORMATION_PRONG;
    P(0).vApplyDoctrineTable();

    struct Row {
        const char* name;
        cssBodyTransform* body;
        bool takes;
    } const rows[] = {
        {"the player's member ship", first, true},
        {"the player's free ship", second, true},
        {"the player's formation", formation, true},
        {"the player's destroyed ship", lost, false},
        {"another player's ship", foreign, false},
        {"another player's member ship", foreignMember, false},
        {"another player's formation", foreignFormation, false},
    };
    for (const Row& r : rows) {
        const cssBodyComputer& c = *r.body->pComputer;
        for (int d = 0; d < kPlayerDoctrineSlots; ++d) {
            EXPECT_EQ(c.afRetreatAtDamage[d], r.takes ? P(0).afRetreatAtDamage[d] : -7.0f) << r.name << " " << d;
            EXPECT_EQ(c.aiRefit[d], r.takes ? P(0).aiRefit[d] : -7) << r.name << " " << d;
            EXPECT_EQ(c.aiRepairRange[d], r.takes ? P(0).aiRepairRange[d] : -7) << r.name << " " << d;
        }
    }
    EXPECT_EQ(formation->pComputer->iGetDoctrine(), 6);
    EXPECT_EQ(formation->iFormation, FORMATION_WEDGE);
    EXPECT_EQ(foreignFormation->iFormation, FORMATION_ARROW);
    EXPECT_EQ(plain->pComputer, nullptr);

    for (bool compact : {false, true}) {
        const std::string saved = sSavedBytes(compact, [&](cssStream& s) { second->vDump(s); });
        cssShip* reloaded = Unit(type, P(0));
        // Marked again so that the values compared below must come from the saved bytes and not
        // from the making of the new ship.
        vMarkDoctrineCopies(*reloaded->pComputer);
        // The callback returns true whatever vLoad did, so the comparisons below have to show that
        // the fields arrived.
        ASSERT_TRUE(bLoadedBytes(compact, saved, [&](cssStream& s) { return reloaded->vLoad(s), true; })) << compact;
        for (int d = 0; d < kPlayerDoctrineSlots; ++d) {
            // Compared exactly in the text form too, so the digits written must read back to the
            // same float.
            EXPECT_EQ(reloaded->pComputer->afRetreatAtDamage[d], P(0).afRetreatAtDamage[d]) << compact << " " << d;
            EXPECT_EQ(reloaded->pComputer->aiRefit[d], P(0).aiRefit[d]) << compact << " " << d;
            EXPECT_EQ(reloaded->pComputer->aiRepairRange[d], P(0).aiRepairRange[d]) << compact << " " << d;
        }
    }
}

}  // namespace
