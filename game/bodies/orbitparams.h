// The parameter block of one asteroid field (an orbit group): what the
// field's asteroids and mist ring read, what the generators and the editor
// made it from, and what the group's save record keeps. A new block has the
// defaults below; OrbitParams_FromSettings makes one from the settings'
// default field.
#pragma once

#include <cstdint>

#include "game/shell/config/asteroid_field_settings.h"

struct OrbitParams {
    int num_asteroid = 0;
    float ast_pecentage_with_resources = 0.0f;
    float ast_plane_angleX = 0.0f;  // radians
    float ast_plane_angleY = 0.0f;  // radians
    float ast_plane_span = 0.0f;    // radians
    float ast_speed = 0.0f;
    int ast_mist = -1;  // none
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
    int ast_evenspread = 1;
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

    // Beyond the settings' default field: what the save record holds and
    // the bodies read.
    // Four vectors kept with the field (the first its shape factors).
    float afVectors[4][3] = {{0.45f, 0.45f, 0.45f}, {0.0f, 0.0f, 0.0f}, {0.0f, 0.0f, 0.0f}, {0.0f, 0.0f, 0.0f}};
    // "% of extra 3" .. "% of extra 8", and the counts the settings' part
    // lacks: one per debris type, then "# of extra 3" .. "# of extra 8".
    float afPercentageExtra[6] = {};
    int aiNumberDebris[5] = {};
    int aiNumberExtra[6] = {};
    // The orbit radius the field's next track starts at.
    float fCurrentOrbit = 0.0f;
    int iSpare = 0;
    int iCollisionable = 1;
    int iInteractive = 1;
    // The field laid along a string from its start to its end.
    int iStringMode = 0;
    float afStringEnd[3] = {0.0f, 0.0f, 0.0f};
    float afStringStart[3] = {0.0f, 0.0f, 0.0f};
    int iSmoothRandom = 1;
    int iRandomize = 1;
    // The body the field circles as a saved reference (type, id; -1: none),
    // until it is found again.
    int iCentreType = -1;
    int iCentreId = -1;
    // The factor of the collision damage its asteroids deal and take.
    float fDamageFactor = 1.0f;

    // Releases what the block holds (its centre and debris types live with
    // the group, which releases them).
    void vRelease() {}
};

// A block with the settings' values of the default field and the block's
// own defaults for the rest.
OrbitParams OrbitParams_FromSettings(const AsteroidFieldSettings& s);
