// The asteroid-field generator: an orbit group's parameter block becomes the
// group's asteroids. For every asteroid index the generator decides the kind
// of rock that goes there (plain, alternate, rich in resources, with a mining
// facility or a base, an extra kind, a ruined base, or one that breaks into a
// debris field) and makes it; a debris kind's rock is then replaced by an
// asteroid cluster carrying debris pieces. Everything random comes from the
// game stream, which the generator seeds first, so every peer of a network
// game that runs it with the same block builds the same field.
#pragma once

#include <vector>

class cssAsteroid;
class cssBodyModel;
class OrbitGroup;
struct DebrisTypeEntry;
struct OrbitParams;

// One entry of the world's debris model table: the models a debris piece of
// the entry may take.
struct DebrisModelSet {
    std::vector<const cssBodyModel*> models;
};
// The world's debris model table, in table order (the debris fields of
// "any model" and "models of the entries" choose from it). The world fills
// it from its shared models whose names begin with "DEBRIS"; tests fill it
// with their own.
std::vector<DebrisModelSet>& World_DebrisModelTable();
// Fills the table from the world's shared models: one entry per model whose
// name begins with "DEBRIS" (any case), in model-table order.
void World_vFillDebrisModelTable();
void World_vEmptyDebrisModelTable();

// Generates the group's asteroids from the block. With keepSeed clear the
// block first gets a new seed (the time in seconds; in a network game the
// default field's seed) and its check value 0.
void vGenerateAsteroidGroup(bool keepSeed, OrbitParams* params, OrbitGroup* group);

// One kind's state while a field is generated: its remaining quota and the
// index at which it is next due.
struct AsteroidKindState {
    int iRemaining = 0;
    int iNext = 0;
};
// Places at most one asteroid of the model index at asteroid index i: a kind
// with a quota when it is due (its next index drawn again), one without a
// quota by its percentage (one draw). With `debris` the rock is replaced by a
// debris field of the record. True when an asteroid was made.
bool bPlaceAsteroidIfDue(int i, int modelIndex, AsteroidKindState& kind, int quota, float percentage,
                         OrbitParams* params, OrbitGroup* group, bool debris, const DebrisTypeEntry* record,
                         bool smooth);

// Replaces the asteroid by an asteroid cluster with debris pieces (and dust
// clouds for a dense record); the asteroid is destroyed. Nothing for a
// destroyed asteroid.
void vGenerateDebrisField(cssAsteroid* asteroid, OrbitParams* params, OrbitGroup* group,
                          const DebrisTypeEntry& record);

// The asteroid class table's model of index k (null when the table has none
// there).
const cssBodyModel* World_pAsteroidClassModel(int k);
