// What the world answers the trigger runner: the world's lists, the
// playable box, the movie script's state, the event-script folder, the
// scenario the world was built from, and what the bodies keep of alerts,
// sensors, cargo, stored ore, asteroid kinds and detection.
#include <cstdio>
#include <string>
#include <vector>

#include "game/behaviour/resourcecommands.h"
#include "game/bodies/aireactions.h"
#include "game/bodies/asteroid.h"
#include "game/bodies/body.h"
#include "game/bodies/computer.h"
#include "game/bodies/bodylisthook.h"
#include "game/bodies/doors.h"
#include "game/bodies/planets.h"
#include "game/players/player.h"
#include "game/players/playertable.h"
#include "game/scene/motion/missionservices.h"
#include "game/scripting/moviescript.h"
#include "game/shell/config/settings.h"
#include "game/tables/records.h"
#include "game/world/world.h"
#include "game/world/worldplayers.h"
#include "game/world/worldservices.h"
#include "platform/fs/fs.h"

bool WorldRunnerServices::bNetworkGame() { return qel::Installed<WorldGameState>::get().bNetworkGame(); }

// A screen fade or the letterbox on this computer (the runner lets it hold
// the system triggers back only outside a network game).
bool WorldRunnerServices::bFadeActive() { return qel::Installed<WorldFrameHooks>::get().bIsFadeActive(); }

bool WorldRunnerServices::bIsInPlayArea(const D3DVECTOR& at) {
    if (!g_PlayArea.bActive) return true;
    const D3DVECTOR& lo = g_PlayArea.rMin;
    const D3DVECTOR& hi = g_PlayArea.rMax;
    return at.x >= lo.x && at.x <= hi.x && at.y >= lo.y && at.y <= hi.y && at.z >= lo.z && at.z <= hi.z;
}

bool WorldRunnerServices::bBodyInPlayArea(cssBodyTransform* body) {
    return !body || bIsInPlayArea(body->TranslationVector);
}

void WorldRunnerServices::vGetWorldBodies(std::vector<cssBodyTransform*>& out) {
    out = cssBodyTransform::AllBodyTransforms();
}

uint64_t WorldRunnerServices::uWorldBodiesStamp() { return Bodies_uListChanges(); }

void WorldRunnerServices::vGetWorldAsteroids(std::vector<cssBodyTransform*>& out) {
    out.clear();
    for (cssBodyTransform* body : cssBodyTransform::AllBodyTransforms())
        if (body && body->iTransformType == TRANSFORMTYPE_ASTEROID) out.push_back(body);
}

bool WorldRunnerServices::bMovieScriptPlaying() { return g_pMovieScript != nullptr && g_pMovieScript->iState == 2; }

bool WorldRunnerServices::bEventScriptReadable(const char* name) {
    const std::string path = sPathInside(g_Settings.event_script_directory, name, "event script");
    if (path.empty() || qel::fs::isDirectory(path)) return false;
    FILE* file = qel::fs::open(path, "rb");
    if (!file) return false;
    std::fclose(file);
    return true;
}

const char* WorldRunnerServices::pcCurrentScenario() { return g_WorldStandinLog.lastScenario.c_str(); }

bool WorldRunnerServices::bHasLiveSun() { return prGetFirstLiveSun(pWorldBodyList) != nullptr; }

float WorldRunnerServices::fSunDamage() { return ::fSunDamage; }

// A unit type is armed when one of its weapon slots holds a weapon record.
bool WorldRunnerServices::bUnitArmed(cssBodyTransform* body) {
    const cssUnitType* type = body ? body->pUnitType : nullptr;
    if (!type) return false;
    for (const cssWeaponSlot& slot : type->aWeaponSlots)
        if (slot.pWeapon) return true;
    return false;
}

float WorldRunnerServices::fBuildQueueCost(cssBodyTransform* body) {
    float cost = 0.0f;
    cssBody* builder = body ? body->pBodyOrNull() : nullptr;
    if (builder && builder->pDoor)
        for (const BuildOrder& order : builder->pDoor->queue) cost += order.fCostSpent;
    return cost;
}

void WorldRunnerServices::vListBuildableDesigns(cssPlayer& player, std::vector<cssUnitType*>& out, int most) {
    out.assign(static_cast<size_t>(most > 0 ? most : 0) + 1, nullptr);
    const int n = most > 0 ? player.iListBuildableDesigns(out.data(), most, 0, -1) : 0;
    out.resize(static_cast<size_t>(n > 0 ? n : 0));
}

// The alert of an attacked unit: its computer's engagement timer (the value
// after the doctrine) becomes 1, which lets a neutral unit fight back while
// a hostile stays within reach. A body without a computer hears nothing.
void WorldRunnerServices::vSetUnderAttack(cssBodyTransform* body) {
    if (body && body->pComputer) body->pComputer->iUnused = 1;
}

// The second sensor's reach, as the reactions read it: a formation's
// largest among its members, 0 for a body without a second sensor.
float WorldRunnerServices::fSecondSensorRange(cssBodyTransform* body) { return fAISensor2Range(body); }

// What a cargo ship has on board (picked up and not yet dropped off).
float WorldRunnerServices::fCargoLoad(cssBodyTransform* body) { return Resource_fOnBoard(body); }

// A mining plant's stored ore is the ore its rock still holds, which the
// cargo ships pick up; every other body stores nothing (-1).
float WorldRunnerServices::fStoredAmount(cssBodyTransform* body) {
    if (!body) return -1.0f;
    const bool plant = body->iGetUnitType() == MINING_PLANT ||
                       (body->iTransformType == TRANSFORMTYPE_ASTEROID && body->iGetAsteroidState() == cssAsteroid::MINE);
    return plant ? Resource_fHeld(body) : -1.0f;
}

// An asteroid's kind (1 artifact, 2 resources, 3 mining plant, 4 base; 0 a
// plain rock); 0 for anything else.
int WorldRunnerServices::iAsteroidSubKind(cssBodyTransform* body) {
    if (!body || body->iTransformType != TRANSFORMTYPE_ASTEROID) return 0;
    const int kind = body->iGetAsteroidState();
    return kind > 0 ? kind : 0;
}

// Detected by a player: any detection bit of the player's team on the body
// (the players ask the same answer).
bool WorldRunnerServices::bDetectedBy(cssBodyTransform* body, int player) { return World_bDetectedBy(body, player); }
