// The script camera commands: the three commands that drive the player
// camera through its mission queue for the scripted camera moves of missions
// and movie scripts. A set glides the camera over a number of updates to a
// kept view or to a view of a body; a track chases a body from behind; an
// orbit turns to face a body and circles it. They only move this computer's
// view: nothing of them is shared with the peers, and none of them draws from
// the game random stream.
#pragma once

#include <cstdint>
#include <memory>

#include "game/behaviour/commanddecl.h"
#include "game/foundation/quaternion.h"
#include "game/interface/uiaction.h"
#include "game/scene/motion/command.h"
#include "game/scene/motion/transformai_pools.h"

class CUICamera;
class CUIManager;

namespace qel {
template <class T>
class RecordDescription;
}

// The glide to a kept view (a snapshot of the player view) or toward a body.
class cssCommandCameraSet : public cssCommand, public cssPooled<POOL_CAMERA_SET> {
public:
    // The distance that stands for "2.2 times the body's radius".
    static constexpr float kRadiusDistance = 1.0f;
    static constexpr float kRadiusFactor = 2.2f;

    // The pool form (the loader's): no view, no body, offset and bends 0.
    explicit cssCommandCameraSet(int32_t type);
    cssCommandCameraSet(int32_t type, int32_t id, int32_t priority);
    // To a copy of the kept view, over that many updates.
    cssCommandCameraSet(const CUICameraShot& shot, int32_t frames, bool stick);
    // Toward the body (held counted); a distance of exactly 1.0 stands for
    // 2.2 times its radius.
    cssCommandCameraSet(cssWorldTransform* body, float distance, int32_t frames, bool stick);
    ~cssCommandCameraSet() override;
    cssWorldTransform* prGetTarget() const override { return dstBody.pGet(); }
    QEL_COMMAND_STEP_OVERRIDES;

    // Its record: 1, the base block, " Settings: " 1 and the kept view, or
    // " Settings: " 0, " dstBody: ", " dstDist: ", " dstBodyOffset: "; then
    // " numFrames: ", " midHDist", " midVDist" and the stick flag. The ease,
    // the start and the progress are not saved.
    static const qel::RecordDescription<cssCommandCameraSet>& Record();
    using BaseBlock = BaseRecord;
    void vSaveBaseBlock(cssStream& s) const { vSaveBase(s); }
    static bool bReadBaseBlock(cssStream& s, BaseBlock& r) { return bReadBase(s, r); }
    void vTakeBaseBlock(const BaseBlock& r) { vTakeBase(r); }

    std::unique_ptr<CUICameraShot> prShot;
    cssHandle<cssWorldTransform> dstBody{cssHandle<cssWorldTransform>::Counted};
    float dstDist = 0.0f;
    D3DVECTOR dstBodyOffset{0.0f, 0.0f, 0.0f};
    float midHDist = 0.0f;
    float midVDist = 0.0f;
    int32_t numFrames = 1;
    uint8_t bStick = 0;
    int32_t bEase = 1;
    cssQuaternion qStart;
    D3DVECTOR rStart{0.0f, 0.0f, 0.0f};
    float fPosT = 0.0f;
    float fRotT = 0.0f;

private:
    void vStart(CUICamera& camera, CUIManager* ui);
    void vPositionStep(CUICamera& camera, CUIManager* ui, cssWorldTransform* body);
    void vRotationStep(CUICamera& camera, cssWorldTransform* body);
    void vFinish(CUICamera& camera, CUIManager* ui);
};

// What the chase and the circle share: the body they look at, held weakly
// (a gone body ends them), and a record that holds nothing, its base block
// included: one loaded from a saved game has no body and ends at once.
class cssCameraBodyCommand : public cssCommand {
public:
    explicit cssCameraBodyCommand(int32_t type) : cssCommand(type) {}
    cssCameraBodyCommand(int32_t type, int32_t id, int32_t priority) : cssCommand(type, id, priority) {}
    cssWorldTransform* prGetTarget() const override { return prTarget.pGet(); }
    bool bRefersTo(const cssWorldTransform* object) const override { return object && object == prTarget.pGet(); }
    void vSave(cssStream&) const override {}
    void vLoad(cssStream&) override {}

    cssHandle<cssWorldTransform> prTarget;
};

// The chase of a body from behind, smoothing place and turn every update; it
// never ends by itself.
class cssCommandCameraTrack : public cssCameraBodyCommand, public cssPooled<POOL_CAMERA_TRACK> {
public:
    explicit cssCommandCameraTrack(int32_t type = COMMAND_CAMERA_TRACK) : cssCameraBodyCommand(type) {}
    cssCommandCameraTrack(int32_t type, int32_t id, int32_t priority) : cssCameraBodyCommand(type, id, priority) {}
    bool bUpd(float dt, cssTransformAI* body, int value) override;

    float fTrackDist = 0.0f;
    float fMoveFactor = 0.0f;
    float fTurnFactor = 0.0f;
};

// The turn to face a body, then a circle about the vertical through it,
// moving to an end distance on the way.
class cssCommandCameraOrbit : public cssCameraBodyCommand, public cssPooled<POOL_CAMERA_ORBIT> {
public:
    explicit cssCommandCameraOrbit(int32_t type = COMMAND_CAMERA_ORBIT) : cssCameraBodyCommand(type) {}
    cssCommandCameraOrbit(int32_t type, int32_t id, int32_t priority) : cssCameraBodyCommand(type, id, priority) {}
    bool bUpd(float dt, cssTransformAI* body, int value) override;

    float fEndDist = 0.0f;
    float fTotalAngle = 0.0f;
    float fStepAngle = 0.0f;
    float fTurned = 0.0f;
    uint8_t bAligned = 0;
    uint8_t bFirst = 1;
    float fStartDist = 0.0f;
};

// The script camera commands' rows in the registry and the commands their
// orders are built of, installed for the unit behaviour (CommandClassesAbove).
void UI_vInstallCameraCommands();

// The snapshot's stream form (version 3; versions 1 to 3 are read): false,
// with `out` as it was, when the stream failed.
void UI_vWriteCameraShot(const CUICameraShot& shot, cssStream& s);
bool UI_bReadCameraShot(cssStream& s, CUICameraShot& out);
