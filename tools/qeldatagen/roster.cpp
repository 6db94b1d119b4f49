#include "tools/qeldatagen/roster.h"

namespace {

// Mount counts follow the loadouts: one weapon per mount, guns first.
SampleComponents fighter() {
    SampleComponents c;
    c.guns = 2, c.boosters = 1, c.lights = 1, c.exhaustCaps = 1, c.radars = 1, c.shields = 1, c.armour = 1, c.glass = 1;
    return c;
}
SampleComponents heavyFighter() {
    SampleComponents c = fighter();
    c.launchers = 1;
    return c;
}
SampleComponents destroyer() {
    SampleComponents c;
    c.guns = 2, c.launchers = 2, c.tubes = 1, c.nozzles = 1, c.boosters = 1, c.lights = 2, c.exhaustCaps = 1;
    c.radars = 1, c.shields = 1, c.armour = 1;
    return c;
}
SampleComponents port() {
    SampleComponents c;
    c.guns = 1, c.lights = 1, c.doors = 1;
    return c;
}

const char kFighterText[] = "A light fighter.";
const char kHeavyText[] = "A heavy fighter with a missile launcher.";
const char kDestroyerText[] = "A destroyer with beam turrets, missiles and a torpedo tube.";
const char kPortText[] = "Builds ships and takes in resources.";

}  // namespace

const std::vector<SampleUnit>& SampleRoster(int race) {
    // The order is the table order: the fighter and the space port keep the
    // first two rows.
    static const std::vector<SampleUnit> vazod = {
        {"Vazod Fighter", "lfgt01", "Fighter Frame", "ENG-S", "PP-S", "SHIELD-S", "SEN-S", 100.0f, 10, kFighterText,
         {"BL1", "BL1"}, fighter()},
        {"Vazod Spaceport", "sprt01", "Port Frame", nullptr, "PP-L", "SHIELD-L", "SEN-L", 1000.0f, 0, kPortText,
         {"BL1"}, port()},
        {"Vazod Heavy Fighter", "hfgt01", "Heavy Fighter Frame", "ENG-S", "PP-S", "SHIELD-M", "SEN-S", 180.0f, 15,
         kHeavyText, {"BL1", "BL1", "MS1"}, heavyFighter()},
        {"Vazod Destroyer", "dstr01", "Destroyer Frame", "ENG-L", "PP-L", "SHIELD-L", "SEN-L", 900.0f, 40,
         kDestroyerText, {"BM1", "BM1", "MS1", "MS1", "TP1"}, destroyer()},
    };
    static const std::vector<SampleUnit> zavuruzi = {
        {"Zavuruzi Fighter", "elfgt01", "Fighter Frame", "ENG-S", "PP-S", "SHIELD-S", "SEN-S", 100.0f, 10,
         kFighterText, {"BL1", "BL1"}, fighter()},
        {"Zavuruzi Spaceport", "esprt01", "Port Frame", nullptr, "PP-L", "SHIELD-L", "SEN-L", 1000.0f, 0, kPortText,
         {"BL1"}, port()},
        {"Zavuruzi Heavy Fighter", "ehfgt01", "Heavy Fighter Frame", "ENG-S", "PP-S", "SHIELD-M", "SEN-S", 180.0f, 15,
         kHeavyText, {"BL1", "BL1", "MS1"}, heavyFighter()},
        {"Zavuruzi Destroyer", "edstr01", "Destroyer Frame", "ENG-L", "PP-L", "SHIELD-L", "SEN-L", 900.0f, 40,
         kDestroyerText, {"BM1", "BM1", "MS1", "MS1", "TP1"}, destroyer()},
    };
    static const std::vector<SampleUnit> none;
    return race == 0 ? vazod : race == 1 ? zavuruzi : none;
}
