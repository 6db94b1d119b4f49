// The sample roster: the units of races 0 and 1 that the data set ships, with
// what the table stage writes for each (frame, engine, loadout...) and what
// the roster check expects the body code to find in each unit's model.
#pragma once

#include <vector>

// Unit type ids (the frames' "Spec Type") of the sample units.
enum SampleUnitTypeId : int {
    SAMPLE_SPACEPORT = 32,
    SAMPLE_LIGHT_FIGHTER = 75,
    SAMPLE_HEAVY_FIGHTER = 85,
    SAMPLE_DESTROYER = 90,
};

// What a unit's body builds from its model's named nodes; every count is a
// minimum.
struct SampleComponents {
    int guns = 0;       // "GUN" transform mounts
    int launchers = 0;  // "MISS" transform mounts
    int tubes = 0;      // "TPDO" transform mounts
    int nozzles = 0;    // "NOZL" transform nodes (beam nozzles)
    int boosters = 0;   // "BOOS" glow nodes
    int lights = 0;     // "CPIT", "LITE", "NOSE", "LGT" glow nodes
    int exhaustCaps = 0;  // meshes named "BCAP..."
    int radars = 0;     // "RADR" transform nodes
    int shields = 0;    // "SHLD" transform nodes
    int armour = 0;     // "ARMO" transform nodes
    int glass = 0;      // "GLAS" translucent nodes
    int doors = 0;      // "ENRG", "DOOI" texture-frame nodes
    int turretLevels = 0;  // turning parts with arcs and a body that carry a part (a turret's levels)
};

struct SampleUnit {
    const char* name;   // unit type name
    const char* model;  // model name (the POD is model + ".pod")
    const char* frame;
    const char* engine;  // null: none (stations)
    const char* plant;
    const char* shield;
    const char* sensor;
    float cost;
    int experience;
    const char* text;
    std::vector<const char*> loadout;  // weapon codes in mount order: guns, launchers, tubes
    SampleComponents needs;
    const char* section;  // race catalogue section ("spaceport", "fighter", "stellar")
};

// The units of race 0 (Vazod) or 1 (Zavuruzi) in table order; empty for others.
const std::vector<SampleUnit>& SampleRoster(int race);

// A unit-type row the table stage writes after the roster's units: its frame
// (made by the first row that names it, with that row's class, type, hull,
// size, missiles and cargo), small-craft parts for fighters and craft of size
// 2 or less, large parts for the rest.
struct RosterRow {
    const char* name;   // unit type name
    const char* model;  // model name
    const char* frame;  // frame name
    int unitClass;
    int unitType;
    const char* engine;  // null: none (stations)
    float cost;
    float buildTime;
    int supportUnits;
    float hull;
    float size;  // the frame's size (its weight is ten times that)
    const char* text;
    std::vector<const char*> loadout = {};  // weapon codes in mount order
    int missiles = 0;   // the frame's missile capacity
    float cargo = 0.0f; // the frame's cargo capacity
    bool hero = false;  // a hero design: its hero row of the same name goes into the race's hero table
    const char* child = nullptr;  // a base's next growth stage: the model of the design it grows into
    int mines = 0;      // the frame's stock of mines (a mine layer's)
    const char* tractor = nullptr;  // the second weapon row: a tug's tractor, whose tow mass it pulls
};

// The effect models the effect bodies look their nodes up in.
struct SampleNeed {
    const char* tag;
    int type;   // alias type (MESHALIAS_*)
    int count;  // at least
    const char* what;
};
struct SampleEffectModel {
    const char* name;   // what it shows
    const char* model;  // model name (the POD is model + ".pod")
    std::vector<SampleNeed> needs;
};
const std::vector<SampleEffectModel>& SampleEffectModels();
