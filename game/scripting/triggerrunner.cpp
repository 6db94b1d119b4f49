// The trigger runner: one pass over a trigger list per world update tick,
// the owners' conditions tested and the actions fired, finished triggers
// discarded; the requests actions leave are handed back to the world's
// update, which carries them out once the pass is over.
#include "game/scripting/triggerrunner.h"
#include "game/scripting/unitmatch.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <utility>
#include <vector>
#if defined(__SSE2__)
#include <emmintrin.h>
#include <xmmintrin.h>
#endif

#include "game/bodies/body.h"
#include "game/bodies/bodyscript.h"
#include "game/bodies/simulation.h"
#include "game/foundation/array.h"
#include "game/foundation/handlecuts.h"
#include "game/foundation/list.h"
#include "game/foundation/qelerror.h"
#include "game/foundation/reference.h"
#include "game/players/gameevents.h"
#include "game/players/playertable.h"
#include "game/scene/motion/movejournal.h"
#include "game/scripting/countcache.h"
#include "game/scripting/moviescript.h"
#include "game/scripting/runnerservices.h"
#include "game/scripting/scriptworld.h"
#include "game/scripting/timers.h"
#include "game/scripting/trigger.h"
#include "game/scripting/triggerclasses.h"
#include "game/scripting/unitindex.h"
#include "game/shell/config/settings.h"
#include "game/tables/records.h"

int iTriggerRequest = TRIGGER_REQUEST_NONE;
int iReconstructState = 0;
char acReconstructEvent[264] = {};
uint8_t bCampaignEnd = 0;
uint8_t bCampaignOver = 0;
int iGameResult = 0;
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

namespace {
void vFreeAttackWatches() {
    if (!AttackWatchList) return;
    for (int i = 0; i <= AttackWatchList->iLast; ++i) {
        void* slot = AttackWatchList->ppData[i];
        if (slot != CSS_ARRAY_HOLE) delete static_cast<stcAttackWatch*>(slot);
    }
    delete AttackWatchList;
    AttackWatchList = nullptr;
}
}  // namespace

std::vector<stcAttackWatch> Runner_CopyAttackWatches() {
    std::vector<stcAttackWatch> copy;
    if (!AttackWatchList) return copy;
    for (int i = 0; i <= AttackWatchList->iLast; ++i) {
        void* slot = AttackWatchList->ppData[i];
        if (slot != CSS_ARRAY_HOLE && slot) copy.push_back(*static_cast<stcAttackWatch*>(slot));
    }
    return copy;
}

void Runner_vRestoreAttackWatches(const std::vector<stcAttackWatch>& watches) {
    vFreeAttackWatches();
    for (const stcAttackWatch& watch : watches) pAttackWatches()->iAdd(new stcAttackWatch(watch));
}

void Runner_vEndWorld() {
    Runner_vForgetNoticeIndex();
    vFreeAttackWatches();
}

void Runner_vResetGlobals() {
    Runner_vForgetNoticeIndex();
    iTriggerRequest = TRIGGER_REQUEST_NONE;
    iReconstructState = 0;
    acReconstructEvent[0] = '\0';
    bCampaignEnd = 0;
    bCampaignOver = 0;
    iGameResult = 0;
    // A new world starts unpaused: a pause a script left behind goes with its world.
    g_Settings.bPause = 0;
    bUIEventPending = 0;
    bUIEventTaken = 0;
    TutorialMode = 0;
    acAttackedUnit[0] = '\0';
    // The names the last UNIT IS ATTACKED and DETECTED matches left belong
    // to the old world's bodies.
    acAttackedShip[0] = '\0';
    acDetectedShip[0] = '\0';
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
    if (g_Settings.bPause) return 0;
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
        g_Settings.bScenarioEditorPause || g_Settings.bPause)
        return nullptr;
    return scriptPlaying ? &ScriptTriggerList : &TriggerList;
}

// The tutorial, the interface's blocking and a fade are one peer's screen:
// in a network game they do not hold back victory, defeat and sun damage,
// which every peer must decide in the same tick.
bool bRunnerSystemTriggersDue() {
    RunnerServices& services = Runner_Services();
    if (!g_Settings.Scenario.flag_system_triggers || g_Settings.bPause != 0) return false;
    if (services.bNetworkGame()) return true;
    return services.iTutorialMode() == 0 && !services.bInterfaceBlocked() && !services.bFadeActive();
}

// --- The attacked-unit notice --------------------------------------------------------------------

bool bRunnerBigFormation(cssBodyTransform* body) {
    if (!body || body->iGetFormationUsage() < 0) return false;
    int members = 0;
    while (members < 3 && body->pGetMemberAt(members)) ++members;
    return members >= 3;
}

namespace {

// The squared distance from a teammate at `a` to the victim at `b`: the walk
// and the index measure alike, so that both decide a tie alike.
float fRunnerDistance2(const D3DVECTOR& a, const D3DVECTOR& b) {
    const D3DVECTOR d = a - b;
    return d.x * d.x + d.y * d.y + d.z * d.z;
}

bool bRunnerWatchSees(const stcAttackWatch& watch, cssBodyTransform* victim) {
    if (bSameText(watch.acUnit, "all") || bSameText(watch.acUnit, victim->acName)) return true;
    const int type = victim->iGetUnitType();
    if (type >= 0 && type < kUnitTypeIdCount && bSameText(watch.acUnit, kUnitTypeIdNames[type])) return true;
    const int unitClass = victim->iGetUnitClass();
    return unitClass >= 0 && unitClass < kUnitClassCount && bSameText(watch.acUnit, kUnitClassNames[unitClass]);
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
        UnitIndex_vTakeList(friendly->prFormations, g_NoticeWalk);
        for (cssBodyTransform* f : g_NoticeWalk)
            if (bRunnerBigFormation(f)) alert(f, services.fSecondSensorRange(f) * help, ordinal++);
        UnitIndex_vTakeList(friendly->prShips, g_NoticeWalk);
        for (cssBodyTransform* s : g_NoticeWalk)
            if (!bRunnerBigFormation(s->pGetParent())) alert(s, services.fSecondSensorRange(s) * help, ordinal++);
    }
}

// The index of one team's alert walk for one update tick: every walked body
// whose reach can alert anything (reach² above 0), filed in a uniform grid of
// cells as wide as the largest reach, so that a notice looks at the cells
// about the victim instead of walking the team. The entries stay in walk
// order, so that the bodies are alerted in the walk's order, and each keeps
// the position the notices measure from.
//
// Built at the team's first notice of a tick, and again when the player
// table, the help factor or a teammate's lists change (a body added, removed
// or given to another owner). A build walks the team; when the walk meets
// the same bodies in the same order with the same reaches as the last one,
// the filed entries carry over (each takes its body's position, as below)
// instead of being filed anew. Within the tick it follows the bodies: when a
// handled object was deleted, the entries are filed again without the gone
// ones; an entry whose body moved takes the body's position, and changes cell
// when it left its own, which drops the neighbour lists it joined or left. It
// learns who moved from the move journal when the world sets every position
// through it; else, whenever the world's motion stamp moved on (or the world
// keeps none), every entry is compared with its body. The reaches and the
// formations' make-up are taken when the index is built.
class NoticeIndex {
public:
    bool bCurrent(int tick, const cssPlayer& owner) const {
        return bBuilt && tick == iTick && owner.iTeamId == iTeam && iNumPlayers == iPlayers &&
               g_Simulation.fHelpFriendsFactor == fHelp && bListsAsBuilt();
    }

    void vBuild(int tick, const cssPlayer& owner, uint64_t motion) {
        const bool kept = bBuilt && owner.iTeamId == iTeam;
        bBuilt = true;
        iTick = tick;
        iTeam = owner.iTeamId;
        iPlayers = iNumPlayers;
        fHelp = g_Simulation.fHelpFriendsFactor;
        uListStamp = uStampOf(iTeam);
        vSeeLists();
        uMotion = motion;
        walked.clear();
        float largest = 0.0f;
        vRunnerWalkTeam(owner, [&](cssBodyTransform* body, float reach, uint32_t) {
            const float reach2 = reach * reach;
            if (!(reach2 > 0.0f)) return;  // alerts nothing: d² is never below 0
            walked.push_back({body, body->TranslationVector, reach2});
            if (reach > largest) largest = reach;
        });
        if (kept && bSameEntries(largest)) {
            vCarryOver();
            return;
        }
        records.swap(walked);
        fLargest = largest;
        // Cells a sixteenth wider than the largest reach (and a hair for
        // rounding): a victim's reach lies within the 3x3x3 cells about its
        // own, and an entry may stray out of its cell by what its own reach
        // leaves of the width before it is filed anew.
        dCell = static_cast<double>(largest) * (1.0 + kStray + 1e-3) + 1e-3;
        bGrid = std::isfinite(dCell) && dCell > 0.0;
        dPerCell = bGrid ? 1.0 / dCell : 0.0;
        vFile();
        vJournalCaughtUp();
    }

    // Brings the entries up to the bodies within the tick (see above).
    void vFollow(uint64_t motion, bool journalled) {
        if (uHandleCuts != uCuts) {
            uMotion = motion;
            vRefile();
            vJournalCaughtUp();
            return;
        }
        if (journalled) {
            const cssMoveJournal& journal = cssMoveJournal::rGet();
            if (journal.uRound() != uJournalRound) {
                vCompareAll();  // the journal started over: who moved in between is not known
            } else {
                const uint32_t count = journal.uCount();
                for (uint32_t i = uJournalRead; i < count; ++i) vForEntryOf(journal.pAt(i), [&](uint32_t e) { vTake(e); });
            }
            vJournalCaughtUp();
            return;
        }
        if (motion != 0 && motion == uMotion) return;
        uMotion = motion;
        vCompareAll();
    }

    // Calls `alert(body)` for every indexed body in reach of `at`, in walk
    // order. The entries that can be in reach of a victim in a cell are the
    // ones of the 3x3x3 cells about it and the loose ones: listed in walk
    // order at the first notice from that cell, kept until an entry changes
    // cell near it. Each list keeps its entries' positions and reaches side
    // by side, copied again at its first notice after any entry moved.
    template <class Alert>
    void vQuery(const D3DVECTOR& at, Alert&& alert) {
        if (spots.empty()) return;  // no teammate's reach alerts anything
        int64_t c[3];
        if (!bCellCoords(at, c, 1)) {
            vQueryAll(at, alert);
            return;
        }
        Near& near = rNear(c);
        if (near.uMoves != uMoves) {
            for (uint32_t i = near.uBegin; i < near.uEnd; ++i) {
                const Spot& spot = spots[nearEntries[i]];
                nearX[i] = spot.at.x;
                nearY[i] = spot.at.y;
                nearZ[i] = spot.at.z;
                nearReach2[i] = spot.fReach2;
            }
            near.uMoves = uMoves;
        }
        // Sixty-four entries at a time: the tests first, without a branch,
        // each hit a bit at its place; then the alerts in list order.
#if defined(__SSE2__)
        const __m128 ax = _mm_set1_ps(at.x), ay = _mm_set1_ps(at.y), az = _mm_set1_ps(at.z);
#endif
        for (uint32_t block = near.uBegin; block < near.uEnd; block += 64) {
            const uint32_t end = std::min(block + 64, near.uEnd);
            uint64_t hits = 0;
            uint32_t i = block;
#if defined(__SSE2__)
            // Four entries at a time: the same float operations in the same
            // order as one at a time (d.x² + d.y², then + d.z²), so the same
            // entries pass.
            for (; i + 4 <= end; i += 4) {
                const __m128 dx = _mm_sub_ps(_mm_loadu_ps(&nearX[i]), ax);
                const __m128 dy = _mm_sub_ps(_mm_loadu_ps(&nearY[i]), ay);
                const __m128 dz = _mm_sub_ps(_mm_loadu_ps(&nearZ[i]), az);
                const __m128 d2 = _mm_add_ps(_mm_add_ps(_mm_mul_ps(dx, dx), _mm_mul_ps(dy, dy)), _mm_mul_ps(dz, dz));
                const uint64_t four = static_cast<uint32_t>(_mm_movemask_ps(_mm_cmpgt_ps(_mm_loadu_ps(&nearReach2[i]), d2)));
                hits |= four << (i - block);
            }
#endif
            for (; i < end; ++i) {
                const bool hit = nearReach2[i] > fRunnerDistance2(D3DVECTOR(nearX[i], nearY[i], nearZ[i]), at);
                hits |= static_cast<uint64_t>(hit) << (i - block);
            }
            for (; hits != 0; hits &= hits - 1) alert(nearBodies[block + static_cast<uint32_t>(std::countr_zero(hits))]);
        }
    }

    int iTeamId() const { return bBuilt ? iTeam : -1; }
    // No teammate's reach alerts anything: a notice alerts nobody.
    bool bHoldsNone() const { return spots.empty(); }

private:
    static constexpr double kCellLimit = 1 << 20;
    static constexpr double kStray = 1.0 / 16;
    static constexpr uint64_t kNoKey = ~0ull;  // no cell has it
    static constexpr uint32_t kNoEntry = ~0u;
    struct Record {
        cssBodyTransform* body;
        D3DVECTOR at;
        float fReach2;
    };
    // What a notice reads of an entry, kept together: four floats in a row,
    // read four entries at a time.
    struct Spot {
        D3DVECTOR at;
        float fReach2 = 0.0f;
    };
    static_assert(sizeof(Spot) == 4 * sizeof(float) && offsetof(Spot, fReach2) == 3 * sizeof(float));
    // A cell with entries: its key and its place in cellEntries.
    struct CellSlot {
        uint64_t uKey = kNoKey;
        uint32_t uCell = 0;
    };
    // The entries near a victim's cell: nearEntries[uBegin..uEnd), in walk
    // order; bKept false: dropped, listed again at the next ask.
    struct Near {
        uint64_t uKey = kNoKey;
        uint64_t uMoves = ~0ull;  // the count of moves its copies were taken at
        uint32_t uBegin = 0, uEnd = 0;
        bool bKept = false;
    };
    struct BodySlot {
        const cssTranslation* pBody = nullptr;
        uint32_t uEntry = kNoEntry;
    };

    // Whether the team's lists are the ones the index was built from. When no
    // player's list changed and every seat holds the same player in the same
    // team as at the last look, they are, without folding the stamp again;
    // otherwise the team's stamp tells, and a stamp found the same starts a
    // new look.
    bool bListsAsBuilt() const {
        if (uListsSeen == PlayerBodyList::uAllChanges() && bSeatsAsSeen()) return true;
        if (uStampOf(iTeam) != uListStamp) return false;
        vSeeLists();
        return true;
    }
    // Without a branch per seat: the seats' players are the ones seen, and
    // no player's team was written (nor a player made or gone) since.
    bool bSeatsAsSeen() const {
        if (PlayerTeamId::uChanges() != uTeamsSeen) return false;
#if defined(__SSE2__)
        // The seats two at a time.
        static_assert(kMaxPlayers % 2 == 0 && sizeof(aprPlayers[0]) == 8);
        __m128i moved = _mm_setzero_si128();
#pragma GCC unroll 4
        for (int p = 0; p < kMaxPlayers; p += 2)
            moved = _mm_or_si128(moved, _mm_xor_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(&aprPlayers[p])),
                                                      _mm_loadu_si128(reinterpret_cast<const __m128i*>(&apSeen[p]))));
        return _mm_movemask_epi8(_mm_cmpeq_epi8(moved, _mm_setzero_si128())) == 0xffff;
#else
        uintptr_t moved = 0;
#pragma GCC unroll 8
        for (int p = 0; p < kMaxPlayers; ++p)
            moved |= reinterpret_cast<uintptr_t>(aprPlayers[p]) ^ reinterpret_cast<uintptr_t>(apSeen[p]);
        return moved == 0;
#endif
    }
    void vSeeLists() const {
        uListsSeen = PlayerBodyList::uAllChanges();
        uTeamsSeen = PlayerTeamId::uChanges();
        for (int p = 0; p < kMaxPlayers; ++p) apSeen[p] = aprPlayers[p];
    }

    // The team's players (their seats and the players themselves) with the
    // change counts of their lists, folded into one number.
    static uint64_t uStampOf(int team) {
        uint64_t stamp = 1469598103934665603ull;
        const auto fold = [&](uint64_t v) { stamp = (stamp ^ v) * 1099511628211ull; };
        for (int p = 0; p < iNumPlayers && p < kMaxPlayers; ++p) {
            const cssPlayer* friendly = aprPlayers[p];
            if (!friendly || friendly->iTeamId != team) continue;
            fold(static_cast<uint64_t>(p));
            fold(static_cast<uint64_t>(reinterpret_cast<uintptr_t>(friendly)));  // a seat given another player
            fold(friendly->prShips.uChanges());
            fold(friendly->prFormations.uChanges());
        }
        return stamp;
    }
    static constexpr int64_t kCellBias = 1 << 20;
    static uint64_t uKey(int64_t x, int64_t y, int64_t z) {
        const auto part = [](int64_t c) { return static_cast<uint64_t>(c + kCellBias) & 0x1fffffull; };
        return (part(x) << 42) | (part(y) << 21) | part(z);
    }
    // The cell of a key (cells lie within the grid's range, so the key holds them whole).
    static void vCoordsOf(uint64_t key, int64_t (&c)[3]) {
        c[0] = static_cast<int64_t>((key >> 42) & 0x1fffffull) - kCellBias;
        c[1] = static_cast<int64_t>((key >> 21) & 0x1fffffull) - kCellBias;
        c[2] = static_cast<int64_t>(key & 0x1fffffull) - kCellBias;
    }
    // A key's first slot in a table of `size` slots (a power of two): the
    // top bits of the product, which every bit of the key stirs (the low
    // bits of the product never see a cell's x, kept in the key's top bits).
    static size_t uHome(uint64_t key, size_t size) {
        return static_cast<size_t>((key * 0x9E3779B97F4A7C15ull) >> (64 - std::countr_zero(size)));
    }
    // The cell of `p` when it and `margin` cells about it lie in the grid's
    // range. Scaled by the inverse width, a point near a cell's face may land
    // in the next cell; it is then a few billionths of a cell outside it, far
    // less than the hair the width keeps over the reaches.
    bool bCellCoords(const D3DVECTOR& p, int64_t (&c)[3], int margin) const {
        if (!bGrid) return false;
        const double v[3] = {p.x, p.y, p.z};
        for (int a = 0; a < 3; ++a) {
            const double f = std::floor(v[a] * dPerCell);
            if (!(f - margin >= -kCellLimit && f + margin < kCellLimit)) return false;  // NaN lands here too
            c[a] = static_cast<int64_t>(f);
        }
        return true;
    }
    // Whether `p` lies within `stray` of the cell of `key` (NaN does not).
    // An entry filed in a cell and within its own stray of it is farther than
    // its reach from every victim outside the 3x3x3 cells about that cell.
    bool bNearCell(uint64_t key, const D3DVECTOR& p, double stray) const {
        int64_t c[3];
        vCoordsOf(key, c);
        const double v[3] = {p.x, p.y, p.z};
        for (int a = 0; a < 3; ++a) {
            const double low = static_cast<double>(c[a]) * dCell;
            if (!(v[a] >= low - stray && v[a] < low + dCell + stray)) return false;
        }
        return true;
    }
    // What the width leaves past an entry's reach, less the rounding room.
    double dStrayOf(float reach2) const {
        const double stray = dCell - std::sqrt(static_cast<double>(reach2)) * (1.0 + 2e-3) - 2e-3;
        return stray > 0.0 ? stray : 0.0;
    }
    uint64_t uCellKeyOf(const D3DVECTOR& p) const {
        int64_t c[3];
        return bCellCoords(p, c, 0) ? uKey(c[0], c[1], c[2]) : kNoKey;
    }

    // The slot of `key` in an open-addressed table of slots keyed by uKey
    // (kNoKey: empty), or the empty slot where it would go.
    template <class Slot>
    static size_t uSlotOf(const std::vector<Slot>& slots, uint64_t key) {
        const size_t mask = slots.size() - 1;
        size_t at = uHome(key, slots.size());
        while (slots[at].uKey != kNoKey && slots[at].uKey != key) at = (at + 1) & mask;
        return at;
    }
    // Doubles such a table, every slot placed again.
    template <class Slot>
    static void vGrow(std::vector<Slot>& slots) {
        std::vector<Slot> old(slots.size() * 2, Slot{});
        old.swap(slots);
        for (const Slot& s : old)
            if (s.uKey != kNoKey) slots[uSlotOf(slots, s.uKey)] = s;
    }

    // --- Cells ---
    size_t uCellSlotOf(uint64_t key) const { return uSlotOf(cellSlots, key); }
    const std::vector<uint32_t>* pCell(uint64_t key) const {
        const CellSlot& slot = cellSlots[uCellSlotOf(key)];
        return slot.uKey == key ? &cellEntries[slot.uCell] : nullptr;
    }
    std::vector<uint32_t>& rCell(uint64_t key) {
        size_t at = uCellSlotOf(key);
        if (cellSlots[at].uKey == key) return cellEntries[cellSlots[at].uCell];
        if ((cellCount + 1) * 2 > cellSlots.size()) {
            vGrow(cellSlots);
            at = uCellSlotOf(key);
        }
        if (cellCount == cellEntries.size()) cellEntries.emplace_back();
        cellEntries[cellCount].clear();
        cellSlots[at] = CellSlot{key, static_cast<uint32_t>(cellCount)};
        return cellEntries[cellCount++];
    }
    void vFileEntry(uint32_t e) {
        if (keys[e] == kNoKey) loose.push_back(e);
        else rCell(keys[e]).push_back(e);
    }
    void vUnfileEntry(uint32_t e, uint64_t key) {
        std::vector<uint32_t>& from = key == kNoKey ? loose : rCell(key);
        for (uint32_t& k : from)
            if (k == e) {
                k = from.back();
                from.pop_back();
                break;
            }
    }

    // --- Bodies to entries, for the journal ---
    // Calls `take(e)` for each entry of `body` (one, unless two teammates' lists hold it).
    template <class Take>
    void vForEntryOf(const cssTranslation* body, Take&& take) {
        const size_t mask = bodySlots.size() - 1;
        for (size_t at = uHomeOf(body, bodySlots.size()); bodySlots[at].pBody; at = (at + 1) & mask)
            if (bodySlots[at].pBody == body) take(bodySlots[at].uEntry);
    }
    static size_t uHomeOf(const cssTranslation* body, size_t size) {
        return uHome(static_cast<uint64_t>(reinterpret_cast<uintptr_t>(body)) >> 4, size);
    }

    // --- Following the bodies ---
    void vJournalCaughtUp() {
        const cssMoveJournal& journal = cssMoveJournal::rGet();
        uJournalRound = journal.uRound();
        uJournalRead = journal.uCount();
    }
    // Entry `e` takes its body's position.
    void vTake(uint32_t e) {
        const D3DVECTOR at = bodies[e]->TranslationVector;
        if (std::memcmp(&at, &spots[e].at, sizeof at) != 0) vMoved(e, at);
    }
    void vCompareAll() {
        for (uint32_t e = 0; e < spots.size(); ++e) vTake(e);
    }
    void vMoved(uint32_t e, const D3DVECTOR& at) {
        spots[e].at = at;
        ++uMoves;
        const uint64_t was = keys[e];
        // The neighbour lists read the position from the entry: one that
        // strays a little out of its cell (and back) stays filed there.
        if (was != kNoKey && bNearCell(was, at, strays[e])) return;
        const uint64_t key = uCellKeyOf(at);
        if (key == was) return;
        keys[e] = key;
        vUnfileEntry(e, was);
        vFileEntry(e);
        if (was == kNoKey || key == kNoKey) {
            vForgetNear();  // every list holds the loose entries
        } else {
            int64_t from[3], to[3];
            vCoordsOf(was, from);
            vCoordsOf(key, to);
            vDropNearAbout(from, to);
            vDropNearAbout(to, from);
        }
    }
    // Drops the neighbour lists of the cells about cell `c` that are not also
    // about cell `other`: an entry that went from one to the other joined or
    // left those lists, and stays in the lists of the cells about both.
    void vDropNearAbout(const int64_t (&c)[3], const int64_t (&other)[3]) {
        const auto near1 = [](int64_t a, int64_t b) { return a - b <= 1 && b - a <= 1; };
        for (int64_t x = c[0] - 1; x <= c[0] + 1; ++x)
            for (int64_t y = c[1] - 1; y <= c[1] + 1; ++y)
                for (int64_t z = c[2] - 1; z <= c[2] + 1; ++z) {
                    if (near1(x, other[0]) && near1(y, other[1]) && near1(z, other[2])) continue;
                    Near& near = nearSlots[uNearSlotOf(uKey(x, y, z))];
                    if (near.uKey != kNoKey) near.bKept = false;
                }
    }

    // --- From one build to the next ---
    // Whether the walk just taken (`walked`) lists the entries' bodies in
    // their order with their reaches, the largest reach unchanged: the
    // cells and the neighbour lists then still hold, and only the
    // positions may differ.
    bool bSameEntries(float largest) const {
        if (largest != fLargest || walked.size() != spots.size()) return false;
        for (size_t e = 0; e < walked.size(); ++e)
            if (walked[e].body != bodies[e] || walked[e].fReach2 != spots[e].fReach2) return false;
        return true;
    }
    // Keeps the filed entries for a new build of the same walk: a handled
    // object deleted since may have left its place to a new body that the
    // walk met at the same address, so the handles are set again; then every
    // entry takes its body's position as within a tick.
    void vCarryOver() {
        if (uCuts != uHandleCuts) {
            for (uint32_t e = 0; e < spots.size(); ++e) handles[e].vSet(bodies[e]);
            uCuts = uHandleCuts;
        }
        vCompareAll();
        vJournalCaughtUp();
    }

    // A victim outside the grid's range: every entry is tested.
    template <class Alert>
    void vQueryAll(const D3DVECTOR& at, Alert&& alert) {
        inReach.clear();
        for (uint32_t e = 0; e < spots.size(); ++e)
            if (spots[e].fReach2 > fRunnerDistance2(spots[e].at, at)) inReach.push_back(e);
        for (uint32_t e : inReach) alert(bodies[e]);
    }

    // --- Neighbour lists ---
    size_t uNearSlotOf(uint64_t key) const { return uSlotOf(nearSlots, key); }
    // The entries near a victim in cell `c` (see vQuery), listed at the first ask.
    Near& rNear(const int64_t (&c)[3]) {
        const uint64_t key = uKey(c[0], c[1], c[2]);
        size_t at = uNearSlotOf(key);
        if (nearSlots[at].uKey == key && nearSlots[at].bKept) return nearSlots[at];
        // Lists dropped and listed again pile up: start over now and then.
        if (nearEntries.size() > 16 * spots.size() + 4096) {
            vForgetNear();
            at = uNearSlotOf(key);
        }
        // Put in walk order (an entry's place), marked in a bit set.
        const uint32_t begin = static_cast<uint32_t>(nearEntries.size());
        auto mark = [&](uint32_t e) { walkBits[e >> 6] |= 1ull << (e & 63); };
        for (int64_t x = c[0] - 1; x <= c[0] + 1; ++x)
            for (int64_t y = c[1] - 1; y <= c[1] + 1; ++y)
                for (int64_t z = c[2] - 1; z <= c[2] + 1; ++z)
                    if (const std::vector<uint32_t>* cell = pCell(uKey(x, y, z)))
                        for (uint32_t e : *cell) mark(e);
        for (uint32_t e : loose) mark(e);
        for (size_t w = 0; w < walkBits.size(); ++w)
            for (uint64_t bits = std::exchange(walkBits[w], 0); bits != 0; bits &= bits - 1)
                nearEntries.push_back(static_cast<uint32_t>(w * 64 + static_cast<size_t>(std::countr_zero(bits))));
        const size_t end = nearEntries.size();
        nearBodies.resize(end);
        for (size_t i = begin; i < end; ++i) nearBodies[i] = bodies[nearEntries[i]];
        nearX.resize(end);
        nearY.resize(end);
        nearZ.resize(end);
        nearReach2.resize(end);
        const Near near{key, ~0ull, begin, static_cast<uint32_t>(end), true};
        if (nearSlots[at].uKey == key) {
            nearSlots[at] = near;
            return nearSlots[at];
        }
        if ((nearCount + 1) * 2 > nearSlots.size()) {
            vGrow(nearSlots);
            at = uNearSlotOf(key);
        }
        ++nearCount;
        nearSlots[at] = near;
        return nearSlots[at];
    }
    void vForgetNear() {
        nearSlots.assign(64, Near{});
        nearEntries.clear();
        nearCount = 0;
    }

    // Files the bodies that still exist again, where they are now.
    void vRefile() {
        records.clear();
        for (uint32_t e = 0; e < spots.size(); ++e)  // entries are in walk order
            if (cssBodyTransform* body = handles[e].pGet()) records.push_back({body, body->TranslationVector, spots[e].fReach2});
        vFile();
    }
    // Files `records` (in walk order) by cell; bodies outside the grid's
    // range are loose and tested at every notice.
    void vFile() {
        vForgetNear();
        const size_t n = records.size();
        spots.resize(n);
        bodies.resize(n);
        handles.resize(n);
        keys.resize(n);
        strays.resize(n);
        cellSlots.assign(16, CellSlot{});
        cellCount = 0;
        loose.clear();
        size_t size = 16;
        while (size < n * 2) size *= 2;
        bodySlots.assign(size, BodySlot{});
        for (uint32_t e = 0; e < n; ++e) {
            const Record& r = records[e];
            spots[e] = Spot{r.at, r.fReach2};
            bodies[e] = r.body;
            handles[e].vSet(r.body);
            keys[e] = uCellKeyOf(r.at);
            strays[e] = dStrayOf(r.fReach2);
            vFileEntry(e);
            const cssTranslation* body = r.body;
            size_t at = uHomeOf(body, size);
            while (bodySlots[at].pBody) at = (at + 1) & (size - 1);
            bodySlots[at] = BodySlot{body, e};
        }
        walkBits.assign((n + 63) / 64, 0);
        uCuts = uHandleCuts;
    }

    bool bBuilt = false;
    int iTick = 0, iTeam = 0, iPlayers = 0;
    float fHelp = 0.0f;
    float fLargest = 0.0f;  // the largest reach, which sets the width of the cells
    uint64_t uListStamp = 0, uMotion = 0, uCuts = 0;
    // The last look at the lists the stamp was found the same in (bListsAsBuilt).
    mutable uint64_t uListsSeen = ~0ull;
    mutable const cssPlayer* apSeen[kMaxPlayers] = {};
    mutable uint64_t uTeamsSeen = ~0ull;  // the count of team writes at that look
    uint32_t uJournalRound = 0, uJournalRead = 0;
    double dCell = 0.0, dPerCell = 0.0;
    bool bGrid = false;
    std::vector<Record> records;
    std::vector<Record> walked;  // a new build's walk, before it is filed or found the same
    // The entries, in walk order. While uCuts is uHandleCuts every handle
    // reads its body, and the bodies are read through the plain pointers.
    std::vector<Spot> spots;
    std::vector<cssBodyTransform*> bodies;
    std::vector<cssHandle<cssBodyTransform>> handles;
    std::vector<uint64_t> keys;  // an entry's cell, kNoKey: loose
    std::vector<double> strays;  // how far an entry may stray out of its cell
    std::vector<CellSlot> cellSlots;
    std::vector<std::vector<uint32_t>> cellEntries;  // the first cellCount are in use
    size_t cellCount = 0;
    std::vector<uint32_t> loose;
    std::vector<BodySlot> bodySlots;
    std::vector<uint64_t> walkBits;  // all clear between two notices
    std::vector<Near> nearSlots;
    std::vector<uint32_t> nearEntries;
    // Beside nearEntries: each listed entry's position and reach², as its
    // list last copied them.
    std::vector<float> nearX, nearY, nearZ, nearReach2;
    std::vector<cssBodyTransform*> nearBodies;  // each listed entry's body (an entry keeps its body until filed anew)
    uint64_t uMoves = 0;  // entries moved since the index was filed
    size_t nearCount = 0;
    std::vector<uint32_t> inReach;  // the hits of a notice that tests every entry
};

// One index per team met this tick (a handful of teams), and the tick whose
// first index began a new round of the move journal.
// With the check on, every team alert is also walked and the two compared.
struct NoticeIndexes {
    std::vector<NoticeIndex> teams;
    // The index a notice last found holding none (null when none, and
    // whenever `teams` is changed); asked first by the next notice (it is
    // checked whole again there).
    const NoticeIndex* pLastNone = nullptr;
    int iJournalTick = 0;
    bool bJournalTick = false;
    bool bCheck = false;
    uint64_t uChecked = 0, uDiffered = 0;
    std::vector<cssBodyTransform*> walked, indexed;
} g_NoticeIndexes;

NoticeIndex& rRunnerNoticeIndex(const cssPlayer& owner) {
    ScriptWorldServices& world = Scripting_World();
    const int tick = world.iUpdateTick();
    NoticeIndex* index = nullptr;
    for (NoticeIndex& known : g_NoticeIndexes.teams)
        if (known.iTeamId() == owner.iTeamId) index = &known;
    if (!index) {
        g_NoticeIndexes.pLastNone = nullptr;
        index = &g_NoticeIndexes.teams.emplace_back();
    }
    const bool current = index->bCurrent(tick, owner);
    // A current index of no entries (no teammate's reach alerts anything)
    // has nothing to follow: only a new build gives it entries.
    if (current && index->bHoldsNone()) return *index;
    const uint64_t motion = world.uBodyMotionStamp();
    const bool journalled = world.bMovesJournalled();
    if (!current) {
        // The journal keeps the moves of one tick: the first index built in a tick starts it over.
        if (journalled && (!g_NoticeIndexes.bJournalTick || g_NoticeIndexes.iJournalTick != tick)) {
            cssMoveJournal::rGet().vNewRound();
            g_NoticeIndexes.iJournalTick = tick;
            g_NoticeIndexes.bJournalTick = true;
        }
        index->vBuild(tick, owner, motion);
    } else {
        index->vFollow(motion, journalled);
    }
    return *index;
}

}  // namespace

namespace {
// What a run's findings stand on: the lists' and the teams' change counts,
// the player count and the help factor.
struct NoticeRunStamp {
    uint64_t uLists = 0, uTeams = 0;
    int iPlayers = 0;
    float fHelp = 0.0f;

    static NoticeRunStamp Now() {
        return {PlayerBodyList::uAllChanges(), PlayerTeamId::uChanges(), iNumPlayers, g_Simulation.fHelpFriendsFactor};
    }
    bool operator==(const NoticeRunStamp&) const = default;
};

// The open runs of notices and what they learnt: the teams (a bit per team
// id) whose index was current and held none at the moment of the stamp.
struct NoticeRun {
    int iDepth = 0;
    uint32_t uNoneTeams = 0;
    NoticeRunStamp stamp;
} g_NoticeRun;

// The teams a run keeps a bit for.
bool bRunTeam(int team) { return team >= 0 && team < 32; }

}  // namespace

void Runner_vForgetNoticeIndex() {
    g_NoticeIndexes.pLastNone = nullptr;
    g_NoticeIndexes.teams.clear();
    g_NoticeRun.uNoneTeams = 0;
}

void Runner_vCheckNotices(bool on) {
    g_NoticeIndexes.bCheck = on;
    g_NoticeIndexes.uChecked = g_NoticeIndexes.uDiffered = 0;
}
uint64_t Runner_uNoticesChecked() { return g_NoticeIndexes.uChecked; }
uint64_t Runner_uNoticesDiffered() { return g_NoticeIndexes.uDiffered; }

void Runner_vAlertTeamByWalk(cssBodyTransform* victim) {
    if (!victim) return;
    const cssPlayer* owner = pRunnerOwner(victim);
    if (!owner) return;
    RunnerServices& services = Runner_Services();
    vRunnerWalkTeam(*owner, [&](cssBodyTransform* body, float reach, uint32_t) {
        if (reach * reach > fRunnerDistance2(body->TranslationVector, victim->TranslationVector))
            services.vSetUnderAttack(body);
    });
}

namespace {
// Whether the index the last notice found holding none is the current one
// of the owner's team and still holds none: rRunnerNoticeIndex would give
// it back as it stands and the notice would alert nobody. Most notices of
// a tick ask this of the same team, so they go no further.
bool bRunnerAlertsNobody(const cssPlayer& owner) {
    const NoticeIndex* index = g_NoticeIndexes.pLastNone;
    if (!index || g_NoticeIndexes.bCheck) return false;
    return index->iTeamId() == owner.iTeamId && index->bHoldsNone() &&
           index->bCurrent(Scripting_World().iUpdateTick(), owner);
}

// Alerts the team of `owner` about a victim at `at` (see Runner_vAlertTeam).
__attribute__((noinline)) void vRunnerAlertTeamAtAll(const cssPlayer& owner, const D3DVECTOR& at) {
    RunnerServices& services = Runner_Services();
    NoticeIndex& index = rRunnerNoticeIndex(owner);
    g_NoticeIndexes.pLastNone = index.bHoldsNone() ? &index : nullptr;
    if (!g_NoticeIndexes.bCheck) {
        index.vQuery(at, [&](cssBodyTransform* body) { services.vSetUnderAttack(body); });
        return;
    }
    std::vector<cssBodyTransform*>& indexed = g_NoticeIndexes.indexed;
    std::vector<cssBodyTransform*>& walked = g_NoticeIndexes.walked;
    indexed.clear();
    walked.clear();
    index.vQuery(at, [&](cssBodyTransform* body) { indexed.push_back(body); });
    vRunnerWalkTeam(owner, [&](cssBodyTransform* body, float reach, uint32_t) {
        if (reach * reach > fRunnerDistance2(body->TranslationVector, at)) walked.push_back(body);
    });
    ++g_NoticeIndexes.uChecked;
    if (walked != indexed) ++g_NoticeIndexes.uDiffered;
    for (cssBodyTransform* body : indexed) services.vSetUnderAttack(body);
}

void vRunnerAlertTeamAt(const cssPlayer& owner, const D3DVECTOR& at) {
    if (!bRunnerAlertsNobody(owner)) vRunnerAlertTeamAtAll(owner, at);
}
}  // namespace

void Runner_vAlertTeam(cssBodyTransform* victim) {
    if (!victim) return;
    const cssPlayer* owner = pRunnerOwner(victim);
    if (!owner) return;
    const D3DVECTOR at = victim->TranslationVector;
    vRunnerAlertTeamAt(*owner, at);
}

namespace {
// Counts the attack on every watch that sees the victim (kept apart from
// the notice: most notices find no watch list at all).
__attribute__((noinline)) void vRunnerCountWatchedAttack(cssBodyTransform* victim);
}  // namespace

namespace {
// Within a run: the owner's team was found to alert nobody and nothing it
// was found by has changed since. (A team is kept only inside a run: the set
// is emptied as the outermost run begins and ends.)
bool bRunTeamAlertsNobody(const cssPlayer& owner) {
    const NoticeRun& run = g_NoticeRun;
    const int team = owner.iTeamId;
    if (!bRunTeam(team) || ((run.uNoneTeams >> team) & 1u) == 0) return false;
    return run.stamp == NoticeRunStamp::Now() && !g_NoticeIndexes.bCheck;
}

// Within a run, after the owner's team was alerted through its index: keeps
// whether that index (current now) holds none.
void vRunNoteTeam(const cssPlayer& owner) {
    NoticeRun& run = g_NoticeRun;
    const NoticeIndex* none = g_NoticeIndexes.pLastNone;
    const int team = owner.iTeamId;
    if (!none || none->iTeamId() != team || !bRunTeam(team)) return;
    const NoticeRunStamp now = NoticeRunStamp::Now();
    if (run.stamp != now) {
        run.uNoneTeams = 0;
        run.stamp = now;
    }
    run.uNoneTeams |= 1u << team;
}
}  // namespace

RunnerNoticeRun::RunnerNoticeRun() {
    if (g_NoticeRun.iDepth++ == 0) g_NoticeRun.uNoneTeams = 0;
}

RunnerNoticeRun::~RunnerNoticeRun() {
    if (--g_NoticeRun.iDepth == 0) g_NoticeRun.uNoneTeams = 0;
}

namespace {
// The team's alert of a notice, unless a run knows it alerts nobody (kept
// out of the notice: within a run most notices go no further than asking).
__attribute__((noinline)) void vRunnerAlertTeamOfNotice(const cssPlayer& owner, const D3DVECTOR& at) {
    vRunnerAlertTeamAt(owner, at);
    if (g_NoticeRun.iDepth > 0) vRunNoteTeam(owner);
}
}  // namespace

void vNotifyUnitAttacked(cssBodyTransform* victim) {
    if (!victim) return;
    // What the notice reads of the victim, read before anything is called:
    // a hit body is often cold, and these lie on different cache lines, so
    // they are fetched together instead of one after another.
    const D3DVECTOR at = victim->TranslationVector;
    const cssPlayer* owner = pRunnerOwner(victim);
    cssBodyTransform* formation = victim->pGetParent();
    Runner_Services().vSetUnderAttack(formation && bRunnerBigFormation(formation) ? formation : victim);
    if (owner && !bRunTeamAlertsNobody(*owner)) vRunnerAlertTeamOfNotice(*owner, at);
    if (AttackWatchList) vRunnerCountWatchedAttack(victim);
}

namespace {
void vRunnerCountWatchedAttack(cssBodyTransform* victim) {
    for (int i = 0; i <= AttackWatchList->iLast; ++i) {
        void* slot = AttackWatchList->ppData[i];
        if (slot == CSS_ARRAY_HOLE || !slot) continue;
        auto* watch = static_cast<stcAttackWatch*>(slot);
        if (watch->iPlayer != victim->iOwner || !bRunnerWatchSees(*watch, victim)) continue;
        ++watch->iPending;
        // The name copied as far as it fits, the rest of the buffer left as it was.
        const size_t length = strnlen(victim->acName, std::min(sizeof victim->acName, sizeof acAttackedUnit - 1));
        std::memcpy(acAttackedUnit, victim->acName, length);
        acAttackedUnit[length] = '\0';
    }
}
}  // namespace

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
