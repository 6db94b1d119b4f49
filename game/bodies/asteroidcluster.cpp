/*
 * Moves a set of bodies as one rigid body and keeps, saves and reloads that set. The cluster
 * itself is not drawn: each update places the members from its own position and rotation, then
 * passes its contacts down to the debris pieces, which are tested one by one. Members and cluster
 * end together, since deleting the cluster destroys its members and an update that finds no live
 * member destroys the cluster. The constructor, destructor and load keep the global list and the
 * orbit group's list in step with the clusters. Saving and loading share one record description,
 * and a load replaces the members only after they have been read.
 */
#include "game/bodies/asteroidcluster.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

#include "game/bodies/bodykinds.h"
#include "game/bodies/bodyworld.h"
#include "game/bodies/orbitgroup.h"
#include "game/bodies/servers.h"
#include "game/foundation/qelerror.h"
#include "game/foundation/record.h"
#include "game/foundation/vecmath.h"
#include "game/scene/motion/movejournal.h"
#include "game/shell/config/settings.h"
#include "game/tables/tables.h"
#include "platform/base/strings.h"

namespace {
constexpr int kClusterVersion = 1;
// What a saved cluster may hold.
constexpr int32_t kMaxClusterMembers = 1 << 16;
// The model a member whose own model is gone is read with, so that its
// record is passed over.
constexpr const char* kStandInMemberModel = "LFGT1X1";
}  // namespace

// The list holds plain pointers and owns nothing: the constructor enters a cluster and the
// destructor takes it out. As a function-local static it is built at the first call.
std::vector<cssAsteroidCluster*>& cssAsteroidCluster::ClusterList() {
    static std::vector<cssAsteroidCluster*> list;
    return list;
}

// Only particle debris is looked up; any other kind, and null, gives null without a search. The
// first cluster that holds the body wins, and newer clusters stand first.
cssAsteroidCluster* cssAsteroidCluster::pHolderOf(const cssBodyTransform* body) {
    if (!body || body->iTransformType != TRANSFORMTYPE_PARTICLE_DEBRIS) return nullptr;
    for (cssAsteroidCluster* c : ClusterList())
        if (c->bHolds(body)) return c;
    return nullptr;
}

cssAsteroidCluster::cssAsteroidCluster(const cssBodyModel* model, cssUnitType* unitType, const D3DVECTOR& position,
                                       OrbitGroup* group)
    : cssBody(model, unitType, -1, 1, position, position + D3DVECTOR(0, 0, 1)) {
    iTransformType = TRANSFORMTYPE_ASTEROIDCLUSTER;
    bIsClickable = 0;
    iOrbitGroupId = -1;
    // Without a group the id stays -1. With one, the group's list and the id must both be set,
    // because the destructor and the load find the group by its id.
    if (group) {
        group->clusters.push_back(this);
        iOrbitGroupId = group->iId;
    }
    // Only the members are drawn: the switch is set as it stands, without
    // what showing or hiding a body does to its carried bodies.
    iDisplayFlag = 0;
    ClusterList().insert(ClusterList().begin(), this);
}

cssAsteroidCluster::~cssAsteroidCluster() {
    for (Member& m : aMembers) {
        // The pointer is taken out before the reference is cleared, since the destroy call still
        // needs it. Members that are already destroyed are not destroyed twice.
        cssBody* body = m.prBody.get();
        m.prBody.vSet(nullptr);
        if (body && !body->bDestroyed) body->bDestroy(false);
    }
    aMembers.clear();
    auto& list = ClusterList();
    auto it = std::find(list.begin(), list.end(), this);
    if (it != list.end()) {
        list.erase(it);
        StuffOut("Asteroid cluster removed: owner = %d, ID = %d", iOwner, iIdentity);
    }
    OrbitGroup_vLeave(iOrbitGroupId, this);
}

// The offset is in the cluster's own frame, before rotation. The member is not moved here; the
// next update puts it in place. A null member is ignored, and a member added twice gets two
// entries.
void cssAsteroidCluster::vAddMember(cssBody* member, const D3DVECTOR& offset) {
    if (!member) return;
    Member m;
    m.prBody.vSet(member);
    m.rOffset = offset;
    aMembers.push_back(std::move(m));
}

// Expects a body that is not null, because an entry whose body has gone compares equal to null;
// pHolderOf turns null away beforehand.
bool cssAsteroidCluster::bHolds(const cssBodyTransform* body) const {
    for (const Member& m : aMembers)
        if (m.prBody.get() == body) return true;
    return false;
}

void cssAsteroidCluster::vUpd(float dt, D3DMATRIX*) {
    // With asteroids switched off in the settings the whole update is skipped, so members stay
    // where they are and an empty cluster is not removed.
    if (!g_Settings.Bodies.flag_asteroids || bDestroyed) return;
    bool populated = false;
    for (Member& m : aMembers) {
        cssBody* member = m.prBody.get();
        if (!member) continue;
        D3DVECTOR at;
        // World place = rotated offset + cluster position. An unrotated cluster at (500, 0, 0)
        // puts a member with offset (0, 0, 40) at (500, 0, 40).
        vRotateVector(*this, at, m.rOffset);
        at = at + TranslationVector;
        vSetPosition(*member, at);
        // The old position is set to the new one too, so the member's own update starts without a
        // step left over from this placement.
        member->rPositionOld = at;
        member->vUpdTranslationMatrix();
        // The qualified call runs the base update even if the member's class overrides it. The
        // world matrix is rebuilt afterwards.
        member->cssBody::vUpd(dt, nullptr);
        member->vUpdWorldMatrix();
        // The point of a turning frame moves with the frame's spin and drift.
        D3DVECTOR spun, swept;
        // Spin and offset are both in the cluster's frame, so their cross product is rotated into
        // the world before the drift is added. A spin of 0.002 about y and an offset of 100 along
        // x give a speed of 0.2 on top of the drift.
        rCrossProduct(spun, rRotationSpeed, m.rOffset);
        vRotateVector(*this, swept, spun);
        member->rTranslationSpeed = swept + rTranslationSpeed;
        if (!member->bDestroyed) populated = true;
    }
    // Members that are gone or destroyed do not count, so a cluster that never received a member
    // also ends at its first update.
    if (!populated) {
        bDestroy(false);
        return;
    }
    cssBody::vUpd(dt, nullptr);
    // Each body the cluster touches meets the pieces themselves. The pieces
    // are taken first: a test may change what they touch.
    std::vector<cssBody*> pieces;
    for (Member& m : aMembers) {
        cssBody* member = m.prBody.get();
        if (member && !member->bDestroyed && member->iTransformType == TRANSFORMTYPE_PARTICLE_DEBRIS)
            pieces.push_back(member);
    }
    // The contact list is copied before the tests, and both sides are checked again inside the
    // loops because an earlier pair may have destroyed either one.
    std::vector<cssWorldTransform*> touched;
    for (stcContact* c = pContacts; c; c = c->pNext)
        if (c->prOther && !c->prOther->bDestroyed) touched.push_back(c->prOther);
    for (cssWorldTransform* other : touched) {
        if (other->bDestroyed) continue;
        const bool beam = other->iTransformType == TRANSFORMTYPE_BEAM;
        for (cssBody* piece : pieces) {
            // Pieces of size class 0 are tested against beams only; other bodies pass them by.
            if (piece->bDestroyed || (!beam && piece->iGetSizeClass() == 0)) continue;
            piece->vResetContacts();
            Body_PairTests().bTestPair(piece, other);
        }
    }
    vUpdWorldMatrix();
}

// Maps the last digit d to a new one: d - 3 for names starting with CARG1 in either case,
// otherwise (d - 1) / 2. So CARG17 becomes CARG14 and LFGT1X5 becomes LFGT1X2. CARG12 would give
// -1 and returns an empty string, as does a name without a final digit. A final 0 stays 0, since
// the division truncates.
std::string cssAsteroidCluster::RenamedModel(const std::string& name) {
    if (name.empty() || !std::isdigit(static_cast<unsigned char>(name.back()))) return {};
    const int d = name.back() - '0';
    const bool cargo = name.size() >= 5 && qel::strnicmp(name.c_str(), "CARG1", 5) == 0;
    const int number = cargo && d >= 1 ? d - 3 : (d - 1) / 2;
    if (number < 0) return {};
    return name.substr(0, name.size() - 1) + std::to_string(number);
}

// --- The record ---------------------------------------------------------------------------------------

namespace {
using C = cssAsteroidCluster;

// The members as read: made, each with its own record read, but not yet
// the cluster's. A read that is refused, or never taken, destroys them.
struct MembersRead {
    std::vector<C::Member> kept;
    MembersRead() = default;
    // A copy would destroy the same bodies a second time, so copying is ruled out.
    MembersRead(const MembersRead&) = delete;
    MembersRead& operator=(const MembersRead&) = delete;
    ~MembersRead() {
        for (C::Member& m : kept) {
            cssBody* body = m.prBody.get();
            m.prBody.vSet(nullptr);
            if (body && !body->bDestroyed) body->bDestroy(false);
        }
    }
};

void vDumpMembers(const C& c, cssStream& s) {
    // The count goes ahead of the entries, so entries without a body are filtered out first;
    // otherwise the reader would expect more members than follow.
    std::vector<const C::Member*> live;
    for (const C::Member& m : c.aMembers)
        if (m.prBody.get()) live.push_back(&m);
    s << "Bodies " << static_cast<int32_t>(live.size()) << "\n";
    for (const C::Member* m : live) {
        cssBody* body = m->prBody.get();
        s << "Offset " << m->rOffset << "\n";
        s << " " << int32_t{1} << " ";
        // Each name framed by a blank on either side, the type's category
        // (0 without a type) likewise.
        const cssUnitType* type = body->pUnitType;
        s << " ";
        s.vWriteQuoted(body->model.name.c_str());
        s << " ";
        s << " ";
        s.vWriteQuoted(type ? type->acName : "NONE");
        s << " ";
        s << " " << (type ? type->iCategory : int32_t{0}) << " ";
        body->vDump(s);
    }
}

// The member's model: by its name, else once more under the name an older
// numbering gave it; null when neither is found.
const cssBodyModel* pMemberModel(const char* name) {
    if (const cssBodyModel* m = Body_ModelNames().pFindModelByName(name)) return m;
    const std::string renamed = C::RenamedModel(name);
    return renamed.empty() ? nullptr : Body_ModelNames().pFindModelByName(renamed.c_str());
}

bool bReadMembers(const C&, cssStream& s, int, MembersRead& out) {
    int32_t n = -1;
    if (!qel::bReadRecordLabel(s, "Bodies ")) return false;
    s >> n;
    // The range is checked only on a number that was really read, so an earlier stream failure
    // keeps its own message.
    if (!s.bFailed() && (n < 0 || n > kMaxClusterMembers))
        s.vFail("the count of cluster members %d is out of range (0 to %d)", n, kMaxClusterMembers);
    if (s.bFailed()) return false;
    for (int32_t i = 0; i < n; ++i) {
        D3DVECTOR offset;
        int32_t flag = -1;
        if (!qel::bReadRecordLabel(s, "Offset ")) return false;
        s >> offset >> flag;
        if (!s.bFailed() && flag != 0 && flag != 1) s.vFail("the flag %d of cluster member %d is not 0 or 1", flag, i);
        if (s.bFailed()) return false;
        const cssBodyModel* model = nullptr;
        cssUnitType* unitType = nullptr;
        // Flag 0 means no names follow. The model then stays null, and the member's record is read
        // and dropped like that of a member whose model is unknown, so fewer than n members may be
        // kept.
        if (flag == 1) {
            char modelName[64] = "", typeName[64] = "";
            int32_t category = 0;
            s.bReadText(modelName, sizeof modelName);
            s.bReadText(typeName, sizeof typeName);
            s >> category;
            if (s.bFailed()) return false;
            model = pMemberModel(modelName);
            if (model && std::strcmp(typeName, "NONE") != 0) unitType = pGetUnitTypeByName(typeName, category);
        }
        // A member without a model still has its record read, by a piece
        // that goes at once, so that the stream stays in step.
        const cssBodyModel* reader = model ? model : Body_ModelNames().pFindModelByName(kStandInMemberModel);
        cssBody* member = Cluster_Members().pMakeMember(reader, model ? unitType : nullptr);
        if (!member) {
            s.vFail("cluster member %d cannot be made (no maker of particle debris)", i);
            return false;
        }
        member->iOwner = -1;
        member->vLoad(s);
        // The new body belongs to nobody yet, so it is released and destroyed here on both paths.
        // A failed stream ends the read, while a missing model only skips this member.
        if (s.bFailed() || !model) {
            Cluster_Members().vReleaseMember(member);
            member->bDestroy(false);
            if (s.bFailed()) return false;
            continue;
        }
        C::Member m;
        m.prBody.vSet(member);
        m.rOffset = offset;
        out.kept.push_back(std::move(m));
    }
    return true;
}

// The old members are destroyed before the new ones move in. Clearing the read list leaves its
// destructor nothing to destroy.
void vTakeMembers(C& c, MembersRead& read) {
    for (C::Member& m : c.aMembers) {
        cssBody* body = m.prBody.get();
        m.prBody.vSet(nullptr);
        if (body && !body->bDestroyed) body->bDestroy(false);
    }
    c.aMembers = std::move(read.kept);
    read.kept.clear();
}

// The order here is the order in the stream: base body, orbit group id, members. Changing it
// changes the saved format.
const qel::RecordDescription<C>& ClusterRecord() {
    static const qel::RecordDescription<C> record(
        kClusterVersion, heldBaseRecord<C, cssBody>(),
        {qel::field<&C::iOrbitGroupId, C>("", qel::kRecordEndsLine),
         qel::held<C, MembersRead>(&vDumpMembers, &bReadMembers, &vTakeMembers)});
    return record;
}
}  // namespace

void cssAsteroidCluster::vDump(cssStream& s) { ClusterRecord().vDump(*this, s); }

void cssAsteroidCluster::vLoad(cssStream& s) {
    // Loading overwrites the group id, so the old one is kept to find the list to leave. With
    // group 3 before and 5 in the record, the cluster leaves 3 and joins 5; with the same id it
    // stays, and the search prevents a second entry. A failed load returns before either list is
    // touched.
    const int32_t groupBefore = iOrbitGroupId;
    if (!ClusterRecord().bLoad(*this, s)) {
        s.vSetFailed();
        return;
    }
    iOwner = -1;
    if (groupBefore != iOrbitGroupId)
        if (OrbitGroup* g = pFindOrbitGroup(groupBefore))
            g->clusters.erase(std::remove(g->clusters.begin(), g->clusters.end(), this), g->clusters.end());
    if (OrbitGroup* g = pFindOrbitGroup(iOrbitGroupId))
        if (std::find(g->clusters.begin(), g->clusters.end(), this) == g->clusters.end()) g->clusters.push_back(this);
}

void cssAsteroidCluster::vHashState(BodyHash& h) const {
    cssBody::vHashState(h);
    h.vInt(iOrbitGroupId);
    h.vInt(static_cast<int32_t>(aMembers.size()));
    for (const Member& m : aMembers) {
        const cssBody* body = m.prBody.get();
        // An entry without a body is hashed as -1 rather than skipped, so it still counts in the
        // size and order of the members.
        h.vInt(body ? body->iBodyTransformId : -1);
        h.vFloat(m.rOffset.x);
        h.vFloat(m.rOffset.y);
        h.vFloat(m.rOffset.z);
    }
}
