// The computer player's steps that are built apart from its planning tick:
// sightings and threat response, build selection and the body searches.
// Until sightings and build selection land, the tick calls these: they see
// nothing, build nothing and value every design alike, and the searches
// answer from the players' search functions.
#include "game/bodies/body.h"
#include "game/bodies/doors.h"
#include "game/players/nearestbase.h"
#include "game/players/player.h"

// Sightings and threat response

void cssPlayer::vAISightingsTick(cssUnitType*) {}

// Build selection

float cssPlayer::fAIUpgradeSelection(float, int*) { return 0.0f; }
float cssPlayer::fAIHeroBuild(cssBodyTransform*, float) { return 0.0f; }
float cssPlayer::fAIEconomyBuild(cssUnitType**, cssBodyTransform*, float, int*) { return 0.0f; }
float cssPlayer::fAISupportBuild(cssUnitType**, cssBodyTransform*, float, int*) { return 0.0f; }
float cssPlayer::fAICombatBuild(cssUnitType**, cssBodyTransform*, float, int*) { return 0.0f; }
float cssPlayer::fAISatelliteBuild(cssUnitType**, cssBodyTransform*, float) { return 0.0f; }
float cssPlayer::fAIDesignValue(const cssUnitType*) { return 1.0f; }

// Body searches

cssBodyTransform* cssPlayer::prFindNearestBody(const cssBodyTransform* reference, int kind, int unitType,
                                               int restrict) {
    return Players_prFindNearestBody(reference, kind, unitType, restrict != 0);
}

// The next body of the player's with an interior after the current body,
// alive and finished, wrapping round once; null after a full round.
cssBodyTransform* cssPlayer::prNextHabitat() {
    const int n = static_cast<int>(prBodyTransforms.size());
    if (n == 0) return nullptr;
    int start = 0;
    if (cssBodyTransform* current = prGetCurrentBody())
        for (int i = 0; i < n; ++i)
            if (prBodyTransforms[static_cast<size_t>(i)].pGet() == current) {
                start = i + 1;
                break;
            }
    for (int k = 0; k < n; ++k) {
        cssBodyTransform* b = prBodyTransforms[static_cast<size_t>((start + k) % n)].pGet();
        if (!bLivingBody(b)) continue;
        const cssBody* body = b->pBodyOrNull();
        if (!body || !body->pDoor || body->pDoor->iInteriorCount() == 0) continue;
        if (b->pComputer && b->pComputer->fUpgradeProgress < 1.0f) continue;
        if (b->iGetAsteroidState() == 3 || b->iGetUnitType() == 41) continue;
        return b;
    }
    return nullptr;
}
