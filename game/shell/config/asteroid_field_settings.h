// The default asteroid field of the settings: the "ast_" keys of the
// "Bodies" section and "num_asteroid". A field of the world has its own
// parameter block (the bodies' OrbitParams), made from this one; the
// settings keep only what their keys fill, in a block of 448 bytes.
#pragma once

#include <cstdint>

// The values of a field that the keys fill (a field of the world holds them too).
struct AsteroidFieldKeys {
    int num_asteroid = 0;
    float ast_pecentage_with_resources = 0.0f;
    float ast_plane_angleX = 0.0f;  // radians
    float ast_plane_angleY = 0.0f;  // radians
    float ast_plane_span = 0.0f;    // radians
    float ast_speed = 0.0f;
    int ast_mist = 0;
    float ast_track_dist = 0.0f;
    float ast_size_range_min = 0.0f;
    float ast_size_range_max = 0.0f;

    float ast_percentage_with_mine = 0.0f;
    float ast_percentage_with_enemymine = 0.0f;
    float ast_percentage_with_artifact1 = 0.0f;
    float ast_percentage_with_artifact2 = 0.0f;
    float ast_percentage_alternate1 = 0.0f;
    float ast_percentage_alternate2 = 0.0f;
    float ast_percentage_alternate3 = 0.0f;
    float ast_percentage_base1 = 0.0f;
    float ast_percentage_base2 = 0.0f;
    float ast_percentage_base3 = 0.0f;
    float ast_percentage_base4 = 0.0f;
    float ast_percentage_enemybase1 = 0.0f;
    float ast_percentage_enemybase2 = 0.0f;
    float ast_percentage_enemybase3 = 0.0f;
    float ast_percentage_enemybase4 = 0.0f;
    float ast_percentage_extra1 = 0.0f;
    float ast_percentage_extra2 = 0.0f;
    float ast_percentage_destroyedbase = 0.0f;

    int ast_number_with_mine = 0;
    int ast_number_with_enemymine = 0;
    int ast_number_with_artifact1 = 0;
    int ast_number_with_artifact2 = 0;
    int ast_number_alternate1 = 0;
    int ast_number_alternate2 = 0;
    int ast_number_alternate3 = 0;
    int ast_number_base1 = 0;
    int ast_number_base2 = 0;
    int ast_number_base3 = 0;
    int ast_number_base4 = 0;
    int ast_number_enemybase1 = 0;
    int ast_number_enemybase2 = 0;
    int ast_number_enemybase3 = 0;
    int ast_number_enemybase4 = 0;
    int ast_number_extra1 = 0;
    int ast_number_extra2 = 0;
    int ast_number_destroyedbase = 0;

    int ast_rand_seed = 0;
    int ast_rand_check = 0;
    float ast_min_distance = 0.0f;
    int ast_orbit = 0;
    int ast_per_track_min = 0;
    int ast_per_track_max = 0;
    int ast_evenspread = 0;
    int ast_relorbit = 0;
    float ast_minx = 0.0f;
    float ast_maxx = 0.0f;
    float ast_miny = 0.0f;
    float ast_maxy = 0.0f;
    float ast_minz = 0.0f;
    float ast_maxz = 0.0f;
    float ast_rot_x = 0.0f;
    float ast_rot_y = 0.0f;
    float ast_rot_z = 0.0f;
    int Resource_Min = 0;
    int Resource_Max = 0;
};

struct AsteroidFieldSettings : AsteroidFieldKeys {
    uint8_t reserved[448 - sizeof(AsteroidFieldKeys)] = {};
};

static_assert(sizeof(AsteroidFieldSettings) == 448, "the asteroid-field block is 448 bytes");
