// The commando work of a troop transport: sending out the pods, a pod
// putting out its commando, a commando taking the artifact out of a rock or
// a piece of debris, and the artifact handed over or delivered.
#pragma once

#include <cstdint>

#include "game/behaviour/commanddecl.h"
#include "game/bodies/body.h"
#include "game/scene/motion/command.h"

namespace qel {
template <class T>
class RecordDescription;
}

// The saved-record plumbing of the three classes: the base block read on
// its own and taken with the rest.
#define QEL_COMMANDO_BASE_BLOCK                                                             \
    using BaseBlock = BaseRecord;                                                           \
    void vSaveBaseBlock(cssStream& s) const { vSaveBase(s); }                               \
    static bool bReadBaseBlock(cssStream& s, BaseBlock& r) { return bReadBase(s, r); }      \
    void vTakeBaseBlock(const BaseBlock& r) { vTakeBase(r); }

// COMMAND_DEPLOY_COMMANDO. A troop transport sends out one loaded pod per
// update, each to a free attack spot on the target, and is done on the
// update after the last; a pod whose commando is aboard puts it out, bound
// for the target. Its block: " " 1, the base block, "  Object : ",
// "  iMarkerRef : ".
class cssCommandDeployCommando : public cssCommand {
public:
    int32_t iMarkerRef = -1;  // the attack spot on the target (-1 none)

    cssCommandDeployCommando(int32_t type, cssWorldTransform* target, int32_t marker = -1);
    cssCommandDeployCommando(int32_t type, int32_t id, int32_t priority);
    cssWorldTransform* prGetTarget() const override { return m_Object.pGet(); }
    bool bRetarget(const cssWorldTransform* from, cssWorldTransform* to, const D3DVECTOR* movePoint) override;
    bool bBoardingSpot(int32_t* spot) const override;
    QEL_COMMAND_STEP_OVERRIDES;

    static const qel::RecordDescription<cssCommandDeployCommando>& Record();
    QEL_COMMANDO_BASE_BLOCK

private:
    // The mission a pod or commando is sent to the target with.
    cssMission* pBoardingMission(cssTransformAI* body, int32_t spot) const;
    void vPutOutCommando(cssBodyTransform* pod, cssTransformAI* orderBody);
    bool bSendPod(cssBodyTransform* transport, cssTransformAI* orderBody);

    cssHandle<cssWorldTransform> m_Object{cssHandle<cssWorldTransform>::Counted};
};

// The artifact commands: the rock, debris or carrier the artifact comes
// from or goes to. Their block: " " 1, the base block, "  TargetObject : ".
class cssCommandArtifact : public cssCommand {
public:
    cssCommandArtifact(int32_t type, cssWorldTransform* target);
    cssCommandArtifact(int32_t type, int32_t id, int32_t priority) : cssCommand(type, id, priority) {}
    cssWorldTransform* prGetTarget() const override { return m_Target.pGet(); }
    bool bRefersTo(const cssWorldTransform* object) const override;
    void vSave(cssStream& s) const override;
    void vLoad(cssStream& s) override;

    static const qel::RecordDescription<cssCommandArtifact>& Record();
    QEL_COMMANDO_BASE_BLOCK

protected:
    cssHandle<cssWorldTransform> m_Target{cssHandle<cssWorldTransform>::Counted};
};

// COMMAND_EXTRACT_ARTIFACT: the first body with a unit record takes the
// artifact of the rock or debris into its own special values and retires
// to its carrier. Done in one update.
class cssCommandExtractArtifact : public cssCommandArtifact {
public:
    using cssCommandArtifact::cssCommandArtifact;
    bool bReleaseDeadRefs() override;
    bool bUpd(float dt, cssTransformAI* body, int value) override;
};

// COMMAND_DROP_OFF_ARTIFACT: every body carrying an artifact hands it to
// the target's special values, or, without a target, its owner's research
// learns of it (every matching node is marked found). Done in one update.
class cssCommandDropOffArtifact : public cssCommandArtifact {
public:
    using cssCommandArtifact::cssCommandArtifact;
    bool bUpd(float dt, cssTransformAI* body, int value) override;
};

#undef QEL_COMMANDO_BASE_BLOCK

// The artifact a rock or a piece of debris holds (technology size, type);
// false for any other body.
bool Behaviour_bGetArtifact(const cssWorldTransform* holder, int32_t* techSize, int32_t* techType);
