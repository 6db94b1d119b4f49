// The unit state actions: CLOAK, DISABLE, SET INVINCIBILITY, SET COLLISION,
// NO KILLS, SET PERSISTANCE (IN ZONE), SET POWER UP IN ZONE, the radiation
// far from asteroids and REPAIR UNIT IN ZONE (DAMAGE UNIT IN ZONE is in
// zoneactions.cpp). None of them reads the trigger's owner flags; every one
// finishes in one execution.
#include <string>
#include <vector>

#include "game/bodies/body.h"
#include "game/bodies/bodykinds.h"
#include "game/bodies/bodyscript.h"
#include "game/bodies/bodytuning.h"
#include "game/bodies/computer.h"
#include "game/bodies/ship.h"
#include "game/bodies/subsystem.h"
#include "game/bodies/zone.h"
#include "game/foundation/profiler.h"
#include "game/players/player.h"
#include "game/scene/motion/collisions.h"
#include "game/scripting/scriptbodies.h"
#include "game/scripting/scriptunits.h"
#include "game/scripting/triggerclasses.h"
#include "game/scripting/triggerrunner.h"
#include "game/scripting/unitmatch.h"

namespace {

enum : int {
    kSectionCloak = 163,
    kSectionDamageFarForAsteroid = 173,
    kSectionDisable = 175,
    kSectionRepairUnitInZone = 195,
    kSectionSetCollision = 200,
    kSectionSetInvincibility = 204,
    kSectionSetPersist = 210,
    kSectionSetPersistInZone = 211,
    kSectionSetPowerUp = 212,
};

// Radiation spares a body with an asteroid this near (squared distance of
// the centres as the last collision pass listed it).
constexpr float kAsteroidShelter2 = 400000000.0f;

// The power-up bonus names, by number.
constexpr const char* kPowerUpNames[] = {
    "BONUS_SHIELD_RECHARGE", "BONUS_SHIELD_BLOCK",   "BONUS_ARMOR",         "BONUS_HULL",
    "BONUS_BEAM_REFIRE",     "BONUS_BEAM_DAMAGE",    "BONUS_BLASTER_REFIRE", "BONUS_BLASTER_DAMAGE",
    "BONUS_MISSILE_REFIRE",  "BONUS_MISSILE_DAMAGE", "BONUS_MINE_DAMAGE",    "BONUS_MAX_SPEED",
    "BONUS_MAX_THRUST",      "BONUS_MAX_ROT_SPEED",  "BONUS_MAX_ROT_THRUST", "BONUS_ACTIVE_SENSOR",
    "BONUS_PASSIVE_SENSOR",  "BONUS_ECM",            "BONUS_CARGO",          "BONUS_DEBRIS_HARVEST"};
constexpr int kPowerUpNameCount = static_cast<int>(sizeof kPowerUpNames / sizeof kPowerUpNames[0]);

// The player's ships, satellites and its team's bases, in that order.
std::vector<cssBodyTransform*> TeamUnits(int index) {
    std::vector<cssBodyTransform*> units;
    const cssPlayer* player = Script_pPlayer(index);
    if (!player) return units;
    for (const PlayerBodyList* list : {&player->prShips, &player->prSatellites, &player->prBases}) {
        const std::vector<cssBodyTransform*> part = Script_vLiving(*list);
        units.insert(units.end(), part.begin(), part.end());
    }
    return units;
}

// The player's satellites, then its ships (none for an index outside the table).
std::vector<cssBodyTransform*> OwnUnits(int index) {
    std::vector<cssBodyTransform*> units;
    const cssPlayer* player = Script_bPlayerIndex(index) ? Script_pPlayer(index) : nullptr;
    if (!player) return units;
    units = Script_vLiving(player->prSatellites);
    const std::vector<cssBodyTransform*> ships = Script_vLiving(player->prShips);
    units.insert(units.end(), ships.begin(), ships.end());
    return units;
}

const char* pcOnOff(int state) { return state ? "on" : "off"; }

// "   -Set Player "name"'s Unit "unit"" and the optional zone of SET
// INVINCIBILITY and SET COLLISION.
std::string sSetPlayerUnit(int player, const char* unit, const char* zone) {
    std::string text = "   -Set Player " + Script_sQuoted(Script_pcPlayerName(player, "NA")) + "'s Unit " +
                       Script_sQuoted(unit);
    if (zone && zone[0]) text += " (in Zone " + Script_sQuoted(zone) + ")";
    return text;
}

}  // namespace

// --- CLOAK, DISABLE -------------------------------------------------------------------------------

template <>
bool cssTableAction<cssCloakAction>::bExecute(const int*) {
    const ProfileSectionScope section(kSectionCloak);
    const auto& a = static_cast<const cssCloakAction&>(*this);
    if (Script_bNoneNamed(a.Unit, a.UnitParsed)) return true;
    for (cssBodyTransform* body : TeamUnits(a.Player))
        if (bMatchUnitSpecifier(body, a.Unit, a.UnitParsed)) cssBodySubSystem::vSetCloak(body, a.State != 0);
    return true;
}

template <>
const char* cssTableAction<cssCloakAction>::pcDescribe() {
    const auto& a = static_cast<const cssCloakAction&>(*this);
    return Script_pcDescribed("   -Set Player " + Script_sQuoted(Script_pcPlayerName(a.Player)) + "'s Unit " +
                              Script_sQuoted(a.Unit) + " Cloaking to Toggle\"" + pcOnOff(a.State) + "\"");
}

template <>
int cssTableAction<cssCloakAction>::iGetPlayer() {
    return static_cast<const cssCloakAction&>(*this).Player;
}

template <>
bool cssTableAction<cssDisableAction>::bExecute(const int*) {
    const ProfileSectionScope section(kSectionDisable);
    const auto& a = static_cast<const cssDisableAction&>(*this);
    if (Script_bNoneNamed(a.Unit, a.UnitParsed)) return true;
    for (cssBodyTransform* body : TeamUnits(a.Player))
        if (bMatchUnitSpecifier(body, a.Unit, a.UnitParsed) && body->pComputer) body->bSetDisabled(a.State, 0);
    return true;
}

template <>
const char* cssTableAction<cssDisableAction>::pcDescribe() {
    const auto& a = static_cast<const cssDisableAction&>(*this);
    return Script_pcDescribed("   -Set Player " + Script_sQuoted(Script_pcPlayerName(a.Player)) + "'s Unit " +
                              Script_sQuoted(a.Unit) + " is Disabled " + Script_sQuoted(Script_pcYesNo(a.State)));
}

template <>
int cssTableAction<cssDisableAction>::iGetPlayer() {
    return static_cast<const cssDisableAction&>(*this).Player;
}

// --- SET INVINCIBILITY, SET COLLISION ---------------------------------------------------------------

template <>
bool cssTableAction<cssSetInvincibilityAction>::bExecute(const int*) {
    const ProfileSectionScope section(kSectionSetInvincibility);
    const auto& a = static_cast<const cssSetInvincibilityAction&>(*this);
    if (Script_bNoneNamed(a.Unit, a.UnitParsed)) return true;
    const cssZone* zone = Script_pZoneNamed(a.Zone);
    // Read once: setting a body changes nothing of the action.
    const stcUnitSpecifier parsed = a.UnitParsed;
    const int state = a.State;
    auto set = [&](cssBodyTransform* body) {
        if (bMatchUnitSpecifier(body, a.Unit, parsed) && (!zone || bIsInZone(body, zone))) body->bIsInvincible = state;
    };
    // The player's own units first, then every body of the world whoever owns it.
    for (cssBodyTransform* body : OwnUnits(a.Player)) set(body);
    for (cssBodyTransform* body : Script_WorldBodiesFor(a.Unit, a.UnitParsed)) set(body);
    return true;
}

template <>
const char* cssTableAction<cssSetInvincibilityAction>::pcDescribe() {
    const auto& a = static_cast<const cssSetInvincibilityAction&>(*this);
    return Script_pcDescribed(sSetPlayerUnit(a.Player, a.Unit, a.Zone) + " Invincibility to Toggle " +
                              Script_sQuoted(pcOnOff(a.State)));
}

template <>
int cssTableAction<cssSetInvincibilityAction>::iGetPlayer() {
    return static_cast<const cssSetInvincibilityAction&>(*this).Player;
}

template <>
bool cssTableAction<cssSetCollisionAction>::bExecute(const int*) {
    const ProfileSectionScope section(kSectionSetCollision);
    const auto& a = static_cast<const cssSetCollisionAction&>(*this);
    if (Script_bNoneNamed(a.Unit, a.UnitParsed)) return true;
    const cssZone* zone = Script_pZoneNamed(a.Zone);
    const ScriptBodies walk =
        Script_bPlayerIndex(a.Player) ? ScriptBodies(OwnUnits(a.Player)) : Script_WorldBodiesFor(a.Unit, a.UnitParsed);
    for (cssBodyTransform* body : walk) {
        if (!bMatchUnitSpecifier(body, a.Unit, a.UnitParsed) || (zone && !bIsInZone(body, zone))) continue;
        body->IsCollidable = a.State;
        body->pContacts = nullptr;
        body->vClearProximities();
    }
    return true;
}

template <>
const char* cssTableAction<cssSetCollisionAction>::pcDescribe() {
    const auto& a = static_cast<const cssSetCollisionAction&>(*this);
    return Script_pcDescribed(sSetPlayerUnit(a.Player, a.Unit, a.Zone) + " Collisions are set to Toggle " +
                              Script_sQuoted(pcOnOff(a.State)));
}

template <>
int cssTableAction<cssSetCollisionAction>::iGetPlayer() {
    return static_cast<const cssSetCollisionAction&>(*this).Player;
}

// --- NO KILLS -------------------------------------------------------------------------------------------

template <>
bool cssTableAction<cssNoKillAction>::bExecute(const int*) {
    g_BodyTuning.bNoKills = static_cast<const cssNoKillAction&>(*this).iState;
    return true;
}

template <>
const char* cssTableAction<cssNoKillAction>::pcDescribe() {
    const auto& a = static_cast<const cssNoKillAction&>(*this);
    return Script_pcDescribed("   -Turn Kills to State " + Script_sQuoted(pcOnOff(a.iState)));
}

// --- SET PERSISTANCE (IN ZONE) ------------------------------------------------------------------------

template <>
bool cssTableAction<cssSetPersistAction>::bExecute(const int*) {
    const ProfileSectionScope section(kSectionSetPersist);
    const auto& a = static_cast<const cssSetPersistAction&>(*this);
    const cssPlayer* player = Script_pPlayer(a.Player);
    if (!player || Script_bNoneNamed(a.Unit, a.UnitParsed)) return true;
    // Read once: setting a ship changes nothing of the action.
    const stcUnitSpecifier parsed = a.UnitParsed;
    const int persist = a.bPersist;
    for (cssBodyTransform* body : Script_vLiving(player->prShips))
        if (body->iTransformType == TRANSFORMTYPE_SHIP && bMatchUnitSpecifier(body, a.Unit, parsed))
            static_cast<cssShip*>(body)->bPersistant = persist;
    return true;
}

template <>
const char* cssTableAction<cssSetPersistAction>::pcDescribe() {
    const auto& a = static_cast<const cssSetPersistAction&>(*this);
    return Script_pcDescribed("   -Player " + Script_sQuoted(Script_pcPlayerName(a.Player)) + "'s Unit " +
                              Script_sQuoted(a.Unit) + " Is Persistant " + Script_sQuoted(Script_pcYesNo(a.bPersist)));
}

template <>
int cssTableAction<cssSetPersistAction>::iGetPlayer() {
    return static_cast<const cssSetPersistAction&>(*this).Player;
}

template <>
bool cssTableAction<cssSetPersistInZoneAction>::bExecute(const int*) {
    const ProfileSectionScope section(kSectionSetPersistInZone);
    const auto& a = static_cast<const cssSetPersistInZoneAction&>(*this);
    const cssPlayer* player = Script_pPlayer(a.Player);
    const cssZone* zone = Script_pZoneNamed(a.Zone);
    if (!player || !zone || Script_bNoneNamed(a.Unit, a.UnitParsed)) return true;
    // Setting a ship's persistence moves nothing: the zone is read once.
    const ZonePointTest inside(*zone);
    int count = 0;
    // Read once: setting a ship changes nothing of the action.
    const stcUnitSpecifier parsed = a.UnitParsed;
    const int persist = a.bPersist, most = a.iMax;
    // Sets one ship; true when the most to set is reached.
    auto set = [&](cssBodyTransform* ship) {
        static_cast<cssShip*>(ship)->bPersistant = persist;
        return most != 0 && ++count >= most;
    };
    for (cssBodyTransform* body : Script_vLiving(player->prShips)) {
        if (body->iTransformType != TRANSFORMTYPE_SHIP || !bMatchUnitSpecifier(body, a.Unit, parsed) ||
            !inside.bHoldsBody(body))
            continue;
        if (set(body)) return true;
        // A ship of a special formation takes its formation's ships along
        // (itself among them).
        if (!body->pComputer || !cssBodyTransform::bIsInSpecialFormation(body)) continue;
        cssBodyTransform* formation = body->pGetParent();
        for (int i = 0; formation && i < kScriptMaxBodies; ++i) {
            cssBodyTransform* member = formation->pGetMemberAt(i);
            if (!member) break;
            if (member->iTransformType == TRANSFORMTYPE_SHIP && set(member)) return true;
        }
    }
    return true;
}

template <>
const char* cssTableAction<cssSetPersistInZoneAction>::pcDescribe() {
    const auto& a = static_cast<const cssSetPersistInZoneAction&>(*this);
    return Script_pcDescribed("   -Player " + Script_sQuoted(Script_pcPlayerName(a.Player)) + "'s Unit " +
                              Script_sQuoted(a.Unit) + " in Zone " + Script_sQuoted(a.Zone) + " Is Persistant " +
                              Script_sQuoted(Script_pcYesNo(a.bPersist)) + " To Maximum " + Script_sQuoted(a.iMax) +
                              " ( 0 for all )");
}

template <>
int cssTableAction<cssSetPersistInZoneAction>::iGetPlayer() {
    return static_cast<const cssSetPersistInZoneAction&>(*this).Player;
}

// --- SET POWER UP IN ZONE ------------------------------------------------------------------------------

template <>
bool cssTableAction<cssSetPowerUpInZoneAction>::bExecute(const int*) {
    const ProfileSectionScope section(kSectionSetPowerUp);
    const auto& a = static_cast<const cssSetPowerUpInZoneAction&>(*this);
    const cssZone* zone = Script_pZoneOrSunZone(a.Zone);
    if (!zone || a.iType < 0 || a.iType >= kBonusMax) return true;
    Script_vWalkZoneStill(*zone, [&](cssBodyTransform* body) {
        if (body->iOwner == -1 || !body->pComputer) return;
        float& bonus = body->pComputer->afPowerUpBonus[a.iType];
        if (a.fPowerUp > bonus) bonus = a.fPowerUp;
    });
    return true;
}

template <>
const char* cssTableAction<cssSetPowerUpInZoneAction>::pcDescribe() {
    const auto& a = static_cast<const cssSetPowerUpInZoneAction&>(*this);
    const char* name = a.iType >= 0 && a.iType < kPowerUpNameCount ? kPowerUpNames[a.iType] : "";
    return Script_pcDescribed("   -Zone " + Script_sQuoted(a.Zone) + " sets Powerup " + Script_sQuoted(name) +
                              " to Factor \"" + Script_sFloat(a.fPowerUp));
}

// --- Radiation far from asteroids ----------------------------------------------------------------------

namespace {
// The body's proximity list of the last collision pass holds an asteroid
// near enough to shelter it.
bool bShelteredByAsteroid(const cssBodyTransform* body) {
    // No list at all (nothing near it in the last pass): the walk would find
    // nothing, and the copy of the pass's records is not looked at.
    if (!body->bHasProximities()) return false;
    ProximityWalk walk(*body);
    stcProximityItem items[32];
    for (int n = walk.iNext(items, 32); n > 0; n = walk.iNext(items, 32))
        for (int i = 0; i < n; ++i)
            if (items[i].prOther && items[i].prOther->iTransformType == TRANSFORMTYPE_ASTEROID &&
                items[i].fDist2 <= kAsteroidShelter2)
                return true;
    return false;
}
}  // namespace

template <>
bool cssTableAction<cssDamageFarForAsteroidAction>::bExecute(const int*) {
    const ProfileSectionScope section(kSectionDamageFarForAsteroid);
    const auto& a = static_cast<const cssDamageFarForAsteroidAction&>(*this);
    if (g_BodyTuning.bInvincible) return true;
    // Every hit of the walk notices the scripts: one run of notices.
    const RunnerNoticeRun notices;
    // A hit of no damage from nothing does no more than notice the scripts
    // (the damage road's own first step), so the walk tells them itself.
    BodyScriptHooks* noticeOnly = a.Damage == 0.0f ? &Body_Script() : nullptr;
    for (cssBodyTransform* body : Script_WorldBodies()) {
        if (body->bIsInvincible || (a.Formula && Script_bSolarShielded(body))) continue;
        if (bShelteredByAsteroid(body)) continue;
        if (noticeOnly)
            noticeOnly->vNotifyUnitAttacked(body);
        else
            body->bTakeDamage(a.Damage, nullptr, 1, 1);
    }
    return true;
}

template <>
const char* cssTableAction<cssDamageFarForAsteroidAction>::pcDescribe() {
    const auto& a = static_cast<const cssDamageFarForAsteroidAction&>(*this);
    return Script_pcDescribed("   -Radiation Does " + Script_sQuoted(Script_sFloat(a.Damage)) +
                              " Damage, Solar Shields Affected " + Script_sQuoted(a.Formula ? "no" : "yes"));
}

// --- REPAIR UNIT IN ZONE --------------------------------------------------------------------------------

template <>
bool cssTableAction<cssRepairUnitInZoneAction>::bExecute(const int*) {
    const ProfileSectionScope section(kSectionRepairUnitInZone);
    const auto& a = static_cast<const cssRepairUnitInZoneAction&>(*this);
    const cssZone* zone = Script_pZoneOrSunZone(a.Zone);
    if (!zone || zone->bDestroyed) return true;
    const float R = Script_fZoneRadius(zone);
    const cssBodyTransform* centre = zone->pGetAttachedObject();
    float r0 = centre ? centre->fRadiusMax : 0.0f;
    // A zone as large as the body it follows gives no finite factor: taken
    // as the damage takes it.
    if (r0 == R) r0 = R - 1.0f;
    Script_vWalkZoneStill(*zone, [&](cssBodyTransform* body) {
        if (body->iOwner == -1 || body->frameStats.empty()) return;
        float amount = a.Repair;
        if (a.Formula) {
            const float f = Script_fZoneFactor(zone, body, R, r0);
            amount = a.Repair * f * f;
        }
        float& hull = body->frameStats[0].Hull;
        hull += amount;
        const float full = body->fMaxHull();
        if (hull > full) hull = full;
    });
    return true;
}

template <>
const char* cssTableAction<cssRepairUnitInZoneAction>::pcDescribe() {
    const auto& a = static_cast<const cssRepairUnitInZoneAction&>(*this);
    return Script_pcDescribed("   -Zone " + Script_sQuoted(a.Zone) + " Repairs " +
                              Script_sQuoted(Script_sFloat(a.Repair)) + " Formula " +
                              Script_sQuoted(Script_pcYesNo(a.Formula)));
}
