/*
 * Copies the settings' keys over the key defaults of a fresh block.
 */
#include "game/bodies/orbitparams.h"

OrbitParams OrbitParams_FromSettings(const AsteroidFieldSettings& s) {
    OrbitParams p;
    static_cast<AsteroidFieldKeys&>(p) = s;
    return p;
}
