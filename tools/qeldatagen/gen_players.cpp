/*
 * Describes the ship and station designs the computer players need, with the text from which their
 * models are made, and checks that the written data folder really offers them. PlayerRosterRows
 * gives the designs per race, PlayerRosterModels the model scripts and PlayerCatalogueModels the
 * catalogue entries of those models. PlayerNeeds lists what a race has to be able to field, and
 * bCheckPlayerRoster searches the tables read back for a design that meets each need, loading its
 * model where the tables alone do not settle it. Names tie the parts together: a row's model, its
 * script's file name and its child model must agree.
 */
#include "tools/qeldatagen/gen_players.h"

#include "game/bodies/bodymodel.h"
#include "game/bodies/doors.h"
#include "game/models/model.h"
#include "game/models/object.h"
#include "game/players/race.h"
#include "game/tables/tables.h"
#include "platform/base/strings.h"
#include "tools/qeldatagen/gen_carriers.h"
#include "tools/qeldatagen/roster_check.h"

#include <cstdio>
#include <memory>

namespace {

const char kCargoText[] = "A cargo ship: mines resource asteroids and carries the load home.";
const char kContainerText[] = "A cargo container, towed and left where the resources are needed.";
const char kScienceText[] = "A science vessel with a long-range scanner dish.";
const char kPlatformText[] = "A gun platform, set on a free spot of the shipyard that builds it.";
const char kProbeText[] = "A destruction probe: flies into its target and blows up.";
const char kMineText[] = "A mining plant on an asteroid; it grows into a base when the rock is spent.";
const char kBaseText[] = "A base on an asteroid: builds and repairs.";
const char kFlagshipText[] = "The fleet's flagship, commanded by a hero.";
const char kMineLayerText[] = "A mine layer: lays a field of mines around a rock or at a point, and sweeps fields.";
const char kTugText[] = "A tug: takes stations, platforms and containers in tow with its tractor beam.";
const char kFieldMineText[] = "A mine: waits at its place in a field and rams the enemy ships that come close.";
// The mine of the weapon definitions' "Mine" object (both races use it).
const char kFieldMineModel[] = "mine1";

// The rows both races have, with the race's models ("e" before the Zavuruzi
// ones) and names.
std::vector<RosterRow> commonRows(bool zav) {
    // The rows keep plain pointers into these strings, so the arrays have to be static; with local
    // ones the pointers would dangle once the function returned.
    static const std::string names[2][8] = {
        {"Vazod Cargo", "Vazod Container", "Vazod Science Vessel", "Vazod Gun Platform", "Vazod Destruction Probe",
         "Vazod Mining Plant", "Vazod Base 1", "Vazod Flagship"},
        {"Zavuruzi Cargo", "Zavuruzi Container", "Zavuruzi Science Vessel", "Zavuruzi Gun Platform",
         "Zavuruzi Destruction Probe", "Zavuruzi Mining Plant", "Zavuruzi Base 1", "Zavuruzi Flagship"}};
    // In the same order as the names: entry i of both arrays belongs to the same design. Entry 6,
    // the base, is also the child model that the mining plant's row names.
    static const std::string models[2][8] = {
        {"frtr01", "cntr01", "scvs01", "gplt01", "dprb01", "rmin01", "rbas01", "dstr01"},
        {"efrtr01", "ecntr01", "escvs01", "egplt01", "edprb01", "ermin01", "erbas01", "edstr01"}};
    const std::string* n = names[zav ? 1 : 0];
    const std::string* md = models[zav ? 1 : 0];
    std::vector<RosterRow> rows = {
        {n[0].c_str(), md[0].c_str(), "Cargo Frame", SHIP_MINING, CARGO1, "ENG-L", 400.0f, 90.0f, 1, 400.0f, 3.0f,
         kCargoText, {}, 0, 200.0f},
        {n[1].c_str(), md[1].c_str(), "Container Frame", SHIP_SATELLITE, CONTAINER, nullptr, 150.0f, 40.0f, 0, 300.0f,
         2.0f, kContainerText, {}, 0, 500.0f},
        {n[2].c_str(), md[2].c_str(), "Science Frame", SHIP_SPECIAL, SCIENCE_VESSEL, "ENG-S", 600.0f, 120.0f, 1, 350.0f,
         3.0f, kScienceText},
        {n[3].c_str(), md[3].c_str(), "Gun Platform Frame", SHIP_SATELLITE, GUN_PLATFORM, nullptr, 300.0f, 60.0f, 1,
         500.0f, 2.0f, kPlatformText, {"BL1"}},
        {n[4].c_str(), md[4].c_str(), "Probe Frame", SHIP_DESTRUCTION, DESTRUCTION_PROBE, "ENG-S", 250.0f, 45.0f, 1,
         80.0f, 1.0f, kProbeText},
        {n[5].c_str(), md[5].c_str(), "Mining Plant Frame", STRUCTURE, MINING_PLANT, nullptr, 800.0f, 200.0f, 0,
         1500.0f, 10.0f, kMineText, {}, 0, 1000.0f, false, md[6].c_str()},
        {n[6].c_str(), md[6].c_str(), "Base 1 Frame", STRUCTURE, BASE1, nullptr, 1600.0f, 300.0f, -4, 2500.0f, 12.0f,
         kBaseText, {"BL1"}, 0, 1000.0f},
        // The hero design shares the destroyer's frame and model; the
        // players' threshold design stays the plain destroyer before it.
        {n[7].c_str(), md[7].c_str(), "Destroyer Frame", SHIP_CAPITAL, DESTROYER, "ENG-L", 1400.0f, 500.0f, 4,
         1200.0f, 7.0f, kFlagshipText, {"BM1", "BM1", "MS1", "MS1", "TP1"}, 0, 0.0f, true},
    };
    // The mine layer with its stock of mines, and the mine it lays: a weapon
    // body whose first weapon is the mines' charge.
    RosterRow layer{zav ? "Zavuruzi Mine Layer" : "Vazod Mine Layer", zav ? "emlyr01" : "mlyr01", "Mine Layer Frame",
                    SHIP_CORVETTE, MINE_LAYER, "ENG-S", 500.0f, 90.0f, 1, 300.0f, 3.0f, kMineLayerText};
    // The mine layer's need in PlayerNeeds asks for a frame whose stock of mines is above zero.
    layer.mines = 12;
    rows.push_back(layer);
    // The tug, whose tractor is its second weapon row.
    RosterRow tug{zav ? "Zavuruzi Tug" : "Vazod Tug", zav ? "etug01" : "tug01", "Tug Frame", SHIP_SPECIAL, TUG_SHIP,
                  "ENG-S", 300.0f, 60.0f, 1, 250.0f, 2.0f, kTugText};
    // The tractor is no part of the loadout, so the count of weapons against mounts at the end of
    // bCheckPlayerRoster leaves the tug out.
    tug.tractor = "TR1";
    rows.push_back(tug);
    // Class FRAME_WEAPON keeps the mine out of the mount check as well, since its "MN1" sits on no
    // mount. The model has no "e" form: the check wants exactly kFieldMineModel for both races.
    rows.push_back({zav ? "Zavuruzi Mine" : "Vazod Mine", kFieldMineModel, "Mine Frame", FRAME_WEAPON, MINE_BODY,
                    "ENG-S", 25.0f, 5.0f, 0, 10.0f, 0.3f, kFieldMineText, {"MN1"}});
    return rows;
}

// What race 1 lacks of the carriers' rows of race 0: its shipyard, carrier,
// troop transport with its pod, and a key body with an interior (the shared
// models of the carrier set).
std::vector<RosterRow> zavuruziCarrierRows() {
    // These models go without the "e" prefix and have no script in this file, so
    // PlayerCatalogueModels passes over them.
    return {
        {"Zavuruzi Shipyard", "shpyrd1", "Shipyard Frame", SHIP_CAPITAL, SHIPYARD, "ENG-L", 2000.0f, 400.0f, 0,
         2500.0f, 14.0f, "A shipyard: builds capital ships on its two berths."},
        {"Zavuruzi Light Carrier", "sdckc3", "Light Carrier Frame", SHIP_CAPITAL, LIGHT_CARRIER2, "ENG-L", 2500.0f,
         300.0f, 4, 3000.0f, 12.0f, "A light carrier: three hangars along its side, two plots in each."},
        {"Zavuruzi Troop Transport", "ttpt01", "Transport Frame", SHIP_CORVETTE, TROOP_TRANSPORT, "ENG-L", 800.0f,
         150.0f, 2, 900.0f, 6.0f, "A troop transport carrying four boarding pods in its silos."},
        {"Zavuruzi Boarding Pod", "tpod01", "Pod Frame", SHIP_FIGHTER, TROOP_TRANSPORT_POD, "ENG-S", 60.0f, 20.0f, 0,
         60.0f, 0.8f, "A boarding pod, launched from a troop transport's silo."},
        {"Zavuruzi Station", "basec1", "Port Frame", STRUCTURE, SPACEPORT, nullptr, 1500.0f, 400.0f, 0, 2000.0f, 20.0f,
         "A station with one hangar of four plots behind its door and a garage of three behind the hangar."},
    };
}

// Fills up to three numbers into a line of model script. Arguments the format does not use are
// ignored, so shorter formats can leave the defaults. All three are doubles, so a format must use
// %g or the like and not %d. The result is cut at 199 characters; a longer line has to be put
// together by the caller.
std::string sShape(const char* fmt, double a = 0, double b = 0, double c = 0) {
    char line[200];
    std::snprintf(line, sizeof line, fmt, a, b, c);
    return line;
}

// The hull texture of a race's models.
const char* hull(bool zav) { return zav ? "ESPRT01.BMP" : "CARR01.BMP"; }

// The script is a list of submesh lines, each followed by the shapes that belong to it. The hull
// comes first, and the later parts hang on it with parent=0, so its place in the text matters.
std::string sCargo(bool zav) {
    std::string t = "# cargo ship: a blunt hull with three ore pods along its spine and one engine\n";
    t += std::string("submesh HULL01_S01 texture=") + hull(zav) + "\n";
    t += "shape box at=0,0,0 size=1.6,1.2,5\nshape wedge at=0,0,3 size=1.6,1.2,1\n";
    t += std::string("submesh PODS01_S01 parent=0 texture=") + hull(zav) + "\n";
    // Gives three spheres in a row, at z = -1.5, 0 and 1.5.
    for (double z : {-1.5, 0.0, 1.5}) t += sShape("shape sphere at=0,0.9,%g size=0.7,0.5,0.7 segments=12 rings=6\n", z);
    t += "submesh BOOS01*S01 parent=0 texture=ENGLOW.BMP\nshape cone at=0,0,-2.8 size=0.6,0.6,-0.8 segments=12\n";
    t += "submesh LITE01*S01 parent=0 texture=LITE.BMP\nshape sphere at=0,0.7,3.2 size=0.1,0.1,0.1 segments=8 rings=4\n";
    return t;
}

std::string sContainer(bool zav) {
    std::string t = "# cargo container: a crate inside a frame of girders, with a beacon\n";
    t += std::string("submesh HULL01_S01 texture=") + hull(zav) + "\n";
    t += "shape box at=0,0,0 size=2,2,3\n";
    // The two loops give the four corners, from (-1.1, -1.1) to (1.1, 1.1), with one girder along
    // each long edge of the crate.
    for (double x : {-1.1, 1.1})
        for (double y : {-1.1, 1.1}) t += sShape("shape box at=%g,%g,0 size=0.2,0.2,3.4\n", x, y);
    t += "submesh LITE01*S01 parent=0 texture=LITE.BMP\nshape sphere at=0,1.3,0 size=0.12,0.12,0.12 segments=8 rings=4\n";
    return t;
}

std::string sMineLayer(bool zav) {
    std::string t = "# mine layer: a broad hull with the mine chute at its stern\n";
    t += std::string("submesh HULL01_S01 texture=") + hull(zav) + "\n";
    t += "shape box at=0,0,0 size=2.2,1,4\nshape wedge at=0,0,2.5 size=2.2,1,1\n";
    // The chute is a mount (its first point where the mines leave), so that
    // it stays a part of its own.
    t += std::string("submesh MINE01:S01 parent=0 texture=") + hull(zav) + " attach=0,-0.3,-2.6\n";
    // The chute is 0.6 long around z = -2.3, so its outer end lies at -2.6, the z of the attach
    // point above. Move the two together, or the mines leave from beside the chute.
    t += "shape cylinder at=0,-0.3,-2.3 size=0.5,0.5,0.6 segments=12\n";
    t += "submesh BOOS01*S01 parent=0 texture=ENGLOW.BMP\nshape cone at=-0.8,0,-2.2 size=0.4,0.4,-0.6 segments=12\n";
    t += "submesh LITE01*S01 parent=0 texture=LITE.BMP\nshape sphere at=0,0.6,1.5 size=0.1,0.1,0.1 segments=8 rings=4\n";
    return t;
}

// The nose projector is a plain shape of the hull and no mount, as the tug's row has an empty
// loadout.
std::string sTug(bool zav) {
    std::string t = "# tug: a short thick hull with the tractor projector on its nose\n";
    t += std::string("submesh HULL01_S01 texture=") + hull(zav) + "\n";
    t += "shape box at=0,0,0 size=1.4,1,2.4\nshape cylinder at=0,0,1.5 size=0.5,0.5,0.6 segments=12\n";
    t += "submesh BOOS01*S01 parent=0 texture=ENGLOW.BMP\nshape cone at=0,0,-1.4 size=0.5,0.5,-0.6 segments=12\n";
    t += "submesh LITE01*S01 parent=0 texture=LITE.BMP\nshape sphere at=0,0.6,1 size=0.1,0.1,0.1 segments=8 rings=4\n";
    return t;
}

// The dish is a flattened sphere, 1.8 wide in x and z against 0.25 in y, in a submesh of its own
// under the hull.
std::string sScience(bool zav) {
    std::string t = "# science vessel: a slim hull under a wide scanner dish\n";
    t += std::string("submesh HULL01_S01 texture=") + hull(zav) + "\n";
    t += "shape cylinder at=0,0,0 size=0.8,0.8,5 segments=16\nshape cone at=0,0,2.5 size=0.8,0.8,1 segments=16\n";
    t += std::string("submesh DISH01_S01 parent=0 texture=") + hull(zav) + "\n";
    t += "shape sphere at=0,1.2,0.5 size=1.8,0.25,1.8 segments=20 rings=6\n";
    t += "submesh BOOS01*S01 parent=0 texture=ENGLOW.BMP\nshape cone at=0,0,-2.7 size=0.5,0.5,-0.6 segments=12\n";
    t += "submesh LITE01*S01 parent=0 texture=LITE.BMP\nshape sphere at=0,1.5,0.5 size=0.1,0.1,0.1 segments=8 rings=4\n";
    return t;
}

// A mount grows into its moving part from the attach point (the marker pass).
std::string sGunPlatform(bool zav) {
    std::string t = "# gun platform: a flat disc with a gun on top\n";
    t += std::string("submesh HULL01_S01 texture=") + hull(zav) + "\n";
    t += "shape cylinder at=0,0,0 size=1.6,1.6,0.4 axis=y segments=20\n";
    t += "shape sphere at=0,0.3,0 size=0.6,0.4,0.6 segments=12 rings=6\n";
    // The platform's row carries one "BL1", so the model has to offer one mount; without this part
    // the check would report one weapon on no mounts.
    t += std::string("submesh GUN01:S01 parent=0 texture=") + hull(zav) + " attach=0,0.6,0.2\n";
    t += "shape box at=0,0.6,0.6 size=0.15,0.15,0.9\n";
    t += "submesh LITE01*S01 parent=0 texture=LITE.BMP\nshape sphere at=1.6,0.25,0 size=0.08,0.08,0.08 segments=8 rings=4\n";
    return t;
}

std::string sProbe(bool zav) {
    std::string t = "# destruction probe: a pointed charge on a thruster\n";
    t += std::string("submesh HULL01_S01 texture=") + hull(zav) + "\n";
    t += "shape cylinder at=0,0,0 size=0.35,0.35,1.2 segments=12\nshape cone at=0,0,0.6 size=0.35,0.35,0.7 segments=12\n";
    t += "submesh BOOS01*S01 parent=0 texture=ENGLOW.BMP\nshape cone at=0,0,-0.7 size=0.25,0.25,-0.4 segments=10\n";
    return t;
}

// A rock with what stands on it: a mining rig, or a base's domes and tower.
std::string sRock(bool zav, bool base, int seed) {
    std::string t = base ? "# base on an asteroid: domes and a tower on a rock\n"
                         : "# mining plant on an asteroid: a rig with a drill tower on a rock\n";
    // The seed is an int passed as a double, and %g prints it without a fraction, as in "seed=51".
    // Apart from the seed this line is the same for plant and base, so equal seeds give equal
    // rocks.
    t += sShape("submesh ROCK01_S01 texture=AST.BMP\nshape lumpy size=5,4,4.5 segments=24 rings=12 amount=0.3 seed=%g\n",
                 seed);
    t += std::string("submesh RIGS01_S01 parent=0 texture=") + hull(zav) + "\n";
    if (base) {
        t += "shape sphere at=0,3.8,0 size=2,1.2,2 segments=16 rings=8\n";
        t += "shape sphere at=2,3.5,1 size=1,0.7,1 segments=12 rings=6\n";
        t += "shape cylinder at=-1.5,4.5,-1 size=0.4,0.4,3 axis=y segments=10\n";
        // The mount for the one "BL1" of the base's row. The mining plant has an empty loadout and
        // needs none.
        t += std::string("submesh GUN01:S01 parent=0 texture=") + hull(zav) + " attach=0,5,0\n";
        t += "shape box at=0,5,0.4 size=0.15,0.15,0.8\n";
    } else {
        t += "shape box at=0,3.9,0 size=2,0.6,2\n";
        t += "shape cylinder at=0,5,0 size=0.3,0.3,2.2 axis=y segments=8\n";
        // The bay cargo ships dock in to take the rock's resources.
        t += CarrierDockBay(1, 2, 5.0f, 6.0f);
    }
    t += "submesh LITE01*S01 parent=0 texture=LITE.BMP\nshape sphere at=0,6.2,0 size=0.12,0.12,0.12 segments=8 rings=4\n";
    return t;
}

// Picks the catalogue section for a model made here. The science vessel, probe, mine layer and tug
// have no case of their own and fall to RACE_SPECIAL, as a new unit type would until it gets one.
int iSectionOfType(int unitType) {
    switch (unitType) {
    case CARGO1:
    case MINING_PLANT:
    case BASE1: return RACE_MINING;
    case CONTAINER: return RACE_TRANSPORT;
    case GUN_PLATFORM: return RACE_SATELLITE;
    default: return RACE_SPECIAL;
    }
}

// Tells whether this file makes the model. Rows name models without the extension while the list
// has it, so "tug01" is looked up as "tug01.pod". The comparison minds the case of letters. The
// destroyer models and the mine are not in the list.
bool bIsNewModel(const char* model) {
    for (const podw::SampleModel& m : PlayerRosterModels())
        if (m.file == std::string(model) + ".pod") return true;
    return false;
}

// The range check also covers the need for a hero, whose type of -1 prints as "any".
const char* pcTypeName(int unitType) {
    return unitType >= 0 && unitType < kUnitTypeIdCount ? kUnitTypeIdNames[unitType] : "any";
}

// The design of the race (not a hero) whose model is `model`.
const cssUnitType* pDesignOfModel(cssNode* list, const char* model) {
    for (cssNode* n = list; n; n = n->pNext) {
        // A node may carry no data. Heroes are passed over because one can share its model with a
        // plain design, as the flagship does with the destroyer; the first plain match wins.
        const auto* u = static_cast<const cssUnitType*>(n->pData);
        if (u && !u->pHero && qel::stricmp(u->acModelName, model) == 0) return u;
    }
    return nullptr;
}

// Two tugs of the design pull every space port of the race: its second
// weapon row is a tractor whose tow mass, twice, is at least the port's
// frame weight.
bool bTwoPullASpacePort(cssNode* list, const cssUnitType* tug) {
    const cssWeaponStats* tractor = tug->pTractor;
    if (!tractor || tractor->iType != WEAPON_TRACTOR_BEAM || tractor->fTowMass <= 0.0f) return false;
    // Remembers whether the race has a space port at all; without one the answer is false, so a
    // missing port cannot make the tug pass.
    bool anyPort = false;
    for (cssNode* n = list; n; n = n->pNext) {
        const auto* u = static_cast<const cssUnitType*>(n->pData);
        if (!u || !u->pFrame || u->pFrame->iSpecType != SPACEPORT) continue;
        anyPort = true;
        // With a tow mass of 200, for example, a port of weight 400 still passes and one of 401
        // fails. One port that is too heavy is enough to reject the tug.
        if (u->pFrame->fWeight > 2.0f * tractor->fTowMass) return false;
    }
    return anyPort;
}

}  // namespace

// Both lists are built on first use and kept, so the returned reference stays valid for the rest
// of the program. A race other than 0 or 1 gets an empty list rather than an error, which lets
// callers loop over the result without a check.
const std::vector<RosterRow>& PlayerRosterRows(int race) {
    static const std::vector<RosterRow> vazod = commonRows(false);
    static const std::vector<RosterRow> zavuruzi = [] {
        std::vector<RosterRow> rows = zavuruziCarrierRows();
        // The loop keeps the temporary list alive until it ends, so its rows can be moved out. The
        // text pointers in them lead to static strings and survive the move.
        for (RosterRow& r : commonRows(true)) rows.push_back(std::move(r));
        return rows;
    }();
    static const std::vector<RosterRow> none;
    return race == 0 ? vazod : race == 1 ? zavuruzi : none;
}

// Makes nine models for each race, eighteen in all. The file names repeat the model names of
// commonRows with ".pod" added, and a name changed in one place has to change in the other.
const std::vector<podw::SampleModel>& PlayerRosterModels() {
    static const std::vector<podw::SampleModel> models = [] {
        std::vector<podw::SampleModel> m;
        for (bool zav : {false, true}) {
            const std::string e = zav ? "e" : "";
            m.push_back({e + "frtr01.pod", sCargo(zav)});
            m.push_back({e + "cntr01.pod", sContainer(zav)});
            m.push_back({e + "scvs01.pod", sScience(zav)});
            m.push_back({e + "gplt01.pod", sGunPlatform(zav)});
            m.push_back({e + "dprb01.pod", sProbe(zav)});
            m.push_back({e + "mlyr01.pod", sMineLayer(zav)});
            m.push_back({e + "tug01.pod", sTug(zav)});
            // Plant and base of a race share the seed, 51 for race 0 and 57 for race 1, so the
            // rock keeps its shape when the plant grows into the base.
            m.push_back({e + "rmin01.pod", sRock(zav, false, zav ? 57 : 51)});
            m.push_back({e + "rbas01.pod", sRock(zav, true, zav ? 57 : 51)});
        }
        return m;
    }();
    return models;
}

// Gives pairs of section and model name without extension, for models made in this file only. Race
// 0 has eleven rows; the flagship's and the mine's models come from elsewhere, which leaves nine
// entries. Race 1 has five rows more, and none of those adds an entry.
std::vector<std::pair<int, std::string>> PlayerCatalogueModels(int race) {
    std::vector<std::pair<int, std::string>> out;
    for (const RosterRow& r : PlayerRosterRows(race))
        if (bIsNewModel(r.model)) out.emplace_back(iSectionOfType(r.unitType), r.model);
    return out;
}

// The list also serves the personality check, which lets plans name only unit types found here.
// Dropping a need can therefore make a plan fail there.
const std::vector<PlayerNeed>& PlayerNeeds() {
    static const std::vector<PlayerNeed> needs = [] {
        std::vector<PlayerNeed> n;
        // Returns a reference to the new entry so that a condition can be set on it. The next add
        // may move the vector's storage, so the reference must not be used after that.
        auto add = [&n](int type, const char* role) -> PlayerNeed& {
            n.push_back(PlayerNeed{type, role});
            return n.back();
        };
        add(SPACEPORT, "the key body").interior = true;
        PlayerNeed& builder = add(SHIPYARD, "the builder ship and starter ship");
        builder.unitClass = SHIP_CAPITAL;
        builder.berth = true;
        add(LIGHT_FIGHTER, "the threat type");
        // Plain, because the flagship has the same frame and would otherwise satisfy the need
        // although it is a hero design.
        add(DESTROYER, "the main-force threshold").plain = true;
        add(LIGHT_CARRIER2, "the carrier");
        add(CARGO1, "the harvester");
        add(CONTAINER, "a special unit");
        add(SCIENCE_VESSEL, "a special unit");
        add(GUN_PLATFORM, "the satellite build").unitClass = SHIP_SATELLITE;
        add(DESTRUCTION_PROBE, "the combat build's probe");
        add(MINING_PLANT, "the base upgrade").growsInto = BASE1;
        // The mining plant appears twice on purpose: growing into a base and offering a dock are
        // separate needs, which two different designs may meet.
        add(MINING_PLANT, "the harvest's mine").dock = true;
        add(BASE1, "the base upgrade");
        add(HEAVY_FIGHTER, "a fighter with missiles").missiles = true;
        add(TROOP_TRANSPORT, "the boarding build");
        add(TROOP_TRANSPORT_POD, "the troop transport's pod");
        // Type -1 switches the type test off, so a hero of whatever type will do.
        add(-1, "a hero design").hero = true;
        add(MINE_LAYER, "the mine layer").mines = true;
        add(MINE_BODY, "the mine a layer lays and a base sells").mineCharge = true;
        add(TUG_SHIP, "the tug (two tow a space port)").tows = true;
        return n;
    }();
    return needs;
}

// For each race and need it walks the race's designs until one passes every test, and adds one
// problem when none does. It then compares the loadouts of the rows with the mounts of their
// models. If the archive or the tables cannot be read it stops at once with that one problem,
// since each later test would fail for the same reason.
bool bCheckPlayerRoster(const std::string& dataRoot, std::vector<std::string>& problems, FILE* report) {
    ModelReader reader(dataRoot);
    if (!reader.problem.empty()) {
        problems.push_back(reader.problem);
        return false;
    }
    SampleTables read(dataRoot);
    if (!read.problem.empty()) {
        problems.push_back(read.problem);
        return false;
    }
    // Only problems added from here on count against the result, as the list may come in with
    // entries.
    const size_t before = problems.size();
    for (int race = 0; race < 2; ++race) {
        cssNode* list = read.tables.apUnitTypes[race];
        const std::string who = std::string("race ") + std::to_string(race) + ": ";
        // The model of a design as the game makes it; null when the archive lacks it.
        auto load = [&](const cssUnitType& u) {
            // The reason is dropped here: a design whose model does not load is simply passed
            // over, and the need is reported if no other design meets it.
            std::string why;
            return reader.pLoad(std::string(u.acModelName) + ".pod", why);
        };
        for (const PlayerNeed& need : PlayerNeeds()) {
            const cssUnitType* found = nullptr;
            // The first design that passes ends the search. The table tests come before the model
            // is loaded, so most rejected designs cost no file access.
            for (cssNode* n = list; n && !found; n = n->pNext) {
                const auto* u = static_cast<const cssUnitType*>(n->pData);
                const cssFrameStats* f = u ? u->pFrame : nullptr;
                // A design without a frame cannot be judged and is skipped, which also makes the
                // frame pointer usable in all the tests below.
                if (!f || (need.unitType >= 0 && f->iSpecType != need.unitType)) continue;
                if (need.unitClass >= 0 && f->iType != need.unitClass) continue;
                if (need.plain && (f->iSpecialKind != FRAME_SPECIAL_NONE || u->pHero)) continue;
                if (need.missiles && f->iMissiles <= 0) continue;
                if (need.hero && !u->pHero) continue;
                if (need.mines && f->iMines <= 0) continue;
                if (need.tows && !bTwoPullASpacePort(list, u)) continue;
                // The first weapon slot may be empty, so its pointer is tested before its type and
                // range are read.
                if (need.mineCharge && (!u->aWeaponSlots[0].pWeapon || u->aWeaponSlots[0].pWeapon->iType != WEAPON_MINE ||
                                        u->aWeaponSlots[0].pWeapon->fMaxRange <= 0.0f ||
                                        qel::stricmp(u->acModelName, kFieldMineModel) != 0))
                    continue;
                // Loaded for every design that gets this far, even when the need asks nothing of
                // the model, because a design without a model in the archive is of no use.
                std::unique_ptr<cssObject> object = load(*u);
                if (!object) continue;
                if (need.mines) {
                    // The mines leave by the "MINE" mesh.
                    std::shared_ptr<cssBodyModel> model = cssBodyModel::FromModel(*object->pGetModel(0), u->acModelName);
                    // The name has to match the "MINE01:S01" part written by sMineLayer; a renamed
                    // chute would make the mine layer fail here.
                    if (cssBodyComponentLookup::ppvGetMeshes(model.get(), "MINE", 0xFFFFFFFFu).empty()) continue;
                }
                if (need.interior || need.berth || need.dock) {
                    std::shared_ptr<cssBodyModel> model = cssBodyModel::FromModel(*object->pGetModel(0), u->acModelName);
                    // The door object receives a plain pointer to the body model, so the shared
                    // pointer above has to stay in scope while it is in use.
                    cssBodyDoor door(model.get(), f->iSpecType, u->acName);
                    // The three conditions overlap: a berth needs a parking lot, an interior needs
                    // a parking lot and an inner room, and a dock needs a door and an inner room.
                    if ((need.interior || need.berth) && door.iParkingLotCount < 1) continue;
                    if ((need.interior || need.dock) && door.iInteriorCount() < 1) continue;
                    if (need.dock && door.iDoorCount < 1) continue;
                }
                if (need.growsInto >= 0) {
                    // The roster row names its child model: a design of the next
                    // type of the same race whose model is in the archive.
                    const char* child = nullptr;
                    // The table read back is matched to its roster row by name, ignoring case,
                    // since the child is taken from the row. A design that is not among the rows
                    // of PlayerRosterRows finds no child and fails the need.
                    for (const RosterRow& r : PlayerRosterRows(race))
                        if (qel::stricmp(r.name, u->acName) == 0) child = r.child;
                    // For race 0 the path runs from "Vazod Mining Plant" to the child "rbas01",
                    // then to the design "Vazod Base 1", whose type has to be BASE1 and whose
                    // model has to load.
                    const cssUnitType* next = child ? pDesignOfModel(list, child) : nullptr;
                    if (!next || !next->pFrame || next->pFrame->iSpecType != need.growsInto || !load(*next)) continue;
                }
                found = u;
            }
            if (found) {
                if (report)
                    std::fprintf(report, "players: race %d %-36s %-22s \"%s\" (%s.pod)\n", race, need.role,
                                 pcTypeName(need.unitType), found->acName, found->acModelName);
                continue;
            }
            // The message repeats each condition of the need, so the reader sees what the design
            // has to fulfil. It cannot say which condition failed, because different designs may
            // have failed on different ones.
            std::string line = who + "no design";
            if (need.unitType >= 0)
                line += " of unit type " + std::to_string(need.unitType) + " (" + pcTypeName(need.unitType) + ")";
            line += std::string(" for ") + need.role;
            if (need.unitClass >= 0) line += ", of unit class " + std::to_string(need.unitClass);
            if (need.plain) line += ", of special kind 0 without a hero";
            if (need.missiles) line += ", with missiles";
            if (need.hero) line += ", with a hero row";
            if (need.mines) line += ", with a stock of mines and a MINE mesh";
            if (need.tows) line += ", with a tractor second weapon, two of which pull each space port of the race";
            if (need.mineCharge) line += ", of the model " + std::string(kFieldMineModel) + " with a mine weapon of some range first";
            if (need.interior) line += ", whose model has an interior and a berth";
            if (need.berth) line += ", whose model has a berth";
            if (need.dock) line += ", whose model has a door and an interior";
            if (need.growsInto >= 0)
                line += ", whose child model is a design of unit type " + std::to_string(need.growsInto);
            problems.push_back(line + ", with a model in the archive");
        }
        // One weapon per mount: every row's model holds its loadout.
        for (const RosterRow& r : PlayerRosterRows(race)) {
            // A weapon body carries its weapon as its charge, on no mount.
            if (r.loadout.empty() || r.unitClass == FRAME_WEAPON) continue;
            // Here the reason is kept and reported, because the row names this very model and no
            // other design can take its place.
            std::string why;
            std::unique_ptr<cssObject> object = reader.pLoad(std::string(r.model) + ".pod", why);
            if (!object) {
                problems.push_back(who + r.name + " (" + r.model + ".pod): " + why);
                continue;
            }
            const SampleComponents c = CountComponents(*object->pGetModel(0));
            // Guns, launchers and tubes count alike, so the check compares totals and not which
            // weapon fits which mount. The flagship's five weapons need five mounts of whatever
            // kind; mounts left over are no problem.
            const int mounts = c.guns + c.launchers + c.tubes;
            if (static_cast<int>(r.loadout.size()) > mounts)
                problems.push_back(who + r.name + " (" + r.model + ".pod): a loadout of " +
                                   std::to_string(r.loadout.size()) + " weapons on " + std::to_string(mounts) +
                                   " mounts");
        }
    }
    return problems.size() == before;
}
