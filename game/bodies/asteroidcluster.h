// Asteroid clusters (kind 43): a set of debris bodies carried rigidly, each
// at a fixed offset in the cluster's frame, so the whole set turns and
// drifts as one rock field while every piece still collides on its own. The
// cluster's own model is never shown. A cluster may belong to an asteroid
// field (an orbit group), in the group's list of clusters.
#pragma once

#include <cstdint>
#include <vector>

#include "game/bodies/body.h"
#include "game/foundation/installed.h"

class OrbitGroup;
class cssObject;

// The members of clusters are particle debris of the effects, which make
// them: a new piece with the model and unit type at the origin, without an
// owner, kept on the effects' list of cluster members rather than among the
// free debris. The effects install the maker; without one no member is made
// (and a saved cluster with members does not load).
class ClusterMembers {
public:
    virtual ~ClusterMembers() = default;
    virtual cssBody* pMakeMember(const cssBodyModel* model, cssUnitType* unitType) { return nullptr; }
    // The piece leaves the effects' list of cluster members (a cluster let
    // go of it).
    virtual void vReleaseMember(cssBody* member) {}
    // What the debris-field generator gives a piece it makes: the salvage
    // material, and the mark that the piece is kept among the persistent
    // debris.
    virtual void vSetMaterial(cssBody* member, float material) {}
    virtual void vKeepPersistent(cssBody* member) {}
    // The model the dust clouds of a dense debris field take (the first
    // special-effect definition); null without one.
    virtual cssObject* pDustCloudObject() { return nullptr; }
};
inline ClusterMembers& Cluster_Members() { return qel::Installed<ClusterMembers>::get(); }

class cssAsteroidCluster : public cssBody {
public:
    // The members, each with its offset in the cluster's frame; the cluster
    // holds one reference on each.
    struct Member {
        BodyRef<cssBody> prBody;
        D3DVECTOR rOffset{0, 0, 0};
    };
    std::vector<Member> aMembers;

    // Kind 43, no members; with a group the cluster joins its list of
    // clusters. Never shown itself, not clickable.
    cssAsteroidCluster(const cssBodyModel* model, cssUnitType* unitType, const D3DVECTOR& position,
                       OrbitGroup* group);
    ~cssAsteroidCluster() override;

    // Takes a member at an offset (the debris-field generator and tests):
    // the cluster holds a reference on it.
    void vAddMember(cssBody* member, const D3DVECTOR& offset);
    // Whether the body is one of the cluster's members.
    bool bHolds(const cssBodyTransform* body) const;

    // The members follow the cluster (place, previous place and speed from
    // the cluster's spin and drift), the cluster moves, and the living
    // members are tested against every living body the cluster touches. A
    // cluster whose members are all dead destroys itself.
    void vUpd(float dt, D3DMATRIX* frame) override;

    // Version 1: the body record, the group id, "Bodies " and the count,
    // then per member its offset, 1, its model and unit type by name with
    // the category, and the member's own record.
    void vDump(cssStream& s) override;
    void vLoad(cssStream& s) override;
    void vHashState(BodyHash& h) const override;

    // Every cluster of the world, the newest first.
    static std::vector<cssAsteroidCluster*>& ClusterList();
    // The cluster holding the body, or null.
    static cssAsteroidCluster* pHolderOf(const cssBodyTransform* body);
    // The name under which an old saved member model is looked for once
    // more: the last digit d cut off and replaced by d - 3 for a name
    // beginning with "CARG1" and d at least 1, else by (d - 1) / 2 (integer
    // division); empty when the name ends in no digit or the new number
    // would be negative.
    static std::string RenamedModel(const std::string& name);
};
