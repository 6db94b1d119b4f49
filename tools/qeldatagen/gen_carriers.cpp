#include "tools/qeldatagen/gen_carriers.h"

#include "game/bodies/bodymodel.h"
#include "game/bodies/doors.h"
#include "game/models/model.h"
#include "game/models/object.h"
#include "tools/qeldatagen/roster_check.h"

#include <cstdio>
#include <memory>

namespace {

// Unit type ids the door component and the sub-system look at.
constexpr int kCarrierUnitType = 89;  // a light carrier
constexpr int kCarrierSplitType = 92;  // a battle cruiser: its doors are split by craft size
constexpr int kBaseUnitType = 32;
constexpr int kShipyardUnitType = 34;
constexpr int kTroopTransportType = 60;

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
    for (int k = 0; k < b.plots; ++k) {
        const double p = b.firstPlot + k;
        const double pz = z + (b.plots > 1 ? -1.0 + 2.0 * k / (b.plots - 1) : 0.0);
        t += sFormat("submesh PLOT%02.0f#S%02.0f parent=0 texture=GLASS.BMP attach=%g,-1.1,%g\n", p, n, -w * 0.8, pz);
        t += sFormat("shape quad at=0,-1.1,%g size=%g,0.6,1 axis=y\n", pz, w * 1.6);
        t += sFormat("submesh PLOT%02.0f;S%02.0f parent=0 texture=GLASS.BMP\n", p, n);
        t += sFormat("shape box at=%g,-1.1,%g size=0.05,0.05,0.05\n", w * 0.8, pz);
    }
    (void)hullTexture;
    return t;
}

// A carrier: a long hull with a bridge and engines, its bays along the right side.
std::string sCarrier(const char* what, int doors, float length) {
    const float w = 3.0f, half = length * 0.5f;
    std::string t = std::string("# ") + what + "\n";
    t += "submesh HULL01_S01 texture=CARR01.BMP\n";
    t += sFormat("shape box at=0,0,0 size=%g,4,%g\n", 2 * w, length);
    t += sFormat("shape wedge at=0,0,%g size=%g,4,6\n", half + 3, 2 * w);
    t += sFormat("shape box at=-1.2,3,%g size=2,2,5\n", -half * 0.5);
    t += "submesh ENGN01_S01 parent=0 texture=CARR01.BMP\n";
    t += sFormat("shape cylinder at=-1.5,0,%g size=1.2,1.2,2 segments=16\n", -half - 1);
    t += sFormat("shape cylinder at=1.5,0,%g size=1.2,1.2,2 segments=16\n", -half - 1);
    t += "submesh BOOS01*S01 parent=0 texture=ENGLOW.BMP\n";
    t += sFormat("shape cone at=-1.5,0,%g size=1,1,-1.6 segments=16\n", -half - 2.6);
    t += "submesh BOOS02*S01 parent=0 texture=ENGLOW.BMP\n";
    t += sFormat("shape cone at=1.5,0,%g size=1,1,-1.6 segments=16\n", -half - 2.6);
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

// A base: a wide station on a column, one door to a berth and an interior
// with four plots, and an inner door deeper in.
std::string sBase() {
    std::string t = "# base: a broad disc on a column with a hangar behind one door\n";
    t += "submesh HULL01_S01 texture=CARR01.BMP\n";
    t += "shape cylinder at=0,0,0 size=9,9,3 axis=y segments=32\n";
    t += "shape cylinder at=0,-4,0 size=2,2,6 axis=y segments=16\n";
    t += "shape sphere at=0,2.5,0 size=4,2,4 segments=20 rings=8\n";
    t += "submesh LITE01*S01 parent=0 texture=LITE.BMP\n";
    t += "shape sphere at=0,4.6,0 size=0.3,0.3,0.3 segments=8 rings=4\n";
    Bay b;
    b.number = 1, b.z = 0, b.plots = 4, b.firstPlot = 1;
    t += sBay(b, 8.0f, 10.0f, "CARR01.BMP");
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

}  // namespace

const std::vector<CarrierSample>& CarrierSamples() {
    // Model codes keep their berths and plots on the archive road only for
    // docks, bases and shipyards.
    static const std::vector<CarrierSample> samples = {
        {"Carrier (3 doors)", "sdckc3", kCarrierUnitType, 3, 0, 3, 3, 6, 0},
        {"Carrier (5 doors, split)", "sdckc5", kCarrierSplitType, 5, 0, 5, 5, 10, 0},
        {"Base", "basec1", kBaseUnitType, 1, 0, 1, 1, 4, 0},
        {"Shipyard", "shpyrd1", kShipyardUnitType, 2, 0, 2, 2, 2, 0},
        {"Troop transport", "ttpt01", kTroopTransportType, 0, 0, 0, 0, 0, 4},
    };
    return samples;
}

const std::vector<podw::SampleModel>& CarrierSampleModels() {
    static const std::vector<podw::SampleModel> models = {
        {"sdckc3.pod", sCarrier("carrier: a long hull with three hangar doors along its right side", 3, 24.0f)},
        {"sdckc5.pod", sCarrier("carrier: a longer hull with five hangar doors along its right side", 5, 32.0f)},
        {"basec1.pod", sBase()},
        {"shpyrd1.pod", sShipyard()},
        {"ttpt01.pod", sTroopTransport()},
    };
    return models;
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
    const size_t before = problems.size();
    for (const CarrierSample& c : CarrierSamples()) {
        const std::string file = std::string(c.model) + ".pod";
        std::string why;
        std::unique_ptr<cssObject> object = reader.pLoad(file, why);
        if (!object) {
            problems.push_back(std::string(c.name) + " (" + file + "): " + why);
            continue;
        }
        std::shared_ptr<cssBodyModel> model = cssBodyModel::FromModel(*object->pGetModel(0), c.model);
        cssBodyDoor door(model.get(), c.unitType, c.name);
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
            std::fprintf(report, "carriers: %-24s %-12s doors %d (inner %d), berths %d, interiors %d, plots %d, pods %d\n",
                         c.name, file.c_str(), door.iDoorCount, door.iInnerDoorCount, door.iParkingLotCount,
                         door.iInteriorCount(), plots, pods);
        for (const auto& n : counts)
            if (n.have != n.need)
                problems.push_back(std::string(c.name) + " (" + file + "): " + std::to_string(n.have) + " " + n.what +
                                   " found, " + std::to_string(n.need) + " expected");
        for (const std::string& r : door.reports) problems.push_back(std::string(c.name) + " (" + file + "): " + r);
    }
    return problems.size() == before;
}
