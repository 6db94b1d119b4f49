// The weapon definitions: each section's record rules and the full load's
// built-in blasters and mine.
#include "game/effects/weapondefs.h"

#include <cstring>

#include "game/shell/config/settings.h"

cssObject* BlasterObjects[kWeaponTableRoom];
cssObject* BeamObjects[kWeaponTableRoom];
cssObject* MissileObjects[kWeaponTableRoom];
cssObject* TorpedoObjects[kWeaponTableRoom];
cssObject* MineObjects[kWeaponTableRoom];
cssObject* WeaponObjectList[kWeaponListRoom];
cssObject* EnergySphereObjects[kEnergySphereRoom];
void (*g_pfnWeaponDesignStats)(cssObject** mineTable) = nullptr;

const char* const kWeaponSectionNames[kWeaponSectionCount] = {"Blaster", "Beam", "Missile", "Torpedo", "Mine"};

DefinitionModelSpec WeaponRecordSpec(int section, const char* record, float scale) {
    DefinitionModelSpec spec;
    const DefinitionRecordReader r{record ? record : ""};
    spec.rScale = r.rTriple("SCALE_OBJ");
    switch (section) {
        case WEAPONDEF_BLASTER: spec.pcPreset = "StatesScanner0"; break;
        case WEAPONDEF_BEAM: spec.pcPreset = "StatesBeam"; break;
        default:
            spec.pcPreset = r.iInt("STATE_OBJ") == 0 ? "StatesMissile0" : "StatesMissile1";
            spec.rScale.x *= scale;
            spec.rScale.y *= scale;
            spec.rScale.z *= scale;
            break;
    }
    if (!bDefinitionModelName(r, spec)) return spec;
    if ((section != WEAPONDEF_BLASTER && section != WEAPONDEF_BEAM) || spec.sModel != "GENERATED") return spec;
    spec.bGenerated = true;
    spec.uFlags = kGeneratedBase | kGeneratedBillboard;
    r.bName("NAMEOF_OBJ", spec.sModel);
    r.bName("TEX_OBJ", spec.sTexture);
    if (section == WEAPONDEF_BLASTER) {
        spec.iKind = 0;
        spec.iFrames = r.iInt("FRAME_OBJ");
        spec.iRows = r.iInt("ROWS_OBJ");
        return spec;
    }
    // A beam's three textured parts: frames in their order with the tip's
    // texture, rows in the order first, third, second.
    spec.iKind = 3;
    spec.bSheets = true;
    const D3DVECTOR frames = r.rTriple("FRAME_OBJ");
    const D3DVECTOR rows = r.rTriple("ROWS_OBJ");
    spec.sheets.iFrames[0] = int(frames.x);
    spec.sheets.iFrames[1] = int(frames.y);
    spec.sheets.iFrames[2] = int(frames.z);
    spec.sheets.iRows[0] = int(rows.x);
    spec.sheets.iRows[1] = int(rows.z);
    spec.sheets.iRows[2] = int(rows.y);
    std::string tip = r.sRest("TIP_TEX");
    if (tip.size() >= sizeof spec.sheets.acTexture2) tip.resize(sizeof spec.sheets.acTexture2 - 1);
    std::memcpy(spec.sheets.acTexture2, tip.c_str(), tip.size() + 1);
    return spec;
}

namespace {

template <int Section>
DefinitionModelSpec WeaponSectionSpec(const char* record, float scale) {
    return WeaponRecordSpec(Section, record, scale);
}

class WeaponSet final : public DefinitionSet {
public:
    WeaponSet()
        : DefinitionSet("weapons.ini", "--------------------------------------- Destroyed Weapons Object %s",
                        {{"Blaster", BlasterObjects, kWeaponTableRoom, WeaponSectionSpec<WEAPONDEF_BLASTER>},
                         {"Beam", BeamObjects, kWeaponTableRoom, WeaponSectionSpec<WEAPONDEF_BEAM>},
                         {"Missile", MissileObjects, kWeaponTableRoom, WeaponSectionSpec<WEAPONDEF_MISSILE>},
                         {"Torpedo", TorpedoObjects, kWeaponTableRoom, WeaponSectionSpec<WEAPONDEF_TORPEDO>},
                         {"Mine", MineObjects, kWeaponTableRoom, WeaponSectionSpec<WEAPONDEF_MINE>}},
                        WeaponObjectList, kWeaponListRoom) {}

protected:
    // With "object_types" above 1 the blasters are built in, not read.
    bool bFillSectionInstead(int section, Staging& staging, float /*scale*/) override {
        if (section != WEAPONDEF_BLASTER || g_Settings.Object.object_types <= 1) return false;
        DefinitionModelSpec spec;
        spec.bGenerated = true;
        spec.sModel = "BLAS01";
        spec.sTexture = "FX_BURS3.BMP";
        spec.uFlags = kGeneratedBase | kGeneratedBillboard;
        spec.rScale = D3DVECTOR{1.0f, 1.0f, 1.0f};
        spec.pcPreset = "StatesScanner0";
        spec.iFrames = 16;
        spec.iRows = 4;
        for (int i = 0; i < kBuiltInBlasters; ++i) {
            cssObject* model = pMakeDefinitionModel(spec);
            if (!bAppend(staging, model)) break;
            staging.tables[WEAPONDEF_BLASTER].push_back(model);
        }
        return true;
    }
    // The mine table holds the one mine model; the section's models stay in
    // the list. The energy spheres are emptied.
    void vAfterLoadAll(Staging& staging, float scale) override {
        DefinitionModelSpec mine;
        mine.sModel = "mine1.pod";
        mine.rScale = D3DVECTOR{4.0f * scale, 4.0f * scale, 4.0f * scale};
        mine.pcPreset = "StatesMissile0";
        staging.tables[WEAPONDEF_MINE].clear();
        cssObject* model = pMakeDefinitionModel(mine);
        if (bAppend(staging, model))
            staging.tables[WEAPONDEF_MINE].push_back(model);
        else
            vProblem("%s: the file makes more than %d models: the mine model has no room", m_pcFile,
                     kWeaponListRoom - 1);
        for (cssObject*& sphere : EnergySphereObjects) sphere = nullptr;
    }
};

}  // namespace

DefinitionSet& WeaponDefinitions() {
    static WeaponSet set;
    return set;
}

bool Weapons_bLoadObjects(const char* folder, float scale) {
    if (!WeaponDefinitions().bLoadAll(folder, scale)) return false;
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
