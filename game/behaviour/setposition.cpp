/*
 * Puts a body at a fixed point as a side effect of building or loading the command, so its tick
 * has nothing left to do. The placing constructor and vLoad both fill rPos and prMe first and then
 * call vPlace, which writes the position into the body.
 */
#include "game/behaviour/setposition.h"

#include "game/behaviour/commandrecord.h"
#include "game/bodies/bodyworld.h"
#include "game/foundation/record.h"
#include "game/scene/motion/missionservices.h"

cssCommandSetPosition::cssCommandSetPosition(int32_t type, const D3DVECTOR& position, cssTransformAI* body)
    : cssCommand(type), rPos(position) {
    prMe.vSet(body);
    vPlace();
}

cssCommandSetPosition::cssCommandSetPosition(int32_t type, int32_t id, int32_t priority)
    : cssCommand(type, id, priority) {}

cssCommandSetPosition::~cssCommandSetPosition() { prMe.vSet(nullptr); }

void cssCommandSetPosition::vPlace() {
    cssWorldTransform* me = prMe.pGet();
    if (!me) return;
    me->TranslationVector = rPos;
    // The old position moves along, so the jump does not show as a distance between the two.
    me->rPositionOld = rPos;
    me->vUpdTranslationMatrix();
}

bool cssCommandSetPosition::bRefersTo(const cssWorldTransform* object) const {
    return object && object == prMe.pGet();
}

bool cssCommandSetPosition::bUpd(float, cssTransformAI*, int) {
    bFirstUpd = 0;
    return true;
}

const qel::RecordDescription<cssCommandSetPosition>& cssCommandSetPosition::Record() {
    using C = cssCommandSetPosition;
    constexpr unsigned E = qel::kRecordEndsLine;
    static const qel::RecordDescription<C> d = [] {
        qel::RecordDescription<C> r(
            1, CommandBaseParent<C>(false),
            {qel::value<C, D3DVECTOR>(
                 " rPos: ", [](const C& c) { return c.rPos; }, [](C& c, const D3DVECTOR& v) { c.rPos = v; }, E),
             HandleReference<C, &C::prMe>(" prMe: ", E)});
        r.lead(" ");
        return r;
    }();
    return d;
}

void cssCommandSetPosition::vSave(cssStream& s) const { Record().vDump(*this, s); }

void cssCommandSetPosition::vLoad(cssStream& s) {
    // A failed load returns before vPlace, so the body keeps its place.
    if (!Record().bLoad(*this, s)) {
        s.vSetFailed();
        return;
    }
    // A saved x of 1000 with an offset of 100 becomes 900. rPos itself is shifted, so a later save
    // writes 900.
    rPos = rPos - Body_LoadPlacement().rPlayAreaOffset();
    vPlace();
}
