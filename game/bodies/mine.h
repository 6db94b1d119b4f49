// Mine fields: a mine group (kind 44) is an invisible box with a list of
// places, each of which can hold one mine (kind 24). A mine sits at its
// place and follows the group; an enemy ship or satellite that comes close
// is rammed, and the mine explodes on contact or when it has flown too far.
// A group may ride on a body (an asteroid it was laid around) and dies with
// it; a group with no mine left and nobody laying into it ends itself.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "game/bodies/body.h"
#include "game/foundation/record.h"

class cssMine;
class cssMineGroup;

// One place of a mine field: the mine on it (weak: null when free or once
// the mine is gone) and its offset from the group's centre, in the group's
// frame when the place was made (unturned and unscaled).
struct MinePlace {
    cssHandle<cssMine> mine;
    D3DVECTOR rOffset{0.0f, 0.0f, 0.0f};
    cssMineGroup* pGroup = nullptr;  // the group that owns the place

    cssMine* pMine() const { return mine.pGet(); }
};

class cssMineGroup : public cssBody {
public:
    // The layouts of the field generator: around a body, at a point.
    static constexpr int32_t kPatternAroundBody = 3;
    static constexpr int32_t kPatternAtPoint = 4;
    // What a saved group may hold of places.
    static constexpr int32_t kMaxPlaces = 4096;

    int32_t iGroupId = 0;
    // The places in the order they were made; a mine points at its place,
    // so each stays where it was made until the group lets it go.
    std::vector<std::unique_ptr<MinePlace>> places;
    int32_t iDeploying = 0;
    int32_t iDensity = 0;
    int32_t iIsComplete = 0;
    int32_t iPattern = 0;
    float fMinX = 0.0f, fMaxX = 0.0f, fMinY = 0.0f, fMaxY = 0.0f, fMinZ = 0.0f, fMaxz = 0.0f;
    D3DVECTOR rOffset{0.0f, 0.0f, 0.0f};
    BodyRef<cssBodyTransform> prAttached;

    // A group at the position without an owner, facing +Z, on the group
    // list; no places, counters, box or attachment.
    cssMineGroup(const cssBodyModel* model, cssUnitType* unitType, const D3DVECTOR& position);
    // The same with the shared marker model, no unit type, at the origin.
    cssMineGroup();
    ~cssMineGroup() override;

    // A place at the point (world coordinates), at the tail of the list.
    MinePlace* pAddPlace(const D3DVECTOR& point);
    // A mine on the first free place, laid by the body (or none): false
    // when every place is taken.
    bool bAddMine(const cssBodyModel* model, cssUnitType* unitType, float x, float y, float z,
                  cssBodyTransform* layer);
    // A mine on every free place: at the place's offset divided by the
    // group's scale when relative, else at the group's position.
    void vFill(const cssBodyModel* model, cssUnitType* unitType, bool relative);
    // Rides on the body (null: none): the offset is the group's centre in
    // the body's frame now.
    void vAttachTo(cssBodyTransform* body);
    // The field generator's layout of the places: the group is centred in
    // its box and scaled to it, and the places are made by pattern and
    // density (around a body: `density` rings about the centre in the box's
    // X-Z plane, ring k of 4k places at k / (density + 1) of the box; at a
    // point: a grid of density places along each axis). The places made
    // before stay.
    void vLayOutPlaces();
    // The number of places that hold a living mine.
    int iMineCount() const;

    // Follows its body, moves, keeps the mines at home in place and pairs
    // them with the bodies the group touches; an empty group nobody lays
    // into ends itself.
    void vUpd(float dt, D3DMATRIX* frame) override;
    void vOnDestroy() override;
    // A group is never drawn.
    void vAddToRenderList(cssScene*, cssCamera*) override {}

    // Version 1: the body record, the id, the counters and the box, the
    // offset, then the places, each with its mine's record. The references
    // (version 1): the body's, the attached body, then each place's mine
    // and its own references.
    void vDump(cssStream& s) override;
    void vLoad(cssStream& s) override;
    void vSaveReferences(cssStream& s) const override;
    void vLoadReferences(cssStream& s) override;
    void vHashState(BodyHash& h) const override;

    // Every group, the newest first.
    static std::vector<cssMineGroup*>& GroupList();
    // The group whose mines the body is one of (its place's group), or null.
    static cssMineGroup* pHolderOf(const cssBodyTransform* body);
    // The first group of the list, not destroyed, whose box holds the point
    // strictly inside on every axis; null when none.
    static cssMineGroup* pGroupAround(const D3DVECTOR& point);
    // The first group of the list, not destroyed, that rides on the body;
    // null when none.
    static cssMineGroup* pGroupOn(const cssWorldTransform* body);
    static int32_t iGroupCounter;

private:
    friend class cssMine;
    // The field's mines stand together just ahead of it in the list of all
    // bodies, the mine of the last place first: where a field that loads
    // makes them again, so a laid mine keeps its place across a save.
    void vGatherMines();
    void vDropPlaces();
    void vLeaveList();
};

class cssMine : public cssBody {
public:
    // The range of a ramming mine whose unit type names none.
    static constexpr float kDefaultMaxDistance = 10000.0f;

    int32_t iMineId = 0;
    float fTravelledDistance = 0.0f;
    float fMaxDistance = kDefaultMaxDistance;
    int32_t iIsStarted = 0;
    int32_t iIsMoved = 0;
    float fBonus = 1.0f;
    BodyRef<cssMineGroup> prGroup;
    MinePlace* pPlace = nullptr;
    BodyRef<cssBodyTransform> prTarget;

    // A mine of the owner at the position. With a place it belongs to the
    // place's group and heads for the place (first out of the laying body
    // when there is one); without one it stands alone.
    cssMine(const cssBodyModel* model, cssUnitType* unitType, int owner, const D3DVECTOR& position, MinePlace* place,
            cssBodyTransform* layer);
    ~cssMine() override;

    cssMineGroup* pGroup() const { return prGroup.get(); }
    // The command the mine runs now (the first command of its current
    // order); null while it idles at home.
    cssCommand* pCurrentCommand() const;
    // Where the mine's place is now: the group's position plus its turned
    // place offset; false for a mine without place or group.
    bool bHome(D3DVECTOR* out) const;
    // The damage of the mine's blast: the energy of the first mine weapon
    // of its unit type (100 without one) times the bonus; half of it when
    // the mine flew past its range.
    float fBlastDamage(bool outOfRange) const;

    void vUpd(float dt, D3DMATRIX* frame) override;
    void vOnDestroy() override;
    // Mines do not animate.
    void vUpdAliases(float) override {}

    // Version 1: the body record, then "iMineId: ", "fTravelledDistance: ",
    // "fMaxDistance: ", "iIsStarted: ", "iIsMoved: ", "fBonus: ". The
    // references (version 1): the body's, then "prTarget: ".
    void vDump(cssStream& s) override;
    void vLoad(cssStream& s) override;
    void vSaveReferences(cssStream& s) const override;
    void vLoadReferences(cssStream& s) override;
    void vHashState(BodyHash& h) const override;
    static const qel::RecordDescription<cssMine>& Record();

    // Every mine, the newest first.
    static std::vector<cssMine*>& MineList();
    static int32_t iMineCounter;

private:
    friend class cssMineGroup;
    // Heads back for the place (the move command's target relative to the
    // group, its reached flag cleared).
    void vHeadHome(int flags);
    // Goes up (the blast as big as its damage); the ship it went off
    // against, if any, takes the damage from the blast.
    void vExplode(float damage, const D3DVECTOR& offset, cssBodyTransform* against);
    void vTakeTarget(cssBodyTransform* target);
    bool bIsCandidate(const cssBodyTransform* body, float d2, float best) const;
};

// The marker model every mine group carries: the effect objects' "Scanner"
// object 2 (the zones' sphere), or a sphere of radius 1 without effects.
const cssBodyModel* MineGroup_pSharedModel();
// The mine model of the weapon definitions ("Mine" object 0), and the unit
// type of that model for a race (the category of the race: 0 for race 0,
// else 1, as the unit tables keep them); null when none.
const cssBodyModel* Mine_pSharedModel();
cssUnitType* Mine_pUnitTypeForRace(int race);
