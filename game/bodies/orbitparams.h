// The parameter block of one asteroid field (an orbit group): what the
// field's asteroids and mist ring read, what the generators and the editor
// made it from, and what the group's save record keeps: the values the
// settings' keys fill for the default field, and more. A new block has the
// defaults below; OrbitParams_FromSettings makes one from the settings'
// default field.
#pragma once

#include <cstdint>

#include "game/shell/config/asteroid_field_settings.h"

struct OrbitParams : AsteroidFieldKeys {
    // The block's own defaults: no mist ring, an even spread.
    OrbitParams() {
        ast_mist = -1;
        ast_evenspread = 1;
    }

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
