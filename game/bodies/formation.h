// Formations: the catalogue of slot shapes, the formation body that moves a
// group of bodies as one shape, and the fixed formation whose members keep
// the slot they joined on (carriers' docking and parking groups).
//
// A member holds a belong mission whose orbit command keeps it on its slot
// relative to the formation; the formation moves, the members follow. The
// orbit command belongs to the unit behaviour: the formation reaches it
// through cssSlotKeeper.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "game/bodies/bodies.h"
#include "game/bodies/body.h"
#include "game/foundation/installed.h"
#include "game/foundation/record.h"

// --- Definitions ----------------------------------------------------------------------------------

enum FormationId : int32_t {
    FORMATION_NONE = 0,
    FORMATION_ARROW,
    FORMATION_ARROW_CENTERED,
    FORMATION_X,
    FORMATION_X_CENTERED,
    FORMATION_DIAMOND,
    FORMATION_DIAMOND_CENTERED,
    FORMATION_CUBIC,
    FORMATION_CUBIC_CENTERED,
    FORMATION_STAR_CENTERED,
    FORMATION_LINE_CENTERED,
    FORMATION_LINE_BACK,
    FORMATION_LINE_FRONT,
    FORMATION_LINE_LEFT,
    FORMATION_LINE_RIGHT,
    FORMATION_LINE_UP,
    FORMATION_LINE_DOWN,
    FORMATION_FLAT_STAR,
    FORMATION_FLAT_STAR_CENTERED,
    FORMATION_FLAT_STARHOR,
    FORMATION_FLAT_STARHOR_CENTERED,
    FORMATION_FLAT_OCTOGON,
    FORMATION_FLAT_OCTOGON_CENTERED,
    FORMATION_TOWING_LINE,
    FORMATION_ESCORT,
    FORMATION_WEDGE,
    FORMATION_TILTED_X,
    FORMATION_PRONG,
    FORMATION_TILTED_STAR,
    FORMATION_CUSTOM1,
    FORMATION_CUSTOM2,
    FORMATION_COUNT
};

// One row of the static table: specials count, slot list, name.
struct FormationTableRow {
    int32_t iSpecials = 0;
    std::vector<const D3DVECTOR*> slots;  // shared program-wide vectors (the custom rows own theirs)
    const char* pcName = nullptr;
};
// The static table, filled before the program's main entry; the scenario
// header and the formation editor write its two custom rows.
std::vector<FormationTableRow>& FormationTable();

// The two custom rows (id 29 or 30): `count` of the twelve vectors in use and
// the specials count. False, with a message in `error`, for another id, a
// count outside 1..12, a specials count outside 0..count, or a row whose
// specials equal its slots (a member beyond the last slot would have no
// repeating slot); the row is then unchanged.
constexpr int kCustomFormationSlots = 12;
bool bSetCustomFormation(int id, const D3DVECTOR (&vectors)[kCustomFormationSlots], int count, int specials,
                         std::string* error = nullptr);
// The custom rows back to twelve zero vectors without specials (a new scenario).
void vResetCustomFormations();
// A custom row as the scenario header holds it: its label ("Formation One:"
// or "Formation Two:"), the twelve vectors, the specials count and the
// number of vectors in use. Reading checks the row as bSetCustomFormation
// does and leaves the row unchanged (false, with a message) when it is refused.
void vWriteCustomFormation(cssStream& s, int id);
// The same form from the given values, unchecked (the reader checks them):
// what a tool writes into a header, a refused row included.
void vWriteCustomFormationRow(cssStream& s, int id, const D3DVECTOR (&vectors)[kCustomFormationSlots], int count,
                              int specials);
bool bReadCustomFormation(cssStream& s, int id, std::string* error = nullptr);

// One definition of the running scene (a copy of a table row).
struct stcFormation {
    int32_t iFormation = 0;
    std::string pcName;
    int32_t iSlots = 0;
    int32_t iSpecials = 0;
    std::vector<D3DVECTOR> prSlots;

    stcFormation(int id, int specials, const char* name, const std::vector<const D3DVECTOR*>& slots);
    // A row without slots or with fewer slots than specials.
    bool bErroneous() const { return iSlots == 0 || iSlots < iSpecials; }
};

// The definitions of the running scene, head first (id 30 down to id 0).
std::vector<stcFormation>& FormationDefinitions();
// The definition of an id (clamped as the formations clamp it); built from
// the table when the scene has none yet.
const stcFormation& FormationDefinition(int id);
// An id from outside: below 0 becomes 30, above 30 becomes 0.
int iClampFormationId(int id);
// The slot of member index i on a row of n slots and p specials, and the
// ring it stands on (1 for the first).
int iFormationSlotOf(int i, int n, int p);
int iFormationRingOf(int i, int n, int p);

// --- The slot seam -------------------------------------------------------------------------------

// The slot of a member: a direction from the formation's centre (as the
// angles that turn +Z towards it) and a distance. With bRotating the slot
// turns with the formation; otherwise its direction keeps world axes.
struct stcSlotTemplate {
    D3DVECTOR rAngles{0.0f, 0.0f, 0.0f};
    float fDistance = 0.0f;
    int32_t bRotating = 1;
    int32_t bPlaceAtOnce = 0;
    int32_t bKeepDistance = 1;
    // The offset from the formation's centre in the formation's frame.
    D3DVECTOR rOffset() const;
};

// What a member's belong (orbit) command offers its formation.
class cssSlotKeeper {
public:
    virtual ~cssSlotKeeper() = default;
    virtual void vInitSlot(const stcSlotTemplate& slot, cssTransformAI* body, cssWorldTransform* formation) = 0;
    virtual const stcSlotTemplate& Slot() const = 0;
    virtual void vSetSnapped(int32_t snapped) = 0;
    // The slot scale values (the place offset a docked member snaps to).
    virtual void vSetSlotScale(const D3DVECTOR& scale) = 0;
    virtual D3DVECTOR rGetSlotScale() const = 0;
    // Where the slot will stand after the member's next orbit step (the
    // formation's position plus the advanced offset, turned with the
    // formation when the slot turns with it); the orbit itself is not moved.
    virtual D3DVECTOR rSlotPointAfterStep(float dt) const = 0;
};

// What the formations ask of the unit behaviour's commands (the behaviour
// installs it): the living targets of an attack command.
class FormationCommandView {
public:
    virtual ~FormationCommandView() = default;
    // Writes at most `max` targets; 0 for a command that attacks nothing.
    virtual int iAttackTargets(const cssCommand& command, cssBodyTransform** out, int max) { return 0; }
    // The target body and offset of a move command (the offset in the
    // target's frame); false for a command without both.
    virtual bool bMoveTargetOffset(const cssCommand& command, cssWorldTransform** target, D3DVECTOR* offset) {
        return false;
    }
    // A towed body left at its goal keeps it: its reach command takes the
    // offset in the target's frame and holds the place for good.
    virtual void vHoldAtOffset(cssCommand& command, const D3DVECTOR& offset) {}
};
inline FormationCommandView& Formation_CommandView() { return qel::Installed<FormationCommandView>::get(); }

// --- The formation body --------------------------------------------------------------------------

class cssFormation : public cssBodyTransform {
public:
    int32_t iFormationId = 0;
    int32_t iFormationUsage = 3;
    int32_t iFormationUsageType = 1;
    int32_t iFormation = 0;
    int32_t iFormationSpecials = 0;
    float fRadiusFactor = 2.0f;
    int32_t bIsSnapped = 0;
    D3DVECTOR rPosMean{0.0f, 0.0f, 0.0f};
    D3DVECTOR rDirMean{0.0f, 0.0f, 0.0f};
    int32_t iJoiningCount = 0;
    int32_t bIsDoneWithRanking = 0;
    float fFormRadiusMax = 0.0f;
    int32_t bEnemyNear = 0;
    int32_t bTurning = 0;
    int32_t iSlowTicks = 0;
    int32_t bWaitForJoiners = 1;
    // Where the group stands as its tick begins: an attack that holds the
    // group keeps it there (set every tick, so not saved).
    D3DVECTOR rAnchorPosition{0.0f, 0.0f, 0.0f};
    // Set by the owner when it splits mixed groups and sends them to
    // re-form; an attack taken up by the group clears it.
    int32_t bReForm = 0;
    // While set, members that leave are also kept in OldMembers (called back
    // once the attack is over). The saved records have no place for it: the
    // one who sets it (the player's own groups) sets it again; the former
    // members it kept are saved with OldMembers and still come back.
    int32_t bKeepMembers = 0;
    // Set on a formation the owner has sent against targets in groups. The
    // saved records have no place for it: what it stands for, an attack the
    // owner handed out that the group does not split again, is marked on the
    // attack mission itself and saved with it.
    int32_t bGroupAttack = 0;
    // Set by vSetColocate. The saved records have no place for it: the
    // members' belong kinds it chose are saved with their queues, and the
    // glide that set it clears it when it ends.
    int32_t bColocate = 0;
    // Lists of bodies; a hole is null. Present only while joining bodies gather.
    bool bHasGathering = false;
    std::vector<cssBodyTransform*> gathering;
    std::vector<cssBodyTransform*> ranked;
    std::vector<BodyRef<cssBodyTransform>> referenced;
    std::vector<BodyRef<cssBodyTransform>> OldMembers;
    // The rows of the binded shield and the formation generator (owned).
    std::unique_ptr<cssDefenseStats> pBindedShieldRow;
    std::unique_ptr<cssPowerPlantStats> pGeneratorRow;
    // Read by vLoadDynStats, put back by bLoadMembers (null when none was saved).
    std::unique_ptr<cssDefenseDynamicStats> pLoadedShield;
    std::unique_ptr<cssPowerPlantDynamicStats> pLoadedCharge;

    // (owner, shape id, position, the point it faces, bodies, snapped).
    cssFormation(int owner, int shape, const D3DVECTOR& position, const D3DVECTOR& facing,
                 const std::vector<cssBodyTransform*>& bodies, int snapped);
    // The same, with a new ship of each unit type as the bodies (made at the
    // formation's place, facing the same point) when the transform type is
    // a ship's; null entries are skipped. Other transform types make no body.
    cssFormation(int owner, int shape, const D3DVECTOR& position, const D3DVECTOR& facing,
                 const std::vector<cssUnitType*>& unitTypes, int transformType, int snapped);
    // The loader's form: no name drawn, no member; the records follow.
    explicit cssFormation(int owner);
    ~cssFormation() override;

    void vOnDestroy() override;

    static std::vector<cssFormation*>& AllFormations();
    static int32_t iFormationCounter;

    // Membership. A formation never joins itself, one of its parents or a
    // formation among its own members (the chain would close on itself):
    // such an add or join is reported and refused.
    virtual bool bAddMember(cssBodyTransform* body, int index = -1);
    bool bClosesLoop(const cssBodyTransform* body) const;
    bool bAddMemberWithPriority(cssBodyTransform* body, int index, int32_t priority);
    virtual int iDropMember(cssBodyTransform* body);
    virtual bool bRemoveMember(cssBodyTransform* body);
    void vSetMembers(const std::vector<cssBodyTransform*>& bodies);
    // A body on its way in: it stands once in the joining list (the
    // formation holds a reference on it) and the formation becomes its parent.
    void vTakeJoiner(cssBodyTransform* body);

    // Queries.
    bool bIsKind(int kind, int state) const {
        return iFormationUsage == kind && (state < 0 || iFormationUsageType == state);
    }
    int32_t iGetFormationUsage() const override { return iFormationUsage; }
    int32_t iGetFormationUsageType() const override { return iFormationUsageType; }
    const std::vector<cssBodyTransform*>& pGetMembers() const { return members; }
    int iMemberCount() const { return static_cast<int>(members.size()); }
    cssBodyTransform* pGetMember(int i) const {
        return i >= 0 && i < iMemberCount() ? members[static_cast<size_t>(i)] : nullptr;
    }
    cssBodyTransform* pGetMemberAt(int i) override { return pGetMember(i); }
    int iGetMemberIndex(const cssBodyTransform* body) const;
    cssBodyTransform* pFindMemberById(int32_t id) const;
    const char* pGetFormationName() const;
    // The members, member formations descended into, written into `out` from
    // `start` on (at most n - 1 entries, then a null); the count written up
    // to there (start plus the entries).
    int iGetAllMembers(cssBodyTransform** out, int n, int start) const;
    // The distinct bodies of the formation, member formations descended into
    // with the room left and holes skipped, written into `out` (at most n);
    // the count written.
    int iGetUniqueBodies(cssBodyTransform** out, int n) const;
    // The largest range of the members' first / second sensor (member
    // formations descended into); 0 for none.
    float fGetMaxSensorRange() const;
    float fGetMaxSensor2Range() const;
    // The belong mission, order and orbit command of a member towards this
    // formation (null when none).
    cssMission* pGetMemberMission(cssBodyTransform* body) const;
    cssOrder* pGetMemberOrder(cssBodyTransform* body) const;
    cssCommand* pGetBelongCommand(cssBodyTransform* body) const;
    cssSlotKeeper* pGetSlotKeeper(cssBodyTransform* body) const;
    // The slot distance of a member (its belong command's), 0 when none.
    float fGetSlotDistance(cssBodyTransform* body) const;
    void vSetSnapped(int32_t snapped);
    // Colocated, the members stand exactly on their places in the
    // formation's frame and take its attitude (their belong missions, orders
    // and commands become the snapped-position-and-facing kinds); released,
    // they keep snapping to their places but turn freely (the
    // snapped-position kinds). A formation that glides through a carrier's
    // door is colocated for the glide.
    void vSetColocate(int32_t on);
    // One member stands exactly on its place and takes the formation's
    // attitude (on), or keeps snapping to its place turning freely (off).
    void vColocateMember(cssBodyTransform* member, int32_t on);
    // Every member's slot scale values become (x, y, z) divided by the
    // formation's scale, plus with `keepOffset` the member's present offset
    // from the formation divided the same way. Nothing while dead.
    void vScaleSlots(float x, float y, float z, int keepOffset);
    void vUpdateMeans();
    void vUpdateSize();
    // The size: the uniform scale, which is also the formation's radius.
    void vSetFormationSize(float size);

    // Laying out.
    virtual void vSetSlots(int mode);
    virtual void vSetFormationById(int id, int mode);
    virtual void vUpdateSpeeds();
    virtual float fGetRadiusMaxWith(cssBodyTransform* body);
    // The same for a body not built yet: a model scaled by (sx, sy, sz)
    // at the position.
    virtual float fGetRadiusMaxWith(const cssBodyModel& model, float sx, float sy, float sz,
                                    const D3DVECTOR& position);
    // The slot positions bodies would take (null entries stay null), in the
    // formation's frame, turned by the formation with `rotate`;
    // fFormRadiusMax is set. Empty for FORMATION_NONE.
    std::vector<D3DVECTOR> BuildSlotPositions(const std::vector<cssBodyTransform*>& bodies, bool rotate);
    void vRankMembers();

    // The binded shield: when a member's shield is bindable, the formation
    // carries one shield and one generator made of its members' (their sums
    // and means), which replaces the members' own shields.
    void vBindShields();
    void vUpdShield(float dt);
    // Damage and forwarding.
    bool bSpreadDamage(float amount, cssBodyTransform* attacker);
    bool bHasWeaponKind(int kind) const;
    bool bGetRangeBand(int kind, float* minimum, float* maximum) const;
    void vFire(int mount, cssBodyTransform* target, int kind);
    void iFireAll(cssBodyTransform* target, int kind);
    void vStopBeam(int mount);
    void iStopAllBeams();
    void vSetMountActive(int mount, int active);
    void iSetAllMountsActive(int active);
    bool bSetMountTarget(int mount, cssBodyTransform* target);
    bool bSetAllMountTargets(cssBodyTransform* target);
    void vFireAtContact(cssBodyTransform* target);
    void vSetBoosterGlow(int index, float level);
    void iSetAllBoosterGlow(float level);
    void vSetBoosterState(int index, int value);
    void iSetAllBoosterStates(int value);
    // The members' doors (carriers among them): one door, or all of them.
    void vSetDoorState(int index, int close);
    void iSetAllDoorStates(int close);
    // Shows or hides every member (member formations pass it on).
    void vSetDisplayed(int on);
    // The formation's unit class and unit type: the largest among its
    // members' unit-type records (-1 when none has one). Asked afresh each
    // time, so a load or a change of members needs nothing rebuilt.
    int iGetUnitClass() const override;
    int iGetUnitType() const override;

    // Per tick. vUpd is the formation's own update (the motion pass runs it
    // through vUpdate); its transform-AI slot is the transform AI's step
    // alone, so that no slot call moves the group a second time.
    void vUpdate(float dt, D3DMATRIX* frame) override;
    virtual void vUpd(float dt);
    void vUpdAI() override;
    void vFlyNicely();
    void vSplitToAttack();
    // The doctrine upkeep of the group (after the body's own gate): its
    // running attack takes on the hostiles around it, and a calmed group is
    // no longer engaged.
    bool bUpdateBody() override {
        vUpdateAI();
        return bUpdateFormation();
    }
    // The towing formation has its own AI and doctrine steps.
    // The computer player's order of the group (its computer's order
    // record): the role it was built for, patrols, attacks, converging on a
    // meeting point, hiding and guarding a pickup.
    void vUpdateAI() override;
    // Whether the group decides this tick (a powered-up member, or a
    // member fully known to another team), and its role from what it was
    // built for.
    bool bOrderMayRun() const;
    void vAssignOrderRole();
    // The members up to the first empty entry.
    int iLiveMemberCount() const;
    // A patrol, guard or saboteur group (by its action 3, 1 or 6) that has
    // shrunk to its role's regroup size merges into a near group of the
    // role with room (true: this tick ends), or sends its members home.
    bool bRegroup(int action);
    // A random point within `range` of the centre on each axis, drawn
    // again (a bounded number of times) while it lies in an owner's base.
    D3DVECTOR rPointOffBases(const D3DVECTOR& centre, float range);
    void vGuardStep(bool idle);
    // The saboteur: the nearest enemy in sensor range is attacked (true:
    // this tick ends); an idle group heads for a rock near another team's
    // bases.
    bool bSabotageStep(bool idle);
    virtual bool bUpdateFormation();
    void vAddAttackTargets();
    // The group's doctrine against the hostile within reach: aggressive
    // groups shed their small wrecks to ram and attack; always-attack and
    // neutral ones attack and remember where the engagement began;
    // attack-if-attacked ones weigh both sides and attack or flee; the
    // fall-back doctrine falls back and the evasive one flees. Calm again
    // (or a neutral group whose engagement ran out), the group returns to
    // where the engagement began.
    void vDoctrineReaction();
    // An attack on the hostile one below the head mission's priority, when
    // the group may take it.
    void vAttackThreat(cssBodyTransform* h);
    // Back to where the engagement began (false when no place is stored).
    bool bReturnToEngagementStart();
    // Negative when the combat values of the known hostiles around weigh
    // less than those of the group's own side.
    int iGroupCombatBalance() const;
    // The afterburner step: with a hostile within reach the group burns
    // while it has charge (its limits times the smallest afterburner factor
    // of itself and its bodies, plus one), else it charges up.
    void vUpdAfterBurner();
    // The bodies the afterburner looks at: the gathering ones while bodies
    // gather, else the members.
    const std::vector<cssBodyTransform*>& AfterBurnerBodies() const;
    float fGetGroupAfterBurnerFactor() const;

    // Records: the formation data (version 1) through the transform's save
    // slot, the references (version 3) and the member list (version 1).
    void vDump(cssStream& s) override;
    void vLoad(cssStream& s) override;
    // The load in two steps, for a record that holds this one among others:
    // the read fills `out` and changes nothing (false when the record was
    // refused); the take stores it with what a load does after it.
    bool bReadRecord(cssStream& s, qel::RecordRead& out) const;
    void vTakeRecord(const qel::RecordRead& read);
    void vSaveReferences(cssStream& s) const override;
    void vLoadReferences(cssStream& s) override;
    void vSaveMembers(cssStream& s) const;
    virtual bool bLoadMembers(cssStream& s);
    // The binded shield is bound again only when the member list is read:
    // its stored energy and the generator's charge wait until then.
    void vLoadDynStats(cssStream& s) override;
    // The formation's limits and radius are its own state (made from its
    // members, its joining bodies and its speed keeping at their last
    // change): a load takes the saved ones back.
    bool bKeepsSavedDerivedValues() const override { return true; }
    void vHashState(BodyHash& h) const override;
    static const qel::RecordDescription<cssFormation>& Record();
    static const qel::RecordDescription<cssFormation>& ReferencesRecord();
    static const qel::RecordDescription<cssFormation>& MembersRecord();

protected:
    std::vector<cssBodyTransform*> members;
    // bClosesLoop, reported.
    bool bRefuseLoop(const cssBodyTransform* body) const;
    // The slot of member i laid out with the template, through its belong
    // mission (made when missing).
    void vPlaceMember(cssBodyTransform* body, const stcSlotTemplate& slot, bool clearFree);
    void vRemoveAllMembers();
    void vHandOverOldMembers();
    void vForgetDeletedMembers();
    void vTakeReference(cssBodyTransform* body);
    void vDropReference(cssBodyTransform* body);

private:
    void vInitCommon();
    // The speed keeping's turning test, and its hostile test of one body.
    bool bTurningNow() const;
    bool bArmedHostile(const cssWorldTransform* other) const;
    // A gathered body bound for another formation: the command of its
    // running mission (past a defend beside it) joins another formation or
    // keeps a slot in one.
    bool bBoundElsewhere(const cssBodyTransform* body) const;
    // After a load: the speed keeping's flags (not saved) taken back from the
    // saved limits and motion, the saved limits kept.
    void vTakeBackSpeedKeeping();
    // The owner's doctrine settings copied into the computer; a computer
    // player's formation gets an order record.
    void vSetUpComputer();
    // The construction common to both public forms, before the members come.
    void vBuild(int shape, const D3DVECTOR& position, const D3DVECTOR& facing, int snapped);
    // After the members: the shape, the limits, the computer.
    void vFinishBuild(int shape);
    // The radius with one more body of radius r at the position: the
    // computation both forms of fGetRadiusMaxWith share.
    float fRadiusMaxWithRadius(float r, const D3DVECTOR& position);
};

// --- The fixed formation --------------------------------------------------------------------------

class cssFixedFormation : public cssFormation {
public:
    float fSlotSpacing = 1.0f;
    std::vector<int32_t> slotIndices;

    cssFixedFormation(int owner, float spacing, int shape, const D3DVECTOR& position, const D3DVECTOR& facing,
                      int snapped);
    // The second form takes a unit-type list and a transform type, as the
    // formation's does: the ships it makes join one by one, each on the
    // lowest free slot.
    cssFixedFormation(int owner, float spacing, int shape, const D3DVECTOR& position, const D3DVECTOR& facing,
                      const std::vector<cssUnitType*>& unitTypes, int transformType, int snapped);

    bool bAddMember(cssBodyTransform* body, int index = -1) override;
    bool bRemoveMember(cssBodyTransform* body) override;
    float fGetRadiusMaxWith(cssBodyTransform* body) override;
    float fGetRadiusMaxWith(const cssBodyModel& model, float sx, float sy, float sz,
                            const D3DVECTOR& position) override;
    // Lays the members out again by member order, each keeping its present
    // bearing from the formation (the slots do not turn with it).
    void vSetSlotsKeepBearing() { vSetSlots(0); }
    int iGetFreeSlot() const;
    void vSetFormation(cssBodyTransform* body, int slot);
    // The slot indices are not saved: after the member list is read, each
    // member takes back the index of the slot its belong command holds (saved
    // with its queue); one whose slot matches no free index takes the lowest
    // free one, so that no two members share a slot.
    bool bLoadMembers(cssStream& s) override;
    void vRebuildSlotIndices();
    int iGetSlotIndex(int member) const {
        return member >= 0 && member < static_cast<int>(slotIndices.size()) ? slotIndices[static_cast<size_t>(member)]
                                                                             : -1;
    }
};

// A new ship of each unit type (null entries skipped) at the position, facing
// the point, when the transform type is a ship's; none for another type.
std::vector<cssBodyTransform*> FormationShipsOf(const std::vector<cssUnitType*>& unitTypes, int transformType,
                                                int owner, const D3DVECTOR& position, const D3DVECTOR& facing);

// A member that stays in its formation when the formation splits to attack:
// a body (kind above 8) that is a fighter or capital ship or of unit type 85
// to 87.
bool bStaysInAttackingGroup(const cssBodyTransform* body);

// A shot's damage to the body it hit: a formation whose binded shield holds
// shares it among its members (bSpreadDamage); any other body takes it itself.
int iTakeShotDamage(cssBodyTransform* hit, float amount, cssBodyTransform* shot);

// The combat tuning values the formations read.
struct FormationTuning {
    float fRotSpeedFactor = 1.0f;      // "Form. Rot. Speed Factor"
    float fRotAccelFactor = 1.0f;      // "Form. Rot Accel Factor"
    float fTransSpeedFactor = 0.35f;   // "Form. Translation Speed Factor"
    float fTransAccelFactor = 0.5f;    // "Form. Translation AccelFactor"
    float fCruiseSpeedFactor = 0.75f;
    float fCruiseAccelFactor = 0.75f;
    float fDamageRatio = 0.25f;        // "Damage Ratio"
};
extern FormationTuning g_FormationTuning;
