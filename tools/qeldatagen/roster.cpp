#include "tools/qeldatagen/roster.h"

#include "game/models/effects.h"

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
// The Vazod destroyer's fore gun sits on a turret of two levels.
SampleComponents turretDestroyer() {
    SampleComponents c = destroyer();
    c.turretLevels = 2;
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
         {"BL1", "BL1"}, fighter(), "fighter"},
        {"Vazod Spaceport", "sprt01", "Port Frame", nullptr, "PP-L", "SHIELD-L", "SEN-L", 1000.0f, 0, kPortText,
         {"BL1"}, port(), "spaceport"},
        {"Vazod Heavy Fighter", "hfgt01", "Heavy Fighter Frame", "ENG-S", "PP-S", "SHIELD-M", "SEN-S", 180.0f, 15,
         kHeavyText, {"BL1", "BL1", "MS1"}, heavyFighter(), "fighter"},
        {"Vazod Destroyer", "dstr01", "Destroyer Frame", "ENG-L", "PP-L", "SHIELD-L", "SEN-L", 900.0f, 40,
         kDestroyerText, {"BM1", "BM1", "MS1", "MS1", "TP1"}, turretDestroyer(), "stellar"},
    };
    static const std::vector<SampleUnit> zavuruzi = {
        {"Zavuruzi Fighter", "elfgt01", "Fighter Frame", "ENG-S", "PP-S", "SHIELD-S", "SEN-S", 100.0f, 10,
         kFighterText, {"BL1", "BL1"}, fighter(), "fighter"},
        {"Zavuruzi Spaceport", "esprt01", "Port Frame", nullptr, "PP-L", "SHIELD-L", "SEN-L", 1000.0f, 0, kPortText,
         {"BL1"}, port(), "spaceport"},
        {"Zavuruzi Heavy Fighter", "ehfgt01", "Heavy Fighter Frame", "ENG-S", "PP-S", "SHIELD-M", "SEN-S", 180.0f, 15,
         kHeavyText, {"BL1", "BL1", "MS1"}, heavyFighter(), "fighter"},
        {"Zavuruzi Destroyer", "edstr01", "Destroyer Frame", "ENG-L", "PP-L", "SHIELD-L", "SEN-L", 900.0f, 40,
         kDestroyerText, {"BM1", "BM1", "MS1", "MS1", "TP1"}, destroyer(), "stellar"},
    };
    static const std::vector<SampleUnit> none;
    return race == 0 ? vazod : race == 1 ? zavuruzi : none;
}

const std::vector<SampleEffectModel>& SampleEffectModels() {
    // A beam holds four billboards, the first three also see-through; a
    // shield flash a dome that plays frames and is see-through; an explosion
    // a ring that plays frames with a light, and a flash card facing the
    // camera, all three see-through (which gives them their pictures); an
    // impact a see-through flash card that plays frames facing the camera;
    // an energy sphere a see-through ball that plays frames.
    static const std::vector<SampleEffectModel> models = {
        {"Beam", "beam01",
         {{"BEAM", MESHALIAS_BILLBOARD, 4, "beam billboards (BEAM)"},
          {"BEAM", MESHALIAS_TRANSLUSCENT, 3, "beam see-through parts (BEAM)"}}},
        {"Shield flash", "shld01",
         {{"DOME", MESHALIAS_UV, 1, "dome frames (DOME)"}, {"DOME", MESHALIAS_TRANSLUSCENT, 1, "see-through dome (DOME)"}}},
        {"Explosion", "expl01",
         {{"RING", MESHALIAS_UV, 1, "ring frames (RING)"},
          {"RING", MESHALIAS_TRANSLUSCENT, 1, "see-through ring (RING)"},
          {"LAMP", MESHALIAS_LIGHT, 1, "lights (LAMP)"},
          {"LAMP", MESHALIAS_TRANSLUSCENT, 1, "see-through lights (LAMP)"},
          {"EXPL", MESHALIAS_UV, 1, "flash frames (EXPL)"},
          {"EXPL", MESHALIAS_BILLBOARD, 1, "flash billboards (EXPL)"},
          {"EXPL", MESHALIAS_TRANSLUSCENT, 1, "see-through flash (EXPL)"}}},
        {"Impact", "impa01",
         {{"IMPA", MESHALIAS_UV, 1, "impact frames (IMPA)"},
          {"IMPA", MESHALIAS_BILLBOARD, 1, "impact billboards (IMPA)"},
          {"IMPA", MESHALIAS_TRANSLUSCENT, 1, "see-through impact (IMPA)"}}},
        {"Energy sphere", "sphr01",
         {{"BLAS", MESHALIAS_UV, 1, "sphere frames (BLAS)"},
          {"BLAS", MESHALIAS_TRANSLUSCENT, 1, "see-through sphere (BLAS)"}}},
    };
    return models;
}
