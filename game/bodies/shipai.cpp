// The ship's per-tick AI: a docked ship with nothing to do leaves its bay,
// a captured ship is brought home, fighters that attack near their kin
// found an attack group, and every ship is handed to the routine of its
// unit type. This file holds the dispatch and the support ships' routines
// (probe, container, shuttle, science vessels, builder, cargo ships, troop
// transports, mine layers); the fighters' and capital ships' machines are
// in shipcombatai.cpp.
//
// A ship marks the reach it gave itself (its escort or scout reach) with a
// flow bit of the command, so that it is saved with the command and a
// reloaded ship still knows the reach for its own.
#include <algorithm>
#include <vector>

#include "game/bodies/proximityeach.h"
#include "game/bodies/aireactions.h"
#include "game/bodies/asteroid.h"
#include "game/bodies/bodytuning.h"
#include "game/bodies/computer.h"
#include "game/bodies/formation.h"
#include "game/bodies/mine.h"
#include "game/bodies/playercomputer.h"
#include "game/bodies/playerdoctrines.h"
#include "game/bodies/playerresearch.h"
#include "game/bodies/playerresources.h"
#include "game/bodies/playersearches.h"
#include "game/bodies/playertable.h"
#include "game/bodies/sensors.h"
#include "game/bodies/ship.h"
#include "game/bodies/shipai.h"
#include "game/bodies/subsystem.h"
#include "game/foundation/profiler.h"
#include "game/foundation/random.h"
#include "game/foundation/vecmath.h"
#include "game/tables/records.h"

namespace {

// The test is an inclusive range over the type numbers, so a type whose number falls between the
// two ends counts as a fighter. vUpdateAI relies on it twice, for founding groups and for choosing
// the routine.
bool bShipAIFighter(int type) { return type >= LIGHT_FIGHTER && type <= HEAVY_FIGHTER3; }

// The reach is that of the first sensor entry, and 0 without one. With 0 the strict distance test
// in vFoundAttackGroup fails even for the ship itself, so such a ship founds no group.
float fShipAISensorRange(const cssBodyTransform* s) {
    return s->pSensor && !s->pSensor->ppSensorRanges.empty() ? s->pSensor->ppSensorRanges[0].fRange : 0.0f;
}

// A body without a unit type or frame yields -1, so two such bodies compare as the same variant.
int iVariantOf(const cssBodyTransform* b) {
    return b->pUnitType && b->pUnitType->pFrame ? b->pUnitType->pFrame->iSpecialKind : -1;
}

// The clamp takes its point by reference, so it is given a copy and the caller's position stays
// untouched. A false return is read as a point that needed no clamping.
bool bInsideWorld(const D3DVECTOR& p) {
    D3DVECTOR q = p;
    return !AIServices().bClampToWorldBounds(q);
}

// Fully known (3 in its detection mask) to one of teams 0..3 other than its own.
bool bSeenByOtherTeam(const cssBodyTransform* b) {
    // Each team owns two bits of the mask: team 2 is read by shifting right by 4, so 0x30 gives 3
    // and counts, while 0x10 gives 1 and does not. A body of team -1 is tested against all four
    // teams.
    for (int t = 0; t < 4; ++t)
        if (t != b->iTeamId && ((b->iFogowar >> (2 * t)) & 3u) == 3u) return true;
    return false;
}

// One list is shared between calls to spare an allocation per ship. Its contents hold only until
// the next caller fills it, so nothing may keep a reference to it or call another user while
// walking it.
std::vector<cssBodyTransform*>& ShipAIWalk() {
    static std::vector<cssBodyTransform*> walk;
    return walk;
}
}  // namespace

// The position comes by value, so clamping moves only this copy. The result can be null, and
// callers test it before they give a mission.
cssBodyTransform* ShipAI_prNavPoint(int owner, D3DVECTOR at, bool clamp) {
    AIReactionServices& services = AIServices();
    if (clamp) services.bClampToWorldBounds(at);
    return services.prCreateNavPoint(owner, at);
}

// Having a formation as parent is not enough: the body must also stand in its member list. This
// tells a member that has arrived from a ship still on its way.
bool ShipAI_bIsGroupMember(cssBodyTransform* body) {
    const auto* f = dynamic_cast<const cssFormation*>(body->prGetParent(0));
    if (!f) return false;
    const std::vector<cssBodyTransform*>& members = f->pGetMembers();
    return std::find(members.begin(), members.end(), body) != members.end();
}

// A null command gives false, so the result of a failed search can be passed straight in. Callers
// that must tell "no reach" from "a reach given by someone else" have to test the pointer
// themselves.
bool ShipAI_bIsOwnReach(const cssCommand* c) { return c && (c->iCommandFlow & kFlowShipAIReach) != 0; }

// Only the first command of the mission is marked. A null mission or one without commands is
// passed over, so the result of prGiveMission can be handed in unchecked.
void ShipAI_vMarkReach(cssMission* given) {
    if (cssCommand* c = given ? given->prGetCommand(0) : nullptr) c->iCommandFlow |= kFlowShipAIReach;
}

bool cssShip::bRallyMove(bool withHome) {
    PlayerComputer& computer = Players_Computer();
    D3DVECTOR p;
    if (!computer.bGetAIPoint(iOwner, 3, p)) return false;
    float d2 = SquareMagnitude(p - TranslationVector);
    const float r = kShipAIRallyRadius;
    if (withHome) {
        if (cssBodyTransform* home = computer.prHomeBody(iOwner)) {
            const float e2 = SquareMagnitude(home->TranslationVector - TranslationVector);
            // The home body replaces the gather point only when that point is more than ten radii
            // away and home is nearer, though not at the ship's very position. With the point at
            // 12 radii and home at 4, 144 exceeds 100 and 16 is below 144, so the ship heads home;
            // with home at 15 radii it keeps to the point.
            if (r * r * 100.0f < d2 && e2 > 0.0f && e2 < d2) {
                p = home->TranslationVector;
                d2 = e2;
            }
        }
    }
    // Inside the radius the ship counts as arrived and gets no mission, which keeps an idle ship
    // at the rally from being sent off again every tick.
    if (!(d2 > r * r)) return false;
    // The scatter keeps ships from heading for one spot. Its farthest corner lies 0.4 * sqrt(3),
    // about 0.69 radii, from the goal, so before clamping the chosen point is still inside the
    // radius that counts as arrived.
    const D3DVECTOR spread(0.4f * r, 0.4f * r, 0.4f * r);
    const D3DVECTOR at = p + rGetRandomD3DVECTOR(D3DVECTOR(0, 0, 0) - spread, spread);
    cssBodyTransform* nav = ShipAI_prNavPoint(iOwner, at, true);
    if (!nav) return false;
    return prGiveMission(MISSION_REACHNAVPOINT, nav, nav) != nullptr;
}

// Works for a free ship or one following a reach it marked itself. A reach without the mark came
// from elsewhere and is left alone, and so is a ship busy with a mission that holds no reach.
bool cssShip::bEscortChoice() {
    cssCommand* c = prFindCommand(COMMAND_REACH);
    const bool free = bIsFree(this);
    if ((!free && !c) || (c && !ShipAI_bIsOwnReach(c))) return false;
    std::vector<cssBodyTransform*>& ships = ShipAIWalk();
    Players_Computer().vShips(iOwner, ships);
    float bestD2 = 1e30f, bestSpeed = 1e30f;
    cssBodyTransform* best = nullptr;
    for (cssBodyTransform* s : ships) {
        if (!s || s->bDestroyed || s == this || s->iGetUnitType() <= 74) continue;
        const float d2 = SquareMagnitude(s->TranslationVector - TranslationVector);
        // A candidate must be nearer than the best so far and slower than 1.1 times its speed, so
        // the outcome depends on the list order. After a ship of speed 100 at distance 500, one of
        // speed 105 at 400 is taken (105 < 110), while one of speed 120 at 300 is then refused
        // (the bound is 115.5).
        if (s->fTranslationSpeedMax < 1.1f * bestSpeed && d2 < bestD2) {
            best = s;
            bestD2 = d2;
            bestSpeed = s->fTranslationSpeedMax;
        }
    }
    // A ship already reaching for the same target keeps its mission; giving it anew each tick
    // would restart the move.
    if (!best || (c && pCommandTarget(*c) == best)) return false;
    cssMission* given = prGiveMission(MISSION_REACH, best, best);
    if (!given) return false;
    // Without the mark the next call would take this reach for a foreign one and never choose
    // again.
    ShipAI_vMarkReach(given);
    return true;
}

// The checks run from general to particular: who may think at all, leaving the bay, sight, group
// founding, capture, group membership, and last the routine of the type. The routines use
// pComputer without a test because a ship without one is turned away here.
void cssShip::vUpdateAI() {
    ProfileSectionScope section(kProfileAIShip);
    cssBodyComputer* c = pComputer.get();
    if (bDestroyed || g_BodySettings.bOverrideAi || !c || c->bIsDisabled) return;
    // A human player's ships follow their player's orders alone (these
    // rules would take every idle docked ship out of its bay); only a
    // computer player's ships and ships that carry a computer player's
    // order think for themselves.
    if (!c->pAIOrder) {
        PlayerTable& table = Players_Table();
        if (!table.bHasPlayer(iOwner) || !table.bIsComputer(iOwner)) return;
    }
    // A jump or fast dock anywhere in the queue stops the thinking before the bay exit, so the
    // steps below cannot disturb it.
    if (prFindMission(MISSION_JUMP) || prFindMission(MISSION_FAST_DOCK)) return;
    PlayerComputer& computer = Players_Computer();
    // Taken once, before the steps below may give missions. The routines that receive it therefore
    // see the state at the start of the tick, not the one after a group was founded.
    const bool free = bIsFree(this);

    // Leaving the bay.
    if (bIsDocked()) {
        bool leave = true;
        if (g_BodySettings.bFastDock) {
            cssBodyTransform* carrier = pDockedIn;
            const stcAIOrder* carrierOrder = carrier && carrier->pComputer ? carrier->pComputer->pAIOrder.get() : nullptr;
            // With fast docking, ships stay aboard while their carrier has a jump queued or its
            // order is ready to jump, so they are not left behind.
            leave = free && !(carrier && carrier->prFindMission(MISSION_JUMP)) &&
                    !(carrierOrder && carrierOrder->bReadyToJump);
        } else {
            // Without fast docking only the ship's own queue decides: free, belong and defend
            // missions do not hold it in the bay, and an empty queue lets it leave too.
            for (const cssMission& m : Missions())
                if (m.iType != MISSION_FREE && m.iType != MISSION_BELONG && m.iType != MISSION_DEFEND) leave = false;
        }
        if (leave) computer.bBodyExit(this);
    }

    // A powered-down ship nobody sees thinks no further.
    if (!bIsPoweredup && !bSeenByOtherTeam(this)) return;

    const int type = iGetUnitType();
    if (bShipAIFighter(type) && prFindMission(MISSION_ATTACK)) vFoundAttackGroup();

    // Both capture states end the thinking here, also for a ship that is not free. One already on
    // its way home keeps its mission and does not fall through to its type's routine.
    if (c->iCapture == 1 || c->iCapture == 2) {
        if (free) vBringCaptureHome();
        return;
    }
    // A ship on its way into a group has the group above it already; only
    // a member of a special group leaves its thinking to the group.
    if (bIsInSpecialFormation(this) && ShipAI_bIsGroupMember(this)) return;
    switch (type) {
        case DESTRUCTION_PROBE: vUpdateProbeAI(free); break;
        case CONTAINER: vUpdateContainerAI(free); break;
        case SHUTTLE:
        case SHUTTLE2: vUpdateShuttleAI(free); break;
        case SCIENCE_VESSEL:
        case ADVANCED_SCIENCE_VESSEL: vUpdateScienceAI(free); break;
        case BUILDER: vUpdateBuilderAI(); break;
        case CARGO1:
        case CARGO2:
        case CARGO3: vUpdateCargoAI(); break;
        case TROOP_TRANSPORT:
        case TROOP_TRANSPORT2: vUpdateTroopTransportAI(); break;
        case MINE_LAYER:
        case MINE_LAYER2: vUpdateMineLayerAI(); break;
        default:
            // These ranges are reached only by types without a case of their own above. A type in
            // neither range does nothing.
            if (bShipAIFighter(type))
                vUpdateFighterAI();
            else if (type >= LIGHT_CARRIER && type <= DREADNAUGHT)
                vUpdateCapitalAI();
            break;
    }
}

void cssShip::vFoundAttackGroup() {
    // Fighters of this one's type, variant and role within its sensor range
    // make a group once they are as many as the owner's main force asks.
    const stcAIOrder* own = pComputer ? pComputer->pAIOrder.get() : nullptr;
    PlayerComputer& computer = Players_Computer();
    const ShipAIPersonality k = computer.rPersonality(iOwner);
    // The minimum must be positive: with 0 the count below would pass even with no matching
    // fighter, and an empty group would be founded. Without an own order there is no role to
    // compare.
    if (!own || k.iMainForceMin <= 0) return;
    const int type = iGetUnitType();
    const int variant = iVariantOf(this);
    const float range = fShipAISensorRange(this);
    // A fighter already in a group, or on its way into one, founds none and
    // is taken into none: were it counted, every attacker would found a new
    // group each tick and pull the members of the last one away before they
    // arrived, without end.
    auto grouped = [](cssBodyTransform* s) {
        return s->prGetParent(0) != nullptr || s->prFindMission(MISSION_JOINFORMATION) != nullptr;
    };
    // Used for counting and again for sending, so both apply the same rule. The founder passes it
    // too, being at distance 0, as long as its sensor range is above 0. Orders with a negative
    // role match nothing, not even each other.
    auto matches = [&](cssBodyTransform* s) {
        if (!s || s->bDestroyed || !s->pComputer || !s->pComputer->pAIOrder || grouped(s)) return false;
        const stcAIOrder* o = s->pComputer->pAIOrder.get();
        if (o->iTypeBuilt < 0 || o->iTypeBuilt != own->iTypeBuilt) return false;
        if (s->iGetUnitType() != type || iVariantOf(s) != variant) return false;
        return range * range > SquareMagnitude(s->TranslationVector - TranslationVector);
    };
    std::vector<cssBodyTransform*> ships;
    computer.vShips(iOwner, ships);
    int count = 0;
    // A grouped founder leaves the count at 0, which the positive minimum then turns away.
    // Counting stops at the maximum, so a maximum below the minimum founds nothing.
    if (!grouped(this))
        for (cssBodyTransform* s : ships)
            if (count < k.iMainForceMax && matches(s)) ++count;
    if (count < k.iMainForceMin) return;
    const int kind = Players_Doctrines().iDefaultFormation(iOwner, 1);
    cssBodyTransform* group = computer.prCreateGroup(iOwner, kind, TranslationVector, TranslationVector + D3DVECTOR(0, 0, 1));
    if (!group) return;
    group->iOwner = iOwner;
    if (cssBodyComputer* gc = group->pComputer.get()) {
        gc->iDoctrine = 1;
        // The group may come without an order, so one is made before it is filled. It takes role
        // and origin from the founder, and the group carries on the same task.
        if (!gc->pAIOrder) gc->pAIOrder = OwnedAIOrder(new stcAIOrder());
        gc->pAIOrder->iTypeBuilt = own->iTypeBuilt;
        gc->pAIOrder->rOrigin = own->rOrigin;
        gc->pAIOrder->iAction = 5;
    }
    int sent = 0;
    // The first matches in the owner's ship list are sent. With a maximum of 6 and 9 matches, six
    // join and three stay ungrouped, and the founder may be among those three.
    for (cssBodyTransform* s : ships) {
        if (sent >= k.iMainForceMax) break;
        if (!matches(s)) continue;
        s->prGiveMission(MISSION_JOINFORMATION, group, group);
        ++sent;
    }
}

// The choices fall through in order: research at a base, incorporation at a base, incorporation
// without a named base, and last the rally point. A base of the capital class is not given as the
// target of an incorporation, so that case goes on to the support check.
void cssShip::vBringCaptureHome() {
    cssBodyTransform* base = Players_Searches().prFindNearestBase(this, true);
    if (base) {
        if (Players_Computer().iCanLearnTechFrom(iOwner, this) && base->iTransformType != TRANSFORMTYPE_FORMATION) {
            prGiveMission(MISSION_DOCK_RESEARCH, base, base);
            return;
        }
        if (base->iGetUnitClass() != SHIP_CAPITAL) {
            prGiveMission(MISSION_DOCK_INCORPORATE, base, base);
            return;
        }
    }
    const int support = pUnitType ? pUnitType->iSU : 0;
    PlayerResources& resources = Players_Resources();
    // One unit short is still accepted: a ship of 4 support units needs 3 free, and with 2 free it
    // only rallies. A ship without a unit type counts as 0.
    if (resources.iGetFreeSupportUnits(iOwner) >= support - 1 && resources.bBelowUnitLimitFor(iOwner, pUnitType)) {
        prGiveMission(MISSION_DOCK_INCORPORATE);
        return;
    }
    bRallyMove(false);
}

void cssShip::vUpdateContainerAI(bool free) {
    // Only class 2 rocks inside the world count, and one is enough. Without any, a free container
    // retires below instead of moving to the rally point.
    bool buildable = false;
    for (cssAsteroid* a : cssAsteroid::AsteroidList())
        if (a && !a->bDestroyed && a->iAsteroidClass == 2 && bInsideWorld(a->TranslationVector)) {
            buildable = true;
            break;
        }
    if (!prFindMission(MISSION_BUILD))
        if (cssBodyTransform* rock = Players_Computer().prFindNearestAsteroid(this))
            prGiveMission(MISSION_BUILD, rock, rock);
    if (!free) return;
    if (buildable) {
        if (!prFindCurrentMission(MISSION_REACHNAVPOINT)) bRallyMove(true);
    } else {
        prGiveMission(MISSION_RETIRE);
    }
}

void cssShip::vUpdateProbeAI(bool free) {
    if (!free) return;
    PlayerComputer& computer = Players_Computer();
    const int activation = computer.rPersonality(iOwner).iDestructionProbeActivation;
    const float radius = g_BodySettings.fProbeExplosionRadius;
    std::vector<ShipAISighting> sightings;
    computer.vSightings(iOwner, sightings);
    std::vector<cssBodyTransform*> ships;
    computer.vShips(iOwner, ships);
    // The points other probes of the owner already fly to.
    std::vector<D3DVECTOR> taken;
    // The head mission alone is looked at, so a probe with a launch queued behind something else
    // reserves nothing yet.
    for (cssBodyTransform* s : ships) {
        if (!s || s->bDestroyed || s == this) continue;
        const cssMission* head = s->pGetMission(0);
        if (!head || head->iType != MISSION_LAUNCH_MISSILE) continue;
        if (const cssCommand* reach = s->prFindCommand(COMMAND_REACH_NAVPOINT))
            if (const cssWorldTransform* t = pCommandTarget(*reach)) taken.push_back(t->TranslationVector);
    }
    // Points into the sightings list, which must not change until the nav point has been made from
    // it.
    const ShipAISighting* best = nullptr;
    for (const ShipAISighting& s : sightings) {
        if (s.iCount < activation) continue;
        // A sighting closer to the probe than the explosion radius is passed over. Distances are
        // compared squared, which spares the roots.
        if (SquareMagnitude(s.rLocation - TranslationVector) < radius * radius) continue;
        bool flown = false;
        for (const D3DVECTOR& t : taken)
            if (SquareMagnitude(t - s.rLocation) <= 15000.0f * 15000.0f) flown = true;
        if (flown) continue;
        // The largest sighting wins and ties keep the earlier one. With an activation of 4 and
        // counts 3, 6 and 6, the first is too small, the second is chosen and the third does not
        // replace it.
        if (!best || s.iCount > best->iCount) best = &s;
    }
    if (!best) return;
    if (cssBodyTransform* nav = ShipAI_prNavPoint(iOwner, best->rLocation, true))
        prGiveMission(MISSION_LAUNCH_MISSILE, nav, nav);
}

// The flag is not needed, as bEscortChoice asks for itself whether the ship is free.
void cssShip::vUpdateShuttleAI(bool) { bEscortChoice(); }

void cssShip::vUpdateScienceAI(bool free) {
    ProfileSectionScope section(kProfileAIScience);
    PlayerComputer& computer = Players_Computer();
    const bool advanced = iGetUnitType() == ADVANCED_SCIENCE_VESSEL;
    int* counters = computer.piShipCounters(iOwner);
    // Counted before fSciencePressure reads the counter, which subtracts 1 to leave out this very
    // vessel.
    if (advanced && counters) ++counters[kCounterScienceMet];
    const bool ownReach = ShipAI_bIsOwnReach(prFindCommand(COMMAND_REACH));
    cssBodyTransform* hostile = pComputer->prCheckProximityForAI(this);
    // A ship already on a nav point move is not sent again. Otherwise the tick ends here even when
    // no rally mission came of it.
    if (hostile && hostile->iGetUnitType() >= 75 && !prFindCurrentMission(MISSION_REACHNAVPOINT)) {
        bRallyMove(true);
        return;
    }
    // High pressure takes an advanced vessel out of exploring: it never gets as far as the search
    // for a rock below.
    if (advanced && fSciencePressure() > 1.0f) {
        if (free || prFindCurrentMission(MISSION_AUTOSCAN) || ownReach) bEscortChoice();
        return;
    }
    if (prFindCurrentMission(MISSION_AUTOSCAN)) return;
    // This stands before the test for a free ship, so a rock is taken up even by a vessel busy
    // with another mission.
    if (cssBodyTransform* rock =
            Players_Searches().prFindNearestForeignAsteroid(this, false, 0.0f, D3DVECTOR(0, 0, 0))) {
        prGiveMission(MISSION_AUTOSCAN, rock, rock);
        return;
    }
    if (!free && !ownReach) return;
    if (bEscortChoice()) return;
    D3DVECTOR p;
    if (!computer.bGetAIPoint(iOwner, 3, p)) return;
    if (SquareMagnitude(p - TranslationVector) > kShipAIRallyRadius * kShipAIRallyRadius)
        if (cssBodyTransform* nav = ShipAI_prNavPoint(iOwner, p, true)) prGiveMission(MISSION_REACHNAVPOINT, nav, nav);
}

// Sums four shares that the caller weighs against 1. A variant 1 ship in another team (0.25),
// resources at their cap (0.3) and 8 of 10 rocks known (0.8) make 1.35, so the vessel escorts;
// with 0.1 from resources and half the rocks known it is 0.85, and it goes on scanning.
float cssShip::fSciencePressure() {
    PlayerComputer& computer = Players_Computer();
    PlayerTable& table = Players_Table();
    float pressure = 0.0f;
    // (a) another team fields a ship of variant 1.
    std::vector<cssBodyTransform*> ships;
    // The loop ends once something was added, so this share is 0.25 however many teams field such
    // a ship.
    for (int p = 0; p < table.iPlayerCount() && pressure == 0.0f; ++p) {
        if (!table.bHasPlayer(p) || table.iTeam(p) == iTeamId) continue;
        computer.vShips(p, ships);
        for (const cssBodyTransform* s : ships)
            if (s && !s->bDestroyed && iVariantOf(s) == 1) {
                pressure += 0.25f;
                break;
            }
    }
    // (b) the known resources and (c) the known share of the rocks in the play area.
    AIReactionServices& services = AIServices();
    float resources = 0.0f;
    int rocks = 0, unknown = 0;
    // Selects the team's two bits, 0x30 for team 2. Either bit makes a rock known here, unlike
    // bSeenByOtherTeam, which wants both. An owner below 0 gives an empty mask and so no known
    // rocks, and a team below 0 reads the bits of team 0.
    const uint32_t mask = iOwner >= 0 ? (3u << (2 * (iTeamId < 0 ? 0 : iTeamId))) : 0u;
    for (cssAsteroid* a : cssAsteroid::AsteroidList()) {
        if (!a || a->bDestroyed || !services.bIsInPlayArea(a->TranslationVector)) continue;
        ++rocks;
        const bool known = (a->iFogowar & mask) != 0;
        if (!known) ++unknown;
        const bool claimable = a->iOwner < 0 || a->iTeamId == iTeamId;
        // Unknown rocks and those held by another team add nothing, so the sum covers only what
        // the owner's side knows of and could claim.
        if (known && claimable && a->iAsteroidClass > 1) resources += a->fResources();
    }
    const int perVessel = computer.rPersonality(iOwner).iResourcesAdvancedSci;
    // A personality without the value, no rocks or no quota add nothing
    // (they would divide by zero).
    if (perVessel > 0) pressure += std::min(resources / static_cast<float>(perVessel), 0.3f);
    if (rocks > 0) pressure += static_cast<float>(rocks - unknown) / static_cast<float>(rocks);
    const int* counters = computer.piShipCounters(iOwner);
    // The first vessel met adds 0 and each later one more: with a quota of 4 the third adds 2/4.
    // Vessels met later therefore turn to escorting sooner.
    if (counters && counters[kCounterScienceQuota] > 0)
        pressure += static_cast<float>(counters[kCounterScienceMet] - 1) / static_cast<float>(counters[kCounterScienceQuota]);
    return pressure;
}

void cssShip::vUpdateCargoAI() {
    ProfileSectionScope section(kProfileAICargo);
    int* counters = Players_Computer().piShipCounters(iOwner);
    if (!counters) return;
    // The count is this ship's place among the cargo ships met so far, itself included. The quota
    // tests below compare against that place, so the ships met last are the ones to retire.
    const int count = ++counters[kCounterCargoMet];
    bool harvestable = false, ownMine = false;
    for (cssAsteroid* a : cssAsteroid::AsteroidList()) {
        if (!a || a->bDestroyed || !bInsideWorld(a->TranslationVector)) continue;
        const bool ownWithResources = a->iAsteroidClass == 3 && a->iTeamId == iTeamId && a->fResources() > 0.0f;
        if (a->iAsteroidClass == 2 || ownWithResources) harvestable = true;
        if (ownWithResources) ownMine = true;
    }
    // Tied to the first ship met, as each further halving would shrink the quota again. The
    // division drops the remainder: 5 becomes 2.
    if (!ownMine && count == 1) counters[kCounterCargoQuota] /= 2;
    if (prFindCurrentMission(MISSION_RETIRE)) {
        // A retiring ship has used up a place in the count, and raising the quota makes up for it.
        // With a quota of 4 and one ship retiring, a CARGO2 met fifth stays, since 5 < 5 fails.
        ++counters[kCounterCargoQuota];
        return;
    }
    const bool docked = bIsDocked();
    const int type = iGetUnitType();
    const int quota = counters[kCounterCargoQuota];
    // With a quota of 4 and a reserve of 1, a CARGO1 retires from the fourth place on (3 < 4) and
    // a CARGO2 from the fifth (4 < 5). CARGO3 has no such limit, and docked ships are left alone.
    if (!docked && ((type == CARGO2 && quota < count) ||
                    (type == CARGO1 && quota - counters[kCounterCargoReserve] < count))) {
        prGiveMission(MISSION_RETIRE);
        return;
    }
    if (!harvestable) {
        if (!docked) prGiveMission(MISSION_RETIRE);
        return;
    }
    if (prFindCurrentMission(MISSION_HARVEST)) return;
    if (Players_Searches().prFindHarvestTarget(this, -1))
        prGiveMission(MISSION_HARVEST);
    else if (!prFindCurrentMission(MISSION_REACHNAVPOINT))
        bRallyMove(true);
}

void cssShip::vUpdateTroopTransportAI() {
    ProfileSectionScope section(kProfileAITroopTransport);
    cssBodyComputer* c = pComputer.get();
    c->iChangeDoctrine(0);
    const cssBodyDetachable* pods = pSubSystem ? pSubSystem->pDetachable.get() : nullptr;
    bool stocked = false;
    // One visible pod is enough to count as stocked. A ship without detachables skips the loop and
    // goes to dock like an empty one.
    for (int i = 0; pods && i < pods->iSlots(); ++i)
        if (pods->bVisible(i)) stocked = true;
    PlayerComputer& computer = Players_Computer();
    if (!stocked) {
        computer.iDockAtNearestBase(this);
        return;
    }
    // Salvage first; boarding a ship is the special operations' own work.
    if (cssBodyTransform* debris = computer.prFindNearestDebris(this)) {
        prGiveMission(MISSION_EXTRACT_ARTIFACT, debris, debris);
    } else if (!prFindMission(MISSION_BOARD) && !prFindMission(MISSION_SHADOW)) {
        std::vector<cssBodyTransform*> ships;
        computer.vShips(iOwner, ships);
        cssBodyTransform* best = nullptr;
        float bestD2 = 1e30f;
        // Without debris, and unless it is boarding or shadowing already, the transport follows
        // the owner's nearest ship that passes the type test.
        for (cssBodyTransform* s : ships) {
            if (!s || s->bDestroyed || s == this || s->iGetUnitType() <= 74) continue;
            const float d2 = SquareMagnitude(s->TranslationVector - TranslationVector);
            if (d2 < bestD2) best = s, bestD2 = d2;
        }
        if (best) prGiveMission(MISSION_SHADOW, best, best);
    }
    // The owner indexes abBeCaptured below, so numbers outside 0 to 7 must stop here.
    if (iOwner < 0 || iOwner >= 8) return;
    Proximity_vEach(*this, [&](const stcProximityItem& p) {
        auto* b = dynamic_cast<cssBodyTransform*>(p.prOther);
        if (b && b->pComputer && b->iTeamId != iTeamId) b->pComputer->abBeCaptured[iOwner] = 1;
    });
}

void cssShip::vUpdateBuilderAI() {
    ProfileSectionScope section(kProfileAIBuilder);
    cssBodyComputer* c = pComputer.get();
    c->iChangeDoctrine(0);
    const stcAIOrder* order = c->pAIOrder.get();
    if (order && order->iAction == 17 && !prFindMission(MISSION_TOW))
        if (cssBodyTransform* charge = order->prTarget.get()) prGiveMission(MISSION_TOW, charge, charge);
    // Whether the builder is free is asked after the tow may have been given, so a builder just
    // sent to tow is not called to the rally point.
    if (bIsFree(this) && !prFindCurrentMission(MISSION_REACHNAVPOINT)) bRallyMove(true);
}

// The tasks have a fixed order, and each ends the tick: restock when out of mines, sweep a foreign
// field, fill an own field, and last mine a resource rock.
void cssShip::vUpdateMineLayerAI() {
    PlayerComputer& computer = Players_Computer();
    if (frameStats.empty() || frameStats[0].iNumberOfMines <= 0) {
        computer.iDockAtNearestBase(this);
        return;
    }
    // A squared distance, so the reach is about 31,600.
    constexpr float kReach2 = 1e9f;
    cssMineGroup* foreign = nullptr;
    const std::vector<cssMineGroup*> groups = cssMineGroup::GroupList();
    // There is no search for the nearest: the last foreign group in the list within reach is the
    // one swept.
    for (cssMineGroup* g : groups)
        if (g && !g->bDestroyed && g->iTeamId != iTeamId && SquareMagnitude(g->TranslationVector - TranslationVector) < kReach2)
            foreign = g;
    if (foreign) {
        prGiveMission(MISSION_MINESWEEP, foreign, foreign);
        return;
    }
    // Own groups are told by owner, not team, and have no distance limit. The first with an empty
    // place is taken, and the layer looks no further even when no nav point could be made.
    for (cssMineGroup* g : groups) {
        if (!g || g->bDestroyed || g->iOwner != iOwner) continue;
        bool room = false;
        for (const auto& place : g->places)
            if (place && !place->pMine()) room = true;
        if (!room) continue;
        // Not clamped, so the mines go to the group's exact position.
        if (cssBodyTransform* nav = ShipAI_prNavPoint(iOwner, g->TranslationVector, false))
            prGiveMission(MISSION_DEPLOYMINES, nav, nav);
        return;
    }
    // A resource rock that no mine group of another team lies on.
    cssAsteroid* best = nullptr;
    // As with the foreign groups, the last fitting rock in the list wins. If none fits, the layer
    // keeps whatever mission it has.
    for (cssAsteroid* a : cssAsteroid::AsteroidList()) {
        if (!a || a->bDestroyed || a->iAsteroidClass <= 2) continue;
        if (SquareMagnitude(a->TranslationVector - TranslationVector) >= kReach2) continue;
        bool foreignField = false;
        for (const cssMineGroup* g : groups)
            if (g && !g->bDestroyed && g->prAttached.get() == a && g->iTeamId != iTeamId) foreignField = true;
        if (!foreignField) best = a;
    }
    if (best) prGiveMission(MISSION_DEPLOYMINES, best, best, cssTargetArg::Floats(500.0f, 0.0f));
}
