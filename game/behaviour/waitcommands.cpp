// The wait command: the exit and door waits of the docking and the frame
// wait of the resource runs, and its saved block.
#include "game/behaviour/waitcommands.h"

#include "game/behaviour/commandrecord.h"
#include "game/bodies/doors.h"
#include "game/foundation/qelstream.h"

namespace {

cssBodyDoor* pWaitDoor(cssWorldTransform* carrier) {
    auto* b = dynamic_cast<cssBody*>(carrier);
    return b && !b->bDestroyed ? b->pDoor : nullptr;
}

}  // namespace

cssCommandWait::cssCommandWait(int32_t type, cssWorldTransform* move, int32_t doorId)
    : cssCommand(type), iDoorId(doorId) {
    m_Move.vSet(move);
}

cssCommandWait::cssCommandWait(int32_t type, int32_t frames) : cssCommand(type), iNumberOfFrames(frames) {}

cssCommandWait::cssCommandWait(int32_t type, int32_t id, int32_t priority) : cssCommand(type, id, priority) {}

bool cssCommandWait::bRefersTo(const cssWorldTransform* object) const { return object && m_Move.pGet() == object; }

bool cssCommandWait::bReleaseDeadRefs() {
    cssWorldTransform* t = m_Move.pGet();
    if ((t && t->bDestroyed) || (!t && m_Move.bWasSet())) {
        m_Move.vReset();
        return true;
    }
    return false;
}

bool cssCommandWait::bUpd(float, cssTransformAI* body, int) {
    bFirstUpd = 0;
    if (iType == COMMAND_WAITON_FRAME) return --iNumberOfFrames <= 0;
    if (bReleaseDeadRefs() || !body) return true;
    auto* carrier = dynamic_cast<cssBodyTransform*>(m_Move.pGet());
    auto* self = dynamic_cast<cssBodyTransform*>(body);
    if (iType == COMMAND_WAITON_ALIAS) {
        // The door's animation has played to its end.
        cssBodyDoor* door = pWaitDoor(carrier);
        if (!door || iDoorId < 0 || iDoorId >= door->iDoorCount) return true;
        return door->ppDoors[static_cast<size_t>(iDoorId)]->fx.bFinished != 0;
    }
    if (iType == COMMAND_WAITON_EXIT && carrier && self && carrier->iTransformType > 2 &&
        self->iTransformType > 2 && pWaitDoor(carrier))
        return cssBodyDoor::bIsParkedInInterior(carrier, self);
    return false;
}

void cssCommandWait::vSave(cssStream& s) const {
    vSaveHeader(s, 1);
    vSaveBase(s);
    if (iType == COMMAND_WAITON_FRAME) {
        s << " iNumberOfFrames: " << iNumberOfFrames << "\n";
    } else {
        s << " iDoorId: " << iDoorId << "\n";
        s << " Move_id: " << BodyReference(dynamic_cast<cssBodyTransform*>(m_Move.pGet())) << "\n";
    }
    s.vSaveEnd();
}

void cssCommandWait::vLoad(cssStream& s) {
    // Read whole into locals, then taken.
    iLoadHeader(s, 1);
    BaseRecord base;
    if (!bReadBase(s, base)) return;
    if (iType == COMMAND_WAITON_FRAME) {
        decltype(iNumberOfFrames) frames{};
        if (!qel::bReadRecordLabel(s, " iNumberOfFrames: ")) return;
        s >> frames;
        if (s.bFailed()) return;
        vTakeBase(base);
        iNumberOfFrames = frames;
        s.vLoadEnd();
        return;
    }
    cssObjectRef move;
    decltype(iDoorId) door{};
    if (!qel::bReadRecordLabel(s, " iDoorId: ")) return;
    s >> door;
    if (!qel::bReadRecordLabel(s, " Move_id: ")) return;
    s >> move;
    if (s.bFailed()) return;
    vTakeBase(base);
    iDoorId = door;
    m_Move.vSet(pFindBodyByReference(move));
    s.vLoadEnd();
}
