// The missions with state or conduct of their own: scanning chains, portal
// jumps, the endless harvest cycle, hiding in a body and coming out again,
// attacks and defences that release their weapons while held, and boarding.
// Each plans its orders as a plain mission does (the planner), once its own
// fields stand; the planner makes them through its mission factory.
#pragma once

#include <cstdint>
#include <vector>

#include "game/bodies/body.h"
#include "game/scene/motion/mission.h"
#include "game/scene/motion/transformai.h"
#include "game/scene/motion/transformai_pools.h"

// The class of a mission type: a new planned mission of it (a plain
// mission for the types without a class).
cssMission* Behaviour_prNewMission(int32_t type, const cssTargetArg& t1, const cssTargetArg& t2,
                                   const cssTargetArg& t3, cssTransformAI* body);

// The pool of a mission class: the class's own while it and the base pool
// are enabled.
template <int Pool>
class cssMissionPooled {
public:
    static void* operator new(size_t size) { return pPoolAllocate(Pool, size); }
    static void operator delete(void* block, size_t size) { vPoolRelease(Pool, block, size); }
};

// Links a body's (or every member's) no-collision-damage to the target;
// unlinks it again.
void Mission_vLinkNoColDamage(cssTransformAI* body, cssWorldTransform* target);
void Mission_vUnlinkNoColDamage(cssTransformAI* body);

// MISSION_AUTOSCAN, MISSION_RESCANDEBRIS, MISSION_SCANDEBRIS.
// Saved: version 1, the mission, "  prCluster : ", " prCheckedClusters: "
// with its count and references, "  fRadius : ", "  rCenter : ".
class cssMissionAutoScan : public cssMission, public cssMissionPooled<POOL_MISSION_AUTOSCAN> {
public:
    using cssMissionPooled<POOL_MISSION_AUTOSCAN>::operator new;
    using cssMissionPooled<POOL_MISSION_AUTOSCAN>::operator delete;
    static constexpr int kVersion = 1;
    static constexpr float kFirstRadius = 20000.0f;

    BodyRef<cssBodyTransform> prCluster;
    std::vector<BodyRef<cssBodyTransform>> prCheckedClusters;  // visited clusters, front first
    float fRadius = kFirstRadius;
    D3DVECTOR rCenter{0.0f, 0.0f, 0.0f};

    cssMissionAutoScan(int32_t type, const cssTargetArg& t1, const cssTargetArg& t2, const cssTargetArg& t3,
                       cssTransformAI* body);
    explicit cssMissionAutoScan(int32_t type) : cssMission(type) {}
    ~cssMissionAutoScan() override;
    bool bUpd(float dt, cssTransformAI* body, int value) override;
    void vLoad(cssStream& s) override;
    void vSave(cssStream& s) const override;
};

// MISSION_JUMP: hands its portal back when it ends.
class cssMissionJump : public cssMission, public cssMissionPooled<POOL_MISSION_JUMP> {
public:
    using cssMissionPooled<POOL_MISSION_JUMP>::operator new;
    using cssMissionPooled<POOL_MISSION_JUMP>::operator delete;
    static constexpr int kVersion = 1;

    BodyRef<cssBodyTransform> prPortal;

    cssMissionJump(int32_t type, const cssTargetArg& t1, const cssTargetArg& t2, const cssTargetArg& t3,
                   cssTransformAI* body);
    explicit cssMissionJump(int32_t type) : cssMission(type) {}
    ~cssMissionJump() override;
    void vLoad(cssStream& s) override;
    void vSave(cssStream& s) const override;
};

// MISSION_HARVEST and MISSION_ESCORT_HARVEST: renews itself after every
// trip, and re-plans early when its docking calls for it.
class cssMissionHarvest : public cssMission, public cssMissionPooled<POOL_MISSION_HARVEST> {
public:
    using cssMissionPooled<POOL_MISSION_HARVEST>::operator new;
    using cssMissionPooled<POOL_MISSION_HARVEST>::operator delete;
    static constexpr int kVersion = 2;
    static constexpr int kReplanPeriod = 400;

    BodyRef<cssBodyTransform> prBase;
    BodyRef<cssBodyTransform> prMe;
    int32_t iUpdates = 0;

    cssMissionHarvest(int32_t type, const cssTargetArg& t1, const cssTargetArg& t2, const cssTargetArg& t3,
                      cssTransformAI* body);
    explicit cssMissionHarvest(int32_t type) : cssMission(type) {}
    ~cssMissionHarvest() override;
    bool bUpd(float dt, cssTransformAI* body, int value) override;
    void vLoad(cssStream& s) override;
    void vSave(cssStream& s) const override;

private:
    // prBase is dropped when it holds nothing any more.
    void vDropEmptyBase();
    // A new harvest mission of this type after this one (the queue removes this one).
    bool bChain(cssTransformAI* body);
    // The docking check of an update: a new plan is due (and made); -1 go on.
    int iDockingCheck(cssTransformAI* body, cssBodyTransform* hauler);
};

// MISSION_HIDE: in a body until given other work; comes out through an
// unhide mission when it ends inside.
class cssMissionHide : public cssMission, public cssMissionPooled<POOL_MISSION_HIDE> {
public:
    using cssMissionPooled<POOL_MISSION_HIDE>::operator new;
    using cssMissionPooled<POOL_MISSION_HIDE>::operator delete;
    static constexpr int kVersion = 1;

    BodyRef<cssBodyTransform> prTarget;
    int32_t iFirst = 1;
    BodyRef<cssBodyTransform> prMe;

    cssMissionHide(int32_t type, const cssTargetArg& t1, const cssTargetArg& t2, const cssTargetArg& t3,
                   cssTransformAI* body);
    explicit cssMissionHide(int32_t type) : cssMission(type) {}
    ~cssMissionHide() override;
    bool bUpd(float dt, cssTransformAI* body, int value) override;
    void vLoad(cssStream& s) override;
    void vSave(cssStream& s) const override;

private:
    void vLeaveHidingPlace();
};

// Where the body's hide mission (the first of its queue) means it to hide:
// the mission's own target, else the target of its first command; null
// when it has no hide mission.
const cssWorldTransform* Mission_pHidingPlace(const cssTransformAI* body);

// MISSION_UNHIDE and MISSION_BOARD: keep their body linked to the target
// while they run.
template <int Pool>
class cssMissionLinked : public cssMission, public cssMissionPooled<Pool> {
public:
    using cssMissionPooled<Pool>::operator new;
    using cssMissionPooled<Pool>::operator delete;
    static constexpr int kVersion = 1;

    BodyRef<cssBodyTransform> prMe;

    cssMissionLinked(int32_t type, const cssTargetArg& t1, const cssTargetArg& t2, const cssTargetArg& t3,
                     cssTransformAI* body);
    explicit cssMissionLinked(int32_t type) : cssMission(type) {}
    ~cssMissionLinked() override;
    bool bUpd(float dt, cssTransformAI* body, int value) override;
    void vLoad(cssStream& s) override;
    void vSave(cssStream& s) const override;
};
class cssMissionUnHide final : public cssMissionLinked<POOL_MISSION_UNHIDE> {
public:
    using cssMissionLinked::cssMissionLinked;
};
class cssMissionBoard final : public cssMissionLinked<POOL_MISSION_BOARD> {
public:
    using cssMissionLinked::cssMissionLinked;
};

// MISSION_ATTACK and MISSION_DEFEND: holding the mission releases the
// body's weapon mounts, clearing the hold engages them again. Saved in the
// plain mission's form.
template <int Pool>
class cssMissionArmed : public cssMission, public cssMissionPooled<Pool> {
public:
    using cssMissionPooled<Pool>::operator new;
    using cssMissionPooled<Pool>::operator delete;

    cssMissionArmed(int32_t type, const cssTargetArg& t1, const cssTargetArg& t2, const cssTargetArg& t3,
                    cssTransformAI* body);
    explicit cssMissionArmed(int32_t type) : cssMission(type) {}
    void vSetFlow(int32_t mask, cssTransformAI* body, int set) override;
    using cssMission::vSetFlow;
};
class cssMissionAttack final : public cssMissionArmed<POOL_MISSION_ATTACK> {
public:
    using cssMissionArmed::cssMissionArmed;
};
class cssMissionDefend final : public cssMissionArmed<POOL_MISSION_DEFEND> {
public:
    using cssMissionArmed::cssMissionArmed;
};

// The loader's constructor of each class, for the registry's rows.
template <class M>
cssMission* MakeLoadedMission(int32_t type) {
    return new M(type);
}
