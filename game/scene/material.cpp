/*
 * Manages materials from their colour values to the device objects made from them, and holds the
 * table-built catalogue that the rest of the scene looks up by name or index. The catalogue must
 * be built before a lookup can return a material; CreateMaterials sees to that, creates the device
 * materials through StateDevice() and then binds them to the presets. A material either owns its
 * four colours or borrows them, and bOwnsColors decides what a release deletes. Catalogue
 * materials borrow theirs, so their device side can be released and created again with the values
 * intact.
 */
#include "game/foundation/installed.h"
#include "game/scene/material.h"

#include <cstring>
#include <memory>
#include <vector>

#include "game/foundation/qelerror.h"
#include "game/scene/presets.h"
#include "game/scene/states.h"
#include "platform/base/strings.h"

// bOwnsColors keeps its default 0, so the triplets are never deleted here and must outlive the
// material's use of them.
cssMaterial::cssMaterial(MaterialColor* diffuse, MaterialColor* ambient, MaterialColor* specular,
                         MaterialColor* emissive, float alpha, float power, int rampSize)
    : pDiffuse(diffuse),
      pAmbient(ambient),
      pSpecular(specular),
      pEmissive(emissive),
      fAlpha(alpha),
      fPower(power),
      iRampSize(rampSize) {}

cssMaterial::cssMaterial()
    : bOwnsColors(1),
      pDiffuse(new MaterialColor),
      pAmbient(new MaterialColor),
      pSpecular(new MaterialColor),
      pEmissive(new MaterialColor) {}

namespace {
// A missing colour becomes a black triplet, so a copied material has all four even when its source
// was already released.
MaterialColor* pCopyColor(const MaterialColor* c) { return new MaterialColor(c ? *c : MaterialColor{}); }
}  // namespace

// pDeviceMaterial is left null rather than copied: two materials sharing one would both release
// it. The copy needs its own vCreate.
cssMaterial::cssMaterial(const cssMaterial& other)
    : bOwnsColors(1),
      pDiffuse(pCopyColor(other.pDiffuse)),
      pAmbient(pCopyColor(other.pAmbient)),
      pSpecular(pCopyColor(other.pSpecular)),
      pEmissive(pCopyColor(other.pEmissive)),
      fAlpha(other.fAlpha),
      fPower(other.fPower),
      iRampSize(other.iRampSize) {}

cssMaterial::~cssMaterial() { vRelease(); }

void cssMaterial::vCreate() {
    if (pDeviceMaterial || !pDiffuse || !pAmbient || !pSpecular || !pEmissive) {
        FatalError("material", __LINE__, ERR_MESSAGE, 0, "%s", "cssMaterial::vCreate: Material creation failed");
        return;
    }
    pDeviceMaterial = StateDevice()->pCreateDeviceMaterial(*this);
    if (!pDeviceMaterial)
        FatalError("material", __LINE__, ERR_MESSAGE, 0, "%s", "cssMaterial::vCreate: Material creation failed");
}

void cssMaterial::vSetEmissive(const MaterialColor& color) {
    // Null after vRelease on a material that owns its colours; the call then changes nothing.
    if (!pEmissive) return;
    *pEmissive = color;
    iChanged = 1;
}

void cssMaterial::vApply() {
    if (pDeviceMaterial) StateDevice()->vUpdateDeviceMaterial(pDeviceMaterial, *this);
    // The mark is cleared even when there is no device material to receive the values.
    iChanged = 0;
}

void cssMaterial::vReleaseDeviceMaterial() {
    if (pDeviceMaterial) {
        StateDevice()->vReleaseDeviceMaterial(pDeviceMaterial);
        pDeviceMaterial = nullptr;
    }
}

void cssMaterial::vRelease() {
    // Borrowed colours survive a release, so vCreate can follow it. Owned ones are gone and
    // nulled, which makes a second release harmless and a later vCreate report an error.
    if (bOwnsColors) {
        delete pDiffuse;
        delete pAmbient;
        delete pSpecular;
        delete pEmissive;
        pDiffuse = pAmbient = pSpecular = pEmissive = nullptr;
    }
    // StateDevice() is reached only if a device material exists, so releasing or destroying a
    // material that was never created does not need it.
    vReleaseDeviceMaterial();
}

// ---------------------------------------------------------------------------
// Catalogue
// ---------------------------------------------------------------------------
namespace {

struct MaterialKind {
    MaterialColor diffuse, ambient, specular, emissive;
    float power;
    int ramp;
};

// The fourteen kinds of values.
const MaterialKind kKinds[] = {
    /* 0 default   */ {{1, 1, 1}, {1, 1, 1}, {0, 0, 0}, {0, 0, 0}, 16.0f, 32},
    /* 1 star      */ {{1, 1, 1}, {1, 1, 1}, {0, 0, 0}, {0, 0, 0}, 20.0f, 16},
    /* 2 fog       */ {{1, 1, 1}, {1, 1, 1}, {0, 0, 0}, {0, 0, 0.5f}, 20.0f, 16},
    /* 3 dust      */ {{1, 1, 1}, {1, 1, 1}, {0, 0, 0}, {0.85f, 0.6f, 0.6f}, 20.0f, 16},
    /* 4 planet A  */ {{1, 1, 1}, {1, 1, 1}, {0, 0, 0}, {0.1f, 0.1f, 0.25f}, 2.0f, 16},
    /* 5 planet B  */ {{1, 1, 1}, {0.75f, 0.75f, 0.75f}, {0.4f, 0.4f, 0.4f}, {0.15f, 0.15f, 0.15f}, 2.0f, 16},
    /* 6 asteroid  */ {{1, 1, 1}, {1, 1, 1}, {0, 0, 0}, {0.15f, 0.15f, 0.15f}, 16.0f, 32},
    /* 7 ship 0    */ {{1, 1, 1}, {1, 1, 1}, {0, 0, 0}, {0.25f, 0.3f, 0.4f}, 16.0f, 32},
    /* 8 ship 1    */ {{1, 1, 1}, {1, 1, 1}, {0, 0, 0}, {0.25f, 0.25f, 0.35f}, 16.0f, 32},
    /* 9 ship 2-4  */ {{1, 1, 1}, {1, 1, 1}, {0, 0, 0}, {0.25f, 0.35f, 0.5f}, 16.0f, 32},
    /* 10 shaded   */ {{1, 1, 1}, {1, 1, 1}, {0, 0, 0}, {0.25f, 0.25f, 0.4f}, 16.0f, 32},
    /* 11 base     */ {{0, 0, 0}, {0, 0, 0}, {0, 0, 0}, {0.2f, 0.2f, 0.4f}, 20.0f, 16},
    /* 12 effect   */ {{0, 0, 0}, {0, 0, 0}, {0, 0, 0}, {1, 1, 1}, 20.0f, 16},
    /* 13 clouds   */ {{0.45f, 0.25f, 0.25f}, {0.45f, 0.25f, 0.25f}, {0, 0, 0}, {0, 0, 0}, 16.0f, 32},
};

// kind is an index into kKinds, so reordering that table changes the look of every row that refers
// to it.
struct MaterialRow {
    const char* name;
    int kind;
};

// The row's position is the index Materials_pGet takes. "MaterialPlanet2" is index 9 with kind 5,
// giving ambient 0.75, power 2 and ramp size 16. A row missing from the list would leave a null
// name for Materials_pFind to compare.
const MaterialRow kRows[kCatalogueMaterialCount] = {
    {"MaterialDefault", 0},      {"MaterialStar", 1},          {"MaterialFog", 2},
    {"MaterialDust0", 3},        {"MaterialDust1", 3},         {"MaterialDust2", 3},
    {"MaterialPlanet", 4},       {"MaterialPlanet0", 4},       {"MaterialPlanet1", 5},
    {"MaterialPlanet2", 5},      {"MaterialPlanet3", 5},       {"MaterialPlanet4", 5},
    {"MaterialMoon00", 4},       {"MaterialMoon01", 5},        {"MaterialMoon02", 5},
    {"MaterialMoon10", 4},       {"MaterialMoon11", 5},        {"MaterialMoon12", 5},
    {"MaterialMoon20", 4},       {"MaterialMoon21", 5},        {"MaterialMoon22", 5},
    {"MaterialMoon30", 4},       {"MaterialMoon31", 5},        {"MaterialMoon32", 5},
    {"MaterialMoon40", 4},       {"MaterialMoon41", 5},        {"MaterialMoon42", 5},
    {"MaterialAsteroid", 6},     {"MaterialShip0", 7},         {"MaterialShip1", 8},
    {"MaterialShip2", 9},        {"MaterialShip3", 9},         {"MaterialShip4", 9},
    {"MaterialEffectShaded", 10}, {"MaterialBase0", 11},       {"MaterialBase1", 11},
    {"MaterialMeshOverride", 11}, {"MaterialRing", 12},        {"MaterialEffect", 12},
    {"MaterialEffect1", 12},     {"MaterialEffect2", 12},      {"MaterialEffect3", 12},
    {"MaterialEffect4", 12},     {"MaterialEffect5", 12},      {"MaterialEffect6", 12},
    {"MaterialEffect7", 12},     {"MaterialEffectCulled", 12}, {"MaterialGenerated", 12},
    {"MaterialShield", 12},      {"MaterialWeaponTip", 12},    {"MaterialClouds", 13},
    {"MaterialClouds0", 13},     {"MaterialClouds1", 13},      {"MaterialClouds2", 13},
    {"MaterialClouds3", 13},     {"MaterialClouds4", 13},      {"MaterialAtmosphere0", 13},
    {"MaterialAtmosphere1", 13}, {"MaterialAtmosphere2", 13},  {"MaterialAtmosphere3", 13},
    {"MaterialAtmosphere4", 13},
};

// Each catalogue material has four triplets of its own that it does not own.
struct CatalogueEntry {
    // Declared ahead of material so that they are constructed before it takes their addresses and
    // destroyed after it.
    MaterialColor diffuse, ambient, specular, emissive;
    cssMaterial material;
    explicit CatalogueEntry(const MaterialKind& k)
        : diffuse(k.diffuse),
          ambient(k.ambient),
          specular(k.specular),
          emissive(k.emissive),
          material(&diffuse, &ambient, &specular, &emissive, 0.0f, k.power, k.ramp) {}
};

// Held by pointer because each material points into its own entry: the entries must not move or be
// copied. The order is that of kRows.
std::vector<std::unique_ptr<CatalogueEntry>> s_catalogue;

}  // namespace

void Materials_vBuildCatalogue() {
    // A second call must not rebuild, as that would add another 61 entries behind the first ones.
    if (!s_catalogue.empty()) return;
    s_catalogue.reserve(kCatalogueMaterialCount);
    for (const MaterialRow& row : kRows) s_catalogue.push_back(std::make_unique<CatalogueEntry>(kKinds[row.kind]));
}

// Destroys the entries, so pointers obtained from Materials_pGet or Materials_pFind dangle
// afterwards.
void Materials_vFreeCatalogue() { s_catalogue.clear(); }
bool Materials_bCatalogueBuilt() { return !s_catalogue.empty(); }

cssMaterial* Materials_pGet(int index) {
    // Checked against the built catalogue, not the constant, so before the build each index gives
    // null.
    if (index < 0 || index >= static_cast<int>(s_catalogue.size())) return nullptr;
    return &s_catalogue[static_cast<size_t>(index)]->material;
}

const char* Materials_pGetName(int index) {
    // Names come from the static table and are available even before the catalogue is built.
    return (index >= 0 && index < kCatalogueMaterialCount) ? kRows[index].name : nullptr;
}

cssMaterial* Materials_pFind(const char* name) {
    if (!name) return nullptr;
    for (int i = 0; i < kCatalogueMaterialCount; ++i)
        if (qel::stricmp(kRows[i].name, name) == 0) return Materials_pGet(i);
    return nullptr;
}

int CreateMaterials() {
    // The catalogue itself is built here at the latest: the first creation of
    // the device objects is the start-up step that needs it.
    States_vBuildCatalogue();
    // Each vCreate expects no device material yet, so a repeated call needs FreeMaterials in
    // between; otherwise every entry reports an error.
    for (auto& e : s_catalogue) e->material.vCreate();
    BindNamedMaterials();
    return 1;
}

void FreeMaterials() {
    // Only the device materials go. The entries and their colours stay, ready for the next
    // CreateMaterials.
    for (auto& e : s_catalogue) e->material.vRelease();
}

void Materials_vInstall(SceneMaterialsFramework* programAnswers) {
    // Static because the installed pointer is used after this function has returned.
    static SceneMaterialsFramework framework;
    qel::Installed<FrameworkApp>::install(programAnswers ? programAnswers : &framework);
}
