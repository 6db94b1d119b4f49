// The world's sensors, fog of war and detection, run once every update tick
// before the mission adjustment and the computer players.
#pragma once

// Every body's sensors look around.
void vUpdateSensors();

// The grid fog of war ("new_fogowar" on).
class cssFogOfWar {
public:
    void vUpdate();
};
extern cssFogOfWar FogOfWar;

// The pairwise detection ("new_fogowar" off).
void vUpdateDetection();
