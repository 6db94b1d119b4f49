// The trigger model: the type table, fresh ids and cloning, freeing, the
// trigger record, the class records against hand-written text fixtures (and
// their compact form made by the writer), relinking the chains of a loaded
// block and the refusal of crafted blocks.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "game/foundation/qelstream.h"
#include "game/scripting/triggerblock.h"
#include "game/scripting/triggerclasses.h"
#include "game/world/testing/savedbytes.h"

namespace {

// Runs `load` over the bytes; false when it refused them. `failure` gets
// the stream's reason.
bool bRead(bool compact, const std::string& data, const std::function<bool(cssStream&)>& load,
           std::string* failure = nullptr) {
    // The bytes are read in text form with mode 0 and in compact form with STREAM_COMPACT; the
    // separators are the same for both, so one test can run its loader over either form.
    cssStream s(16);
    s.bOpenBuffer(compact ? STREAM_COMPACT : 0, data.data(), data.size(), STREAM_SEPARATORS);
    // Both signs count: a loader may return true although the stream failed on its last read, and
    // a loader may refuse values that the stream itself read without trouble.
    const bool read = load(s) && !s.bFailed();
    // The reason is copied into the caller's string because the stream is gone when this function
    // returns. It is copied on success too, so a string used for several reads holds the reason of
    // the latest one.
    if (failure) *failure = s.pcFailure();
    return read;
}

// Clears the global trigger lists and registries around each test. The ids that the tests expect
// depend on this: a first clone gets id 1 only when no object of an earlier test is still
// registered. The two helpers hand out objects that the registry holds, so a test need not delete
// them itself; the sweep at the end does.
class TriggerModel : public ::testing::Test {
protected:
    void SetUp() override {
        vFreeAllTriggers();
        // The flag stays set once a version or type mismatch has raised it, so it is lowered here
        // for tests that assert on it.
        bSaveOutOfSyncWarned = false;
    }
    void TearDown() override { vFreeAllTriggers(); }

    // A registered object of the type, with the id, as the editor makes one.
    static cssTriggerAction* pMakeAction(int type, int id) {
        cssTriggerAction* a = pNewAction(type);
        // The object goes in under the id it was made with and is renumbered through vSetId, which
        // moves its index entries. Storing the id straight into ActionID after vAdd would leave
        // the registry looking it up under the old number.
        ActionRegistry.vAdd(a);
        ActionRegistry.vSetId(a, id);
        return a;
    }
    static cssTriggerCondition* pMakeCondition(int type, int id) {
        cssTriggerCondition* c = pNewCondition(type);
        ConditionRegistry.vAdd(c);
        ConditionRegistry.vSetId(c, id);
        return c;
    }
};

// --- The type table -----------------------------------------------------------------------------------

TEST_F(TriggerModel, TypeTableKeepsTheNumberingFilesAndTheEditorRelyOn) {
    struct Row {
        bool bAction;
        int iType;
        const char* pcName;
        const char* pcClass;
        const char* pcEntry;
    };
    // A sample from the start, middle and end of the numbering. Saved blocks carry both the name
    // and the number of a type, so the strings are compared exactly as they stand, odd spellings
    // included; a respelled or renumbered row would no longer match blocks already saved.
    const Row rows[] = {
        {true, 0, "ACTION_AI_SET", "cssAISetAction", "AI SET"},
        {true, 17, "ACTION_SET_TUTORIAL_TEXT", "cssTutorialTextAction", "DISPLAY TEXT BOX"},
        {true, 43, "ACTION_REAPAIR_UNIT_IN_ZONE", "cssRepairUnitInZoneAction", "REPAIR UNIT IN ZONE"},
        {true, 46, "ACTION_SET_COUNTDOWN_TIMER", "cssSetTimerAction", "SET TIMER"},
        {true, 59, "ACTION_SET_RESEARCHABILITY", "cssSetResearchabilityAction", "SET RESEARCHABLITY"},
        {true, 78, "ACTION_UIEVENT", "cssUIItemAction", "UI ITEM"},
        {true, 79, "ACTION_DAMAGE_NOT_NEAR_ASTEROID", "cssDamageFarForAsteroidAction", nullptr},
        {true, 88, "ACTION_UNPAUSE", "cssUnPauseAction", nullptr},
        {false, 0, "CONDITION_ACCUMULATE", "cssAccumulateCondition", "ACCUMULATE"},
        {false, 29, "CONDITION_ATTACK", "cssAttackCondition", "UNIT IS ATTACKED"},
        {false, 34, "CONDITION_GROUP_OF", "cssGroupOfCondition", "CREATE GROUP"},
        {false, 42, "CONDITION_NAVON", "cssNavOnCondition", "WAYPOINT MODE"},
        {false, 43, "CONDITION_CANNOT_HARVEST", "cssCannotHarvestCondition", nullptr},
        {false, 47, "CONDITION_TECHNOLOGY", "cssTechnologyCondition", nullptr},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.pcName);
        const stcTriggerTypeInfo* info = r.bAction ? pActionTypeInfo(r.iType) : pConditionTypeInfo(r.iType);
        ASSERT_NE(info, nullptr);
        EXPECT_STREQ(info->pcName, r.pcName);
        EXPECT_STREQ(info->pcClass, r.pcClass);
        if (r.pcEntry)
            EXPECT_STREQ(info->pcEditorEntry, r.pcEntry);
        else
            EXPECT_EQ(info->pcEditorEntry, nullptr);
        EXPECT_STREQ(r.bAction ? acActionTypeNames[r.iType] : acConditionTypeNames[r.iType], r.pcName);
    }
    // Actions are numbered 0 to 88 and conditions 0 to 47. The two name tables end differently:
    // the action names have a null at 89, while the condition names hold the text CONDITION_TOTAL
    // at 48 and the null at 49. That extra text is no type, so looking it up has to give -1.
    EXPECT_EQ(ACTION_TOTAL, 89);
    EXPECT_EQ(CONDITION_TOTAL, 48);
    EXPECT_EQ(acActionTypeNames[89], nullptr);
    EXPECT_STREQ(acConditionTypeNames[48], "CONDITION_TOTAL");
    EXPECT_EQ(acConditionTypeNames[49], nullptr);
    EXPECT_EQ(pActionTypeInfo(89), nullptr);
    EXPECT_EQ(pConditionTypeInfo(-1), nullptr);
    EXPECT_EQ(iFindConditionType("CONDITION_TOTAL"), -1);
    EXPECT_EQ(iFindActionType("action_victory"), -1);  // names are exact
}

TEST_F(TriggerModel, EveryTypeMakesItsClassAndTheEditorOffersTheLeadingTypes) {
    for (int t = 0; t < ACTION_TOTAL; ++t) {
        // The loop index must survive the way from number to name and back, which also proves that
        // no two types share a name: the lookup would return the same number for both and fail for
        // one of them.
        const stcTriggerTypeInfo* info = pActionTypeInfo(t);
        EXPECT_EQ(iFindActionType(info->pcName), t);
        // Types with an editor entry have to come first without a gap. Together with the rows of
        // the previous test, where action 78 has an entry and 79 has none, and condition 42 has
        // one and 43 none, this puts the limits at 79 and 43.
        EXPECT_EQ(info->pcEditorEntry != nullptr, t < kEditorActionTypes) << info->pcName;
        // pNewAction only makes the object and does not number it: the id is still 0. It is in no
        // registry, so a plain delete is enough here and no stale pointer stays behind.
        cssTriggerAction* a = pNewAction(t);
        ASSERT_NE(a, nullptr);
        EXPECT_EQ(a->ActionType, t);
        EXPECT_EQ(a->ActionID, 0);
        EXPECT_EQ(a->nextid, -1);
        EXPECT_EQ(a->iActive, 1);
        EXPECT_EQ(std::strncmp(a->pcDescribe(), "   -", 4), 0);
        delete a;
    }
    for (int t = 0; t < CONDITION_TOTAL; ++t) {
        const stcTriggerTypeInfo* info = pConditionTypeInfo(t);
        EXPECT_EQ(iFindConditionType(info->pcName), t);
        EXPECT_EQ(info->pcEditorEntry != nullptr, t < kEditorConditionTypes) << info->pcName;
        cssTriggerCondition* c = pNewCondition(t);
        ASSERT_NE(c, nullptr);
        EXPECT_EQ(c->ConditionType, t);
        delete c;
    }
    // A number outside the table, at either end, gives null instead of an object, so callers with
    // a number from a file have to test the result.
    EXPECT_EQ(pNewAction(ACTION_TOTAL), nullptr);
    EXPECT_EQ(pNewCondition(-1), nullptr);
}

TEST_F(TriggerModel, TheBaseClassesDescribeThemselvesAndCloneNothing) {
    vResetNotBuiltNotes();
    // Both objects live on the stack and are not registered, so the sweep in TearDown does not try
    // to delete them. Their two describe calls write to one shared buffer, which is why each text
    // is compared before the next call.
    cssTriggerAction base;
    cssTriggerCondition baseCondition;
    EXPECT_STREQ(base.pcDescribe(), "   -Base Action");
    EXPECT_STREQ(baseCondition.pcDescribe(), "   -Base Condition");
    EXPECT_EQ(base.pClone(), nullptr);
    EXPECT_EQ(base.iGetPlayer(), -1);
}

TEST_F(TriggerModel, ABuiltClassReplacesTheGeneratedMembers) {
    vResetNotBuiltNotes();
    // Only the first of the eight owner slots is set; the other seven are zero.
    const int players[8] = {1};
    cssTriggerCondition* always = pNewCondition(CONDITION_ALWAYS);
    EXPECT_TRUE(always->bEvaluate(players));
    EXPECT_STREQ(always->pcDescribe(), "   -Always");
    EXPECT_EQ(always->iGetPlayer(), -1);
    // The count was reset before the calls, so a note found here could only come from the members
    // called in this test.
    EXPECT_EQ(iNotBuiltNotes(), 0);
    delete always;
}

// --- Ids, cloning, freeing ----------------------------------------------------------------------------

TEST_F(TriggerModel, FirstCloneInAnEmptyRegistryGetsIdOne) {
    // The source is a stack object outside the registry. Its clone enters the empty registry still
    // holding id 0, the largest id is then 0, and one more gives 1. iActive is set to 0 and not
    // left at its default of 1, so that the comparison proves it was copied.
    cssSetSwitchAction source;
    source.iActive = 0;
    source.Switch = 4;
    cssTriggerAction* clone = source.pClone();
    ASSERT_NE(clone, nullptr);
    EXPECT_EQ(clone->ActionID, 1);
    EXPECT_EQ(clone->iActive, 0);
    EXPECT_EQ(static_cast<cssSetSwitchAction*>(clone)->Switch, 4);
    EXPECT_EQ(clone->nextid, -1);
    EXPECT_EQ(clone->pNext, nullptr);
    EXPECT_TRUE(ActionRegistry.bContains(clone));
}

// A trigger built in code chains its objects as a loaded one would be
// relinked: objects the editor registered keep their ids, the others get
// fresh ones, and the saved next ids follow the pointers.
TEST_F(TriggerModel, ATriggerBuiltInCodeChainsAndRegistersItsObjects) {
    // The action registry holds 30 when the trigger is built. The second action enters with 0, the
    // largest id stays 30, and it becomes 31. The condition registry is empty, so its one object
    // becomes 1: the two kinds are numbered apart from each other.
    cssTriggerAction* kept = pMakeAction(ACTION_PRESERVE, 30);
    cssTriggerAction* fresh = pNewAction(ACTION_VICTORY);
    cssTriggerCondition* always = pNewCondition(CONDITION_ALWAYS);
    cssNode*& list = TriggerList;
    ASSERT_EQ(list, nullptr);
    // Of the three owners only 1 lies within 0 to 7; 9 and -1 must be dropped without touching the
    // table or its neighbours.
    stcTrigger* t = pAppendNewTrigger(list, "built", {1, 9, -1}, {always}, {kept, fresh});
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->pData, t);
    EXPECT_STREQ(t->acLabel, "built");
    EXPECT_EQ(std::count(std::begin(t->Player), std::end(t->Player), 1), 1) << "owners outside the table are ignored";
    EXPECT_EQ(t->Player[1], 1);
    EXPECT_EQ(t->pConditions, always);
    EXPECT_EQ(always->ConditionID, 1);
    EXPECT_EQ(always->nextid, -1);
    EXPECT_EQ(t->pActions, kept);
    EXPECT_EQ(kept->ActionID, 30);
    EXPECT_EQ(fresh->ActionID, 31);
    EXPECT_EQ(kept->pNext, fresh);
    EXPECT_EQ(kept->nextid, 31);
    EXPECT_EQ(fresh->nextid, -1);
    EXPECT_EQ(ActionRegistry.iCount(), 2) << "a registered object is not added twice";
    // Freeing the chains also takes the trigger's node out of the list, which is why the list is
    // null afterwards. The record itself is left for the caller, hence the delete that follows.
    t->vFreeChains();
    delete t;
    EXPECT_EQ(list, nullptr);
}

TEST_F(TriggerModel, CloningATriggerGivesFreshIdsInTheSameOrder) {
    // Existing objects with ids up to 40 (not in any chain) raise the floor.
    pMakeCondition(CONDITION_ALWAYS, 40);
    // The loose objects decide the new ids: the condition copies start at 41 and the action copies
    // at 18, whatever ids the source chains carry.
    pMakeAction(ACTION_VICTORY, 17);
    stcTrigger source;
    source.Player[2] = 1;
    source.Disabled = 1;
    std::strcpy(source.acLabel, "win");
    std::strcpy(source.acDescription, "all dead");
    const int conditionTypes[3] = {CONDITION_SWITCH, CONDITION_COUNTDOWN_TIMER, CONDITION_RANDOM};
    const int actionTypes[3] = {ACTION_SET_SWITCH, ACTION_FADE, ACTION_VICTORY};
    cssTriggerCondition* lastCondition = nullptr;
    cssTriggerAction* lastAction = nullptr;
    // The source is linked by hand, by pointer and by next id. Condition ids rise 3, 4, 5 while
    // action ids fall 7, 6, 5, so a copy that followed the order of the ids and not that of the
    // chain would show up in the type checks below.
    for (int i = 0; i < 3; ++i) {
        cssTriggerCondition* c = pMakeCondition(conditionTypes[i], 3 + i);
        cssTriggerAction* a = pMakeAction(actionTypes[i], 7 - i);
        (lastCondition ? lastCondition->pNext : source.pConditions) = c;
        if (lastCondition) lastCondition->nextid = c->ConditionID;
        (lastAction ? lastAction->pNext : source.pActions) = a;
        if (lastAction) lastAction->nextid = a->ActionID;
        lastCondition = c;
        lastAction = a;
    }
    // One value of a derived class is set in each chain, on the first condition and on the second
    // action. The base fields alone would not reveal a clone that lost its class's own parameters.
    static_cast<cssSwitchCondition*>(source.pConditions)->iSwitchLevel = 9;
    static_cast<cssFadeAction*>(source.pActions->pNext)->iDelay = 33;

    stcTrigger* copy = source.pClone();
    EXPECT_EQ(copy->Disabled, 1);
    EXPECT_EQ(copy->Player[2], 1);
    EXPECT_STREQ(copy->acLabel, "win");
    EXPECT_STREQ(copy->acDescription, "all dead");
    // Seven of each kind: the loose object, three in the source and three in the copy.
    EXPECT_EQ(ConditionRegistry.iCount(), 7);
    EXPECT_EQ(ActionRegistry.iCount(), 7);
    int i = 0;
    // Copy and source are walked in step, so each pair of objects can be checked to be distinct.
    // The next id of a copy must name the copy after it and not the source's object; for the last
    // one it must be -1.
    for (cssTriggerCondition *c = copy->pConditions, *from = source.pConditions; c; c = c->pNext, from = from->pNext) {
        EXPECT_NE(c, from);
        EXPECT_EQ(c->ConditionType, conditionTypes[i]);
        EXPECT_EQ(c->ConditionID, 41 + i);
        EXPECT_EQ(c->nextid, c->pNext ? c->pNext->ConditionID : -1);
        ++i;
    }
    // Without this count a chain that was too short would pass, as the loop would simply end
    // early.
    EXPECT_EQ(i, 3);
    i = 0;
    for (cssTriggerAction* a = copy->pActions; a; a = a->pNext) {
        EXPECT_EQ(a->ActionType, actionTypes[i]);
        EXPECT_EQ(a->ActionID, 18 + i);
        EXPECT_EQ(a->nextid, a->pNext ? a->pNext->ActionID : -1);
        ++i;
    }
    EXPECT_EQ(i, 3);
    EXPECT_EQ(static_cast<cssSwitchCondition*>(copy->pConditions)->iSwitchLevel, 9);
    EXPECT_EQ(static_cast<cssFadeAction*>(copy->pActions->pNext)->iDelay, 33);

    // Freeing a trigger that is in no list deletes its chains only.
    new cssNode(TriggerList, &source, true);
    // The source stands in the list and the copy does not. Freeing the copy has to search for its
    // own record and leave the source's node alone, so one node remains and the counts fall from 7
    // to 4.
    copy->vFreeChains();
    delete copy;
    EXPECT_EQ(ConditionRegistry.iCount(), 4);
    EXPECT_EQ(ActionRegistry.iCount(), 4);
    EXPECT_EQ(iCountNodes(TriggerList), 1);
    // The source is a stack object, so only its chains are deleted and the record goes with the
    // scope. The call must happen before the test ends: a node still pointing at the source would
    // make TearDown delete memory that was never allocated.
    source.vFreeChains();
    EXPECT_EQ(TriggerList, nullptr);
    EXPECT_EQ(ConditionRegistry.iCount(), 1);
    EXPECT_EQ(ActionRegistry.iCount(), 1);
}

TEST_F(TriggerModel, FreshIdsMayRepeatADeletedOne) {
    cssTriggerAction* a = pMakeAction(ACTION_VICTORY, 5);
    // The object is unregistered before it is deleted, since bRemove reads the id through the
    // pointer.
    ActionRegistry.bRemove(a);
    delete a;
    cssVictoryAction source;
    cssTriggerAction* clone = source.pClone();
    // Fresh ids come from the objects present, not from a running counter. With 5 gone the
    // registry is empty, the clone enters holding 0 and becomes 1. A number kept after its object
    // was deleted may therefore later name another object, or none.
    EXPECT_EQ(clone->ActionID, 1);
    EXPECT_EQ(pFindActionById(ActionRegistry, 1), clone);
    EXPECT_EQ(pFindActionById(ActionRegistry, 5), nullptr);
}

// --- The trigger record -------------------------------------------------------------------------------

TEST_F(TriggerModel, TriggerRecordCutsTextsAndTurnsQuotesIntoApostrophes) {
    stcTrigger t;
    // The whole field: quotes first, then x up to 255 characters.
    std::strcpy(t.acDescription, "say \"hi\"");
    // The quoted words take 8 characters and 247 x follow, which makes 255, the longest text the
    // 256-byte field holds with its terminator. The label is filled the same way with 49 of 50.
    // Saving must cut neither of them.
    std::memset(t.acDescription + 8, 'x', 255 - 8);
    t.acDescription[255] = 0;
    std::memset(t.acLabel, 'l', 49);
    t.acLabel[49] = 0;
    t.Player[0] = 1;
    t.Player[7] = 1;
    // The action gives the record a first id of 12 to write, while the empty condition chain has
    // to appear as -1 in the same text.
    cssSetSwitchAction* a = new cssSetSwitchAction;
    ActionRegistry.vAdd(a);
    ActionRegistry.vSetId(a, 12);
    t.pActions = a;
    const std::string text = sSavedBytes(false, [&](cssStream& s) { t.vSave(s); });
    // vSave works on the record itself: the two double quotes are apostrophes in memory
    // afterwards, not just in the text written.
    EXPECT_EQ(std::string(t.acDescription, 10), "say 'hi'xx");
    // The expected text is put together from the description as vSave left it, so it can only be
    // built after the save.
    const std::string expected = " VersionID: 2 \n acDescription: \"" + std::string(t.acDescription) +
                                 "\" \n acLabel: \"" + std::string(49, 'l') +
                                 "\" \n Disabled: 0 \n players: 8 \nPlayer: 1 \nPlayer: 0 \nPlayer: 0 \nPlayer: 0 \n"
                                 "Player: 0 \nPlayer: 0 \nPlayer: 0 \nPlayer: 1 \n ConditionID: -1 \n ActionID: 12 \n";
    EXPECT_EQ(text, expected);
    // The action stays registered and is deleted by the sweep in TearDown; the trigger merely
    // stops pointing at it. Both first ids are now -1, the case read back in the loop below.
    t.pActions = nullptr;
    for (bool compact : {false, true}) {
        stcSavedTrigger read;
        const std::string bytes = sSavedBytes(compact, [&](cssStream& s) { t.vSave(s); });
        ASSERT_TRUE(bRead(compact, bytes, [&](cssStream& s) { return bReadTriggerRecord(s, read); }));
        EXPECT_STREQ(read.acDescription, t.acDescription);
        EXPECT_STREQ(read.acLabel, t.acLabel);
        EXPECT_EQ(read.Player[7], 1);
        EXPECT_EQ(read.iFirstCondition, -1);
        EXPECT_EQ(read.iFirstAction, -1);
    }
}

TEST_F(TriggerModel, TriggerRecordsOfOtherVersionsAndCountsRead) {
    // The last three fields matter only for records that are expected to load; for the refused
    // ones they are filler and are not compared.
    struct Case {
        const char* pcName;
        const char* pcText;
        bool bRead;
        int iDisabled;
        int iLastFlag;  // Player[7]
        int iFirstAction;
    };
    // Version 1 goes from the label straight to the owner count. With ten flags the eighth is 5
    // and the two after it are 1, so a last flag of 5 shows that the extra ones did not overwrite
    // it, and a first action of 6 that they were still consumed. Counts of -1 and 2000000000 are
    // refused before the loop over the flags begins. The short record promises eight flags and
    // then ends.
    const Case cases[] = {
        {"version 1 has no Disabled and is enabled",
         " VersionID: 1 \n acDescription: \"d\" \n acLabel: \"l\" \n players: 8 \nPlayer: 1 \nPlayer: 0 \n"
         "Player: 0 \nPlayer: 0 \nPlayer: 0 \nPlayer: 0 \nPlayer: 0 \nPlayer: 1 \n ConditionID: 3 \n ActionID: 4 \n",
         true, 0, 1, 4},
        {"ten flags keep the first eight",
         " VersionID: 2 \n acDescription: \"\" \n acLabel: \"\" \n Disabled: 1 \n players: 10 \nPlayer: 0 \n"
         "Player: 0 \nPlayer: 0 \nPlayer: 0 \nPlayer: 0 \nPlayer: 0 \nPlayer: 0 \nPlayer: 5 \nPlayer: 1 \n"
         "Player: 1 \n ConditionID: 3 \n ActionID: 6 \n",
         true, 1, 5, 6},
        {"no flags", " VersionID: 2 \n acDescription: \"\" \n acLabel: \"\" \n Disabled: 0 \n players: 0 \n"
                     " ConditionID: -1 \n ActionID: -1 \n",
         true, 0, 0, -1},
        {"a negative count", " VersionID: 2 \n acDescription: \"\" \n acLabel: \"\" \n Disabled: 0 \n players: -1 \n"
                             " ConditionID: 1 \n ActionID: 1 \n",
         false, 0, 0, 0},
        {"a huge count", " VersionID: 2 \n acDescription: \"\" \n acLabel: \"\" \n Disabled: 0 \n"
                         " players: 2000000000 \n ConditionID: 1 \n ActionID: 1 \n",
         false, 0, 0, 0},
        {"an unterminated text", " VersionID: 2 \n acDescription: \"never ends", false, 0, 0, 0},
        {"a short record", " VersionID: 2 \n acDescription: \"\" \n acLabel: \"\" \n Disabled: 0 \n players: 8 \n",
         false, 0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pcName);
        stcSavedTrigger read;
        std::string failure;
        const bool ok = bRead(false, c.pcText, [&](cssStream& s) { return bReadTriggerRecord(s, read); }, &failure);
        EXPECT_EQ(ok, c.bRead) << failure;
        // The values are compared only when loading was both expected and achieved; a wrong
        // outcome has already been reported by the line before.
        if (!ok || !c.bRead) continue;
        EXPECT_EQ(read.Disabled, c.iDisabled);
        EXPECT_EQ(read.Player[7], c.iLastFlag);
        EXPECT_EQ(read.iFirstAction, c.iFirstAction);
    }
    // A saved label longer than 49 characters is refused, not cut into the next field.
    stcSavedTrigger read;
    // The label has 60 characters for a field of 50. bReadTriggerRecord does not test the text
    // read itself but finds the stream failed after it has asked for the owner count.
    const std::string longLabel = " VersionID: 2 \n acDescription: \"\" \n acLabel: \"" + std::string(60, 'x') +
                                  "\" \n Disabled: 0 \n players: 0 \n ConditionID: -1 \n ActionID: -1 \n";
    EXPECT_FALSE(bRead(false, longLabel, [&](cssStream& s) { return bReadTriggerRecord(s, read); }));
}

// --- Class records ------------------------------------------------------------------------------------

// A hand-written record at its class's current version: it loads, saves the
// same text, and its compact form (made by the writer) loads and saves the
// same bytes.
struct stcGolden {
    const char* pcName;  // type name
    bool bCondition;
    int iId;
    std::string sText;  // the whole record, head included
    // Checks the values of the loaded object; null when the round trip alone is enough. The
    // pointer comes from a base pointer passed as void and is cast straight to the class, so the
    // cast must name the class that the type name makes, with the base at its start.
    std::function<void(const void*)> check;
};

// Takes one fixture round twice: the text is loaded, checked and saved, the result is saved in
// compact form, and that is loaded, checked and saved in both forms again. An error that reader
// and writer share in the compact form still shows, because the text saved from the second object
// must equal the hand-written one.
void vCheckGolden(const stcGolden& g) {
    SCOPED_TRACE(g.pcName);
    const int type = g.bCondition ? iFindConditionType(g.pcName) : iFindActionType(g.pcName);
    ASSERT_GE(type, 0);
    auto load = [&](bool compact, const std::string& bytes, void*& out) {
        return bRead(compact, bytes, [&](cssStream& s) {
            // bLoad starts at the version, so the id and the type number before it are read here,
            // as the block loader would do. The id can be stored directly because the object is in
            // no registry.
            int32_t id = 0, stored = 0;
            s >> id >> stored;
            if (g.bCondition) {
                cssTriggerCondition* c = pNewCondition(type);
                c->ConditionID = id;
                out = c;
                // The number in the fixture must be the one the type table gives for the name; a
                // mismatch counts as a failed load.
                return stored == type && c->bLoad(s);
            }
            cssTriggerAction* a = pNewAction(type);
            a->ActionID = id;
            out = a;
            return stored == type && a->bLoad(s);
        });
    };
    auto save = [&](bool compact, void* object) {
        return sSavedBytes(compact, [&](cssStream& s) {
            if (g.bCondition)
                static_cast<cssTriggerCondition*>(object)->vSave(s);
            else
                static_cast<cssTriggerAction*>(object)->vSave(s);
        });
    };
    // Deleting through a void pointer would run no destructor, so the pointer is first cast back
    // to its base, whose virtual destructor reaches the class.
    auto free = [&](void* object) {
        if (g.bCondition)
            delete static_cast<cssTriggerCondition*>(object);
        else
            delete static_cast<cssTriggerAction*>(object);
    };
    void* text = nullptr;
    ASSERT_TRUE(load(false, g.sText, text));
    if (g.check) g.check(text);
    EXPECT_EQ(save(false, text), g.sText);
    // The compact bytes are taken while the first object still exists; the second one is then made
    // from these bytes alone.
    const std::string compact = save(true, text);
    free(text);
    void* fromCompact = nullptr;
    ASSERT_TRUE(load(true, compact, fromCompact));
    if (g.check) g.check(fromCompact);
    EXPECT_EQ(save(true, fromCompact), compact);
    // The text form of the object read from the compact bytes must match the fixture again, which
    // shows that the compact form dropped no value.
    EXPECT_EQ(save(false, fromCompact), g.sText);
    free(fromCompact);
}

TEST_F(TriggerModel, ClassRecordsReSaveByteIdenticallyInBothForms) {
    // The labels, the spaces and the line ends are compared byte for byte, so they have to stay as
    // they are even where they look uneven. The type number of a condition, for example, stands
    // after CondtionType, ConditionID or ConditionType, depending on the class. Records whose
    // layout departs from the ordinary one are the most useful here.
    const stcGolden goldens[] = {
        {"ACTION_SET_COUNTDOWN_TIMER", false, 4,
         "ActionID:4 \n ActionType: 46 \n VersionID: 1 \n Function: 1 \n SecondsStart: 3000 \n"
         " SecondsEnd: 6000 \n iShow: 0 \n iTimer: 12 \n iActive: 1 \n nextid: 9 \n",
         [](const void* o) {
             const auto* a = static_cast<const cssSetTimerAction*>(o);
             EXPECT_EQ(a->SecondsStart, 3000);
             EXPECT_EQ(a->SecondsEnd, 6000);
             EXPECT_EQ(a->iTimer, 12);
             EXPECT_EQ(a->nextid, 9);
         }},
        {"ACTION_CENTER_VIEW_GLIDE_POSITION", false, 2,
         "ActionID:2 \n ActionType: 5 \n VersionID: 2 \n iNumFrames: 90 \n rPos:  ( 100. , -2.5 , 0. )  \n"
         " TargetUnit: \"Red Leader\" \n rLookat:  ( 0. , 0. , 1. )  \n bTrack: 1 \n bSaveOld: 0 \n iActive: 0 \n"
         " nextid: -1 \n",
         [](const void* o) {
             // Whole numbers are written with a bare point, as in 100., and the fixture has to
             // keep that form. iActive is 0 here, unlike its default of 1, so the last check
             // proves that the value came from the record.
             const auto* a = static_cast<const cssGlideViewPositionAction*>(o);
             EXPECT_EQ(a->iNumFrames, 90);
             EXPECT_FLOAT_EQ(a->rPos.y, -2.5f);
             EXPECT_STREQ(a->TargetUnit, "Red Leader");
             EXPECT_EQ(a->bTrack, 1);
             EXPECT_EQ(a->iActive, 0);
         }},
        {"ACTION_NEXT_SCENARIO", false, 31,
         "ActionID:31 \n ActionType: 53 \n VersionID: 2 \n prFile: \"m2.scn\" \n iMini: 1 \n"
         " rLocation:  ( 1. , 2. , 3. )  \n rFace:  ( 0. , 0. , -1. )  \n iSave: 1 \n iDelete: 0 \n"
         " iSaveNext: 0 \n iReturnFromMini: 1 \n iActive: 1 \n nextid: 32 \n",
         [](const void* o) {
             const auto* a = static_cast<const cssSetNextScenarioAction*>(o);
             EXPECT_STREQ(a->prFile, "m2.scn");
             EXPECT_EQ(a->iReturnFromMini, 1);
             EXPECT_FLOAT_EQ(a->rFace.z, -1.0f);
         }},
        {"ACTION_VICTORY", false, 8,
         "ActionID:8 \n ActionType: 68 \n VersionID: 1 \n iActive: 1 \n nextid: -1 \n", nullptr},
        // A double quote after each number in the text form; the compact
        // form keeps the numbers alone and reads back to the same record.
        {"ACTION_PLAY_MUSIC", false, 6,
         "ActionID:6 \n ActionType: 82 \n VersionID: 1 \n iRace: 1\"\n iMood: 7\"\n iVariant: -1\"\n"
         " iActive: 1 \n nextid: 11 \n",
         [](const void* o) {
             const auto* a = static_cast<const cssPlayMusicAction*>(o);
             EXPECT_EQ(a->iRace, 1);
             EXPECT_EQ(a->iMood, 7);
             EXPECT_EQ(a->iVariant, -1);
             EXPECT_EQ(a->nextid, 11);
         }},
        {"ACTION_SET_NEAR_CLIP", false, 3,
         "ActionID:3 \n ActionType: 75 \n VersionID: 1 \n fClip: 0.33333334 \n iActive: 1 \n nextid: -1 \n",
         [](const void* o) { EXPECT_FLOAT_EQ(static_cast<const cssSetNearClipAction*>(o)->fClip, 1.0f / 3.0f); }},
        {"ACTION_PLAY_MP3", false, 12,
         "ActionID:12 \n ActionType: 38 \n VersionID: 1 \n prMusic: \"vo_01.mp3\" \n iMode: 1\n iActive: 1 \n"
         " nextid: -1 \n",
         [](const void* o) { EXPECT_STREQ(static_cast<const cssPlayMP3Action*>(o)->prMusic, "vo_01.mp3"); }},
        {"ACTION_UIEVENT", false, 13,
         "ActionID:13 \n ActionType: 78 \n VersionID: 2 \n iHorizontal: 1 \n iVertical: 8 \n iVertical: 1 \n"
         " iActive: 1 \n nextid: -1 \n",
         [](const void* o) {
             // The label iVertical stands twice in this record. The first value, 8, goes to
             // iVertical and the second, 1, to iState, so the order decides where a value lands.
             const auto* a = static_cast<const cssUIItemAction*>(o);
             EXPECT_EQ(a->iVertical, 8);
             EXPECT_EQ(a->iState, 1);
         }},
        {"ACTION_MINIMAP_PING", false, 14,
         "ActionID:14 \n ActionType: 30 \n VersionID: 1 \n Unit: \"\" \n location:  ( 10. , 20. , -30. )  \n"
         " iPlayer: 1 \n iColor: -16711936 \n iActive: 1 \n nextid: -1 \n",
         [](const void* o) { EXPECT_FLOAT_EQ(static_cast<const cssMiniMapPingAction*>(o)->location.z, -30.0f); }},
        {"CONDITION_CAMERAROTATE", true, 9,
         "ConditionID:9 \n CondtionType: 32 \n VersionID: 1 \n fXRot: 1.5 \n fYRot: 1000. \n iActive: 1 \n"
         " nextid: -1 \n",
         nullptr},
        {"ACTION_EXPLODE_BODY", false, 20,
         "ActionID:20 \n ActionType: 20 \n VersionID: 1 \n acUnit: \"all\" \n iActive: 0 \n bDebris: 0 \n nextid: 21 \n",
         [](const void* o) {
             // Here iActive comes before bDebris and only nextid ends the record, so this class
             // cannot use the base's common tail. The 21 in nextid shows that reading stayed in
             // step.
             const auto* a = static_cast<const cssExplodeBodyAction*>(o);
             EXPECT_EQ(a->iActive, 0);
             EXPECT_EQ(a->bDebris, 0);
             EXPECT_EQ(a->nextid, 21);
         }},
        {"ACTION_REMOVE_AT_UNIT", false, 21,
         "ActionID:21 \n ActionType: 42 \n VersionID: 1 \n Units:\"all CARGO1\" \n Zone: \"Gate\" \n iActive: 1 \n"
         " nextid: -1 \n",
         [](const void* o) { EXPECT_STREQ(static_cast<const cssRemoveUnitAtAction*>(o)->Zone, "Gate"); }},
        {"ACTION_CREATE_UNIT", false, 22,
         "ActionID:22 \n ActionType: 10 \n VersionID: 2 \n Unit: \"Vazod - LIGHT_FIGHTER\"\n"
         " location:  ( 5. , 6. , 7. )  \n ori:  ( 0. , 1.5 , 0. )  \n iNumber: 3 \n Player: 1 \n iActive: 1 \n"
         " nextid: -1 \n",
         [](const void* o) {
             const auto* a = static_cast<const cssCreateUnitAction*>(o);
             EXPECT_STREQ(a->Unit, "Vazod - LIGHT_FIGHTER");
             EXPECT_FLOAT_EQ(a->ori.y, 1.5f);
             EXPECT_EQ(a->iNumber, 3);
         }},
        {"ACTION_DAMAGE_UNIT_IN_ZONE", false, 23,
         "ActionID:23 \n ActionType: 12 \n VersionID: 1 \n Zone: \"Sun\" \n Damage: 2.5 \n Formula: 1 \n Formula: 0 \n"
         " iActive: 1 \n nextid: -1 \n",
         [](const void* o) {
             // Two values follow under the one label Formula. They differ, 1 and 0, so that
             // reading them in the wrong order would be noticed.
             const auto* a = static_cast<const cssDamageUnitInZoneAction*>(o);
             EXPECT_EQ(a->Formula, 1);
             EXPECT_EQ(a->bSolarShieldsProtect, 0);
         }},
        {"ACTION_OPENSLIPGATE", false, 24,
         "ActionID:24 \n ActionType: 36 \n VersionID: 2 \n rSrcLocation:  ( 0. , 0. , 0. )  \n"
         " rDstLocation:  ( 100. , 0. , 0. )  \n rOrientation:  ( 0. , 0. , 1. )  \n fSize: 500. \n fRate: 0.5 \n"
         " iId: 3 \n iPortalID: 1 \n bCanEnter: 1 \n bCanEnter: 0 \n iActive: 1 \n nextid: -1 \n",
         [](const void* o) { EXPECT_EQ(static_cast<const cssOpenSlipGateAction*>(o)->bFOW, 0); }},
        {"ACTION_SEND_RECOVERY", false, 25,
         "ActionID:25 \n ActionType: 85 \n VersionID: 1 \n iPlayer: 0 \n acBody: \"Vazod - LIGHT_FIGHTER\" \n"
         " iNumber: 2 \n acHero: \"any\" \n iActive: 1 \n nextid: -1 \n",
         nullptr},
        {"CONDITION_DETECTED", true, 26,
         "ConditionID:26 \n ConditionID: 14 \n VersionID: 1 \n Player: 0 \n Player2: 1 \n iMode: 1 \n iRange: 0 \n"
         " acUnit: \"all\" \n acName: \"DESTROYER\" \n iActive: 1 \n nextid: -1 \n",
         nullptr},
        {"CONDITION_DAMAGED", true, 27,
         "ConditionID:27 \n ConditionType: 12 \n VersionID: 1 \n Player: 1 \n iPercent: 50 \n iDamaged: 0 \n"
         " acName: \"Flagship\" \n iActive: 1 \n nextid: -1 \n",
         nullptr},
        {"CONDITION_DOCTRINE", true, 28,
         "ConditionID:28 \n CondtionType: 35 \n VersionID: 2 \n Player: 0 \n Unit: \"all\" \n iDoctrine: 9 \n"
         " iActive: 1 \n nextid: -1 \n",
         nullptr},
        {"ACTION_SET_INVINCIBILITY", false, 30,
         "ActionID:30 \n ActionType: 49 \n VersionID: 1 \n Player: 0 \n Unit: \"all\" \n1\n Zone: \"Base\" \n State: 1 \n"
         " iActive: 1 \n nextid: -1 \n",
         [](const void* o) { EXPECT_STREQ(static_cast<const cssSetInvincibilityAction*>(o)->Zone, "Base"); }},
        {"ACTION_SET_COLLISION", false, 31,
         "ActionID:31 \n ActionType: 45 \n VersionID: 1 \n Player: 0 \n Unit: \"all\" \n0\n State: 0 \n iActive: 1 \n"
         " nextid: -1 \n",
         [](const void* o) {
             // The bare number after the unit tells whether a zone follows: the record before this
             // one has 1 and a zone text, this one has 0 and goes on with State, which leaves Zone
             // empty.
             EXPECT_STREQ(static_cast<const cssSetCollisionAction*>(o)->Zone, "");
             EXPECT_EQ(static_cast<const cssSetCollisionAction*>(o)->State, 0);
         }},
        {"ACTION_MAKEFORMATION", false, 32,
         "ActionID:32 \n ActionType: 28 \n VersionID: 1 \n iPlayer: 1 \n Bodies: 2 \n [ Type: 0 Id: 14 ]  \n"
         " [ Type: 2 Id: 3 ]  \n iActive: 1 \n nextid: -1 \n",
         [](const void* o) {
             // The count of 2 is followed by two bracketed pairs. The second pair has values
             // unlike the first, so a list that repeated one entry would fail.
             const auto* a = static_cast<const cssMakeFormationAction*>(o);
             ASSERT_EQ(a->Bodies.size(), 2u);
             EXPECT_EQ(a->Bodies[1].iType, 2);
             EXPECT_EQ(a->Bodies[1].iId, 3);
         }},
        {"ACTION_MAKE_GROUP", false, 33,
         "ActionID:33 \n ActionType: 73 \n VersionID: 1 \n iPlayer: 0 \n iNumber: 4 \n Bodies: 1 \n [ Type: 0 Id: 9 ]  \n"
         " nextid: -1 \n",
         [](const void* o) {
             // This record has no iActive at all, only nextid, and the object therefore keeps the
             // default of 1.
             const auto* a = static_cast<const cssMakeGroupAction*>(o);
             EXPECT_EQ(a->iActive, 1);
             EXPECT_EQ(a->iNumber, 4);
             ASSERT_EQ(a->Bodies.size(), 1u);
         }},
        {"CONDITION_COUNTDOWN_TIMER", true, 6,
         "ConditionID:6 \n ConditionID: 11 \n VersionID: 1 \n iTimer: 99 \n iActive: 1 \n nextid: 7 \n",
         [](const void* o) { EXPECT_EQ(static_cast<const cssTimerCondition*>(o)->iTimer, 99); }},
        {"CONDITION_MISSION", true, 1,
         "ConditionID:1 \n CondtionType: 37 \n VersionID: 1 \n Player: 2 \n iMission: 14 \n"
         " Unit: \"all LIGHT_FIGHTER\" \n iTotal: 3 \n iActive: 1 \n nextid: -1 \n",
         [](const void* o) { EXPECT_STREQ(static_cast<const cssMissionCondition*>(o)->Unit, "all LIGHT_FIGHTER"); }},
        {"ACTION_SET_MISSION_OBJECTIVES", false, 5,
         "ActionID:5 \n ActionType: 51 \n VersionID: 1 \n iActive: 1 \n nextid: 6 \n 1\n iId: 2 \n bComplete: 0 \n"
         " bSecret: 1 \n bFailed: 0 \n acSummary: \"Survive\" \n acDescription: \"Ten minutes, no losses\" \n\n",
         [](const void* o) {
             // Here iActive and nextid stand before the class's own values, followed by a bare 1
             // and the objective. The comma inside the description also has to survive, as part of
             // a quoted text.
             const auto* a = static_cast<const cssSetMissionObjectivesAction*>(o);
             EXPECT_EQ(a->nextid, 6);
             EXPECT_EQ(a->Objective.iId, 2);
             EXPECT_EQ(a->Objective.bSecret, 1);
             EXPECT_STREQ(a->Objective.acDescription, "Ten minutes, no losses");
         }},
        {"CONDITION_RANDOM", true, 2,
         "ConditionID:2 \n CondtionType: 45 \n VersionID: 1 \n Factor: 12.5 \n iActive: 1 \n nextid: -1 \n",
         nullptr},
    };
    for (const stcGolden& g : goldens) vCheckGolden(g);
    // The records carry their classes' current versions and matching type numbers, so none of the
    // loads may have raised the mismatch flag that SetUp lowered.
    EXPECT_FALSE(bSaveOutOfSyncWarned);
}

TEST_F(TriggerModel, OlderClassRecordsReadByTheirVersionAndSaveAsCurrent) {
    struct Case {
        const char* pcName;
        std::string sOld;
        std::string sCurrent;
    };
    // The glide record of version 1 has no TargetUnit and no bTrack; they are saved as an empty
    // text and 0. The scenario record lacks iReturnFromMini, which becomes 0. The values on either
    // side of each gap must come through unchanged.
    const Case cases[] = {
        {"ACTION_CENTER_VIEW_GLIDE_POSITION",
         "ActionID:2 \n ActionType: 5 \n VersionID: 1 \n iNumFrames: 30 \n rPos:  ( 1. , 2. , 3. )  \n"
         " rLookat:  ( 4. , 5. , 6. )  \n bSaveOld: 0 \n iActive: 1 \n nextid: -1 \n",
         "ActionID:2 \n ActionType: 5 \n VersionID: 2 \n iNumFrames: 30 \n rPos:  ( 1. , 2. , 3. )  \n"
         " TargetUnit: \"\" \n rLookat:  ( 4. , 5. , 6. )  \n bTrack: 0 \n bSaveOld: 0 \n iActive: 1 \n"
         " nextid: -1 \n"},
        {"ACTION_NEXT_SCENARIO",
         "ActionID:5 \n ActionType: 53 \n VersionID: 1 \n prFile: \"-1\" \n iMini: 0 \n rLocation:  ( 0. , 0. , 0. )  \n"
         " rFace:  ( 0. , 0. , 0. )  \n iSave: 0 \n iDelete: 1 \n iSaveNext: 1 \n iActive: 1 \n nextid: 6 \n",
         "ActionID:5 \n ActionType: 53 \n VersionID: 2 \n prFile: \"-1\" \n iMini: 0 \n rLocation:  ( 0. , 0. , 0. )  \n"
         " rFace:  ( 0. , 0. , 0. )  \n iSave: 0 \n iDelete: 1 \n iSaveNext: 1 \n iReturnFromMini: 0 \n iActive: 1 \n"
         " nextid: 6 \n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pcName);
        for (bool compact : {false, true}) {
            // The older record in either form: the compact one made from the text.
            std::string old = c.sOld;
            // Saving an object writes the current version, as the expected texts show, so the
            // compact form of an old record cannot be had from a class. It is copied over value by
            // value, in the order and with the types of the version 1 layout.
            if (compact) {
                cssStream in(16);
                in.bOpenBuffer(0, old.data(), old.size(), STREAM_SEPARATORS);
                cssStream out(256);
                out.bOpen(STREAM_COMPACT, nullptr, STREAM_SEPARATORS);
                // Numbers and texts in order: the writer's compact form of the same values.
                const bool glide = iFindActionType(c.pcName) == ACTION_CENTER_VIEW_GLIDE_POSITION;
                int32_t i = 0;
                float f = 0;
                char t[260];
                in >> i;
                out << i;  // id
                in >> i;
                out << i;  // type
                in >> i;
                out << i;  // version
                if (glide) {
                    in >> i;
                    out << i;
                    // Six floats are the two vectors rPos and rLookat. The three integers after
                    // them are bSaveOld, iActive and nextid; version 1 has nothing in between.
                    for (int k = 0; k < 6; ++k) {
                        in >> f;
                        out << f;
                    }
                    for (int k = 0; k < 3; ++k) {
                        in >> i;
                        out << i;
                    }
                } else {
                    in >> t;
                    // The reader hands over the text without its quotes, so they are written again
                    // by hand around it.
                    out << "\"" << t << "\"";
                    in >> i;
                    out << i;
                    for (int k = 0; k < 6; ++k) {
                        in >> f;
                        out << f;
                    }
                    // The five integers are iSave, iDelete, iSaveNext, iActive and nextid. A sixth
                    // would only exist from version 2 on.
                    for (int k = 0; k < 5; ++k) {
                        in >> i;
                        out << i;
                    }
                }
                // A copy that asked for more values than the old text holds would stop here and
                // not be taken for a fault of the class under test.
                ASSERT_FALSE(in.bFailed());
                old.assign(out.pcGetData(), size_t(out.iGetLength()));
            }
            // Each pass must raise the flag by itself. Left over from the pass before, it would
            // make the check after the load pass for nothing.
            bSaveOutOfSyncWarned = false;
            cssTriggerAction* a = nullptr;
            // The object is made from the type number in the record, not from the name in the
            // table, and is handed out through a so that it can be saved after the stream is
            // closed.
            ASSERT_TRUE(bRead(compact, old, [&](cssStream& s) {
                int32_t id = 0, type = 0;
                s >> id >> type;
                a = pNewAction(type);
                a->ActionID = id;
                return a->bLoad(s);
            }));
            EXPECT_TRUE(bSaveOutOfSyncWarned);
            // The comparison is made in the text form for both passes, so the compact and the text
            // version of the old record must lead to the same object.
            EXPECT_EQ(sSavedBytes(false, [&](cssStream& s) { a->vSave(s); }), c.sCurrent);
            delete a;
        }
    }
}

TEST_F(TriggerModel, InterfaceItemsOfTheFirstVersionAreRenumbered) {
    struct Case {
        int iVersion;
        int iSaved;
        int iRead;
    };
    // In version 1 the items from 6 on move up by one: 5 stays 5, 6 becomes 7 and 14 becomes 15.
    // Version 2 is taken as saved, so 7 stays 7. Version 3 is treated like version 1, which is why
    // 6 gives 7 there as well.
    const Case cases[] = {{1, 5, 5}, {1, 6, 7}, {1, 7, 8}, {1, 14, 15}, {2, 7, 7}, {3, 6, 7}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.iVersion) + "/" + std::to_string(c.iSaved));
        cssUIItemAction a;
        const std::string record = " VersionID: " + std::to_string(c.iVersion) +
                                   " \n iHorizontal: 0 \n iVertical: " + std::to_string(c.iSaved) +
                                   " \n iVertical: 1 \n iActive: 1 \n nextid: -1 \n";
        ASSERT_TRUE(bRead(false, record, [&](cssStream& s) { return a.bLoad(s); }));
        EXPECT_EQ(a.iVertical, c.iRead);
        EXPECT_EQ(a.iState, 1);
    }
}

// Records of older versions that renumber or lack values (text form; the
// compact form reads the same values by position).
TEST_F(TriggerModel, OlderRecordsFillAndRenumberTheirValues) {
    // One table serves both kinds. The check receives two pointers, of which exactly one is set,
    // and uses the one that fits its type name.
    struct Case {
        const char* pcName;
        std::string sRecord;  // after id and type
        std::function<void(const cssTriggerAction*, const cssTriggerCondition*)> check;
    };
    const Case cases[] = {
        {"ACTION_SET_DOCTRINE",
         " VersionID: 1 \n Function: 2 \n Seconds: 1 \n acUnit: \"all\" \n iActive: 1 \n nextid: -1 \n",
         [](const cssTriggerAction* a, const cssTriggerCondition*) {
             EXPECT_EQ(static_cast<const cssSetDoctrineAction*>(a)->Seconds, 0);
         }},
        {"ACTION_SET_DOCTRINE",
         " VersionID: 1 \n Function: 2 \n Seconds: 7 \n acUnit: \"all\" \n iActive: 1 \n nextid: -1 \n",
         [](const cssTriggerAction* a, const cssTriggerCondition*) {
             // The old doctrine numbers are not shifted by one fixed step: 1 becomes 0, while 7
             // becomes 9. The same 7 under version 2, in the next entry, stays 7.
             EXPECT_EQ(static_cast<const cssSetDoctrineAction*>(a)->Seconds, 9);
         }},
        {"ACTION_SET_DOCTRINE",
         " VersionID: 2 \n Function: 2 \n Seconds: 7 \n acUnit: \"all\" \n iActive: 1 \n nextid: -1 \n",
         [](const cssTriggerAction* a, const cssTriggerCondition*) {
             EXPECT_EQ(static_cast<const cssSetDoctrineAction*>(a)->Seconds, 7);
         }},
        {"CONDITION_DOCTRINE",
         " VersionID: 1 \n Player: 0 \n Unit: \"all\" \n iDoctrine: 3 \n iActive: 1 \n nextid: -1 \n",
         [](const cssTriggerAction*, const cssTriggerCondition* c) {
             // The condition renumbers its old values as well: a saved 3 is read as 2.
             EXPECT_EQ(static_cast<const cssDoctrineCondition*>(c)->iDoctrine, 2);
         }},
        {"ACTION_CREATE_UNIT",
         " VersionID: 1 \n Unit: \"Vazod - CARGO1\"\n location:  ( 1. , 2. , 3. )  \n iNumber: 2 \n Player: 0 \n"
         " iActive: 1 \n nextid: -1 \n",
         [](const cssTriggerAction* a, const cssTriggerCondition*) {
             // Version 1 has no orientation, which is therefore zero. The 2 in iNumber, the value
             // right after the gap, shows that the reader did not take numbers from the next field
             // to fill it.
             const auto* c = static_cast<const cssCreateUnitAction*>(a);
             EXPECT_FLOAT_EQ(c->ori.x, 0.0f);
             EXPECT_EQ(c->iNumber, 2);
         }},
        {"ACTION_CREATE_UNIT",  // another version reads as the first
         " VersionID: 3 \n Unit: \"Vazod - CARGO1\"\n location:  ( 1. , 2. , 3. )  \n iNumber: 4 \n Player: 0 \n"
         " iActive: 1 \n nextid: -1 \n",
         [](const cssTriggerAction* a, const cssTriggerCondition*) {
             EXPECT_EQ(static_cast<const cssCreateUnitAction*>(a)->iNumber, 4);
         }},
        {"ACTION_OPENSLIPGATE",
         " VersionID: 1 \n rSrcLocation:  ( 0. , 0. , 0. )  \n rDstLocation:  ( 1. , 0. , 0. )  \n"
         " rOrientation:  ( 0. , 0. , 1. )  \n fSize: 5. \n fRate: 1. \n iId: 2 \n iPortalID: 0 \n bCanEnter: 0 \n"
         " iActive: 1 \n nextid: -1 \n",
         [](const cssTriggerAction* a, const cssTriggerCondition*) {
             // The fog value is not in version 1 and becomes 1, whereas bCanEnter is in the record
             // with 0 and must keep it. The two default and saved values differ, so they cannot be
             // confused.
             EXPECT_EQ(static_cast<const cssOpenSlipGateAction*>(a)->bFOW, 1);
             EXPECT_EQ(static_cast<const cssOpenSlipGateAction*>(a)->bCanEnter, 0);
         }},
        {"ACTION_CLOSESLIPGATE", " VersionID: 1 \n iId: 2 \n iActive: 1 \n nextid: -1 \n",
         [](const cssTriggerAction* a, const cssTriggerCondition*) {
             EXPECT_FLOAT_EQ(static_cast<const cssCloseSlipGateAction*>(a)->fGrowRate, 0.0f);
         }},
        {"ACTION_BUILD_UNIT",
         " VersionID: 1 \n Unit: \"Vazod - LIGHT_FIGHTER\" \n Player: 0 \n iAmount: 2 \n iActive: 1 \n nextid: -1 \n",
         [](const cssTriggerAction* a, const cssTriggerCondition*) {
             // A missing text is not always filled with an empty one: here it becomes the word
             // all.
             EXPECT_STREQ(static_cast<const cssBuildUnitAction*>(a)->acBuildUnit, "all");
         }},
        {"ACTION_MOVE_UNIT",
         " VersionID: 1 \n Unit: \"all\" \n acZone: \"\" \n iPlayer: 0 \n iPlayer2: -1 \n location:  ( 1. , 1. , 1. )  \n"
         " TargetUnit: \"\" \n flag_addinit: 1 \n iActive: 1 \n nextid: -1 \n",
         [](const cssTriggerAction* a, const cssTriggerCondition*) {
             // The value missing from the old layout is 0, and flag_addinit, which was saved as 1,
             // must not be mistaken for it.
             EXPECT_EQ(static_cast<const cssMoveUnitsAction*>(a)->bNow, 0);
             EXPECT_EQ(static_cast<const cssMoveUnitsAction*>(a)->flag_addinit, 1);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pcName + c.sRecord.substr(0, 16));
        // The action table is asked first; -1 means that the name must belong to a condition. One
        // of the two pointers is therefore null, and deleting it at the end does nothing.
        const int action = iFindActionType(c.pcName);
        cssTriggerAction* a = action >= 0 ? pNewAction(action) : nullptr;
        cssTriggerCondition* k = action >= 0 ? nullptr : pNewCondition(iFindConditionType(c.pcName));
        std::string failure;
        EXPECT_TRUE(bRead(false, c.sRecord, [&](cssStream& s) { return a ? a->bLoad(s) : k->bLoad(s); }, &failure))
            << failure;
        c.check(a, k);
        delete a;
        delete k;
    }
}

TEST_F(TriggerModel, CraftedClassRecordsAreRefusedAndLeaveTheObjectAsItWas) {
    struct Case {
        const char* pcName;
        std::string sRecord;  // after id and type
    };
    // In the last two records the text Red is complete and the fault comes later, at the missing
    // nextid or at the x. A loader that stored values as it went would already have replaced
    // TargetUnit by then.
    const Case cases[] = {
        {"an unterminated text", " VersionID: 1 \n TargetUnit: \"Red"},
        {"a record cut short", " VersionID: 1 \n TargetUnit: \"Red\" \n iActive: 1 \n"},
        {"a word where a number stands", " VersionID: 1 \n TargetUnit: \"Red\" \n iActive: x \n nextid: 1 \n"},
    };
    // Body lists: counts out of range or longer than the data.
    for (const char* record : {" VersionID: 1 \n iPlayer: 1 \n Bodies: -1 \n iActive: 1 \n nextid: -1 \n",
                               " VersionID: 1 \n iPlayer: 1 \n Bodies: 5000 \n iActive: 1 \n nextid: -1 \n",
                               " VersionID: 1 \n iPlayer: 1 \n Bodies: 3 \n [ Type: 0 Id: 1 ] \n"}) {
        SCOPED_TRACE(record);
        cssMakeFormationAction a;
        // The entry put in beforehand must still be alone in the list after each refusal. The
        // count of 3 has only one pair behind it, so a loader that filled the list directly would
        // leave a part of it.
        a.Bodies.push_back(cssObjectRef{0, 77});
        EXPECT_FALSE(bRead(false, record, [&](cssStream& s) { return a.bLoad(s); }));
        ASSERT_EQ(a.Bodies.size(), 1u);
        EXPECT_EQ(a.Bodies[0].iId, 77);
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pcName);
        cssCenterViewAction a;
        // Two marks, one in a field of the class and one in the base, show that a refused record
        // changes neither part.
        std::strcpy(a.TargetUnit, "before");
        a.nextid = 77;
        std::string failure;
        EXPECT_FALSE(bRead(false, c.sRecord, [&](cssStream& s) { return a.bLoad(s); }, &failure));
        EXPECT_FALSE(failure.empty());
        EXPECT_STREQ(a.TargetUnit, "before");
        EXPECT_EQ(a.nextid, 77);
    }
    // A unit name longer than its field is cut to it; the record reads on.
    {
        cssCenterViewAction a;
        // The name has 100 characters and is kept as far as the field allows. The 5 in nextid
        // shows that the rest of the name was passed over and not read as the next value.
        EXPECT_TRUE(bRead(false, " VersionID: 1 \n TargetUnit: \"" + std::string(100, 'u') + "\" \n iActive: 1 \n nextid: 5 \n",
                          [&](cssStream& s) { return a.bLoad(s); }));
        EXPECT_EQ(std::string(a.TargetUnit), std::string(sizeof a.TargetUnit - 1, 'u'));
        EXPECT_EQ(a.nextid, 5);
    }
    // A class whose record is not described yet refuses rather than guesses.
    cssTriggerAction* pending = pNewAction(ACTION_PLAY_MUSIC);
    std::string failure;
    // The record has only the version and the common tail, without the three values that this
    // class keeps before it. The reason given has to contain the type name.
    EXPECT_FALSE(bRead(false, " VersionID: 1 \n iActive: 1 \n nextid: -1 \n",
                       [&](cssStream& s) { return pending->bLoad(s); }, &failure));
    EXPECT_NE(failure.find("ACTION_PLAY_MUSIC"), std::string::npos) << failure;
    delete pending;
}

// --- The block's objects and relinking --------------------------------------------------------------

std::string sCondition(const char* name, int id, int type, const std::string& params, int next) {
    // Builds one condition as it stands in a block: the class name, then the record. params holds
    // the class's own lines, each with its leading space and line end, since the result is
    // compared with saved bytes; next is -1 for the end of a chain.
    return std::string(" Name: \"") + name + "\" \nConditionID:" + std::to_string(id) + " \n CondtionType: " +
           std::to_string(type) + " \n VersionID: 1 \n" + params + " iActive: 1 \n nextid: " + std::to_string(next) +
           " \n";
}
std::string sAction(const char* name, int id, int type, const std::string& params, int next) {
    return std::string(" Name: \"") + name + "\" \nActionID:" + std::to_string(id) + " \n ActionType: " +
           std::to_string(type) + " \n VersionID: 1 \n" + params + " iActive: 1 \n nextid: " + std::to_string(next) +
           " \n";
}
std::string sTrigger(const char* label, int condition, int action) {
    // A version 2 trigger, enabled and owned by the first player only. The two numbers are the
    // first ids of its chains; -1 gives an empty chain.
    return std::string(" VersionID: 2 \n acDescription: \"\" \n acLabel: \"") + label +
           "\" \n Disabled: 0 \n players: 8 \nPlayer: 1 \nPlayer: 0 \nPlayer: 0 \nPlayer: 0 \nPlayer: 0 \n"
           "Player: 0 \nPlayer: 0 \nPlayer: 0 \n ConditionID: " +
           std::to_string(condition) + " \n ActionID: " + std::to_string(action) + " \n";
}
std::string sBlock(const std::vector<std::string>& conditions, const std::vector<std::string>& actions,
                   const std::vector<std::string>& triggers, const std::vector<std::string>& script = {}) {
    // The four sections always come in this order, and each count is taken from its list, so a
    // block made here agrees with itself. Blocks with false counts have to be written out by hand,
    // as in the crafted cases.
    std::string b = "\"CONDITIONS:\" \n NumberOfConditions: " + std::to_string(conditions.size()) + " \n";
    for (const std::string& c : conditions) b += c;
    b += "\"ACTIONS:\" \n NumberOfActions: " + std::to_string(actions.size()) + " \n";
    for (const std::string& a : actions) b += a;
    b += "\"TRIGGERS:\" \n NumberOfTriggers: " + std::to_string(triggers.size()) + " \n";
    for (const std::string& t : triggers) b += t;
    b += "\"SCRIPTTRIGGERS:\" \n NumberOfTriggers: " + std::to_string(script.size()) + " \n";
    for (const std::string& t : script) b += t;
    return b;
}

bool bLoadBlock(bool compact, const std::string& bytes, std::string* failure = nullptr) {
    // What is loaded goes into the global lists and registries, so a test that loads a second
    // block first has to free what the one before left there.
    return bRead(compact, bytes, [](cssStream& s) { return bLoadTriggerObjects(s); }, failure);
}

TEST_F(TriggerModel, BlockLoadsRelinksAndReSavesByteIdentically) {
    // The first trigger starts at condition 1, which names 2, and at action 4, which names 9. The
    // script trigger has condition 5 and action 3. The action ids stand in the order 4, 9, 3, so a
    // save that sorted by id and did not keep the order of loading would not give the same bytes.
    const std::string block = sBlock(
        {sCondition("CONDITION_SWITCH", 1, 26, " iSwitchLevel: 2 \n Switch: 7 \n bCond: 1 \n", 2),
         sCondition("CONDITION_ALWAYS", 2, 1, "", -1), sCondition("CONDITION_ELAPSED_TIME", 5, 15, " Seconds: 90 \n", -1)},
        {sAction("ACTION_SET_SWITCH", 4, 62, " iSwitchLevel: 1 \n Switch: 7 \n", 9),
         sAction("ACTION_VICTORY", 9, 68, "", -1), sAction("ACTION_PRESERVE", 3, 39, "", -1)},
        {sTrigger("first", 1, 4)}, {sTrigger("script", 5, 3)});
    std::string failure;
    ASSERT_TRUE(bLoadBlock(false, block, &failure)) << failure;
    ASSERT_EQ(iCountNodes(TriggerList), 1);
    ASSERT_EQ(iCountNodes(ScriptTriggerList), 1);
    const stcTrigger* t = static_cast<const stcTrigger*>(TriggerList->pData);
    EXPECT_STREQ(t->acLabel, "first");
    ASSERT_NE(t->pConditions, nullptr);
    EXPECT_EQ(t->pConditions->ConditionID, 1);
    ASSERT_NE(t->pConditions->pNext, nullptr);
    EXPECT_EQ(t->pConditions->pNext->ConditionID, 2);
    EXPECT_EQ(t->pConditions->pNext->pNext, nullptr);
    EXPECT_EQ(t->pActions->pNext->ActionType, ACTION_VICTORY);
    EXPECT_EQ(static_cast<const stcTrigger*>(ScriptTriggerList->pData)->pActions->ActionType, ACTION_PRESERVE);

    const std::string text = sSavedBytes(false, vSaveTriggerObjects);
    EXPECT_EQ(text, block);
    const std::string compact = sSavedBytes(true, vSaveTriggerObjects);
    // The compact bytes are already in a string. Everything is freed before they are loaded, so
    // the two saves that follow can only show what came from them.
    vFreeAllTriggers();
    ASSERT_TRUE(bLoadBlock(true, compact, &failure)) << failure;
    EXPECT_EQ(sSavedBytes(true, vSaveTriggerObjects), compact);
    EXPECT_EQ(sSavedBytes(false, vSaveTriggerObjects), block);
}

TEST_F(TriggerModel, RelinkingRefusesCyclesAndSharedObjectsAndEndsAtUnknownIds) {
    const std::string always1 = sCondition("CONDITION_ALWAYS", 1, 1, "", -1);
    const std::string victory = sAction("ACTION_VICTORY", 1, 68, "", -1);
    struct Case {
        const char* pcName;
        std::string sBlock;
        bool bLoads;
        const char* pcWhy;  // part of the failure
    };
    // The walks end in different ways. Conditions 1, 2, 3 and again 1 meet an object of their own
    // chain. Actions 1 to 3 and then 2 to 3 meet at 3, which the first trigger has already taken.
    // Two actions with id 1 are refused before a chain is walked. An id that names nothing, 44 or
    // 12, is no error and just ends the chain there.
    const Case cases[] = {
        {"a condition naming itself",
         sBlock({sCondition("CONDITION_ALWAYS", 1, 1, "", 1)}, {victory}, {sTrigger("t", 1, 1)}), false,
         "comes back"},
        {"a longer cycle",
         sBlock({sCondition("CONDITION_ALWAYS", 1, 1, "", 2), sCondition("CONDITION_GAME_OVER", 2, 16, "", 3),
                 sCondition("CONDITION_BUILD", 3, 30, "", 1)},
                {victory}, {sTrigger("t", 1, 1)}),
         false, "comes back"},
        {"two triggers starting at one condition",
         sBlock({always1}, {victory, sAction("ACTION_DEFEAT", 2, 13, "", -1)}, {sTrigger("a", 1, 1), sTrigger("b", 1, 2)}),
         false, "another chain"},
        {"a scenario and a script trigger sharing an action",
         sBlock({always1, sCondition("CONDITION_BUILD", 2, 30, "", -1)}, {victory}, {sTrigger("a", 1, 1)},
                {sTrigger("b", 2, 1)}),
         false, "another chain"},
        {"two chains converging",
         sBlock({always1}, {sAction("ACTION_MUTE", 1, 80, "", 3), sAction("ACTION_UNMUTE", 2, 87, "", 3),
                            sAction("ACTION_VICTORY", 3, 68, "", -1)},
                {sTrigger("a", 1, 1), sTrigger("b", -1, 2)}),
         false, "another chain"},
        {"two actions with one id",
         sBlock({always1}, {victory, sAction("ACTION_DEFEAT", 1, 13, "", -1)}, {sTrigger("a", 1, 1)}), false,
         "two actions have the id 1"},
        {"a dangling next id ends the chain",
         sBlock({sCondition("CONDITION_ALWAYS", 1, 1, "", 44)}, {victory}, {sTrigger("a", 1, 1)}), true, ""},
        {"a dangling first id gives an empty chain", sBlock({always1}, {victory}, {sTrigger("a", 1, 12)}), true, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pcName);
        // Cases that load leave their objects behind, and those would share ids with the next
        // block.
        vFreeAllTriggers();
        std::string failure;
        EXPECT_EQ(bLoadBlock(false, c.sBlock, &failure), c.bLoads) << failure;
        if (!c.bLoads) {
            EXPECT_NE(failure.find(c.pcWhy), std::string::npos) << failure;
            // A refused block must leave nothing at all: neither a list nor one of the objects
            // that were already registered when the chains were found to be wrong.
            EXPECT_EQ(TriggerList, nullptr);
            EXPECT_EQ(ScriptTriggerList, nullptr);
            EXPECT_EQ(ConditionRegistry.iCount(), 0);
            EXPECT_EQ(ActionRegistry.iCount(), 0);
        }
    }
    // The dangling cases: the chain ends where the id names nothing, and its
    // last object no longer names it; an object left in no chain is dropped.
    vFreeAllTriggers();
    // The two cases are picked by their place in the table, 6 and 7 counted from 0. An entry added
    // before them moves these numbers.
    ASSERT_TRUE(bLoadBlock(false, cases[6].sBlock));
    const stcTrigger* t = static_cast<const stcTrigger*>(TriggerList->pData);
    ASSERT_NE(t->pConditions, nullptr);
    EXPECT_EQ(t->pConditions->pNext, nullptr);
    // The condition was saved with next id 44. Relinking replaced it with -1, so a later save does
    // not carry the dead number on.
    EXPECT_EQ(t->pConditions->nextid, -1);
    vFreeAllTriggers();
    ASSERT_TRUE(bLoadBlock(false, cases[7].sBlock));
    t = static_cast<const stcTrigger*>(TriggerList->pData);
    EXPECT_EQ(t->pActions, nullptr);
    EXPECT_EQ(ActionRegistry.iCount(), 0);  // the orphaned VICTORY was swept
    // The condition is in the trigger's chain and stays, which shows that the sweep takes only
    // objects that no trigger reached.
    EXPECT_EQ(ConditionRegistry.iCount(), 1);
}

TEST_F(TriggerModel, CraftedBlocksFailCleanly) {
    const std::string always = sCondition("CONDITION_ALWAYS", 1, 1, "", -1);
    const std::string victory = sAction("ACTION_VICTORY", 1, 68, "", -1);
    const std::string good = sBlock({always}, {victory}, {sTrigger("t", 1, 1)});
    struct Case {
        const char* pcName;
        std::string sBlock;
        const char* pcWhy;
    };
    // The faults are spread over the whole block: counts, class names, a record's values, an open
    // quote, a missing section and the owner flags. The owner count of 70 exceeds the limit of 64
    // and is refused although no flags follow. A block that starts with the actions has to be
    // refused with a reason naming the section that was expected.
    const Case cases[] = {
        {"a huge condition count", "\"CONDITIONS:\" \n NumberOfConditions: 2000000000 \n" + always, "cannot be"},
        {"a negative action count",
         "\"CONDITIONS:\" \n NumberOfConditions: 0 \n\"ACTIONS:\" \n NumberOfActions: -3 \n", "cannot be"},
        {"a huge trigger count",
         "\"CONDITIONS:\" \n NumberOfConditions: 0 \n\"ACTIONS:\" \n NumberOfActions: 0 \n\"TRIGGERS:\" \n"
         " NumberOfTriggers: 99999999 \n",
         "cannot be"},
        {"an unknown condition class", sBlock({sCondition("CONDITION_WEATHER", 1, 1, "", -1)}, {}, {}), "names no"},
        {"an unknown action class", sBlock({always}, {sAction("ACTION_DANCE", 1, 68, "", -1)}, {}), "names no"},
        {"a record without its values",
         sBlock({always}, {sAction("ACTION_PLAY_MUSIC", 1, 82, "", -1)}, {sTrigger("t", 1, 1)}), "\"iRace:\" was expected"},
        {"an unterminated type name", "\"CONDITIONS:\" \n NumberOfConditions: 1 \n Name: \"CONDITION_ALW", "no end"},
        {"a record cut short", good.substr(0, good.size() / 2), ""},
        {"a missing section word", "\"ACTIONS:\" \n NumberOfActions: 0 \n", "CONDITIONS:"},
        {"a trigger naming 70 owners",
         sBlock({always}, {victory}, {" VersionID: 2 \n acDescription: \"\" \n acLabel: \"\" \n Disabled: 0 \n"
                                      " players: 70 \n ConditionID: 1 \n ActionID: 1 \n"}),
         "owner flags"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pcName);
        std::string failure;
        EXPECT_FALSE(bLoadBlock(false, c.sBlock, &failure));
        // An empty pcWhy is found in any text, so the record cut short is only required to fail,
        // whatever reason it gives.
        EXPECT_NE(failure.find(c.pcWhy), std::string::npos) << failure;
        EXPECT_EQ(TriggerList, nullptr);
        EXPECT_EQ(ConditionRegistry.iCount(), 0);
        // The loop does not free anything between its cases. It relies on these checks: each
        // refusal has to leave the registries empty for the next block.
        EXPECT_EQ(ActionRegistry.iCount(), 0);
    }
    // A stored type number that disagrees with the name: the name decides, with the warning.
    bSaveOutOfSyncWarned = false;
    // The block names CONDITION_ALWAYS, whose number is 1, but stores 30. It loads all the same,
    // and the object must carry the type of its name.
    ASSERT_TRUE(bLoadBlock(false, sBlock({sCondition("CONDITION_ALWAYS", 1, 30, "", -1)}, {victory},
                                         {sTrigger("t", 1, 1)})));
    EXPECT_TRUE(bSaveOutOfSyncWarned);
    EXPECT_EQ(static_cast<const stcTrigger*>(TriggerList->pData)->pConditions->ConditionType, CONDITION_ALWAYS);
    // A huge count in the compact form is refused too.
    vFreeAllTriggers();
    cssStream out(64);
    out.bOpen(STREAM_COMPACT, nullptr, STREAM_SEPARATORS);
    // The count is 2147483647, the largest value of the type, and no record follows it.
    out << "\"CONDITIONS:\"" << int32_t{0x7fffffff};
    EXPECT_FALSE(bLoadBlock(true, std::string(out.pcGetData(), size_t(out.iGetLength()))));
}

}  // namespace
