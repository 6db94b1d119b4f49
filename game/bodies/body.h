// STAND-IN for the body core: a minimal body with the fields the camera's
// frame, the render list and the overlays read, a model state object whose
// world entry is the body's own transform, and meshes it appends to the
// render list. The real body core replaces this file whole.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "game/models/mesh.h"
#include "game/scene/motion/transformai.h"

class cssCamera;
class cssMesh;
class cssScene;
class cssStatesObject;
class cssStates;
struct VisibilityRecord;

class cssBody;

// The door component of a carrier: its interiors with their occupants, its
// docking slots and the state of its doors.
class cssBodyDoor {
public:
    std::vector<std::vector<cssBody*>> interiors;  // occupant lists
    std::vector<cssBody*> docked;                  // docking slots (null: empty)
    int iDoorState = 0;

    int iInteriorCount() const { return static_cast<int>(interiors.size()); }
    static int iCountInteriorBodies(const cssBodyDoor* door, int interior);
    static cssBody* pGetInteriorBody(const cssBodyDoor* door, int interior, int entry, int member);
    static cssBody* pGetDocked(const cssBodyDoor* door, int slot);
    static void vOpenAllDoors(cssBodyDoor* door, int state);
};

// An attached body and the kind of its attachment.
struct BodyAttachment {
    int iKind = 0;
    cssBody* pBody = nullptr;
};

class cssBody : public cssTransformAI, public cssMeshOwner {
public:
    int32_t iDisplayFlag = 1;
    int32_t bInView = 1;
    VisibilityRecord* pVisibility = nullptr;
    float fClearance = 0.0f;
    int32_t iCloakLevel = 0;
    int32_t bCloak = 0;
    cssBodyDoor* pDoor = nullptr;  // carriers only; not owned
    std::vector<BodyAttachment> attached;
    uint32_t uDetection = 0xFFFFFFFFu;  // two bits per player; 3 = fully detected
    std::string name;
    int32_t BodyId = 0;
    int32_t iOwner = 0;
    float fDistanceFromCamera = 0.0f;
    int32_t iVisibilityState = 1;
    // The model: its state object (base table a preset; world entry = this
    // body while it lives) and its meshes, all owned.
    cssStatesObject* pModelStates = nullptr;
    std::vector<cssMesh*> meshes;

    // kind: TransformType; base: the model's preset (may be null).
    cssBody(int32_t kind, cssStates* base);
    ~cssBody() override;

    // A mesh of the model: flags, stage-0 texture id (-1: none) and the given
    // geometry; returns it (owned by the body).
    cssMesh* pAddMesh(uint32_t flags, int textureId);

    // Appends the meshes to the global render list when displayed and in view;
    // counts objects and polygons in CullingCounters.
    virtual void vAddToRenderList(cssScene* scene, cssCamera* camera);
    virtual void vSetDisplayed(int on) { iDisplayFlag = on; }
    virtual int bIsInView() { return bInView; }
    // The detection state for a player index (0..3).
    bool bMeshOwnerCloaked() const override { return iCloakLevel != 0 || bCloak != 0; }
    cssWorldTransform* pMeshOwnerTransform() override { return this; }

    int iGetDetection(int player) const { return static_cast<int>((uDetection >> (player * 2)) & 3u); }
};

// Body-type services the render list asks (no sphere-drawn planets and no
// batched asteroids in the stand-in).
bool bBodyDrawsOwnSphere(cssBody* planet);
bool bAsteroidDrawnInBatch(cssBody* asteroid);

struct BodiesSettings;
struct cssNode;
// The display switches of the settings over the kinds the stand-in knows:
// suns, asteroids, the first two planets and nav points of the list.
void vApplyBodyDisplaySwitches(const BodiesSettings& settings, cssNode* bodies);
