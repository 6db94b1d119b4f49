/*
 * Holds the world's pause word, the fallback answers for removing a body and for choosing a
 * formation, and the table that turns a transform kind into its stored name. These parts are
 * independent of each other and need no order of calls.
 */
#include "game/bodies/bodykinds.h"
#include "game/bodies/bodyplayers.h"
#include "game/bodies/bodytuning.h"
#include "game/bodies/worldpause.h"

#include "game/bodies/body.h"

int32_t g_iWorldPause = 0;

// The player is ignored. Without the destroy flag, or with a null body, nothing happens.
void PlayerUnits::vRemoveBody(int, cssBodyTransform* body, int destroy) {
    if (destroy && body) body->bDestroy(false);
}

int PlayerDoctrines::iDefaultFormation(int, int doctrine) {
    // The built-in shapes of the doctrines 0 to 9 (tilted X, tilted X, wedge,
    // arrow, X, arrow, prong, tilted star, centred X, wedge).
    static const int kShapes[10] = {26, 26, 25, 1, 3, 1, 27, 28, 4, 25};
    // Doctrine 4 gives shape 3; a doctrine outside the table, such as -1, gets the wedge, 25.
    return doctrine >= 0 && doctrine < 10 ? kShapes[doctrine] : 25;
}

namespace {
// Indexed by the kind's number, so the order must match the enum: entry 22 is the ship. A name
// left out would shift those after it and leave a null at the end.
const char* const kTransformTypeNames[TRANSFORMTYPE_COUNT] = {
    "TRANSFORMTYPE_WORLDTRANSFORM", "TRANSFORMTYPE_TRANSFORMAI", "TRANSFORMTYPE_CAMERATRANSFORM",
    "TRANSFORMTYPE_BODYTRANSFORM", "TRANSFORMTYPE_FORMATION", "TRANSFORMTYPE_BLASTER", "TRANSFORMTYPE_SHOCK",
    "TRANSFORMTYPE_REPAIR", "TRANSFORMTYPE_SCRIPT", "TRANSFORMTYPE_BODY", "TRANSFORMTYPE_FOG", "TRANSFORMTYPE_DUST",
    "TRANSFORMTYPE_MIST", "TRANSFORMTYPE_SPECIAL", "TRANSFORMTYPE_DEBRIS_CLOUD", "TRANSFORMTYPE_STARFIELD",
    "TRANSFORMTYPE_SUN", "TRANSFORMTYPE_PLANET", "TRANSFORMTYPE_ASTEROID", "TRANSFORMTYPE_PARTICLE_DEBRIS",
    "TRANSFORMTYPE_SPACEPORT", "TRANSFORMTYPE_SATELLITE", "TRANSFORMTYPE_SHIP", "TRANSFORMTYPE_CHARACTER",
    "TRANSFORMTYPE_MINE", "TRANSFORMTYPE_MISSILE", "TRANSFORMTYPE_BEAM", "TRANSFORMTYPE_SHIELD",
    "TRANSFORMTYPE_TRACTOR", "TRANSFORMTYPE_PORTAL", "TRANSFORMTYPE_PARTICLE", "TRANSFORMTYPE_PARTICLE_IMPACT",
    "TRANSFORMTYPE_PARTICLE_CLOUD", "TRANSFORMTYPE_PARTICLE_SEED", "TRANSFORMTYPE_PARTICLE_EXPLOSION",
    "TRANSFORMTYPE_PARTICLE_PUFFER", "TRANSFORMTYPE_PARTSYSTEM", "TRANSFORMTYPE_EXPLOSION",
    "TRANSFORMTYPE_ENERGYSPHERE", "TRANSFORMTYPE_IMPACT", "TRANSFORMTYPE_SCANNER", "TRANSFORMTYPE_NAVPOINT",
    "TRANSFORMTYPE_ZONE", "TRANSFORMTYPE_ASTEROIDCLUSTER", "TRANSFORMTYPE_MINEGROUP", "TRANSFORMTYPE_DEBUG",
};
}  // namespace

// Callers must be ready for null: -1 and 46 both give it.
const char* pcTransformTypeName(int kind) {
    return kind >= 0 && kind < TRANSFORMTYPE_COUNT ? kTransformTypeNames[kind] : nullptr;
}
