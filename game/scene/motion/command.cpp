#include "game/scene/motion/command.h"

#include "game/foundation/qelstream.h"
#include "game/foundation/record.h"
#include "game/scene/motion/mission.h"
#include "game/scene/motion/missionservices.h"
#include "game/scene/motion/order.h"
#include "game/scene/motion/transformai.h"

int32_t iNextCommandId = 0;

// --- Commands ---------------------------------------------------------------------------------------

cssCommand::cssCommand(int32_t type) : Command(iNextCommandId++), iType(type) {
    // Must run before the name lookup, so that a rejected type is also named as COMMAND_NONE.
    if (iType < 0 || iType >= COMMAND_TYPE_COUNT) iType = COMMAND_NONE;
    pcName = pcCommandName(iType);
}

cssCommand::cssCommand(int32_t type, int32_t id, int32_t priority) : Command(id), iType(type), iPriority(priority) {
    // Keeps later ids from repeating a loaded one: with the counter at 10, id 41 moves it to 42,
    // while id 5 leaves it alone.
    if (id >= iNextCommandId) iNextCommandId = id + 1;
    pcName = pcCommandName(type);
}

void cssCommand::vSetFlow(int32_t mask, cssTransformAI*, int set) {
    // Touches only the bits in mask: flow 5 with mask 4 cleared becomes 1, and setting it again
    // gives 5.
    iCommandFlow = set ? (iCommandFlow | mask) : (iCommandFlow & ~mask);
}
bool cssCommand::bRefersTo(const cssWorldTransform*) const { return false; }
bool cssCommand::bReleaseDeadRefs() { return false; }
bool cssCommand::bCheckLevel(cssTransformAI*) { return false; }
void cssCommand::vSetTarget(cssWorldTransform*, float, float, float, cssWorldTransform*, float, float, float, int,
                            cssTransformAI*) {}
void cssCommand::vRestart(cssTransformAI*, int) {}

bool cssCommand::bUpd(float dt, cssTransformAI* body, int) {
    // The qualified call runs the cssWorldTransform version even if the body's class overrides
    // vUpdMotion.
    if (body) body->cssWorldTransform::vUpdMotion(dt, nullptr);
    return false;
}

void cssCommand::vSaveHeader(cssStream& s, int32_t version) { s << " " << version << "\n"; }

int32_t cssCommand::iLoadHeader(cssStream& s, int32_t version) {
    int32_t v = 0;
    s >> v;
    bCheckSaveVersion(v, version);
    return v;
}

// The base block every command writes after its own version line.
const qel::RecordDescription<cssCommand::BaseRecord>& cssCommand::BaseDescription() {
    using B = BaseRecord;
    using qel::field;
    constexpr unsigned E = qel::kRecordEndsLine;
    // Built once, on first use. The order of the fields is their order in the stream, so moving or
    // relabelling one changes the saved format.
    static const qel::RecordDescription<B> d =
        qel::RecordDescription<B>(1, {field<&B::id>("    Command: ", E), field<&B::priority>("    iPriority: ", E),
                                      field<&B::op>("    iCommandOp: ", E), field<&B::flow>("    iCommandFlow: ", E),
                                      field<&B::check>("    bDoCheckLevel: ", E),
                                      field<&B::first>("    bFirstUpd: ", E)})
            .lead(" ");
    return d;
}

void cssCommand::vSaveBase(cssStream& s) const {
    // The values are matched to BaseRecord by position, and all are int32_t, so a swapped pair
    // would still compile and save under the wrong labels.
    const BaseRecord r{Command, iPriority, iCommandOp, iCommandFlow, bDoCheckLevel, bFirstUpd};
    BaseDescription().vDump(r, s);
}

bool cssCommand::bReadBase(cssStream& s, BaseRecord& out) {
    // Reads into a local first, so a failed load leaves the caller's record unchanged.
    BaseRecord r;
    if (!BaseDescription().bLoad(r, s)) return false;
    out = r;
    return true;
}

void cssCommand::vTakeBase(const BaseRecord& r) {
    Command = r.id;
    // Loading replaces the id given at construction, so the counter has to be raised here as well
    // as in the load constructor.
    if (r.id >= iNextCommandId) iNextCommandId = r.id + 1;
    iPriority = r.priority;
    iCommandOp = r.op;
    iCommandFlow = r.flow;
    bDoCheckLevel = r.check;
    bFirstUpd = r.first;
}

void cssCommand::vLoadBase(cssStream& s) {
    BaseRecord r;
    if (bReadBase(s, r)) vTakeBase(r);
}

void cssCommand::vSave(cssStream& s) const {
    vSaveBase(s);
    s.vSaveEnd();
}

void cssCommand::vLoad(cssStream& s) {
    vLoadBase(s);
    s.vLoadEnd();
}

// Finds the holder by address, not by id, walking missions, then orders, then commands. The first
// match wins, which matters for a command that stands in several queues, such as the shared free
// one. Both results are null when the body is null, its iTransformType is below 1 or nothing
// matches.
cssMission* cssCommand::prFindMissionAndOrder(const cssTransformAI* body, cssOrder** order) const {
    if (order) *order = nullptr;
    if (!body || body->iTransformType < 1) return nullptr;
    for (cssMission& m : body->Missions())
        for (cssOrder& o : m.orders)
            for (cssCommand& c : o.commands)
                if (&c == this) {
                    if (order) *order = &o;
                    return &m;
                }
    return nullptr;
}
cssMission* cssCommand::prFindMission(const cssTransformAI* body) const { return prFindMissionAndOrder(body, nullptr); }
cssOrder* cssCommand::prFindOrder(const cssTransformAI* body) const {
    cssOrder* o = nullptr;
    prFindMissionAndOrder(body, &o);
    return o;
}

bool cssCommandNone::bUpd(float, cssTransformAI*, int) { return true; }
void cssCommandNone::vSave(cssStream& s) const {
    vSaveHeader(s, 1);
    cssCommand::vSave(s);
}
void cssCommandNone::vLoad(cssStream& s) {
    iLoadHeader(s, 1);
    cssCommand::vLoad(s);
}

bool cssCommandFree::bCheckLevel(cssTransformAI* body) {
    if (!body) {
        vBehaviourReport("cssCommandFree::bCheckLevel: No reference");
        return false;
    }
    BehaviourWorld& world = qel::Installed<BehaviourWorld>::get();
    // Level -1 is where a free body belongs; the test skips the move when it is already there.
    if (bDoCheckLevel && world.iLevel(body) != -1) world.vMove(body, -1);
    return false;
}

bool cssCommandFree::bUpd(float dt, cssTransformAI* body, int) {
    // This bCheckLevel returns false on every path, so a null body is reported there and then
    // stopped by the next line with the command not done.
    if (bCheckLevel(body)) return true;
    if (!body) return false;
    body->vUpdTranslationScaling(dt);
    body->cssWorldTransform::vUpdMotion(dt, nullptr);
    // A free command has no goal to reach, so only iCommandOp ends it: 2 or 4 means done, and the
    // default 1 keeps it running.
    return iCommandOp == 2 || iCommandOp == 4;
}
void cssCommandFree::vSave(cssStream& s) const {
    vSaveHeader(s, 1);
    cssCommand::vSave(s);
}
void cssCommandFree::vLoad(cssStream& s) {
    iLoadHeader(s, 1);
    cssCommand::vLoad(s);
}

// The command owns pState; deleting null is harmless when there is no extra state.
cssCommandStandin::~cssCommandStandin() { delete pState; }

bool cssCommandStandin::bRefersTo(const cssWorldTransform* object) const {
    return object && prTarget.get() == object;
}

bool cssCommandStandin::bRetarget(const cssWorldTransform* from, cssWorldTransform* to, const D3DVECTOR* movePoint) {
    // A null from is refused, otherwise it would match a command that has no target and give it
    // one.
    if (!from || prTarget.get() != from) return false;
    prTarget.vSet(to);
    if (movePoint) rPoint = *movePoint;
    return true;
}

void cssCommandStandin::vTakePushed(int32_t facing, cssWorldTransform* reference, cssTransformAI*) {
    iFacing = facing;
    prTarget.vSet(reference);
}

bool cssCommandStandin::bUpd(float dt, cssTransformAI* body, int) {
    const bool done = qel::Installed<MissionPlanner>::get().bRunCommand(*this, dt, body);
    // Cleared only after the planner has run, so the planner still sees the flag set on the
    // command's first tick.
    bFirstUpd = 0;
    return done;
}

// Version 2 adds the target (version 1 streams load without one).
constexpr int32_t kStandinVersion = 2;

// The pending command's record: its version line, the base block, then the
// facing flag, point, radius and (from version 2) the target.
const qel::RecordDescription<cssCommandStandin>& cssCommandStandin::Record() {
    using C = cssCommandStandin;
    using qel::field;
    constexpr unsigned E = qel::kRecordEndsLine;
    // The base block is read into a temporary BaseRecord by one function and applied by another,
    // so a record that breaks off later, at iFacing for instance, changes neither the command nor
    // the id counter. The last argument of the target entry, 2, is the version that introduced it.
    static const qel::RecordDescription<C> d =
        qel::RecordDescription<C>(
            kStandinVersion,
            {qel::held<C, BaseRecord>([](const C& c, cssStream& s) { c.vSaveBase(s); },
                                      [](const C&, cssStream& s, int, BaseRecord& out) { return bReadBase(s, out); },
                                      [](C& c, BaseRecord& r) { c.vTakeBase(r); }),
             field<&C::iFacing>("  iFacing : ", E), field<&C::rPoint>("  rPoint : ", E),
             field<&C::fRadius>("  fRadius : ", E),
             qel::value<C, cssObjectRef>(
                 "  target_id : ",
                 [](const C& c) { return qel::Installed<BehaviourWorld>::get().Reference(c.prTarget.get()); },
                 [](C& c, const cssObjectRef& r) {
                     // The stream holds a reference, not a pointer; the object is looked up in the
                     // installed BehaviourWorld when the value is taken.
                     c.prTarget.vSet(qel::Installed<BehaviourWorld>::get().pFindByReference(r));
                 },
                 E, 2)})
            .lead(" ");
    return d;
}

void cssCommandStandin::vSave(cssStream& s) const {
    Record().vDump(*this, s);
    s.vSaveEnd();
}

void cssCommandStandin::vLoad(cssStream& s) {
    if (!Record().bLoad(*this, s)) {
        // Marks the stream failed so that the caller can refuse the whole load, and returns
        // without looking for the end mark.
        s.vSetFailed();
        return;
    }
    s.vLoadEnd();
}

cssWorldTransform* pCommandTarget(const cssCommand& c) { return c.prGetTarget(); }
