// The trigger runner: one pass over a trigger list per world update tick,
// the owners' conditions tested and the actions fired, finished triggers
// discarded; the requests actions leave are handed back to the world's
// update, which carries them out once the pass is over.
#include "game/scripting/triggerrunner.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "game/bodies/body.h"
#include "game/bodies/bodyscript.h"
#include "game/bodies/simulation.h"
#include "game/foundation/array.h"
#include "game/foundation/list.h"
#include "game/foundation/qelerror.h"
#include "game/foundation/reference.h"
#include "game/players/gameevents.h"
#include "game/players/playertable.h"
#include "game/scripting/countcache.h"
#include "game/scripting/moviescript.h"
#include "game/scripting/runnerservices.h"
#include "game/scripting/scriptworld.h"
#include "game/scripting/timers.h"
#include "game/scripting/trigger.h"
#include "game/scripting/triggerclasses.h"
#include "game/shell/config/settings.h"
#include "game/tables/records.h"

int iTriggerRequest = TRIGGER_REQUEST_NONE;
int iReconstructState = 0;
char acReconstructEvent[264] = {};
uint8_t bCampaignEnd = 0;
uint8_t bCampaignOver = 0;
int iGameResult = 0;
int bGamePaused = 0;
int bUIEventPending = 0;
int bUIEventTaken = 0;
char acAttackedUnit[256] = {};

char acNextScenarioPath[260] = {};
int bSaveOld = 0;
int bDeleteScenario = 0;
uint8_t bLoadingScreen = 0;

cssArray* AttackWatchList = nullptr;
stcRunnerWorldRequest RunnerWorldRequest;

cssArray* pAttackWatches() {
    if (!AttackWatchList) AttackWatchList = new cssArray(50, true);
    return AttackWatchList;
}

void Runner_vEndWorld() {
    Runner_vForgetNoticeIndex();
    if (!AttackWatchList) return;
    for (int i = 0; i <= AttackWatchList->iLast; ++i) {
        void* slot = AttackWatchList->ppData[i];
        if (slot != CSS_ARRAY_HOLE) delete static_cast<stcAttackWatch*>(slot);
    }
    delete AttackWatchList;
    AttackWatchList = nullptr;
}

void Runner_vResetGlobals() {
    Runner_vForgetNoticeIndex();
    iTriggerRequest = TRIGGER_REQUEST_NONE;
    iReconstructState = 0;
    acReconstructEvent[0] = '\0';
    bCampaignEnd = 0;
    bCampaignOver = 0;
    iGameResult = 0;
    bGamePaused = 0;
    bUIEventPending = 0;
    bUIEventTaken = 0;
    acAttackedUnit[0] = '\0';
    acNextScenarioPath[0] = '\0';
    bSaveOld = 0;
    bDeleteScenario = 0;
    bLoadingScreen = 0;
    RunnerWorldRequest = stcRunnerWorldRequest{};
}

// --- One trigger -----------------------------------------------------------------------------------

bool stcTrigger::bEvaluate() {
    for (cssTriggerCondition* c = pConditions; c; c = c->pNext) {
        if (!c->iActive) continue;
        if (!c->bEvaluate(Player)) {
            bUIEventTaken = 0;
            return false;
        }
    }
    for (cssTriggerCondition* c = pConditions; c; c = c->pNext)
        if (c->iActive && c->ConditionType == CONDITION_COUNTDOWN_TIMER)
            Timers_vDisarm(static_cast<cssTimerCondition*>(c)->iTimer);
    if (bUIEventTaken) bUIEventPending = 0;
    bUIEventTaken = 0;
    return true;
}

bool bTriggerLoggingOn() {
    return g_Settings.Debug.print_triggers_debug != 0 || Runner_Services().bEditorTriggerTrace();
}

bool stcTrigger::bFire() {
    bool unfinished = false;
    for (cssTriggerAction* a = pActions; a; a = a->pNext) {
        if (!a->iActive) continue;
        const CountCacheAction unitsMayChange(a->ActionType);
        if (!a->bExecute(Player)) unfinished = true;
        if (iTriggerRequest == TRIGGER_REQUEST_CAMPAIGN_GOES_ON || iTriggerRequest == TRIGGER_REQUEST_CAMPAIGN_OVER)
            return true;
    }
    if (unfinished) return false;
    if (bTriggerLoggingOn()) {
        std::string line = "Trigger ";
        line += acLabel[0] ? acLabel : "no LABEL";
        line += " Fired at " + std::to_string(Scripting_World().iUpdateTick()) + " Owned by Players:";
        for (int i = 0; i < kTriggerPlayers && i < iNumPlayers; ++i)
            if (Player[i]) line += " " + std::to_string(i + 1);
        PrintTriggers("%s", line.c_str());
        cssGameEvents::iPostMessage(57, line.c_str(), -1, 0);
    }
    return true;
}

// --- The pass --------------------------------------------------------------------------------------

namespace {

bool bRunnerOwned(const stcTrigger& t) {
    for (int flag : t.Player)
        if (flag) return true;
    return false;
}

void vRunnerDiscard(stcTrigger* t) {
    t->vFreeChains();  // unlinks its node
    delete t;
}

}  // namespace

int iRunTriggers(cssNode* list) {
    if (bGamePaused) return 0;
    // The count conditions keep what they learn of the units for this pass.
    const CountCachePass countPass;
    bCampaignEnd = 0;
    // A rebuild from the saved copy was due: the world carries it out after
    // this pass and the new world's triggers run in the restarted tick.
    if (iReconstructState == -1) {
        iReconstructState = 0;
        RunnerWorldRequest = stcRunnerWorldRequest{};
        RunnerWorldRequest.iKind = RUNNER_WORLD_REBUILD;
        return 2;
    }
    for (cssNode* node = list; node;) {
        cssNode* next = node->pNext;  // taken before the trigger may go
        auto* t = static_cast<stcTrigger*>(node->pData);
        node = next;
        if (!t) continue;
        if (!bRunnerOwned(*t)) {
            vRunnerDiscard(t);
            continue;
        }
        if (t->Disabled) continue;
        if (!t->bEvaluate()) continue;
        if (t->bFire()) {
            if (iTriggerRequest == TRIGGER_REQUEST_CAMPAIGN_GOES_ON || iTriggerRequest == TRIGGER_REQUEST_CAMPAIGN_OVER) {
                const int result = iTriggerRequest;
                iTriggerRequest = TRIGGER_REQUEST_NONE;
                return result;
            }
            if (iTriggerRequest == TRIGGER_REQUEST_RESULT_SHOWN) iTriggerRequest = TRIGGER_REQUEST_NONE;
            vRunnerDiscard(t);
        }
        if (iTriggerRequest == TRIGGER_REQUEST_NEXT_SCENARIO) {
            iTriggerRequest = TRIGGER_REQUEST_NONE;
            RunnerWorldRequest = stcRunnerWorldRequest{};
            RunnerWorldRequest.iKind = RUNNER_WORLD_NEXT_SCENARIO;
            std::snprintf(RunnerWorldRequest.acScenarioPath, sizeof RunnerWorldRequest.acScenarioPath, "%s",
                          acNextScenarioPath);
            RunnerWorldRequest.bSaveOld = bSaveOld;
            RunnerWorldRequest.bLoadingScreen = bLoadingScreen;
            RunnerWorldRequest.bDeleteScenario = bDeleteScenario;
            bLoadingScreen = 0;
            return 2;
        }
    }
    if (iReconstructState == 1 && Runner_Services().bEventScriptReadable(acReconstructEvent)) {
        iReconstructState = -1;
        RunnerWorldRequest = stcRunnerWorldRequest{};
        RunnerWorldRequest.iKind = RUNNER_WORLD_SAVE_FOR_REBUILD;
    }
    return 0;
}

cssNode** ppRunnerTriggerList(bool scriptPlaying) {
    if (!g_Settings.Scenario.flag_triggers || g_Settings.Scenario.flag_scenario_edit_mode ||
        g_Settings.bScenarioEditorPause || bGamePaused)
        return nullptr;
    return scriptPlaying ? &ScriptTriggerList : &TriggerList;
}

bool bRunnerSystemTriggersDue() {
    RunnerServices& services = Runner_Services();
    return g_Settings.Scenario.flag_system_triggers && services.iTutorialMode() == 0 && bGamePaused == 0 &&
           !services.bInterfaceBlocked() && !services.bFadeActive();
}

// --- The attacked-unit notice --------------------------------------------------------------------

bool bRunnerBigFormation(cssBodyTransform* body) {
    if (!body || body->iGetFormationUsage() < 0) return false;
    int members = 0;
    while (members < 3 && body->pGetMemberAt(members)) ++members;
    return members >= 3;
}

namespace {

float fRunnerDistance2(cssBodyTransform* a, cssBodyTransform* b) {
    const D3DVECTOR d = a->TranslationVector - b->TranslationVector;
    return d.x * d.x + d.y * d.y + d.z * d.z;
}

bool bRunnerWatchSees(const stcAttackWatch& watch, cssBodyTransform* victim) {
    if (std::strcmp(watch.acUnit, "all") == 0 || std::strcmp(watch.acUnit, victim->acName) == 0) return true;
    const int type = victim->iGetUnitType();
    if (type >= 0 && type < kUnitTypeIdCount && std::strcmp(watch.acUnit, kUnitTypeIdNames[type]) == 0) return true;
    const int unitClass = victim->iGetUnitClass();
    return unitClass >= 0 && unitClass < kUnitClassCount && std::strcmp(watch.acUnit, kUnitClassNames[unitClass]) == 0;
}

std::vector<cssBodyTransform*> g_NoticeWalk;  // reused: a notice per hit allocates nothing

cssPlayer* pRunnerOwner(const cssBodyTransform* victim) {
    return victim->iOwner >= 0 && victim->iOwner < kMaxPlayers ? aprPlayers[victim->iOwner] : nullptr;
}

// The team's alert walk in list order, calling `alert` for every body in reach
// of the victim: each teammate's big formations, then its ships outside one.
template <class Alert>
void vRunnerWalkTeam(const cssPlayer& owner, Alert&& alert) {
    RunnerServices& services = Runner_Services();
    const float help = g_Simulation.fHelpFriendsFactor;
    uint32_t ordinal = 0;
    for (int p = 0; p < iNumPlayers && p < kMaxPlayers; ++p) {
        cssPlayer* friendly = aprPlayers[p];
        if (!friendly || friendly->iTeamId != owner.iTeamId) continue;
        friendly->prFormations.vSnapshotInto(g_NoticeWalk);
        for (cssBodyTransform* f : g_NoticeWalk)
            if (bRunnerBigFormation(f)) alert(f, services.fSecondSensorRange(f) * help, ordinal++);
        friendly->prShips.vSnapshotInto(g_NoticeWalk);
        for (cssBodyTransform* s : g_NoticeWalk)
            if (!bRunnerBigFormation(s->pGetParent())) alert(s, services.fSecondSensorRange(s) * help, ordinal++);
    }
}

// The index of one team's alert walk for one update tick: every walked body
// whose reach can alert anything (reach² above 0), in a uniform grid of cells
// as wide as the largest reach, so that a notice looks at the cells about the
// victim instead of walking the team. Built at the team's first notice of a tick;
// built again when the tick, the player table or a teammate's list lengths
// change. Each entry keeps its place in the walk so that the bodies are
// alerted in the walk's order.
class NoticeIndex {
public:
    struct Entry {
        cssHandle<cssBodyTransform> body;
        float fReach = 0.0f;
        uint32_t uOrdinal = 0;
    };

    bool bCurrent(int tick, const cssPlayer& owner) const {
        return bBuilt && tick == iTick && owner.iTeamId == iTeam && iNumPlayers == iPlayers &&
               g_Simulation.fHelpFriendsFactor == fHelp && uListStamp == uStampOf(owner.iTeamId);
    }

    void vBuild(int tick, const cssPlayer& owner) {
        bBuilt = true;
        iTick = tick;
        iTeam = owner.iTeamId;
        iPlayers = iNumPlayers;
        fHelp = g_Simulation.fHelpFriendsFactor;
        uListStamp = uStampOf(iTeam);
        staged.clear();
        float largest = 0.0f;
        vRunnerWalkTeam(owner, [&](cssBodyTransform* body, float reach, uint32_t ordinal) {
            if (!(reach * reach > 0.0f)) return;  // alerts nothing: d² is never below 0
            staged.push_back({body, reach, ordinal});
            if (reach > largest) largest = reach;
        });
        // Cells a hair wider than the largest reach: a notice looks at up to
        // 3x3x3 of them. The range it looks at is a hair wider than the
        // reach too, so that rounding can never leave out a body in reach.
        dCell = static_cast<double>(largest) * (1.0 + 1e-3) + 1e-3;
        dReach = static_cast<double>(largest) * (1.0 + 1e-4) + 1e-4;
        bGrid = std::isfinite(dCell) && dCell > 0.0;
        vFillCells();
    }

    // Calls `alert(body)` for every indexed body in reach of `at`, in walk order.
    template <class Alert>
    void vQuery(const D3DVECTOR& at, cssBodyTransform* victim, Alert&& alert) {
        hits.clear();
        auto test = [&](uint32_t e) {
            cssBodyTransform* body = entries[e].body.pGet();
            if (!body) return;
            const float reach = entries[e].fReach;
            if (reach * reach > fRunnerDistance2(body, victim)) hits.push_back(e);
        };
        for (uint32_t e : loose) test(e);
        int64_t lo[3], hi[3];
        const double v[3] = {at.x, at.y, at.z};
        bool inGrid = bGrid;
        for (int a = 0; a < 3 && inGrid; ++a) {
            const double l = std::floor((v[a] - dReach) / dCell), h = std::floor((v[a] + dReach) / dCell);
            if (!(l >= -kCellLimit && h < kCellLimit)) inGrid = false;  // NaN lands here too
            lo[a] = static_cast<int64_t>(l);
            hi[a] = static_cast<int64_t>(h);
        }
        if (!inGrid) {
            for (uint32_t e = 0; e < gridded; ++e) test(e);
        } else {
            for (int64_t x = lo[0]; x <= hi[0]; ++x)
                for (int64_t y = lo[1]; y <= hi[1]; ++y)
                    for (int64_t z = lo[2]; z <= hi[2]; ++z) {
                        const Slot* slot = pFind(uKey(x, y, z));
                        if (!slot) continue;
                        for (uint32_t e = slot->uBegin; e < slot->uEnd; ++e) test(e);
                    }
        }
        std::sort(hits.begin(), hits.end(), [&](uint32_t a, uint32_t b) {
            return entries[a].uOrdinal < entries[b].uOrdinal;
        });
        for (uint32_t e : hits)
            if (cssBodyTransform* body = entries[e].body.pGet()) alert(body);
    }

    int iTeamId() const { return bBuilt ? iTeam : -1; }

private:
    static constexpr double kCellLimit = 1 << 20;
    struct Staged {
        cssBodyTransform* body;
        float fReach;
        uint32_t uOrdinal;
    };
    struct Slot {
        uint64_t uKey = 0;
        uint32_t uBegin = 0, uEnd = 0;  // 0..0: empty
    };

    // A teammate's list lengths, folded into one number.
    static uint64_t uStampOf(int team) {
        uint64_t stamp = 1469598103934665603ull;
        for (int p = 0; p < iNumPlayers && p < kMaxPlayers; ++p) {
            const cssPlayer* friendly = aprPlayers[p];
            if (!friendly || friendly->iTeamId != team) continue;
            const uint64_t v = (static_cast<uint64_t>(p) << 48) ^
                               (static_cast<uint64_t>(static_cast<uint32_t>(friendly->prShips.iCount())) << 24) ^
                               static_cast<uint64_t>(static_cast<uint32_t>(friendly->prFormations.iCount()));
            stamp = (stamp ^ v) * 1099511628211ull;
        }
        return stamp;
    }
    static uint64_t uKey(int64_t x, int64_t y, int64_t z) {
        const auto part = [](int64_t c) { return static_cast<uint64_t>(c + (1 << 20)) & 0x1fffffull; };
        return (part(x) << 42) | (part(y) << 21) | part(z);
    }
    bool bCellOf(const D3DVECTOR& p, uint64_t& key) const {
        if (!bGrid) return false;
        int64_t c[3];
        const double v[3] = {p.x, p.y, p.z};
        for (int a = 0; a < 3; ++a) {
            const double f = std::floor(v[a] / dCell);
            if (!(f >= -kCellLimit && f < kCellLimit)) return false;
            c[a] = static_cast<int64_t>(f);
        }
        key = uKey(c[0], c[1], c[2]);
        return true;
    }
    const Slot* pFind(uint64_t key) const {
        if (slots.empty()) return nullptr;
        const size_t mask = slots.size() - 1;
        for (size_t i = static_cast<size_t>((key * 0x9E3779B97F4A7C15ull) >> 20) & mask;; i = (i + 1) & mask) {
            const Slot& s = slots[i];
            if (s.uEnd == 0) return nullptr;
            if (s.uKey == key) return &s;
        }
    }
    // Entries sorted by cell; bodies outside the grid's range are tested at every notice.
    void vFillCells() {
        keyed.clear();
        for (uint32_t i = 0; i < staged.size(); ++i) {
            uint64_t key = 0;
            keyed.push_back({bCellOf(staged[i].body->TranslationVector, key) ? key : ~0ull, i});
        }
        std::sort(keyed.begin(), keyed.end());
        entries.resize(staged.size());
        loose.clear();
        size_t cells = 0;
        for (size_t i = 0; i < keyed.size(); ++i) {
            const Staged& s = staged[keyed[i].second];
            entries[i].body.vSet(s.body);
            entries[i].fReach = s.fReach;
            entries[i].uOrdinal = s.uOrdinal;
            if (keyed[i].first == ~0ull) loose.push_back(static_cast<uint32_t>(i));
            else if (i == 0 || keyed[i].first != keyed[i - 1].first) ++cells;
        }
        gridded = static_cast<uint32_t>(keyed.size() - loose.size());
        size_t size = 16;
        while (size < cells * 2) size *= 2;
        slots.assign(size, Slot{});
        const size_t mask = size - 1;
        for (uint32_t i = 0; i < gridded;) {
            uint32_t end = i + 1;
            while (end < gridded && keyed[end].first == keyed[i].first) ++end;
            size_t at = static_cast<size_t>((keyed[i].first * 0x9E3779B97F4A7C15ull) >> 20) & mask;
            while (slots[at].uEnd != 0) at = (at + 1) & mask;
            slots[at] = Slot{keyed[i].first, i, end};
            i = end;
        }
    }

    bool bBuilt = false;
    int iTick = 0, iTeam = 0, iPlayers = 0;
    float fHelp = 0.0f;
    uint64_t uListStamp = 0;
    double dCell = 0.0, dReach = 0.0;
    bool bGrid = false;
    std::vector<Staged> staged;
    std::vector<std::pair<uint64_t, uint32_t>> keyed;
    std::vector<Entry> entries;  // gridded ones first (by cell), then the loose ones
    std::vector<uint32_t> loose;
    uint32_t gridded = 0;
    std::vector<Slot> slots;
    std::vector<uint32_t> hits;
};

// One index per team met this tick (a handful of teams).
std::vector<NoticeIndex> g_NoticeIndexes;

NoticeIndex& rRunnerNoticeIndex(const cssPlayer& owner) {
    const int tick = Scripting_World().iUpdateTick();
    NoticeIndex* index = nullptr;
    for (NoticeIndex& known : g_NoticeIndexes)
        if (known.iTeamId() == owner.iTeamId) index = &known;
    if (!index) index = &g_NoticeIndexes.emplace_back();
    if (!index->bCurrent(tick, owner)) index->vBuild(tick, owner);
    return *index;
}

}  // namespace

void Runner_vForgetNoticeIndex() { g_NoticeIndexes.clear(); }

void Runner_vAlertTeamByWalk(cssBodyTransform* victim) {
    if (!victim) return;
    const cssPlayer* owner = pRunnerOwner(victim);
    if (!owner) return;
    RunnerServices& services = Runner_Services();
    vRunnerWalkTeam(*owner, [&](cssBodyTransform* body, float reach, uint32_t) {
        if (reach * reach > fRunnerDistance2(body, victim)) services.vSetUnderAttack(body);
    });
}

void Runner_vAlertTeam(cssBodyTransform* victim) {
    if (!victim) return;
    const cssPlayer* owner = pRunnerOwner(victim);
    if (!owner) return;
    RunnerServices& services = Runner_Services();
    rRunnerNoticeIndex(*owner).vQuery(victim->TranslationVector, victim,
                                      [&](cssBodyTransform* body) { services.vSetUnderAttack(body); });
}

void vNotifyUnitAttacked(cssBodyTransform* victim) {
    if (!victim) return;
    cssBodyTransform* formation = victim->pGetParent();
    Runner_Services().vSetUnderAttack(bRunnerBigFormation(formation) ? formation : victim);
    Runner_vAlertTeam(victim);
    if (!AttackWatchList) return;
    for (int i = 0; i <= AttackWatchList->iLast; ++i) {
        void* slot = AttackWatchList->ppData[i];
        if (slot == CSS_ARRAY_HOLE || !slot) continue;
        auto* watch = static_cast<stcAttackWatch*>(slot);
        if (watch->iPlayer != victim->iOwner || !bRunnerWatchSees(*watch, victim)) continue;
        ++watch->iPending;
        std::snprintf(acAttackedUnit, sizeof acAttackedUnit, "%s", victim->acName);
    }
}

namespace {
class RunnerBodyHooks : public BodyScriptHooks {
public:
    void vNotifyUnitAttacked(cssBodyTransform* victim) override { ::vNotifyUnitAttacked(victim); }
};
}  // namespace

void Runner_vInstallBodyHooks() {
    static RunnerBodyHooks hooks;
    qel::Installed<BodyScriptHooks>::install(&hooks);
}
