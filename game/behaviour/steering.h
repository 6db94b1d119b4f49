// The steering parts that moving commands embed: obstacle avoidance, the
// move part that drives a body to a point or an object, and the facing part
// that turns it. Each step works on the body's own motion values and the
// per-tick lists of the collision pass, allocates nothing and reads no
// camera, display or input state.
#pragma once

#include <cstdint>

#include "game/bodies/simulation.h"
#include "game/foundation/qelstream.h"
#include "game/foundation/record.h"
#include "game/scene/motion/missionlist.h"
#include "game/scene/motion/transformai.h"
#include "game/shell/config/settings.h"

class cssBodyTransform;

// The tuning that steering reads: the settings of section "Bodies" (and
// "fast_avoidance" of "Debug") as a view into the settings record, which the
// settings file, the network game start-up and the tests change; and the
// developer switches of the settings box, which are the box's own.
struct SteeringTuning {
    int32_t& bIsBodyAvoiding = g_Settings.Bodies.bIsBodyAvoiding;
    int32_t& bAvoidNearOnly = g_Settings.Bodies.bAvoidNearOnly;
    float& fAnyMinDistFactor = g_Settings.Bodies.avoid_any_min_dist_factor;
    float& fTargetMinDistFactor = g_Settings.Bodies.avoid_target_min_dist_factor;
    float& fAnyLimit = g_Settings.Bodies.avoid_any_limit_angle;         // 1 - cos of the angle
    float& fTargetLimitCos = g_Settings.Bodies.avoid_target_limit_angle; // cos of the angle
    int32_t& bSizeRatioFlag = g_Settings.Bodies.avoid_size_ratio_flag;
    float& fSizeRatio = g_Settings.Bodies.avoid_size_ratio;
    int32_t& bFastAvoidance = g_Settings.Debug.fast_avoidance;
    int32_t& iFaceBeforeMove = g_Settings.Bodies.face_before_move;  // 0 never, 1 always, 2 capital ships
    float& fTurnFaceAngle = g_Settings.Bodies.turn_face_angle;      // radians
    float& fCombatMoveInSync = g_Settings.Bodies.combat_move_in_sync;
    int32_t& bBodyYBehaviour = g_Settings.Bodies.body_Ybehaviour;
    int32_t& bFastDocking = g_Simulation.bFastDocking;  // the simulation record
    int32_t& bFastFollow = g_Settings.Bodies.fast_follow;
    // Developer switches.
    int32_t bCapitalPush = 1;     // "Capital Push"
    int32_t bUserDefined1 = 0;    // "User Defined" 1: in-sync by the plain speed product
    int32_t bUserDefined2 = 0;    // "User Defined" 2: no thrust scaling of same-formation obstacles
    int32_t bUserDefined4 = 0;    // "User Defined" 4: formations move while members join
    int32_t bBankingAv = 1;       // "Banking Av"
    float fCapReduceFac = 0.0f;   // "Cap Reduce Fac."
    // The collision manager's range of the far form.
    float fCollisionRange = 50000.0f;
};
extern SteeringTuning g_SteeringTuning;

// The world's tick counter as fast avoidance staggers by it (the world sets it).
int32_t Steering_iTick();

// The saved reference to a world object (a null reference for one that is
// no body), and the version line of a steering part's block (another
// version gives the one-time out-of-synch warning and reading goes on).
cssObjectRef Steering_Reference(const cssWorldTransform* w);
void Steering_vReadVersion(cssStream& s);

// The body of a world object of body kind (3 or more), else null.
cssBodyTransform* pAsBody(cssWorldTransform* w);
const cssBodyTransform* pAsBody(const cssWorldTransform* w);

// --- Obstacle avoidance ---------------------------------------------------------------------------

class stcAvoidance {
public:
    int32_t bIsAvoiding = 1;
    int32_t bUseSizeRatio = 1;  // not saved
    int32_t bUseOffsetDir = 0;
    D3DVECTOR rOffsetDir{0.0f, 0.0f, 0.0f};
    D3DVECTOR rLastAvoidance{0.0f, 0.0f, 0.0f};  // not saved

    explicit stcAvoidance(int32_t avoiding, int32_t ignored = 0);
    virtual ~stcAvoidance() = default;
    virtual void vLoad(cssStream& s);
    virtual void vSave(cssStream& s) const;

    // Bends the body's thrust towards the sidestep from the bodies around it.
    void vAddAvoidance(cssTransformAI* body, const D3DVECTOR& goal, cssWorldTransform* target,
                       const D3DVECTOR& offset);
    D3DVECTOR rComputeAvoidance(cssTransformAI* body, const D3DVECTOR& goal, cssWorldTransform* target,
                                const D3DVECTOR& offset);
    D3DVECTOR rAvoidNearBodies(cssTransformAI* body, const D3DVECTOR& goal, cssWorldTransform* target,
                               const D3DVECTOR& offset);
    D3DVECTOR rAvoidObstacle(cssTransformAI* body, cssWorldTransform* other, const D3DVECTOR& d, float dist,
                             const D3DVECTOR& dir) const;
    D3DVECTOR rAvoidTarget(cssTransformAI* body, const D3DVECTOR& goal, cssWorldTransform* target) const;
    // The body this step ignores, and the target and offset it steers around.
    cssWorldTransform* prFindIgnoredBody(cssTransformAI* body, cssWorldTransform*& target, D3DVECTOR& offset);

    // The saved block of the avoidance settings.
    static const qel::RecordDescription<stcAvoidance>& Record();

protected:
    void vSaveBlock(cssStream& s) const;
    void vLoadBlock(cssStream& s);

private:
    // The obstacle's term for one known to lie on the course.
    D3DVECTOR rAvoidObstacleOnCourse(cssTransformAI* body, cssWorldTransform* other, const D3DVECTOR& d, float dist,
                                     const D3DVECTOR& dir) const;
    bool bSkipByFormation(cssTransformAI* body, cssWorldTransform* other) const;
    void vSetAvoidanceBanking(cssTransformAI* body, const D3DVECTOR& a) const;
};

// --- Move steering --------------------------------------------------------------------------------

struct stcMoveMax {
    float fMaxSpeed = 0.0f;
    float fMaxAccel = 0.0f;
};

class stcMove : public stcAvoidance, public stcMoveMax {
public:
    D3DVECTOR rRefMoveOffset{0.0f, 0.0f, 0.0f};
    int32_t bIsOffsetRelative = 1;
    D3DVECTOR rPositionNew{0.0f, 0.0f, 0.0f};
    D3DVECTOR rOffsetOld{0.0f, 0.0f, 0.0f};
    float fStopDistance = 1.0f;
    float fTolerance = 1.0f;
    float fMoveDistance = -1.0f;
    int32_t bMovingDone = 0;
    int32_t bIsSnapped = 0;
    int32_t bForever = 0;
    int32_t iMoveInSync = 1;
    int32_t bComputeMoveDistance = 1;
    int32_t bComputeStopDistance = 1;
    int32_t bComputeToleranceToRadius = 0;
    int32_t bComputeMoveInSync = 1;

    // (object moved to, optional (fMaxSpeed, fMaxAccel)).
    explicit stcMove(cssWorldTransform* object = nullptr, const float* limits = nullptr);
    ~stcMove() override;
    stcMove(const stcMove&) = delete;
    stcMove& operator=(const stcMove&) = delete;

    cssWorldTransform* MovingObject() const { return m_Moving.get(); }

    // Reads whole, then takes: a refused block leaves the part as it was.
    void vLoad(cssStream& s) override;
    void vSave(cssStream& s) const override;
    // The block read whole into `read` without changing the part (false:
    // refused), and taken from it: a command holding several parts reads
    // them all before it takes any.
    bool bReadSaved(cssStream& s, qel::RecordRead& read);
    void vTakeSaved(const qel::RecordRead& read);
    // The saved block of the move part (the avoidance block inside it).
    static const qel::RecordDescription<stcMove>& Record();
    bool bRefersTo(const cssWorldTransform* object) const;
    bool bReleaseDeadRefs();
    bool bCheckLevel(cssTransformAI* body);
    void vSetTarget(cssWorldTransform* object, float x, float y, float z);
    // The per-tick step; true when the move is complete.
    bool bUpd(float dt, cssTransformAI* body, int plainPoint, int checkLevel);
    bool bMoveToPoint(float dt, cssTransformAI* body, int value);
    bool bMoveToObject(float dt, cssTransformAI* body, int plainPoint);
    bool bMoveSnapped(float dt, cssTransformAI* body, int value);

private:
    TargetRef m_Moving;
};

// --- Facing steering ------------------------------------------------------------------------------

class stcFace {
public:
    cssHandle<cssWorldTransform> prRefBody;  // weak: the frame of the one-axis modes
    D3DVECTOR rRefFaceOffset{0.0f, 0.0f, 0.0f};
    int32_t bIsOffsetRelative = 1;
    int32_t iTypeOfFace = 0;
    float fTolerance = 0.0f;
    D3DVECTOR rDeltaAng{0.0f, 0.0f, 0.0f};
    float fFaceDistance = 0.0f;
    int32_t bIsSnapped = 0;
    int32_t bFacingDone = 0;
    int32_t bFaceRefFacing = 0;
    int32_t bFaceAway = 0;
    int32_t bForever = 0;
    int32_t bForceRefUp = 0;
    int32_t bForceNoUp = 0;

    explicit stcFace(cssWorldTransform* target = nullptr);
    virtual ~stcFace();
    stcFace(const stcFace&) = delete;
    stcFace& operator=(const stcFace&) = delete;

    cssWorldTransform* prRefFace() const { return m_Face.get(); }

    virtual bool bRefersTo(const cssWorldTransform* object) const;
    virtual bool bReleaseDeadRefs();
    virtual bool bCheckLevel(cssTransformAI* body);
    void vSetTarget(cssWorldTransform* object, float x, float y, float z);
    bool bUpd(float dt, cssTransformAI* body, int value, int checkLevel);
    bool bFaceTarget(float dt, cssTransformAI* body, int value);
    bool bFaceAxis(float dt, cssTransformAI* body, int value);
    bool bFaceSnapped(float dt, cssTransformAI* body, int value);
    // Reads whole, then takes: a refused block leaves the part as it was.
    virtual void vLoad(cssStream& s);
    virtual void vSave(cssStream& s) const;
    // As stcMove's: read whole into `read`, taken from it.
    bool bReadSaved(cssStream& s, qel::RecordRead& read);
    void vTakeSaved(const qel::RecordRead& read);
    // The saved block of the facing part.
    static const qel::RecordDescription<stcFace>& Record();

protected:
    void vReleaseFace() { m_Face.vSet(nullptr); }

private:
    TargetRef m_Face;
    // The scaled (and turned) offset from the face target.
    D3DVECTOR rOffsetFrom(const cssWorldTransform& f) const;
};
