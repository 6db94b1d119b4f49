// The two transfers of the economy: a cargo ship takes resources from a
// source into its hold, and pays its hold to its owner at home. The flights
// around them (to the source, docking, home again) are the harvest
// mission's orders.
#pragma once

#include <cstdint>

#include "game/bodies/body.h"
#include "game/scene/motion/command.h"
#include "game/scene/motion/transformai.h"
#include "game/scene/motion/transformai_pools.h"

namespace qel {
template <class T>
class RecordDescription;
}

// The hauler that a transfer loads or unloads: the body itself, or the
// first member of an escort formation (formation kind 6); null when there
// is no owned body to work with.
cssBodyTransform* Resource_pHauler(cssTransformAI* body);
// What a hauler's hold takes: (1 + its computer's stat 18) times its unit
// type's cargo capacity (0 without a unit type).
float Resource_fCargoCapacity(const cssBodyTransform* hauler);
// What a hauler has on board (0 without a frame record).
float Resource_fOnBoard(const cssBodyTransform* hauler);
// What a source still holds: a debris body's remaining amount, else the
// resources of its frame record.
float Resource_fHeld(const cssBodyTransform* source);
// A debris body (particle debris or a debris cloud).
bool Resource_bIsDebris(const cssWorldTransform* source);
// The factor of a drop-off by the player: 1 for a human player; for a
// computer player by the game's difficulty, 0.5, 0.75, 1, 1.25, 1.5 for 0
// to 4 and 1 for any other value.
float Resource_fDropOffFactor(int player);

// COMMAND_PICK_UP_RESOURCES: from debris one unit per update through a
// harvesting beam until the hold is full or the debris is gone; from any
// other source what fits, in one update. The source's pick-up count (a mine
// asteroid's) rises while the command lives.
// Its block: " " and version 1, the base block, "  TargetObject : " and
// "  Beam : " with their references, each followed by a blank.
class cssCommandPickUpResources : public cssCommand {
public:
    static constexpr int kVersion = 1;

    BodyRef<cssBodyTransform> TargetObject;
    BodyRef<cssBodyTransform> Beam;  // the harvesting beam, once made

    cssCommandPickUpResources(int32_t type, cssBodyTransform* source);
    cssCommandPickUpResources(int32_t type, int32_t id, int32_t priority) : cssCommand(type, id, priority) {}
    ~cssCommandPickUpResources() override;
    static void* operator new(size_t size) { return pPoolAllocate(POOL_COMMAND_PICKUP_RESOURCES, size); }
    static void operator delete(void* block, size_t size) {
        vPoolRelease(POOL_COMMAND_PICKUP_RESOURCES, block, size);
    }

    cssWorldTransform* prGetTarget() const override { return TargetObject.get(); }
    bool bRefersTo(const cssWorldTransform* object) const override;
    bool bReleaseDeadRefs() override;
    bool bUpd(float dt, cssTransformAI* body, int value) override;
    void vSave(cssStream& s) const override;
    void vLoad(cssStream& s) override;

    static const qel::RecordDescription<cssCommandPickUpResources>& PickUpRecord();
    using BaseBlock = BaseRecord;
    void vSaveBaseBlock(cssStream& s) const { vSaveBase(s); }
    static bool bReadBaseBlock(cssStream& s, BaseBlock& r) { return bReadBase(s, r); }
    void vTakeBaseBlock(const BaseBlock& r) { vTakeBase(r); }

private:
    // One update at debris: the beam, one unit, the progress mark.
    bool bTakeDebris(cssBodyTransform* hauler, cssBodyTransform* debris, float capacity);
    void vMakeBeam(cssBodyTransform* hauler, cssBodyTransform* debris);
    // Set while this command holds one of its mine's pick-up counts.
    bool m_bCounted = false;
};

// COMMAND_DROP_OFF_RESOURCES: pays the hold to the owner (scaled for a
// computer player), counts it in the owner's total, empties the hold.
// Its block: " " and version 1, then the base block.
class cssCommandDropOffResources : public cssCommand {
public:
    static constexpr int kVersion = 1;

    explicit cssCommandDropOffResources(int32_t type) : cssCommand(type) {}
    cssCommandDropOffResources(int32_t type, int32_t id, int32_t priority) : cssCommand(type, id, priority) {}
    static void* operator new(size_t size) { return pPoolAllocate(POOL_COMMAND_DROPOFF_RESOURCES, size); }
    static void operator delete(void* block, size_t size) {
        vPoolRelease(POOL_COMMAND_DROPOFF_RESOURCES, block, size);
    }

    bool bUpd(float dt, cssTransformAI* body, int value) override;
    void vSave(cssStream& s) const override;
    void vLoad(cssStream& s) override;

    static const qel::RecordDescription<cssCommandDropOffResources>& DropOffRecord();
    using BaseBlock = BaseRecord;
    void vSaveBaseBlock(cssStream& s) const { vSaveBase(s); }
    static bool bReadBaseBlock(cssStream& s, BaseBlock& r) { return bReadBase(s, r); }
    void vTakeBaseBlock(const BaseBlock& r) { vTakeBase(r); }
};
