// The character (kind 23): a commando, a small figure that a carrier
// deploys, that flies over to an enemy ship, lands on it, cuts its way in and
// captures it. A set of state machines loaded from the kind's state-machine
// file drives its animated parts: every tick its animation control chooses
// the movement state to ask the "MovementStateMachine" for, the machines
// advance, the body moves by the animation's root motion, the parts take
// their poses and the planted foot keeps the body from sliding.
//
// The body name decides the kind: "_cmdo" makes a commando, "_ecmdo" an
// enemy commando; any other character has no state machines and stays
// inert, as does one whose state-machine file or feet cannot be found.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "game/Lib/animation/CharacterMotionController.h"
#include "game/bodies/body.h"
#include "game/bodies/characteranimation.h"
#include "game/foundation/quaternion.h"
#include "game/foundation/record.h"

class Image;
class cssMesh;
class cssCharacterPoses;

// The kinds of character, by their body name.
enum CharacterKind : int32_t { CHARACTER_PLAIN = 0, CHARACTER_COMMANDO = 1, CHARACTER_ENEMY_COMMANDO = 2 };

// One animated part: a transform node of the model bound to an image track.
struct CharacterPart {
    BodyNode* pNode = nullptr;
    const char* pcImageName = nullptr;  // shared name
    D3DVECTOR rRest{0, 0, 0};           // the part's rest offset in the body's frame
    // This tick's pose as the image gives it (rotation, translation), then
    // as a matrix in the body's frame with the place (translation plus rest).
    cssQuaternion qPose{1.0f, 0.0f, 0.0f, 0.0f};
    D3DVECTOR rPoseAt{0, 0, 0};
    D3DMATRIX mPose = D3DMatrixIdentity();
    D3DVECTOR rPlace{0, 0, 0};
    // Merged into the skin this frame (its own mesh is not drawn).
    int32_t bInSkin = 0;
    // The world matrix: the computed one for "BODY" and "GUN" parts, else a
    // unit matrix with zero translation.
    D3DMATRIX mWorld = D3DMatrixIdentity();
};

class cssCharacter : public cssBody, public CharacterActionHost {
public:
    int32_t iCharacterId = 0;
    const char* pcMangledName = nullptr;  // shared name, always empty
    const char* pcRefNode = nullptr;      // shared name of the reference node: the root
    D3DVECTOR rRefNodeOffset{0, 0, 0};
    std::vector<CharacterPart> parts;
    int iLeftFoot = -1, iRightFoot = -1;  // indices into parts
    std::unique_ptr<CharacterMotionController> pController;
    std::unique_ptr<MotionControlStateMachineSet> pMachines;
    Image* pImage = nullptr;  // held from the tick until the alias update
    BodyRef<cssBodyTransform> prParent;
    std::unique_ptr<cssCharacterAnimationControl> pControl;
    D3DVECTOR anchors[4] = {};  // left heel, left toe, right heel, right toe in the feet's frames
    int8_t lastAnchorsValid[4] = {};
    D3DVECTOR lastAnchors[4] = {};
    D3DVECTOR deltaAnim{0, 0, 0};
    int32_t iKind = CHARACTER_PLAIN;
    // The height of the left foot's mesh above its pivot, taken off the anchors.
    float fFootOffset = 0.0f;
    // The model whose meshes the skin is built from (an effect object of the
    // "Scanner" table), asked of the effects at set-up and at every alias
    // pass; null for a plain character or while none is loaded.
    const cssBodyModel* pSkinSource = nullptr;

    cssCharacter(const cssBodyModel* model, cssUnitType* unitType, int owner);
    cssCharacter(const cssBodyModel* model, cssUnitType* unitType, int owner, const D3DVECTOR& position,
                 const D3DVECTOR& facing);
    ~cssCharacter() override;

    void vOnDestroy() override;
    // A commando's boarding that has ended: taken by its side, it goes in
    // (its vehicle becomes the ship); against a working enemy it bounces off
    // the shield and is stunned; with the ship gone it flies back to its pod.
    bool bPreUpdMission(cssMission* m) override;
    // The AI step runs only while the character is not destroyed.
    using cssBody::vUpd;
    void vUpd(float dt) override;
    void vUpdate(float dt, D3DMATRIX* frame) override;
    void vUpdAliases(float dt) override;

    // The character's record (version 1) and its references record (version 1).
    void vDump(cssStream& s) override;
    void vLoad(cssStream& s) override;
    void vSaveReferences(cssStream& s) const override;
    void vLoadReferences(cssStream& s) override;
    void vHashState(BodyHash& h) const override;
    static const qel::RecordDescription<cssCharacter>& Record();

    // The animation control's questions and actions.
    bool bStateEndsWithin(int movementType, float time) override;
    void vRunAction(int action) override;

    // Animated: the character has its state machines.
    bool bAnimated() const { return pMachines != nullptr; }
    int iMovementState() const { return pController ? pController->status.iStateId : 0; }
    cssBodyTransform* prGetLinkedBody() const override { return prParent.get(); }

    // The anchor the planted foot holds (-1: none), from each anchor's height
    // above the ground, its movement since the last frame, whether it
    // touches the ground now and touched it then: of the anchors that touch
    // now and did then and moved less than a slide, the one that moved
    // least; in a transition with both feet down, the lower foot's (on equal
    // heights the foot that moved less).
    static int iPlantedAnchor(const float (&h)[4], const float (&moved)[4], const int8_t (&touches)[4],
                              const int8_t (&touchedBefore)[4], bool inTransition);

    // The kind the name gives ("_cmdo", then "_ecmdo"; letter case ignored).
    static int iKindOfName(const char* name);
    // The image name of a mesh name: "*", "!" and "#" (the first of each)
    // become "_", a leading "*" empties it, and two parts are renamed.
    static std::string ImageNameOf(const std::string& meshName);
    // The state-machine file of a kind below the data root ("" for none) and its scale.
    static const char* pcMachineFile(int kind);
    static float fMachineScale(int kind);
    // The entry of the "Scanner" effect table that gives a kind its skin (-1: none).
    static int iSkinSourceIndex(int kind);
    // A part whose name begins with "SILO", "BOST" or "BCAP" stays out of the skin.
    static bool bKeptOutOfSkin(const char* partName);
    // The part's name: the whole mesh name (the node's name for a node made by hand).
    static const char* pcPartName(const BodyNode& node);
    // The pose of part `key` (an index into parts) that the part's transform
    // effect takes in its animated mode.
    void vGetPartPose(int32_t key, cssQuaternion& rotation, D3DVECTOR& position) const;

    // The class counter and the class list, newest first.
    static int32_t iCharacterCounter;
    static std::vector<cssCharacter*>& CharacterList();

private:
    PointerArray m_Names;  // the image names, the root's first (shared names)
    std::string m_sMachinePath;

    // The parts' transform effects follow this character's poses (mode 21).
    std::shared_ptr<cssCharacterPoses> m_pPoses;

    void vSetUp();
    void vSetUpMachines();
    bool bFindFeet();
    // Binds every bound part's transform effect to the poses (once per effect).
    void vBindParts();
    void vPoseParts();
    void vBuildSkin();
    // The planted foot's correction (dx, 0, dz): the body, its world matrix
    // and its parts' nodes move by it.
    void vMoveByCorrection(const D3DVECTOR& c);
    D3DVECTOR rFootPlanting();
    D3DVECTOR rAnchorWorld(int anchor) const;
    // The state-machine record read into a fresh set loaded from the same file.
    struct MachinesRead {
        std::unique_ptr<MotionControlStateMachineSet> set;
    };
    static void vDumpMachines(const cssCharacter& c, cssStream& s);
    static bool bReadMachines(const cssCharacter& c, cssStream& s, int version, MachinesRead& out);
    static void vTakeMachines(cssCharacter& c, MachinesRead& read);
    static void vDumpControl(const cssCharacter& c, cssStream& s);
    static bool bReadControl(const cssCharacter& c, cssStream& s, int version, qel::RecordRead& out);
    static void vTakeControl(cssCharacter& c, qel::RecordRead& read);
};
