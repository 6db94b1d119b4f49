// Fuzz target for the reader of a trigger block (its head of switches and
// timers, then conditions, actions and the two trigger lists), which comes
// with scenarios and saved games from other machines, in either form.
#include <cstdint>
#include <string>
#include <vector>

#include "game/foundation/qelstream.h"
#include "game/scripting/timers.h"
#include "game/scripting/triggerblock.h"
#include "game/scripting/triggerclasses.h"
#include "game/scripting/triggerrunner.h"

namespace {

std::string sSave(bool compact) {
    cssStream s;
    s.bOpen(compact ? STREAM_COMPACT : 0, nullptr, STREAM_SEPARATORS);
    vSaveTriggerBlock(s);
    return std::string(s.pcGetData() ? s.pcGetData() : "", size_t(s.iGetLength()));
}

bool bLoad(bool compact, const std::string& data) {
    cssStream s;
    s.bOpenBuffer(compact ? STREAM_COMPACT : 0, data.data(), data.size(), STREAM_SEPARATORS);
    return bLoadTriggerBlock(s) && !s.bFailed();
}

// Every trigger's chains end, and every chained object is registered once.
void vCheckChains() {
    for (cssNode* list : {TriggerList, ScriptTriggerList})
        for (cssNode* n = list; n; n = n->pNext) {
            const stcTrigger* t = static_cast<const stcTrigger*>(n->pData);
            int steps = 0;
            for (const cssTriggerCondition* c = t->pConditions; c; c = c->pNext)
                if (++steps > ConditionRegistry.iCount() || !ConditionRegistry.bContains(c)) __builtin_trap();
            steps = 0;
            for (const cssTriggerAction* a = t->pActions; a; a = a->pNext)
                if (++steps > ActionRegistry.iCount() || !ActionRegistry.bContains(a)) __builtin_trap();
        }
}

}  // namespace

// First byte: even text form, odd compact form; the rest is the block. A
// block that is taken must have sound chains and save again to bytes that
// load to the same block; a refused one leaves nothing behind.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    const bool compact = data[0] % 2 != 0;
    vFreeAllTriggers();
    Runner_vEndWorld();
    Timers_vReset();
    const std::string input(reinterpret_cast<const char*>(data + 1), size - 1);
    if (!bLoad(compact, input)) {
        if (TriggerList || ScriptTriggerList || ActionRegistry.iCount() || ConditionRegistry.iCount() ||
            !Runner_CopyAttackWatches().empty())
            __builtin_trap();
        for (int i = 0; i < kScriptTimers; ++i)
            if (lTimer[i] || Switch[i] || flag_start_timer[i] || flag_pause_timer[i]) __builtin_trap();
        return 0;
    }
    vCheckChains();
    const std::string saved = sSave(compact);
    vFreeAllTriggers();
    if (!bLoad(compact, saved)) __builtin_trap();
    if (sSave(compact) != saved) __builtin_trap();
    vFreeAllTriggers();
    Runner_vEndWorld();
    return 0;
}

void qelFuzzSeeds(std::vector<std::vector<uint8_t>>& seeds) {
    auto raw = [&seeds](int mode, const std::string& body) {
        std::vector<uint8_t> seed{uint8_t(mode)};
        seed.insert(seed.end(), body.begin(), body.end());
        seeds.push_back(seed);
    };
    // A head of the version with a few values set (older versions lack the
    // campaign switches, and before 3 the pause flags).
    auto head = [](int version) {
        std::string t = std::to_string(version) + "\n";
        if (version >= 4)
            for (int i = 0; i < kCampaignSwitches; ++i)
                t += " CampaignSwitch: " + std::to_string(i == 2 ? 5 : 0) + " \n";
        for (int i = 0; i < kScriptTimers; ++i) {
            t += " Switch: " + std::to_string(i == 7 ? 2 : 0) + " \n lTimer: " + std::to_string(i == 3 ? 900 : 0) +
                 " \n flag_start_timer: " + std::to_string(i == 3 ? 1 : 0) + " \n";
            if (version >= 3) t += " flag_pause_timer: " + std::to_string(i == 3 ? 1 : 0) + " \n";
        }
        return t;
    };
    auto add = [&raw, &head](int mode, const std::string& body) { raw(mode, head(4) + body); };
    const std::string block =
        "\"CONDITIONS:\" \n NumberOfConditions: 2 \n"
        " Name: \"CONDITION_SWITCH\" \nConditionID:1 \n CondtionType: 26 \n VersionID: 1 \n iSwitchLevel: 2 \n"
        " Switch: 7 \n bCond: 1 \n iActive: 1 \n nextid: 2 \n"
        " Name: \"CONDITION_COUNTDOWN_TIMER\" \nConditionID:2 \n ConditionID: 11 \n VersionID: 1 \n iTimer: 3 \n"
        " iActive: 1 \n nextid: -1 \n"
        "\"ACTIONS:\" \n NumberOfActions: 2 \n"
        " Name: \"ACTION_SET_COUNTDOWN_TIMER\" \nActionID:4 \n ActionType: 46 \n VersionID: 1 \n Function: 0 \n"
        " SecondsStart: 100 \n SecondsEnd: 200 \n iShow: 1 \n iTimer: 3 \n iActive: 1 \n nextid: 9 \n"
        " Name: \"ACTION_VICTORY\" \nActionID:9 \n ActionType: 68 \n VersionID: 1 \n iActive: 1 \n nextid: -1 \n"
        "\"TRIGGERS:\" \n NumberOfTriggers: 1 \n VersionID: 2 \n acDescription: \"win\" \n acLabel: \"w\" \n"
        " Disabled: 0 \n players: 8 \nPlayer: 1 \nPlayer: 0 \nPlayer: 0 \nPlayer: 0 \nPlayer: 0 \nPlayer: 0 \n"
        "Player: 0 \nPlayer: 0 \n ConditionID: 1 \n ActionID: 4 \n"
        "\"SCRIPTTRIGGERS:\" \n NumberOfTriggers: 0 \n";
    add(0, block);
    vFreeAllTriggers();
    if (bLoad(false, head(4) + block)) {
        raw(1, sSave(true));
        raw(0, sSave(false));
    }
    vFreeAllTriggers();
    // Records with a zone flag, a body list and no " iActive: ".
    const std::string lists =
        "\"CONDITIONS:\" \n NumberOfConditions: 1 \n Name: \"CONDITION_ALWAYS\" \nConditionID:1 \n CondtionType: 1 \n"
        " VersionID: 1 \n iActive: 1 \n nextid: -1 \n\"ACTIONS:\" \n NumberOfActions: 2 \n"
        " Name: \"ACTION_SET_INVINCIBILITY\" \nActionID:1 \n ActionType: 49 \n VersionID: 1 \n Player: 0 \n"
        " Unit: \"all\" \n1\n Zone: \"Base\" \n State: 1 \n iActive: 1 \n nextid: 2 \n"
        " Name: \"ACTION_MAKE_GROUP\" \nActionID:2 \n ActionType: 73 \n VersionID: 1 \n iPlayer: 0 \n iNumber: 4 \n"
        " Bodies: 2 \n [ Type: 0 Id: 9 ]  \n [ Type: 2 Id: 1 ]  \n nextid: -1 \n"
        "\"TRIGGERS:\" \n NumberOfTriggers: 0 \n\"SCRIPTTRIGGERS:\" \n NumberOfTriggers: 1 \n VersionID: 2 \n"
        " acDescription: \"\" \n acLabel: \"s\" \n Disabled: 0 \n players: 1 \nPlayer: 1 \n ConditionID: 1 \n"
        " ActionID: 1 \n";
    add(0, lists);
    vFreeAllTriggers();
    if (bLoad(false, head(4) + lists)) raw(1, sSave(true));
    vFreeAllTriggers();
    // Every class, with its defaults, in the chains of one trigger, so that
    // each record's reader has a seed of its own.
    {
        auto* t = new stcTrigger;
        t->Player[0] = 1;
        cssTriggerCondition* lastCondition = nullptr;
        for (int type = 0; pConditionTypeInfo(type); ++type) {
            cssTriggerCondition* c = pNewCondition(type);
            ConditionRegistry.vAdd(c);
            ConditionRegistry.vSetId(c, type + 1);
            (lastCondition ? lastCondition->pNext : t->pConditions) = c;
            if (lastCondition) lastCondition->nextid = c->ConditionID;
            lastCondition = c;
        }
        cssTriggerAction* lastAction = nullptr;
        for (int type = 0; pActionTypeInfo(type); ++type) {
            cssTriggerAction* a = pNewAction(type);
            ActionRegistry.vAdd(a);
            ActionRegistry.vSetId(a, type + 1);
            (lastAction ? lastAction->pNext : t->pActions) = a;
            if (lastAction) lastAction->nextid = a->ActionID;
            lastAction = a;
        }
        new cssNode(TriggerList, t, true);
        const std::string text = sSave(false);
        raw(0, text);
        raw(1, sSave(true));
        vFreeAllTriggers();
        if (!bLoad(false, text)) __builtin_trap();  // a seed that is refused would reach no record
        vFreeAllTriggers();
    }
    // A cycle, an unknown name and a huge count.
    add(0, "\"CONDITIONS:\" \n NumberOfConditions: 1 \n Name: \"CONDITION_ALWAYS\" \nConditionID:1 \n"
           " CondtionType: 1 \n VersionID: 1 \n iActive: 1 \n nextid: 1 \n\"ACTIONS:\" \n NumberOfActions: 0 \n"
           "\"TRIGGERS:\" \n NumberOfTriggers: 1 \n VersionID: 2 \n acDescription: \"\" \n acLabel: \"\" \n"
           " Disabled: 0 \n players: 0 \n ConditionID: 1 \n ActionID: -1 \n\"SCRIPTTRIGGERS:\" \n"
           " NumberOfTriggers: 0 \n");
    add(0, "\"CONDITIONS:\" \n NumberOfConditions: 1 \n Name: \"CONDITION_NOTHING\" \nConditionID:1 \n");
    add(0, "\"CONDITIONS:\" \n NumberOfConditions: 2000000000 \n");
    // Older heads, a short head and a crafted timer number.
    raw(0, head(3) + block);
    raw(0, head(2) + block);
    raw(0, head(4).substr(0, 700));
    std::string crafted = block;
    crafted.replace(crafted.find(" iTimer: 3 "), 11, " iTimer: 100 ");
    add(0, crafted);
}
