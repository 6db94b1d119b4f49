// The weapon definitions: each section's record rules and the full load's
// built-in blasters and mine.
#include "game/effects/weapondefs.h"

#include <cstring>

#include "game/shell/config/settings.h"

// Describes how weapon records become models and keeps the tables the rest of the program reads
// them from. WeaponRecordPlan turns a record's text into a plan, and WeaponSet gives the shared
// DefinitionSet loader one such planner, table and size per section. Two overrides replace file
// content with fixed models: the blasters on a setting, and the mine after a full load. The free
// functions at the end pass their calls to the single set, and the void ones among them drop the
// result.
cssObject* BlasterObjects[kWeaponTableRoom];
cssObject* BeamObjects[kWeaponTableRoom];
cssObject* MissileObjects[kWeaponTableRoom];
cssObject* TorpedoObjects[kWeaponTableRoom];
cssObject* MineObjects[kWeaponTableRoom];
cssObject* WeaponObjectList[kWeaponListRoom];
cssObject* EnergySphereObjects[kEnergySphereRoom];
// Optional: null means that nothing is called after a load.
void (*g_pfnWeaponDesignStats)(cssObject** mineTable) = nullptr;

const char* const kWeaponSectionNames[kWeaponSectionCount] = {"Blaster", "Beam", "Missile", "Torpedo", "Mine"};

// Returns early as soon as the plan is complete, so what is left unset keeps the plan's defaults.
// A null record is read as an empty one.
DefinitionModelPlan WeaponRecordPlan(int section, const char* record, float scale) {
    DefinitionModelPlan plan;
    const DefinitionRecordReader r{record ? record : ""};
    plan.rScale = r.rTriple("SCALE_OBJ");
    switch (section) {
        case WEAPONDEF_BLASTER: plan.pcPreset = "StatesScanner0"; break;
        case WEAPONDEF_BEAM: plan.pcPreset = "StatesBeam"; break;
        default:
            plan.pcPreset = r.iInt("STATE_OBJ") == 0 ? "StatesMissile0" : "StatesMissile1";
            // Only missiles, torpedoes and mines follow the caller's scale; blasters and beams
            // keep SCALE_OBJ as written.
            plan.rScale.x *= scale;
            plan.rScale.y *= scale;
            plan.rScale.z *= scale;
            break;
    }
    if (!bDefinitionModelName(r, plan)) return plan;
    // "GENERATED" is a keyword only for blasters and beams; in the other sections it stays an
    // ordinary model name.
    if ((section != WEAPONDEF_BLASTER && section != WEAPONDEF_BEAM) || plan.sModel != "GENERATED") return plan;
    plan.bGenerated = true;
    plan.uFlags = kGeneratedBase | kGeneratedBillboard;
    // Replaces the keyword in sModel with the record's own name for the model.
    r.bName("NAMEOF_OBJ", plan.sModel);
    r.bName("TEX_OBJ", plan.sTexture);
    if (section == WEAPONDEF_BLASTER) {
        plan.iKind = 0;
        plan.iFrames = r.iInt("FRAME_OBJ");
        plan.iRows = r.iInt("ROWS_OBJ");
        return plan;
    }
    // A beam's three textured parts: frames in their order with the tip's
    // texture, rows in the order first, third, second.
    plan.iKind = 3;
    plan.bSheets = true;
    const D3DVECTOR frames = r.rTriple("FRAME_OBJ");
    const D3DVECTOR rows = r.rTriple("ROWS_OBJ");
    plan.sheets.iFrames[0] = int(frames.x);
    plan.sheets.iFrames[1] = int(frames.y);
    plan.sheets.iFrames[2] = int(frames.z);
    plan.sheets.iRows[0] = int(rows.x);
    // The second and third rows change places: ROWS_OBJ of 1, 2, 3 is stored as 1, 3, 2, while
    // FRAME_OBJ keeps its order.
    plan.sheets.iRows[1] = int(rows.z);
    plan.sheets.iRows[2] = int(rows.y);
    std::string tip = r.sRest("TIP_TEX");
    // Cut to one less than the buffer, because the copy below also writes the terminator.
    if (tip.size() >= sizeof plan.sheets.acTexture2) tip.resize(sizeof plan.sheets.acTexture2 - 1);
    std::memcpy(plan.sheets.acTexture2, tip.c_str(), tip.size() + 1);
    return plan;
}

namespace {

// Fixes the section at compile time, so that each section has a plain function taking just the
// record and the scale.
template <int Section>
DefinitionModelPlan WeaponSectionPlan(const char* record, float scale) {
    return WeaponRecordPlan(Section, record, scale);
}

class WeaponSet final : public DefinitionSet {
public:
    // The sections must stand in the order of the WEAPONDEF_ values, because the overrides index
    // the staging tables with them.
    WeaponSet()
        : DefinitionSet("weapons.ini", "--------------------------------------- Destroyed Weapons Object %s",
                        {{"Blaster", BlasterObjects, kWeaponTableRoom, WeaponSectionPlan<WEAPONDEF_BLASTER>},
                         {"Beam", BeamObjects, kWeaponTableRoom, WeaponSectionPlan<WEAPONDEF_BEAM>},
                         {"Missile", MissileObjects, kWeaponTableRoom, WeaponSectionPlan<WEAPONDEF_MISSILE>},
                         {"Torpedo", TorpedoObjects, kWeaponTableRoom, WeaponSectionPlan<WEAPONDEF_TORPEDO>},
                         {"Mine", MineObjects, kWeaponTableRoom, WeaponSectionPlan<WEAPONDEF_MINE>}},
                        WeaponObjectList, kWeaponListRoom) {}

protected:
    // With "object_types" above 1 the blasters are built in, not read.
    bool bFillSectionInstead(int section, Staging& staging, float /*scale*/) override {
        // False leaves the section to be read from the file, as it is for all sections but the
        // blasters.
        if (section != WEAPONDEF_BLASTER || g_Settings.Object.object_types <= 1) return false;
        DefinitionModelPlan plan;
        plan.bGenerated = true;
        plan.sModel = "BLAS01";
        plan.sTexture = "FX_BURS3.BMP";
        plan.uFlags = kGeneratedBase | kGeneratedBillboard;
        plan.rScale = D3DVECTOR{1.0f, 1.0f, 1.0f};
        plan.pcPreset = "StatesScanner0";
        plan.iFrames = 16;
        plan.iRows = 4;
        // The blasters share one plan, but each gets a model of its own.
        for (int i = 0; i < kBuiltInBlasters; ++i) {
            cssObject* model = pMakeDefinitionModel(plan);
            // A full list ends the filling early; the section still counts as filled, with fewer
            // blasters.
            if (!bAppend(staging, model)) break;
            staging.tables[WEAPONDEF_BLASTER].push_back(model);
        }
        return true;
    }
    // The mine table holds the one mine model; the section's models stay in
    // the list. The energy spheres are emptied.
    void vAfterLoadAll(Staging& staging, float scale) override {
        DefinitionModelPlan mine;
        mine.sModel = "mine1.pod";
        mine.rScale = D3DVECTOR{4.0f * scale, 4.0f * scale, 4.0f * scale};
        mine.pcPreset = "StatesMissile0";
        // Cleared first, so that the fixed mine is the table's first and only entry, or the table
        // stays empty if the list has no room.
        staging.tables[WEAPONDEF_MINE].clear();
        cssObject* model = pMakeDefinitionModel(mine);
        if (bAppend(staging, model))
            staging.tables[WEAPONDEF_MINE].push_back(model);
        else
            vProblem("%s: the file makes more than %d models: the mine model has no room", m_pcFile,
                     kWeaponListRoom - 1);
        // Taken by reference so that the null reaches the table itself.
        for (cssObject*& sphere : EnergySphereObjects) sphere = nullptr;
    }
};

}  // namespace

DefinitionSet& WeaponDefinitions() {
    // Built on the first call and shared by every load, sync and free after it.
    static WeaponSet set;
    return set;
}

bool Weapons_bLoadObjects(const char* folder, float scale) {
    if (!WeaponDefinitions().bLoadAll(folder, scale)) return false;
    // Runs only after a successful full load, when the mine table is ready; the listed load and
    // the sync below do not call it.
    if (g_pfnWeaponDesignStats) g_pfnWeaponDesignStats(MineObjects);
    return true;
}
bool Weapons_bLoadListedObjects(const char* folder, cssStream& stream, float scale) {
    return WeaponDefinitions().bLoadListed(folder, stream, scale);
}
bool Weapons_bSyncObjects(const char* folder, cssStream& stream, float scale) {
    return WeaponDefinitions().bSync(folder, stream, scale);
}

void LoadWeaponObjects(float scale) { Weapons_bLoadObjects(pcDefinitionFolder(), scale); }
void LoadListedWeaponObjects(cssStream& stream, float scale) {
    Weapons_bLoadListedObjects(pcDefinitionFolder(), stream, scale);
}
void SyncWeaponObjects(cssStream& stream, float scale) { Weapons_bSyncObjects(pcDefinitionFolder(), stream, scale); }
void FreeWeaponObjects() { WeaponDefinitions().vFree(); }
