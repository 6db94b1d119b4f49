// The star field (kind 15): the sky. A body with the generated "STAR" model
// that follows the camera, scaled to a fog distance so that it always lies
// behind the world. A scene has several, one inside the other: the star
// field of serial k takes fog factor k + 2.5. The newest one also plays the
// lightning flashes on its "LTNG" parts; they are only seen, so they draw
// from the local random stream and never change the world.
#pragma once

#include <cstdint>
#include <vector>

#include "game/bodies/body.h"
#include "game/models/generate.h"

// The scene's table of star types: the 13 that the star generator and the
// editor fill (small types 0 to 3, big types 4 to 12), then the types
// nothing fills. The scene creation hands its star fields this count, and a
// lightning part that is given no animated big type takes type 13.
constexpr int kSceneStarTypes = 22;
constexpr int kFallbackLightningType = 13;

class cssStarField3D : public cssBody {
public:
    int32_t iClassSerial = 0;
    int32_t iRand = 0;  // the seed the scene's stars were made with
    int32_t iStarTypeNum = 0;
    int32_t iStarNum = 0;
    int32_t iLightningCount = 0;
    std::vector<BodyNode*> aprLightning;
    float fDepthRatio = 1.0f;
    // Per lightning part: its frame clock and frame rate (drawing only).
    std::vector<float> afFrame, afFrameRate;

    cssStarField3D(const cssBodyModel* model, cssUnitType* unitType, int starTypes, int stars);
    // The loader's form: no draw of the game stream; the record is read afterwards.
    cssStarField3D(const cssBodyModel* model, cssUnitType* unitType, int owner);
    ~cssStarField3D() override;

    // The lightning of the newest star field.
    void vUpdate(float dt, D3DMATRIX* frame) override;
    void vUpdAliases(float dt) override;
    int bIsInView(cssCamera* camera, cssScene* view) override;
    void vUpdMeshDistances(cssCamera* camera, cssScene* view, const D3DVECTOR& viewPosition) override;
    bool bIsNewest() const { return iClassSerial + 1 == iStarFieldCounter; }
    // One lightning step over the parts whose flash ended.
    void vPlayLightning();
    // The star type a lightning part takes: by the digit after "LTNG" in its
    // mesh name; 0 (or none) takes the first animated big star type.
    static int iLightningType(const BodyNode& part);

    // Version 2: the star settings and ids, no body record.
    void vDump(cssStream& s) override;
    void vLoad(cssStream& s) override;
    void vSaveReferences(cssStream& s) const override;
    void vLoadReferences(cssStream& s) override;
    void vHashState(BodyHash& h) const override;

    // The mesh groups of the current level of detail: the groups the drawn
    // model's level is made of (a model without a drawn instance: each mesh
    // alone), each with its type, the first letter of its name ('L' for
    // the lightning).
    struct MeshGroup {
        char cType = '\0';
        std::vector<BodyNode*> nodes;
    };
    std::vector<MeshGroup> MeshGroups();
    // The culling of the first 32 groups: a lightning group tests each of
    // its shown flashes, any other group is tested whole and its meshes take
    // its result (their render state: 0 not drawn this frame).
    void vCullMeshGroups(const cssCamera& camera, const cssScene* view);
    static constexpr int kCulledMeshGroups = 32;

    static int32_t iStarFieldCounter;
    static std::vector<cssStarField3D*>& StarFieldList();
    // The scene's star types with their lightning settings.
    static StarType (&StarTypes())[kSceneStarTypes];

    // A load reads the first star field's record last of the sky: once every
    // record of the load is read, the sky as saved goes (every star field of
    // the scene) and one star field is built anew with the saved star-type
    // count and star count, carrying the saved BodyId, iBodyTransformId and
    // iRand and the identity of the field that was read. Nothing happens
    // when the load read no first star field. A loader calls it once the
    // whole load is read; a refused load forgets what it read.
    static void vSettleLoadedSky();
    static void vForgetLoadedSky();

private:
    void vSetUp();
    void vFlash(size_t i);
};

// The most star fields and stars a scene has.
constexpr int kMaxStarFields = 32;
constexpr int kMaxStars = 10000;
