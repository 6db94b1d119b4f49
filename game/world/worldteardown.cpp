// A world's end for the bodies' shared parts: the sounds the bodies feed
// stop, and the body servers drop the bodies they keep for reuse.
#include "game/world/world.h"

#include "game/bodies/body.h"
#include "game/bodies/servers.h"

void World_vPurgeBodyServers() {
    Bodies_vStopFeedingSound();
    // The pooled bolts, missiles and effects go with the world; nothing may
    // reuse one while the bodies are torn down.
    g_bDestroyingBodies = 1;
    vPurgeBodyServers();
    g_bDestroyingBodies = 0;
}
