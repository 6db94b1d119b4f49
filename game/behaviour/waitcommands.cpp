// The wait command: the exit and door waits of the docking, the frame wait
// of the resource runs, the scripted waits of seconds, the enemy watch, the
// escort's wait for its harvester, and its saved block.
#include "game/behaviour/waitcommands.h"

#include "game/behaviour/attack.h"
#include "game/behaviour/commandrecord.h"
#include "game/bodies/doors.h"
#include "game/bodies/formation.h"
#include "game/foundation/qelstream.h"
#include "game/foundation/record.h"
#include "game/foundation/ticks.h"
#include "game/scene/motion/collisions.h"
#include "game/scene/motion/idleentries.h"
#include "game/scene/motion/mission.h"
#include "game/scene/motion/missionservices.h"
#include "game/scene/motion/order.h"
#include "game/shell/config/settings.h"

namespace {

cssBodyDoor* pWaitDoor(cssWorldTransform* carrier) {
    auto* b = dynamic_cast<cssBody*>(carrier);
    return b && !b->bDestroyed ? b->pDoor : nullptr;
}

// The nearest contact further than this is no enemy to attack.
constexpr float kEnemyContactRange = 999999.0f;

// A body a guard attacks: alive, a unit or structure (no satellite, shot,
// beam, blaster or missile) of another team.
bool bEnemyOfGuard(const cssWorldTransform* other, const cssBodyTransform* self) {
    const auto* b = dynamic_cast<const cssBodyTransform*>(other);
    if (!b || b->bDestroyed || b->iTransformType <= 2) return false;
    if (b->iTransformType >= TRANSFORMTYPE_SATELLITE && b->iTransformType <= TRANSFORMTYPE_MISSILE) return false;
    return b->iTeamId != self->iTeamId;
}

}  // namespace

uint32_t Behaviour_uGameClockMs() {
    const int rate = g_Settings.Bodies.frame_rate_locked > 0 ? g_Settings.Bodies.frame_rate_locked : 24;
    const uint64_t ticks = UpdateCounter > 0 ? static_cast<uint64_t>(UpdateCounter) : 0u;
    return static_cast<uint32_t>(ticks * 1000u / static_cast<uint64_t>(rate));
}

cssCommandWait::cssCommandWait(int32_t type, cssWorldTransform* move, int32_t doorId)
    : cssCommand(type), iDoorId(doorId) {
    m_Move.vSet(move);
}

cssCommandWait::cssCommandWait(int32_t type, int32_t count) : cssCommand(type) {
    if (type == COMMAND_WAITON_FRAME) iNumberOfFrames = count;
    if (type == COMMAND_WAITFOR_SECONDS) lSeconds = count * 1000;
}

cssCommandWait::cssCommandWait(int32_t type, int32_t id, int32_t priority) : cssCommand(type, id, priority) {}

bool cssCommandWait::bRefersTo(const cssWorldTransform* object) const {
    // Only the door wait holds its body as a reference of its own.
    return object && iType == COMMAND_WAITON_ALIAS && m_Move.pGet() == object;
}

bool cssCommandWait::bReleaseDeadRefs() {
    if (iType != COMMAND_WAITON_ALIAS && iType != COMMAND_WAITON_EXIT && iType != COMMAND_WAITON_HARVESTER)
        return false;
    cssWorldTransform* t = m_Move.pGet();
    if ((t && t->bDestroyed) || (!t && m_Move.bWasSet())) {
        m_Move.vReset();
        return true;
    }
    return false;
}

bool cssCommandWait::bCheckLevel(cssTransformAI* body) {
    if (iType != COMMAND_WAITON_ALIAS) return false;
    if (!body) {
        vBehaviourReport("cssCommandWait::bCheckLevel: No reference");
        return false;
    }
    cssWorldTransform* carrier = m_Move.pGet();
    if (!carrier) return true;
    if (bDoCheckLevel) {
        BehaviourWorld& world = Behaviour_World();
        auto* ref = dynamic_cast<cssTransformAI*>(carrier);
        const int refLevel = ref ? world.iLevel(ref) : -1;
        if (world.iLevel(body) != refLevel + 1) world.vAttach(body, carrier);
    }
    return false;
}

void cssCommandWait::vSetTarget(cssWorldTransform*, float, float, float, cssWorldTransform*, float, float, float,
                                int value, cssTransformAI*) {
    iNumberOfFrames = 0;
    if (iType == COMMAND_WAITON_ALIAS) {
        // A door wait keeps its door; a new door id is the new alias.
        if (value >= 0) iDoorId = value;
    } else if (iType == COMMAND_WAITON_FRAME) {
        iNumberOfFrames = value;
    } else if (iType == COMMAND_WAITFOR_SECONDS) {
        lSeconds = value * 1000;
        lStartTime = 0;
        bFirstUpd = 1;  // the wait starts again on its next update
    }
}

bool cssCommandWait::bAliasDone() const {
    // The door's animation has played to its end; a door that is not there
    // has nothing to wait for.
    cssBodyDoor* door = pWaitDoor(m_Move.pGet());
    if (!door || iDoorId < 0 || iDoorId >= door->iDoorCount) return true;
    return door->ppDoors[static_cast<size_t>(iDoorId)]->fx.bFinished != 0;
}

void cssCommandWait::vAttackEnemyInContact(cssTransformAI* body, float, int) {
    auto* self = dynamic_cast<cssBodyTransform*>(body);
    if (!self) return;
    cssBodyTransform* nearest = nullptr;
    float best = kEnemyContactRange;
    for (stcContact* c = self->pContacts; c; c = c->pNext) {
        if (!bEnemyOfGuard(c->prOther, self)) continue;
        const float d = cssCollisions::fGetContactDistance(c);
        if (d < best) {
            best = d;
            nearest = static_cast<cssBodyTransform*>(c->prOther);
        }
    }
    if (!nearest) return;
    cssOrder* order = prFindOrder(body);
    if (!order) return;  // not in the body's queue: nowhere to put the attack
    // One attack at a time on an enemy: while the order already attacks it,
    // the guard adds no second one.
    for (size_t i = 0; i < order->commands.size(); ++i) {
        auto* attack = dynamic_cast<cssCommandAttack*>(order->commands.ptr(i));
        if (attack && attack->prGetMoveTarget() == nearest) return;
    }
    cssCommand* attack = cssCommandAttack::MakeCommand(nearest, nearest, self);
    if (!order->bInsertMission(attack, -1)) vDestroyEntry(attack);
}

bool cssCommandWait::bHarvesterTookEscort(cssTransformAI* body) const {
    const auto* escort = dynamic_cast<const cssFormation*>(body);
    if (!escort || escort->iFormationUsage != 6) return true;
    cssBodyTransform* first = escort->pGetMember(0);
    if (!first || first->iMissionCount() == 0) return false;
    const cssMission* m = first->pGetMission(0);
    if (!m || m->iType != MISSION_BELONG || m->orders.size() == 0) return false;
    const cssOrder& o = m->orders.front();
    const cssCommand* c = o.commands.size() ? &o.commands.front() : nullptr;
    return c && c->bRefersTo(escort);
}

bool cssCommandWait::bUpd(float dt, cssTransformAI* body, int value) {
    if (bReleaseDeadRefs() || bCheckLevel(body)) return true;
    const bool first = bFirstUpd != 0;
    bFirstUpd = 0;
    switch (iType) {
        case COMMAND_WAITON_ALIAS: return bAliasDone();
        case COMMAND_WAITON_FRAME: return --iNumberOfFrames <= 0;
        case COMMAND_WAITFOR_SECONDS: {
            if (lSeconds <= 0) return true;
            const uint32_t now = Behaviour_uGameClockMs();
            if (first) lStartTime = now;
            // Unsigned: a clock that wraps still counts the time since the start.
            return now - lStartTime >= static_cast<uint32_t>(lSeconds);
        }
        case COMMAND_WAITON_ENEMY: vAttackEnemyInContact(body, dt, value); return false;
        case COMMAND_WAITON_EXIT: {
            auto* carrier = dynamic_cast<cssBodyTransform*>(m_Move.pGet());
            auto* self = dynamic_cast<cssBodyTransform*>(body);
            if (carrier && self && carrier->iTransformType > 2 && self->iTransformType > 2 && pWaitDoor(carrier))
                return cssBodyDoor::bIsParkedInInterior(carrier, self);
            return false;
        }
        case COMMAND_WAITON_HARVESTER: return bHarvesterTookEscort(body);
        default: return false;
    }
}

namespace {
bool bWaitsFrames(const cssCommandWait& c) { return c.iType == COMMAND_WAITON_FRAME; }
bool bWaitsSeconds(const cssCommandWait& c) { return c.iType == COMMAND_WAITFOR_SECONDS; }
bool bWaitsOnBody(const cssCommandWait& c) { return c.iType == COMMAND_WAITON_ALIAS || c.iType == COMMAND_WAITON_EXIT; }
}  // namespace

const qel::RecordDescription<cssCommandWait>& cssCommandWait::WaitRecord() {
    using C = cssCommandWait;
    constexpr unsigned kEnds = qel::kRecordEndsLine;
    static const qel::RecordDescription<C> d = [] {
        std::vector<qel::RecordField<C>> fields =
            qel::when<C>(&bWaitsOnBody,
                         {qel::field<&C::iDoorId>(" iDoorId: ", kEnds),
                          qel::value<C, cssObjectRef>(
                              " Move_id: ",
                              [](const C& c) { return BodyReference(dynamic_cast<cssBodyTransform*>(c.m_Move.pGet())); },
                              [](C& c, const cssObjectRef& ref) { c.m_Move.vSet(pFindBodyByReference(ref)); }, kEnds)});
        for (qel::RecordField<C>& f :
             qel::when<C>(&bWaitsFrames, {qel::field<&C::iNumberOfFrames>(" iNumberOfFrames: ", kEnds)}))
            fields.push_back(f);
        for (qel::RecordField<C>& f : qel::when<C>(&bWaitsSeconds, {qel::field<&C::lSeconds>(" lSeconds: "),
                                                                    qel::field<&C::lStartTime>(" lStartTime: ")}))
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
