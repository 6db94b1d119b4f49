// The computer player's research: which item to start next, and how its free
// support units are shared out between research and spies.
#include <algorithm>
#include <cmath>

#include "game/foundation/profiler.h"
#include "game/foundation/qelerror.h"
#include "game/players/personality.h"
#include "game/players/player.h"
#include "game/players/playertable.h"
#include "game/shell/config/game_options.h"
#include "game/tables/research.h"
#include "game/tables/records.h"

namespace {

constexpr int kProfileResearch = 67;  // the profiler's "Research" under "AI"
constexpr int kListCapacity = 101;  // at most 100 items and the closing null
constexpr int kBonusManpower = 21;  // the technology bonus that adds support units
// This column and the next lie just past the 49 unit type columns (0 to 48) of a plan row. They
// index the row directly, because iWanted answers 0 for anything beyond column 48.
constexpr int kPlanResearch = 49;
constexpr int kPlanSpies = 50;
constexpr int kPlannedTypes = 49;   // unit type ids 49..97

// The wanted units of a unit type id at a level; 0 for a type the plan has
// no entry for.
int iWanted(const stcAIState& ai, int level, int type) {
    const int i = type - kManPlanFirstType;
    return i >= 0 && i < kPlannedTypes ? ai.aiWantedUnits[level][i] : 0;
}

}  // namespace

// The result, 0 to 3, picks the row of aiWantedUnits. Each threshold belongs to the higher level:
// 99 units give 1, 100 give 2.
int cssPlayer::iAIManpowerLevel() {
    const int x = iGetUsedSupportUnits() + iResearchUnits + iSpyUnits;
    return x < 50 ? 0 : x < 100 ? 1 : x < 150 ? 2 : 3;
}

// Scores an item by what it unlocks, its cost, time and bonuses, then adds the scores of its
// followers recursively.
float cssPlayer::fScoreResearch(const cssResearchNode* item, int depth) {
    const AIPersonality* p = prPersonality;
    const stcAIState* ai = prAIState.get();
    if (!item || !p || !ai) return 0.0f;
    // The depth limit ends the recursion; with iResearchLevel 1 only the item itself is scored. A
    // follower refused here also cuts off everything behind it. Free items must stop here because
    // the cost is a divisor below.
    if (depth >= p->iResearchLevel || !item->bResearchable || item->bResearched || item->COST_RESEARCH == 0.0f)
        return 0.0f;
    const int level = iAIManpowerLevel();
    float v = 10000.0f;
    bool counted = false;
    // Stays true only if at least one design was unwanted and none counted; the first counted
    // design clears it for good.
    bool blocked = false;
    for (const cssUnitType* design : item->apUnlocks) {
        const cssFrameStats* frame = design ? design->pFrame : nullptr;
        if (!frame) continue;
        const int t = frame->iSpecType;
        const int k = frame->iType;
        if (t > 48) {
            // Types 52 and 53 share the plan entry of 52, and 57 to 59 that of 57. Types up to 48
            // and 71 to 74 count whatever the plan says.
            if (t == 52 || t == 53) {
                if (iWanted(*ai, level, 52) == 0) {
                    if (!counted) {
                        v = 0.0f;
                        blocked = true;
                    }
                    continue;
                }
            } else if (t == 57 || t == 58 || t == 59) {
                if (iWanted(*ai, level, 57) == 0) {
                    v = 0.0f;
                    if (!counted) blocked = true;
                    continue;
                }
            } else if ((t < 71 || t > 74) && iWanted(*ai, level, t) == 0) {
                v = 0.0f;
                if (!counted) blocked = true;
                continue;
            }
        }
        counted = true;
        blocked = false;
        // The integer division comes first, so types count in steps of ten: 57 gives 5000, and a
        // type below 10 adds nothing.
        const float w = static_cast<float>((t / 10) * 1000);
        const float f = k == 2 || k == 3 || k == 4 ? 2.0f * p->fResearchCombatFactor : 1.5f * p->fResearchSupportFactor;
        v += w * f;
    }
    // A blocked item has no value of its own, bonuses included, but still passes on its followers'
    // scores.
    if (!blocked) {
        v = v / (p->fResearchCostFactor * item->COST_RESEARCH) / (p->fResearchTimeFactor * item->TIME_RESEARCH);
        for (int i = 0; i < kResearchBonusCount; ++i) {
            const float bonus = item->afBonus[i];
            if (bonus == 0.0f) continue;
            if (i == kBonusManpower) {
                // Avoids dividing by zero when no unit is free. With others 40, c 5, 15 units
                // assigned, factor 1 and depth 0, the bonus adds 40 / 5 / 20 = 0.4.
                int c = iGetFreeSupportUnits();
                if (c == 0) c = 1;
                const int others = iSupportUnits + iBonusSU + static_cast<int>(bonus) - iSpyUnits - iResearchUnits;
                v += static_cast<float>(others) / static_cast<float>(c) * p->fResearchBonusFactor /
                     static_cast<float>(iResearchUnits + iSpyUnits + c) / static_cast<float>(depth + 1);
            } else {
                v += p->fResearchBonusFactor / 100.0f;
            }
        }
        // Divides by 1, 26, 51 and so on by depth. Followers are added afterwards, since each has
        // already been damped for its own depth.
        v = v / static_cast<float>(25 * depth + 1);
    }
    for (const cssResearchNode* follower : item->apFollowers) v += fScoreResearch(follower, depth + 1);
    return v;
}

void cssPlayer::vAIResearch(float spendable) {
    ProfileSectionScope section(kProfileResearch);
    if (prCurrentResearch || !prPersonality) return;
    cssResearchNode* list[kListCapacity];
    const int n = iListAvailableResearch(list, kListCapacity, 1);
    cssResearchNode* best = nullptr;
    float bestScore = 0.0f;
    for (int i = 0; i < n; ++i) {
        const float s = std::fabs(fScoreResearch(list[i], 0));
        // The strict comparison keeps the earlier item on a tie and never picks one that scores 0.
        if (s > bestScore) {
            bestScore = s;
            best = list[i];
        }
    }
    if (!best) return;
    int members = 1;
    if (g_pGameOptions->flag_shared_ressources)
        for (int i = 0; i < iNumPlayers; ++i) {
            const cssPlayer* other = aprPlayers[i];
            if (other && other != this && other->iTeamId == iTeamId && other->iVictoryState == 0) ++members;
        }
    // The padding is held back once per counted team member: with 3 members, padding 50 and cost
    // 200, research starts from 350 spendable.
    if (static_cast<float>(members) * prPersonality->fResearchPadding + best->COST_RESEARCH > spendable) return;
    if (bStartResearch(best, 1) && qel::Installed<DebugSwitches>::get().print_on_ai_res)
        PrintAIRes("%s - %s", best->acName, acPlayerName);
}

void cssPlayer::vAISetResearchAndSpies() {
    stcAIState* ai = prAIState.get();
    if (!ai) return;
    // Only the research and spy units change below: the bodies' support
    // units are summed once.
    SupportSumsHold hold(*this);
    const int maxR = iGetMaxResearchUnits();
    const int maxS = iGetMaxSpyUnits();
    // Read before any assignment, since the level depends on the research and spy units rewritten
    // below.
    const int level = iAIManpowerLevel();
    const int wantedR = ai->aiWantedUnits[level][kPlanResearch];
    const int wantedS = ai->aiWantedUnits[level][kPlanSpies];
    auto bound = [](int v, int cap) { return std::min(std::max(v, 0), cap); };

    int free = iGetFreeSupportUnits();
    // Takes half the free units but leaves at least five: 20 free give 10, 8 give 3, if maxR
    // allows. Small results become 1, which the bounds below can still cut to 0.
    int r = std::min({free / 2, maxR, free - 5});
    if (r < 2) r = 1;
    r = bound(std::min(r, free + iResearchUnits), maxR);
    iResearchUnits = r;

    // Read again because the research count has just changed; spies draw on what is left.
    free = iGetFreeSupportUnits();
    int s = std::max(wantedS, 0);
    s = bound(std::min(s, free + iSpyUnits), maxS);
    iSpyUnits = s;

    // Second pass, after the spies took their share: research may grow towards the plan from its
    // own units plus the free ones. With wantedR 12, r 1 and 15 free, it gets min(12, 8, 11) = 8.
    if (r < wantedR) {
        free = iGetFreeSupportUnits();
        int r2 = std::min({wantedR, (r + free) / 2, r + free - 5});
        if (r2 < 2) r2 = 1;
        iResearchUnits = bound(std::min(r2, free + r), maxR);
    }
    // Overrides the minimum of 1 from the first pass when the plan wants no research.
    if (wantedR == 0) iResearchUnits = 0;
    if (s < wantedS) {
        free = iGetFreeSupportUnits();
        int v = std::max(std::min(wantedS, free), 0);
        iSpyUnits = bound(std::min(v, free + s), maxS);
    }
}
