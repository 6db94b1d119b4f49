// The commando deployment, artifact extraction and artifact drop-off
// commands and their saved blocks.
#include "game/behaviour/commandocommands.h"

#include <vector>

#include "game/behaviour/workcommands.h"
#include "game/behaviour/commandrecord.h"
#include "game/behaviour/missionclasses.h"
#include "game/bodies/asteroid.h"
#include "game/bodies/boardingspots.h"
#include "game/bodies/bodyeffects.h"
#include "game/bodies/bodykinds.h"
#include "game/bodies/character.h"
#include "game/bodies/formation.h"
#include "game/bodies/playerresearch.h"
#include "game/bodies/playerunits.h"
#include "game/bodies/ship.h"
#include "game/bodies/subsystem.h"
#include "game/foundation/list.h"
#include "game/foundation/qelstream.h"
#include "game/foundation/record.h"
#include "game/scene/motion/mission.h"
#include "game/tables/records.h"
#include "game/tables/tables.h"

namespace {

// The special values of a unit record: a pod's commando flag, then the
// artifact's technology type and size.
constexpr int kSpecialCommandoAboard = 0;
// The slots are floats, and -1 in either artifact slot means that no artifact is carried.
constexpr int kSpecialArtifactType = 1;
constexpr int kSpecialArtifactSize = 2;

// Null for a missing body or one without a unit record, so callers test the pointer before
// indexing it.
float* pSpecials(cssBodyTransform* b) { return b && b->pUnitDyn ? b->pUnitDyn->fSpecial : nullptr; }

// The first commando design (unit types 64 to 68) of a race's list.
cssUnitType* pCommandoDesign(int race) {
    // vPutOutCommando passes -1 when the order's body has no race to offer.
    if (race < 0) return nullptr;
    for (cssNode* n = pGetUnitTypeList(race); n; n = n->pNext) {
        auto* t = static_cast<cssUnitType*>(n->pData);
        // A type without a frame gets -1, which lies outside the commando range and is skipped.
        const int kind = t && t->pFrame ? t->pFrame->iSpecType : -1;
        if (kind >= COMMANDO && kind <= COMMANDO5) return t;
    }
    return nullptr;
}

}  // namespace

// True means that the holder is of a kind that can keep an artifact, not that it has one: an
// emptied rock still answers true with -1 and -1. For a body of another kind the outputs are left
// untouched.
bool Behaviour_bGetArtifact(const cssWorldTransform* holder, int32_t* techSize, int32_t* techType) {
    if (const auto* rock = dynamic_cast<const cssAsteroid*>(holder)) {
        *techSize = rock->iArtifactType;
        *techType = rock->iArtifactIndex;
        return true;
    }
    const auto* debris = dynamic_cast<const cssBodyTransform*>(holder);
    return debris && debris->iTransformType == TRANSFORMTYPE_PARTICLE_DEBRIS &&
           Body_Effects().bGetDebrisArtifact(debris, techSize, techType);
}

namespace {
// The counterpart of Behaviour_bGetArtifact, with the same pairing: on a rock iArtifactType takes
// the size and iArtifactIndex the type. Passing -1 for both empties the holder.
void vSetArtifact(cssWorldTransform* holder, int32_t techSize, int32_t techType) {
    if (auto* rock = dynamic_cast<cssAsteroid*>(holder)) {
        rock->iArtifactType = techSize;
        rock->iArtifactIndex = techType;
    } else if (auto* debris = dynamic_cast<cssBodyTransform*>(holder)) {
        Body_Effects().vSetDebrisArtifact(debris, techSize, techType);
    }
}
}  // namespace

// --- Deploy commando ---------------------------------------------------------------------------------

cssCommandDeployCommando::cssCommandDeployCommando(int32_t type, cssWorldTransform* target, int32_t marker)
    : cssCommand(type), iMarkerRef(marker) {
    m_Object.vSet(target);
}

cssCommandDeployCommando::cssCommandDeployCommando(int32_t type, int32_t id, int32_t priority)
    : cssCommand(type, id, priority) {}

bool cssCommandDeployCommando::bRefersTo(const cssWorldTransform* object) const {
    return object && m_Object.pGet() == object;
}

bool cssCommandDeployCommando::bRetarget(const cssWorldTransform* from, cssWorldTransform* to, const D3DVECTOR*) {
    if (!from || m_Object.pGet() != from) return false;
    m_Object.vSet(to);
    return true;
}

// True says that this command carries a spot value at all; the value itself may still be -1.
bool cssCommandDeployCommando::bBoardingSpot(int32_t* spot) const {
    *spot = iMarkerRef;
    return true;
}

// Used both for a pod leaving its transport and for a commando leaving its pod. A piece of debris
// cannot be boarded, so there the mission is to extract its artifact.
cssMission* cssCommandDeployCommando::pBoardingMission(cssTransformAI* body, int32_t spot) const {
    cssWorldTransform* object = m_Object.pGet();
    const int kind = object && object->iTransformType == TRANSFORMTYPE_PARTICLE_DEBRIS ? MISSION_EXTRACT_ARTIFACT
                                                                                       : MISSION_BOARD;
    return Behaviour_prNewMission(kind, object, object, cssTargetArg::Int(spot), body);
}

// The pod must have a unit record, which bUpd has checked. The design follows the race of the
// order's body, while the owner is the pod's. An early return leaves the commando flag set.
void cssCommandDeployCommando::vPutOutCommando(cssBodyTransform* pod, cssTransformAI* orderBody) {
    const auto* own = dynamic_cast<const cssBodyTransform*>(orderBody);
    cssUnitType* design = pCommandoDesign(own ? own->iRaceId : -1);
    if (!design) return;
    cssBodyTransform* unit = Players_Units().prLaunchUnit(pod->iOwner, design, pod);
    auto* commando = dynamic_cast<cssCharacter*>(unit);
    if (!commando || commando->iTransformType != TRANSFORMTYPE_CHARACTER) return;
    // The commando and its pod hold each other.
    commando->prParent.vSet(pod);
    if (auto* ship = dynamic_cast<cssShip*>(pod)) ship->prSpecialRef.vSet(commando);
    if (commando->pControl) commando->pControl->bSetSequence(SEQ_FLYING);
    // The commando inherits this command's marker; no new search for a free spot is made.
    if (cssMission* m = pBoardingMission(commando, iMarkerRef)) commando->iAddMission(m);
    // Cleared last, so that only a commando really put out uses up the flag, and a further update
    // puts out nobody.
    pSpecials(pod)[kSpecialCommandoAboard] = 0.0f;
}

// Returns true once a pod has left, which keeps the command running for another update.
bool cssCommandDeployCommando::bSendPod(cssBodyTransform* transport, cssTransformAI* orderBody) {
    int32_t spot = -1;
    // The spot is found before anything is detached, so a pod stays in its bay when every spot is
    // claimed. A target without attack spots yields -1 and can still be boarded.
    if (!Boarding_bFindFreeSpot(transport, dynamic_cast<cssBodyTransform*>(m_Object.pGet()), orderBody, &spot))
        return false;
    cssBodySubSystem* sub = transport->pSubSystem.get();
    if (!sub || !sub->pDetachable) return false;
    const std::vector<cssBodyTransform*> pods = sub->pDetachable->ppDetachAll(transport, -2);
    if (pods.empty()) return false;
    cssBodyTransform* pod = pods.front();
    // Lets the view go over from the transport to the pod.
    Players_Units().vFollowReplacedBody(transport, pod);
    if (cssMission* m = pBoardingMission(pod, spot)) pod->iAddMission(m);
    return true;
}

// Only sending a pod keeps the command alive; putting out a commando does not. A transport with
// three pods and enough free spots returns false three times and true on the fourth update.
bool cssCommandDeployCommando::bUpd(float, cssTransformAI* body, int) {
    bFirstUpd = 0;
    cssWorldTransform* object = m_Object.pGet();
    // The target is checked on each update, as it can be destroyed between two pods.
    if (!object || object->bDestroyed) {
        m_Object.vReset();
        return true;
    }
    bool sent = false;
    for (cssBodyTransform* b : Behaviour_ActingBodies(body)) {
        if (!b || b->bDestroyed) continue;
        const int type = b->iGetUnitType();
        const float* special = pSpecials(b);
        // The test of `special` also covers vPutOutCommando, which writes to the record without
        // checking it.
        if (bIsTroopPod(type) && special && special[kSpecialCommandoAboard] != 0.0f)
            vPutOutCommando(b, body);
        else if (bIsTroopTransport(type) && bSendPod(b, body))
            sent = true;
    }
    // One pod per update: done once an update sends none.
    return !sent;
}

const qel::RecordDescription<cssCommandDeployCommando>& cssCommandDeployCommando::Record() {
    using C = cssCommandDeployCommando;
    static const qel::RecordDescription<C> d = BlankSeparatedRecord<C>(
        1, {HandleReference<C, &C::m_Object>("  Object : "), qel::field<&C::iMarkerRef>("  iMarkerRef : ")});
    return d;
}

void cssCommandDeployCommando::vSave(cssStream& s) const { Record().vDump(*this, s); }

void cssCommandDeployCommando::vLoad(cssStream& s) {
    // A record that cannot be read marks the stream as failed, which is how the caller learns of
    // it.
    if (!Record().bLoad(*this, s)) s.vSetFailed();
}

// --- Artifacts --------------------------------------------------------------------------------------

cssCommandArtifact::cssCommandArtifact(int32_t type, cssWorldTransform* target) : cssCommand(type) {
    m_Target.vSet(target);
}

bool cssCommandArtifact::bRefersTo(const cssWorldTransform* object) const {
    return object && m_Target.pGet() == object;
}

// One layout serves both extraction and drop-off, since neither adds fields of its own.
const qel::RecordDescription<cssCommandArtifact>& cssCommandArtifact::Record() {
    using C = cssCommandArtifact;
    static const qel::RecordDescription<C> d = LeadingTargetRecord<C, &C::m_Target>("  TargetObject : ");
    return d;
}

void cssCommandArtifact::vSave(cssStream& s) const { Record().vDump(*this, s); }

void cssCommandArtifact::vLoad(cssStream& s) {
    if (!Record().bLoad(*this, s)) s.vSetFailed();
}

// Here a missing target is the same as a destroyed one: without a holder there is nothing to
// extract.
bool cssCommandExtractArtifact::bReleaseDeadRefs() {
    const cssWorldTransform* target = m_Target.pGet();
    if (target && !target->bDestroyed) return false;
    m_Target.vReset();
    return true;
}

// Every path returns true, so the command gets a single try whether or not an artifact was taken.
bool cssCommandExtractArtifact::bUpd(float, cssTransformAI* body, int) {
    bFirstUpd = 0;
    if (bReleaseDeadRefs()) return true;
    cssWorldTransform* target = m_Target.pGet();
    int32_t size = -1, type = -1;
    if (!Behaviour_bGetArtifact(target, &size, &type)) return true;
    for (cssBodyTransform* b : Behaviour_ActingBodies(body)) {
        float* special = b && !b->bDestroyed && b->pUnitType ? pSpecials(b) : nullptr;
        if (!special) continue;
        // From a rock with size 3 and type 7, slot 2 becomes 3 and slot 1 becomes 7, and the rock
        // is left with -1 and -1.
        special[kSpecialArtifactSize] = static_cast<float>(size);
        special[kSpecialArtifactType] = static_cast<float>(type);
        vSetArtifact(target, -1, -1);
        // Back to the pod it came from.
        b->iAddMission(Behaviour_prNewMission(MISSION_RETIRE, b->prGetLinkedBody(), cssTargetArg(), cssTargetArg(), b));
        // The holder has one artifact and is now empty, so the other acting bodies must not take
        // from it.
        break;
    }
    return true;
}

bool cssCommandDropOffArtifact::bUpd(float, cssTransformAI* body, int) {
    bFirstUpd = 0;
    // A null target has two meanings. If none was ever set, the artifact goes to the owner's
    // research; if one was set and has gone, the command must end without delivering.
    const bool aimed = m_Target.bWasSet();
    auto* receiver = dynamic_cast<cssBodyTransform*>(m_Target.pGet());
    // A receiver that is gone, or keeps no unit record, takes nothing: the
    // carrier keeps its artifact rather than lose it.
    float* into = receiver && !receiver->bDestroyed ? pSpecials(receiver) : nullptr;
    if (aimed && !into) return true;
    for (cssBodyTransform* b : Behaviour_ActingBodies(body)) {
        float* special = b && !b->bDestroyed ? pSpecials(b) : nullptr;
        // Both values are needed to name a technology, so a body lacking either one is passed
        // over.
        if (!special || special[kSpecialArtifactSize] == -1.0f || special[kSpecialArtifactType] == -1.0f) continue;
        if (into) {
            into[kSpecialArtifactSize] = special[kSpecialArtifactSize];
            into[kSpecialArtifactType] = special[kSpecialArtifactType];
        } else {
            // Credited to each carrying body's own owner, with the float slots turned back into
            // whole numbers.
            Players_Research().vMarkTechnologyFound(b->iOwner, static_cast<int>(special[kSpecialArtifactSize]),
                                                    static_cast<int>(special[kSpecialArtifactType]));
        }
        // Emptied after the handover, so that a later drop-off by this body does not deliver the
        // same artifact again.
        special[kSpecialArtifactSize] = -1.0f;
        special[kSpecialArtifactType] = -1.0f;
    }
    return true;
}
