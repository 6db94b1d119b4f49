/*
 * Builds a carrier as a list of named box nodes, all placed from the half length of the hull and a
 * running number. Doors, berths, interiors and plots follow the hull in that order, and the same
 * nodes can be added to another model. Names are a tag and a two-digit number, which is also how a
 * node is looked up again.
 */
#include "game/bodies/testing/carriermodels.h"

#include <cstdio>
#include <string>

namespace {

BodyNode CarrierNode(const char* tag, int number, int type, const char* suffix = nullptr) {
    BodyNode n;
    char name[32];
    std::snprintf(name, sizeof name, "%s%02d", tag, number);
    n.name = name;
    // Only the mesh name carries the suffix, so "PLOT03" with suffix "02" has the mesh name
    // "PLOT03#S02" and is still found as "PLOT03".
    if (suffix) n.partName = std::string(name) + "#S" + suffix;
    n.iAliasType = type;
    n.aiHeldTypes.clear();
    n.iVertexCount = 4;
    return n;
}

}  // namespace

CarrierSpec CarrierSpecOf(int doors, int innerDoors, int berths, int interiors, int plotsPerInterior) {
    CarrierSpec s;
    s.iDoors = doors;
    s.iInnerDoors = innerDoors;
    s.iBerths = berths;
    s.iInteriors = interiors;
    s.iPlotsPerInterior = plotsPerInterior;
    return s;
}

// Positions scale with fSize, but the spacing between nodes is fixed, so a larger count runs
// further along z and can pass the end of a small hull.
cssBodyModel CarrierModel(const CarrierSpec& spec) {
    cssBodyModel m;
    m.name = "carrier";
    m.fRadius = spec.fSize;
    const float s = spec.fSize;
    BodyNode hull;
    hull.name = "HULL01";
    hull.rMin = D3DVECTOR(-s * 0.3f, -s * 0.2f, -s);
    hull.rMax = D3DVECTOR(s * 0.3f, s * 0.2f, s);
    hull.iVertexCount = 8;
    m.nodes.push_back(hull);
    // The doors stand along the right side, one after the other, their
    // barrels pointing out of the hull: the line a docking body comes in
    // along, long enough that its docking formation waits clear of the
    // carrier.
    auto door = [&](const char* tag, int number, float z) {
        BodyNode d = CarrierNode(tag, number, MESHALIAS_UV);
        d.rMin = D3DVECTOR(s * 0.3f, -10.0f, z - 15.0f);
        d.rMax = D3DVECTOR(s * 0.3f + 4.0f, 10.0f, z + 15.0f);
        d.rPivot = D3DVECTOR(s * 0.3f + 2.0f, 0.0f, z);
        d.rTip = D3DVECTOR(s * 0.3f + 2.0f + s * 0.8f, 0.0f, z);
        d.bHasTip = 1;
        m.nodes.push_back(d);
    };
    const int outerDoors = spec.iDoors;
    // With a size of 200 the first three doors stand at z = -120, -60 and 0.
    for (int i = 0; i < outerDoors; ++i) door("ENRG", i + 1, -s * 0.6f + 60.0f * static_cast<float>(i));
    // Inner doors start in the front half, at z = 100 for a size of 200, and stand 40 apart.
    for (int i = 0; i < spec.iInnerDoors; ++i) door("DOOI", i + 1, s * 0.5f + 40.0f * static_cast<float>(i));
    for (int i = 0; i < spec.iBerths; ++i) {
        BodyNode b = CarrierNode("PARK", i + 1, MESHALIAS_GLOW);
        const float z = -s * 0.6f + 60.0f * static_cast<float>(i);
        b.rMin = D3DVECTOR(0.0f, -5.0f, z - 5.0f);
        b.rMax = D3DVECTOR(s * 0.3f, 5.0f, z + 5.0f);
        // The approach runs from the outer point to the side of the hull: x = 120 to x = 60 for a
        // size of 200, at the same z as the outer door of that number.
        b.markers = {D3DVECTOR(s * 0.6f, 0.0f, z), D3DVECTOR(s * 0.3f, 0.0f, z)};
        m.nodes.push_back(b);
    }
    for (int i = 0; i < spec.iInteriors; ++i) {
        char suffix[16];
        std::snprintf(suffix, sizeof suffix, "%02d", i + 1);
        BodyNode in = CarrierNode("INTR", i + 1, MESHALIAS_TRANSLUSCENT, suffix);
        // Interiors are 50 long and 60 apart, which leaves a gap of 10 between neighbours.
        const float z = -s * 0.6f + 60.0f * static_cast<float>(i);
        in.rMin = D3DVECTOR(-s * 0.25f, -15.0f, z - 25.0f);
        in.rMax = D3DVECTOR(s * 0.25f, 15.0f, z + 25.0f);
        in.uMeshFlags = 2;
        in.bHasTriangle = 1;
        in.arTriangle[0] = D3DVECTOR(-10.0f, -15.0f, z);
        in.arTriangle[1] = D3DVECTOR(10.0f, -15.0f, z);
        in.arTriangle[2] = D3DVECTOR(0.0f, -15.0f, z + 10.0f);
        m.nodes.push_back(in);
    }
    // Plot numbers run on through the whole carrier, so their names stay unique. With two plots
    // per interior, the second interior holds PLOT03 and PLOT04, both ending in "#S02".
    int plotNumber = 1;
    for (int i = 0; i < spec.iInteriors; ++i) {
        char suffix[16];
        std::snprintf(suffix, sizeof suffix, "%02d", i + 1);
        const float z = -s * 0.6f + 60.0f * static_cast<float>(i);
        for (int j = 0; j < spec.iPlotsPerInterior; ++j) {
            BodyNode p = CarrierNode("PLOT", plotNumber++, MESHALIAS_TRANSLUSCENT, suffix);
            const float x = -s * 0.15f + 25.0f * static_cast<float>(j);
            p.rPivot = D3DVECTOR(x, -10.0f, z);
            p.rTip = D3DVECTOR(x, -10.0f, z + spec.fPlotLength);
            p.bHasTip = 1;
            p.rMin = D3DVECTOR(x - 5.0f, -11.0f, z);
            p.rMax = D3DVECTOR(x + 5.0f, -9.0f, z + spec.fPlotLength);
            p.bHasTriangle = 1;
            p.arTriangle[0] = D3DVECTOR(x, -10.0f, z);
            p.arTriangle[1] = D3DVECTOR(x, -10.0f, z + 1.0f);
            p.arTriangle[2] = D3DVECTOR(x + 1.0f, -10.0f, z);
            m.nodes.push_back(p);
        }
    }
    return m;
}

void vAddCarrierBays(cssBodyModel& model, const CarrierSpec& spec) {
    const cssBodyModel carrier = CarrierModel(spec);
    // The nodes go in behind the model's own, whose indices therefore stay as they were. A second
    // call on the same model would repeat the names.
    for (const BodyNode& n : carrier.nodes)
        if (n.name != "HULL01") model.nodes.push_back(n);
}

BodyNode* pCarrierNode(cssBodyModel& model, const char* tag, int number) {
    char name[32];
    std::snprintf(name, sizeof name, "%s%02d", tag, number);
    return model.pFind(name);
}
