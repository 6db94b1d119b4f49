// Bringing bodies into formations and out of carriers: the join-formation
// command flies a body to its formation, binds it and homes it on its slot;
// the deployed command launches a body out of its carrier along the launch
// node. The move-to order refits its orbit when the unit arrives; the
// join-formation order counts itself on the formation it joins.
#pragma once

#include "game/behaviour/belong.h"
#include "game/behaviour/movecommands.h"
#include "game/shell/config/settings.h"

// The settings unit behaviour reads here (section "Bodies").
struct JoinSettings {
    const int& bFormationSnapped = g_Settings.Bodies.formation_snapped;
};
inline constexpr JoinSettings g_JoinSettings{};

// COMMAND_JOINFORMATION.
class cssCommandJoinFormation : public cssCommandMove {
public:
    int32_t bReachingDone = 0;  // bound once; from then on it homes on its slot
    int32_t bUseOld;            // the older join procedure
    int32_t iHomingTicks = 0;   // ticks spent homing on the slot since it bound

    // A group bound into another group homes on its place for at most this
    // many ticks; its join then ends and its place-keeping (the belong
    // command every member has) takes it the rest of the way. The group it
    // joined waits, held still, while the join runs, and a place that turns
    // about the waiting group faster than the joining group flies, or one
    // held behind another group waiting in its turn, would otherwise keep
    // both waiting for ever.
    static constexpr int32_t kMostGroupHomingTicks = 600;

    // (type, formation, face target, older procedure, body).
    cssCommandJoinFormation(int32_t type, cssWorldTransform* formation, cssWorldTransform* face, int32_t useOld,
                            cssTransformAI* body);
    cssCommandJoinFormation(int32_t type, int32_t id, int32_t priority);

    static void* operator new(size_t size) { return pPoolAllocate(POOL_COMMAND_JOINFORMATION, size); }
    static void operator delete(void* block, size_t size) { vPoolRelease(POOL_COMMAND_JOINFORMATION, block, size); }

    bool bUpd(float dt, cssTransformAI* body, int value) override;
    void vSave(cssStream& s) const override;
    void vLoad(cssStream& s) override;

private:
    bool bSnapping(const cssFormation& f) const;
    // Adds the body to the formation (after its join mission when it runs
    // one); false with a report when no belong command results.
    bool bBind(cssFormation& f, cssBodyTransform& b);
    void vLevelFormation(cssFormation& f) const;
};

// COMMAND_DEPLOYED.
class cssCommandDeployed : public cssCommandMove {
public:
    float fClearanceDistance = 0.0f;
    int32_t iDetach = 0;

    // (type, carrier, face target, silo index, body).
    cssCommandDeployed(int32_t type, cssWorldTransform* carrier, cssWorldTransform* face, int32_t silo,
                       cssTransformAI* body);
    cssCommandDeployed(int32_t type, int32_t id, int32_t priority);

    static void* operator new(size_t size) { return pPoolAllocate(POOL_COMMAND_DEPLOYED, size); }
    static void operator delete(void* block, size_t size) { vPoolRelease(POOL_COMMAND_DEPLOYED, block, size); }

    bool bUpd(float dt, cssTransformAI* body, int value) override;
    void vSave(cssStream& s) const override;
    void vLoad(cssStream& s) override;
    bool bHasLaunchNode() const { return m_bHasNode; }

private:
    // The launch node (not saved: found again from the carrier).
    bool m_bHasNode = false;
    void vFindLaunchNode();
    // The node's world position and direction now; false without one.
    bool bLaunchNode(D3DVECTOR* position, D3DVECTOR* direction) const;
};

// ORDER_MOVETO: the orbit after the move starts where the unit arrived.
class cssOrderMoveTo : public cssOrder {
public:
    cssOrderMoveTo(int32_t type, const cssTargetArg& t1, const cssTargetArg& t2, const cssTargetArg& t3,
                   cssTransformAI* body);
    explicit cssOrderMoveTo(int32_t type, int32_t priority = 0) : cssOrder(type, priority) {}

    static void* operator new(size_t size) { return pPoolAllocate(POOL_ORDER_MOVETO, size); }
    static void operator delete(void* block, size_t size) { vPoolRelease(POOL_ORDER_MOVETO, block, size); }

    bool bUpd(float dt, cssTransformAI* body, int value) override;
    void vLoad(cssStream& s) override;
    void vSave(cssStream& s) const override;
};

// ORDER_JOINFORMATION: counts itself on its formation while it lives.
class cssOrderJoinFormation : public cssOrder {
public:
    cssHandle<cssFormation> prJoinForm;  // weak: reads null once the formation is gone

    cssOrderJoinFormation(int32_t type, const cssTargetArg& t1, const cssTargetArg& t2, const cssTargetArg& t3,
                          cssTransformAI* body);
    explicit cssOrderJoinFormation(int32_t type, int32_t priority = 0) : cssOrder(type, priority) {}
    ~cssOrderJoinFormation() override;

    static void* operator new(size_t size) { return pPoolAllocate(POOL_ORDER_JOINFORMATION, size); }
    static void operator delete(void* block, size_t size) { vPoolRelease(POOL_ORDER_JOINFORMATION, block, size); }

    void vLoad(cssStream& s) override;
    void vSave(cssStream& s) const override;
};


// The order object of a type: the two classes above, else a plain order.
cssOrder* Behaviour_prNewOrder(int32_t type, const cssTargetArg& t1, const cssTargetArg& t2, const cssTargetArg& t3,
                               cssTransformAI* body);
