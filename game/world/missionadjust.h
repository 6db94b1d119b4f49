// The world's mission adjustment, run once every update tick after the
// detection: a body of a player (space port, satellite, ship, character or
// formation) whose mission targets a body it may attack either drops its
// cloak for an attack-like mission, or has its orders cancelled and is sent
// against that target by its owner, who hands the attack out in groups.
#pragma once

class cssBodyTransform;

// What the adjustment asks of the in-game interface, passed by the caller:
// its attack test of a body against a target, and the cancelling of a body's
// orders. The defaults: no body may attack, nothing is cancelled.
class WorldMissionChecks {
public:
    virtual ~WorldMissionChecks() = default;
    virtual bool bCanAttack(cssBodyTransform* body, cssBodyTransform* target) { return false; }
    virtual bool bCancelBodyOrders(cssBodyTransform* body, int flag) { return false; }
};

// Not in scenario edit mode. Each mission whose source mark is not 3 and
// whose first target is a living body is looked at, in queue order, until
// one is re-planned. The player records hold no alliances yet, and the
// boarding of a capital attack's target and the targets lost to the fog of
// war are not handled here yet.
void vAdjustMissions(WorldMissionChecks& checks);
