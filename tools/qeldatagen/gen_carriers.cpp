#include "tools/qeldatagen/gen_carriers.h"

#include "game/bodies/bodymodel.h"
#include "game/bodies/doors.h"
#include "game/models/model.h"
#include "game/models/object.h"
#include "game/tables/tables.h"
#include "platform/fs/fs.h"
#include "tools/qeldatagen/roster_check.h"

#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>

namespace {

// Unit type ids the door component and the sub-system look at.
constexpr int kCarrierUnitType = 89;  // a light carrier
constexpr int kCarrierSplitType = 92;  // a battle cruiser: its doors are split by craft size
constexpr int kBaseUnitType = 32;
constexpr int kShipyardUnitType = 34;
constexpr int kTroopTransportType = 60;
constexpr int kTransportPodType = 61;

std::string sFormat(const char* fmt, double a = 0, double b = 0, double c = 0, double d = 0) {
    char line[160];
    std::snprintf(line, sizeof line, fmt, a, b, c, d);
    return line;
}

// The parts of a carrier's bay behind door i at z along the right side
// (+x) of a hull half `w` wide: the door (texture frames) with its barrel
// (the line a docking body comes in along, from the door out past the
// hull), its berth, its interior and the interior's plots, each plot a
// floor with a pivot and a tip.
struct Bay {
    int number;         // 1, 2, ...: the parts' numbers
    float z;            // along the hull
    int plots;          // plots of the interior
    int firstPlot;      // the number of its first plot
    bool door = true;   // false: the berth alone (reached along its approach line)
    bool innerDoor = false;
};

// The plots of a bay's interior: floors `length` long across it (along x,
// centred on x = 0), pivot at the -x end and tip at the +x end, spread
// `depth` along z about the bay's z; interior b.number, plots numbered from
// b.firstPlot.
std::string sPlotFloors(const Bay& b, float length, float depth) {
    std::string t;
    const double n = b.number, z = b.z, half = length * 0.5;
    for (int k = 0; k < b.plots; ++k) {
        const double p = b.firstPlot + k;
        const double pz = z + (b.plots > 1 ? depth * (-0.5 + static_cast<double>(k) / (b.plots - 1)) : 0.0);
        t += sFormat("submesh PLOT%02.0f#S%02.0f parent=0 texture=GLASS.BMP attach=%g,-1.1,%g\n", p, n, -half, pz);
        t += sFormat("shape quad at=0,-1.1,%g size=%g,0.6,1 axis=y\n", pz, length);
        t += sFormat("submesh PLOT%02.0f;S%02.0f parent=0 texture=GLASS.BMP\n", p, n);
        t += sFormat("shape box at=%g,-1.1,%g size=0.05,0.05,0.05\n", half, pz);
    }
    return t;
}

std::string sBay(const Bay& b, float w, float reach, const char* hullTexture) {
    std::string t;
    const double n = b.number, z = b.z;
    if (b.door) {
        const char* tag = b.innerDoor ? "DOOI" : "ENRG";
        const double x = b.innerDoor ? w * 0.5 : w + 0.05;
        t += std::string("submesh ") + tag + sFormat("%02.0f|S01 parent=0 texture=DOOR.BMP attach=%g,0,%g\n", n, x, z);
        t += sFormat("shape quad at=%g,0,%g size=2.4,1.6,1 axis=x\n", x, z);
        t += std::string("submesh ") + tag + sFormat("%02.0f;S01 parent=0 texture=DOOR.BMP\n", n);
        t += sFormat("shape box at=%g,0,%g size=0.1,0.1,0.1\n", x + (b.innerDoor ? -reach * 0.2 : reach), z);
        if (b.innerDoor) return t;
        // The hangar mouth around the door, dark against the hull, with a
        // strip of landing lamps above it.
        t += sFormat("submesh MOUTH%02.0f_S01 parent=0 texture=EXHCAP.BMP\n", n);
        t += sFormat("shape box at=%g,0,%g size=0.14,2.1,3.0\n", w - 0.03, z);
        t += sFormat("submesh LAMPS%02.0f_S01 parent=0 texture=LITE.BMP\n", n);
        t += sFormat("shape box at=%g,1.2,%g size=0.1,0.12,2.6\n", w + 0.02, z);
    }
    // The berth: a lamp at the door; without a door its approach line runs
    // in from outside the hull.
    t += sFormat("submesh PARK%02.0f*S01 parent=0 texture=LITE.BMP\n", n);
    t += sFormat("shape box at=%g,1,%g size=0.2,0.2,0.2\n", w - 0.4, z);
    if (!b.door) {
        t += sFormat("submesh PARK%02.0f.1 parent=0 texture=LITE.BMP\nshape box at=%g,0,%g size=0.1,0.1,0.1\n", n,
                     w + reach, z);
        t += sFormat("submesh PARK%02.0f.2 parent=0 texture=LITE.BMP\nshape box at=%g,0,%g size=0.1,0.1,0.1\n", n,
                     w - 0.5, z);
    }
    // The interior: a see-through hangar behind the door.
    t += sFormat("submesh INTR%02.0f#S%02.0f parent=0 texture=GLASS.BMP\n", n, n);
    t += sFormat("shape box at=0,0,%g size=%g,2.6,3.2\n", z, w * 1.8);
    // Its plots: floors across the hangar, pivot at the inner end, tip at the door.
    t += sPlotFloors(b, w * 1.6f, 2.0f);
    (void)hullTexture;
    return t;
}

}  // namespace

std::string CarrierDockBay(int number, int plots, float halfWidth, float reach) {
    Bay b;
    b.number = number;
    b.z = 0.0f;
    b.plots = plots;
    b.firstPlot = 1;
    return sBay(b, halfWidth, reach, nullptr);
}

namespace {

// A carrier's hull `2 half` long and `2 w` wide, 4 high, with its prow, its
// bridge and two engines astern; the prow and the bridge are parts of the
// hull ("HULL01"), or parts of their own ("PROW01", "TOWR01") when
// `partsOfTheirOwn` is set.
std::string sCarrierHull(float w, float half, bool partsOfTheirOwn) {
    std::string t = "submesh HULL01_S01 texture=CARR01.BMP\n";
    t += sFormat("shape box at=0,0,0 size=%g,4,%g\n", 2 * w, 2 * half);
    if (partsOfTheirOwn) t += "submesh PROW01_S01 parent=0 texture=CARR01.BMP\n";
    t += sFormat("shape wedge at=0,0,%g size=%g,4,6\n", half + 3, 2 * w);
    if (partsOfTheirOwn) t += "submesh TOWR01_S01 parent=0 texture=CARR01.BMP\n";
    t += sFormat("shape box at=-1.2,3,%g size=2,2,5\n", -half * 0.5);
    t += "submesh ENGN01_S01 parent=0 texture=CARR01.BMP\n";
    t += sFormat("shape cylinder at=-1.5,0,%g size=1.2,1.2,2 segments=16\n", -half - 1);
    t += sFormat("shape cylinder at=1.5,0,%g size=1.2,1.2,2 segments=16\n", -half - 1);
    t += "submesh BOOS01*S01 parent=0 texture=ENGLOW.BMP\n";
    t += sFormat("shape cone at=-1.5,0,%g size=1,1,-1.6 segments=16\n", -half - 2.6);
    t += "submesh BOOS02*S01 parent=0 texture=ENGLOW.BMP\n";
    t += sFormat("shape cone at=1.5,0,%g size=1,1,-1.6 segments=16\n", -half - 2.6);
    return t;
}

// A carrier: a long hull with a bridge and engines, its bays along the right side.
std::string sCarrier(const char* what, int doors, float length) {
    const float w = 3.0f;
    std::string t = std::string("# ") + what + "\n" + sCarrierHull(w, length * 0.5f, false);
    const float span = length - 6.0f;
    for (int i = 0; i < doors; ++i) {
        Bay b;
        b.number = i + 1;
        b.z = doors > 1 ? -span * 0.5f + span * static_cast<float>(i) / static_cast<float>(doors - 1) : 0.0f;
        b.plots = 2;
        b.firstPlot = 2 * i + 1;
        t += sBay(b, w, length * 0.6f, "CARR01.BMP");
    }
    return t;
}

// The lab's carrier: a hull box 6 wide, 4 high and 20 long (the proportions
// of the test worlds' carrier, whose hull is 0.6, 0.4 and 2 times its size),
// its prow and bridge parts of their own outside the hull box, and `doors`
// bays along its right side, one every 3 from 6 astern of the middle, as
// that carrier places its doors.
std::string sLabCarrier(int doors) {
    const float w = 3.0f;
    std::string t = sFormat("# carrier: a hull box with %g hangar doors along its right side from its stern\n", doors) +
                    sCarrierHull(w, 10.0f, true);
    for (int i = 0; i < doors; ++i) {
        Bay b;
        b.number = i + 1;
        b.z = -6.0f + 3.0f * static_cast<float>(i);
        b.plots = 2;
        b.firstPlot = 2 * i + 1;
        t += sBay(b, w, 8.0f, "CARR01.BMP");
    }
    return t;
}

// A base: a wide station on a column, one door on its rim to a berth and a
// hangar with four plots, and behind the hangar's back wall an inner door
// to a garage of three plots with a berth of its own (the garage is
// interior 1, behind interior 0).
std::string sBase() {
    std::string t = "# base: a broad disc on a column with a hangar behind one door and a garage behind the hangar\n";
    t += "submesh HULL01_S01 texture=CARR01.BMP\n";
    t += "shape cylinder at=0,0,0 size=9,9,3 axis=y segments=32\n";
    t += "shape cylinder at=0,-4,0 size=2,2,6 axis=y segments=16\n";
    t += "shape sphere at=0,2.5,0 size=4,2,4 segments=20 rings=8\n";
    t += "submesh LITE01*S01 parent=0 texture=LITE.BMP\n";
    t += "shape sphere at=0,4.6,0 size=0.3,0.3,0.3 segments=8 rings=4\n";
    Bay b;
    b.number = 1, b.z = 0, b.plots = 4, b.firstPlot = 1;
    // The door on the disc's rim.
    t += sBay(b, 9.0f, 10.0f, "CARR01.BMP");
    // The garage: its inner door in the hangar's back wall (z = -1.6), the
    // barrel pointing on into the garage; the garage's berth lamp, its
    // see-through hall and its three plots, shorter than the hangar's.
    Bay g;
    g.number = 2, g.z = -4.6f, g.plots = 3, g.firstPlot = 5;
    t += "submesh DOOI01|S01 parent=0 texture=DOOR.BMP attach=0,0,-1.62\n";
    t += "shape quad at=0,0,-1.62 size=2.4,1.6,1\n";
    t += "submesh DOOI01;S01 parent=0 texture=DOOR.BMP\n";
    t += "shape box at=0,0,-3.6 size=0.1,0.1,0.1\n";
    t += sFormat("submesh PARK02*S01 parent=0 texture=LITE.BMP\nshape box at=0,1,%g size=0.2,0.2,0.2\n", g.z + 1.2);
    t += sFormat("submesh INTR02#S02 parent=0 texture=GLASS.BMP\nshape box at=0,0,%g size=10,2.6,2.8\n", g.z);
    t += sPlotFloors(g, 8.0f, 1.6f);
    return t;
}

// A shipyard: an open frame around a slip, two berths that build side by side.
std::string sShipyard() {
    std::string t = "# shipyard: an open frame of girders around a building slip, two berths\n";
    t += "submesh HULL01_S01 texture=CARR01.BMP\n";
    t += "shape box at=0,-2,0 size=8,1,24\n";
    t += "shape box at=-3.5,1,0 size=1,6,24\n";
    t += "shape box at=3.5,1,0 size=1,6,24\n";
    for (double z : {-11.0, -4.0, 4.0, 11.0}) t += sFormat("shape box at=0,4,%g size=8,0.6,0.6\n", z);
    t += "submesh LITE01*S01 parent=0 texture=LITE.BMP\n";
    t += "shape sphere at=-3.5,4.4,12 size=0.3,0.3,0.3 segments=8 rings=4\n";
    t += "shape sphere at=3.5,4.4,12 size=0.3,0.3,0.3 segments=8 rings=4\n";
    for (int i = 0; i < 2; ++i) {
        Bay b;
        b.number = i + 1, b.z = i == 0 ? -6.0f : 6.0f, b.plots = 1, b.firstPlot = i + 1;
        t += sBay(b, 4.0f, 12.0f, "CARR01.BMP");
    }
    return t;
}

// A troop transport: a blunt hull with two rows of pods on their silos.
std::string sTroopTransport() {
    std::string t = "# troop transport: a blunt hull carrying four boarding pods in silos along its back\n";
    t += "submesh HULL01_S01 texture=CARR01.BMP\n";
    t += "shape box at=0,0,0 size=4,3,14\n";
    t += "shape wedge at=0,0,8.5 size=4,3,3\n";
    t += "submesh BOOS01*S01 parent=0 texture=ENGLOW.BMP\n";
    t += "shape cone at=0,0,-8 size=1.2,1.2,-2 segments=16\n";
    t += "submesh SILO01#S01 parent=0 texture=GLASS.BMP\n";
    t += "shape box at=0,1.7,0 size=3.4,0.3,10\n";
    int n = 1;
    for (double x : {-0.9, 0.9})
        for (double z : {-2.5, 2.5}) {
            t += sFormat("submesh POD%02.0f!S01 parent=0 texture=CARR01.BMP attach=%g,2.2,%g\n", n, x, z);
            t += sFormat("shape cylinder at=%g,2.4,%g size=0.6,0.6,1.2 axis=y segments=12\n", x, z);
            t += sFormat("submesh POD%02.0f;S01 parent=0 texture=CARR01.BMP\n", n);
            t += sFormat("shape box at=%g,4,%g size=0.05,0.05,0.05\n", x, z);
            ++n;
        }
    return t;
}

// The boarding pod a troop transport launches: a capsule with a blunt nose,
// a hatch ring and a small thruster.
std::string sPod() {
    std::string t = "# boarding pod: a short capsule with a ringed hatch at its nose and one thruster\n";
    t += "submesh HULL01_S01 texture=CARR01.BMP\n";
    t += "shape cylinder at=0,0,0 size=0.7,0.7,1.6 segments=12\n";
    t += "shape cone at=0,0,0.8 size=0.7,0.7,0.6 segments=12\n";
    t += "shape cylinder at=0,0,0.95 size=0.8,0.8,0.15 segments=12\n";
    t += "submesh BOOS01*S01 parent=0 texture=ENGLOW.BMP\n";
    t += "shape cone at=0,0,-0.8 size=0.4,0.4,-0.6 segments=10\n";
    return t;
}

}  // namespace

const std::vector<CarrierSample>& CarrierSamples() {
    // Model codes keep their berths and plots on the archive road only for
    // docks, bases and shipyards.
    static const std::vector<CarrierSample> samples = {
        {"Carrier (3 doors)", "sdckc3", kCarrierUnitType, 3, 0, 3, 3, 6, 0, "Vazod Light Carrier"},
        {"Carrier (5 doors, split)", "sdckc5", kCarrierSplitType, 5, 0, 5, 5, 10, 0, "Vazod Battle Cruiser"},
        {"Base", "basec1", kBaseUnitType, 2, 1, 2, 2, 7, 0, "Vazod Base"},
        {"Shipyard", "shpyrd1", kShipyardUnitType, 2, 0, 2, 2, 2, 0, "Vazod Shipyard"},
        {"Troop transport", "ttpt01", kTroopTransportType, 0, 0, 0, 0, 0, 4, "Vazod Troop Transport"},
    };
    return samples;
}

const std::vector<podw::SampleModel>& CarrierSampleModels() {
    static const std::vector<podw::SampleModel> models = {
        {"sdckc3.pod", sCarrier("carrier: a long hull with three hangar doors along its right side", 3, 24.0f)},
        {"sdckc5.pod", sCarrier("carrier: a longer hull with five hangar doors along its right side", 5, 32.0f)},
        {"sdckl3.pod", sLabCarrier(3)},
        {"sdckl4.pod", sLabCarrier(4)},
        {"basec1.pod", sBase()},
        {"shpyrd1.pod", sShipyard()},
        {"ttpt01.pod", sTroopTransport()},
        {"tpod01.pod", sPod()},
    };
    return models;
}

const std::vector<CarrierRow>& CarrierRows() {
    static const std::vector<CarrierRow> rows = {
        {"Vazod Light Carrier", "sdckc3", "Light Carrier Frame", SHIP_CAPITAL, kCarrierUnitType, "ENG-L", 2500.0f,
         300.0f, 4, 3000.0f, 12.0f, "A light carrier: three hangars along its side, two plots in each."},
        {"Vazod Battle Cruiser", "sdckc5", "Battle Cruiser Frame", SHIP_CAPITAL, kCarrierSplitType, "ENG-L", 4000.0f,
         450.0f, 6, 5000.0f, 16.0f, "A battle cruiser with five hangars: small craft forward, large craft aft."},
        {"Vazod Base", "basec1", "Port Frame", STRUCTURE, kBaseUnitType, nullptr, 1500.0f, 400.0f, 0, 2000.0f, 20.0f,
         "A base with one hangar of four plots behind its door and a garage of three behind the hangar."},
        {"Vazod Shipyard", "shpyrd1", "Shipyard Frame", SHIP_CAPITAL, kShipyardUnitType, "ENG-L", 2000.0f, 400.0f, 0,
         2500.0f, 14.0f, "A shipyard: builds capital ships on its two berths."},
        {"Vazod Troop Transport", "ttpt01", "Transport Frame", SHIP_CORVETTE, kTroopTransportType, "ENG-L", 800.0f,
         150.0f, 2, 900.0f, 6.0f, "A troop transport carrying four boarding pods in its silos."},
        {"Vazod Boarding Pod", "tpod01", "Pod Frame", SHIP_FIGHTER, kTransportPodType, "ENG-S", 60.0f, 20.0f, 0, 60.0f,
         0.8f, "A boarding pod, launched from a troop transport's silo."},
    };
    return rows;
}

std::vector<podw::SampleTexture> CarrierSampleTextures() {
    std::vector<podw::SampleTexture> t;
    t.push_back({"CARR01.BMP", podw::Bmp24(128, 128, [](int x, int y) {
                     float k = 0.8f + 0.1f * podw::fNoise3(float(x) * 0.2f, float(y) * 0.2f, 0.5f, 41);
                     if (x % 32 == 0 || y % 16 == 0) k *= 0.6f;
                     return podw::rgb(0.52f * k, 0.56f * k, 0.6f * k);
                 })});
    return t;
}

bool bCheckCarriers(const std::string& dataRoot, std::vector<std::string>& problems, FILE* report) {
    ModelReader reader(dataRoot);
    if (!reader.problem.empty()) {
        problems.push_back(reader.problem);
        return false;
    }
    SampleTables rows(dataRoot);
    if (!rows.problem.empty()) {
        problems.push_back(rows.problem);
        return false;
    }
    const size_t before = problems.size();
    for (const CarrierSample& c : CarrierSamples()) {
        const std::string file = std::string(c.model) + ".pod";
        const std::string who = std::string(c.name) + " (" + file + "): ";
        // Its row: the unit type the game makes the carrier of.
        const cssUnitType* row = pFindUnitTypeByName(rows.tables.apUnitTypes[0], c.row);
        if (!row) {
            problems.push_back(who + "no unit-type row \"" + c.row + "\"");
            continue;
        }
        const int rowType = row->pFrame ? row->pFrame->iSpecType : -1;
        if (std::strcmp(row->acModelName, c.model) != 0)
            problems.push_back(who + "its row names the model \"" + row->acModelName + "\"");
        if (rowType != c.unitType)
            problems.push_back(who + "its row's frame is of unit type " + std::to_string(rowType) + ", " +
                               std::to_string(c.unitType) + " expected");
        std::string why;
        std::unique_ptr<cssObject> object = reader.pLoad(file, why);
        if (!object) {
            problems.push_back(who + why);
            continue;
        }
        std::shared_ptr<cssBodyModel> model = cssBodyModel::FromModel(*object->pGetModel(0), c.model);
        cssBodyDoor door(model.get(), rowType, c.name);
        int plots = 0;
        for (int i = 0; i < door.iInteriorCount(); ++i) plots += door.iPlotCount(i);
        const int pods = static_cast<int>(cssBodyComponentLookup::ppvGetMeshes(model.get(), "POD", 0x10000u).size());
        const struct {
            const char* what;
            int have, need;
        } counts[] = {{"doors", door.iDoorCount, c.doors},
                      {"inner doors", door.iInnerDoorCount, c.innerDoors},
                      {"berths", door.iParkingLotCount, c.berths},
                      {"interiors", door.iInteriorCount(), c.interiors},
                      {"plots", plots, c.plots},
                      {"pod silos", pods, c.pods}};
        if (report)
            std::fprintf(report,
                         "carriers: %-24s %-12s row \"%s\" (type %d), doors %d (inner %d), berths %d, interiors %d, "
                         "plots %d, pods %d\n",
                         c.name, file.c_str(), c.row, rowType, door.iDoorCount, door.iInnerDoorCount,
                         door.iParkingLotCount, door.iInteriorCount(), plots, pods);
        for (const auto& n : counts)
            if (n.have != n.need)
                problems.push_back(who + std::to_string(n.have) + " " + n.what + " found, " + std::to_string(n.need) +
                                   " expected");
        for (const std::string& r : door.reports) problems.push_back(who + r);
        // Every interior (a garage too) has a plot to park on.
        for (int i = 0; i < door.iInteriorCount(); ++i)
            if (door.iPlotCount(i) == 0) problems.push_back(who + "interior " + std::to_string(i) + " has no plot");
        // A transport's silos launch the first pod type of its race.
        if (c.pods > 0) {
            const cssUnitType* pod = nullptr;
            for (cssNode* n = rows.tables.apUnitTypes[0]; n && !pod; n = n->pNext) {
                const auto* t = static_cast<const cssUnitType*>(n->pData);
                if (t && t->pFrame && (t->pFrame->iSpecType == 61 || t->pFrame->iSpecType == 63)) pod = t;
            }
            std::string podWhy;
            if (!pod)
                problems.push_back(who + "its race has no pod (a unit type of unit type 61 or 63)");
            else if (!reader.pLoad(std::string(pod->acModelName) + ".pod", podWhy))
                problems.push_back(who + "its pod \"" + pod->acName + "\": " + podWhy);
            else if (report)
                std::fprintf(report, "carriers: %-24s launches \"%s\" (%s.pod)\n", c.name, pod->acName,
                             pod->acModelName);
        }
    }
    return problems.size() == before;
}
