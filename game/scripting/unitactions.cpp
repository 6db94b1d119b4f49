// The unit creation and removal actions: CREATE UNIT (with or without a
// name for the new units) puts units of a named type into play in a row,
// REMOVE UNIT (AT) takes ships and satellites out without a loss, KILL UNIT
// (AT) and EXPLODE BODY destroy them as if they were shot down, and STEAL
// UNIT hands them to another player. None of them reads the trigger's
// owner flags. Walks over lists that the actions change walk snapshots.
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <strings.h>
#include <vector>

#include "game/bodies/asteroid.h"
#include "game/bodies/body.h"
#include "game/bodies/satellite.h"
#include "game/bodies/ship.h"
#include "game/bodies/zone.h"
#include "game/foundation/profiler.h"
#include "game/players/player.h"
#include "game/players/playerservices.h"
#include "game/players/race.h"
#include "game/scripting/scriptbodies.h"
#include "game/scripting/scriptunits.h"
#include "game/scripting/triggerclasses.h"
#include "game/scripting/unitindex.h"
#include "game/scripting/unitmatch.h"
#include "game/tables/combat.h"
#include "game/tables/records.h"
#include "game/tables/tables.h"

namespace {

// The ids under which the actions report their running time. Each bExecute below opens a
// ProfileSectionScope with its own id as its first statement, so the early returns are measured as
// well. A new action needs its own entry here.
enum : int {
    kSectionExplodeBody = 166,
    kSectionCreateUnit = 169,
    kSectionCreateUnitEx = 170,
    kSectionKillUnit = 179,
    kSectionKillUnitAt = 180,
    kSectionRemoveUnit = 193,
    kSectionRemoveUnitAt = 194,
    kSectionSteal = 218,
};

// The most units one execution of a create action makes: a scenario's
// count is not trusted to be sane.
constexpr int kMostCreatedUnits = kScriptMaxBodies;

// The unit's body model: the type's bound model.
std::shared_ptr<cssBodyModel> pCreatedUnitModel(const cssUnitType* type) {
    // Both the lookup and the name come from the type, and pModel is dereferenced without a test
    // here. bCreateUnits keeps types with an unbound model away, and another caller would have to
    // do the same.
    std::shared_ptr<cssBodyModel> model = cssBodyModel::FromModel(*type->pModel, type->acModelName);
    // When the lookup finds nothing, an empty model that carries only the type's name stands in,
    // so the result is never null and checks on the model name still have a name to read.
    if (!model) {
        model = std::make_shared<cssBodyModel>();
        model->name = type->acModelName;
    }
    return model;
}

// One new unit of the type for the player at the place, by its type number:
// space ports and research bases are satellites, mining plants and bases
// asteroids taken as bases, everything else a ship turned by `angles`.
cssBodyTransform* pCreateUnitBody(cssUnitType* type, cssPlayer& player, const D3DVECTOR& at, const D3DVECTOR& angles) {
    const std::shared_ptr<cssBodyModel> model = pCreatedUnitModel(type);
    const D3DVECTOR ahead(0.0f, 0.0f, 1.0f), none(0.0f, 0.0f, 0.0f), unit(1.0f, 1.0f, 1.0f);
    // pFrame must not be null here; bCreateUnits has tested it before the first unit is made.
    const int id = type->pFrame->iSpecType;
    cssBodyTransform* body = nullptr;
    // The order of the tests decides the class of the body: two exact type numbers for satellites,
    // then a closed range for bases, then ships as the remainder. The range test relies on the
    // constants from MINING_PLANT to BASE3 being numbered in one run, so a type number placed
    // between them would become an asteroid.
    if (id == SPACEPORT || id == RESEARCH_BASE) {
        body = new cssSatellite(model.get(), type, player.iPlayerId, at, ahead, none, &unit);
    } else if (id >= MINING_PLANT && id <= BASE3) {
        // Unlike the two other constructors, this one takes no player number, so owner, team and
        // race are filled in by hand. They have to be set before bCreateUnits adds the body to the
        // player.
        auto* rock = new cssAsteroid(model.get(), type, at, none, &unit, nullptr);
        rock->iOwner = player.iPlayerId;
        rock->iTeamId = player.iTeamId;
        rock->iRaceId = player.iRaceId;
        rock->iAsteroidClass = cssAsteroid::BASE;
        // Only an owner number that is a valid player index counts towards the bases built. The
        // count goes up once per body, so a row of three bases adds 3.
        if (Script_bPlayerIndex(rock->iOwner)) player.basesBuilt += 1;
        body = rock;
    } else {
        auto* ship = new cssShip(model.get(), type, player.iPlayerId, at, ahead, 1, 1);
        // The ship is constructed looking ahead and turned afterwards. The old angles get the same
        // value as the current ones, so the two do not differ on a new ship, and the matrix is
        // rebuilt only after the angles are in place. Satellites and asteroids ignore `angles`.
        ship->RotationVector = angles;
        ship->rAnglesOld = angles;
        ship->vUpdRotationMatrix();
        // Only the first five letters of the model name count, and case does not matter: "Ghost2"
        // and "GHOST" get a trail, "myghost" does not. The ship owns the trail, and the trail
        // points back at its ship without owning it.
        if (strncasecmp(ship->model.name.c_str(), "ghost", 5) == 0) {
            ship->prSpermy = std::make_unique<cssParticleTrail>();
            ship->prSpermy->pBody = ship;
        }
        body = ship;
    }
    // Done once for all three kinds, after the body is complete and before the caller puts it into
    // the player's lists.
    Players_bGiveModelInstance(body, type);
    return body;
}

// Both create actions: `spacing` radii of the last unit between units,
// every unit named `name` when it is not null. False while the type's model
// is not bound (the action runs again).
bool bCreateUnits(const char* unitText, D3DVECTOR& location, const D3DVECTOR& angles, int playerIndex, int number,
                  float spacing, const char* name) {
    cssUnitType* type = Script_pRaceUnitType(unitText);
    // True means the action is finished, even if nothing was made: an unknown type, a type without
    // a frame or an invalid player would not get better by waiting. Only the unbound model asks
    // for another run, and it is tested before any unit exists, so a repeated run leaves no
    // half-finished row behind.
    if (!type || !type->pFrame) return true;
    if (!type->pModel) return false;
    cssPlayer* player = Script_bPlayerIndex(playerIndex) ? Script_pPlayer(playerIndex) : nullptr;
    if (!player) return true;
    // Zero before the first unit, so that one stands exactly at the given location.
    float radius = 0.0f;
    // The limit only works upwards; a count of zero or less passes through and the loop below
    // makes nothing.
    const int count = number < kMostCreatedUnits ? number : kMostCreatedUnits;
    for (int i = 0; i < count; ++i) {
        // The row grows along x only. With a spacing of 4 and units of radius 10, a start at x =
        // 100 gives 100, 140 and 180. The location is a reference to the action's own field, so
        // the moved x remains there after the call.
        location.x += spacing * radius;
        cssBodyTransform* body = pCreateUnitBody(type, *player, location, angles);
        // The radius is known only once the body exists, so it sets the distance to the next unit,
        // not to the previous one.
        radius = body->fRadiusMax;
        player->vAddBodyTransform(body);
        body->bSetPowerLevel(body, 0.05f, 1);
        if (name) {
            // A name longer than the body's buffer is cut to fit and still ends in a zero. All
            // units of the row get the same name, so it does not single out one of them.
            std::snprintf(body->acName, sizeof body->acName, "%s", name);
            // The unit index is told after the new name is in place, once for each renamed unit.
            UnitIndex_vNoteRenamed();
        }
    }
    return true;
}

std::string sCreateText(const char* unit, const D3DVECTOR& at, const D3DVECTOR& ori, int player, int number) {
    return "   -Create Number " + Script_sQuoted(number) + " Unittype " + Script_sQuoted(unit) + " at Location " +
           Script_sQuoted(Script_sVector(at.x, at.y, at.z)) + " with Orientation " +
           Script_sQuoted(Script_sVector(ori.x, ori.y, ori.z)) + " Owned by Player " +
           Script_sQuoted(Script_pcPlayerName(player));
}

// The quotes are part of the result, so callers append it as it is, without Script_sQuoted.
std::string sDebris(int debris) { return debris ? "\"yes\"" : "\"no\""; }

// The bodies of a player list that match, first of all (all: every one).
template <class Each>
void vEachMatching(const PlayerBodyList& list, const char* text, const stcUnitSpecifier& parsed, Each&& each) {
    // Tested before the list is walked, so a specifier that names nothing costs no copy of the
    // living bodies.
    if (Script_bNoneNamed(text, parsed)) return;
    // `each` sees matching bodies only and steers the walk by its result: true ends it, false goes
    // on to the next body.
    for (cssBodyTransform* body : Script_vLiving(list))
        if (bMatchUnitSpecifier(body, text, parsed) && each(body)) return;
}

}  // namespace

// --- CREATE UNIT ------------------------------------------------------------------------------------

template <>
bool cssTableAction<cssCreateUnitAction>::bExecute(const int*) {
    const ProfileSectionScope section(kSectionCreateUnit);
    auto& a = static_cast<cssCreateUnitAction&>(*this);
    // Four radii between centres, so units of radius 10 stand 40 apart. The null name leaves the
    // names of the new bodies alone.
    return bCreateUnits(a.Unit, a.location, a.ori, a.Player, a.iNumber, 4.0f, nullptr);
}

template <>
const char* cssTableAction<cssCreateUnitAction>::pcDescribe() {
    const auto& a = static_cast<const cssCreateUnitAction&>(*this);
    return Script_pcDescribed(sCreateText(a.Unit, a.location, a.ori, a.Player, a.iNumber));
}

template <>
int cssTableAction<cssCreateUnitAction>::iGetPlayer() {
    return static_cast<const cssCreateUnitAction&>(*this).Player;
}

template <>
bool cssTableAction<cssCreateUnitActionEx>::bExecute(const int*) {
    const ProfileSectionScope section(kSectionCreateUnitEx);
    auto& a = static_cast<cssCreateUnitActionEx&>(*this);
    // Twice the spacing of the action without a name: units of radius 10 stand 80 apart.
    return bCreateUnits(a.Unit, a.location, a.ori, a.Player, a.iNumber, 8.0f, a.acName);
}

template <>
const char* cssTableAction<cssCreateUnitActionEx>::pcDescribe() {
    const auto& a = static_cast<const cssCreateUnitActionEx&>(*this);
    return Script_pcDescribed(sCreateText(a.Unit, a.location, a.ori, a.Player, a.iNumber) + " Named " +
                              Script_sQuoted(a.acName));
}

template <>
int cssTableAction<cssCreateUnitActionEx>::iGetPlayer() {
    return static_cast<const cssCreateUnitActionEx&>(*this).Player;
}

// --- REMOVE UNIT (AT) ---------------------------------------------------------------------------------

template <>
bool cssTableAction<cssRemoveUnitAction>::bExecute(const int*) {
    const ProfileSectionScope section(kSectionRemoveUnit);
    const auto& a = static_cast<const cssRemoveUnitAction&>(*this);
    if (Script_bNoneNamed(a.Units, a.UnitsParsed)) return true;
    // The copy is taken because Script_vRemoveFromPlay may change the list of ships during the
    // walk. It covers the ships of all owners, so only the specifier narrows the choice;
    // satellites are not part of it.
    const std::vector<cssShip*> ships = cssShip::AllShips();
    for (cssShip* ship : ships)
        if (bMatchUnitSpecifier(ship, a.Units, a.UnitsParsed)) Script_vRemoveFromPlay(ship);
    return true;
}

template <>
const char* cssTableAction<cssRemoveUnitAction>::pcDescribe() {
    const auto& a = static_cast<const cssRemoveUnitAction&>(*this);
    return Script_pcDescribed("   -Remove AnyUnit " + Script_sQuoted(a.Units));
}

template <>
bool cssTableAction<cssRemoveUnitAtAction>::bExecute(const int*) {
    const ProfileSectionScope section(kSectionRemoveUnitAt);
    const auto& a = static_cast<const cssRemoveUnitAtAction&>(*this);
    const cssZone* zone = Script_pZoneNamed(a.Zone);
    // A zone name that is not found ends the action as done instead of removing units everywhere.
    if (!zone || Script_bNoneNamed(a.Units, a.UnitsParsed)) return true;
    // Satellites and ships go into one list of base pointers, complete before the first removal.
    std::vector<cssBodyTransform*> walk(cssSatellite::Satellites().begin(), cssSatellite::Satellites().end());
    walk.insert(walk.end(), cssShip::AllShips().begin(), cssShip::AllShips().end());
    for (cssBodyTransform* body : walk)
        if (bMatchUnitSpecifier(body, a.Units, a.UnitsParsed) && bIsInZone(body, zone)) Script_vRemoveFromPlay(body);
    return true;
}

template <>
const char* cssTableAction<cssRemoveUnitAtAction>::pcDescribe() {
    const auto& a = static_cast<const cssRemoveUnitAtAction&>(*this);
    return Script_pcDescribed("   -Remove AnyUnit " + Script_sQuoted(a.Units) + " In Zone " + Script_sQuoted(a.Zone));
}

// --- KILL UNIT (AT), EXPLODE BODY ------------------------------------------------------------------

template <>
bool cssTableAction<cssKillUnitAction>::bExecute(const int*) {
    const ProfileSectionScope section(kSectionKillUnit);
    const auto& a = static_cast<const cssKillUnitAction&>(*this);
    cssPlayer* player = Script_pPlayer(a.Player);
    if (!player) return true;
    auto destroy = [&](cssBodyTransform* body) {
        Script_vDestroy(body, a.bDebris);
        // Returning false keeps vEachMatching going, so one execution destroys every match of the
        // player.
        return false;
    };
    vEachMatching(player->prSatellites, a.Unit, a.UnitParsed, destroy);
    vEachMatching(player->prShips, a.Unit, a.UnitParsed, destroy);
    return true;
}

template <>
const char* cssTableAction<cssKillUnitAction>::pcDescribe() {
    const auto& a = static_cast<const cssKillUnitAction&>(*this);
    return Script_pcDescribed("   -Kill Unit " + Script_sQuoted(a.Unit) + " of Player " +
                              Script_sQuoted(Script_pcPlayerName(a.Player)) + " with Debris " + sDebris(a.bDebris));
}

template <>
int cssTableAction<cssKillUnitAction>::iGetPlayer() {
    return static_cast<const cssKillUnitAction&>(*this).Player;
}

template <>
bool cssTableAction<cssKillUnitAtAction>::bExecute(const int*) {
    const ProfileSectionScope section(kSectionKillUnitAt);
    const auto& a = static_cast<const cssKillUnitAtAction&>(*this);
    cssPlayer* player = Script_pPlayer(a.Player);
    const cssZone* zone = Script_pZoneNamed(a.Zone);
    if (!player || !zone) return true;
    // At most one satellite and one ship per execution.
    auto destroyFirst = [&](cssBodyTransform* body) {
        // A match outside the zone does not end the search. If the first match is outside and the
        // next two are inside, the second is destroyed and the third survives this execution.
        if (!bIsInZone(body, zone)) return false;
        Script_vDestroy(body, a.bDebris);
        return true;
    };
    // The two walks are independent: a satellite found here does not keep the next line from
    // destroying a ship.
    vEachMatching(player->prSatellites, a.Unit, a.UnitParsed, destroyFirst);
    vEachMatching(player->prShips, a.Unit, a.UnitParsed, destroyFirst);
    return true;
}

template <>
const char* cssTableAction<cssKillUnitAtAction>::pcDescribe() {
    const auto& a = static_cast<const cssKillUnitAtAction&>(*this);
    return Script_pcDescribed("   -Kill Unit" + Script_sQuoted(a.Unit) + " of Player " +
                              Script_sQuoted(Script_pcPlayerName(a.Player)) + " in Zone " + Script_sQuoted(a.Zone) +
                              " with Debris" + sDebris(a.bDebris));
}

template <>
int cssTableAction<cssKillUnitAtAction>::iGetPlayer() {
    return static_cast<const cssKillUnitAtAction&>(*this).Player;
}

template <>
bool cssTableAction<cssExplodeBodyAction>::bExecute(const int*) {
    const ProfileSectionScope section(kSectionExplodeBody);
    const auto& a = static_cast<const cssExplodeBodyAction&>(*this);
    // The list only supplies candidates from the whole world, whatever their owner; the specifier
    // is still checked for each body.
    for (cssBodyTransform* body : Script_WorldBodiesFor(a.acUnit, a.acUnitParsed))
        if (bMatchUnitSpecifier(body, a.acUnit, a.acUnitParsed)) Script_vDestroy(body, a.bDebris);
    return true;
}

template <>
const char* cssTableAction<cssExplodeBodyAction>::pcDescribe() {
    const auto& a = static_cast<const cssExplodeBodyAction&>(*this);
    return Script_pcDescribed("   -Explode AnyUnit " + Script_sQuoted(a.acUnit) + " with Debris " + sDebris(a.bDebris));
}

// --- STEAL UNIT -------------------------------------------------------------------------------------

namespace {
// The body leaves its old owner's lists and joins the new owner's.
void vHandOver(cssBodyTransform* body, cssPlayer& receiver, bool refund) {
    // Kept before iOwner is overwritten, since both the removal and the refund need the old
    // number.
    const int former = body->iOwner;
    // A body whose owner is not a valid player index is in no player's list to be cleared and
    // brings no refund; it goes straight to the receiver.
    if (Script_bPlayerIndex(former)) {
        Script_pPlayer(former)->vRemoveBodyTransform(body, 0, 0);
        if (refund && body->pUnitType) Script_vRefund(body, former);
    }
    Players_Services().vRemoveBodyFromPlayer(body, 0);
    // Owner and team change after the body has left the old lists and before it joins the new
    // ones, so each side sees the number that belongs to it.
    body->iOwner = receiver.iPlayerId;
    body->iTeamId = receiver.iTeamId;
    receiver.vAddBodyTransform(body);
}
}  // namespace

template <>
bool cssTableAction<cssStealUnitAction>::bExecute(const int*) {
    const ProfileSectionScope section(kSectionSteal);
    const auto& a = static_cast<const cssStealUnitAction&>(*this);
    // This test has to come first because the next line dereferences the player without a null
    // check.
    if (!Script_bPlayerIndex(a.iPlayer)) return true;
    cssPlayer& receiver = *Script_pPlayer(a.iPlayer);
    for (cssBodyTransform* body : Script_WorldBodiesFor(a.Unit, a.UnitParsed)) {
        // Bodies the receiver already owns are skipped, which avoids a needless refund and a
        // second entry in the lists. This also covers a formation that was handed over earlier in
        // this walk.
        if (body->iOwner == a.iPlayer || !bMatchUnitSpecifier(body, a.Unit, a.UnitParsed)) continue;
        cssBodyTransform* formation = body->pGetParent();
        // The formation moves ahead of its member when its usage is at least 3; at 2 it stays with
        // its owner. Once moved it belongs to the receiver, so later members do not move it again.
        // It goes without a refund, which is paid for the matched body only.
        if (formation && formation->iOwner != a.iPlayer && formation->iGetFormationUsage() >= 3)
            vHandOver(formation, receiver, false);
        vHandOver(body, receiver, true);
    }
    return true;
}

template <>
const char* cssTableAction<cssStealUnitAction>::pcDescribe() {
    const auto& a = static_cast<const cssStealUnitAction&>(*this);
    return Script_pcDescribed("   -Player " + Script_sQuoted(Script_pcPlayerName(a.iPlayer)) + " steals AnyUnit " +
                              Script_sQuoted(a.Unit));
}

// The player reported is the one who receives the units, not the one who loses them.
template <>
int cssTableAction<cssStealUnitAction>::iGetPlayer() {
    return static_cast<const cssStealUnitAction&>(*this).iPlayer;
}

// --- After a record was read -------------------------------------------------------------------------

void vAfterCreateUnitLoad(D3DVECTOR& location) { Script_vTakeLoadOffset(location); }
