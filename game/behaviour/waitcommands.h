// The wait command: holds its order's group until something happens: a
// parked unit waiting for its carrier to let it out, a unit waiting at a
// door for the door's animation to play, a wait of a number of updates or of
// seconds of game time, a guard that attacks whatever enemy comes into
// contact, and an escort waiting for its harvester to take it in.
#pragma once

#include <cstdint>

#include "game/behaviour/commanddecl.h"
#include "game/scene/motion/command.h"
#include "game/scene/motion/transformai.h"
#include "game/scene/motion/transformai_pools.h"

namespace qel {
template <class T>
class RecordDescription;
}

// The game clock the waits read, in milliseconds: derived from the world's
// update counter at the locked frame rate, so every peer and every reload
// reads the same time (the main loop's wall-clock time never reaches it).
uint32_t Behaviour_uGameClockMs();

// COMMAND_WAITON_EXIT: until the carrier (Move_id) lets the parked unit out.
// COMMAND_WAITON_ALIAS: until door iDoorId of the carrier has played its
// animation. COMMAND_WAITON_FRAME: for a number of updates.
// COMMAND_WAITFOR_SECONDS: for a number of seconds of game time.
// COMMAND_WAITON_ENEMY: never by itself; an enemy in contact gets attacked.
// COMMAND_WAITON_HARVESTER: until the escorted harvester has taken the
// escort formation in. A wait of any other type never ends.
// Its block: the header (version 1), the base block, then " iDoorId: " and
// " Move_id: " (exit and door waits), " iNumberOfFrames: " (frame waits) or
// " lSeconds: " and " lStartTime: " (waits of seconds).
class cssCommandWait : public cssCommand, public cssPooled<POOL_COMMAND_WAIT> {
public:
    int32_t iDoorId = -1;
    int32_t iNumberOfFrames = 0;
    int32_t lSeconds = 0;     // milliseconds
    uint32_t lStartTime = 0;  // game clock at the first update

    // A wait on a body: the carrier of an exit or door wait, the harvester
    // an escort waits for; a door id where one is awaited.
    cssCommandWait(int32_t type, cssWorldTransform* move, int32_t doorId);
    // A number: updates of a frame wait, seconds of a wait of seconds.
    cssCommandWait(int32_t type, int32_t count);
    cssCommandWait(int32_t type, int32_t id, int32_t priority);
    cssWorldTransform* prGetTarget() const override { return m_Move.pGet(); }
    QEL_COMMAND_TARGET_OVERRIDES;

    // The saved record, read whole before it is taken.
    static const qel::RecordDescription<cssCommandWait>& WaitRecord();
    using BaseBlock = BaseRecord;
    void vSaveBaseBlock(cssStream& s) const { vSaveBase(s); }
    static bool bReadBaseBlock(cssStream& s, BaseBlock& r) { return bReadBase(s, r); }
    void vTakeBaseBlock(const BaseBlock& r) { vTakeBase(r); }

private:
    // The waits' own steps.
    bool bAliasDone() const;
    void vAttackEnemyInContact(cssTransformAI* body, float dt, int value);
    bool bHarvesterTookEscort(cssTransformAI* body) const;

    cssHandle<cssWorldTransform> m_Move{cssHandle<cssWorldTransform>::Counted};
};
