// The players' side of the seams with the world, the frame and the editors
// (seams.h): what exists of the players today, reached by index.

#include "game/players/seams.h"

#include "game/players/groupattack.h"
#include "game/players/personality.h"
#include "game/players/playerservices.h"
#include "game/players/playertable.h"
#include "platform/base/installed.h"

namespace {

// The players every walk sees: 0..iNumPlayers-1, within the table.
int iSeamPlayerCount() { return iNumPlayers < 0 ? 0 : (iNumPlayers > kMaxPlayers ? kMaxPlayers : iNumPlayers); }

}  // namespace

void Players_vRunUpdates() {
    PlanningWatch& watch = qel::Installed<PlanningWatch>::get();
    watch.vBegin();
    for (int j = 0; j < iSeamPlayerCount(); ++j)
        if (cssPlayer* p = aprPlayers[j]) p->vUpdate();
    watch.vEnd();
}

void Players_vDistributeGroupAttack(int owner, const std::vector<cssBodyTransform*>& attackers,
                                    const std::vector<cssBodyTransform*>& targets, int missionFlag) {
    static const float kNoDoctrines[kGroupAttackDoctrines] = {};
    const cssPlayer* p = Players_prPlayer(owner);
    vDistributeGroupAttack(attackers, targets, missionFlag, p ? p->afGroupAttackValue : kNoDoctrines);
}

cssPlayer* Players_prPlayer(int index) {
    return index >= 0 && index < iSeamPlayerCount() ? aprPlayers[index] : nullptr;
}

bool Players_bSetPersonality(int player, int type) {
    cssPlayer* p = Players_prPlayer(player);
    if (!p || type < 0 || type >= kPersonalityTypes) return false;
    p->iPlayerDoctrine = type;
    p->prPersonality = Players_Services().pGetPersonality(type);
    return true;
}
