/*
 * Turns the orders waiting at a builder's door component into units, and takes them back when they
 * are cancelled. The functions hold no state of their own: progress lives in the entries of
 * door->queue, while money, units and notices go through the player interfaces. A step first drops
 * orders whose unit type cannot be found, then checks the builder and its team, then walks the
 * front of the queue. A finished order has its unit made, is paid, is erased and is announced, in
 * that sequence. Orders are handled by reference into the vector, so a reference must not be used
 * after an erase.
 */
#include "game/bodies/buildqueue.h"

#include <cmath>
#include <cstring>

#include "game/bodies/body.h"
#include "game/bodies/bodyevents.h"
#include "game/bodies/bodykinds.h"
#include "game/bodies/bodytuning.h"
#include "game/bodies/computer.h"
#include "game/bodies/playerevents.h"
#include "game/bodies/playerresearch.h"
#include "game/bodies/playerresources.h"
#include "game/bodies/playertable.h"
#include "game/bodies/playerunits.h"
#include "game/bodies/servers.h"
#include "game/bodies/simulation.h"
#include "game/bodies/worldpause.h"
#include "game/foundation/qelerror.h"
#include "game/foundation/vecmath.h"
#include "game/tables/tables.h"

namespace {

// A null body gives type -1, which matches none of the three kinds.
bool bIsBuilderShip(const cssBodyTransform* b) {
    const int type = b ? b->iGetUnitType() : -1;
    return type == SHIPYARD || type == SHIPYARD2 || type == SHIPYARD3;
}

// An order examined while its player may not build: the player's halt or a
// screen fade with the fade-halt switch on.
bool bOrderHalted(int player) {
    if (Players_Resources().bBuildHalted(player)) return true;
    return g_ComputerTuning.bFadeHalt && qel::Installed<ComputerServices>::get().bIsFadeActive();
}

// Creates the unit's AI order if it has none yet, and otherwise changes only the type in it. A
// null unit or one without a computer is left alone.
void vHandTypeToBuild(cssBodyTransform* unit, int typeToBuild) {
    if (unit && unit->pComputer) {
        if (!unit->pComputer->pAIOrder) unit->pComputer->pAIOrder.reset(new stcAIOrder());
        unit->pComputer->pAIOrder->iTypeBuilt = typeToBuild;
    }
}

// The cost of a finished order taken from the player.
void vPayOrder(int player, float cost) {
    // With the resource override on, neither the balance nor the total spent changes.
    if (g_ComputerTuning.bOverrideRes) return;
    PlayerResources& resources = Players_Resources();
    resources.vSetResources(player, resources.fResources(player) - cost);
    resources.vAddTotalSpent(player, cost);
}

// The player's nearest builder ship of the first kind it has (34, else 35,
// else 36), measured from `from`.
cssBody* pNearestBuilderShip(int player, const cssBodyTransform* from) {
    // The kind outranks the distance: a far SHIPYARD is chosen before a near SHIPYARD2, because
    // the search returns as soon as one kind has a live ship.
    for (int type : {SHIPYARD, SHIPYARD2, SHIPYARD3}) {
        cssBody* best = nullptr;
        float bestDistance = 9e30f;
        for (cssBodyTransform* t : cssBodyTransform::AllBodyTransforms()) {
            auto* b = dynamic_cast<cssBody*>(t);
            if (!b || b->bDestroyed || b->iOwner != player || b->iTransformType != TRANSFORMTYPE_SHIP ||
                b->iGetUnitType() != type)
                continue;
            // Without a starting body every distance is 0, and the strict comparison below then
            // keeps the first ship found.
            const D3DVECTOR d = b->TranslationVector - (from ? from->TranslationVector : b->TranslationVector);
            const float dd = d.x * d.x + d.y * d.y + d.z * d.z;
            if (dd < bestDistance) {
                bestDistance = dd;
                best = b;
            }
        }
        if (best) return best;
    }
    return nullptr;
}

// The unit a finished order makes: a portal sends a new ship out where it
// stands, facing as it faces; any other builder launches it out of its
// interior. Null when none was made (no plot free for it yet).
cssBodyTransform* pMakeUnit(PlayerUnits& units, int player, const cssUnitType* type, cssBodyTransform* builder) {
    auto* unitType = const_cast<cssUnitType*>(type);
    if (builder->iTransformType != TRANSFORMTYPE_PORTAL) return units.prLaunchUnit(player, unitType, builder);
    // The second point lies one matrix row ahead of the portal, so the new ship looks along the
    // portal's own axis.
    return units.prCreateShip(player, unitType, builder->TranslationVector,
                              builder->TranslationVector + rMatrixRow(builder->RotationMatrix, 2));
}

}  // namespace

int cssBuildQueue::iBerths(const cssBodyDoor* door) { return door ? static_cast<int>(door->ppDocked.size()) : 0; }

// The type found by name is stored in the order, so later calls skip the search. The result is
// null when the order has no name or the tables lack it.
const cssUnitType* cssBuildQueue::pUnitTypeOf(BuildOrder& order) {
    if (!order.pUnitType && order.acUnitType[0]) order.pUnitType = pGetUnitTypeByName(order.acUnitType, order.Side);
    return order.pUnitType;
}

const cssUnitType* cssBuildQueue::pKnownUnitTypeOf(const BuildOrder& order) {
    if (order.pUnitType || !order.acUnitType[0]) return order.pUnitType;
    return pGetUnitTypeByName(order.acUnitType, order.Side);
}

// The saved reference is searched for only while the link was never set. A failed search sets
// iType to -1, so it is not repeated and the order goes on as one without a body.
cssBodyTransform* cssBuildQueue::pBuildingBodyOf(BuildOrder& order) {
    if (!order.pBuildingBody.bWasSet() && order.rBody.iType != -1) {
        // A loaded order: its body exists once the whole world is loaded.
        if (cssBodyTransform* b = pFindBodyByReference(order.rBody)) order.pBuildingBody.vSet(b);
        else order.rBody.iType = -1;
    }
    return dynamic_cast<cssBodyTransform*>(order.pBuildingBody.pGet());
}

void cssBuildQueue::vAddToBuildQueue(cssBodyDoor* door, const cssUnitType* unitType, int player, int typeToBuild) {
    if (!door || !unitType) return;
    BuildOrder order;
    order.pUnitType = unitType;
    // The saved name holds at most 63 characters.
    const size_t length = strnlen(unitType->acName, sizeof order.acUnitType - 1);
    std::memcpy(order.acUnitType, unitType->acName, length);
    order.acUnitType[length] = '\0';
    order.Side = unitType->iCategory;
    order.iPlayer = player;
    order.iTypeToBuild = typeToBuild;
    door->queue.push_back(order);
}

// The builder serves only as the point from which the nearest builder ship is measured. The order
// is read throughout, so its erase has to come last.
void cssBuildQueue::vCancelBuild(cssBodyDoor* door, int index, cssBodyTransform* builder) {
    if (!door || index < 0 || index >= static_cast<int>(door->queue.size())) return;
    BuildOrder& order = door->queue[static_cast<size_t>(index)];
    Players_Research().vSetDesignAvailable(order.iPlayer, pUnitTypeOf(order));
    if (cssBodyTransform* body = pBuildingBodyOf(order)) {
        // The docking slots are emptied before the unit is removed, so that none of them still
        // links to it.
        if (cssBody* yard = pNearestBuilderShip(order.iPlayer, builder); yard && yard->pDoor)
            for (BodyLink& slot : yard->pDoor->ppDocked)
                if (slot.pGet() == body) slot = nullptr;
        Players_Units().vRemoveBody(order.iPlayer, body, 1);
    }
    door->queue.erase(door->queue.begin() + index);
}

// Each cancel removes the head and moves the rest up, so index 0 is right every time and the loop
// ends with an empty queue.
void cssBuildQueue::vClearBuildQueue(cssBodyDoor* door, cssBodyTransform* builder) {
    while (door && !door->queue.empty()) vCancelBuild(door, 0, builder);
}

float cssBuildQueue::fSupportMultiplier(int freeUnits, int needed, bool started) {
    if (needed <= 0) return 1.0f;
    // A new order's own need is taken off first, as it is not yet counted against the player. With
    // 300 free and 100 needed, a started order has r = 3 and runs at 1.5, while a new one has r =
    // 2 and runs at 1.25.
    const float r = static_cast<float>(started ? freeUnits : freeUnits - needed) / static_cast<float>(needed);
    if (r < 2.0f) return 1.0f;
    if (r < 3.0f) return 1.25f;
    if (r < 4.0f) return 1.5f;
    if (r < 5.0f) return 1.75f;
    return 2.0f;
}

// Call this after the finished order has been erased; otherwise that order would itself count as
// still queued and hold the notice back.
void cssBuildQueue::vPostBuiltEvent(const std::vector<BuildOrder>& remaining, cssBodyTransform* unit) {
    if (!unit) return;
    const int type = unit->iGetUnitType();
    for (const BuildOrder& o : remaining) {
        const cssUnitType* t = pKnownUnitTypeOf(o);
        if (o.iPlayer == unit->iOwner && t && t->pFrame && t->pFrame->iSpecType == type) return;
    }
    const int event = iShipVoice(unit->iGetUnitClass(), type) == VOICE_FIGHTER ? EVENT_BUILT_SHIP : EVENT_BUILT_UNIT;
    Players_Events().vPostEvent(event, unit->iOwner, unit);
}

void cssBuildQueue::vAdvanceBuildQueue(cssBodyDoor* door, float dt, cssBodyTransform* builder) {
    if (!door || !builder || door->queue.empty() || g_BodySettings.bScenarioEditMode) return;
    // An order whose unit type the tables no longer hold (a saved game of
    // other tables) can never be built: it is cancelled with a warning
    // instead of holding a berth for good.
    for (size_t i = door->queue.size(); i-- > 0;) {
        if (pUnitTypeOf(door->queue[i])) continue;
        WarningMessage(__FILE__, __LINE__, ERR_MESSAGE, 0, "Build queue: no unit type \"%s\" of side %d; order dropped",
                       door->queue[i].acUnitType, door->queue[i].Side);
        vCancelBuild(door, static_cast<int>(i), builder);
    }
    if (door->queue.empty()) return;
    // A builder that is itself unfinished or disabled does no work.
    if (builder->pComputer && (builder->pComputer->fUpgradeProgress < 1.0f || builder->pComputer->bIsDisabled))
        return;
    if (!builder->bIsPoweredup) return;
    PlayerTable& table = Players_Table();
    PlayerResources& resources = Players_Resources();
    PlayerUnits& units = Players_Units();
    PlayerEvents& events = Players_Events();
    // A halt reported for any one player of the builder's team stops the whole builder, whoever
    // placed the orders. Team -1 skips the check.
    if (builder->iTeamId != -1)
        for (int p = 0; p < table.iPlayerCount(); ++p)
            if (table.iTeam(p) == builder->iTeamId && resources.bTeamBuildHalted(p)) return;
    const float step = dt * g_ComputerTuning.fTickLength;
    const bool portal = builder->iTransformType == TRANSFORMTYPE_PORTAL;
    const bool queues = g_Simulation.bQueues != 0;
    const bool overrideRes = g_ComputerTuning.bOverrideRes != 0;
    const int work = portal ? 1 : iBerths(door);

    size_t k = 0;
    // `examined` counts orders looked at, and k is the place in the queue. An erase leaves k alone
    // because the next order moves into that place. With two berths and three orders, if the first
    // finishes, the second is examined at index 0 and the third waits for the next step.
    for (int examined = 0; examined < work && k < door->queue.size(); ++examined) {
        BuildOrder& order = door->queue[k];
        const cssUnitType* type = pUnitTypeOf(order);
        const int player = order.iPlayer;
        if (!type || bOrderHalted(player)) {
            ++k;
            continue;
        }
        const bool started = order.fTime != 0.0f;
        const int freeUnits = resources.iGetFreeSupportUnits(player);
        // A new order needs its full support units free, while a started one only needs the free
        // count not to be negative. Only a new order posts the event; a started one stalls
        // silently.
        if (freeUnits < (started ? 0 : type->iSU) || !resources.bBelowUnitLimitFor(player, type)) {
            if (!started) events.vPostEvent(EVENT_CANNOT_BUILD, player, builder);
            ++k;
            continue;
        }
        const float buildTime = type->fTime;
        const float cost = type->fCost;
        float amount = 0.0f;
        if (portal) {
            amount = g_Simulation.fQueueFactor * step * resources.fBuildSpeedFactor(player);
            // The last step is cut to the time left, which also cuts its share of the cost: at 9.5
            // of 10, a step of 1 counts as 0.5.
            if (order.fTime + amount > buildTime) amount = buildTime - order.fTime;
        } else {
            amount = step * resources.fBuildSpeedFactor(player) * fSupportMultiplier(freeUnits, type->iSU, started);
            if (!queues) {
                // Built at once, paid whole.
                if (!overrideRes && resources.fAvailableResources(player) < cost) {
                    events.vPostEvent(EVENT_CANNOT_BUILD, player, builder);
                    ++k;
                    continue;
                }
                // The launch comes before the payment, so an order that finds no room costs
                // nothing and stays queued.
                cssBodyTransform* unit = units.prLaunchUnit(player, const_cast<cssUnitType*>(type), builder);
                if (!unit) {
                    ++k;
                    continue;
                }
                vHandTypeToBuild(unit, order.iTypeToBuild);
                vPayOrder(player, cost);
                door->queue.erase(door->queue.begin() + static_cast<std::ptrdiff_t>(k));
                vPostBuiltEvent(door->queue, unit);
                continue;
            }
            // The body check matters when the unit was launched but resources then fell short: the
            // order still has no time counted, and without the check a second unit would be
            // launched in the next step. If the launch fails, progress goes on and the unit is
            // made at the end.
            if (bIsBuilderShip(builder) && !started && !pBuildingBodyOf(order)) {
                // A builder ship shows the unit while it builds it.
                if (cssBodyTransform* unit = units.prLaunchUnit(player, const_cast<cssUnitType*>(type), builder)) {
                    order.pBuildingBody.vSet(unit);
                    order.rBody = BodyReference(unit);
                    vHandTypeToBuild(unit, order.iTypeToBuild);
                }
            }
            if (order.fTime + amount > buildTime) amount = buildTime - order.fTime;
        }
        // Either measure completes the order. With a time of 100 and a cost of 3, each step of 1
        // adds 0.03, so the cost comes within 1 of the whole after about 67 steps.
        const auto bFinished = [&] { return order.fTime >= buildTime || std::fabs(order.fCostSpent - cost) <= 1.0f; };
        // A finished order whose unit found no plot free counts no more time
        // or cost while it waits: it only tries its unit again.
        const bool waiting = started && !pBuildingBodyOf(order) && bFinished();
        if (waiting) amount = 0.0f;
        // Progress in cost, then in time.
        if (!overrideRes && !waiting) {
            // This share is only counted in the order; the player pays the full cost once the unit
            // exists. A type without build time counts its whole cost in one step.
            const float part = buildTime > 0.0f ? amount / buildTime * cost : cost;
            // Checked before anything is added, so a shortage holds back time and cost together.
            if (resources.fAvailableResources(player) < part) {
                events.vPostEvent(EVENT_CANNOT_BUILD, player, builder);
                ++k;
                continue;
            }
            order.fCostSpent += part;
        }
        order.fTime += amount;
        cssBodyTransform* body = pBuildingBodyOf(order);
        if (body && body->pComputer)
            body->pComputer->fUpgradeProgress = buildTime > 0.0f ? order.fTime / buildTime : 1.0f;
        if (!bFinished()) {
            ++k;
            continue;
        }
        // A unit shown during construction is the finished unit; only an order without one makes
        // it now.
        cssBodyTransform* unit = body;
        if (!unit) {
            unit = pMakeUnit(units, player, type, builder);
            if (!unit) {
                // Nothing was made: the order stays, unpaid, and its unit is
                // tried again in the next step.
                ++k;
                continue;
            }
            vHandTypeToBuild(unit, order.iTypeToBuild);
        } else {
            // An order finished by its cost may still be short of its time, so the progress is set
            // to full here.
            if (unit->pComputer) unit->pComputer->fUpgradeProgress = 1.0f;
            order.pBuildingBody.vReset();
        }
        if (!overrideRes) {
            order.fCostSpent = 0.0f;
            vPayOrder(player, cost);
        }
        // `order` is invalid from here on. The notice comes after the erase so that it sees only
        // the orders that remain.
        door->queue.erase(door->queue.begin() + static_cast<std::ptrdiff_t>(k));
        vPostBuiltEvent(door->queue, unit);
    }
}
