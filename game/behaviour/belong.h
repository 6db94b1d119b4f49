// The orbit command: keeps a body on an orbit about a reference object for
// as long as its order runs. COMMAND_ORBIT steers the body after its orbit
// point and turns it to its face target; COMMAND_ORBIT_POSsnap_FACEno puts it
// exactly on the point; COMMAND_ORBIT_POSsnap_FACEsnap also snaps its facing.
// A formation member's belong command is one of these about its formation:
// its orbit carries the member's slot (direction and distance).
#pragma once

#include "game/behaviour/steering.h"
#include "game/bodies/formation.h"
#include "game/scene/motion/orbit.h"

class cssCommandOrbit : public cssCommand, public stcFace, public cssOrbit, public cssSlotKeeper {
public:
    int32_t IsStarted = 0;
    TargetRef MovingObj;                 // the reference orbited (counted)
    D3DVECTOR offset{0.0f, 0.0f, 0.0f};  // the place offset of a docked body (the formation's slot scales)
    int32_t bIsRefRelative = 1;          // the offset turns with MovingObj
    int32_t bFaceAlongOrbit = 0;

    // (type, reference, face target, template orbit or null, body or null):
    // with a template and a body the orbit is fitted at once.
    cssCommandOrbit(int32_t type, cssWorldTransform* moving, cssWorldTransform* face, const cssOrbit* tmpl,
                    cssTransformAI* body);
    // The pool's and the loader's form: no targets, no orbit set up.
    cssCommandOrbit(int32_t type, int32_t id, int32_t priority);
    ~cssCommandOrbit() override;

    static void* operator new(size_t size) { return pPoolAllocate(POOL_COMMAND_ORBIT, size); }
    static void operator delete(void* block, size_t size) { vPoolRelease(POOL_COMMAND_ORBIT, block, size); }

    cssWorldTransform* prGetTarget() const override { return MovingObj.get(); }
    bool bRefersTo(const cssWorldTransform* object) const override;
    bool bReleaseDeadRefs() override;
    bool bCheckLevel(cssTransformAI* body) override;
    // Ignores the targets: the orbit is fitted afresh to the body where it stands.
    void vSetTarget(cssWorldTransform* face, float fx, float fy, float fz, cssWorldTransform* move, float mx, float my,
                    float mz, int value, cssTransformAI* body) override;
    bool bUpd(float dt, cssTransformAI* body, int value) override;
    // The facing flag is the orbit's bFace.
    int32_t iGetFacingFlag() const override { return bFace; }
    // Put at the head of a queue by hand (a camera about its target): the
    // orbit is about the reference, fitted where the body stands; a body
    // outside the world's body list (a camera) is never re-levelled in it.
    void vTakePushed(int32_t facing, cssWorldTransform* reference, cssTransformAI* body) override;
    void vSave(cssStream& s) const override;
    void vLoad(cssStream& s) override;
    // The saved record: the base block, the command's own fields, then the
    // facing and orbit parts; read whole before it is taken.
    static const qel::RecordDescription<cssCommandOrbit>& OrbitCommandRecord();
    using BaseBlock = BaseRecord;
    void vSaveBaseBlock(cssStream& s) const { vSaveBase(s); }
    static bool bReadBaseBlock(cssStream& s, BaseBlock& r) { return bReadBase(s, r); }
    void vTakeBaseBlock(const BaseBlock& r) { vTakeBase(r); }
    // The transform's record is the whole command's.
    void vDump(cssStream& s) override { vSave(s); }
    virtual bool bTurnsDone(float dt, cssTransformAI* body) const;

    // Where the orbit point stands now for the given offset.
    D3DVECTOR rOrbitPoint(const D3DVECTOR& orbitOffset) const;
    // The orbit point (a member's slot) where it stands now.
    D3DVECTOR rGoal() const { return rOrbitPoint(rOffset()); }

    // The formation's seam.
    void vInitSlot(const stcSlotTemplate& slot, cssTransformAI* body, cssWorldTransform* formation) override;
    const stcSlotTemplate& Slot() const override;
    void vSetSnapped(int32_t snapped) override;
    void vSetSlotScale(const D3DVECTOR& scale) override { offset = scale; }
    D3DVECTOR rGetSlotScale() const override { return offset; }
    D3DVECTOR rSlotPointAfterStep(float dt) const override { return rOrbitPoint(rOffsetAfterStep(dt)); }

protected:
    bool bOwnsTransformBase() const override { return false; }

private:
    mutable stcSlotTemplate m_Slot;  // Slot()'s answer, read off the orbit
    void vFreeOrbitStep(float dt, cssTransformAI* body);
    // vInitOrbit for the body about MovingObj, the frame taken in MovingObj's
    // axes when the orbit turns with it.
    void vFitToBody(const cssOrbit& tmpl, cssTransformAI* body);
};

// The formations' view of the attack commands; the registry's installer
// installs it.
FormationCommandView& Behaviour_rFormationCommandView();
