// The bodies that dress the scene: the fog (kind 10), a model shell that may
// travel with the camera at the fog distance; the dust (kind 11), up to
// three layers of dust that may circle the sun or a planet; the mist (kind
// 12), the glowing ring of an asteroid field that follows the field's centre
// body; and the special-effect body (kind 13), a plain decorative model.
// None of them is clickable or collides.
#pragma once

#include <cstdint>
#include <vector>

#include "game/bodies/body.h"
#include "game/foundation/record.h"

class OrbitGroup;

// The mesh flag of the meshes drawn at a fixed far distance.
constexpr uint32_t kMeshFarDrawn = 0x1000000u;
// The mesh flag of the dust's meshes drawn by their own distance.
constexpr uint32_t kMeshOwnDistance = 0x400000u;

class cssFog : public cssBody {
public:
    int32_t iClassSerial = 0;
    int32_t bViewAttached = 0;
    float fDepthRatio = -1.0f;  // -1: not view-attached
    // The corners of the two see-through parts (the first numbered one, then
    // number 0), kept with the game; bHas 0 for a part the model lacks.
    struct Corners {
        int32_t bHas = 0;
        D3DVECTOR ar[4];
    };
    Corners aCorners[2];

    cssFog(const cssBodyModel* model, cssUnitType* unitType, const D3DVECTOR& position, const D3DVECTOR& angles,
           int viewAttached);
    // The loader's form, with the flag a saved fog's head carries: a fog
    // that travels with the camera takes its depth ratio from its model as
    // a new one does. The record is read afterwards.
    cssFog(const cssBodyModel* model, cssUnitType* unitType, int owner, int viewAttached);
    ~cssFog() override;
    void vUpdAliases(float dt) override;
    int bIsInView(cssCamera* camera, cssScene* view) override;
    void vUpdMeshDistances(cssCamera* camera, cssScene* view, const D3DVECTOR& viewPosition) override;

    // Version 2: the body record, then per part 1 and its four corners, or 0.
    void vDump(cssStream& s) override;
    void vLoad(cssStream& s) override;
    void vSaveReferences(cssStream& s) const override;
    void vLoadReferences(cssStream& s) override;
    void vHashState(BodyHash& h) const override;

    static int32_t iFogCounter;
    static std::vector<cssFog*>& FogList();

private:
    void vFindCorners();
};

class cssDust : public cssBody {
public:
    float fDustThickness = 0.0f;
    float fDustRadius = 0.0f;
    float fDustInnerRadius = 0.0f;
    int32_t iOrbiting = -1;  // -1 none, 0 the first living sun, n the planet of race key n - 1
    int32_t iClassSerial = 0;
    BodyNode* pDustNode = nullptr;

    cssDust(const cssBodyModel* model, cssUnitType* unitType, int orbiting, float angleX, float angleY, float angleZ,
            float unused, const D3DVECTOR& position, const D3DVECTOR& facing);
    cssDust(const cssBodyModel* model, cssUnitType* unitType, int owner);
    ~cssDust() override;
    void vUpdAliases(float dt) override;
    void vUpdMeshDistances(cssCamera* camera, cssScene* view, const D3DVECTOR& viewPosition) override;
    // The display switch of its layer: "flag_dust" for serial 0,
    // "flag_dust2" for serial 2, "flag_dust1" for every other.
    int iLayerSwitch() const;

    // Version 1: " iOrbiting: ", then the body record.
    void vDump(cssStream& s) override;
    void vLoad(cssStream& s) override;
    void vSaveReferences(cssStream& s) const override;
    void vLoadReferences(cssStream& s) override;
    void vHashState(BodyHash& h) const override;

    static int32_t iDustCounter;
    static std::vector<cssDust*>& DustList();

private:
    void vSetUp(int orbiting);
};

class cssMist : public cssBody {
public:
    BodyNode* pMistNode = nullptr;
    // The ring's glow for the viewer (drawing only): its distance factor.
    float fGlow = 1.0f;

    cssMist(const cssBodyModel* model, cssUnitType* unitType, float, float, float, float, float,
            const D3DVECTOR& position, const D3DVECTOR& facing);
    cssMist(const cssBodyModel* model, cssUnitType* unitType, int owner);
    ~cssMist() override;
    // Follows its field's centre body in the field's orbit plane; ends when
    // its field has none.
    void vUpdate(float dt, D3DMATRIX* frame) override;
    void vUpdAliases(float dt) override;
    void vUpdMeshDistances(cssCamera* camera, cssScene* view, const D3DVECTOR& viewPosition) override;
    // The field whose mist it is; null for none.
    OrbitGroup* pGroup() const;

    static std::vector<cssMist*>& MistList();

private:
    void vSetUp();
};

class cssSpecial : public cssBody {
public:
    cssSpecial(const cssBodyModel* model, cssUnitType* unitType, const D3DVECTOR& position, const D3DVECTOR& facing);
    cssSpecial(const cssBodyModel* model, cssUnitType* unitType, int owner);
    void vUpdAliases(float dt) override;
    // Version 1: the body record.
    void vDump(cssStream& s) override;
    void vLoad(cssStream& s) override;
    void vSaveReferences(cssStream& s) const override;
    void vLoadReferences(cssStream& s) override;

private:
    void vSetUp();
};

// The ring's glow for a camera: |K . Z| / the mist distance, clamped.
float fMistGlow(const D3DVECTOR& camera, const D3DVECTOR& planeNormal, float mistDistance, float lo, float hi);
