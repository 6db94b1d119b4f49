// Carrier models made in code for the tests: doors, inner doors, parking
// berths with their approach lines, interiors with a triangle and plots whose
// mesh names end in their interior's number, as a model writer would give
// them. Broken variants (a berth with a short point list, an interior
// without a triangle) are made by clearing those parts of a good model.
#pragma once

#include <vector>

#include "game/bodies/bodymodel.h"

struct CarrierSpec {
    int iDoors = 3;            // "ENRG" doors
    int iInnerDoors = 0;       // "DOOI" doors
    int iBerths = 3;           // "PARK" berths
    int iInteriors = 3;        // "INTR" interiors
    int iPlotsPerInterior = 2; // "PLOT" plots of each interior
    float fSize = 200.0f;      // half the length of the hull
    float fPlotLength = 30.0f; // from a plot's pivot to its tip
};

// A carrier of so many doors, inner doors, berths, interiors and plots per
// interior, the other values as above.
CarrierSpec CarrierSpecOf(int doors, int innerDoors, int berths, int interiors, int plotsPerInterior);

// The nodes of such a carrier (its model name "carrier").
cssBodyModel CarrierModel(const CarrierSpec& spec);
// The same doors, berths, interiors and plots added to another model (its
// own hull and name kept): a body of it launches and takes in units.
void vAddCarrierBays(cssBodyModel& model, const CarrierSpec& spec);
// The node of a tag and number ("PARK", 2 -> "PARK02"); null when missing.
BodyNode* pCarrierNode(cssBodyModel& model, const char* tag, int number);
