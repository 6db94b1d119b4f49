// The wait command: the exit and door waits of the docking and the frame
// wait of the resource runs, and its saved block.
#include "game/behaviour/waitcommands.h"

#include "game/behaviour/commandrecord.h"
#include "game/bodies/doors.h"
#include "game/foundation/qelstream.h"
#include "game/foundation/record.h"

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

namespace {
bool bWaitsFrames(const cssCommandWait& c) { return c.iType == COMMAND_WAITON_FRAME; }
bool bWaitsOnBody(const cssCommandWait& c) { return c.iType != COMMAND_WAITON_FRAME; }
}  // namespace

const qel::RecordDescription<cssCommandWait>& cssCommandWait::WaitRecord() {
    using C = cssCommandWait;
    constexpr unsigned kEnds = qel::kRecordEndsLine;
    static const qel::RecordDescription<C> d = [] {
        std::vector<qel::RecordField<C>> fields =
            qel::when<C>(&bWaitsFrames, {qel::field<&C::iNumberOfFrames>(" iNumberOfFrames: ", kEnds)});
        for (qel::RecordField<C>& f :
             qel::when<C>(&bWaitsOnBody,
                          {qel::field<&C::iDoorId>(" iDoorId: ", kEnds),
                           qel::value<C, cssObjectRef>(
                               " Move_id: ",
                               [](const C& c) { return BodyReference(dynamic_cast<cssBodyTransform*>(c.m_Move.pGet())); },
                               [](C& c, const cssObjectRef& ref) { c.m_Move.vSet(pFindBodyByReference(ref)); }, kEnds)}))
            fields.push_back(f);
        qel::RecordDescription<C> r(1, CommandBaseParent<C>(true), fields);
        r.lead(" ");
        return r;
    }();
    return d;
}

void cssCommandWait::vSave(cssStream& s) const { WaitRecord().vDump(*this, s); }

void cssCommandWait::vLoad(cssStream& s) {
    if (!WaitRecord().bLoad(*this, s)) s.vSetFailed();
}
