// The scenery of a world: its suns, star fields, fogs, dust clouds, the two
// default planets, the default asteroid field with its mist ring, and the
// starting satellites of players 1 and 2. A world made without a scenario
// gets the default scenery; the scenario editor adds and removes single
// kinds. Also the look-ups by which the rest of the game finds the live sun,
// a planet or a moon (prFindPlanet lives with the planets).
#pragma once

#include <vector>

#include "platform/math/d3dtypes.h"

class cssObject;
class cssPlanet;
class cssStarField3D;
class cssSun;
struct StarType;
struct WorldStarfieldRecord;

// The default scenery, in order: a sun, the star fields, the fogs, the
// "Default" asteroid field around the sun, the default planets, the system
// triggers and the field's mist ring. Nothing in scenario edit mode.
void vBuildScenery();
// The star fields ("Bodies" iStarFieldNum of them, iStarNum stars each), the
// game stream seeded with the seed (-1: one drawn from the stream first).
// Nothing, and no draw, when either setting is 0 or less.
void vCreateStarfield(int seed);
// One fog per fog class, at the origin with the orientation.
void vAddFog(const D3DVECTOR& orientation, int cameraAround);
// One dust cloud for each of the first three dust classes whose flag is set,
// circling the orbit centre (-1 none, 0 the sun, n the planet of key n - 1).
void vAddDust(bool dust1, bool dust2, bool dust3, int orbitCentre, float angleX, float angleY, float angleZ);
// One sun of the sun class at the position; null without a sun class.
cssSun* prAddSun(const D3DVECTOR& position);
// The two default planets circling the live sun (nothing without one).
void vCreateDefaultPlanets(bool first, bool second);
// The starting satellites of players 1 and 2: a space port of each one's
// race circling its default body, which becomes the player's current body
// and counts as none of its units.
void vPlaceStartingSatellites(bool player1, bool player2);
// Every body of one kind is destroyed, and the destroyed objects flushed.
void vRemoveStarfields();
void vRemoveFogs();
void vRemoveDust();
void vRemoveSuns();

// The first sun of the sun list that is not destroyed, or null.
cssSun* prGetFirstLiveSun();
// The first live planet of the list with the planet key and the moon index
// (-1: the planet itself), or null.
cssPlanet* prFindMoon(int planetKey, int moonIndex);
// The world's current star field (the first made by vCreateStarfield), or
// null.
cssStarField3D* World_pCurrentStarfield();
// What the scene holds of its placed scenery (the current star field) is let
// go, so that the scenery a load places starts afresh; the bodies stay in
// their kinds' lists, which their world's end empties. The world definition's
// reader calls it before a load (installed with the world's definition hooks).
void World_vClearSceneryPlacements();

// The star types of the sky are the world definition's star-field layers:
// layer k is star type k (small types 0 to 3, big types 4 to 12). A layer's
// factor is the type's size, its distance the share (small) or count (big),
// its yaw and pitch the fixed direction (-1: drawn), its pitch range and
// largest yaw where lightning strikes, its speed the frame rate and its run
// and no-run ranges the lightning's rates while shown and while hidden. Flare
// and camera animation have no place in a star type and stay in the layer.
StarType World_StarTypeOf(const WorldStarfieldRecord& layer);
WorldStarfieldRecord World_StarfieldLayerOf(const StarType& type);
// The star object "STAR" of the world definition: the scene's first 13 star
// types become the layers' (types without a layer have no stars) and the
// star field model is generated from them with "Bodies" iStarNum stars
// (drawn from the game stream); none without layers. The world definition's
// reader calls it once it has read the layers (installed with the world's
// definition hooks).
cssObject* World_pBuildStarObject(const std::vector<WorldStarfieldRecord>& layers);
