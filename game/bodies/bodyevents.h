// The game events and kill tallies the body code reports to the players.
#pragma once

#include <cstdint>

#include "game/tables/records.h"

// Game events the bodies and their behaviour post, by the players' event
// type number.
enum BodyEvent : int32_t {
    EVENT_IMPACT = 0,     // a shot strikes a hull
    EVENT_EXPLOSION = 1,  // an explosion's wave
    EVENT_WEAPON_FIRED = 2,
    EVENT_SHIELD_HIT = 3,
    EVENT_CLOAKED = 4,
    EVENT_UNIT_CREATED = 5,
    EVENT_UNIT_LOST = 6,
    EVENT_POWERED_UP = 7,  // also posted for a missile launch
    EVENT_POWERED_DOWN = 8,
    EVENT_DISABLED = 9,  // posted after EVENT_POWERED_DOWN
    EVENT_POD_LAUNCHED = 10,
    EVENT_POD_RETURNED = 11,
    EVENT_BUILT_SHIP = 15,
    EVENT_BUILT_UNIT = 16,
    // The acknowledgements and reports a ship speaks, each the first of a
    // group of three voices (ShipVoice).
    EVENT_ATTACK_ACKNOWLEDGED = 24,
    EVENT_ORDER_ACKNOWLEDGED = 27,
    EVENT_MOVE_ACKNOWLEDGED = 30,
    EVENT_PROBE_LAUNCHED = 33,  // a destruction probe sent to a nav point
    EVENT_TASK_DONE = 34,
    EVENT_UNDER_ATTACK = 38,
    EVENT_RESOURCE_EMPTIED = 39,  // a harvest took a source's last resources
    EVENT_CANNOT_BUILD = 41,
    EVENT_NEW_MINE = 44,
    EVENT_BASE_UPGRADED = 45,
    EVENT_MAJOR_LOSS = 46,
};

// The voice of a ship's acknowledgements and reports, added to the first
// event of its group: fighters (the heavy fighters too), capital ships, and
// every other ship.
enum ShipVoice : int32_t { VOICE_FIGHTER = 0, VOICE_CAPITAL = 1, VOICE_OTHER = 2 };

constexpr int iShipVoice(int unitClass, int unitType) {
    return unitClass == SHIP_CAPITAL                                  ? VOICE_CAPITAL
           : (unitClass == SHIP_FIGHTER || bIsHeavyFighter(unitType)) ? VOICE_FIGHTER
                                                                      : VOICE_OTHER;
}

// Kill tallies of the player statistics.
enum BodyKill : int32_t { KILL_SHIP = 0, KILL_ASTEROID = 1, KILL_SATELLITE = 2 };
