// The game events and kill tallies the body code reports to the players.
#pragma once

#include <cstdint>

// Game events the body code posts.
enum BodyEvent : int32_t {
    EVENT_WEAPON_FIRED = 2,
    EVENT_SHIELD_HIT = 3,
    EVENT_UNIT_CREATED = 5,
    EVENT_UNIT_LOST = 6,
    EVENT_POWERED_UP = 7,  // also posted for a missile launch

    EVENT_POWERED_DOWN = 8,
    EVENT_POD_LAUNCHED = 10,
    EVENT_POD_RETURNED = 11,
    EVENT_CLOAKED = 4,
    EVENT_BUILT_SHIP = 15,
    EVENT_BUILT_UNIT = 16,
    EVENT_CANNOT_BUILD = 41,
    EVENT_UNDER_ATTACK = 38,
    EVENT_MAJOR_LOSS = 46,
};

// Kill tallies of the player statistics.
enum BodyKill : int32_t { KILL_SHIP = 0, KILL_ASTEROID = 1, KILL_SATELLITE = 2 };
