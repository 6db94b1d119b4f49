// Materials: four colours, an alpha, a specular power and a ramp size, and
// the device material that carries them to the device. The catalogue of 61
// materials is built by an explicit start-up step (Materials_vBuildCatalogue,
// run by States_vBuildCatalogue) from a table.
#pragma once

#include "game/shell/device/framewrk.h"

#include <cstdint>

class cssDeviceMaterial;

// One colour triplet (red, green, blue).
struct MaterialColor {
    float r = 0.0f;
    float g = 0.0f;
    float b = 0.0f;
};

class cssMaterial {
public:
    cssDeviceMaterial* pDeviceMaterial = nullptr;
    int32_t bOwnsColors = 0;
    MaterialColor* pDiffuse = nullptr;
    MaterialColor* pAmbient = nullptr;
    MaterialColor* pSpecular = nullptr;
    MaterialColor* pEmissive = nullptr;
    float fAlpha = 0.0f;
    float fPower = 16.0f;
    int32_t iRampSize = 32;
    int32_t iChanged = 0;  // values not yet sent to the device material

    // Borrows the four triplets.
    cssMaterial(MaterialColor* diffuse, MaterialColor* ambient, MaterialColor* specular, MaterialColor* emissive,
                float alpha, float power, int rampSize);
    // Owns four black triplets; alpha 0.0, power 16.0, ramp size 32.
    cssMaterial();
    // Owns copies of the other's colours; alpha, power and ramp size copied.
    explicit cssMaterial(const cssMaterial& other);
    cssMaterial& operator=(const cssMaterial&) = delete;
    ~cssMaterial();

    // Creates the device material; reports and does nothing when it already
    // exists, when there is no framework or when a colour is missing.
    void vCreate();
    // Frees owned triplets and releases the device material.
    void vRelease();
    // Releases the device material only (the colours stay).
    void vReleaseDeviceMaterial();
    // Sets the emissive colour and marks the material changed.
    void vSetEmissive(const MaterialColor& color);
    // Sends the values to the device material (SetMaterial) and clears the
    // changed mark.
    void vApply();
};

// Catalogue.
constexpr int kCatalogueMaterialCount = 61;
void Materials_vBuildCatalogue();  // idempotent
void Materials_vFreeCatalogue();
bool Materials_bCatalogueBuilt();
cssMaterial* Materials_pFind(const char* name);  // e.g. "MaterialPlanet2"; null when unknown
cssMaterial* Materials_pGet(int index);          // 0..60 in catalogue order
const char* Materials_pGetName(int index);

// cssMaterial::vCreate for every catalogue material, then BindNamedMaterials; 1.
int CreateMaterials();
// cssMaterial::vRelease for every catalogue material.
void FreeMaterials();

// The framework's answers for the device materials (CreateMaterials and
// FreeMaterials); the program's answers build on it.
class SceneMaterialsFramework : public FrameworkApp {
public:
    int iCreateMaterials() override { return CreateMaterials(); }
    void vFreeMaterials() override { FreeMaterials(); }
};
// The one installer of the framework's answers: the program's own (built on
// SceneMaterialsFramework), or null for the plain SceneMaterialsFramework
// (programs and tests without the program's own answers).
void Materials_vInstall(SceneMaterialsFramework* programAnswers = nullptr);
// Stores every preset's material in its D3DLIGHTSTATE_MATERIAL slot (except StatesUser).
void BindNamedMaterials();
