// The effect definitions: each section's record rules and the three loads.
#include "game/effects/effectdefs.h"


// These tables have static storage and so start out all null. EffectDefinitions passes each one to
// the set together with its room, so a changed size must go through the shared constant.
cssObject* ShieldObjects[kEffectTableRoom];
cssObject* ExplosionObjects[kExplosionTableRoom];
cssObject* ImpactObjects[kEffectTableRoom];
cssObject* ScannerObjects[kEffectTableRoom];
cssObject* TractorObjects[kEffectTableRoom];
cssObject* SpecialObjects[kSpecialTableRoom];
cssObject* PortalObjects[kEffectTableRoom];
cssObject* EffectObjectList[kEffectListRoom];

// The names stand in the order of EffectSection, so a section's number is also the index of its
// name. EffectDefinitions spells the same names again, and the two lists must agree.
const char* const kEffectSectionNames[kEffectSectionCount] = {"Shield",  "Explosion", "Impact", "Scanner",
                                                              "Tractor", "Special",   "Portal"};

const char* pcEffectPreset(int section, int state) {
    static const char* const kExplosion[8] = {"StatesExplosion0", "StatesExplosion1", "StatesExplosion2",
                                              "StatesExplosion3", "StatesExplosion4", "StatesExplosion5",
                                              "StatesExplosion6", "StatesExplosion7"};
    switch (section) {
        case EFFECT_SHIELD:
        case EFFECT_TRACTOR: return "StatesShield";
        // A state outside 1 to 7 falls back to the first preset: 7 gives "StatesExplosion7", while
        // 9 gives "StatesExplosion0".
        case EFFECT_EXPLOSION: return kExplosion[state >= 1 && state <= 7 ? state : 0];
        case EFFECT_IMPACT: return "StatesImpact";
        case EFFECT_SPECIAL: return "StatesSpecial";
        // Portals share the scanners' presets. State 3 borrows an explosion preset, and a state
        // outside 1 to 4 gives "StatesScanner0".
        case EFFECT_SCANNER:
        case EFFECT_PORTAL:
            switch (state) {
                case 1: return "StatesScanner1";
                case 2: return "StatesScanner2";
                case 3: return "StatesExplosion1";
                case 4: return "StatesScanner4";
                default: return "StatesScanner0";
            }
        default: return "";
    }
}

// Fills the plan in stages and returns as soon as the record asks for nothing more: preset and
// scale first, then the model name, and the generated form's fields last.
DefinitionModelPlan EffectRecordPlan(int section, const char* record, float scale) {
    DefinitionModelPlan plan;
    // A null record is read as an empty one.
    const DefinitionRecordReader r{record ? record : ""};
    const bool usesState = section == EFFECT_EXPLOSION || section == EFFECT_SCANNER || section == EFFECT_PORTAL;
    // The other sections have one fixed preset, so their STATE_OBJ is not even read.
    plan.pcPreset = pcEffectPreset(section, usesState ? r.iInt("STATE_OBJ") : 0);
    plan.rScale = r.rTriple("SCALE_OBJ");
    // With a factor of 2.5, a shield's SCALE_OBJ 1 1 1 becomes 2.5 2.5 2.5; in the other sections
    // the factor has no effect.
    if (section == EFFECT_SHIELD) {
        plan.rScale.x *= scale;
        plan.rScale.y *= scale;
        plan.rScale.z *= scale;
    }
    // Without a model name the plan still carries its preset and scale.
    if (!bDefinitionModelName(r, plan)) return plan;
    // Shields and tractor beams have no generated form: "GENERATED" is a file name there.
    if (section == EFFECT_SHIELD || section == EFFECT_TRACTOR || plan.sModel != "GENERATED") return plan;
    plan.bGenerated = true;
    plan.iKind = 0;
    // NAMEOF_OBJ is read into the same field that held the word "GENERATED", so the comparison
    // above has to come first.
    r.bName("NAMEOF_OBJ", plan.sModel);
    r.bName("TEX_OBJ", plan.sTexture);
    plan.iFrames = r.iInt("FRAME_OBJ");
    plan.iRows = r.iInt("ROWS_OBJ");
    // An explosion is a billboard only when BILLBOARD_OBJ is not zero, and it never gets the sheet
    // flag. The other generated sections get both flags whatever the record says.
    if (section == EFFECT_EXPLOSION)
        plan.uFlags = kGeneratedBase | (r.iInt("BILLBOARD_OBJ") ? kGeneratedBillboard : 0u);
    else
        plan.uFlags = kGeneratedBase | kGeneratedBillboard | kGeneratedSheet;
    return plan;
}

namespace {

// The set calls a plan function with only a record and a scale, so the section's number is bound
// here as a template argument, giving each section a function of its own.
template <int Section>
DefinitionModelPlan EffectSectionPlan(const char* record, float scale) {
    return EffectRecordPlan(Section, record, scale);
}

}  // namespace

// The one set is built on the first call and shared by the loads and the free below. In each row
// the name, table, room and plan function must belong to the same section.
DefinitionSet& EffectDefinitions() {
    static DefinitionSet set("effects.ini", "--------------------------------------- Destroyed Effects Object %s",
                             {{"Shield", ShieldObjects, kEffectTableRoom, EffectSectionPlan<EFFECT_SHIELD>},
                              {"Explosion", ExplosionObjects, kExplosionTableRoom, EffectSectionPlan<EFFECT_EXPLOSION>},
                              {"Impact", ImpactObjects, kEffectTableRoom, EffectSectionPlan<EFFECT_IMPACT>},
                              {"Scanner", ScannerObjects, kEffectTableRoom, EffectSectionPlan<EFFECT_SCANNER>},
                              {"Tractor", TractorObjects, kEffectTableRoom, EffectSectionPlan<EFFECT_TRACTOR>},
                              {"Special", SpecialObjects, kSpecialTableRoom, EffectSectionPlan<EFFECT_SPECIAL>},
                              {"Portal", PortalObjects, kEffectTableRoom, EffectSectionPlan<EFFECT_PORTAL>}},
                             EffectObjectList, kEffectListRoom);
    return set;
}

bool Effects_bLoadObjects(const char* folder, float scale) { return EffectDefinitions().bLoadAll(folder, scale); }
bool Effects_bLoadListedObjects(const char* folder, cssStream& stream, float scale) {
    return EffectDefinitions().bLoadListed(folder, stream, scale);
}
bool Effects_bSyncObjects(const char* folder, cssStream& stream, float scale) {
    return EffectDefinitions().bSync(folder, stream, scale);
}

// The forms without a folder drop the result, so a caller that must know whether a load was
// refused needs the Effects_b functions.
void LoadEffectObjects(float scale) { Effects_bLoadObjects(pcDefinitionFolder(), scale); }
void LoadListedEffectObjects(cssStream& stream, float scale) {
    Effects_bLoadListedObjects(pcDefinitionFolder(), stream, scale);
}
void SyncEffectObjects(cssStream& stream, float scale) { Effects_bSyncObjects(pcDefinitionFolder(), stream, scale); }
void FreeEffectObjects() { EffectDefinitions().vFree(); }
