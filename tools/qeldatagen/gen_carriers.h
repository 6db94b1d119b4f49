// The carrier models of the data set: a carrier with three doors, one with
// five (the doors split between small and large craft), a base with plots
// and a berth, a shipyard and a troop transport with pod silos. Each is
// written with the POD writer in its text form, and checked by loading it
// back the way the game does and counting what its door component and its
// sub-system find.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

#include "tools/qel-pod/samples.h"
#include "tools/qeldatagen/roster.h"

// What a carrier model must give its body; every count is exact.
struct CarrierSample {
    const char* name;   // what it is
    const char* model;  // the POD is model + ".pod"
    int unitType;       // the unit type its door component is built for
    int doors;          // doors ("ENRG" and "DOOI")
    int innerDoors;     // of them "DOOI"
    int berths;         // parking berths ("PARK")
    int interiors;      // interiors ("INTR")
    int plots;          // plots ("PLOT"), over all interiors
    int pods;           // pod silos ("POD" parts)
    const char* row;    // its unit-type row in the tables (race 0)
};
const std::vector<CarrierSample>& CarrierSamples();

// The unit-type rows of the carriers in the tables of race 0, with the pod
// the troop transport launches from its silos: a frame of the sample's unit
// type per row, capital-ship engines for the ships (the shipyard is one: the
// starter ship a player's key body launches), none for the base.
using CarrierRow = RosterRow;
const std::vector<CarrierRow>& CarrierRows();

// The parts of one bay on the +x side of a body `halfWidth` wide, at z 0:
// door `number` ("ENRG") with its barrel `reach` out, a berth, interior
// `number` and `plots` plots numbered from 1 (other models dock through it,
// such as a mining plant's rock).
std::string CarrierDockBay(int number, int plots, float halfWidth, float reach);

// The models (text descriptions) and the textures they name.
const std::vector<podw::SampleModel>& CarrierSampleModels();
std::vector<podw::SampleTexture> CarrierSampleTextures();

// Loads each carrier model from "<dataRoot>/models/pod.res" as the game
// does and counts its doors, berths, interiors, plots and pod silos, each
// for the unit type of its row in "<dataRoot>/dbf/dbf.res" (the row must
// name the model and have a frame of the sample's unit type); then checks
// that the troop transport's race has the pod its silos launch. One line
// per carrier to `report` (may be null). False, with one problem per count
// or row that differs, when any does.
bool bCheckCarriers(const std::string& dataRoot, std::vector<std::string>& problems, FILE* report);
